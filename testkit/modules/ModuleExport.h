// Module libraries called through "ExecuteLocalFunction". Each function has
// the module signature and is exported under its plain name: extern "C" and
// cdecl, so the 32-bit Windows export table carries no decoration.
#pragma once

#include "TesviaEngine.h"

#if defined(_WIN32)
#define TESVIA_MODULE_FUNCTION extern "C" __declspec(dllexport) void __cdecl
#else
#define TESVIA_MODULE_FUNCTION extern "C" __attribute__((visibility("default"))) void
#endif
