#include "TesviaValue.h"

#include <new>

namespace {

// Deep copy of a payload read as the type of `type`. Null for AS_NULL and for
// kinds outside 0..8. Throws only what the allocator throws.
void* CopyPayload(ASObjectType type, const void* src)
{
    switch (type) {
    case AS_STRING: return new std::string(*static_cast<const std::string*>(src));
    case AS_INT: return new int32_t(*static_cast<const int32_t*>(src));
    case AS_NUMBER: return new double(*static_cast<const double*>(src));
    // Copying the container copies each element through CASObject's copy constructor, so nested
    // arrays and maps are cloned all the way down.
    case AS_ARRAY: return new ASArray(*static_cast<const ASArray*>(src));
    case AS_OBJECT: return new ASObjectMap(*static_cast<const ASObjectMap*>(src));
    case AS_BOOLEAN: return new bool(*static_cast<const bool*>(src));
    case AS_INSTANCE: return new CASInstance(*static_cast<const CASInstance*>(src));
    case AS_CPPINSTANCE: return new CCPPInstance(*static_cast<const CCPPInstance*>(src));
    default: return nullptr;
    }
}

bool HasPayloadKind(ASObjectType type) { return type >= AS_STRING && type <= AS_CPPINSTANCE; }

} // namespace

CASObject::CASObject() { Init(); }
CASObject::CASObject(const CASObject& other)
{
    // Set ends in Cleanup, which reads both members, so they must hold the null state first or it
    // would delete an indeterminate pointer.
    Init();
    Set(other.m_eType, other.m_pValue);
}
CASObject::CASObject(CASObject&& other) noexcept
    : m_pValue(other.m_pValue), m_eType(other.m_eType)
{
    // Init, not Cleanup: the payload belongs to this value now, and freeing it through the source
    // would leave this pointer dangling.
    other.Init();
}
CASObject::CASObject(const std::string& value) { Init(); SetString(value); }
// Without this overload a string literal would pick the bool constructor, since pointer to bool is
// a standard conversion and ranks above the one to std::string.
CASObject::CASObject(const char* value) { Init(); SetString(value); }
CASObject::CASObject(const bool& value) { Init(); SetBoolean(value); }
CASObject::CASObject(const int32_t& value) { Init(); SetInt(value); }
CASObject::CASObject(const double& value) { Init(); SetNumber(value); }
CASObject::CASObject(const ASArray& value) { Init(); SetArray(value); }
CASObject::CASObject(const ASObjectMap& value) { Init(); SetObject(value); }
CASObject::CASObject(const CASInstance& value) { Init(); SetASInstance(value); }
CASObject::CASObject(const CCPPInstance& value) { Init(); SetCPPInstance(value); }
CASObject::CASObject(ASNativeFunction function)
{
    Init();
    CCPPInstance handle;
    // The id stays empty and the bridge id 0 here; only the function pointer is filled in.
    handle.m_pFunction = function;
    SetCPPInstance(handle);
}
CASObject::~CASObject() { Cleanup(); }

CASObject& CASObject::operator=(const CASObject& other)
{
    // The tag is passed by value, so assigning a value from an element of its own array works even
    // though Replace destroys that element: by then both its tag and its payload have been copied.
    Set(other.m_eType, other.m_pValue);
    return *this;
}
CASObject& CASObject::operator=(CASObject&& other) noexcept
{
    // Taken from the other value before the old payload goes, so a source
    // inside this value (or this value itself) survives.
    void* payload = other.m_pValue;
    const ASObjectType type = other.m_eType;
    other.Init();
    Replace(type, payload);
    return *this;
}
CASObject& CASObject::operator=(const std::string& value) { SetString(value); return *this; }
CASObject& CASObject::operator=(const char* value) { SetString(value); return *this; }
CASObject& CASObject::operator=(const bool& value) { SetBoolean(value); return *this; }
CASObject& CASObject::operator=(const int32_t& value) { SetInt(value); return *this; }
CASObject& CASObject::operator=(const double& value) { SetNumber(value); return *this; }
CASObject& CASObject::operator=(const ASArray& value) { SetArray(value); return *this; }
CASObject& CASObject::operator=(const ASObjectMap& value) { SetObject(value); return *this; }
CASObject& CASObject::operator=(const CASInstance& value) { SetASInstance(value); return *this; }
CASObject& CASObject::operator=(const CCPPInstance& value) { SetCPPInstance(value); return *this; }
CASObject& CASObject::operator=(ASNativeFunction function)
{
    *this = CASObject(function);
    return *this;
}

void CASObject::SetString(const std::string& value) { Set(AS_STRING, &value); }
void CASObject::SetString(const char* value)
{
    // Copy first: the text may live inside this value's own string. No
    // text is the empty text.
    std::string copy(value ? value : "");
    Replace(AS_STRING, new std::string(std::move(copy)));
}
void CASObject::SetInt(const int32_t& value) { Set(AS_INT, &value); }
void CASObject::SetNumber(const double& value) { Set(AS_NUMBER, &value); }
void CASObject::SetBoolean(const bool& value) { Set(AS_BOOLEAN, &value); }
void CASObject::SetArray(const ASArray& value) { Set(AS_ARRAY, &value); }
void CASObject::SetObject(const ASObjectMap& value) { Set(AS_OBJECT, &value); }
void CASObject::SetASInstance(const CASInstance& value) { Set(AS_INSTANCE, &value); }
void CASObject::SetCPPInstance(const CCPPInstance& value) { Set(AS_CPPINSTANCE, &value); }

void CASObject::Set(ASObjectType type, const void* payload)
{
    // The copy is made before the old payload goes, so a source inside this
    // value survives; a failed allocation leaves the value unchanged.
    void* copy = (HasPayloadKind(type) && payload) ? CopyPayload(type, payload) : nullptr;
    // CopyPayload returns null for these kinds only when it was not called, that is, when the
    // payload pointer was null. Set(AS_INT, nullptr) therefore stores an int32_t of 0, while
    // Set(AS_NULL, p) ignores p and stores no payload.
    if (HasPayloadKind(type) && !copy) {
        // A payload kind without a payload to copy: hold an empty one of the
        // kind rather than breaking the "kinds 1 to 8 have a payload" rule.
        switch (type) {
        case AS_STRING: copy = new std::string(); break;
        case AS_INT: copy = new int32_t(0); break;
        case AS_NUMBER: copy = new double(0.0); break;
        case AS_ARRAY: copy = new ASArray(); break;
        case AS_OBJECT: copy = new ASObjectMap(); break;
        case AS_BOOLEAN: copy = new bool(false); break;
        case AS_INSTANCE: copy = new CASInstance(); break;
        case AS_CPPINSTANCE: copy = new CCPPInstance(); break;
        default: break;
        }
    }
    Replace(type, copy);
}

// Takes ownership of payload, which must be a heap object of the C++ type that belongs to the tag,
// or null for a kind without one. It allocates nothing, which lets the noexcept move assignment
// rely on it.
void CASObject::Replace(ASObjectType type, void* payload)
{
    Cleanup();
    m_eType = type;
    m_pValue = payload;
}

ASObjectType CASObject::GetType() const { return m_eType; }

// The view receives the payload pointer itself, so writing through it changes this value.
void CASObject::GetValue(CASValue& view) const { view.Set(m_eType, m_pValue); }

// Null for AS_NULL and for kinds outside 0..8. The value keeps ownership, and the pointer dies
// with the next assignment or setter call.
void* CASObject::GetValuePtr() const { return m_pValue; }

CASInstance* CASObject::GetInstance() const
{
    return m_eType == AS_INSTANCE ? static_cast<CASInstance*>(m_pValue) : nullptr;
}

CCPPInstance* CASObject::GetCPPInstance() const
{
    return m_eType == AS_CPPINSTANCE ? static_cast<CCPPInstance*>(m_pValue) : nullptr;
}

// Although the method is const, the returned map is the live payload and can be modified; the
// reference ends when the value is replaced or destroyed.
ASObjectMap& CASObject::GetObjectMap() const
{
    if (m_eType != AS_OBJECT || !m_pValue)
        throw CBridgeException("ASObject has no object map!");
    return *static_cast<ASObjectMap*>(m_pValue);
}

// Overwrites the members without freeing anything, so it is only for a value under construction or
// one whose payload has already been taken over.
void CASObject::Init()
{
    m_pValue = nullptr;
    m_eType = AS_NULL;
}

void CASObject::Cleanup()
{
    void* payload = m_pValue;
    ASObjectType type = m_eType;
    // The members are cleared before the delete, so the value already reads as AS_NULL while
    // nested values are being destroyed, and a second Cleanup finds nothing to free.
    m_pValue = nullptr;
    m_eType = AS_NULL;
    if (!payload || !HasPayloadKind(type))
        return;
    // The cast restores the type that was allocated; deleting through void* is undefined and would
    // not run the destructors that free strings and nested values.
    switch (type) {
    case AS_STRING: delete static_cast<std::string*>(payload); break;
    case AS_INT: delete static_cast<int32_t*>(payload); break;
    case AS_NUMBER: delete static_cast<double*>(payload); break;
    case AS_ARRAY: delete static_cast<ASArray*>(payload); break;
    case AS_OBJECT: delete static_cast<ASObjectMap*>(payload); break;
    case AS_BOOLEAN: delete static_cast<bool*>(payload); break;
    case AS_INSTANCE: delete static_cast<CASInstance*>(payload); break;
    case AS_CPPINSTANCE: delete static_cast<CCPPInstance*>(payload); break;
    default: break;
    }
}

CASValue::CASValue()
    : m_eType(AS_NULL), m_pString(nullptr), m_pInt(nullptr), m_pNumber(nullptr),
      m_pBoolean(nullptr), m_pArray(nullptr), m_pObject(nullptr)
{
}
CASValue::CASValue(const CASValue& other) = default;
CASValue& CASValue::operator=(const CASValue& other) = default;
CASValue::~CASValue() = default;

// Sets only the pointer that matches the kind and leaves the others as they were, so after
// refilling a view with another kind the earlier pointer is still there. Both handle kinds record
// just the tag, since the view has no field for them; GetInstance and GetCPPInstance reach those
// payloads.
void CASValue::Set(ASObjectType type, void* payload)
{
    m_eType = type;
    switch (type) {
    case AS_STRING: m_pString = static_cast<std::string*>(payload); break;
    case AS_INT: m_pInt = static_cast<int32_t*>(payload); break;
    case AS_NUMBER: m_pNumber = static_cast<double*>(payload); break;
    case AS_ARRAY: m_pArray = static_cast<ASArray*>(payload); break;
    case AS_OBJECT: m_pObject = static_cast<ASObjectMap*>(payload); break;
    case AS_BOOLEAN: m_pBoolean = static_cast<bool*>(payload); break;
    default: break;
    }
}
