#include "TesviaBridge.h"

#include <memory>

#include "../log/TesviaLog.h"

// "FABridge__bridgeInitialized": [[bridge name]]. Creates and registers the
// movie's bridge; its default callbacks run on this worker before we return.
void CFlexCall::FABridgeInitialized(const ASArray& args, int32_t flashID, std::string&)
{
    if (args.empty()) {
        CLogger::WriteLine("There's no args.");
        return;
    }
    // Anything but [name, ...] is not a bridge report: ignored.
    if (args[0].GetType() != AS_ARRAY)
        return;
    const ASArray& report = *static_cast<const ASArray*>(args[0].GetValuePtr());
    if (report.empty() || report[0].GetType() != AS_STRING)
        return;
    const std::string& name = *static_cast<const std::string*>(report[0].GetValuePtr());

    std::unique_ptr<CFlexBridge> bridge(new CFlexBridge(name, flashID));
    try {
        if (CBridgeManager::AddBridgePtr(bridge.get()) < 0)
            return; // not registered: ours to delete
    } catch (...) {
        // A callback's exception comes after registration, when the registry
        // owns the bridge; one before it leaves the bridge ours.
        if (CBridgeManager::GetIDBridgePtr(bridge.get()) >= 0)
            bridge.release();
        throw;
    }
    bridge.release();
}

// "FABridge__invokeJSFunction": [[native-function id, packed arguments]].
// Runs the function on this worker, with no engine lock held.
void CFlexCall::FABridgeInvokeLocalFunction(const ASArray& args, int32_t flashID, std::string&)
{
    if (args.empty()) {
        CLogger::WriteLine("There's no args.");
        return;
    }
    if (CFlexBridge* bridge = static_cast<CFlexBridge*>(CBridgeManager::GetBridgePtrFlashID(flashID)))
        bridge->CallLocalFunction(args[0]);
}
