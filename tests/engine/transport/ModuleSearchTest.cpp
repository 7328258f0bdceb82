// Where "ExecuteLocalFunction" may find module libraries, and which targets
// it refuses: a copy of the decoy module planted in each place a target
// could reach, each copy recording whether it was loaded or run. Controls:
// the program's folder, a folder below it and (Windows) a folder the host
// added for modules still work.
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "TransportTestSupport.h"

using namespace transporttest;
namespace fs = std::filesystem;

namespace {

enum Outcome {
    RUNS,       // loaded from where it was planted, and its export answered
    NOT_FOUND,  // an ordinary load failure: the planted copy is out of reach
    REFUSED     // the name itself is refused; nothing is looked for
};

struct Case {
    const char* what;
    std::string plantAt;  // folder of the decoy copy; empty: none planted
    std::string name;     // the copy's file name without suffix
    std::string target;   // the module part of "module.Run"
    Outcome outcome;
};

const char kSep = testsupport::kSep;

class ModuleSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(LogFolder());
        fs::create_directories(InfoFolder());
        m_start = fs::current_path();
        fs::remove_all(Scratch());
        fs::create_directories(Cwd());
        fs::current_path(Cwd());
    }
    void TearDown() override
    {
        fs::current_path(m_start);
        std::error_code ignored;
        // Copies the process loaded stay in use until it ends (Windows).
        for (const fs::path& p : m_planted) {
            fs::remove(p, ignored);
            fs::remove(p.string() + ".loaded", ignored);
            fs::remove(p.string() + ".ran", ignored);
        }
        fs::remove_all(Scratch(), ignored);
        fs::remove_all(LogFolder(), ignored);
    }

    // Beside the program's folder, never below it.
    static std::string Scratch()
    {
        return fs::path(testsupport::ProgramFolder()).parent_path().string() + kSep + "modsearch-scratch";
    }
    static std::string Cwd() { return Scratch() + kSep + "cwd"; }

    fs::path Plant(const std::string& folder, const std::string& name)
    {
        fs::create_directories(folder);
        const fs::path to = fs::path(folder) / (name + kModuleSuffix);
        // A copy left by an earlier run goes first: replacing in place is
        // not reliable on every runtime.
        std::error_code ignored;
        fs::remove(to, ignored);
        fs::copy_file(fs::path(testsupport::ProgramFolder()) / (std::string("DecoyModule") + kModuleSuffix), to,
                      fs::copy_options::overwrite_existing);
        m_planted.push_back(to);
        return to;
    }

    fs::path m_start;
    std::vector<fs::path> m_planted;
    CLogCapture m_stream;
};

#if defined(_WIN32)
std::string Slashed(std::string path)
{
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}
#endif

TEST_F(ModuleSearch, LoadsOnlyFromTheProgramsFoldersAndRefusesEveryPathForm)
{
    const std::string program = testsupport::ProgramFolder();
    const std::string below = program + kSep + "modsearch";
    const std::string abs = Scratch() + kSep + "abs";
    std::vector<Case> cases = {
        {"plain name in the program's folder", program, "SearchOwn", "SearchOwn", RUNS},
        {"folder below the program's folder", below, "SearchSub", "modsearch\\SearchSub", RUNS},
        {"folder below the program's folder, '/'", below, "SearchSlash", "modsearch/SearchSlash", RUNS},
        {"current directory only", Cwd(), "SearchCwd", "SearchCwd", NOT_FOUND},
        {"folder below the current directory", Cwd() + kSep + "below", "SearchBelow", "below\\SearchBelow",
         NOT_FOUND},
        {"folder below the current directory, '/'", Cwd() + kSep + "below", "SearchBelowSlash",
         "below/SearchBelowSlash", NOT_FOUND},
        {"absolute path", abs, "SearchAbs", abs + kSep + "SearchAbs", REFUSED},
        {"device name", "", "", "NUL", REFUSED},
        {"device name below a folder, any case", "", "", "modsearch\\Com1", REFUSED},
        {"device name with blanks", "", "", "aux  ", REFUSED},
        {"empty folder step", below, "SearchDouble", "modsearch\\\\SearchDouble", REFUSED},
        {"folder name ending in a blank", below, "SearchBlank", "modsearch \\SearchBlank", REFUSED},
        {"empty module name", "", "", "", REFUSED},
        {"wildcard", "", "", "Search*", REFUSED},
    };
#if defined(_WIN32)
    const std::string onPath = Scratch() + "\\onpath";
    const std::string added = Scratch() + "\\added";
    const std::string drive = abs.substr(0, 2);
    std::vector<Case> windows = {
        {"folder the host added with AddDllDirectory", added, "SearchAdded", "SearchAdded", RUNS},
        {"folder on PATH only", onPath, "SearchPath", "SearchPath", NOT_FOUND},
        {"absolute path, '/'", abs, "SearchAbsSlash", Slashed(abs) + "/SearchAbsSlash", REFUSED},
        {"extended-length path", abs, "SearchLong", "\\\\?\\" + abs + "\\SearchLong", REFUSED},
        {"device path", abs, "SearchDevice", "\\\\.\\" + abs + "\\SearchDevice", REFUSED},
        {"drive-relative path", Cwd(), "SearchDrive", drive + "SearchDrive", REFUSED},
        {"root-relative path", abs, "SearchRoot", abs.substr(2) + "\\SearchRoot", REFUSED},
        {"UNC share", "", "", "\\\\localhost\\share\\SearchUnc", REFUSED},
        {"alternate stream", "", "", "SearchOwn:x", REFUSED},
    };
    cases.insert(cases.end(), windows.begin(), windows.end());
    fs::create_directories(added);
    const DLL_DIRECTORY_COOKIE cookie = AddDllDirectory(fs::path(added).wstring().c_str());
    ASSERT_NE(nullptr, cookie);
    wchar_t oldPath[32768] = {0};
    GetEnvironmentVariableW(L"PATH", oldPath, 32768);
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (fs::path(onPath).wstring() + L";" + oldPath).c_str()));
#endif

    for (const Case& c : cases) {
        const fs::path planted = c.plantAt.empty() ? fs::path() : Plant(c.plantAt, c.name);
        fs::remove(ExceptionFile());
        const size_t before = m_stream.Lines().size();
        std::string result;
        CFlexCall::ExecuteLocalFunction({CASObject(c.target + ".Run")}, 7, result);

        const bool loaded = !planted.empty() && fs::exists(planted.string() + ".loaded");
        const bool ran = !planted.empty() && fs::exists(planted.string() + ".ran");
        const std::vector<std::string> records = RecordMessages(ExceptionFile());
        const auto all = m_stream.Lines();
        const std::vector<std::string> lines(all.begin() + before, all.end());
        // The module part ends at the first dot ("\\.\..." included).
        const std::string file = c.target.substr(0, c.target.find('.')) + kModuleSuffix;
        const std::string failed = "\xBC\xD3\xD4\xD8" + file + "\xC4\xA3\xBF\xE9\xCA\xA7\xB0\xDC,\xD4\xAD\xD2\xF2:";
        if (c.outcome == RUNS) {
            EXPECT_EQ("decoy ran", result) << c.what;
            EXPECT_TRUE(loaded && ran) << c.what;
            EXPECT_TRUE(records.empty()) << c.what;
            continue;
        }
        EXPECT_EQ("", result) << c.what;
        EXPECT_FALSE(loaded || ran) << c.what << ": the planted copy was reached";
        EXPECT_EQ(1u, records.size()) << c.what;
        EXPECT_EQ(1u, lines.size()) << c.what;
        if (records.size() != 1 || lines.size() != 1)
            continue;
        EXPECT_EQ(0u, records[0].rfind(failed, 0)) << c.what << ": " << records[0];
        const bool refusedRecord = records[0].find("the module name was refused: ") != std::string::npos;
        EXPECT_EQ(c.outcome == REFUSED, refusedRecord) << c.what << ": " << records[0];
        EXPECT_EQ(0u, lines[0].rfind("Error: ExecuteLocalFunction from Flash id 7: module ", 0)) << c.what;
        EXPECT_EQ(c.outcome == REFUSED, lines[0].find("; nothing is loaded") != std::string::npos)
            << c.what << ": " << lines[0];
    }

#if defined(_WIN32)
    SetEnvironmentVariableW(L"PATH", oldPath);
    RemoveDllDirectory(cookie);
#endif
}

} // namespace
