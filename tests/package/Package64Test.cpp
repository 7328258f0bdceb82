// TesviaSuite64.msi as an administrator of 64-bit Windows meets it, under
// Wine in a 64-bit prefix of this program's own (run-in-own-prefix.sh makes
// it new for every run). This program is 64-bit and reads the registry whole
// (both views, the 32-bit one below its Wow6432Node keys); the 32-bit
// clients, tools and packages come from the 32-bit build (TESVIA_WIN32_BIN).
//
// The tests are the life of installations, in order: the first installs the
// package with an allow-list, the next ones use it from 64-bit and 32-bit
// clients (with the outside fixtures copied into the program folder), then
// its registry is held against what regsvr32 writes for the installed
// files, then it is removed; after that the upgrades and the custom folder.
// Each test that needs the installation skips when an earlier one could not
// make it.
#include "ComOwners.h"
#include "ComRegistrar.h"
#include "PackageSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

using namespace packagetest;

const char kShellClsid[] = "{F1B93542-87C3-4850-A4A8-750D55709A8A}";
const wchar_t kProduct64[] = L"Tesvia Suite (64-bit)";
const wchar_t kProduct32[] = L"Tesvia Suite";

// Both objects keep the suite's key in the 32-bit view.
const wchar_t kSuiteKey[] = L"HKLM\\Software\\Wow6432Node\\Tesvia";
const wchar_t kClasses64[] = L"HKLM\\Software\\Classes\\CLSID\\";
const wchar_t kClasses32[] = L"HKLM\\Software\\Classes\\Wow6432Node\\CLSID\\";

const char* const kInstalledFiles[] = {
    "TesviaEngine.dll", "libgcc_s_dw2-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll", "TesviaMsgbox.exe",
    "TesviaTether.exe", "TesviaCraft.exe", "TesviaSystem.dll", "TesviaBarX.dll",
    TESVIA_SHELL64_FILE, TESVIA_WEB64_FILE, "TesviaBarXCall.exe",
};
const char* const kServers[] = {"TesviaSystem.dll", "TesviaBarX.dll", TESVIA_SHELL64_FILE, TESVIA_WEB64_FILE};

const std::vector<std::wstring> kUninstallKeys = {
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
};
// What the Windows Installer keeps for itself about an installed product, in
// either view: present while the product is, and not what the package writes.
const std::vector<std::wstring> kInstallerBookkeeping = {
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer",
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"HKLM\\Software\\Classes\\Installer",
    L"HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Installer",
    L"HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"HKLM\\Software\\Classes\\Wow6432Node\\Installer",
};

std::string Bin() { return testsupport::ProgramFolder(); }
std::string Win32Bin() { return TESVIA_WIN32_BIN; }
std::string Package() { return Bin() + "\\..\\package\\TesviaSuite64.msi"; }
std::string LowerPackage() { return Bin() + "\\..\\package\\lower\\TesviaSuite64.msi"; }
std::string Package32() { return Win32Bin() + "\\..\\package\\TesviaSuite.msi"; }

std::string KnownFolder(int csidl)
{
    char folder[MAX_PATH] = {0};
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}
std::string InstallFolder() { return KnownFolder(CSIDL_PROGRAM_FILES) + "\\Tesvia"; }
// The 32-bit script host, which a 64-bit program names by its folder.
std::string Cscript32()
{
    char folder[MAX_PATH] = {0};
    GetSystemWow64DirectoryA(folder, sizeof folder);
    return "\"" + std::string(folder) + "\\cscript.exe\"";
}
std::string InstallFolder32() { return KnownFolder(CSIDL_PROGRAM_FILESX86) + "\\Tesvia"; }

CSnapshot Whole() { return Snapshot(regsnap::BOTH_VIEWS); }

bool IsBookkeeping(const std::wstring& key) { return IsBelowAny(key, kInstallerBookkeeping); }

std::vector<std::string> Installed(const CSnapshot& s, const wchar_t* product)
{
    return InstalledProducts(s, kUninstallKeys, product);
}

// The file the handler's class names in a view ("HKLM\Software\Classes\
// [Wow6432Node\]CLSID\"), folded, or "<none>".
std::wstring HandlerServer(const CSnapshot& s, const wchar_t* classes)
{
    const regsnap::CKey* key = s.Find(classes + Wide(kShellClsid) + L"\\InprocServer32");
    if (!key)
        return L"<none>";
    auto it = key->m_mValues.find(regsnap::Fold(L""));
    return it == key->m_mValues.end() ? L"<none>" : regsnap::Fold(it->second.Text());
}

void CopyIn(const std::string& from, const std::string& name)
{
    ASSERT_TRUE(CopyFileA(from.c_str(), (InstallFolder() + "\\" + name).c_str(), FALSE))
        << from << " -> " << name << ": error " << GetLastError();
}

// text as a JScript string literal.
std::string ScriptLiteral(const std::wstring& text)
{
    std::string out = "\"";
    char escape[8];
    for (wchar_t c : text) {
        snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
        out += escape;
    }
    return out + "\"";
}

// Calls TesviaDownLoad(text) of the registered object by name through
// IDispatch, as a script host does, in this 64-bit process.
HRESULT DispatchDownLoad(const std::wstring& text)
{
    CLSID clsid = {};
    HRESULT hr = CLSIDFromProgID(L"TesviaBarX.TesviaJSFunc", &clsid);
    comkit::CComPtr<IDispatch> object;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.ReceiveVoid());
    DISPID id = 0;
    wchar_t method[] = L"TesviaDownLoad";
    LPOLESTR names[] = {method};
    if (SUCCEEDED(hr))
        hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    comkit::CBstr argument(text.c_str());
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = argument.Get();
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    VariantClear(&result);
    return hr;
}

class Package64Test : public ::testing::Test
{
protected:
    // cscript registers its own type library on its first run: that run
    // happens before the registry is taken as it was.
    static void SetUpTestSuite()
    {
        const std::string script = TempFolder() + "package-test-warm-up.js";
        testsupport::WriteFile(script, "WScript.Quit(0);");
        RunToEnd(Cscript32() + " //nologo \"" + script + "\"");
        DeleteFileA(script.c_str());
        s_clean = Whole();
    }

    void SkipUnlessInstalled()
    {
        if (!s_bInstalled)
            GTEST_SKIP() << "the package did not install";
    }

    static void ExpectOnlyPlantedLeft(const std::vector<std::wstring>& planted, const std::string& folder)
    {
        const std::vector<CChange> unexpected = UnexpectedLeftovers(s_clean, Whole(), planted, kInstallerBookkeeping);
        EXPECT_TRUE(unexpected.empty()) << Lines(unexpected);
        for (const char* file : kInstalledFiles)
            EXPECT_FALSE(Exists(folder + "\\" + file)) << file;
        EXPECT_FALSE(Exists(folder)) << folder;
    }

    // The whole suite in folder, "Path" naming it, each view's handler class
    // naming the file of its bitness there; no default folder besides.
    static void ExpectSuiteIn(const std::string& folder, const std::string& what)
    {
        for (const char* file : kInstalledFiles)
            EXPECT_TRUE(Exists(folder + "\\" + file)) << what << ": " << file;
        const CSnapshot now = Whole();
        EXPECT_EQ(folder + "\\", StringValue(now, kSuiteKey, L"Path")) << what;
        EXPECT_EQ(regsnap::Fold(Wide(folder) + L"\\" + Wide(TESVIA_SHELL64_FILE)), HandlerServer(now, kClasses64)) << what;
        EXPECT_EQ(regsnap::Fold(Wide(folder) + L"\\TesviaSystem.dll"), HandlerServer(now, kClasses32)) << what;
        for (const std::string& other : {InstallFolder(), InstallFolder32()})
            if (lstrcmpiA(other.c_str(), folder.c_str()) != 0)
                EXPECT_FALSE(Exists(other)) << what << ": " << other;
    }

    static CSnapshot s_clean;       // before anything was installed
    static CSnapshot s_installed;   // right after the first install
    static bool s_bInstalled;
};

CSnapshot Package64Test::s_clean;
CSnapshot Package64Test::s_installed;
bool Package64Test::s_bInstalled = false;

TEST_F(Package64Test, InstallsBothBitnessesIntoOneProgramFolder)
{
    ASSERT_EQ(0, Msiexec("/i \"" + Package() + "\" /qn TRUSTEDSITES=\"" + kTrusted + "\""));
    s_installed = Whole();
    s_bInstalled = true;
    ExpectSuiteIn(InstallFolder(), "install");
    EXPECT_EQ(kTrusted, StringValue(s_installed, kSuiteKey, L"TrustedSites"));
    EXPECT_EQ(std::vector<std::string>{TESVIA_PRODUCT_VERSION}, Installed(s_installed, kProduct64));
    EXPECT_TRUE(Installed(s_installed, kProduct32).empty());
}

// Explorer of either bitness finds the handler of its own, which starts the
// suite's (32-bit) tool beside it with the same command line.
TEST_F(Package64Test, ExplorerStandInsOfBothBitnessesRunTheHandler)
{
    SkipUnlessInstalled();
    CopyIn(Win32Bin() + "\\ToolTool.exe", "TesviaTone.exe");
    const std::string sample = TempFolder() + "Bells.mp3";
    ASSERT_TRUE(testsupport::WriteFile(sample, "ring"));
    const std::string record = InstallFolder() + "\\TesviaTone.exe.cmdline";
    const std::string clients[] = {Bin() + "\\ShellClient.exe", Win32Bin() + "\\ShellClient.exe"};
    std::vector<std::string> commands;
    for (const std::string& client : clients) {
        DeleteFileA(record.c_str());
        const std::string eventName = "TesviaPackage64Test.ToolRan." + std::to_string(commands.size());
        comkit::CHandle ran(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
        SetEnvironmentVariableA("TESVIA_TOOLTOOL_EVENT", eventName.c_str());
        std::string output;
        EXPECT_EQ(0, RunToEnd("\"" + client + "\" --invoke 0 \"" + sample + "\"", &output)) << client << ": " << output;
        SetEnvironmentVariableA("TESVIA_TOOLTOOL_EVENT", nullptr);
        EXPECT_NE(std::string::npos, output.find(kShellClsid)) << client << ": " << output;
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ran.Get(), kDeadlineMs)) << client << ": " << output;
        commands.push_back(testsupport::ReadFile(record));
        EXPECT_NE(std::string::npos, commands.back().find("#v RunParam=" + sample + "|")) << client << ": " << commands.back();
    }
    EXPECT_EQ(commands[0], commands[1]);
    DeleteFileA(record.c_str());
    DeleteFileA(sample.c_str());
}

// The same page texts through the 32-bit object in the 32-bit script host
// and through the 64-bit object (and its call helper) in this 64-bit
// program: the suite library gets the same bytes, in the same folder.
TEST_F(Package64Test, ScriptClientsOfBothBitnessesPassTheSameBytes)
{
    SkipUnlessInstalled();
    CopyIn(Win32Bin() + "\\testkit\\web\\TesviaPublicFunc.dll", "TesviaPublicFunc.dll");
    const std::wstring kTexts[] = {
        L"fetch http://media.example/ring.mp3",
        L"install \"C:\\Apps\\theme.sis\" -s /q --all",
        L"\" \"--\" a\\\"b\\\\\" /x",
        L"",
        L"caf\u00e9 \u00e0 \u4e2d\uff02",
    };
    const std::string record = InstallFolder() + "\\TesviaPublicFunc.calls";

    std::string script = "var func = new ActiveXObject(\"TesviaBarX.TesviaJSFunc\");\n";
    for (const std::wstring& text : kTexts)
        script += "func.TesviaDownLoad(" + ScriptLiteral(text) + ");\n";
    const std::string scriptPath = TempFolder() + "package64-texts.js";
    ASSERT_TRUE(testsupport::WriteFile(scriptPath, script));
    DeleteFileA(record.c_str());
    std::string output;
    EXPECT_EQ(0, RunToEnd(Cscript32() + " //nologo \"" + scriptPath + "\"", &output)) << output;
    const std::string from32 = testsupport::ReadFile(record);
    DeleteFileA(scriptPath.c_str());

    DeleteFileA(record.c_str());
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    for (const std::wstring& text : kTexts)
        EXPECT_EQ(S_OK, DispatchDownLoad(text)) << Narrow(text);
    CoUninitialize();
    const std::string from64 = testsupport::ReadFile(record);

    EXPECT_EQ(0u, from32.find("TesviaFetch.exe\t")) << from32;
    EXPECT_NE(std::string::npos, from32.find("\t" + InstallFolder() + "\r\n")) << from32;
    EXPECT_EQ(from32, from64);
    DeleteFileA(record.c_str());
}

TEST_F(Package64Test, PageSitesOfBothBitnessesMeetTheInstalledTrustedSites)
{
    SkipUnlessInstalled();
    CopyIn(Win32Bin() + "\\testkit\\web\\TesviaPublicFunc.dll", "TesviaPublicFunc.dll");
    for (const std::string& client : {Bin() + "\\PageSiteClient.exe", Win32Bin() + "\\PageSiteClient.exe"})
        ExpectPageSitesMeetTrustedSites(client, InstallFolder() + "\\TesviaPublicFunc.calls");
}

// The package's COM entries, in both views, against what regsvr32 writes
// for the four installed servers (each registered by the regsvr32 of its
// bitness).
TEST_F(Package64Test, RegistryIsWhatRegsvr32WritesForTheInstalledFiles)
{
    SkipUnlessInstalled();
    std::vector<CChange> package;
    for (const CChange& c : regsnap::Diff(s_clean, s_installed))
        if (!IsBookkeeping(c.m_strKey) && !regsnap::IsBelow(c.m_strKey, kSuiteKey))
            package.push_back(c);

    for (const char* server : kServers)
        ASSERT_EQ(0, RunToEnd("regsvr32.exe /s /u \"" + InstallFolder() + "\\" + server + "\"")) << server;
    // Both handlers share the one handler key: the first unregistration
    // takes it away, and the second then leaves its approval value in
    // place, as a handler does whose key was deleted by hand.
    for (const char* approved : {"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
                                 "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved"}) {
        comkit::CRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, approved, KEY_SET_VALUE) == ERROR_SUCCESS)
            RegDeleteValueA(key.Get(), kShellClsid);
    }
    const CSnapshot unregistered = Whole();
    for (const char* server : kServers)
        ASSERT_EQ(0, RunToEnd("regsvr32.exe /s \"" + InstallFolder() + "\\" + server + "\"")) << server;
    const std::vector<CChange> regsvr32 = regsnap::Diff(unregistered, Whole());

    size_t inWow64Node = 0;
    for (const CChange& c : regsvr32)
        inWow64Node += regsnap::InWow64Node(c.m_strKey) ? 1 : 0;
    EXPECT_GT(inWow64Node, 20u);
    EXPECT_GT(regsvr32.size() - inWow64Node, 20u);
    ExpectSameRegistration(package, regsvr32, InstallFolder());
}

TEST_F(Package64Test, RemovalTakesBackEverythingAndKeepsForeignKeys)
{
    SkipUnlessInstalled();
    RemoveFilesExcept(InstallFolder(), {std::begin(kInstalledFiles), std::end(kInstalledFiles)});
    // One in each view: below the suite's key and below the 64-bit class.
    const std::string foreignSuite = "Software\\Wow6432Node\\Tesvia\\Foreign";
    const std::string foreignClass = std::string("Software\\Classes\\CLSID\\") + kShellClsid + "\\Foreign";
    for (const std::string& key : {foreignSuite, foreignClass}) {
        comkit::CRegKey k;
        ASSERT_EQ(ERROR_SUCCESS, k.Create(HKEY_LOCAL_MACHINE, key.c_str()));
        ASSERT_EQ(ERROR_SUCCESS, k.SetString("Owner", "someone else"));
    }
    EXPECT_EQ(0, Msiexec("/x \"" + Package() + "\" /qn"));
    s_bInstalled = false;
    ExpectOnlyPlantedLeft({L"HKLM\\" + Wide(foreignSuite), L"HKLM\\" + Wide(foreignClass)}, InstallFolder());
    for (const std::string& key : {foreignSuite, foreignClass}) {
        comkit::CRegKey k;
        std::string owner;
        k.Open(HKEY_LOCAL_MACHINE, key.c_str());
        k.QueryString("Owner", owner);
        EXPECT_EQ("someone else", owner) << key;
    }
    comkit::DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Tesvia");
    comkit::DeleteKeyTree(HKEY_LOCAL_MACHINE, (std::string("Software\\Classes\\CLSID\\") + kShellClsid).c_str());
    ExpectOnlyPlantedLeft({}, InstallFolder());
}

// The 64-bit package replaces an older 64-bit one and a 32-bit one (whose
// folder it keeps); the 32-bit package then refuses to install, so it never
// takes the 64-bit servers away.
TEST_F(Package64Test, UpgradesLeaveOneInstallationOfTheSixtyFourBitSuite)
{
    struct UpgradeCase
    {
        const char* what;
        std::string older;
        const wchar_t* olderProduct;
        std::string expectedFolder;
    };
    const UpgradeCase kUpgrades[] = {
        {"an older 64-bit package", LowerPackage(), kProduct64, InstallFolder()},
        {"a 32-bit package", Package32(), kProduct32, InstallFolder32()},
    };
    for (const UpgradeCase& c : kUpgrades) {
        ASSERT_EQ(0, Msiexec("/i \"" + c.older + "\" /qn TRUSTEDSITES=https://old.tesvia.example")) << c.what;
        EXPECT_EQ(1u, Installed(Whole(), c.olderProduct).size()) << c.what;
        ASSERT_EQ(0, Msiexec("/i \"" + Package() + "\" /qn")) << c.what;
        CSnapshot upgraded = Whole();
        EXPECT_EQ(std::vector<std::string>{TESVIA_PRODUCT_VERSION}, Installed(upgraded, kProduct64)) << c.what;
        EXPECT_TRUE(Installed(upgraded, kProduct32).empty()) << c.what;
        EXPECT_EQ("https://old.tesvia.example", StringValue(upgraded, kSuiteKey, L"TrustedSites")) << c.what;
        ExpectSuiteIn(c.expectedFolder, std::string(c.what) + ", upgrade");

        EXPECT_NE(0, Msiexec("/i \"" + Package32() + "\" /qn")) << c.what;
        upgraded = Whole();
        EXPECT_TRUE(Installed(upgraded, kProduct32).empty()) << c.what;
        ExpectSuiteIn(c.expectedFolder, std::string(c.what) + ", 32-bit package refused");

        EXPECT_EQ(0, Msiexec("/x \"" + Package() + "\" /qn")) << c.what;
        ExpectOnlyPlantedLeft({}, c.expectedFolder);
    }
}

// As for the 32-bit package: a folder given once is the suite's folder for
// a repair, an upgrade and the removal.
TEST_F(Package64Test, CustomFolderIsKeptForRepairUpgradeAndRemoval)
{
    const std::string custom = "C:\\Tesvia Custom";
    ASSERT_EQ(0, Msiexec("/i \"" + LowerPackage() + "\" /qn INSTALLDIR=\"" + custom + "\""));
    ExpectSuiteIn(custom, "install");

    ASSERT_TRUE(DeleteFileA((custom + "\\" + TESVIA_SHELL64_FILE).c_str())) << GetLastError();
    EXPECT_EQ(0, Msiexec("/i \"" + LowerPackage() + "\" /qn REINSTALL=ALL"));
    ExpectSuiteIn(custom, "repair");

    ASSERT_EQ(0, Msiexec("/i \"" + Package() + "\" /qn"));
    EXPECT_EQ(std::vector<std::string>{TESVIA_PRODUCT_VERSION}, Installed(Whole(), kProduct64));
    ExpectSuiteIn(custom, "upgrade");

    EXPECT_EQ(0, Msiexec("/x \"" + Package() + "\" /qn"));
    ExpectOnlyPlantedLeft({}, custom);
}

} // namespace
