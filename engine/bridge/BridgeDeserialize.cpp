#include "TesviaBridge.h"

#include "../log/TesviaLog.h"
#include "BridgeInternal.h"

namespace {

const char kFlashError[] = "__FLASHERROR__";
// The movie's message follows "__FLASHERROR__||".
const size_t kFlashErrorPrefix = 16;

using tesvia::bridge::Entry;
using tesvia::bridge::NumberOf;

// The id text of a "value" entry that holds a number.
bool IdOfValue(const CASObject* value, std::string& text)
{
    const double* number = NumberOf(value);
    return number && tesvia::bridge::IdTextOfNumber(*number, text);
}

} // namespace

void CFlexBridge::Deserialize(const CASObject& packed, CASObject& result)
{
    const void* payload = packed.GetValuePtr();
    switch (packed.GetType()) {
    case AS_STRING: {
        if (!payload)
            return;
        const std::string& text = *static_cast<const std::string*>(payload);
        if (text.compare(0, sizeof kFlashError - 1, kFlashError) != 0) {
            result = packed;
            return;
        }
        const std::string message =
            text.size() > kFlashErrorPrefix ? text.substr(kFlashErrorPrefix) : std::string();
        CLogger::WriteLine("Flash Error occurred: " + message);
        result.SetString(message);
        throw CBridgeException(message);
    }
    case AS_NUMBER:
    case AS_INT:
    case AS_BOOLEAN:
        result = packed;
        return;
    case AS_ARRAY: {
        if (!payload)
            return;
        const ASArray& elements = *static_cast<const ASArray*>(payload);
        // Decoded aside, so an element that throws leaves the result as it was.
        ASArray decoded(elements.size());
        for (size_t i = 0; i < elements.size(); ++i)
            Deserialize(elements[i], decoded[i]);
        result.SetArray(decoded);
        return;
    }
    case AS_OBJECT:
        break;
    default:
        // AS_NULL and the handle kinds: nothing to decode.
        return;
    }

    if (!payload) {
        CLogger::WriteLine("Object to be deserialized has map empty!");
        return;
    }
    const ASObjectMap& envelope = *static_cast<const ASObjectMap*>(payload);
    // Announcements first: a new object of a new type resolves in one pass.
    if (const CASObject* newTypes = Entry(envelope, "newTypes"))
        AddTypeDataToCache(*newTypes);
    if (const CASObject* newRefs = Entry(envelope, "newRefs"))
        CreateProxies(*newRefs);

    const CASObject* type = Entry(envelope, "type");
    if (!type) {
        CLogger::WriteLine("No type");
        return;
    }
    const double* typeCode = NumberOf(type);
    if (!typeCode)
        return;
    const double code = *typeCode;
    // Range test before the conversion: a huge or not-a-number code is no code.
    if (!(code >= TYPE_ASINSTANCE && code < TYPE_ANONYMOUS + 1))
        return;
    const CASObject* value = Entry(envelope, "value");
    std::string id;
    switch (static_cast<int>(code)) {
    case TYPE_ASINSTANCE:
        if (IdOfValue(value, id)) {
            if (const CASInstance* handle = GetInstance(id))
                result.SetASInstance(*handle);
        }
        break;
    case TYPE_ASFUNCTION:
        CLogger::WriteLine("Warning: AS Function not supported yet!");
        break;
    case TYPE_JSFUNCTION:
        if (IdOfValue(value, id)) {
            CCPPInstance handle;
            handle.m_sID = id;
            handle.m_uiBridgeID = static_cast<uint32_t>(CBridgeManager::GetIDBridgePtr(this));
            result.SetCPPInstance(handle);
        }
        break;
    case TYPE_ANONYMOUS:
        if (value)
            result = *value;
        break;
    default:
        break;
    }
}
