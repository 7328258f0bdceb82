// TesviaEngine: what a host program includes. The bridge between the
// ActionScript of Flash movies and native code.
//
// Calling order, threads and the two host-window messages: docs/host-guide.md
// and the comments of each subsystem header.
#pragma once

#include "value/TesviaValue.h"
#include "log/TesviaLog.h"
#include "transport/TesviaTransport.h"
#include "bridge/TesviaBridge.h"
