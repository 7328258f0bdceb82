// Arbitrary bytes read as a call document whose arguments are packed values,
// each decoded in turn through one registered bridge, so that the types and
// objects an earlier argument announces are what a later one refers to.
// Aborts (a finding) when:
// - anything but CBridgeException leaves Deserialize;
// - a decoded handle is not one the bridge holds, or points at a member
//   table outside the bridge's type cache (see FuzzCheck.h);
// - decoding the same argument a second time, now with the caches filled,
//   gives another value, or throws where the first pass did not;
// - an argument that is an error report does not throw;
// - a call on a decoded object (no host window is set, so no answer comes)
//   changes the result, throws where the object's member table allows it,
//   or does not throw where it forbids it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "bridge/TesviaBridge.h"
#include "transport/TesviaTransport.h"

namespace {

bool IsErrorReport(const CASObject& packed)
{
    if (packed.GetType() != AS_STRING)
        return false;
    return static_cast<const std::string*>(packed.GetValuePtr())->compare(0, 14, "__FLASHERROR__") == 0;
}

// Calls members of a decoded object the way native code would. Without a
// host window every request is lost at once and the result stays as it was.
// Methods are called without arguments only: with arguments a sent method
// call writes the information log when its folder exists.
void CallMembers(CFlexBridge& bridge, const CASObject& target)
{
    const CASInstance* handle = target.GetInstance();
    if (!handle)
        return;
    std::vector<std::pair<std::string, ASProxyType>> members;
    if (handle->m_pProxy) {
        for (const auto& member : handle->m_pProxy->m_mMembers) {
            if (members.size() == 8)
                break;
            members.push_back(member);
        }
    }
    const std::string absent = "absent member";
    if (!handle->m_pProxy || handle->m_pProxy->GetType(absent) == AS_PROXY_NONE)
        members.push_back({absent, AS_PROXY_NONE});
    for (const auto& member : members) {
        const char* name = member.first.c_str();
        if (handle->m_pProxy && handle->m_pProxy->GetType(member.first) != member.second)
            std::abort();
        for (size_t count = 0; count <= 3; ++count) {
            const ASArray args(count == 0 ? 0 : count - 1, CASObject(1.0));
            const bool withArgs = count != 0;
            bool mustThrow = false;
            switch (member.second) {
            case AS_PROXY_GETTER:
                break;
            case AS_PROXY_SETTER:
                mustThrow = !withArgs || args.size() > 1;
                break;
            case AS_PROXY_METHOD:
                if (withArgs)
                    continue;
                break;
            default:
                mustThrow = true;
                break;
            }
            CASObject result("untouched");
            bool threw = false;
            try {
                if (withArgs)
                    bridge.Call(target, name, args, result);
                else
                    bridge.Call(target, name, result);
            } catch (const CBridgeException&) {
                threw = true;
            }
            if (threw != mustThrow)
                std::abort();
            if (result.GetType() != AS_STRING || *static_cast<const std::string*>(result.GetValuePtr()) != "untouched")
                std::abort();
        }
    }
}

void CallDecoded(CFlexBridge& bridge, const CASObject& value)
{
    if (value.GetType() == AS_INSTANCE) {
        CallMembers(bridge, value);
    } else if (const ASArray* elements = value.GetType() == AS_ARRAY
                   ? static_cast<const ASArray*>(value.GetValuePtr()) : nullptr) {
        for (const CASObject& element : *elements)
            CallDecoded(bridge, element);
    } else {
        CASObject result("untouched");
        bool threw = false;
        try {
            bridge.Call(value, "anything", result);
        } catch (const CBridgeException&) {
            threw = true;
        }
        if (!threw)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string xml(reinterpret_cast<const char*>(data), size);
    std::string name;
    ASArray args;
    CFlexCallQueue::ParseFlexXML(xml, name, args);

    CFlexBridge* bridge = new CFlexBridge("fuzz", 3);
    const int32_t id = CBridgeManager::AddBridgePtr(bridge);
    if (id != 0)
        std::abort();
    for (const CASObject& packed : args) {
        CASObject first("untouched");
        bool threwFirst = false;
        try {
            bridge->Deserialize(packed, first);
        } catch (const CBridgeException&) {
            threwFirst = true;
        }
        if (IsErrorReport(packed) && !threwFirst)
            std::abort();
        fuzzcheck::CheckDecoded(*bridge, 0, first);

        CASObject second("untouched");
        bool threwSecond = false;
        try {
            bridge->Deserialize(packed, second);
        } catch (const CBridgeException&) {
            threwSecond = true;
        }
        if (threwFirst != threwSecond)
            std::abort();
        if (!threwFirst && fuzzcheck::Canonical(first) != fuzzcheck::Canonical(second))
            std::abort();
        if (!threwFirst)
            CallDecoded(*bridge, first);
    }
    // Deletes the bridge and starts the bridge ids at 0 again for the next input.
    CBridgeManager::Cleanup();
    return 0;
}
