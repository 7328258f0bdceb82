// Entry handlers that a layer above the transport contributes to CFlexCall's
// table. Internal to the engine.
//
// The transport names nothing above it: the bridge enters its two handlers
// ("FABridge__bridgeInitialized", "FABridge__invokeJSFunction") here from a
// static initialiser while the engine library loads, and CFlexCall::Init
// copies them into m_mFnMap beside the transport's own "ExecuteLocalFunction".
// So a call taken before Init still finds no handler, as before.
//
// Threads: AddEntryHandler runs only during the library's static
// initialisation, before any host thread can call in; Init reads the list
// afterwards. No lock is needed for that order.
#pragma once

#include "TesviaTransport.h"

namespace tesvia {
namespace transport {

// Returns true so that a caller can use it to initialise a static.
bool AddEntryHandler(const char* name, FlexCallHandler handler);

} // namespace transport
} // namespace tesvia
