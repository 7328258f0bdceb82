// Arbitrary bytes read as a call document whose arguments are packed values,
// each decoded in turn through one registered bridge, so that the types and
// objects an earlier argument announces are what a later one refers to.
// Aborts (a finding) when:
// - anything but CBridgeException leaves Deserialize;
// - a decoded handle is not one the bridge holds, or points at a member
//   table outside the bridge's type cache (see FuzzCheck.h);
// - decoding the same argument a second time, now with the caches filled,
//   gives another value, or throws where the first pass did not;
// - an argument that is an error report does not throw.
#include <cstdint>
#include <cstdlib>
#include <string>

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
    }
    // Deletes the bridge and starts the bridge ids at 0 again for the next input.
    CBridgeManager::Cleanup();
    return 0;
}
