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

namespace {
// A standard exception whose what() gives null, as a foreign exception class
// may.
struct CNullTextFault : std::exception {
    const char* what() const noexcept override { return nullptr; }
};
} // namespace

TESVIA_MODULE_FUNCTION ThrowNullText(ASArray&, std::string&)
{
    throw CNullTextFault();
}
