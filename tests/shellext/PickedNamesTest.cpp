// Picked names that the tool's command line could misread: '#' (an option
// mark), '|' (the path separator), quotes, full-width look-alikes that the
// system's ANSI conversion turns into those marks, and names the code page
// cannot hold. Every picked file is either passed as a path that names that
// very file (the fixture tool opens it and reports its content's hash) or
// left out; the recorded line is read with the launchers' option reader.
// Run once in code page 1252 and once in 936 (LC_ALL=zh_CN.GBK).
#include "ShellExtFixture.h"

#include "core/LauncherCore.h"

#include <cstdio>
#include <cstring>

using namespace shellexttest;

namespace {

// How a picked file reaches the tool in a code page.
enum Outcome {
    AS_IS,     // its own path
    ALIAS,     // another name of the same file (its short name)
    LEFT_OUT,  // not at all
    NOT_HERE,  // the name cannot be made in this code page's file system
};

struct NameCase {
    const wchar_t* pszName;  // below the picked-files folder
    Outcome e1252;
    Outcome e936;
};

const NameCase kNames[] = {
    {L"plain.jpg", AS_IS, AS_IS},
    {L"a#b.jpg", LEFT_OUT, LEFT_OUT},              // '#' is valid in a short name too
    {L"my #1 photo.jpg", LEFT_OUT, LEFT_OUT},
    {L"x\uff03y.jpg", ALIAS, AS_IS},               // full-width '#': best fit makes it '#'
    {L"x\uff5cy.jpg", ALIAS, AS_IS},               // full-width '|'
    {L"x\uff02y.jpg", ALIAS, AS_IS},               // full-width quote
    {L"x\uff3cy.jpg", ALIAS, AS_IS},               // full-width '\'
    {L"x\uff1ay.jpg", ALIAS, AS_IS},               // full-width ':'
    {L"\u4e2d\u6587.jpg", ALIAS, AS_IS},           // "??.jpg" in 1252
    {L"caf\u00e9.jpg", AS_IS, AS_IS},
    {L"\u0100bc.jpg", ALIAS, NOT_HERE},            // in neither code page
    {L"\u4e85.jpg", ALIAS, ALIAS},                 // 936: its second byte is '|'
    {L"Folder #1\\photo.jpg", ALIAS, ALIAS},       // the folder's short name has no '#'
    {L"\uff03dir\\photo.jpg", ALIAS, AS_IS},
    {L"Folder #1\\a#b.jpg", LEFT_OUT, LEFT_OUT},
};

std::string Fnv(const std::string& bytes)
{
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

// The bytes of text in the ANSI code page, or "" when some character has
// no exact form there.
std::string Ansi(const std::wstring& text)
{
    BOOL usedDefault = FALSE;
    const int cb = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr,
                                         &usedDefault);
    std::string out(cb > 0 ? cb : 1, '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, &out[0], cb, nullptr, &usedDefault);
    out.resize(std::strlen(out.c_str()));
    return usedDefault ? std::string() : out;
}

// One line of the fixture tool's "opened" record.
struct COpened {
    std::string m_strHash;
    std::string m_strPath;
};

std::vector<COpened> ParseOpened(const std::string& text)
{
    std::vector<COpened> lines;
    std::string::size_type from = 0;
    while (from < text.size()) {
        std::string::size_type end = text.find("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(from, end - from);
        const std::string::size_type tab = line.find('\t');
        lines.push_back({line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1)});
        from = end + 2;
    }
    return lines;
}

class PickedNamesTest : public ShellExtTest {
protected:
    void SetUp() override
    {
        ShellExtTest::SetUp();
        if (GetACP() != 1252 && GetACP() != 936)
            GTEST_SKIP() << "no expectations for ANSI code page " << GetACP();
    }

    Outcome Expected(const NameCase& c) const { return GetACP() == 936 ? c.e936 : c.e1252; }

    // A real file below the picked-files folder, its content unique to it.
    std::wstring MakeFileW(const std::wstring& strName, std::string& strContent) const
    {
        const std::wstring path = testsupport::WideAscii(m_strFiles) + L"\\" + strName;
        const std::wstring::size_type slash = strName.find(L'\\');
        if (slash != std::wstring::npos)
            ::CreateDirectoryW((testsupport::WideAscii(m_strFiles) + L"\\" + strName.substr(0, slash)).c_str(),
                               nullptr);
        strContent = "content of " + shellclient::Utf8(strName);
        return testsupport::WriteFileW(path, strContent) ? path : std::wstring();
    }

    // Picks the files, invokes the first item of the ".jpg" class
    // (TesviaMotion.exe); true when a tool was started. Real files come
    // through the shell's own data object, others through pData.
    bool Invoke(const std::vector<std::wstring>& vPaths, IDataObject* pData = nullptr)
    {
        ::DeleteFileA(Record("TesviaMotion.exe").c_str());
        ::DeleteFileA((m_strRun + "\\TesviaMotion.exe.opened").c_str());
        EXPECT_EQ(S_OK, m_client.Create());
        EXPECT_EQ(S_OK, pData ? m_client.InitializeWith(pData) : m_client.Initialize(vPaths));
        const DWORD before = ProcessesStarted();
        EXPECT_EQ(S_OK, m_client.InvokeOffset(0));
        const bool started = ProcessesStarted() != before;
        if (started) {
            EXPECT_TRUE(WaitForTool());
        }
        m_client.Reset();
        return started;
    }

    // The recorded line as the launchers' option reader sees it; the paths
    // of its "#v RunParam=" text.
    std::vector<std::string> PathsOfRecordedLine() const
    {
        const std::string line = testsupport::ReadFile(Record("TesviaMotion.exe"));
        CLauncherCore reader(g_MsgboxConfig, CScreenSize{800, 600});
        EXPECT_TRUE(reader.ReadCommandOptions(launcher::CommandTextAfterProgramName(line))) << line;
        EXPECT_EQ(0u, reader.m_strOptionV.find("RunParam=")) << line;
        std::vector<std::string> paths;
        std::string list = reader.m_strOptionV.substr(std::strlen("RunParam="));
        std::string::size_type from = 0, bar;
        while ((bar = list.find('|', from)) != std::string::npos) {
            paths.push_back(list.substr(from, bar - from));
            from = bar + 1;
        }
        EXPECT_EQ("", list.substr(from)) << "nothing after the last path";
        return paths;
    }
};

TEST_F(PickedNamesTest, EachPickedFileIsPassedAsItselfOrLeftOut)
{
    for (const NameCase& c : kNames) {
        const Outcome expected = Expected(c);
        const std::string what = shellclient::Utf8(c.pszName);
        SCOPED_TRACE(what);
        std::string content;
        const std::wstring path = MakeFileW(c.pszName, content);
        if (expected == NOT_HERE) {
            EXPECT_TRUE(path.empty()) << "expected no such file name in this code page";
            continue;
        }
        ASSERT_FALSE(path.empty());
        const bool started = Invoke({path});
        if (expected == LEFT_OUT) {
            EXPECT_FALSE(started) << "nothing left to pass: nothing started";
            continue;
        }
        ASSERT_TRUE(started);
        const std::vector<std::string> paths = PathsOfRecordedLine();
        const std::vector<COpened> opened = ParseOpened(testsupport::ReadFile(m_strRun + "\\TesviaMotion.exe.opened"));
        ASSERT_EQ(1u, paths.size());
        ASSERT_EQ(1u, opened.size());
        EXPECT_EQ(paths[0], opened[0].m_strPath);
        EXPECT_EQ(Fnv(content), opened[0].m_strHash) << "the passed path names the picked file";
        if (expected == AS_IS)
            EXPECT_EQ(Ansi(path), paths[0]);
        else
            EXPECT_NE(Ansi(path), paths[0]);
    }
}

TEST_F(PickedNamesTest, OnlyTheSafeFilesOfASelectionArePassed)
{
    // The shell's data object holds files of one folder.
    std::string plain, hashed, wide, last;
    const std::vector<std::wstring> picked = {
        MakeFileW(L"Folder #2\\sel plain.jpg", plain),
        MakeFileW(L"Folder #2\\sel#hash.jpg", hashed),
        MakeFileW(L"Folder #2\\sel\uff03wide.png", wide),
        MakeFileW(L"Folder #2\\last.jpg", last),
    };
    ASSERT_TRUE(Invoke(picked));
    const std::vector<COpened> opened = ParseOpened(testsupport::ReadFile(m_strRun + "\\TesviaMotion.exe.opened"));
    ASSERT_EQ(3u, opened.size());
    EXPECT_EQ(Fnv(plain), opened[0].m_strHash);
    EXPECT_EQ(Fnv(wide), opened[1].m_strHash);
    EXPECT_EQ(Fnv(last), opened[2].m_strHash);
    EXPECT_EQ(3u, PathsOfRecordedLine().size());

    // A first file that is left out still decides the class and the tool.
    ASSERT_TRUE(Invoke({picked[1], picked[3]}));
    const std::vector<COpened> rest = ParseOpened(testsupport::ReadFile(m_strRun + "\\TesviaMotion.exe.opened"));
    ASSERT_EQ(1u, rest.size());
    EXPECT_EQ(Fnv(last), rest[0].m_strHash);
}

// Names that Win32 reads as another file: a name ending in dots or blanks
// (Win32 drops them) beside the decoy it would open instead, and reserved
// device names. Such a file reaches the tool only by a short name that
// leads back to it; every path the tool opens is the picked file, never the
// decoy. Files named with dots inside stay as they are.
TEST_F(PickedNamesTest, NamesWin32ReadsAsAnotherFileNeverReachTheTool)
{
    struct Case {
        const wchar_t* pszName;   // made exactly so, through the "\\?\" form
        const wchar_t* pszDecoy;  // what Win32 opens for the name; null: a device
        Outcome expected;
    };
    const Case cases[] = {
        {L"x.y.z.jpg", nullptr, AS_IS},
        {L"a.jpg.", L"a.jpg", ALIAS},
        {L"b.jpg ", L"b.jpg", ALIAS},
        {L"c.jpg. .", L"c.jpg", ALIAS},
        {L"dir.\\p.jpg", L"dir\\p.jpg", ALIAS},
        {L"LPT1.txt.jpg", nullptr, ALIAS},  // its short name is no device
        {L"NUL.jpg", nullptr, LEFT_OUT},     // its short name is itself
        {L"con.JPG", nullptr, LEFT_OUT},
        {L"COM1.jpg", nullptr, LEFT_OUT},
        {L"AUX .jpg", nullptr, ALIAS},      // its short name has no blank
    };
    const std::wstring files = testsupport::WideAscii(m_strFiles);
    std::string leadContent;
    const std::wstring lead = MakeFileW(L"lead.jpg", leadContent);
    for (const Case& c : cases) {
        const std::string what = shellclient::Utf8(c.pszName);
        SCOPED_TRACE(what);
        const std::wstring path = files + L"\\" + c.pszName;
        const std::wstring::size_type slash = std::wstring(c.pszName).find(L'\\');
        if (slash != std::wstring::npos) {
            ::CreateDirectoryW((L"\\\\?\\" + files + L"\\" + std::wstring(c.pszName).substr(0, slash)).c_str(), nullptr);
            if (c.pszDecoy) {
                const std::wstring decoyName = c.pszDecoy;
                ::CreateDirectoryW((files + L"\\" + decoyName.substr(0, decoyName.find(L'\\'))).c_str(), nullptr);
            }
        }
        const std::string content = "picked " + what;
        ASSERT_TRUE(testsupport::WriteFileW(L"\\\\?\\" + path, content));
        const std::string decoy = "decoy for " + what;
        if (c.pszDecoy) {
            ASSERT_TRUE(testsupport::WriteFileW(files + L"\\" + c.pszDecoy, decoy));
        }

        // An ordinary file first: it decides the class, as a name such as
        // "b.jpg " has none of its own.
        CDropData data({lead, path});
        ASSERT_TRUE(Invoke({}, &data));
        const std::vector<std::string> paths = PathsOfRecordedLine();
        const std::vector<COpened> opened = ParseOpened(testsupport::ReadFile(m_strRun + "\\TesviaMotion.exe.opened"));
        ASSERT_EQ(c.expected == LEFT_OUT ? 1u : 2u, paths.size());
        ASSERT_EQ(paths.size(), opened.size());
        EXPECT_EQ(Fnv(leadContent), opened[0].m_strHash);
        if (c.expected == LEFT_OUT)
            continue;
        EXPECT_EQ(Fnv(content), opened[1].m_strHash) << "the tool opened " << opened[1].m_strPath;
        if (c.expected == AS_IS) {
            EXPECT_EQ(Ansi(path), paths[1]);
        } else {
            EXPECT_NE(Ansi(path), paths[1]);
        }
    }
}

// A selection whose command line would pass the system's limit, arranged
// so that a line cut at the limit would end in "...\cut.jpg", a decoy that
// exists: the tool gets the names that fit, whole and in order, and none
// after the first that does not; when not even the first fits, nothing
// starts.
TEST_F(PickedNamesTest, TheLineStopsBeforeTheFirstNameThatDoesNotFit)
{
    const std::wstring folder = testsupport::WideAscii(m_strFiles) + L"\\many";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring fixed = L"\"" + testsupport::WideAscii(m_strRun) + L"\\TesviaMotion.exe\" #v RunParam=";
    const std::wstring cut = folder + L"\\cut.jpg";
    // Every filler path with its '|' takes what is left before the cut name.
    std::size_t left = 32766 - fixed.size() - cut.size();
    const std::size_t overhead = folder.size() + 2;  // '\' and '|'
    std::vector<std::wstring> picked;
    std::vector<std::string> contents;
    // Names as long as the tool's ANSI open takes (paths under 260).
    const std::size_t longest = 250 - folder.size();
    ASSERT_GT(longest, 40u);
    while (left > 0) {
        std::size_t name = longest;
        if (left < overhead + longest + overhead + 20)
            name = left <= overhead + longest ? left - overhead : (left - 2 * overhead) / 2;
        std::wstring text = std::to_wstring(picked.size()) + L"_";
        text += std::wstring(name - text.size() - 4, L'x') + L".jpg";
        picked.push_back(folder + L"\\" + text);
        contents.push_back("filler " + std::to_string(picked.size()));
        ASSERT_TRUE(testsupport::WriteFileW(picked.back(), contents.back()));
        left -= overhead + name;
    }
    const std::size_t fitting = picked.size();
    ASSERT_TRUE(testsupport::WriteFileW(cut, "decoy"));
    for (const wchar_t* name : {L"cut.jpg beyond the limit.jpg", L"after.jpg"}) {
        picked.push_back(folder + L"\\" + name);
        contents.push_back(shellclient::Utf8(name));
        ASSERT_TRUE(testsupport::WriteFileW(picked.back(), contents.back()));
    }

    CDropData data(picked);
    ASSERT_TRUE(Invoke({}, &data));
    const std::string line = testsupport::ReadFile(Record("TesviaMotion.exe"));
    EXPECT_EQ(32766u - cut.size(), line.size()) << "the fixed parts and every name that fits";
    const std::vector<std::string> paths = PathsOfRecordedLine();
    const std::vector<COpened> opened = ParseOpened(testsupport::ReadFile(m_strRun + "\\TesviaMotion.exe.opened"));
    ASSERT_EQ(fitting, paths.size());
    ASSERT_EQ(fitting, opened.size());
    for (std::size_t i = 0; i < fitting; ++i) {
        EXPECT_EQ(Ansi(picked[i]), paths[i]) << i;
        EXPECT_EQ(Fnv(contents[i]), opened[i].m_strHash) << i;
    }

    // One name longer than the line can hold: nothing to start.
    CDropData tooLong({folder + L"\\" + std::wstring(32766 - fixed.size() - folder.size(), L'y') + L".jpg"});
    EXPECT_FALSE(Invoke({}, &tooLong));
}

// Paths of the shell's list that no file system holds (a data object may
// carry any text): without a short name to fall back on, a path with a
// mark or without an exact ANSI form is left out.
TEST_F(PickedNamesTest, PathsWithoutAFileToNameAreLeftOut)
{
    struct Case {
        const wchar_t* pszPath;
        bool bPassed;
    };
    const Case cases[] = {
        {L"D:\\absent\\a|b.jpg", false},
        {L"D:\\absent\\a\"b.jpg", false},
        {L"D:\\absent\\#f evil.jpg", false},
        {L"D:\\absent\\\u0100\u0101.jpg", false},
        {L"D:\\absent\\fine.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shellclient::Utf8(c.pszPath));
        CDropData data({c.pszPath});
        EXPECT_EQ(c.bPassed, Invoke({}, &data));
        if (c.bPassed) {
            const std::vector<std::string> paths = PathsOfRecordedLine();
            ASSERT_EQ(1u, paths.size());
            EXPECT_EQ(Ansi(c.pszPath), paths[0]);
        }
    }
}

} // namespace
