// "ExecuteLocalFunction": runs an exported function of a module library on
// the worker thread that took the call.
#include "TesviaTransport.h"
#include "ModuleForms.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Names the system keeps for devices: a file step of this name (any case,
// with or without an extension, blanks after it ignored) opens the device.
bool IsDeviceName(std::string step)
{
    while (!step.empty() && step.back() == ' ')
        step.pop_back();
    for (char& c : step) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (step == "CON" || step == "PRN" || step == "AUX" || step == "NUL" || step == "CONIN$" ||
        step == "CONOUT$")
        return true;
    if (step.compare(0, 3, "COM") != 0 && step.compare(0, 3, "LPT") != 0)
        return false;
    const std::string number = step.substr(3);
    // A digit, or the superscripts one to three (UTF-8), which the system
    // takes for the same devices.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Why the module part of a target (the text before its first dot) names no
// module the engine may load, or null when it may be loaded. A module is a
// plain name, found in the program's folder, the system folder and the
// folders the host added for modules, or a relative path of plain folder
// steps below the program's folder. Drives, roots, shares, device
// prefixes, streams and device names could reach any library on the machine
// or the network, so they are refused. The text is judged in UTF-8, where a
// separator byte is always a separator, never the trail byte of a
// double-byte character of the host's code page. A ".." step cannot occur:
// the part ends at the first dot.
const char* RefusedModuleName(const std::string& modulePart)
{
    bool cut = false;
    const std::string name = tesvia::os::TextToUtf8(modulePart, modulePart.size(), cut);
    if (modulePart.empty())
        return "the module name is empty";
    if (name.empty() || cut)
        return "the module name is no text of the host's code page";
    if (IsSeparator(name[0]))
        return "it starts at a root, a share or a device";
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ':')
            return "it names a drive or a stream";
        if (c < 0x20 || c == 0x7F || std::strchr("<>\"|?*", ch))
            return "it holds a character no file name may hold";
    }
    std::string::size_type from = 0;
    for (;;) {
        std::string::size_type end = from;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::string step = name.substr(from, end - from);
        if (step.empty())
            return "it holds an empty folder step";
        if (IsDeviceName(step))
            return "it names a device";
        if (end == name.size())
            return nullptr;
        // The system drops blanks at the end of a folder name: another
        // folder than the one written.
        if (step.back() == ' ')
            return "a folder name ends in a blank";
        from = end + 1;
    }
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

    if (const char* why = RefusedModuleName(target.substr(0, dot))) {
        const std::string reason = std::string("the module name was refused: ") + why;
        const std::string text =
            FormatText(tesvia::logtext::kLoadModuleFailed, moduleFile.c_str(), reason.c_str());
        CUtilityFunc::ExceptionLog("%s", text.c_str());
        CLogger::WriteLine("Error: ExecuteLocalFunction from Flash id " + std::to_string(flashID) +
                           ": module name " + moduleFile + " refused (" + why + "); nothing is loaded");
        return;
    }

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
