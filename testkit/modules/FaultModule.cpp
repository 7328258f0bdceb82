// Functions that fault in hardware: a write through a null pointer and an
// integer division by zero, as a module function and as a native function.
// Built without the sanitizers (see CMakeLists.txt), so the fault is the
// hardware's and not a sanitizer's report.
#include "ModuleExport.h"

namespace {

// Volatile, so the compiler keeps the faulting operations as written.
// (A constant numerator would let the compiler answer 1 / x without a
// division.)
int* volatile g_pNowhere = nullptr;
volatile int g_iNumerator = 7;
volatile int g_iZero = 0;

void Crash() { *g_pNowhere = 1; }
int Divide() { return g_iNumerator / g_iZero; }

} // namespace

TESVIA_MODULE_FUNCTION Crash(ASArray&, std::string&) { Crash(); }

TESVIA_MODULE_FUNCTION Divide(ASArray&, std::string& result) { result = std::to_string(Divide()); }

#if defined(_WIN32)
#define FAULT_MODULE_API extern "C" __declspec(dllexport)
#else
#define FAULT_MODULE_API extern "C" __attribute__((visibility("default")))
#endif

// A native function that writes through a null pointer; the host registers it.
FAULT_MODULE_API void FaultModuleNativeCrash(CASObject&, CFlexBridge*) { Crash(); }
