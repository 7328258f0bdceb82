// The three launchers as real processes. Every run gets its own folder with
// the launcher, the shared runtime and the two fixture libraries (or a
// stand-in without exports, or nothing) beside it; the fixtures write what
// they received beside themselves (testkit/uifactory, testkit/publicfunc).
//
// The window host fixture opens a real window, so these tests need a
// display. They run with the ANSI code page 936, as the suite does; the
// command-line reading runs once more in code page 1252.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "FixtureRecord.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using fixturerecord::Record;

namespace {

const DWORD kDeadlineMs = 30000;

// ANSI text of this process's code page as UTF-16.
std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int cch = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], cch);
    return out;
}

enum LibraryKind { LIB_FIXTURE, LIB_MISSING, LIB_NO_EXPORTS };

struct CScreen {
    int w;
    int h;
};

CScreen Screen()
{
    return {GetSystemMetrics(SM_CXFULLSCREEN),
            GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION)};
}

std::string Bin()
{
    return testsupport::ProgramFolder();
}

std::string RectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Waits, in slices, for a condition about another process that offers no
// event of its own. False when the deadline passes.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct CHandle {
    HANDLE h = nullptr;
    explicit CHandle(HANDLE handle = nullptr) : h(handle) {}
    ~CHandle()
    {
        if (h != nullptr)
            CloseHandle(h);
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
};

// One started launcher. A process still running when the object goes (a
// failed test) is ended so that the next test starts clean.
class CLaunch {
public:
    // args: text of any characters; folder: the current directory it starts in.
    CLaunch(const std::string& exe, const std::string& folder, const std::wstring& args,
            const std::string& tag)
    {
        static int s_iCounter = 0;
        const std::string eventName = "TesviaLauncherTest.Shown." +
                                      std::to_string(GetCurrentProcessId()) + "." +
                                      std::to_string(++s_iCounter);
        m_shown.h = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
        SetEnvironmentVariableA("TESVIA_UIFACTORY_SHOWN", eventName.c_str());
        SetEnvironmentVariableA("TESVIA_WINDOW_NAME_TAG", tag.c_str());
        const std::wstring wideExe = Wide(exe);
        std::wstring commandLine = L"\"" + wideExe + L"\"" + (args.empty() ? L"" : L" " + args);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (CreateProcessW(wideExe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                           Wide(folder).c_str(), &startup, &info)) {
            m_process.h = info.hProcess;
            m_dwProcessId = info.dwProcessId;
            CloseHandle(info.hThread);
        } else {
            m_dwStartError = GetLastError();
        }
    }

    ~CLaunch()
    {
        if (m_process.h != nullptr && WaitForSingleObject(m_process.h, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.h, 99);
            WaitForSingleObject(m_process.h, kDeadlineMs);
        }
    }

    bool Started() const { return m_process.h != nullptr; }
    DWORD StartError() const { return m_dwStartError; }

    // True once the window host fixture has shown its window; false when the
    // process ended first or the deadline passed.
    bool WaitShown() const
    {
        HANDLE handles[2] = {m_shown.h, m_process.h};
        return WaitForMultipleObjects(2, handles, FALSE, kDeadlineMs) == WAIT_OBJECT_0;
    }

    // The exit code, or -1 when the process is still running at the deadline.
    long WaitExit() const
    {
        if (WaitForSingleObject(m_process.h, kDeadlineMs) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_process.h, &code);
        return static_cast<long>(code);
    }

    bool Running() const { return WaitForSingleObject(m_process.h, 0) == WAIT_TIMEOUT; }

    // The first visible top-level window of the process with this class.
    HWND FindWindowOfClass(const char* className) const
    {
        CWindowSearch search = {m_dwProcessId, className, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

private:
    struct CWindowSearch {
        DWORD pid;
        const char* cls;
        HWND found;
    };
    static BOOL CALLBACK MatchWindow(HWND window, LPARAM param)
    {
        auto* s = reinterpret_cast<CWindowSearch*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        char cls[64] = {0};
        GetClassNameA(window, cls, sizeof cls);
        if (pid == s->pid && IsWindowVisible(window) && strcmp(cls, s->cls) == 0) {
            s->found = window;
            return FALSE;
        }
        return TRUE;
    }

    CHandle m_shown;
    CHandle m_process;
    DWORD m_dwProcessId = 0;
    DWORD m_dwStartError = 0;
};

const char* const kFixtureWindowClass = "TesviaFixtureWindow";

// A folder holding one launcher program and what a test puts beside it.
class CRunFolder {
public:
    CRunFolder(const std::string& program, LibraryKind publicFunc, LibraryKind uiFactory)
        : m_strProgram(program)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        static int s_iCounter = 0;
        // The process id keeps apart the runs of one test in two code pages,
        // which ctest may start side by side; a 64-bit prefix has its own
        // process ids, so its runs say so too.
        BOOL wow64 = FALSE;
        IsWow64Process(GetCurrentProcess(), &wow64);
        m_strFolder = testsupport::Join(Bin(), "launcher runs") + "\\" + test->name() + "." +
                      program + "." + (wow64 ? "wow64." : "") + std::to_string(GetCurrentProcessId()) + "." +
                      std::to_string(++s_iCounter);
        m_strTag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(s_iCounter);
        fs::remove_all(m_strFolder);
        fs::create_directories(m_strFolder);
        m_strExe = m_strFolder + "\\" + program + ".exe";
        fs::copy_file(Bin() + "\\" + program + ".exe", m_strExe);
        for (const char* dll : {TESVIA_RUNTIME_DLL_NAMES})
            fs::copy_file(Bin() + "\\" + dll, m_strFolder + "\\" + dll);
        Place(publicFunc, "TesviaPublicFunc.dll");
        Place(uiFactory, "TesviaUIFactory.dll");
    }

    ~CRunFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_strFolder, ignored);
    }

    std::unique_ptr<CLaunch> Start(const std::string& args) const { return StartW(Wide(args)); }
    // With a command line of any characters, from a current directory of
    // the test's choice (by default the launcher's own folder).
    std::unique_ptr<CLaunch> StartW(const std::wstring& args, const std::string& currentDir = "") const
    {
        auto launch = std::make_unique<CLaunch>(m_strExe, currentDir.empty() ? m_strFolder : currentDir, args,
                                                m_strTag);
        EXPECT_TRUE(launch->Started()) << "CreateProcess error " << launch->StartError();
        return launch;
    }

    std::vector<Record> HostCalls() const { return Records("TesviaUIFactory.calls.txt"); }
    std::vector<Record> NameCalls() const { return Records("TesviaPublicFunc.calls.txt"); }
    std::vector<std::string> WindowEvents() const
    {
        std::vector<std::string> lines;
        const std::string text =
            testsupport::ReadFile(m_strFolder + "\\TesviaUIFactory.events.txt");
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    // The window name the PublicFunc fixture gives this program.
    std::string WindowName() const { return m_strProgram + " window " + m_strTag; }
    const std::string& Folder() const { return m_strFolder; }
    const std::string& Program() const { return m_strProgram; }

private:
    void Place(LibraryKind kind, const char* name) const
    {
        const std::string fixtures = Bin() + "\\testkit\\launchers\\";
        if (kind == LIB_FIXTURE)
            fs::copy_file(fixtures + name, m_strFolder + "\\" + name);
        else if (kind == LIB_NO_EXPORTS)
            fs::copy_file(fixtures + "TesviaNoExports.dll", m_strFolder + "\\" + name);
    }

    std::vector<Record> Records(const char* file) const
    {
        return fixturerecord::Parse(testsupport::ReadFile(m_strFolder + "\\" + file));
    }

    std::string m_strProgram;
    std::string m_strFolder;
    std::string m_strExe;
    std::string m_strTag;
};

// Closes the fixture window of a launch and expects the launcher to end
// normally once the host call has returned.
void CloseAndExpectExit(const CLaunch& launch)
{
    HWND window = launch.FindWindowOfClass(kFixtureWindowClass);
    ASSERT_NE(nullptr, window);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, launch.WaitExit());
}

struct ArgumentCase {
    const char* program;
    std::string args;
    std::function<RECT(const CScreen&)> rect;
    const char* movie; // nullptr: the default movie beside the program
    std::string v;
    std::string a;
    const char* u;     // TesviaCraft only
};

TEST(LauncherProcess, PassesTheArgumentsOfItsCommandLine)
{
    // GBK bytes of a two-character Chinese text: an ANSI text passes unchanged.
    const std::string gbk = "\xD6\xD0\xCE\xC4";
    const std::vector<ArgumentCase> cases = {
        {"TesviaMsgbox", "", [](const CScreen& s) { return RECT{s.w - 250, s.h - 180, s.w, s.h}; },
         nullptr, "", "", nullptr},
        {"TesviaMsgbox", "#f  D:\\movies\\a.swf  #v x=1#r 10,20,300,200#c 100,200",
         [](const CScreen&) { return RECT{-25, 110, 225, 290}; }, "D:\\movies\\a.swf", "x=1", "",
         nullptr},
        {"TesviaTether", "#r 10,20,300,200#c 0,0#v RunParam=D:\\a.txt#a  two words ",
         [](const CScreen& s) {
             return RECT{s.w / 2 - 150, s.h / 2 - 100, s.w / 2 + 150, s.h / 2 + 100};
         },
         nullptr, "RunParam=D:\\a.txt", "two words", nullptr},
        {"TesviaTether", "#v " + gbk + " #f   ",
         [](const CScreen& s) {
             return RECT{s.w / 2 - 200, s.h / 2 - 150, s.w / 2 + 200, s.h / 2 + 150};
         },
         nullptr, gbk, "", nullptr},
        {"TesviaCraft", "hello",
         [](const CScreen& s) {
             return RECT{s.w / 2 - 341, s.h / 2 - 252, s.w / 2 + 341, s.h / 2 + 252};
         },
         nullptr, "", "", ""},
        {"TesviaCraft", "#c 100,200#u id = 7#f E:\\m.swf#v v#a a",
         [](const CScreen&) { return RECT{0, 0, 682, 504}; }, "E:\\m.swf", "v", "a", "id=7"},
        {"TesviaCraft", "#r -5,-10,300,200",
         [](const CScreen&) { return RECT{0, 0, 300, 200}; }, nullptr, "", "", ""},
    };
    const CScreen screen = Screen();
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " [" + c.args + "]");
        CRunFolder run(c.program, LIB_FIXTURE, LIB_FIXTURE);
        auto launch = run.Start(c.args);
        ASSERT_TRUE(launch->WaitShown());

        const RECT expected = c.rect(screen);
        HWND window = launch->FindWindowOfClass(kFixtureWindowClass);
        ASSERT_NE(nullptr, window);
        char title[256] = {0};
        GetWindowTextA(window, title, sizeof title);
        EXPECT_EQ(run.WindowName(), title);
        RECT actual;
        GetWindowRect(window, &actual);
        EXPECT_EQ(RectText(expected), RectText(actual));
        CloseAndExpectExit(*launch);

        const std::vector<Record> names = run.NameCalls();
        ASSERT_EQ(1u, names.size());
        EXPECT_EQ(run.Program() + ".exe", names[0].at("file"));
        EXPECT_EQ("", names[0].at("incoming"));

        const std::vector<Record> calls = run.HostCalls();
        ASSERT_EQ(1u, calls.size());
        Record call = calls[0];
        const bool craft = std::string(c.program) == "TesviaCraft";
        EXPECT_EQ(std::string(c.program) == "TesviaMsgbox" ? "TesviaMsgRunEx"
                  : craft                                  ? "TesviaRunExtern"
                                                           : "TesviaRunEx",
                  call["export"]);
        EXPECT_EQ(run.Program() + ".exe", call["program"]);
        EXPECT_EQ("0", call["parent"]);
        EXPECT_EQ(run.WindowName(), call["name"]);
        EXPECT_EQ(RectText(expected), call["rect"]);
        const std::string defaultMovie = run.Folder() + "\\flash\\" + run.Program() + ".swf";
        EXPECT_EQ(c.movie ? std::string(c.movie) : defaultMovie, call["movie"]);
        EXPECT_EQ(craft ? "10485760" : "208", call["option"]);
        EXPECT_EQ("32x32", call["icon"]);
        EXPECT_EQ(c.v, call["v"]);
        EXPECT_EQ(c.a, call["a"]);
        EXPECT_EQ(run.Folder() + "\\UI\\canvas.bmp", call["canvas"]);
        if (craft) {
            ASSERT_EQ(1u, call.count("u"));
            EXPECT_EQ(c.u, call["u"]);
        } else {
            EXPECT_EQ(0u, call.count("u"));
        }
    }
}

struct CDialogContent {
    std::wstring caption;
    std::vector<std::wstring> texts;
    int buttons = 0;
};

BOOL CALLBACK CollectDialogChild(HWND child, LPARAM param)
{
    auto* content = reinterpret_cast<CDialogContent*>(param);
    wchar_t cls[64] = {0};
    GetClassNameW(child, cls, 64);
    wchar_t text[512] = {0};
    GetWindowTextW(child, text, 512);
    if (_wcsicmp(cls, L"Button") == 0)
        ++content->buttons;
    else if (_wcsicmp(cls, L"Static") == 0 && text[0] != 0)
        content->texts.push_back(text);
    return TRUE;
}

CDialogContent ReadDialog(HWND dialog)
{
    CDialogContent content;
    wchar_t caption[256] = {0};
    GetWindowTextW(dialog, caption, 256);
    content.caption = caption;
    EnumChildWindows(dialog, CollectDialogChild, reinterpret_cast<LPARAM>(&content));
    return content;
}

TEST(LauncherProcess, RejectedCommandLineShowsTheMessageBox)
{
    const std::wstring message =
        L"\u8F93\u5165\u547D\u4EE4\u884C\u53C2\u6570\u4E0D\u6B63\u786E, \u7A0B\u5E8F\u9000\u51FA"
        L"\u3002";
    const struct {
        const char* program;
        const wchar_t* caption;
        const char* args;
    } cases[] = {
        {"TesviaTether", L"TesviaTether", ""},
        {"TesviaCraft", L"TesviaCraft", ""},
        {"TesviaMsgbox", L"TesviaMsgbox", "#f a.swf#a   "},
        {"TesviaTether", L"TesviaTether", "#v x#q 1"},
        {"TesviaCraft", L"TesviaCraft", "#c 1,2#v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " [" + c.args + "]");
        CRunFolder run(c.program, LIB_FIXTURE, LIB_FIXTURE);
        auto launch = run.Start(c.args);
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            dialog = launch->FindWindowOfClass("#32770");
            return dialog != nullptr || !launch->Running();
        }));
        ASSERT_NE(nullptr, dialog) << "the launcher ended without a message box";
        const CDialogContent content = ReadDialog(dialog);
        EXPECT_EQ(c.caption, content.caption);
        ASSERT_EQ(1u, content.texts.size());
        EXPECT_EQ(message, content.texts[0]);
        EXPECT_EQ(1, content.buttons);

        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(0, launch->WaitExit());
        EXPECT_EQ(1u, run.NameCalls().size());
        EXPECT_TRUE(run.HostCalls().empty());
    }
}

TEST(LauncherProcess, MissingOutsideLibrariesEndQuietly)
{
    // The command line would be rejected: ending without a message box (a
    // box would keep the process running past the deadline) shows that the
    // launcher stopped before reading it.
    const struct {
        LibraryKind publicFunc;
        LibraryKind uiFactory;
        size_t nameCalls;
    } cases[] = {
        {LIB_MISSING, LIB_FIXTURE, 0},
        {LIB_FIXTURE, LIB_MISSING, 1},
        {LIB_FIXTURE, LIB_NO_EXPORTS, 1},
    };
    for (const char* program : {"TesviaMsgbox", "TesviaTether", "TesviaCraft"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + std::to_string(c.publicFunc) + "/" +
                         std::to_string(c.uiFactory));
            CRunFolder run(program, c.publicFunc, c.uiFactory);
            auto launch = run.Start("#x");
            EXPECT_EQ(0, launch->WaitExit());
            EXPECT_EQ(c.nameCalls, run.NameCalls().size());
            EXPECT_TRUE(run.HostCalls().empty());
        }
    }
}

TEST(LauncherProcess, WithoutTheWindowNameExportTheNameStaysEmpty)
{
    CRunFolder run("TesviaTether", LIB_NO_EXPORTS, LIB_FIXTURE);
    auto launch = run.Start("#v x");
    ASSERT_TRUE(launch->WaitShown());
    CloseAndExpectExit(*launch);
    const std::vector<Record> calls = run.HostCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("", calls[0].at("name"));
    EXPECT_EQ("x", calls[0].at("v"));
}

TEST(LauncherProcess, SecondLaunchRestoresTheFirstWindow)
{
    // The second command line would be rejected if it were read, and would
    // open a second window if it reached the host.
    const struct {
        const char* program;
        const char* first;
        const char* second;
    } cases[] = {
        {"TesviaMsgbox", "#v first", "#x"},
        {"TesviaTether", "#v first", ""},
        {"TesviaCraft", "#v first", "#v second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        CRunFolder run(c.program, LIB_FIXTURE, LIB_FIXTURE);
        auto first = run.Start(c.first);
        ASSERT_TRUE(first->WaitShown());
        HWND window = first->FindWindowOfClass(kFixtureWindowClass);
        ASSERT_NE(nullptr, window);

        ShowWindow(window, SW_MINIMIZE);
        ASSERT_TRUE(WaitUntil([&] { return IsIconic(window) != FALSE; }));
        const size_t eventsBefore = run.WindowEvents().size();

        auto second = run.Start(c.second);
        EXPECT_EQ(0, second->WaitExit());

        // Restored (WM_SIZE with SIZE_RESTORED) and activated (WA_ACTIVE)
        // after the second launch; the event log keeps that even if another
        // program's window takes the front afterwards.
        bool restored = false;
        bool activated = false;
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<std::string> events = run.WindowEvents();
            for (size_t i = eventsBefore; i < events.size(); ++i) {
                restored = restored || events[i] == "size 0";
                activated = activated || events[i] == "activate 1";
            }
            return restored && activated && !IsIconic(window);
        })) << "restored " << restored << ", activated " << activated;

        EXPECT_EQ(2u, run.NameCalls().size());
        ASSERT_EQ(1u, run.HostCalls().size());
        EXPECT_EQ("first", run.HostCalls()[0].at("v"));
        CloseAndExpectExit(*first);
    }
}

// The command line is read wide and converted without look-alikes: a
// full-width '#' (from a page or a shortcut) stays text and never starts an
// option such as #f, which would choose the movie. In code page 936 it is a
// character of its own; where the code page lacks it, it becomes '?'.
TEST(LauncherProcess, FullWidthOptionMarkStaysText)
{
    const char* fullWidthHash = GetACP() == 936 ? "\xA3\xA3" : "?";
    CRunFolder run("TesviaTether", LIB_FIXTURE, LIB_FIXTURE);
    auto launch = run.StartW(L"#v a\uff03f D:\\evil.swf");
    ASSERT_TRUE(launch->WaitShown());
    CloseAndExpectExit(*launch);
    const std::vector<Record> calls = run.HostCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(std::string("a") + fullWidthHash + "f D:\\evil.swf", calls[0].at("v"));
    EXPECT_EQ(run.Folder() + "\\flash\\TesviaTether.swf", calls[0].at("movie"));
}

// A folder of decoys: copies of a library that records being loaded, under
// the names of both outside libraries.
class CDecoyFolder {
public:
    explicit CDecoyFolder(const std::string& name)
        : m_strFolder(testsupport::Join(Bin(), "launcher runs") + "\\" + name + " " +
                      std::to_string(GetCurrentProcessId()))
    {
        fs::remove_all(m_strFolder);
        fs::create_directories(m_strFolder);
        const std::string decoy = Bin() + "\\testkit\\launchers\\TesviaDecoy.dll";
        fs::copy_file(decoy, m_strFolder + "\\TesviaPublicFunc.dll");
        fs::copy_file(decoy, m_strFolder + "\\TesviaUIFactory.dll");
    }
    ~CDecoyFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_strFolder, ignored);
    }
    const std::string& Folder() const { return m_strFolder; }
    std::string Loaded() const { return testsupport::ReadFile(m_strFolder + "\\decoy.loaded"); }

private:
    std::string m_strFolder;
};

// PATH with one more folder in front while it lives.
class CPathInFront {
public:
    explicit CPathInFront(const std::string& folder)
    {
        char old[32768] = {0};
        const DWORD n = GetEnvironmentVariableA("PATH", old, sizeof old);
        m_strOld.assign(old, n < sizeof old ? n : 0);
        SetEnvironmentVariableA("PATH", (folder + ";" + m_strOld).c_str());
    }
    ~CPathInFront() { SetEnvironmentVariableA("PATH", m_strOld.c_str()); }

private:
    std::string m_strOld;
};

// The launchers ask for administrator rights, so the outside libraries come
// from the program's own folder by full path and from nowhere else: copies
// in the current directory or on PATH never load, whether or not the real
// ones lie beside the program.
TEST(LauncherProcess, OutsideLibrariesLoadOnlyFromTheProgramsFolder)
{
    CDecoyFolder current("decoys in the current directory");
    CDecoyFolder onPath("decoys on PATH");
    CPathInFront path(onPath.Folder());
    for (const char* program : {"TesviaMsgbox", "TesviaTether", "TesviaCraft"}) {
        SCOPED_TRACE(program);
        {
            // "#x" would be rejected with a message box if it were read.
            CRunFolder run(program, LIB_MISSING, LIB_MISSING);
            auto launch = run.StartW(L"#x", current.Folder());
            EXPECT_EQ(0, launch->WaitExit()) << "ends quietly";
            EXPECT_TRUE(run.HostCalls().empty());
        }
        {
            CRunFolder run(program, LIB_FIXTURE, LIB_FIXTURE);
            auto launch = run.StartW(L"#v beside", current.Folder());
            ASSERT_TRUE(launch->WaitShown());
            CloseAndExpectExit(*launch);
            EXPECT_EQ(1u, run.NameCalls().size());
            ASSERT_EQ(1u, run.HostCalls().size());
            EXPECT_EQ("beside", run.HostCalls()[0].at("v"));
        }
    }
    EXPECT_EQ("", current.Loaded());
    EXPECT_EQ("", onPath.Loaded());
}

} // namespace
