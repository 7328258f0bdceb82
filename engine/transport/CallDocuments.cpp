// Call documents for module code and native callbacks: a handler leaves one
// in its result string so that it reaches the calling movie. Declared with
// CUtilityFunc in the log header; defined here, beside the codec they use.

#include "TesviaTransport.h"

#include "../log/TesviaLog.h"

namespace {

// "noreturn" and the empty name mean the movie expects no call back.
bool NeedsNoCall(const std::string& name) { return name.empty() || name == "noreturn"; }

bool Build(const std::string& name, const ASArray& args, std::string& out)
{
    if (NeedsNoCall(name))
        return false;
    CFlexCall::BuildXML(name, args, out);
    return true;
}

} // namespace

bool CUtilityFunc::BuildFunctionXML(std::string& name, CASObject a, std::string& out)
{
    return Build(name, ASArray{a}, out);
}

bool CUtilityFunc::BuildFunctionXML(std::string& name, CASObject a, CASObject b, std::string& out)
{
    return Build(name, ASArray{a, b}, out);
}

bool CUtilityFunc::BuildFunctionXML(std::string& name, CASObject a, CASObject b, CASObject c,
                                    std::string& out)
{
    return Build(name, ASArray{a, b, c}, out);
}

bool CUtilityFunc::BuildFunctionXML(std::string& name, CASObject a, int32_t n, CASObject b,
                                    CASObject c, std::string& out)
{
    return Build(name, ASArray{a, CASObject(static_cast<double>(n)), b, c}, out);
}
