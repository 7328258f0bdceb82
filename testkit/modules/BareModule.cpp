// A module that loads but lacks the functions callers look for: it exports
// only Present.
#include "ModuleExport.h"

TESVIA_MODULE_FUNCTION Present(ASArray&, std::string& result) { result = "present"; }
