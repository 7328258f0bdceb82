// "ExecuteLocalFunction": runs an exported function of a module library on
// the worker thread that took the call.
#include "TesviaTransport.h"
#include "ModuleForms.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "../log/Diagnostics.h"
#include "../log/LogTexts.h"
#include "../log/TesviaLog.h"
#include "../os/Platform.h"

namespace {

// The module signature: the argument list (Flash id first) and the result
// text for the calling movie.
typedef void (*ModuleFunction)(ASArray& args, std::string& result);

// Expands a GBK format of LogTexts.h into finished text. The log operations
// then get it as the argument of "%s", so a '%' in a module name, function
// name or system text is written as it is.
std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

// The C form's caller and export-name prefix; both set once, before any
// worker runs (see ModuleForms.h).
std::atomic<tesvia::transport::CModuleCaller> g_pCModuleCaller{nullptr};
std::atomic<const char*> g_pCModulePrefix{nullptr};

const std::string& OrUnknown(const std::string& reason)
{
    static const std::string unknown = tesvia::logtext::kUnknownError;
    return reason.empty() ? unknown : reason;
}

// The system's reason on one line of the engine log stream: line breaks
// become blanks and trailing blanks go, "no reason given" when the system
// has none.
std::string Reason(const std::string& reason)
{
    std::string text = reason;
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text.empty() ? std::string("no reason given") : text;
}

} // namespace

void tesvia::transport::InstallCModuleCaller(CModuleCaller caller, const char* prefix)
{
    g_pCModulePrefix.store(prefix, std::memory_order_release);
    g_pCModuleCaller.store(caller, std::memory_order_release);
}

void CFlexCall::ExecuteLocalFunction(const ASArray& args, int32_t flashID, std::string& result)
{
    if (args.empty()) {
        CLogger::WriteLine("There's no args.");
        return;
    }
    std::string target;
    if (!CUtilityFunc::GetASValue(args[0], target)) {
        CLogger::WriteLine("ExecuteLocalFunction: the first argument is not a module.function text");
        return;
    }
    const std::string::size_type dot = target.find('.');
    if (dot == std::string::npos) {
        CLogger::WriteLine("Error: ExecuteLocalFunction from Flash id " + std::to_string(flashID) +
                           " calls nothing: " + tesvia::diag::Excerpt(target) +
                           " is not module.function");
        return;
    }
    const std::string moduleFile = target.substr(0, dot) + tesvia::os::kModuleSuffix;
    const std::string functionName = target.substr(dot + 1);

    std::string reason;
    void* module = tesvia::os::LoadModule(moduleFile, reason);
    if (!module) {
        const std::string text = FormatText(tesvia::logtext::kLoadModuleFailed, moduleFile.c_str(),
                                            OrUnknown(reason).c_str());
        CUtilityFunc::ExceptionLog("%s", text.c_str());
        CLogger::WriteLine("Error: ExecuteLocalFunction from Flash id " + std::to_string(flashID) +
                           ": module " + moduleFile + " cannot be loaded: " + Reason(reason));
        return;
    }
    // The module stays loaded from here on, whether the look-up succeeds or
    // not: modules are never unloaded.
    void* symbol = tesvia::os::FindExport(module, functionName, reason);
    // The C form only when the C++ form is missing; when both are, the
    // records name the C++ form, with the reason of its own look-up.
    const tesvia::transport::CModuleCaller cCaller =
        symbol ? nullptr : g_pCModuleCaller.load(std::memory_order_acquire);
    void* cForm = nullptr;
    if (cCaller) {
        std::string cReason;
        cForm = tesvia::os::FindExport(
            module, g_pCModulePrefix.load(std::memory_order_acquire) + functionName, cReason);
    }
    if (!symbol && !cForm) {
        const std::string text = FormatText(tesvia::logtext::kFindExportFailed, moduleFile.c_str(),
                                            functionName.c_str(), OrUnknown(reason).c_str());
        CUtilityFunc::ExceptionLog("%s", text.c_str());
        CLogger::WriteLine("Error: ExecuteLocalFunction from Flash id " + std::to_string(flashID) +
                           ": module " + moduleFile + " has no export " + functionName + ": " +
                           Reason(reason));
        return;
    }
    // The format itself with the two names as its arguments: nothing is
    // formatted while information logging is off, and a '%' in a name is
    // still only an argument.
    CUtilityFunc::InfoLog("information.log", tesvia::logtext::kFindExportSucceeded,
                          moduleFile.c_str(), functionName.c_str());

    ASArray moduleArgs;
    moduleArgs.reserve(args.size());
    moduleArgs.push_back(CASObject(flashID));
    moduleArgs.insert(moduleArgs.end(), args.begin() + 1, args.end());
    // No engine lock is held here; the function may call back into the
    // engine (CallBackFunction, the rendezvous, the builders).
    if (tesvia::diag::TraceOn())
        tesvia::diag::Trace(tesvia::diag::CROSSING_MODULE_CALL, &flashID,
                            moduleFile + " " + functionName, nullptr);
    if (cForm)
        cCaller(cForm, moduleArgs, result);
    else
        reinterpret_cast<ModuleFunction>(symbol)(moduleArgs, result);
}
