// TesviaSuite.msi as an administrator meets it, under Wine in a prefix of
// this program's own (run-in-own-prefix.sh makes it new for every run).
//
// The tests are the life of installations, in order: the first installs the
// package with an allow-list, the next ones use what it installed (with the
// outside fixtures copied into the program folder, nothing else
// registered), then its registry is held against what regsvr32 writes for
// the same files, then it is removed; after that a lower version is
// upgraded, and a package installed without an allow-list. Each test that
// needs the installation skips when an earlier one could not make it.
#include "ComOwners.h"
#include "ComRegistrar.h"
#include "PackageSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

using namespace packagetest;

const wchar_t kSuiteKey[] = L"HKLM\\Software\\Tesvia";
const char kShellClsid[] = "{F1B93542-87C3-4850-A4A8-750D55709A8A}";

const char* const kInstalledFiles[] = {
    "TesviaEngine.dll", "libgcc_s_dw2-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll", "TesviaMsgbox.exe",
    "TesviaTether.exe", "TesviaCraft.exe", "TesviaSystem.dll", "TesviaBarX.dll",
};

// What the Windows Installer keeps for itself about an installed product
// (its product, feature and component records, the uninstall entry):
// present while the product is, and not what the package writes.
const wchar_t* const kInstallerBookkeeping[] = {
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer",
    L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"HKLM\\Software\\Classes\\Installer",
};

std::string Bin() { return testsupport::ProgramFolder(); }
std::string Package() { return Bin() + "\\..\\package\\TesviaSuite.msi"; }
std::string LowerPackage() { return Bin() + "\\..\\package\\lower\\TesviaSuite.msi"; }

std::string ProgramFilesFolder()
{
    char folder[MAX_PATH] = {0};
    SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}
std::string InstallFolder() { return ProgramFilesFolder() + "\\Tesvia"; }

bool IsBookkeeping(const std::wstring& key)
{
    return IsBelowAny(key, {std::begin(kInstallerBookkeeping), std::end(kInstallerBookkeeping)});
}

// The string value name of HKLM\Software\Tesvia, or "<none>".
std::string SuiteValue(const CSnapshot& s, const wchar_t* name) { return StringValue(s, kSuiteKey, name); }

// The versions of the installed products named "Tesvia Suite".
std::vector<std::string> InstalledSuites(const CSnapshot& s)
{
    return InstalledProducts(s, {L"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}, L"Tesvia Suite");
}

void CopyIn(const std::string& from, const std::string& name)
{
    ASSERT_TRUE(CopyFileA(from.c_str(), (InstallFolder() + "\\" + name).c_str(), FALSE))
        << from << " -> " << name << ": error " << GetLastError();
}

// The fixtures copied into the program folder, and whatever records they
// left there: every file that is not the package's goes before the package
// is removed.
void RemoveFixtures() { RemoveFilesExcept(InstallFolder(), {std::begin(kInstalledFiles), std::end(kInstalledFiles)}); }

class PackageTest : public ::testing::Test
{
protected:
    // cscript registers its own type library on its first run: that run
    // happens before the registry is taken as it was.
    static void SetUpTestSuite()
    {
        const std::string script = TempFolder() + "package-test-warm-up.js";
        testsupport::WriteFile(script, "WScript.Quit(0);");
        RunToEnd("cscript.exe //nologo \"" + script + "\"");
        DeleteFileA(script.c_str());
        s_clean = Snapshot();
    }

    void SkipUnlessInstalled()
    {
        if (!s_bInstalled)
            GTEST_SKIP() << "the package did not install";
    }

    // Removal must leave the registry as it was before the install, apart
    // from what the test planted and the installer's own traces
    // (UnexpectedLeftovers).
    static void ExpectOnlyPlantedLeft(const std::vector<std::wstring>& planted, const std::string& folder = InstallFolder())
    {
        const std::vector<CChange> unexpected = UnexpectedLeftovers(
            s_clean, Snapshot(), planted, {std::begin(kInstallerBookkeeping), std::end(kInstallerBookkeeping)});
        EXPECT_TRUE(unexpected.empty()) << Lines(unexpected);
        for (const char* file : kInstalledFiles)
            EXPECT_FALSE(Exists(folder + "\\" + file)) << file;
        EXPECT_FALSE(Exists(folder)) << folder;
    }

    static CSnapshot s_clean;       // before anything was installed
    static CSnapshot s_installed;   // right after the first install
    static bool s_bInstalled;
};

CSnapshot PackageTest::s_clean;
CSnapshot PackageTest::s_installed;
bool PackageTest::s_bInstalled = false;

TEST_F(PackageTest, InstallsTheSuiteIntoOneProgramFolder)
{
    ASSERT_EQ(0, Msiexec("/i \"" + Package() + "\" /qn TRUSTEDSITES=\"" + kTrusted + "\""));
    s_installed = Snapshot();
    s_bInstalled = true;
    for (const char* file : kInstalledFiles)
        EXPECT_TRUE(Exists(InstallFolder() + "\\" + file)) << file;
    // MSI folder properties end in a separator; the web object accepts it.
    EXPECT_EQ(InstallFolder() + "\\", SuiteValue(s_installed, L"Path"));
    EXPECT_EQ(kTrusted, SuiteValue(s_installed, L"TrustedSites"));
    EXPECT_EQ(std::vector<std::string>{TESVIA_PRODUCT_VERSION}, InstalledSuites(s_installed));
}

TEST_F(PackageTest, ScriptClientReachesTheInstalledObject)
{
    SkipUnlessInstalled();
    CopyIn(Bin() + "\\testkit\\web\\TesviaPublicFunc.dll", "TesviaPublicFunc.dll");
    std::string output;
    // cscript sites the object without a browser: registration, not the lock.
    EXPECT_EQ(0, RunToEnd("cscript.exe //nologo \"" + Bin() + "\\testkit\\web-scripts\\commands.js\"", &output)) << output;
    const std::string record = testsupport::ReadFile(InstallFolder() + "\\TesviaPublicFunc.calls");
    EXPECT_EQ(0u, record.find("TesviaFetch.exe\t")) << record;
    EXPECT_NE(std::string::npos, record.find("\t" + InstallFolder() + "\r\n")) << record;
    DeleteFileA((InstallFolder() + "\\TesviaPublicFunc.calls").c_str());
}

TEST_F(PackageTest, PageSitesMeetTheInstalledTrustedSites)
{
    SkipUnlessInstalled();
    CopyIn(Bin() + "\\testkit\\web\\TesviaPublicFunc.dll", "TesviaPublicFunc.dll");
    ExpectPageSitesMeetTrustedSites(Bin() + "\\PageSiteClient.exe", InstallFolder() + "\\TesviaPublicFunc.calls");
}

TEST_F(PackageTest, ExplorerStandInRunsTheInstalledHandler)
{
    SkipUnlessInstalled();
    CopyIn(Bin() + "\\ToolTool.exe", "TesviaTone.exe");
    char temp[MAX_PATH] = {0};
    GetTempPathA(sizeof temp, temp);
    const std::string sample = std::string(temp) + "Bells.mp3";
    ASSERT_TRUE(testsupport::WriteFile(sample, "ring"));

    const std::string eventName = "TesviaPackageTest.ToolRan." + std::to_string(GetCurrentProcessId());
    comkit::CHandle ran(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
    SetEnvironmentVariableA("TESVIA_TOOLTOOL_EVENT", eventName.c_str());
    std::string output;
    EXPECT_EQ(0, RunToEnd("\"" + Bin() + "\\ShellClient.exe\" --invoke 0 \"" + sample + "\"", &output)) << output;
    SetEnvironmentVariableA("TESVIA_TOOLTOOL_EVENT", nullptr);
    EXPECT_NE(std::string::npos, output.find(kShellClsid)) << output;
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ran.Get(), kDeadlineMs)) << output;
    const std::string command = testsupport::ReadFile(InstallFolder() + "\\TesviaTone.exe.cmdline");
    EXPECT_NE(std::string::npos, command.find("#v RunParam=" + sample + "|")) << command;
    DeleteFileA(sample.c_str());
}

TEST_F(PackageTest, LauncherStartsFromTheProgramFolder)
{
    SkipUnlessInstalled();
    // The launchers' stand-ins for the suite's library and window host.
    CopyIn(Bin() + "\\testkit\\launchers\\TesviaPublicFunc.dll", "TesviaPublicFunc.dll");
    CopyIn(Bin() + "\\testkit\\launchers\\TesviaUIFactory.dll", "TesviaUIFactory.dll");
    const std::string eventName = "TesviaPackageTest.Shown." + std::to_string(GetCurrentProcessId());
    comkit::CHandle shown(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
    SetEnvironmentVariableA("TESVIA_UIFACTORY_SHOWN", eventName.c_str());
    std::string line = "\"" + InstallFolder() + "\\TesviaTether.exe\" #c0,0#vRunParam=package#aTether";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    const BOOL started = CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        InstallFolder().c_str(), &si, &pi);
    SetEnvironmentVariableA("TESVIA_UIFACTORY_SHOWN", nullptr);
    ASSERT_TRUE(started) << GetLastError();
    comkit::CHandle process(pi.hProcess);
    comkit::CHandle thread(pi.hThread);
    HANDLE either[2] = {shown.Get(), process.Get()};
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, either, FALSE, kDeadlineMs));
    // Closed as a user would close its window.
    struct CClose
    {
        static BOOL CALLBACK Each(HWND window, LPARAM pid)
        {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == static_cast<DWORD>(pid) && IsWindowVisible(window))
                PostMessageA(window, WM_CLOSE, 0, 0);
            return TRUE;
        }
    };
    EnumWindows(&CClose::Each, static_cast<LPARAM>(pi.dwProcessId));
    if (WaitForSingleObject(process.Get(), kDeadlineMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        WaitForSingleObject(process.Get(), kDeadlineMs);
        ADD_FAILURE() << "the launcher did not end after its window was closed";
    }
    const std::string calls = testsupport::ReadFile(InstallFolder() + "\\TesviaUIFactory.calls.txt");
    EXPECT_NE(std::string::npos, calls.find("export=TesviaRunEx")) << calls;
}

// The package's COM entries against what regsvr32 writes for the installed
// files: regsvr32 /u takes the registration away, regsvr32 writes it again,
// and what it wrote must be what the package had written, key by key and
// value by value. A value naming the install folder may end in a separator
// in the package's form: MSI folder properties always do.
TEST_F(PackageTest, RegistryIsWhatRegsvr32WritesForTheInstalledFiles)
{
    SkipUnlessInstalled();
    std::vector<CChange> package;
    for (const CChange& c : regsnap::Diff(s_clean, s_installed))
        if (!IsBookkeeping(c.m_strKey) && !regsnap::IsBelow(c.m_strKey, kSuiteKey))
            package.push_back(c);

    const char* const servers[] = {"TesviaSystem.dll", "TesviaBarX.dll"};
    for (const char* server : servers)
        ASSERT_EQ(0, RunToEnd("regsvr32.exe /s /u \"" + InstallFolder() + "\\" + server + "\"")) << server;
    const CSnapshot unregistered = Snapshot();
    for (const char* server : servers)
        ASSERT_EQ(0, RunToEnd("regsvr32.exe /s \"" + InstallFolder() + "\\" + server + "\"")) << server;
    const std::vector<CChange> regsvr32 = regsnap::Diff(unregistered, Snapshot());

    EXPECT_GT(regsvr32.size(), 20u);
    ExpectSameRegistration(package, regsvr32, InstallFolder());
}

TEST_F(PackageTest, RemovalTakesBackEverythingAndKeepsForeignKeys)
{
    SkipUnlessInstalled();
    RemoveFixtures();
    const std::string foreignSuite = "Software\\Tesvia\\Foreign";
    const std::string foreignClass = std::string("Software\\Classes\\CLSID\\") + kShellClsid + "\\Foreign";
    for (const std::string& key : {foreignSuite, foreignClass}) {
        comkit::CRegKey k;
        ASSERT_EQ(ERROR_SUCCESS, k.Create(HKEY_LOCAL_MACHINE, key.c_str()));
        ASSERT_EQ(ERROR_SUCCESS, k.SetString("Owner", "someone else"));
    }
    EXPECT_EQ(0, Msiexec("/x \"" + Package() + "\" /qn"));
    s_bInstalled = false;
    std::vector<std::wstring> planted = {L"HKLM\\" + Wide(foreignSuite), L"HKLM\\" + Wide(foreignClass)};
    // On 64-bit Windows this 32-bit program writes class keys into the 32-bit
    // view, which the snapshot also meets as Classes\Wow6432Node.
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    if (wow64)
        planted.push_back(L"HKLM\\Software\\Classes\\Wow6432Node\\CLSID\\" + Wide(kShellClsid) + L"\\Foreign");
    ExpectOnlyPlantedLeft(planted);
    EXPECT_EQ("someone else", [] {
        comkit::CRegKey k;
        std::string owner;
        k.Open(HKEY_LOCAL_MACHINE, "Software\\Tesvia\\Foreign");
        k.QueryString("Owner", owner);
        return owner;
    }());
    comkit::DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Tesvia");
    comkit::DeleteKeyTree(HKEY_LOCAL_MACHINE, (std::string("Software\\Classes\\CLSID\\") + kShellClsid).c_str());
    ExpectOnlyPlantedLeft({});
}

TEST_F(PackageTest, UpgradeFromALowerVersionLeavesOneInstallation)
{
    struct UpgradeCase
    {
        const char* what;
        const char* lowerList;     // TRUSTEDSITES of the lower version's install
        const char* upgradeList;   // of the upgrade; null: none on its command line
        const char* expectedList;
    };
    const UpgradeCase kUpgrades[] = {
        {"no list given: the installed one stays", "https://old.tesvia.example", nullptr, "https://old.tesvia.example"},
        {"a list given replaces it", "https://old.tesvia.example", "https://new.tesvia.example", "https://new.tesvia.example"},
    };
    for (const UpgradeCase& c : kUpgrades) {
        ASSERT_EQ(0, Msiexec("/i \"" + LowerPackage() + "\" /qn TRUSTEDSITES=" + c.lowerList)) << c.what;
        EXPECT_EQ(std::vector<std::string>{"0.9.0"}, InstalledSuites(Snapshot())) << c.what;
        ASSERT_EQ(0, Msiexec("/i \"" + Package() + "\" /qn" + (c.upgradeList ? std::string(" TRUSTEDSITES=") + c.upgradeList : "")))
            << c.what;
        const CSnapshot upgraded = Snapshot();
        EXPECT_EQ(std::vector<std::string>{TESVIA_PRODUCT_VERSION}, InstalledSuites(upgraded)) << c.what;
        EXPECT_EQ(c.expectedList, SuiteValue(upgraded, L"TrustedSites")) << c.what;
        for (const char* file : kInstalledFiles)
            EXPECT_TRUE(Exists(InstallFolder() + "\\" + file)) << c.what << ": " << file;
        EXPECT_EQ(0, Msiexec("/x \"" + Package() + "\" /qn")) << c.what;
        ExpectOnlyPlantedLeft({});
    }
}

// A folder given once is the suite's folder from then on: a repair, an
// upgrade and the removal find it without being told (the installer itself
// would go to the default folder and leave the files where they are), and
// an upgrade that names another folder moves the suite there whole.
TEST_F(PackageTest, CustomFolderIsKeptForRepairUpgradeAndRemoval)
{
    struct FolderCase
    {
        const char* what;
        const char* upgradeFolder;   // INSTALLDIR of the upgrade; null: none
        const char* expectedFolder;
    };
    const char kCustom[] = "C:\\Tesvia Custom";
    const FolderCase kFolders[] = {
        {"upgrade without INSTALLDIR", nullptr, kCustom},
        {"upgrade into another folder", "C:\\Tesvia Moved", "C:\\Tesvia Moved"},
    };
    auto expectSuiteIn = [](const std::string& folder, const std::string& what) {
        for (const char* file : kInstalledFiles)
            EXPECT_TRUE(Exists(folder + "\\" + file)) << what << ": " << file;
        const CSnapshot now = Snapshot();
        EXPECT_EQ(folder + "\\", SuiteValue(now, L"Path")) << what;
        const regsnap::CKey* server = now.Find(L"HKLM\\Software\\Classes\\CLSID\\" + Wide(kShellClsid) + L"\\InprocServer32");
        ASSERT_TRUE(server) << what;
        auto path = server->m_mValues.find(regsnap::Fold(L""));
        ASSERT_NE(server->m_mValues.end(), path) << what;
        EXPECT_EQ(regsnap::Fold(Wide(folder) + L"\\TesviaSystem.dll"), regsnap::Fold(path->second.Text())) << what;
        EXPECT_FALSE(Exists(InstallFolder())) << what;
    };
    for (const FolderCase& c : kFolders) {
        ASSERT_EQ(0, Msiexec("/i \"" + LowerPackage() + "\" /qn INSTALLDIR=\"" + kCustom + "\"")) << c.what;
        expectSuiteIn(kCustom, std::string(c.what) + ", install");

        // A repair puts a lost file back where the suite is.
        ASSERT_TRUE(DeleteFileA((std::string(kCustom) + "\\TesviaMsgbox.exe").c_str())) << GetLastError();
        EXPECT_EQ(0, Msiexec("/i \"" + LowerPackage() + "\" /qn REINSTALL=ALL")) << c.what;
        expectSuiteIn(kCustom, std::string(c.what) + ", repair");

        ASSERT_EQ(0, Msiexec("/i \"" + Package() + "\" /qn"
                             + (c.upgradeFolder ? std::string(" INSTALLDIR=\"") + c.upgradeFolder + "\"" : "")))
            << c.what;
        EXPECT_EQ(std::vector<std::string>{TESVIA_PRODUCT_VERSION}, InstalledSuites(Snapshot())) << c.what;
        expectSuiteIn(c.expectedFolder, std::string(c.what) + ", upgrade");

        EXPECT_EQ(0, Msiexec("/x \"" + Package() + "\" /qn")) << c.what;
        ExpectOnlyPlantedLeft({}, c.expectedFolder);
        EXPECT_FALSE(Exists(kCustom)) << c.what;
    }
}

TEST_F(PackageTest, WithoutTrustedSitesTheListIsEmpty)
{
    ASSERT_EQ(0, Msiexec("/i \"" + Package() + "\" /qn"));
    EXPECT_EQ("", SuiteValue(Snapshot(), L"TrustedSites"));
    EXPECT_EQ(0, Msiexec("/x \"" + Package() + "\" /qn"));
    ExpectOnlyPlantedLeft({});
}

} // namespace
