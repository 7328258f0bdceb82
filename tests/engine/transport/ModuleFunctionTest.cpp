// "ExecuteLocalFunction" called directly: module loading, the export
// look-up, the call itself and the Chinese records of each outcome.
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "InfoFolder.h"
#include "TransportTestSupport.h"

using namespace transporttest;
namespace fs = std::filesystem;

namespace {

// The system's own reason texts for the two failures, asked for the same way
// a host would: the message text of the error code under Windows, dlerror's
// text (with the engine's line break) elsewhere.
#if defined(_WIN32)
std::string MessageText(DWORD code)
{
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = n && text ? std::string(text, n) : std::string();
    if (text)
        LocalFree(text);
    return result;
}
std::string LoadReason(const std::string& file)
{
    EXPECT_EQ(nullptr, LoadLibraryA(file.c_str()));
    return MessageText(GetLastError());
}
std::string LookupReason(const std::string& file, const std::string& name)
{
    HMODULE module = LoadLibraryA(file.c_str());
    EXPECT_NE(nullptr, module);
    EXPECT_EQ(nullptr, GetProcAddress(module, name.c_str()));
    return MessageText(GetLastError());
}
#else
// The engine opens a plain name by its full path in the program's folder.
std::string LoadReason(const std::string& file)
{
    const std::string path = testsupport::Join(testsupport::ProgramFolder(), file);
    EXPECT_EQ(nullptr, dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    return std::string(dlerror()) + "\n";
}
std::string LookupReason(const std::string& file, const std::string& name)
{
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(nullptr, module);
    EXPECT_EQ(nullptr, dlsym(module, name.c_str()));
    return std::string(dlerror()) + "\n";
}
#endif

// The system's reason as the records show it: its control bytes, the line
// break at its end included, as "\xNN".
std::string Escaped(const std::string& reason)
{
    std::string out;
    for (const char ch : reason) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// The GBK texts of the records, spelled out byte by byte.
std::string LoadFailed(const std::string& file, const std::string& reason)
{
    return "\xBC\xD3\xD4\xD8" + file + "\xC4\xA3\xBF\xE9\xCA\xA7\xB0\xDC,\xD4\xAD\xD2\xF2:" +
           Escaped(reason);
}
std::string LookupFailed(const std::string& file, const std::string& name, const std::string& reason)
{
    return "\xB2\xE9\xD5\xD2" + file + "\xB5\xC4" + name +
           "\xBD\xD3\xBF\xDA\xCA\xA7\xB0\xDC,\xD4\xAD\xD2\xF2\xA3\xBA" + Escaped(reason);
}
std::string Starting(const std::string& file, const std::string& name)
{
    return "\xB2\xE9\xD5\xD2" + file + "\xB5\xC4" + name +
           "\xBD\xD3\xBF\xDA\xB3\xC9\xB9\xA6\xB2\xA2\xBF\xAA\xCA\xBC\xD6\xB4\xD0\xD0";
}

// The engine log stream's English line beside each exception record: the
// system's reason on one line.
std::string OneLine(std::string reason)
{
    // Each break character becomes one space and trailing spaces go: "not found.\r\n" ends as "not
    // found.", while "a\r\nb" keeps two spaces in the middle. A reason that is empty or all breaks
    // gives the fixed text.
    for (char& c : reason) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    while (!reason.empty() && reason.back() == ' ')
        reason.pop_back();
    return reason.empty() ? "no reason given" : reason;
}
std::string LoadLine(const std::string& file, const std::string& reason)
{
    // The 7 is the Flash id that EachOutcomeLeavesItsResultAndRecords passes; the two have to
    // change together.
    return "Error: ExecuteLocalFunction from Flash id 7: module " + file + " cannot be loaded: " +
           OneLine(reason);
}
std::string LookupLine(const std::string& file, const std::string& name, const std::string& reason)
{
    return "Error: ExecuteLocalFunction from Flash id 7: module " + file + " has no export " + name +
           ": " + OneLine(reason);
}

std::vector<std::string> One(const std::string& text) { return {text}; }
const std::vector<std::string> kNone;

class ModuleFunction : public ::testing::Test {
protected:
    void SetUp() override { ResetLogs(); }
    void TearDown() override { fs::remove_all(LogFolder()); }
    static void ResetLogs()
    {
        fs::remove_all(LogFolder());
        ASSERT_TRUE(testsupport::MakeInfoFolder());
    }

    CLogCapture m_stream;
};

TEST_F(ModuleFunction, EachOutcomeLeavesItsResultAndRecords)
{
    const std::string echo = std::string("EchoModule") + kModuleSuffix;
    const std::string bare = std::string("BareModule") + kModuleSuffix;
    const std::string missing = std::string("MissingModule") + kModuleSuffix;
    const std::string percent = std::string("Ech%dModule") + kModuleSuffix;
    const std::string cModule = std::string("CModule") + kModuleSuffix;
    struct Case {
        const char* name;
        ASArray args;
        std::string result;
        std::vector<std::string> exceptions;
        std::vector<std::string> information;
        std::vector<std::string> stream;
    };
    const Case cases[] = {
        {"arguments follow the Flash id",
         {CASObject("EchoModule.Describe"), CASObject(5.0), CASObject("x")},
         "int:7|number:5|string:x", kNone, One(Starting(echo, "Describe")), kNone},
        {"empty result", {CASObject("EchoModule.Nothing")}, "", kNone,
         One(Starting(echo, "Nothing")), kNone},
        {"no dot", {CASObject("NoDot")}, "", kNone, kNone,
         One("Error: ExecuteLocalFunction from Flash id 7 calls nothing: \"NoDot\" is not "
             "module.function")},
        {"missing module", {CASObject("MissingModule.Fn")}, "",
         One(LoadFailed(missing, LoadReason(missing))), kNone,
         One(LoadLine(missing, LoadReason(missing)))},
        {"percent in the name is data", {CASObject("Ech%dModule.Fn")}, "",
         One(LoadFailed(percent, LoadReason(percent))), kNone,
         One(LoadLine(percent, LoadReason(percent)))},
        {"missing export", {CASObject("BareModule.Missing")}, "",
         One(LookupFailed(bare, "Missing", LookupReason(bare, "Missing"))), kNone,
         One(LookupLine(bare, "Missing", LookupReason(bare, "Missing")))},
        {"split at the first dot", {CASObject("EchoModule.Sub.Fn")}, "",
         One(LookupFailed(echo, "Sub.Fn", LookupReason(echo, "Sub.Fn"))), kNone,
         One(LookupLine(echo, "Sub.Fn", LookupReason(echo, "Sub.Fn")))},
        {"empty function name", {CASObject("EchoModule.")}, "",
         One(LookupFailed(echo, "", LookupReason(echo, ""))), kNone,
         One(LookupLine(echo, "", LookupReason(echo, "")))},
        {"C form when the module lacks the name",
         {CASObject("CModule.Describe"), CASObject(5.0), CASObject("x")},
         "int:7|number:5|string:x", kNone, One(Starting(cModule, "Describe")), kNone},
        {"C form: refusals keep the text set before", {CASObject("CModule.Refusals")}, "kept",
         kNone, One(Starting(cModule, "Refusals")), kNone},
        {"C form: empty text sends nothing", {CASObject("CModule.Cleared")}, "", kNone,
         One(Starting(cModule, "Cleared")), kNone},
        {"C++ form first when both are exported", {CASObject("EchoModule.Reply"), CASObject("abc")},
         "abc", kNone, One(Starting(echo, "Reply")), kNone},
        {"neither form: the records name the first name", {CASObject("CModule.Missing")}, "",
         One(LookupFailed(cModule, "Missing", LookupReason(cModule, "Missing"))), kNone,
         One(LookupLine(cModule, "Missing", LookupReason(cModule, "Missing")))},
        {"no arguments", {}, "", kNone, kNone, One("There's no args.")},
        {"target not a string", {CASObject(int32_t(5))}, "", kNone, kNone,
         One("ExecuteLocalFunction: the first argument is not a module.function text")},
    };
    for (const Case& c : cases) {
        ResetLogs();
        const size_t before = m_stream.Lines().size();
        std::string result;
        CFlexCall::ExecuteLocalFunction(c.args, 7, result);
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.exceptions, RecordMessages(ExceptionFile())) << c.name;
        EXPECT_EQ(c.information, RecordMessages(InfoFile("information.log"))) << c.name;
        const auto lines = m_stream.Lines();
        EXPECT_EQ(c.stream, std::vector<std::string>(lines.begin() + before, lines.end())) << c.name;
    }
}

TEST_F(ModuleFunction, ARecordIsWrittenOnlyWhenTheInformationFolderExists)
{
    // Undoes what SetUp made. The call still has to give its result, and it must not bring the
    // folder back.
    fs::remove_all(LogFolder());
    std::string result;
    CFlexCall::ExecuteLocalFunction({CASObject("EchoModule.Reply"), CASObject("quiet")}, 1, result);
    EXPECT_EQ("quiet", result);
    EXPECT_FALSE(fs::exists(LogFolder()));
}

TEST_F(ModuleFunction, AModuleStaysLoadedBetweenCalls)
{
    std::string first;
    std::string second;
    CFlexCall::ExecuteLocalFunction({CASObject("EchoModule.Count")}, 1, first);
    CFlexCall::ExecuteLocalFunction({CASObject("EchoModule.Count")}, 1, second);
    // The counts are compared with each other and not with 1 and 2, since earlier calls in the
    // same process may have counted already. A module unloaded after each call would start over
    // and give the same number twice.
    EXPECT_EQ(std::stoi(first) + 1, std::stoi(second));
}

} // namespace
