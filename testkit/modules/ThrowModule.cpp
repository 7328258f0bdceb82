// Functions that fail by throwing, one kind of exception each.
#include "ModuleExport.h"

#include <stdexcept>

namespace {
// Not derived from std::exception: carries no text the engine could read.
struct CModuleFault {
    int m_iCode;
};
} // namespace

TESVIA_MODULE_FUNCTION ThrowStd(ASArray&, std::string& result)
{
    result = "never sent";
    throw std::runtime_error("module failure");
}

TESVIA_MODULE_FUNCTION ThrowBridge(ASArray&, std::string&)
{
    throw CBridgeException("bridge failure");
}

TESVIA_MODULE_FUNCTION ThrowText(ASArray&, std::string&)
{
    throw "plain text failure";
}

TESVIA_MODULE_FUNCTION ThrowOther(ASArray&, std::string&)
{
    throw CModuleFault{42};
}
