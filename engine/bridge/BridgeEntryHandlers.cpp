#include "../transport/TesviaTransport.h"

// Placeholder until the bridge registry exists: the two bridge entry
// handlers accept their calls and do nothing.
void CFlexCall::FABridgeInitialized(const ASArray&, int32_t, std::string&) {}
void CFlexCall::FABridgeInvokeLocalFunction(const ASArray&, int32_t, std::string&) {}
