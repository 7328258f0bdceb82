// Registration of TesviaSystem.dll through regsvr32 and what it writes, and
// the resources the module carries.
#include "ShellExtFixture.h"

#include <oleauto.h>

#include <algorithm>
#include <cstring>

using namespace shellexttest;

namespace {

// kClsidText brings its own braces, so the result has the form CLSID\{F1B93542-...}, a path
// relative to HKEY_CLASSES_ROOT.
const std::string kClsidKey = std::string("CLSID\\") + kClsidText;

// One registry value that registration must write. pszName is only borrowed, so it has to point at
// a literal or another constant that outlives the entry.
struct Entry {
    HKEY hRoot;
    std::string strKey;
    const char* pszName;  // null: the default value
    std::string strData;
};

class RegistrationTest : public ShellExtTest {
protected:
    // Built anew on each call because the InprocServer32 path is m_strDll, which SetUp sets for
    // each test. The same table serves the check after registering and the one after
    // unregistering, so a row added here is tested in both directions.
    std::vector<Entry> Expected() const
    {
        return {
            {HKEY_CLASSES_ROOT, kHandlerKey, nullptr, kClsidText},
            {HKEY_LOCAL_MACHINE, kApprovedKey, kClsidText, "TesviaSysExt"},
            {HKEY_CLASSES_ROOT, "TesviaSystem.TesviaShlExt.1", nullptr, "TesviaShlExt Class"},
            {HKEY_CLASSES_ROOT, "TesviaSystem.TesviaShlExt.1\\CLSID", nullptr, kClsidText},
            {HKEY_CLASSES_ROOT, "TesviaSystem.TesviaShlExt", nullptr, "TesviaShlExt Class"},
            {HKEY_CLASSES_ROOT, "TesviaSystem.TesviaShlExt\\CLSID", nullptr, kClsidText},
            {HKEY_CLASSES_ROOT, "TesviaSystem.TesviaShlExt\\CurVer", nullptr, "TesviaSystem.TesviaShlExt.1"},
            {HKEY_CLASSES_ROOT, kClsidKey, nullptr, "TesviaShlExt Class"},
            {HKEY_CLASSES_ROOT, kClsidKey + "\\ProgID", nullptr, "TesviaSystem.TesviaShlExt.1"},
            {HKEY_CLASSES_ROOT, kClsidKey + "\\VersionIndependentProgID", nullptr, "TesviaSystem.TesviaShlExt"},
            {HKEY_CLASSES_ROOT, kClsidKey + "\\InprocServer32", nullptr, m_strDll},
            {HKEY_CLASSES_ROOT, kClsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
            {HKEY_CLASSES_ROOT, kClsidKey + "\\TypeLib", nullptr, kLibidText},
            {HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibidText + "\\1.0", nullptr,
             "TesviaSystem 1.0 Type Library"},
        };
    }

    void ExpectRegistered() const
    {
        for (const Entry& e : Expected()) {
            // A key or value that is absent reads as "<missing>", so it shows up here as an
            // ordinary mismatch.
            EXPECT_EQ(e.strData, RegString(e.hRoot, e.strKey, e.pszName)) << e.strKey << " " << (e.pszName ? e.pszName : "");
            comkit::CRegKey key;
            // Starting from zero makes a failed open or query fail the size check below, since
            // even an empty string is expected to take one byte.
            DWORD cb = 0, dwType = 0;
            key.Open(e.hRoot, e.strKey.c_str());
            ::RegQueryValueExA(key.Get(), e.pszName, nullptr, &dwType, nullptr, &cb);
            // The text comparison cannot show whether the terminator was stored, but the size can:
            // "Apartment" has 9 characters and must occupy 10 bytes.
            EXPECT_EQ(e.strData.size() + 1, cb) << e.strKey << ": terminating zero counted";
        }
        // This key has no expected value, so it has no row in the table and only its presence is
        // checked.
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClsidKey + "\\Programmable"));
    }

    // Lists the direct subkeys in whatever order the registry enumerates them, so callers sort
    // before comparing. A key that cannot be opened gives an empty list.
    std::vector<std::string> SubKeys(HKEY hRoot, const std::string& strKey) const
    {
        comkit::CRegKey key;
        std::vector<std::string> names;
        if (key.Open(hRoot, strKey.c_str()) != ERROR_SUCCESS)
            return names;
        // Registry key names are limited to 255 characters, which leaves room for the terminator.
        char sz[256];
        for (DWORD i = 0;; ++i) {
            // The call overwrites cch with the length of the name it found, so it must be reset on
            // each pass. Left at 6 after "ProgID", it would be too small for "Programmable", and
            // the loop would end early.
            DWORD cch = sizeof sz;
            if (::RegEnumKeyExA(key.Get(), i, sz, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(sz, cch);
        }
        return names;
    }
};

// SetUp has already run regsvr32, so only the check is left to do.
TEST_F(RegistrationTest, WritesTheHandlerApprovalScriptAndTypeLibraryEntries) { ExpectRegistered(); }

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneSet)
{
    {
        // The inner block destroys the key object before regsvr32 runs. The planted subkey is in
        // no registration entry, so it can disappear only if the old CLSID tree is removed.
        comkit::CRegKey stale;
        ASSERT_EQ(ERROR_SUCCESS, stale.Create(HKEY_CLASSES_ROOT, (kClsidKey + "\\Stale").c_str()));
    }
    ASSERT_EQ(0, Regsvr32(true));
    ExpectRegistered();
    // Kept in alphabetical order to match the sorted list below.
    const std::vector<std::string> expected = {"InprocServer32", "ProgID", "Programmable", "TypeLib",
                                               "VersionIndependentProgID"};
    std::vector<std::string> got = SubKeys(HKEY_CLASSES_ROOT, kClsidKey);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(expected, got) << "the CLSID key is replaced whole";
}

TEST_F(RegistrationTest, UnregisteringRemovesEveryEntry)
{
    ASSERT_EQ(0, Regsvr32(false));
    // "<missing>" does not tell a lost value from a lost key, so the keys themselves are checked
    // afterwards.
    for (const Entry& e : Expected())
        EXPECT_EQ("<missing>", RegString(e.hRoot, e.strKey, e.pszName)) << e.strKey;
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kHandlerKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TesviaSystem.TesviaShlExt.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TesviaSystem.TesviaShlExt"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClsidKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibidText + "\\1.0"));
    // These parent keys are shared with other software and must survive the removal.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID")) << "NoRemove";
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers"));
    // The fixture unregisters once more at its end: that must succeed too.
}

TEST_F(RegistrationTest, UnregisteringWithTheHandlerKeyGoneKeepsTheApproval)
{
    // Takes away just the handler key, so that the unregistration below meets a partly removed
    // installation: the approval value stays while the class, ProgID and type library keys go.
    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteKeyA(HKEY_CLASSES_ROOT, kHandlerKey));
    ASSERT_EQ(0, Regsvr32(false));
    EXPECT_EQ("TesviaSysExt", RegString(HKEY_LOCAL_MACHINE, kApprovedKey, kClsidText));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClsidKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TesviaSystem.TesviaShlExt"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibidText + "\\1.0"));

    // A later full registration and removal clears the approval again.
    ASSERT_EQ(0, Regsvr32(true));
    ASSERT_EQ(0, Regsvr32(false));
    EXPECT_EQ("<missing>", RegString(HKEY_LOCAL_MACHINE, kApprovedKey, kClsidText));
}

TEST_F(RegistrationTest, ModuleCarriesStringsBitmapTypeLibraryAndVersion)
{
    // Loading as a data file maps the DLL without running its DllMain or resolving its imports,
    // which is enough for the resource calls below.
    comkit::CModuleHandle module(::LoadLibraryExA(m_strDll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module);
    wchar_t sz[260];
    ASSERT_GT(::LoadStringW(module.Get(), 100, sz, 260), 0);
    EXPECT_STREQ(L"TesviaSystem", sz);
    // LoadStringW returns the number of characters copied and 0 for an absent string, so this
    // proves only that each id has text.
    for (UINT id = 101; id <= 113; ++id)
        EXPECT_GT(::LoadStringW(module.Get(), id, sz, 260), 0) << id;  // the texts: HandlerTest

    HRSRC hRes = ::FindResourceA(module.Get(), MAKEINTRESOURCEA(201), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    ASSERT_NE(nullptr, hRes);
    // A bitmap resource has no BITMAPFILEHEADER and begins directly with the info header, hence
    // the cast. The pointer is valid only while the module stays loaded.
    const auto* pInfo = static_cast<const BITMAPINFOHEADER*>(::LockResource(::LoadResource(module.Get(), hRes)));
    ASSERT_NE(nullptr, pInfo);
    EXPECT_EQ(16, pInfo->biWidth);
    EXPECT_EQ(16, pInfo->biHeight);
    EXPECT_EQ(8, pInfo->biBitCount);
    EXPECT_NE(nullptr, ::FindResourceA(module.Get(), MAKEINTRESOURCEA(102), "REGISTRY"));
    EXPECT_NE(nullptr, ::FindResourceA(module.Get(), MAKEINTRESOURCEA(1), "TYPELIB"));
    EXPECT_NE(nullptr, ::FindResourceA(module.Get(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16) /* RT_VERSION */));

    comkit::CComPtr<ITypeLib> spLib;
    // REGKIND_NONE loads the library without registering it, so the test does not alter the
    // entries that regsvr32 wrote.
    ASSERT_EQ(S_OK, ::LoadTypeLibEx(Wide(m_strDll).c_str(), REGKIND_NONE, spLib.Receive()));
    TLIBATTR* pAttr = nullptr;
    // The attribute block belongs to the library and must go back through ReleaseTLibAttr. The
    // checks up to that call are EXPECTs, which do not leave the function early.
    ASSERT_EQ(S_OK, spLib->GetLibAttr(&pAttr));
    EXPECT_EQ(1, pAttr->wMajorVerNum);
    EXPECT_EQ(0, pAttr->wMinorVerNum);
    // A GUID in braces takes 38 characters plus the terminator.
    wchar_t szGuid[40];
    ::StringFromGUID2(pAttr->guid, szGuid, 40);
    EXPECT_EQ(Wide(kLibidText), szGuid);
    spLib->ReleaseTLibAttr(pAttr);
    comkit::CBstr name, doc;
    // Index -1 asks for the documentation of the library itself rather than of one of its types.
    ASSERT_EQ(S_OK, spLib->GetDocumentation(-1, name.Receive(), doc.Receive(), nullptr, nullptr));
    EXPECT_STREQ(L"TESVIASYSTEMLib", name.Get());
    EXPECT_STREQ(L"TesviaSystem 1.0 Type Library", doc.Get());

    comkit::CComPtr<ITypeInfo> spClass;
    ASSERT_EQ(S_OK, spLib->GetTypeInfoOfGuid(Guid(kClsidText), spClass.Receive()));
    ASSERT_EQ(S_OK, spClass->GetDocumentation(MEMBERID_NIL, name.Receive(), doc.Receive(), nullptr, nullptr));
    EXPECT_STREQ(L"TesviaShlExt", name.Get());
    EXPECT_STREQ(L"TesviaShlExt Class", doc.Get());

    comkit::CComPtr<ITypeInfo> spDisp;
    ASSERT_EQ(S_OK, spLib->GetTypeInfoOfGuid(Guid(kIidText), spDisp.Receive()));
    ASSERT_EQ(S_OK, spDisp->GetDocumentation(MEMBERID_NIL, name.Receive(), doc.Receive(), nullptr, nullptr));
    EXPECT_STREQ(L"ITesviaShlExt", name.Get());
    EXPECT_STREQ(L"ITesviaShlExt Interface", doc.Get());
    TYPEATTR* pType = nullptr;
    ASSERT_EQ(S_OK, spDisp->GetTypeAttr(&pType));
    EXPECT_EQ(TKIND_DISPATCH, pType->typekind);
    EXPECT_TRUE(pType->wTypeFlags & TYPEFLAG_FDUAL);
    // Three functions come from IUnknown and four from IDispatch, so a method added to the
    // interface raises this count.
    EXPECT_EQ(7, pType->cFuncs) << "IDispatch's seven, none of its own";
    spDisp->ReleaseTypeAttr(pType);
}

// Registered from a folder whose name holds a full-width '#', the class
// names that very folder: read back by the system's own registry tool.
// Through the ANSI module path it would name "Tesvia#Suite", another folder
// that COM would load from.
TEST_F(RegistrationTest, ModulePathOutsideTheCodePageIsWrittenAsItIs)
{
    const std::wstring folder = testsupport::WideAscii(m_strRun) + L"\\Tesvia\uff03Suite";
    const std::wstring dll = folder + L"\\TesviaSystem.dll";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // FALSE lets the copy replace a DLL left by an earlier run.
    ASSERT_TRUE(::CopyFileW(Wide(m_strDll).c_str(), dll.c_str(), FALSE));
    // Regsvr32() always names m_strDll, so this copy needs its own command line. It registers the
    // same CLSID, and InprocServer32 then moves from the fixture's DLL to this one.
    ASSERT_EQ(0, RunAndWaitW(L"regsvr32.exe /s \"" + dll + L"\""));

    const std::wstring exported = testsupport::WideAscii(m_strRun) + L"\\inproc.reg";
    // With /y an export file from an earlier run is overwritten without a prompt, which would
    // otherwise hold the test until the wait times out.
    ASSERT_EQ(0, RunAndWaitW(L"reg.exe export \"HKCR\\" + Wide(kClsidKey) + L"\\InprocServer32\" \"" + exported +
                             L"\" /y"));
    const std::string bytes = testsupport::ReadFileW(exported);
    ASSERT_GE(bytes.size(), 2u);
    ASSERT_EQ("\xFF\xFE", bytes.substr(0, 2)) << "a UTF-16 export";
    // The two mark bytes are left out and the rest is taken as two-byte units: 202 bytes give 100
    // characters.
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    std::memcpy(&text[0], bytes.data() + 2, text.size() * 2);
    std::wstring escaped;
    // A .reg file doubles each backslash inside a quoted string, so C:\a appears as C:\\a and the
    // path sought must be written the same way.
    for (wchar_t c : dll) {
        escaped += c;
        if (c == L'\\')
            escaped += L'\\';
    }
    // In an export @ stands for the default value. Including both quotes makes the whole path
    // match, not just a part of it.
    EXPECT_NE(std::wstring::npos, text.find(L"@=\"" + escaped + L"\"")) << shellclient::Utf8(text);
    EXPECT_EQ(std::wstring::npos, text.find(L"Tesvia#Suite")) << shellclient::Utf8(text);

    // Removes the registration through the same copy that made it. TearDown then unregisters again
    // through m_strDll and expects that to succeed as well.
    EXPECT_EQ(0, RunAndWaitW(L"regsvr32.exe /s /u \"" + dll + L"\""));
}

} // namespace
