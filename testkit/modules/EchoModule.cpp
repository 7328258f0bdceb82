// Gives back what it was called with. Any number of workers may run its
// functions at once.
#include "ModuleExport.h"
#include "TesviaEngineC.h"

#include <atomic>
#include <sstream>

// The whole argument list (Flash id first) as the one array argument of a
// call document "echo".
TESVIA_MODULE_FUNCTION Echo(ASArray& args, std::string& result)
{
    std::string name = "echo";
    CUtilityFunc::BuildFunctionXML(name, CASObject(args), result);
}

// The kinds and values of the argument list as plain text, for example
// "int:7|number:5|string:x", so a caller can check what arrived without
// the codec.
TESVIA_MODULE_FUNCTION Describe(ASArray& args, std::string& result)
{
    std::ostringstream text;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            text << '|';
        CASValue view;
        args[i].GetValue(view);
        switch (args[i].GetType()) {
        case AS_INT:
            text << "int:" << *view.m_pInt;
            break;
        case AS_NUMBER:
            text << "number:" << *view.m_pNumber;
            break;
        case AS_STRING:
            text << "string:" << *view.m_pString;
            break;
        case AS_BOOLEAN:
            text << "bool:" << (*view.m_pBoolean ? "true" : "false");
            break;
        default:
            text << "kind:" << static_cast<int>(args[i].GetType());
            break;
        }
    }
    result = text.str();
}

// The second argument, a string, as the whole result text.
TESVIA_MODULE_FUNCTION Reply(ASArray& args, std::string& result)
{
    if (args.size() > 1)
        CUtilityFunc::GetASValue(args[1], result);
}

// A C form beside the C++ one: never called while Reply is exported.
TESVIA_MODULE_FUNCTION TesviaC_Reply(TesviaValue, TesviaModuleResult result)
{
    TesviaModuleSetResult(result, TESVIA_TEXT("C form"));
}

// Leaves the result empty: nothing goes back to the window.
TESVIA_MODULE_FUNCTION Nothing(ASArray&, std::string&) {}

// How often Count ran since the module was loaded, as decimal text: the
// count keeps growing only while the module stays loaded between calls.
TESVIA_MODULE_FUNCTION Count(ASArray&, std::string& result)
{
    static std::atomic<int> calls(0);
    result = std::to_string(++calls);
}
