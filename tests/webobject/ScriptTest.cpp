// TesviaBarX.dll as the system meets it: registered and removed by
// regsvr32 (the registry read back), and driven by a real script client,
// cscript running JScript against the registered object.
#include "WebObjectFixture.h"

using namespace webtest;

namespace {

const char kClsid[] = "{4C558120-89D6-4F86-A307-04508B6F1777}";
const char kLibid[] = "{DC426EEF-8D07-4F44-8030-348500E52AB6}";
const char kIid[] = "{0BCD7772-A342-49FD-824B-1215906463D6}";

// A value below HKCR; found is false when the key or value is missing.
struct CReadBack
{
    bool m_bFound;
    std::string m_strText;
};

// A null value name reads the key's default value. A missing key and a missing value give the same
// result, so callers that need to tell them apart use ClassesKeyExists.
CReadBack ReadClassesValue(const std::string& key, const char* value)
{
    comkit::CRegKey k;
    if (k.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) != ERROR_SUCCESS)
        return {false, ""};
    std::string text;
    if (k.QueryString(value, text) != ERROR_SUCCESS)
        return {false, ""};
    return {true, text};
}

bool ClassesKeyExists(const std::string& key)
{
    comkit::CRegKey k;
    // Opening for reading does not create the key, so the check leaves the registry as it found
    // it.
    return k.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) == ERROR_SUCCESS;
}

HRESULT RunRegsvr32(bool unregister)
{
    DWORD code = 0;
    std::string output;
    // The /s switch suppresses message boxes that would hold up an unattended run, and the quotes
    // keep a path with spaces in one argument. Removal gives: regsvr32.exe /s /u "<path>".
    const std::string line = std::string("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" + DllPath() + "\"";
    if (!RunProgram(line, code, output))
        return E_FAIL;
    // A program that could not be run and one that returned a nonzero exit code both end as
    // E_FAIL. Only exit code 0 counts as success.
    return code == 0 ? S_OK : E_FAIL;
}

class RegistrationTest : public CWebObjectTest
{
protected:
    void TearDown() override
    {
        // Runs even when an assertion ended the test early, so no registration is left behind. The
        // result is ignored because the test may already have unregistered the library.
        RunRegsvr32(true);
        CWebObjectTest::TearDown();
    }
};

TEST_F(RegistrationTest, Regsvr32WritesAndRemovesTheClassEntries)
{
    const std::string clsidKey = std::string("CLSID\\") + kClsid;
    // The type library is registered under the platform it was built for.
    const std::string typelibPlatform = sizeof(void*) == 8 ? "win64" : "win32";
    struct Entry
    {
        std::string key;
        const char* value;  // null: the default value
        std::string data;
    };
    const Entry kEntries[] = {
        {"TesviaBarX.TesviaJSFunc.1", nullptr, "TesviaJSFunc Class"},
        {"TesviaBarX.TesviaJSFunc.1\\CLSID", nullptr, kClsid},
        {"TesviaBarX.TesviaJSFunc", nullptr, "TesviaJSFunc Class"},
        {"TesviaBarX.TesviaJSFunc\\CLSID", nullptr, kClsid},
        {clsidKey, nullptr, "TesviaJSFunc Class"},
        {clsidKey + "\\ProgID", nullptr, "TesviaBarX.TesviaJSFunc.1"},
        {clsidKey + "\\VersionIndependentProgID", nullptr, "TesviaBarX.TesviaJSFunc"},
        {clsidKey + "\\InprocServer32", nullptr, DllPath()},
        {clsidKey + "\\InprocServer32", "ThreadingModel", "both"},
        {std::string("TypeLib\\") + kLibid + "\\1.0", nullptr, "TesviaBarX 1.0 Type Library"},
        {std::string("TypeLib\\") + kLibid + "\\1.0\\0\\" + typelibPlatform, nullptr, DllPath()},
        {std::string("Interface\\") + kIid, nullptr, "ITesviaJSFunc"},
        {std::string("Interface\\") + kIid + "\\TypeLib", nullptr, kLibid},
    };

    // A stale entry below the class key is swept away: the key is replaced
    // whole.
    {
        comkit::CRegKey stale;
        ASSERT_EQ(ERROR_SUCCESS, stale.Create(HKEY_CLASSES_ROOT, (clsidKey + "\\Stale").c_str()));
    }
    ASSERT_EQ(S_OK, RunRegsvr32(false));
    for (const Entry& e : kEntries) {
        const CReadBack got = ReadClassesValue(e.key, e.value);
        EXPECT_TRUE(got.m_bFound) << e.key << " " << (e.value ? e.value : "(default)");
        EXPECT_TRUE(SamePath(e.data, got.m_strText)) << e.key << ": " << got.m_strText;
    }
    EXPECT_FALSE(ClassesKeyExists("TesviaBarX.TesviaJSFunc\\CurVer"));
    EXPECT_FALSE(ClassesKeyExists(clsidKey + "\\Stale"));

    ASSERT_EQ(S_OK, RunRegsvr32(true));
    const std::string kGone[] = {"TesviaBarX.TesviaJSFunc.1", "TesviaBarX.TesviaJSFunc", clsidKey,
                                 std::string("TypeLib\\") + kLibid, std::string("Interface\\") + kIid};
    for (const std::string& key : kGone)
        EXPECT_FALSE(ClassesKeyExists(key)) << key;
    EXPECT_TRUE(ClassesKeyExists("CLSID"));
}

// Inherits the teardown that unregisters the library, so a failing script does not leave the class
// registered.
class ScriptClientTest : public RegistrationTest
{
};

TEST_F(ScriptClientTest, JScriptDrivesBothMethodsThroughTheRegisteredObject)
{
    // Registration comes first because the script host is a separate process that finds the object
    // through the registry.
    ASSERT_EQ(S_OK, RunRegsvr32(false));
    CSuiteKey::SetPath(RecordingFolder());
    // The script host sites the object, but its site is no web page: an
    // allow-list that admits nothing must not stop it.
    CSuiteKey::SetTrustedSites(L"");

    DWORD code = 99;
    std::string output;
    const std::string line = "cscript.exe //nologo \"" + ScriptFolder() + "\\commands.js\"";
    ASSERT_TRUE(RunProgram(line, code, output)) << line;
    // The code starts at 99, so 0 must come from the script host. Its output is attached to show
    // any script error.
    EXPECT_EQ(0u, code) << output;

    struct Expected
    {
        const char* tool;
        std::string command;
    };
    // The é has a single byte here and the two characters after the space become '?'. Code page
    // 936 can represent all three, so it gets two-byte forms instead.
    std::string outside = "caf\xe9 ??";
    if (GetACP() == 936)
        outside = "caf\xa8\xa6 \xd6\xd0\xa3\xa2";
    // Rows follow the order in which the script makes its calls. The third expects an empty
    // command, which is recorded as no digits and not as NULL.
    const Expected kExpected[] = {
        {"TesviaFetch.exe", "fetch http://media.example/ring.mp3"},
        {"TesviaSetupDesk.exe", "install \"C:\\Apps\\theme.sis\""},
        {"TesviaFetch.exe", ""},
        {"TesviaSetupDesk.exe", outside},
        {"TesviaFetch.exe", "versioned"},
    };
    const std::vector<CRecordedCall> calls = ReadRecord();
    ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], calls.size()) << output;
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "call " << i << " (" << kExpected[i].tool << ")");
        EXPECT_EQ(kExpected[i].tool, calls[i].m_strTool);
        EXPECT_EQ(Hex(kExpected[i].command), calls[i].m_strCommandHex);
        EXPECT_EQ("2", calls[i].m_strMode);
        // The directory was recorded inside the script host's process, so this shows the install
        // folder being entered there and says nothing about this test's own current directory.
        EXPECT_TRUE(SamePath(RecordingFolder(), calls[i].m_strCurrentDir)) << calls[i].m_strCurrentDir;
    }
}

} // namespace
