// Shared ground of the TesviaBarX tests under Wine: the suite's registry key,
// the fixture TesviaPublicFunc.dll folders and their call records, the
// current directory, the object made straight from TesviaBarX.dll, and
// running a helper program (regsvr32, cscript) to its end.
//
// Every test of this program changes HKLM "Software\Tesvia" or the class
// registration, so ctest runs them one at a time (resource lock).
#pragma once

#include "ComOwners.h"
#include "ComRegistrar.h"
#include "TestSupport.h"
#include "TesviaBarX_h.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace webtest {

inline std::string BinFolder() { return testsupport::ProgramFolder(); }
// TesviaBarX.dll, or TesviaBarX64.dll in the 64-bit build.
inline std::string DllPath() { return BinFolder() + "\\" TESVIA_WEBOBJECT_FILE; }
// The 64-bit object calls the 32-bit suite library through the call helper
// beside it; the 32-bit object calls it in this process.
const bool kLibraryInHelper = sizeof(void*) == 8;
inline std::string HelperPath() { return BinFolder() + "\\TesviaBarXCall.exe"; }
// Both objects read "Software\Tesvia" in the 32-bit view; a 32-bit test
// program sees that view as its own.
const REGSAM kSuiteView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : 0;
// The recording fixture library, the one without the export, an existing
// folder without any library, and a folder that stands for "somewhere else"
// as the current directory before a call.
inline std::string RecordingFolder() { return BinFolder() + "\\testkit\\web"; }
inline std::string NoExportFolder() { return BinFolder() + "\\testkit\\web-noexport"; }
inline std::string EmptyFolder() { return BinFolder() + "\\testkit\\web-empty"; }
inline std::string StartFolder() { return BinFolder() + "\\testkit\\web-start"; }
inline std::string ScriptFolder() { return BinFolder() + "\\testkit\\web-scripts"; }
inline std::string RecordFile() { return RecordingFolder() + "\\TesviaPublicFunc.calls"; }

// One call recorded by the fixture library.
struct CRecordedCall
{
    std::string m_strTool;
    std::string m_strCommandHex;  // hex of the command's bytes, or "NULL"
    std::string m_strMode;
    std::string m_strCurrentDir;
};

inline std::vector<CRecordedCall> ReadRecord()
{
    std::vector<CRecordedCall> calls;
    const std::string text = testsupport::ReadFile(RecordFile());
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 2;
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        fields.resize(4);
        calls.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return calls;
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string CurrentDir()
{
    char dir[MAX_PATH * 2] = {0};
    GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
}

inline std::string SystemDir()
{
    char dir[MAX_PATH + 1] = {0};
    GetSystemDirectoryA(dir, sizeof dir);
    return dir;
}

inline bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// This process's current directory after a call that entered the install
// folder, when StartFolder() was current before: the system directory where
// the library ran in this process, untouched where the helper ran it.
inline std::string DirAfterLibraryCall() { return kLibraryInHelper ? StartFolder() : SystemDir(); }

// HKLM "Software\Tesvia" in the objects' view, removed and written by the
// tests.
class CSuiteKey
{
public:
    static void Remove()
    {
        comkit::CRegKey software;
        if (software.Open(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS | kSuiteView) == ERROR_SUCCESS)
            comkit::DeleteKeyTree(software.Get(), "Tesvia");
    }
    static LONG Create(comkit::CRegKey& key)
    {
        return key.Create(HKEY_LOCAL_MACHINE, "Software\\Tesvia", KEY_READ | KEY_WRITE | kSuiteView);
    }
    static void SetValue(const char* name, DWORD type, const void* data, DWORD size)
    {
        comkit::CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, Create(key));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size));
    }
    static void SetPath(const std::string& folder)
    {
        SetValue("Path", REG_SZ, folder.c_str(), static_cast<DWORD>(folder.size() + 1));
    }
    static void SetTrustedSites(const std::wstring& list)
    {
        comkit::CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, Create(key));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.Get(), L"TrustedSites", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(list.c_str()),
                                                static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t))));
    }
};

typedef HRESULT(STDAPICALLTYPE* DllGetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* DllCanUnloadNowFn)();

// TesviaBarX.dll loaded into the test program (and left loaded: objects of
// it may be alive until the end).
inline HMODULE ServerModule()
{
    static HMODULE module = LoadLibraryA(DllPath().c_str());
    return module;
}

inline HRESULT CreateObject(IUnknown* outer, REFIID riid, void** ppv)
{
    *ppv = nullptr;
    HMODULE module = ServerModule();
    if (!module)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    DllGetClassObjectFn get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
    if (!get)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    comkit::CComPtr<IClassFactory> factory;
    HRESULT hr = get(CLSID_TesviaJSFunc, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(outer, riid, ppv);
}

inline HRESULT CanUnloadNow()
{
    DllCanUnloadNowFn can = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(ServerModule(), "DllCanUnloadNow"));
    return can ? can() : E_FAIL;
}

// Runs commandLine in folder and waits (generously) for its end. Its
// standard output and error go to output. False when it could not be
// started or did not end in time.
inline bool RunProgram(const std::string& commandLine, DWORD& exitCode, std::string& output)
{
    return testsupport::RunToEnd(commandLine, StartFolder() + "\\program-output.txt", 120000, exitCode, output);
}

// Each test starts with no suite key, no call record, COM initialised on
// its thread and StartFolder() as the current directory.
class CWebObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        CSuiteKey::Remove();
        DeleteFileA(RecordFile().c_str());
        CreateDirectoryA(EmptyFolder().c_str(), nullptr);
        CreateDirectoryA(StartFolder().c_str(), nullptr);
        ASSERT_TRUE(SetCurrentDirectoryA(StartFolder().c_str()));
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(BinFolder().c_str());
        CSuiteKey::Remove();
        CoUninitialize();
    }
};

// The same, with an object made straight from the DLL in m_spFunc.
class CJSFuncObjectTest : public CWebObjectTest
{
protected:
    void SetUp() override
    {
        CWebObjectTest::SetUp();
        ASSERT_EQ(S_OK, CreateObject(nullptr, IID_ITesviaJSFunc, m_spFunc.ReceiveVoid()));
    }
    void TearDown() override
    {
        m_spFunc.Reset();
        CWebObjectTest::TearDown();
    }

    comkit::CComPtr<ITesviaJSFunc> m_spFunc;
};

} // namespace webtest
