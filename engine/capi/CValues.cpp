// Values of the C interface: making, reading, copying and freeing them, and
// native functions given as C function pointers with user data.
#include "CInterface.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

#include "../bridge/TesviaBridge.h"
#include "../log/TesviaLog.h"

using tesvia::capi::CValueTable;
using tesvia::capi::Fail;
using tesvia::capi::Guarded;
using tesvia::capi::Hand;
using tesvia::capi::NullArgument;

namespace {

// A native function of the engine carries no user data, so each distinct
// (function, user data) pair of a C host gets one slot and a plain function
// of its own that calls it. A movie may keep a function reference for as
// long as it runs, so a slot is never given back or reused for another pair.
constexpr size_t kFunctionSlots = 1024;

class CFunctionSlot {
public:
    // Written once, under g_slotLock, before the slot's function is handed
    // out; read by workers through the bridge's own registration lock.
    std::atomic<TesviaNativeFunction> m_pFunction{nullptr};
    std::atomic<void*> m_pUserData{nullptr};
};

std::array<CFunctionSlot, kFunctionSlots> g_aSlots;
std::mutex g_slotLock;   // guards g_uiSlotsUsed and the writing of a slot
size_t g_uiSlotsUsed = 0;

void RunSlot(size_t slot, CASObject& args, CFlexBridge* bridge)
{
    const TesviaNativeFunction function = g_aSlots[slot].m_pFunction.load(std::memory_order_acquire);
    void* const userData = g_aSlots[slot].m_pUserData.load(std::memory_order_acquire);
    if (!function)
        return;
    // The list is the engine's for the call: lent, so the C function cannot
    // free it, and removed again when it returns.
    const TesviaValue list = CValueTable::Add(std::move(args), true);
    function(list, reinterpret_cast<TesviaBridge>(bridge), userData);
    CValueTable::Remove(list, true);
}

template <size_t Slot>
void SlotFunction(CASObject& args, CFlexBridge* bridge)
{
    RunSlot(Slot, args, bridge);
}

template <size_t... Slots>
constexpr std::array<ASNativeFunction, sizeof...(Slots)> SlotFunctions(std::index_sequence<Slots...>)
{
    return {{&SlotFunction<Slots>...}};
}

constexpr std::array<ASNativeFunction, kFunctionSlots> kSlotFunctions =
    SlotFunctions(std::make_index_sequence<kFunctionSlots>{});

// The slot of the pair, taken now if it has none; false when all are used.
bool SlotOf(TesviaNativeFunction function, void* userData, size_t& slot)
{
    std::lock_guard<std::mutex> guard(g_slotLock);
    for (size_t i = 0; i < g_uiSlotsUsed; ++i) {
        if (g_aSlots[i].m_pFunction.load(std::memory_order_relaxed) == function &&
            g_aSlots[i].m_pUserData.load(std::memory_order_relaxed) == userData) {
            slot = i;
            return true;
        }
    }
    if (g_uiSlotsUsed == kFunctionSlots)
        return false;
    slot = g_uiSlotsUsed++;
    g_aSlots[slot].m_pUserData.store(userData, std::memory_order_release);
    g_aSlots[slot].m_pFunction.store(function, std::memory_order_release);
    return true;
}

// The value behind `handle` when it is of `kind`; null otherwise, with the
// status set.
CASObject* FindKind(const char* function, TesviaValue handle, ASObjectType kind,
                    const char* kindName, TesviaStatus& status)
{
    CASObject* value = CValueTable::Find(function, "value", handle, status);
    if (!value)
        return nullptr;
    if (value->GetType() != kind || !value->GetValuePtr()) {
        status = Fail(TESVIA_E_WRONG_KIND, std::string(function) + ": value is not " + kindName);
        return nullptr;
    }
    return value;
}

template <typename T>
T& PayloadOf(CASObject* value)
{
    return *static_cast<T*>(value->GetValuePtr());
}

// The frame of every read: the live value behind `handle` (of `kind`, or of
// any kind for kAnyKind), the output pointer checked, then `read`.
const int kAnyKind = -1;

template <typename Read>
TesviaStatus ReadValue(const char* function, TesviaValue handle, int kind, const char* kindName,
                       const void* out, const char* outName, Read&& read)
{
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        CASObject* found =
            kind == kAnyKind
                ? CValueTable::Find(function, "value", handle, status)
                : FindKind(function, handle, static_cast<ASObjectType>(kind), kindName, status);
        if (!found)
            return status;
        if (!out)
            return NullArgument(function, outName);
        return read(*found);
    });
}

// The id text and bridge id of a handle value (an object or a native
// function).
template <typename Handle>
TesviaStatus ReadHandle(const char* function, TesviaValue value, ASObjectType kind,
                        const char* kindName, const char** id, size_t* idLength,
                        uint32_t* bridgeID)
{
    return ReadValue(function, value, kind, kindName, id, "id", [&](CASObject& found) {
        if (!idLength || !bridgeID)
            return NullArgument(function, !idLength ? "idLength" : "bridgeID");
        const Handle& handle = PayloadOf<Handle>(&found);
        *id = handle.m_sID.data();
        *idLength = handle.m_sID.size();
        *bridgeID = handle.m_uiBridgeID;
        return TESVIA_OK;
    });
}

// The object behind `handle` and the key text, for a look-up or a change.
CASObject* ObjectAndKey(const char* function, TesviaValue handle, const char* key,
                        size_t keyLength, std::string& name, TesviaStatus& status)
{
    CASObject* found = FindKind(function, handle, AS_OBJECT, "an object", status);
    if (!found || !tesvia::capi::ReadText(function, "key", key, keyLength, name, status))
        return nullptr;
    return found;
}

template <typename Make>
TesviaStatus NewValue(const char* function, TesviaValue* out, Make&& make)
{
    return Guarded(function, [&]() -> TesviaStatus {
        if (!out)
            return NullArgument(function, "value");
        return Hand(make(), out);
    });
}

} // namespace

extern "C" {

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewNull(TesviaValue* value)
{
    return NewValue("TesviaValueNewNull", value, [] { return CASObject(); });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewBoolean(int flag, TesviaValue* value)
{
    return NewValue("TesviaValueNewBoolean", value, [flag] { return CASObject(flag != 0); });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewInt(int32_t number, TesviaValue* value)
{
    return NewValue("TesviaValueNewInt", value, [number] { return CASObject(number); });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewNumber(double number, TesviaValue* value)
{
    return NewValue("TesviaValueNewNumber", value, [number] { return CASObject(number); });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewString(const char* bytes, size_t length,
                                                           TesviaValue* value)
{
    const char* const function = "TesviaValueNewString";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        std::string text;
        if (!tesvia::capi::ReadText(function, "bytes", bytes, length, text, status))
            return status;
        if (!value)
            return NullArgument(function, "value");
        return Hand(CASObject(std::move(text)), value);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewArray(const TesviaValue* items, size_t count,
                                                          TesviaValue* value)
{
    const char* const function = "TesviaValueNewArray";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        ASArray list;
        if (!tesvia::capi::ReadArgs(function, items, count, list, status))
            return status;
        if (!value)
            return NullArgument(function, "value");
        CASObject array;
        array.SetArray(ASArray());
        PayloadOf<ASArray>(&array).swap(list);
        return Hand(std::move(array), value);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewObject(TesviaValue* value)
{
    return NewValue("TesviaValueNewObject", value, [] { return CASObject(ASObjectMap()); });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueNewFunction(TesviaNativeFunction function,
                                                             void* userData, TesviaValue* value)
{
    const char* const name = "TesviaValueNewFunction";
    return Guarded(name, [&]() -> TesviaStatus {
        if (!function)
            return NullArgument(name, "function");
        if (!value)
            return NullArgument(name, "value");
        size_t slot = 0;
        if (!SlotOf(function, userData, slot))
            return Fail(TESVIA_E_LIMIT, std::string(name) + ": all " +
                                            std::to_string(kFunctionSlots) +
                                            " native-function slots are taken");
        return Hand(CASObject(kSlotFunctions[slot]), value);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueCopy(TesviaValue value, TesviaValue* copy)
{
    const char* const function = "TesviaValueCopy";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        CASObject* found = CValueTable::Find(function, "value", value, status);
        if (!found)
            return status;
        if (!copy)
            return NullArgument(function, "copy");
        return Hand(CASObject(*found), copy);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueFree(TesviaValue value)
{
    const char* const function = "TesviaValueFree";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!value || CValueTable::Remove(value, false))
            return TESVIA_OK;
        if (CValueTable::Lookup(value))
            return Fail(TESVIA_E_BAD_HANDLE,
                        std::string(function) + ": value is the engine's (a native function's "
                                                "arguments) and is freed by it");
        TesviaStatus status = TESVIA_OK;
        CValueTable::Find(function, "value", value, status);
        return status;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValuesLive(size_t* count)
{
    const char* const function = "TesviaValuesLive";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!count)
            return NullArgument(function, "count");
        *count = CValueTable::Count();
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueKind(TesviaValue value, TesviaKind* kind)
{
    return ReadValue("TesviaValueKind", value, kAnyKind, nullptr, kind, "kind", [&](CASObject& found) {
        *kind = static_cast<TesviaKind>(found.GetType());
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetBoolean(TesviaValue value, int* flag)
{
    return ReadValue("TesviaValueGetBoolean", value, AS_BOOLEAN, "a boolean", flag, "flag",
                     [&](CASObject& found) {
                         *flag = PayloadOf<bool>(&found) ? 1 : 0;
                         return TESVIA_OK;
                     });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetInt(TesviaValue value, int32_t* number)
{
    const char* const function = "TesviaValueGetInt";
    return ReadValue(function, value, kAnyKind, nullptr, number, "number", [&](CASObject& found) {
        int32_t read = 0;
        if (!CUtilityFunc::GetASValue(found, read))
            return Fail(TESVIA_E_WRONG_KIND,
                        std::string(function) + ": value is not an integer or a number");
        *number = read;
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetNumber(TesviaValue value, double* number)
{
    const char* const function = "TesviaValueGetNumber";
    return ReadValue(function, value, kAnyKind, nullptr, number, "number", [&](CASObject& found) {
        const void* payload = found.GetValuePtr();
        if (found.GetType() == AS_NUMBER && payload)
            *number = *static_cast<const double*>(payload);
        else if (found.GetType() == AS_INT && payload)
            *number = *static_cast<const int32_t*>(payload);
        else
            return Fail(TESVIA_E_WRONG_KIND,
                        std::string(function) + ": value is not a number or an integer");
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetString(TesviaValue value, const char** bytes,
                                                           size_t* length)
{
    const char* const function = "TesviaValueGetString";
    return ReadValue(function, value, AS_STRING, "a string", bytes, "bytes", [&](CASObject& found) {
        if (!length)
            return NullArgument(function, "length");
        const std::string& text = PayloadOf<std::string>(&found);
        *bytes = text.data();
        *length = text.size();
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetInstance(TesviaValue value, const char** id,
                                                             size_t* idLength, uint32_t* bridgeID)
{
    return ReadHandle<CASInstance>("TesviaValueGetInstance", value, AS_INSTANCE, "an object handle",
                                   id, idLength, bridgeID);
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGetFunction(TesviaValue value, const char** id,
                                                             size_t* idLength, uint32_t* bridgeID)
{
    return ReadHandle<CCPPInstance>("TesviaValueGetFunction", value, AS_CPPINSTANCE,
                                    "a native function", id, idLength, bridgeID);
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaArrayLength(TesviaValue array, size_t* count)
{
    return ReadValue("TesviaArrayLength", array, AS_ARRAY, "an array", count, "count",
                     [&](CASObject& found) {
                         *count = PayloadOf<ASArray>(&found).size();
                         return TESVIA_OK;
                     });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaArrayGet(TesviaValue array, size_t index,
                                                     TesviaValue* item)
{
    const char* const function = "TesviaArrayGet";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        CASObject* found = FindKind(function, array, AS_ARRAY, "an array", status);
        if (!found)
            return status;
        if (!item)
            return NullArgument(function, "item");
        const ASArray& list = PayloadOf<ASArray>(found);
        if (index >= list.size())
            return Fail(TESVIA_E_NOT_FOUND, std::string(function) + ": index " +
                                                std::to_string(index) + " is past the end (" +
                                                std::to_string(list.size()) + " elements)");
        return Hand(CASObject(list[index]), item);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaArrayAppend(TesviaValue array, TesviaValue item)
{
    const char* const function = "TesviaArrayAppend";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        CASObject* found = FindKind(function, array, AS_ARRAY, "an array", status);
        if (!found)
            return status;
        CASObject* element = CValueTable::Find(function, "item", item, status);
        if (!element)
            return status;
        // Copied before it goes in: the item may be the array itself.
        CASObject copy(*element);
        PayloadOf<ASArray>(found).push_back(std::move(copy));
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaObjectCount(TesviaValue object, size_t* count)
{
    return ReadValue("TesviaObjectCount", object, AS_OBJECT, "an object", count, "count",
                     [&](CASObject& found) {
                         *count = PayloadOf<ASObjectMap>(&found).size();
                         return TESVIA_OK;
                     });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaObjectKey(TesviaValue object, size_t index,
                                                      const char** key, size_t* keyLength)
{
    const char* const function = "TesviaObjectKey";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        CASObject* found = FindKind(function, object, AS_OBJECT, "an object", status);
        if (!found)
            return status;
        if (!key || !keyLength)
            return NullArgument(function, !key ? "key" : "keyLength");
        const ASObjectMap& map = PayloadOf<ASObjectMap>(found);
        if (index >= map.size())
            return Fail(TESVIA_E_NOT_FOUND, std::string(function) + ": index " +
                                                std::to_string(index) + " is past the end (" +
                                                std::to_string(map.size()) + " keys)");
        auto it = map.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(index));
        *key = it->first.data();
        *keyLength = it->first.size();
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaObjectGet(TesviaValue object, const char* key,
                                                      size_t keyLength, TesviaValue* item)
{
    const char* const function = "TesviaObjectGet";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        std::string name;
        CASObject* found = ObjectAndKey(function, object, key, keyLength, name, status);
        if (!found)
            return status;
        if (!item)
            return NullArgument(function, "item");
        const ASObjectMap& map = PayloadOf<ASObjectMap>(found);
        auto it = map.find(name);
        if (it == map.end())
            return Fail(TESVIA_E_NOT_FOUND, std::string(function) + ": no key \"" + name + "\"");
        return Hand(CASObject(it->second), item);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaObjectSet(TesviaValue object, const char* key,
                                                      size_t keyLength, TesviaValue item)
{
    const char* const function = "TesviaObjectSet";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        std::string name;
        CASObject* found = ObjectAndKey(function, object, key, keyLength, name, status);
        if (!found)
            return status;
        CASObject* element = CValueTable::Find(function, "item", item, status);
        if (!element)
            return status;
        CASObject copy(*element);
        PayloadOf<ASObjectMap>(found)[name] = std::move(copy);
        return TESVIA_OK;
    });
}

} // extern "C"
