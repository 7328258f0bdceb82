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

const char* KindName(const CASObject& value)
{
    switch (value.GetType()) {
    case AS_NULL: return "null";
    case AS_STRING: return "a string";
    case AS_INT: return "an integer";
    case AS_NUMBER: return "a number";
    case AS_ARRAY: return "an array";
    case AS_OBJECT: return "an object";
    case AS_BOOLEAN: return "a boolean";
    case AS_INSTANCE: return "an object handle";
    case AS_CPPINSTANCE: return "a native function";
    default: return "a value of no known kind";
    }
}

// What the first argument of a bridge call was, for the line that says it
// had the wrong shape: "a string", "an empty array", "an array of 1 element
// starting with a number".
std::string ShapeOf(const CASObject& first)
{
    const ASArray* elements = tesvia::bridge::ArrayOf(&first);
    if (!elements)
        return KindName(first);
    if (elements->empty())
        return "an empty array";
    return "an array of " + std::to_string(elements->size()) + " element" +
           (elements->size() == 1 ? "" : "s") + " starting with " + KindName(elements->front());
}

std::string From(const char* function, int32_t flashID)
{
    return std::string(function) + " from Flash id " + std::to_string(flashID);
}

} // namespace

// "FABridge__bridgeInitialized": [[bridge name]]. Creates and registers the
// movie's bridge; its default callbacks run on this worker before we return.
void CFlexCall::FABridgeInitialized(const ASArray& args, int32_t flashID, std::string&)
{
    if (args.empty()) {
        CLogger::WriteLine("There's no args.");
        return;
    }
    // Anything but [name, ...] is not a bridge report: ignored, and said so.
    const ASArray* report = tesvia::bridge::ArrayOf(&args[0]);
    const std::string* reported =
        report && !report->empty() ? tesvia::bridge::StringOf(&(*report)[0]) : nullptr;
    if (!reported) {
        CLogger::WriteLine("Error: " + From("FABridge__bridgeInitialized", flashID) +
                           " makes no bridge: its first argument must be an array holding the "
                           "bridge name, [name], but it is " +
                           ShapeOf(args[0]));
        return;
    }
    const std::string& name = *reported;
    if (const CFlexBridge* older =
            static_cast<CFlexBridge*>(CBridgeManager::GetBridgePtrFlashID(flashID)))
        CLogger::WriteLine(
            "Warning: Flash id " + std::to_string(flashID) + " announces bridge " + name +
            " while bridge " + older->m_sName + " (bridge id " +
            std::to_string(CBridgeManager::GetIDBridgePtr(const_cast<CFlexBridge*>(older))) +
            ") is still registered for it: look-ups by Flash id keep finding the older bridge, "
            "so native functions registered through the new one are not reached until the host "
            "removes the older one with CBridgeManager::RemoveBridgePtr");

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
    CFlexBridge* bridge = static_cast<CFlexBridge*>(CBridgeManager::GetBridgePtrFlashID(flashID));
    if (!bridge) {
        CLogger::WriteLine("Error: " + From("FABridge__invokeJSFunction", flashID) +
                           " dropped: no bridge is registered for that Flash id");
        return;
    }
    const ASArray* call = tesvia::bridge::ArrayOf(&args[0]);
    if (!call || call->size() < 2 || !tesvia::bridge::NumberOf(&call->front()))
        CLogger::WriteLine("Error: " + From("FABridge__invokeJSFunction", flashID) +
                           " calls no function: its first argument must be [native-function id, "
                           "arguments], but it is " +
                           ShapeOf(args[0]));
    // The bridge still has its say: it throws for what it cannot use.
    bridge->CallLocalFunction(args[0]);
}
