// A private installation of TesviaSystem.dll for one test: a folder
// "<bin>\shellext runs\<test>" (with a space, as installation folders have)
// holding a copy of the DLL and the fixture tool under every tool's file
// name; the copy is registered with regsvr32 for the test and unregistered
// afterwards. The test process sits in a job so that a test can tell
// whether anything was started, and the fixture tool signals an event named
// in the environment that it hands down.
//
// Registration is machine-wide in the prefix: every test of this program
// takes the ctest resource lock shellext-registration.
#pragma once

#include "ComKit.h"
#include "ShellClient.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include <string>
#include <vector>

namespace shellexttest {

const char* const kClsidText = "{F1B93542-87C3-4850-A4A8-750D55709A8A}";
const char* const kLibidText = "{298509FE-CB6F-40D8-9C9D-42D73924A950}";
const char* const kIidText = "{7C801CA6-19F4-4013-9628-7459CC77C1D5}";
const char* const kHandlerKey = "*\\shellex\\ContextMenuHandlers\\TesviaSysExt";
const char* const kApprovedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// The distinct tool file names beside the DLL.
const char* const kToolFiles[] = {
    "TesviaMotion.exe", "TesviaBackdrop.exe", "TesviaSkin.exe",     "TesviaSync.exe",
    "TesviaSnip.exe",   "TesviaTranscode.exe", "TesviaAudioOut.exe", "TesviaTone.exe",
    "TesviaLoader.exe", "TesviaStreamTrim.exe",
};

// Runs a command line of any characters and waits for its end; returns its
// exit code, or -1.
inline int RunAndWaitW(const std::wstring& strCommandLine)
{
    std::vector<wchar_t> buf(strCommandLine.begin(), strCommandLine.end());
    buf.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    comkit::CHandle process(pi.hProcess), thread(pi.hThread);
    if (::WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
}

inline bool KeyExists(HKEY hRoot, const std::string& strKey)
{
    comkit::CRegKey key;
    return key.Open(hRoot, strKey.c_str()) == ERROR_SUCCESS;
}

// The string value, or "<missing>".
inline std::string RegString(HKEY hRoot, const std::string& strKey, const char* pszName = nullptr)
{
    comkit::CRegKey key;
    std::string s;
    if (key.Open(hRoot, strKey.c_str()) != ERROR_SUCCESS || key.QueryString(pszName, s) != ERROR_SUCCESS)
        return "<missing>";
    return s;
}

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A data object of our own: serves CF_HDROP for the given paths (which need
// not exist), or no format at all.
class CDropData final : public IDataObject {
public:
    explicit CDropData(std::vector<std::wstring> vPaths, bool bServeDrop = true)
        : m_vPaths(std::move(vPaths)), m_bServeDrop(bServeDrop)
    {
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *ppv = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_ulRef; }
    STDMETHODIMP_(ULONG) Release() override { return --m_ulRef; }
    STDMETHODIMP GetData(FORMATETC* pFmt, STGMEDIUM* pMedium) override
    {
        if (!m_bServeDrop || pFmt->cfFormat != CF_HDROP || !(pFmt->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        std::wstring list;
        for (const std::wstring& p : m_vPaths)
            list += p + L'\0';
        list += L'\0';
        const std::size_t cb = list.size() * sizeof(wchar_t);
        HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + cb);
        auto* pDrop = static_cast<DROPFILES*>(::GlobalLock(h));
        pDrop->pFiles = sizeof(DROPFILES);
        pDrop->fWide = TRUE;
        std::memcpy(reinterpret_cast<char*>(pDrop) + sizeof(DROPFILES), list.data(), cb);
        ::GlobalUnlock(h);
        pMedium->tymed = TYMED_HGLOBAL;
        pMedium->hGlobal = h;
        pMedium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<std::wstring> m_vPaths;
    bool m_bServeDrop;
    ULONG m_ulRef = 1;
};

inline GUID Guid(const char* pszText)
{
    GUID g = {};
    std::wstring w = Wide(pszText);
    ::CLSIDFromString(&w[0], &g);
    return g;
}

class ShellExtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        m_hJob.Reset(::CreateJobObjectA(nullptr, nullptr));
        ASSERT_TRUE(m_hJob);
        ASSERT_TRUE(::AssignProcessToJobObject(m_hJob.Get(), ::GetCurrentProcess()));

        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_strEvent = "TesviaToolToolRan-" + std::to_string(::GetCurrentProcessId());
        m_hToolRan.Reset(::CreateEventA(nullptr, FALSE, FALSE, m_strEvent.c_str()));
        ASSERT_TRUE(m_hToolRan);
        ::SetEnvironmentVariableA("TESVIA_TOOLTOOL_EVENT", m_strEvent.c_str());

        const std::string bin = testsupport::ProgramFolder();
        const std::string runs = bin + "\\shellext runs";
        ::CreateDirectoryA(runs.c_str(), nullptr);
        m_strRun = runs + "\\" + name;
        m_strFiles = m_strRun + "\\picked files";
        ::CreateDirectoryA(m_strRun.c_str(), nullptr);
        ::CreateDirectoryA(m_strFiles.c_str(), nullptr);
        // TesviaSystem.dll, or TesviaSystem64.dll in the 64-bit build.
        m_strDll = m_strRun + "\\" TESVIA_SHELLEXT_FILE;
        ASSERT_TRUE(::CopyFileA((bin + "\\" TESVIA_SHELLEXT_FILE).c_str(), m_strDll.c_str(), FALSE));
        for (const char* tool : kToolFiles) {
            ASSERT_TRUE(::CopyFileA((bin + "\\ToolTool.exe").c_str(), (m_strRun + "\\" + tool).c_str(), FALSE));
            ::DeleteFileA(Record(tool).c_str());
        }
        ASSERT_EQ(0, Regsvr32(true));
    }

    void TearDown() override
    {
        m_client.Reset();
        EXPECT_EQ(0, Regsvr32(false));
        ::OleUninitialize();
    }

    int Regsvr32(bool bRegister) const { return Regsvr32(bRegister, m_strDll); }
    static int Regsvr32(bool bRegister, const std::string& dll)
    {
        return RunAndWaitW(Wide(std::string("regsvr32.exe /s ") + (bRegister ? "" : "/u ") + "\"" + dll + "\""));
    }

    // The fixture tool's record of its command line beside its copy.
    std::string Record(const char* pszTool) const { return m_strRun + "\\" + pszTool + ".cmdline"; }

    // A real (empty) file in the picked-files folder; returns its path.
    std::string MakeFile(const std::string& strName) const
    {
        const std::string path = m_strFiles + "\\" + strName;
        EXPECT_TRUE(testsupport::WriteFile(path, ""));
        return path;
    }

    // Creates the registered handler and initialises it with real files.
    void CreateFor(const std::vector<std::string>& vNames)
    {
        std::vector<std::wstring> files;
        for (const std::string& n : vNames)
            files.push_back(Wide(MakeFile(n)));
        ASSERT_EQ(S_OK, m_client.Create());
        ASSERT_EQ(S_OK, m_client.Initialize(files));
    }

    // Number of processes ever started in this test's job (itself included).
    DWORD ProcessesStarted() const
    {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
        ::QueryInformationJobObject(m_hJob.Get(), JobObjectBasicAccountingInformation, &info, sizeof info, nullptr);
        return info.TotalProcesses;
    }

    // Waits for the fixture tool to report that it has written its record.
    bool WaitForTool() const { return ::WaitForSingleObject(m_hToolRan.Get(), 60000) == WAIT_OBJECT_0; }

    comkit::CHandle m_hJob;
    comkit::CHandle m_hToolRan;
    std::string m_strEvent;
    std::string m_strRun;    // the installation folder
    std::string m_strFiles;  // where the selected files lie
    std::string m_strDll;
    shellclient::CShellClient m_client;
};

} // namespace shellexttest
