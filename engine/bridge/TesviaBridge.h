// Bridge protocol: one CFlexBridge per Flash movie whose ActionScript bridge
// has reported itself ready.
#pragma once

#include "../TesviaEngineExport.h"
#include "../value/TesviaValue.h"
