// The way to the suite library from either object: the page's text reaches
// the library as the bytes the 32-bit object passes, whichever object took
// it; the 64-bit object's call helper takes nothing but one whole message on
// its input; a missing helper fails as a missing library does; and both
// objects read the install folder from the 32-bit registry view only.
#include "RelayMessage.h"
#include "SuiteCommand.h"
#include "WebObjectFixture.h"

using namespace webtest;

namespace {

class HelperTest : public CJSFuncObjectTest
{
protected:
    // Runs the helper with the given command line after its path and the
    // bytes as its whole input; its exit code, or -1.
    static long RunHelper(const std::string& arguments, const std::string& input)
    {
        const std::string inputFile = StartFolder() + "\\helper-input.bin";
        if (!testsupport::WriteFile(inputFile, input))
            return -1;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        comkit::CHandle in(CreateFileA(inputFile.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!in)
            return -1;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in.Get();
        std::string line = "\"" + HelperPath() + "\" " + arguments;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(HelperPath().c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
            return -1;
        comkit::CHandle process(pi.hProcess), thread(pi.hThread);
        if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return static_cast<long>(code);
    }

    static std::string Frame(const char* tool, const std::u16string& command)
    {
        CRelayMessage message;
        message.m_strTool = tool;
        message.m_bHasCommand = true;
        message.m_strCommand = command;
        std::string bytes;
        EXPECT_TRUE(CRelayMessage::Encode(message, bytes));
        return bytes;
    }
};

TEST_F(HelperTest, PageTextReachesTheLibraryAsTheSameBytes)
{
    struct Case
    {
        const char* what;
        std::wstring command;
        std::string bytes;  // what the library receives
    };
    const std::wstring zero(L"before\0after", 12);
    const Case kCases[] = {
        {"quotes and blanks", L"\"a b\"  \"\" 'c'", "\"a b\"  \"\" 'c'"},
        {"option marks", L"-install /u --tool=x.exe -", "-install /u --tool=x.exe -"},
        {"shell and command-line syntax", L"a & b | c > d %PATH% ^\" \\\" \\\\", "a & b | c > d %PATH% ^\" \\\" \\\\"},
        {"line ends and tabs", L"one\r\ntwo\tthree", "one\r\ntwo\tthree"},
        {"a zero ends the text", zero, "before"},
        {"longer than any command line", std::wstring(70000, L'x'), std::string(70000, 'x')},
    };
    CSuiteKey::SetPath(RecordingFolder());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(RecordFile().c_str());
        comkit::CBstr text;
        text.Reset(SysAllocStringLen(c.command.data(), static_cast<UINT>(c.command.size())));
        ASSERT_NE(nullptr, text.Get());
        EXPECT_EQ(S_OK, m_spFunc->TesviaDownLoad(text.Get()));
        const std::vector<CRecordedCall> calls = ReadRecord();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ("TesviaFetch.exe", calls[0].m_strTool);
        EXPECT_EQ(Hex(c.bytes), calls[0].m_strCommandHex);
        EXPECT_EQ("2", calls[0].m_strMode);
    }
}

// The helper reads no option and refuses a broken or doubled message before
// it loads anything; its command line changes nothing.
TEST_F(HelperTest, HelperTakesOneWholeMessageAndNoOptions)
{
    CSuiteKey::SetPath(RecordingFolder());
    const std::string good = Frame("TesviaFetch.exe", u"x");
    struct Case
    {
        const char* what;
        std::string arguments;
        std::string input;
        long exitCode;
    };
    const Case kCases[] = {
        {"no input", "", "", CSuiteCommand::HELPER_BAD_MESSAGE},
        {"cut short", "", good.substr(0, good.size() - 1), CSuiteCommand::HELPER_BAD_MESSAGE},
        {"two messages", "", good + good, CSuiteCommand::HELPER_BAD_MESSAGE},
        {"a byte left over", "", good + "\n", CSuiteCommand::HELPER_BAD_MESSAGE},
        {"options on its command line", "--tool TesviaSetupDesk.exe /u \"-x\"", "", CSuiteCommand::HELPER_BAD_MESSAGE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.exitCode, RunHelper(c.arguments, c.input));
    }
    EXPECT_TRUE(ReadRecord().empty());

    EXPECT_EQ(CSuiteCommand::HELPER_OK, RunHelper("--tool TesviaSetupDesk.exe /u", good));
    const std::vector<CRecordedCall> calls = ReadRecord();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("TesviaFetch.exe", calls[0].m_strTool);
    EXPECT_EQ(Hex("x"), calls[0].m_strCommandHex);
    EXPECT_TRUE(SamePath(RecordingFolder(), calls[0].m_strCurrentDir)) << calls[0].m_strCurrentDir;

    // Its answer for a folder without the library.
    CSuiteKey::SetPath(EmptyFolder());
    EXPECT_EQ(CSuiteCommand::HELPER_FALSE, RunHelper("", good));
}

TEST_F(HelperTest, MissingHelperFailsAsAMissingLibraryDoes)
{
    if (!kLibraryInHelper)
        GTEST_SKIP() << "the 32-bit object calls the library itself";
    // A copy of the object in a folder without the helper.
    const std::string folder = BinFolder() + "\\testkit\\web-nohelper";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string copy = folder + "\\" TESVIA_WEBOBJECT_FILE;
    ASSERT_TRUE(CopyFileA(DllPath().c_str(), copy.c_str(), FALSE));
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(nullptr, module);
    {
        auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
        ASSERT_NE(nullptr, get);
        comkit::CComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, get(CLSID_TesviaJSFunc, IID_IClassFactory, factory.ReceiveVoid()));
        comkit::CComPtr<ITesviaJSFunc> func;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ITesviaJSFunc, func.ReceiveVoid()));
        CSuiteKey::SetPath(RecordingFolder());
        comkit::CBstr text(L"cmd");
        EXPECT_EQ(S_FALSE, func->TesviaDownLoad(text.Get()));
        EXPECT_EQ(S_FALSE, func->TesviaInstallApp(text.Get()));
    }
    EXPECT_TRUE(ReadRecord().empty());
    FreeLibrary(module);
}

// One install folder and one allow-list for both objects: those of the
// 32-bit view. Values in the 64-bit view alone are never read.
TEST_F(HelperTest, ValuesOfThe64BitViewAloneAreNotRead)
{
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    if (sizeof(void*) == 4 && !wow64)
        GTEST_SKIP() << "a 32-bit system has one registry view";
    {
        comkit::CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_LOCAL_MACHINE, "Software\\Tesvia", KEY_ALL_ACCESS | KEY_WOW64_64KEY));
        ASSERT_EQ(ERROR_SUCCESS, key.SetString(L"Path", testsupport::WideAscii(RecordingFolder()).c_str()));
    }
    comkit::CBstr text(L"cmd");
    EXPECT_EQ(S_FALSE, m_spFunc->TesviaDownLoad(text.Get()));
    EXPECT_TRUE(ReadRecord().empty());
    comkit::CRegKey software;
    ASSERT_EQ(ERROR_SUCCESS, software.Open(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    EXPECT_EQ(ERROR_SUCCESS, comkit::DeleteKeyTree(software.Get(), "Tesvia"));
}

} // namespace
