// 64-bit Windows: the 64-bit handler and the 32-bit one installed side by
// side in one folder, each registered in its own registry view under the one
// CLSID. A 64-bit client (this program) gets TesviaSystem64.dll, a 32-bit
// client (the 32-bit build's ShellClient.exe) gets TesviaSystem.dll, and both
// start the tool beside them with the same command line.
#include "ShellExtFixture.h"

using namespace shellexttest;

namespace {

bool SamePath(const std::string& a, const std::string& b) { return ::lstrcmpiA(a.c_str(), b.c_str()) == 0; }

class BothViewsTest : public ShellExtTest {
protected:
    // The 32-bit build's files, copied into bin\win32 by the build.
    static std::string Win32File(const char* pszName)
    {
        return testsupport::ProgramFolder() + "\\win32\\" + pszName;
    }

    static std::string ServerInView(REGSAM samView)
    {
        comkit::CRegKey key;
        std::string path;
        const std::string sub = std::string("CLSID\\") + kClsidText + "\\InprocServer32";
        if (key.Open(HKEY_CLASSES_ROOT, sub.c_str(), KEY_READ | samView) != ERROR_SUCCESS
            || key.QueryString(nullptr, path) != ERROR_SUCCESS)
            return "<missing>";
        return path;
    }
};

TEST_F(BothViewsTest, EachBitnessGetsItsOwnHandlerAndTheSameToolCommandLine)
{
    const std::string dll32 = m_strRun + "\\TesviaSystem.dll";
    ASSERT_TRUE(::CopyFileA(Win32File("TesviaSystem.dll").c_str(), dll32.c_str(), FALSE));
    ASSERT_EQ(0, Regsvr32(true, dll32));
    EXPECT_TRUE(SamePath(m_strDll, ServerInView(KEY_WOW64_64KEY))) << ServerInView(KEY_WOW64_64KEY);
    EXPECT_TRUE(SamePath(dll32, ServerInView(KEY_WOW64_32KEY))) << ServerInView(KEY_WOW64_32KEY);

    const std::string expected = "\"" + m_strRun + "\\TesviaMotion.exe\" #v RunParam=" + m_strFiles + "\\a.jpg|";
    const std::string record = Record("TesviaMotion.exe");

    // The 64-bit client, in this process.
    CreateFor({"a.jpg"});
    ::DeleteFileA(record.c_str());
    EXPECT_EQ(S_OK, m_client.InvokeOffset(0));
    ASSERT_TRUE(WaitForTool());
    EXPECT_EQ(expected, testsupport::ReadFile(record));
    m_client.Reset();

    // The 32-bit client: it cannot load the 64-bit DLL, so a pick that
    // works is the 32-bit handler's.
    ::DeleteFileA(record.c_str());
    const std::string line = "\"" + Win32File("ShellClient.exe") + "\" --invoke 0 \"" + m_strFiles + "\\a.jpg\"";
    EXPECT_EQ(0, RunAndWaitW(Wide(line)));
    ASSERT_TRUE(WaitForTool());
    EXPECT_EQ(expected, testsupport::ReadFile(record));

    // Each view's class key is its own: removing the 32-bit registration
    // leaves the 64-bit server's.
    ASSERT_EQ(0, Regsvr32(false, dll32));
    EXPECT_EQ("<missing>", ServerInView(KEY_WOW64_32KEY));
    EXPECT_TRUE(SamePath(m_strDll, ServerInView(KEY_WOW64_64KEY))) << ServerInView(KEY_WOW64_64KEY);
    // The keys both share (ProgIDs, the handler key, the approval) went with
    // it; the 64-bit registration is made whole again for the tear-down.
    ASSERT_EQ(0, Regsvr32(true));
}

} // namespace
