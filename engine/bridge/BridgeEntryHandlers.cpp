// The bridge's two entry handlers of CFlexCall's table. They are entered
// into the transport's table when the engine library loads (see
// transport/FlexDispatchTable.h), so the transport names nothing of the bridge.
#include "TesviaBridge.h"

#include <memory>

#include "../log/TesviaLog.h"
#include "../transport/FlexDispatchTable.h"
#include "BridgeInternal.h"

namespace {

const bool g_bEntryHandlersAdded =
    tesvia::transport::AddEntryHandler("FABridge__bridgeInitialized",
                                       &CFlexCall::FABridgeInitialized) &&
    tesvia::transport::AddEntryHandler("FABridge__invokeJSFunction",
                                       &CFlexCall::FABridgeInvokeLocalFunction);

} // namespace

// "FABridge__bridgeInitialized": [[bridge name]]. Creates and registers the
// movie's bridge; its default callbacks run on this worker before we return.
void CFlexCall::FABridgeInitialized(const ASArray& args, int32_t flashID, std::string&)
{
    if (args.empty()) {
        CLogger::WriteLine("There's no args.");
        return;
    }
    // Anything but [name, ...] is not a bridge report: ignored.
    const ASArray* report = tesvia::bridge::ArrayOf(&args[0]);
    const std::string* reported =
        report && !report->empty() ? tesvia::bridge::StringOf(&(*report)[0]) : nullptr;
    if (!reported)
        return;
    const std::string& name = *reported;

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
