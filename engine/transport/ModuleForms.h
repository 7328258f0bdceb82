// The C form of module functions, as the transport sees it: the C interface
// above it owns value handles and installs the caller of that form; the
// transport only finds the export and hands it over. Internal to the engine.
//
// Threads: Install runs while the engine library starts (static
// initialisation), before any worker; the caller is read by workers.
#pragma once

#include <string>

#include "../value/TesviaValue.h"

namespace tesvia {
namespace transport {

// Calls `function`, the C form of a module function, with the argument list
// (Flash id first); the text it leaves goes into `result`.
typedef void (*CModuleCaller)(void* function, ASArray& args, std::string& result);

// Makes "ExecuteLocalFunction" look up `prefix` + name when a module lacks
// the export name, and call what it finds through `caller`. Without it no
// second name is looked up.
void InstallCModuleCaller(CModuleCaller caller, const char* prefix);

} // namespace transport
} // namespace tesvia
