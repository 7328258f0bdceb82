// TesviaJSFunc as a COM client sees it without a web page: the two methods'
// steps against the registry, the suite library and the current directory,
// the command conversion, and the object's COM answers (IObjectSafety,
// ISupportErrorInfo, aggregation, unloading).
#include "WebObjectFixture.h"

#include <objsafe.h>

using namespace webtest;

namespace {

// Both methods take one BSTR and return an HRESULT, so one pointer type covers them and a table
// can drive the same steps through either. The calling convention is part of the type and has to
// match the interface's declaration.
typedef HRESULT (STDMETHODCALLTYPE ITesviaJSFunc::*Method)(BSTR);

struct MethodCase
{
    const char* name;
    Method method;
    const char* tool;
};

// The order matters: tests that loop over this table compare recorded call i with entry i, so the
// download call must come first and the install call second.
const MethodCase kMethods[] = {
    {"TesviaDownLoad", &ITesviaJSFunc::TesviaDownLoad, "TesviaFetch.exe"},
    {"TesviaInstallApp", &ITesviaJSFunc::TesviaInstallApp, "TesviaSetupDesk.exe"},
};

class JSFuncTest : public CJSFuncObjectTest
{
protected:
    HRESULT Call(Method method, const wchar_t* command)
    {
        comkit::CBstr text(command);
        return (m_spFunc.Get()->*method)(text.Get());
    }
};

TEST_F(JSFuncTest, PassesToolCommandAndModeFromTheInstallFolder)
{
    // The folder as a script writes it, and as the installer writes it (its
    // folder properties end in a separator): the same folder either way.
    const std::string kFolderForms[] = {RecordingFolder(), RecordingFolder() + "\\"};
    for (const std::string& folder : kFolderForms) {
        DeleteFileA(RecordFile().c_str());
        CSuiteKey::SetPath(folder);
        for (const MethodCase& m : kMethods) {
            SetCurrentDirectoryA(StartFolder().c_str());
            EXPECT_EQ(S_OK, Call(m.method, L"http://media.example/ring.mp3 -q")) << folder << ", " << m.name;
            EXPECT_TRUE(SamePath(DirAfterLibraryCall(), CurrentDir())) << folder << ", " << m.name << ": "
                                                                       << CurrentDir();
        }
        const std::vector<CRecordedCall> calls = ReadRecord();
        ASSERT_EQ(2u, calls.size()) << folder;
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(folder + ", " + kMethods[i].name);
            EXPECT_EQ(kMethods[i].tool, calls[i].m_strTool);
            EXPECT_EQ(Hex("http://media.example/ring.mp3 -q"), calls[i].m_strCommandHex);
            EXPECT_EQ("2", calls[i].m_strMode);
            // The suite library runs with the install folder current.
            EXPECT_TRUE(SamePath(RecordingFolder(), calls[i].m_strCurrentDir)) << calls[i].m_strCurrentDir;
        }
    }
    // The library stays loaded after the calls, loaded once whatever form
    // of the folder named it; the 64-bit object never loads it itself.
    EXPECT_EQ(!kLibraryInHelper, GetModuleHandleA((RecordingFolder() + "\\TesviaPublicFunc.dll").c_str()) != nullptr);
}

TEST_F(JSFuncTest, PassesEmptyTextAndNullCommandsAsSuch)
{
    CSuiteKey::SetPath(RecordingFolder());
    comkit::CBstr empty;
    // SysAllocStringLen with length 0 yields a real, non-null BSTR with no characters. That
    // differs from a null BSTR, and the test needs both kinds to show that the suite receives them
    // as different things.
    empty.Reset(SysAllocStringLen(L"", 0));
    ASSERT_NE(nullptr, empty.Get());
    EXPECT_EQ(S_OK, m_spFunc->TesviaDownLoad(empty.Get()));
    EXPECT_EQ(S_OK, m_spFunc->TesviaInstallApp(nullptr));
    const std::vector<CRecordedCall> calls = ReadRecord();
    ASSERT_EQ(2u, calls.size());
    // An empty command is recorded as no hex digits, while a null pointer is recorded as the word
    // NULL, so the two cannot be confused in the record.
    EXPECT_EQ("", calls[0].m_strCommandHex);
    EXPECT_EQ("NULL", calls[1].m_strCommandHex);
}

// Characters the ANSI code page lacks become its default character; no
// best-fit look-alike may appear, least of all a quote or a backslash that
// the suite's command line would read as syntax.
TEST_F(JSFuncTest, ConvertsTheCommandToTheAnsiCodePage)
{
    // One row per code page the test knows: the exact bytes the suite library must receive for the
    // same wide command.
    struct Expected
    {
        UINT codePage;
        const char* bytes;
    };
    // "café", CJK U+4E2D, A with macron, full-width quotation mark, full-width
    // reverse solidus.
    const wchar_t* command = L"caf\u00e9 \u4e2d \u0100 \uff02 \uff3c";
    // Under 1252 only the é has a byte, E9, and the other four characters each become '?'. Under
    // 936 the é, the CJK character and both full-width signs have two-byte forms, so only the A
    // with macron becomes '?'. A plain quote, backslash or 'A' in the result would be a best-fit
    // substitution and fails the comparison.
    const Expected kExpected[] = {
        {1252, "caf\xe9 ? ? ? ?"},
        {936, "caf\xa8\xa6 \xd6\xd0 ? \xa3\xa2 \xa3\xdc"},
    };
    const Expected* expected = nullptr;
    for (const Expected& e : kExpected)
        if (e.codePage == GetACP())
            expected = &e;
    // The right bytes depend on the machine's ANSI code page, so a system with neither 1252 nor
    // 936 skips the test instead of failing on a guess.
    if (!expected)
        GTEST_SKIP() << "no expectation for ANSI code page " << GetACP();

    CSuiteKey::SetPath(RecordingFolder());
    EXPECT_EQ(S_OK, Call(&ITesviaJSFunc::TesviaDownLoad, command));
    const std::vector<CRecordedCall> calls = ReadRecord();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(Hex(expected->bytes), calls[0].m_strCommandHex);
}

// How the install folder comes out of the registry decides whether the
// methods go on to enter it. Where they stop early, the current directory
// must be untouched; once they entered it, it ends as the system directory.
TEST_F(JSFuncTest, InstallFolderValueDecidesHowFarTheStepsGo)
{
    enum Ends { UNCHANGED, SYSTEM_DIR };
    struct PathCase
    {
        const char* what;
        bool keyExists;
        DWORD type;
        std::string data;  // stored bytes, terminator included where wanted
        HRESULT result;
        Ends currentDir;
    };
    const std::string longest(260 - sizeof "\\TesviaPublicFunc.dll", 'a');
    const std::string drive = "C:\\";
    // Ways to name the recording library's folder that depend on the current
    // directory (StartFolder(), its sibling): each would load it.
    const std::string current = CurrentDir();
    const std::string relative = "..\\web";
    const std::string driveRelative = current.substr(0, 2) + relative;
    const std::string rootRelative = RecordingFolder().substr(2);
    const PathCase kCases[] = {
        {"relative folder", true, REG_SZ, relative + '\0', S_FALSE, UNCHANGED},
        {"drive-relative folder", true, REG_SZ, driveRelative + '\0', S_FALSE, UNCHANGED},
        {"root-relative folder", true, REG_SZ, rootRelative + '\0', S_FALSE, UNCHANGED},
        {"folder name only", true, REG_SZ, std::string("web-start") + '\0', S_FALSE, UNCHANGED},
        {"key missing", false, REG_SZ, "", S_FALSE, UNCHANGED},
        {"value missing", true, REG_NONE, "", S_FALSE, UNCHANGED},
        {"empty folder", true, REG_SZ, std::string(1, '\0'), S_FALSE, UNCHANGED},
        {"not a string", true, REG_DWORD, std::string("\x01\x00\x00\x00", 4), S_FALSE, UNCHANGED},
        {"longer than the buffer", true, REG_SZ, std::string(300, 'a') + '\0', S_FALSE, UNCHANGED},
        {"fills the buffer without terminator", true, REG_SZ, std::string(260, 'a'), S_FALSE, UNCHANGED},
        {"no room for the library name", true, REG_SZ, drive + longest.substr(drive.size() - 1) + '\0', S_FALSE,
         UNCHANGED},
        {"just room for the library name", true, REG_SZ, drive + longest.substr(drive.size()) + '\0', S_FALSE,
         SYSTEM_DIR},
        // The installer's form: the trailing separator is not counted twice.
        {"just room, ending in a separator", true, REG_SZ, drive + longest.substr(drive.size()) + "\\" + '\0',
         S_FALSE, SYSTEM_DIR},
        {"folder without the library", true, REG_SZ, EmptyFolder() + '\0', S_FALSE, SYSTEM_DIR},
        {"library without the export", true, REG_SZ, NoExportFolder() + '\0', S_OK, SYSTEM_DIR},
        // The text ends at its first zero, as the registry tools show it.
        {"folder, a zero, then another folder", true, REG_SZ, NoExportFolder() + '\0' + RecordingFolder() + '\0',
         S_OK, SYSTEM_DIR},
        {"a zero, then a folder", true, REG_SZ, '\0' + RecordingFolder() + '\0', S_FALSE, UNCHANGED},
    };
    for (const PathCase& c : kCases) {
        for (const MethodCase& m : kMethods) {
            CSuiteKey::Remove();
            if (c.keyExists) {
                comkit::CRegKey key;
                ASSERT_EQ(ERROR_SUCCESS, CSuiteKey::Create(key));
                if (c.type != REG_NONE)
                    CSuiteKey::SetValue("Path", c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
            }
            ASSERT_TRUE(SetCurrentDirectoryA(StartFolder().c_str()));
            EXPECT_EQ(c.result, Call(m.method, L"cmd")) << c.what << ", " << m.name;
            const std::string expectedDir = c.currentDir == UNCHANGED ? StartFolder() : DirAfterLibraryCall();
            EXPECT_TRUE(SamePath(expectedDir, CurrentDir())) << c.what << ", " << m.name << ": " << CurrentDir();
        }
    }
    EXPECT_TRUE(ReadRecord().empty());
}

// "Path" and the library below it are read as UTF-16: an install folder
// whose name the ANSI code page lacks (a full-width '#' outside code pages
// 932/936/949/950) is entered and loaded from as it is, never as the
// ASCII look-alike folder.
TEST_F(JSFuncTest, InstallFolderOutsideTheCodePageIsUsedAsItIs)
{
    const std::wstring bin = testsupport::ProgramFolderW();
    const std::wstring folder = bin + L"\\testkit\\web\uff03wide";
    const std::wstring lookAlike = bin + L"\\testkit\\web#wide";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(lookAlike.c_str(), nullptr);
    const std::wstring library = testsupport::WideAscii(RecordingFolder()) + L"\\TesviaPublicFunc.dll";
    ASSERT_TRUE(CopyFileW(library.c_str(), (folder + L"\\TesviaPublicFunc.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(library.c_str(), (lookAlike + L"\\TesviaPublicFunc.dll").c_str(), FALSE));
    DeleteFileW((folder + L"\\TesviaPublicFunc.calls").c_str());
    DeleteFileW((lookAlike + L"\\TesviaPublicFunc.calls").c_str());
    {
        comkit::CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, CSuiteKey::Create(key));
        ASSERT_EQ(ERROR_SUCCESS, key.SetString(L"Path", folder.c_str()));
    }
    EXPECT_EQ(S_OK, Call(&ITesviaJSFunc::TesviaDownLoad, L"cmd"));
    const std::string record = testsupport::ReadFileW(folder + L"\\TesviaPublicFunc.calls");
    EXPECT_EQ(0u, record.find("TesviaFetch.exe\t" + Hex("cmd") + "\t2\t")) << record;
    EXPECT_EQ("", testsupport::ReadFileW(lookAlike + L"\\TesviaPublicFunc.calls"));
}

TEST_F(JSFuncTest, SafetyOptionsAreBothOptionsOnEveryInterface)
{
    comkit::CComPtr<IObjectSafety> safety;
    ASSERT_EQ(S_OK, m_spFunc->QueryInterface(IID_IObjectSafety, safety.ReceiveVoid()));
    const DWORD both = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

    const struct
    {
        const char* name;
        const IID* iid;
    } kOwn[] = {{"IDispatch", &IID_IDispatch},
                {"ITesviaJSFunc", &IID_ITesviaJSFunc},
                {"IUnknown", &IID_IUnknown},
                {"IObjectSafety", &IID_IObjectSafety},
                {"ISupportErrorInfo", &IID_ISupportErrorInfo},
                {"IObjectWithSite", &IID_IObjectWithSite}};
    for (const auto& own : kOwn) {
        SCOPED_TRACE(own.name);
        // Starting values differ from the expected answers, so a call that returned S_OK without
        // writing its outputs would be caught.
        DWORD supported = 0, enabled = 99;
        EXPECT_EQ(S_OK, safety->GetInterfaceSafetyOptions(*own.iid, &supported, &enabled));
        EXPECT_EQ(both, supported);
        EXPECT_EQ(0u, enabled);
    }
    // On an unknown interface the supported mask must be cleared to 0, not left at 99. The enabled
    // value is not checked for this case.
    DWORD supported = 99, enabled = 99;
    EXPECT_EQ(E_NOINTERFACE, safety->GetInterfaceSafetyOptions(IID_IPersist, &supported, &enabled));
    EXPECT_EQ(0u, supported);
    EXPECT_EQ(E_POINTER, safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled));

    struct SetCase
    {
        DWORD mask, options;
        HRESULT result;
        DWORD enabledAfter;
    };
    // The rows run in order on one object and each builds on the state before it. The mask picks
    // the bits to change and the options give their new values: from both (3), mask 1 with options
    // 0 leaves 2. A mask with an unsupported bit fails and changes nothing, so 2 also survives the
    // next two rows until the last one clears it.
    const SetCase kSets[] = {
        {INTERFACESAFE_FOR_UNTRUSTED_CALLER, INTERFACESAFE_FOR_UNTRUSTED_CALLER, S_OK,
         INTERFACESAFE_FOR_UNTRUSTED_CALLER},
        {both, both, S_OK, both},
        {INTERFACESAFE_FOR_UNTRUSTED_CALLER, 0, S_OK, INTERFACESAFE_FOR_UNTRUSTED_DATA},
        {both | 0x4, both, E_FAIL, INTERFACESAFE_FOR_UNTRUSTED_DATA},
        {0x10, 0x10, E_FAIL, INTERFACESAFE_FOR_UNTRUSTED_DATA},
        {both, 0, S_OK, 0},
    };
    for (const SetCase& s : kSets) {
        EXPECT_EQ(s.result, safety->SetInterfaceSafetyOptions(IID_IDispatch, s.mask, s.options))
            << s.mask << "/" << s.options;
        DWORD sup = 0, en = 0;
        // Options are set through IDispatch but read back through ITesviaJSFunc, which shows that
        // the object keeps one set for its interfaces and not one for each.
        ASSERT_EQ(S_OK, safety->GetInterfaceSafetyOptions(IID_ITesviaJSFunc, &sup, &en));
        EXPECT_EQ(s.enabledAfter, en) << s.mask << "/" << s.options;
    }
    EXPECT_EQ(E_NOINTERFACE, safety->SetInterfaceSafetyOptions(IID_IPersist, both, both));

    // The recorded options change nothing about the methods.
    ASSERT_EQ(S_OK, safety->SetInterfaceSafetyOptions(IID_IDispatch, both, both));
    CSuiteKey::SetPath(RecordingFolder());
    EXPECT_EQ(S_OK, Call(&ITesviaJSFunc::TesviaDownLoad, L"x"));
    EXPECT_EQ(1u, ReadRecord().size());
}

TEST_F(JSFuncTest, ErrorInformationIsSupportedForTheDualInterfaceOnly)
{
    comkit::CComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(S_OK, m_spFunc->QueryInterface(IID_ISupportErrorInfo, info.ReceiveVoid()));
    EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_ITesviaJSFunc));
    // S_FALSE is the answer for an interface without rich error information. The object does
    // implement IDispatch, so this is not a test of whether the interface exists.
    EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IDispatch));
    EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IObjectSafety));
}

TEST_F(JSFuncTest, DispatchNamesTheMethodsFromTheTypeLibrary)
{
    comkit::CComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, m_spFunc->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid()));
    // The second name is all lower case on purpose: lookup by name must ignore case, as scripts
    // may spell it differently. Position gives the expected DISPID, 1 for the first name and 2 for
    // the second.
    const wchar_t* names[] = {L"TesviaDownLoad", L"tesviainstallapp"};
    for (DISPID expected = 1; expected <= 2; ++expected) {
        SCOPED_TRACE(::testing::Message() << "DISPID " << expected);
        LPOLESTR name = const_cast<LPOLESTR>(names[expected - 1]);
        DISPID id = 0;
        EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
        EXPECT_EQ(expected, id);
    }

    CSuiteKey::SetPath(RecordingFolder());
    comkit::CBstr text(L"through Invoke");
    VARIANTARG arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    // The variant borrows the BSTR that text owns. Calling VariantClear on it as well would free
    // the string twice.
    arg.bstrVal = text.Get();
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    // DISPID 2 is the install method, so the record must show TesviaSetupDesk.exe. The call passes
    // one positional argument and no named ones.
    EXPECT_EQ(S_OK, dispatch->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                     nullptr, nullptr));
    const std::vector<CRecordedCall> calls = ReadRecord();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("TesviaSetupDesk.exe", calls[0].m_strTool);
    EXPECT_EQ(Hex("through Invoke"), calls[0].m_strCommandHex);
}

// A minimal controlling unknown that counts the calls delegated to it.
class COuter : public IUnknown
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        ++m_iQueries;
        // The outer object answers for IUnknown itself, which gives the aggregate a single COM
        // identity. Other interfaces are passed to the inner object's own unknown.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return m_spInner ? m_spInner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_lRefs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_lRefs; }

    // This is the inner object's non-delegating unknown, obtained at creation. Holding it here
    // keeps the inner object alive without adding to the outer count.
    comkit::CComPtr<IUnknown> m_spInner;
    long m_lRefs = 1;
    int m_iQueries = 0;
};

TEST_F(JSFuncTest, AggregatesUnderAnOuterObject)
{
    COuter outer;
    void* raw = nullptr;
    // COM rules let an aggregated object be created only through IUnknown, so asking for another
    // interface is refused and the output must be null.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CreateObject(&outer, IID_ITesviaJSFunc, &raw));
    EXPECT_EQ(nullptr, raw);

    ASSERT_EQ(S_OK, CreateObject(&outer, IID_IUnknown, outer.m_spInner.ReceiveVoid()));
    ITesviaJSFunc* func = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_ITesviaJSFunc, reinterpret_cast<void**>(&func)));
    // The interface's IUnknown methods go to the outer object.
    const long before = outer.m_lRefs;
    func->AddRef();
    EXPECT_EQ(before + 1, outer.m_lRefs);
    func->Release();
    IUnknown* back = nullptr;
    const int queries = outer.m_iQueries;
    // Asking the inner interface for IUnknown must come back to the outer object: the same
    // pointer, and exactly one more query counted there.
    ASSERT_EQ(S_OK, func->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), back);
    EXPECT_EQ(queries + 1, outer.m_iQueries);
    back->Release();
    func->Release();
    // The inner object is released while the outer one is still whole, so any call it makes to its
    // controlling unknown on the way out reaches a live object.
    outer.m_spInner.Reset();
}

TEST_F(JSFuncTest, ModuleCanUnloadOnlyWhenNothingIsAlive)
{
    // The object made in SetUp is still held, which alone must keep the module loaded.
    EXPECT_EQ(S_FALSE, CanUnloadNow());
    m_spFunc.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow());

    comkit::CComPtr<IClassFactory> factory;
    DllGetClassObjectFn get =
        reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(ServerModule(), "DllGetClassObject"));
    ASSERT_EQ(S_OK, get(CLSID_TesviaJSFunc, IID_IClassFactory, factory.ReceiveVoid()));
    // The lock is counted by the module and not by the factory, so it outlasts the factory
    // released on the next line and is undone below through a second one. Each LockServer(TRUE)
    // needs its matching FALSE, or the module would stay locked for later tests in this process.
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow());
    ASSERT_EQ(S_OK, get(CLSID_TesviaJSFunc, IID_IClassFactory, factory.ReceiveVoid()));
    ASSERT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow());

    void* raw = nullptr;
    // An interface ID is passed where a class ID belongs, so the server must say that it has no
    // such class.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, get(IID_ITesviaJSFunc, IID_IClassFactory, &raw));
}

} // namespace
