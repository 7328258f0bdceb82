// The handler as Explorer drives it: real COM activation of the registered
// copy, the shell's data object for real files, a real popup menu, tools
// started through InvokeCommand.
#include "ShellExtFixture.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <map>

using namespace shellexttest;

namespace {

// Drives the registered handler through a COM client and checks its menu items, the tools it
// starts, its verb strings, lifetime, aggregation and type library. A typical test calls CreateFor
// with file names, fills a popup menu through QueryContextMenu, invokes an item by its offset, and
// calls WaitForTool before it reads the record that the tool left. Offsets count from the
// handler's first item, so the item order checked in the menu test is what the invoke tests rely
// on. Captions are keyed by number for the case tables and compared exactly, including single and
// double spaces.
const std::map<unsigned, std::wstring> kCaptions = {
    {101, L"使用 Quillo  制作手機動畫"},
    {102, L"使用  Quillo  制作手機壁紙"},
    {103, L"使用  Quillo  制作手機主題"},
    {104, L"使用  Quillo  復制到設備"},
    {105, L"使用  Quillo  視頻轉碼"},
    {106, L"使用  Quillo  轉碼到設備"},
    {107, L"使用  Quillo  抽取mp3"},
    {108, L"使用  Quillo  制作手機鈴聲"},
    {109, L"使用  Quillo  轉換成mp3"},
    {110, L"使用  Quillo  制作jar、umd電子書"},
    {111, L"使用  Quillo  安裝到設備"},
    {112, L"使用  Quillo  安裝到iPhone"},
    {113, L"使用 Quillo 視頻剪切"},
};

// Items already in the menu before the handler adds its own.
const int kPrefilled = 4;

HMENU PrefilledMenu()
{
    HMENU hMenu = ::CreatePopupMenu();
    // The ids 9000 to 9003 lie well away from the handler's ids, which start at 300 in the menu
    // test, so an item's id tells who added it.
    for (int i = 0; i < kPrefilled; ++i)
        ::AppendMenuW(hMenu, MF_STRING, 9000 + i, (L"existing " + std::to_wstring(i)).c_str());
    return hMenu;
}

// Owns a menu the way Explorer does: destroyed before the handler goes.
class CMenu {
public:
    explicit CMenu(HMENU h) : m_h(h) {}
    ~CMenu() { ::DestroyMenu(m_h); }
    // A copy would destroy the same menu a second time.
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    HMENU Get() const { return m_h; }

private:
    HMENU m_h;
};

class HandlerTest : public ShellExtTest {
protected:
    // DllCanUnloadNow of the copy COM loaded into this process.
    HRESULT CanUnloadNow() const
    {
        // GetModuleHandle takes no reference, so asking the question does not itself keep the DLL
        // loaded. E_FAIL stands for a DLL or export that was not found, distinct from the S_OK and
        // S_FALSE that the tests compare with.
        HMODULE h = ::GetModuleHandleA(m_strDll.c_str());
        if (!h)
            return E_FAIL;
        auto pfn = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(::GetProcAddress(h, "DllCanUnloadNow"));
        return pfn ? pfn() : E_FAIL;
    }

    // Builds the exact command line a tool should record: the quoted tool path, the parameter,
    // then each full file path followed by a bar, the last one too. The install suffix comes after
    // that final bar, so game.jar ends in "game.jar|-install".
    std::string Expected(const char* pszTool, const std::vector<std::string>& vNames, bool bInstall) const
    {
        std::string s = "\"" + m_strRun + "\\" + pszTool + "\" #v RunParam=";
        for (const std::string& n : vNames)
            s += m_strFiles + "\\" + n + "|";
        return bInstall ? s + "-install" : s;
    }
};

TEST_F(HandlerTest, MenuItemsOfTheFirstFilesClass)
{
    struct Case {
        std::vector<std::string> vNames;
        std::vector<unsigned> vCaptions;
    };
    // Captions are listed in menu order. The pair a.mp3 and b.jpg expects the items for an mp3,
    // not those for a picture, because the first file decides; the last three names expect no
    // items at all.
    const Case cases[] = {
        {{"Photo.JPG"}, {101, 102, 103, 104}},
        {{"clip.wmv"}, {105, 106, 107, 104, 108, 113}},
        {{"song.asf"}, {107, 108, 104}},
        {{"movie.3g2"}, {105, 106, 104}},
        {{"a.mp3", "b.jpg"}, {108, 104}},
        {{"game.jar"}, {104, 111}},
        {{"shot.pxl"}, {112}},
        {{"notes.txt"}, {110, 104}},
        {{"readme.doc"}, {}},
        {{"archive.zip"}, {}},
        {{"NOEXTENSION"}, {}},
    };
    // Position 1 of four existing items leaves neighbours on both sides, so misplaced insertions
    // show.
    const UINT uPos = 1, uFirst = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vNames.front());
        CreateFor(c.vNames);
        CMenu menu(PrefilledMenu());
        const HRESULT hr = m_client.QueryContextMenu(menu.Get(), uPos, uFirst, 0x7FFF, CMF_NORMAL);
        EXPECT_TRUE(SUCCEEDED(hr));
        // The code part of a successful result carries the number of items added.
        EXPECT_EQ(c.vCaptions.size(), static_cast<std::size_t>(HRESULT_CODE(hr)));

        const std::vector<shellclient::CMenuItem> items = shellclient::ReadMenu(menu.Get());
        // This has to stop the test on a mismatch, because the loops below index items by the
        // expected count.
        ASSERT_EQ(kPrefilled + c.vCaptions.size(), items.size());
        // The item at the given position keeps its place too: the new ones are expected from index
        // 2 on.
        for (UINT p = 0; p <= uPos; ++p)
            EXPECT_EQ(9000 + p, items[p].m_uId) << "items above the first position stay";
        // With no items added, index uPos + 1 holds an existing item, so its bitmap must not be
        // taken as the mark.
        HBITMAP hMark = c.vCaptions.empty() ? nullptr : items[uPos + 1].m_hbmpChecked;
        for (std::size_t k = 0; k < c.vCaptions.size(); ++k) {
            const shellclient::CMenuItem& item = items[uPos + 1 + k];
            // Ids run on from uFirst without gaps: the six items for clip.wmv get 300 to 305.
            EXPECT_EQ(uFirst + k, item.m_uId);
            EXPECT_EQ(kCaptions.at(c.vCaptions[k]), item.m_strCaption) << "item " << k;
            EXPECT_NE(nullptr, item.m_hbmpChecked);
            EXPECT_EQ(hMark, item.m_hbmpChecked) << "one bitmap for every item";
            EXPECT_EQ(hMark, item.m_hbmpUnchecked);
        }
        // Photo.JPG adds four items at indexes 2 to 5, so index 6 must hold the item that was at
        // 2: 9000 + 6 - 4 = 9002.
        for (std::size_t p = uPos + 1 + c.vCaptions.size(); p < items.size(); ++p)
            EXPECT_EQ(9000 + p - c.vCaptions.size(), items[p].m_uId) << "later items move down";
        m_client.Reset();
    }
}

TEST_F(HandlerTest, FlagsDecideWhetherItemsAreAdded)
{
    struct Case {
        UINT uFlags;
        unsigned uCount;
    };
    // CMF_DEFAULTONLY and CMF_NOVERBS suppress the items on their own or together, but the cases
    // that add CMF_VERBSONLY to the first or CMF_EXPLORE to the second get all four again. The
    // remaining flags change nothing here.
    const Case cases[] = {
        {CMF_NORMAL, 4},
        {CMF_DEFAULTONLY, 0},
        {CMF_VERBSONLY, 4},
        {CMF_EXPLORE, 4},
        {CMF_NOVERBS, 0},
        {CMF_DEFAULTONLY | CMF_NOVERBS, 0},
        {CMF_DEFAULTONLY | CMF_VERBSONLY, 4},
        {CMF_NOVERBS | CMF_EXPLORE, 4},
        {CMF_CANRENAME, 4},
        {CMF_EXTENDEDVERBS | CMF_DEFAULTONLY, 0},
    };
    // One handler serves all the cases, so a query that adds nothing must not affect the next one.
    CreateFor({"a.png"});
    for (const Case& c : cases) {
        // A new, empty menu for each case makes the menu's item count equal to the number added.
        CMenu menu(::CreatePopupMenu());
        const HRESULT hr = m_client.QueryContextMenu(menu.Get(), 0, 1, 0x7FFF, c.uFlags);
        EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << c.uFlags;
        EXPECT_EQ(c.uCount, static_cast<unsigned>(HRESULT_CODE(hr))) << std::hex << c.uFlags;
        EXPECT_EQ(static_cast<int>(c.uCount), ::GetMenuItemCount(menu.Get())) << std::hex << c.uFlags;
    }
}

TEST_F(HandlerTest, CommandIdsStayInsideTheGivenRange)
{
    CreateFor({"clip.wmv"});
    CMenu menu(::CreatePopupMenu());
    // The last id is inclusive: 100 to 102 has room for three of the six items that clip.wmv would
    // otherwise get, and the rest are left out.
    const HRESULT hr = m_client.QueryContextMenu(menu.Get(), 0, 100, 102, CMF_NORMAL);
    EXPECT_EQ(3, HRESULT_CODE(hr));
    const std::vector<shellclient::CMenuItem> items = shellclient::ReadMenu(menu.Get());
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(102u, items.back().m_uId);
}

TEST_F(HandlerTest, InvokeStartsTheItemsToolWithEverySelectedFile)
{
    struct Case {
        std::vector<std::string> vNames;
        UINT uOffset;
        const char* pszTool;
        bool bInstall;
    };
    // Offsets follow the menu order: for game.jar, 0 is caption 104 and 1 is caption 111. Both
    // start the same tool, and only the second passes the install suffix.
    const Case cases[] = {
        {{"game.jar"}, 1, "TesviaSync.exe", true},
        {{"game.jar"}, 0, "TesviaSync.exe", false},
        {{"a.jpg", "b.png"}, 1, "TesviaBackdrop.exe", false},
        {{"a.jpg"}, 0, "TesviaMotion.exe", false},
        {{"clip.wmv"}, 5, "TesviaStreamTrim.exe", false},
        {{"a.mp3", "b.avi"}, 0, "TesviaTone.exe", false},
        {{"my song.mp3"}, 1, "TesviaSync.exe", false},
        {{"shot.pxl", "other.jpg"}, 0, "TesviaSync.exe", true},
        {{"x.wav"}, 0, "TesviaAudioOut.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vNames.front() + " item " + std::to_string(c.uOffset));
        CreateFor(c.vNames);
        CMenu menu(::CreatePopupMenu());
        m_client.QueryContextMenu(menu.Get(), 0, 1, 0x7FFF, CMF_NORMAL);
        ::DeleteFileA(Record(c.pszTool).c_str());
        // The tool's earlier record was deleted just above, so the text read below cannot be left
        // over from a previous case that used the same tool.
        EXPECT_EQ(S_OK, m_client.InvokeOffset(c.uOffset));
        // InvokeOffset returns without promising that the tool has written its record, so the test
        // waits before reading it.
        ASSERT_TRUE(WaitForTool());
        EXPECT_EQ(Expected(c.pszTool, c.vNames, c.bInstall), testsupport::ReadFile(Record(c.pszTool)));
        m_client.Reset();
    }
}

TEST_F(HandlerTest, TextVerbsAndOffsetsOutsideTheClassStartNothing)
{
    struct Case {
        const char* pszName;
        UINT uOffset;      // used when pszVerb is null
        const char* pszVerb;
    };
    // The offsets for clip.wmv and shot.pxl are the first ones past their items, which number six
    // and one. The text verbs include the handler's own name, which GetCommandString returns but
    // which must not start a tool.
    const Case cases[] = {
        {"x.avi", 5, nullptr},
        {"clip.wmv", 6, nullptr},
        {"shot.pxl", 1, nullptr},
        {"a.jpg", 0xFFFF, nullptr},
        {"a.jpg", 0, "open"},
        {"a.jpg", 0, "TesviaSysExt"},
        {"readme.doc", 0, nullptr},
        {"NOEXTENSION", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " " + (c.pszVerb ? c.pszVerb : std::to_string(c.uOffset)));
        CreateFor({c.pszName});
        // When nothing should start there is no tool to wait for, so the count is compared before
        // and after the call.
        const DWORD before = ProcessesStarted();
        // A request that matches no item still returns S_OK; only the unchanged count shows that
        // it was ignored.
        EXPECT_EQ(S_OK, c.pszVerb ? m_client.InvokeVerb(c.pszVerb) : m_client.InvokeOffset(c.uOffset));
        EXPECT_EQ(before, ProcessesStarted());
        m_client.Reset();
    }
}

// On 64-bit a verb string may lie where bits 16-31 of its address are clear;
// it is still a string, never menu offset 0.
TEST_F(HandlerTest, TextVerbAtAnAddressWithAClearSecondWordStartsNothing)
{
    if (sizeof(void*) < 8)
        GTEST_SKIP() << "every 32-bit address with a clear high word is an offset";
    void* const pWanted = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x300000000ULL));
    char* pVerb = static_cast<char*>(::VirtualAlloc(pWanted, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_EQ(pWanted, pVerb) << ::GetLastError();
    std::strcpy(pVerb, "open");
    CreateFor({"a.jpg"});
    CMenu menu(::CreatePopupMenu());
    m_client.QueryContextMenu(menu.Get(), 0, 1, 0x7FFF, CMF_NORMAL);
    const DWORD before = ProcessesStarted();
    EXPECT_EQ(S_OK, m_client.InvokeVerb(pVerb));
    EXPECT_EQ(before, ProcessesStarted());
    // The same file's offset 0 does start its tool, so the case above shows the verb's rule.
    EXPECT_EQ(S_OK, m_client.InvokeOffset(0));
    EXPECT_TRUE(WaitForTool());
    m_client.Reset();
    ::VirtualFree(pVerb, 0, MEM_RELEASE);
}

TEST_F(HandlerTest, MissingToolIsNoError)
{
    // Offset 1 of a jar normally starts this tool, so with the program gone the launch itself must
    // fail, and that failure must not reach the caller.
    ASSERT_TRUE(::DeleteFileA((m_strRun + "\\TesviaSync.exe").c_str()));
    CreateFor({"game.jar"});
    const DWORD before = ProcessesStarted();
    EXPECT_EQ(S_OK, m_client.InvokeOffset(1));
    EXPECT_EQ(before, ProcessesStarted());
}

TEST_F(HandlerTest, FullLengthPathsReachTheTool)
{
    // Longer than the 259 characters of a classic path buffer.
    const std::string longPath = "D:\\" + std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\clip of a long name.flv";
    // The length is 3 + 120 + 1 + 120 + 1 + 23 = 268 characters.
    ASSERT_GT(longPath.size(), 259u);
    // The paths come from a data object made here, so the test needs no such files on disk.
    CDropData data({Wide(longPath), L"D:\\second.avi"});
    ASSERT_EQ(S_OK, m_client.Create());
    ASSERT_EQ(S_OK, m_client.InitializeWith(&data));
    // No menu was filled before this call, so the offset must be resolved from the selection
    // alone, not from state left by QueryContextMenu.
    EXPECT_EQ(S_OK, m_client.InvokeOffset(5));
    ASSERT_TRUE(WaitForTool());
    EXPECT_EQ("\"" + m_strRun + "\\TesviaStreamTrim.exe\" #v RunParam=" + longPath + "|D:\\second.avi|",
              testsupport::ReadFile(Record("TesviaStreamTrim.exe")));
}

TEST_F(HandlerTest, FailedInitializeLeavesTheSelectionEmpty)
{
    CreateFor({"a.jpg"});
    // The handler already holds a.jpg. A failed Initialize must drop that selection, otherwise the
    // query and invoke below would still act on the old file.
    EXPECT_EQ(E_FAIL, m_client.InitializeWith(nullptr));
    CDropData none({}, false);
    EXPECT_EQ(E_FAIL, m_client.InitializeWith(&none));
    CMenu menu(::CreatePopupMenu());
    EXPECT_EQ(0, HRESULT_CODE(m_client.QueryContextMenu(menu.Get(), 0, 1, 0x7FFF, CMF_NORMAL)));
    const DWORD before = ProcessesStarted();
    EXPECT_EQ(S_OK, m_client.InvokeOffset(0));
    EXPECT_EQ(before, ProcessesStarted());

    // An empty list differs from a failed one only in the result: Initialize succeeds, and there
    // are still no items to add.
    CDropData empty({});
    EXPECT_EQ(S_OK, m_client.InitializeWith(&empty)) << "an empty list is a list";
    EXPECT_EQ(0, HRESULT_CODE(m_client.QueryContextMenu(menu.Get(), 0, 1, 0x7FFF, CMF_NORMAL)));
}

TEST_F(HandlerTest, GetCommandStringCopiesTheNameTruncated)
{
    struct Case {
        UINT uType;
        // The size includes the terminator. The name has 12 letters, so 13 takes it whole, 12 cuts
        // it to 11 letters, 1 leaves just the terminator and 0 writes nothing.
        UINT uCchMax;
        const char* pszExpected;  // null: the buffer stays untouched
    };
    // The wide requests hand in a buffer of uCchMax wide characters.
    const Case cases[] = {
        {GCS_VERBA, 64, "TesviaSysExt"},
        {GCS_HELPTEXTA, 64, "TesviaSysExt"},
        {GCS_VERBA, 13, "TesviaSysExt"},
        {GCS_VERBA, 12, "TesviaSysEx"},
        {GCS_HELPTEXTA, 8, "TesviaS"},
        {GCS_VERBA, 1, ""},
        {GCS_VERBA, 0, nullptr},
        {GCS_VALIDATEA, 64, nullptr},
        {GCS_VALIDATEW, 64, nullptr},
        {GCS_VERBW, 64, "TesviaSysExt"},
        {GCS_HELPTEXTW, 64, "TesviaSysExt"},
        {GCS_VERBW, 12, "TesviaSysEx"},
        {GCS_HELPTEXTW, 1, ""},
        {GCS_VERBW, 0, nullptr},
    };
    CreateFor({"a.jpg"});
    for (const Case& c : cases) {
        const bool bWide = (c.uType & GCS_UNICODE) != 0;
        // The name does not depend on the item: a.jpg has four items, so 500 is outside them and
        // still gets the same answer.
        for (UINT_PTR id : {UINT_PTR(0), UINT_PTR(3), UINT_PTR(500)}) {
            wchar_t buf[64];
            // Filling every byte makes any write visible, in narrow and wide view alike.
            std::memset(buf, '#', sizeof buf);
            // Two filler bytes of 0x23 read as the one wide character 0x2323.
            const wchar_t kUntouched = static_cast<wchar_t>(('#' << 8) | '#');
            EXPECT_EQ(S_OK, m_client.GetCommandString(id, c.uType, reinterpret_cast<char*>(buf), c.uCchMax));
            const std::size_t n = c.pszExpected ? std::strlen(c.pszExpected) : 0;
            if (!c.pszExpected) {
                EXPECT_EQ(kUntouched, buf[0]) << c.uType << "/" << c.uCchMax;
            } else if (bWide) {
                EXPECT_EQ(Wide(c.pszExpected), std::wstring(buf)) << c.uType << "/" << c.uCchMax;
                // The terminator sits at index n, so n + 1 is the first place that must keep its
                // filler: for a size of 12, n is 11 and index 12 is checked.
                EXPECT_EQ(kUntouched, buf[n + 1]) << "nothing past the terminator";
            } else {
                const char* narrow = reinterpret_cast<const char*>(buf);
                EXPECT_STREQ(c.pszExpected, narrow) << c.uType << "/" << c.uCchMax;
                EXPECT_EQ('#', narrow[n + 1]) << "nothing past the terminator";
            }
        }
    }
}

TEST_F(HandlerTest, DllCanUnloadNowWhileAHandlerLivesAndAfter)
{
    CreateFor({"a.jpg"});
    {
        CMenu menu(::CreatePopupMenu());
        m_client.QueryContextMenu(menu.Get(), 0, 1, 0x7FFF, CMF_NORMAL);
        EXPECT_EQ(S_FALSE, CanUnloadNow()) << "menu open, handler held";
    }
    m_client.Reset();
    // The answer covers the whole DLL, so an object still held from anywhere else in this process
    // would fail this too.
    EXPECT_EQ(S_OK, CanUnloadNow());

    comkit::CComPtr<IClassFactory> spFactory;
    ASSERT_EQ(S_OK, ::CoGetClassObject(Guid(kClsidText), CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                       spFactory.ReceiveVoid()));
    EXPECT_EQ(S_OK, spFactory->LockServer(TRUE));
    // The factory is released before the check, so that the lock alone has to keep the DLL in use.
    spFactory.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "a server lock";
    // The lock is undone through a newly obtained factory, so the lock count must belong to the
    // server and not to one factory object.
    ASSERT_EQ(S_OK, ::CoGetClassObject(Guid(kClsidText), CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                       spFactory.ReceiveVoid()));
    EXPECT_EQ(S_OK, spFactory->LockServer(FALSE));
    spFactory.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow());
}

// An outer object for aggregation: counts its references, exposes nothing
// of the inner object.
class COuter final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_ulRef; }
    // The object lives on the test's stack, so reaching zero must not delete it.
    STDMETHODIMP_(ULONG) Release() override { return --m_ulRef; }
    // Starts with the test's own reference, which makes 1 the value to return to.
    ULONG m_ulRef = 1;
};

TEST_F(HandlerTest, InterfacesAndAggregation)
{
    const GUID clsid = Guid(kClsidText);
    comkit::CComPtr<IUnknown> spUnk;
    ASSERT_EQ(S_OK, ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, spUnk.ReceiveVoid()));
    // A raw pointer, because the interface is asked for by GUID only; its reference is released by
    // hand after the comparison.
    void* pDual = nullptr;
    comkit::CComPtr<IDispatch> spDisp;
    comkit::CComPtr<IShellExtInit> spInit;
    comkit::CComPtr<IContextMenu> spMenu;
    comkit::CComPtr<IContextMenu2> spMenu2;
    ASSERT_EQ(S_OK, spUnk->QueryInterface(Guid(kIidText), &pDual));
    ASSERT_EQ(S_OK, spUnk.As(spDisp));
    EXPECT_EQ(pDual, static_cast<void*>(spDisp.Get())) << "IDispatch is the dual interface";
    static_cast<IUnknown*>(pDual)->Release();
    EXPECT_EQ(S_OK, spUnk.As(spInit));
    EXPECT_EQ(S_OK, spUnk.As(spMenu));
    EXPECT_EQ(E_NOINTERFACE, spUnk.As(spMenu2));
    comkit::CComPtr<IUnknown> spBack;
    ASSERT_EQ(S_OK, spMenu.As(spBack));
    // COM identity: asking for IUnknown through different interfaces of one object must give the
    // same pointer.
    EXPECT_EQ(spUnk.Get(), spBack.Get());

    // Declared before spInner, so it is destroyed after it if an assertion ends the test early.
    COuter outer;
    comkit::CComPtr<IUnknown> spInner;
    // An aggregated object must be created through IUnknown. The pointer received is the inner
    // object's own, which keeps its count apart from the outer object.
    ASSERT_EQ(S_OK, ::CoCreateInstance(clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, spInner.ReceiveVoid()));
    IContextMenu* pInnerMenu = nullptr;
    ASSERT_EQ(S_OK, spInner->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&pInnerMenu)));
    // One reference is the test's, the other belongs to pInnerMenu.
    EXPECT_EQ(2u, outer.m_ulRef) << "the aggregated interface counts on the outer object";
    IUnknown* pControlling = nullptr;
    // An interface of the inner object passes QueryInterface on to the outer one, so the IUnknown
    // it returns is the outer object's. That adds a third reference, and the two releases below
    // bring the count back to 1.
    ASSERT_EQ(S_OK, pInnerMenu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pControlling)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), pControlling);
    pControlling->Release();
    pInnerMenu->Release();
    EXPECT_EQ(1u, outer.m_ulRef);

    void* pv = nullptr;
    // Any first interface other than IUnknown must be refused when an outer object is given.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, ::CoCreateInstance(clsid, &outer, CLSCTX_INPROC_SERVER, IID_IContextMenu, &pv));
    // Each held reference has to go before the unload check; spMenu2 stayed empty because its
    // query was refused.
    spInner.Reset();
    spUnk.Reset();
    spDisp.Reset();
    spInit.Reset();
    spMenu.Reset();
    spBack.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(HandlerTest, DispatchThroughTheTypeLibrary)
{
    comkit::CComPtr<IDispatch> spDisp;
    ASSERT_EQ(S_OK, ::CoCreateInstance(Guid(kClsidText), nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                       spDisp.ReceiveVoid()));
    UINT uCount = 0;
    ASSERT_EQ(S_OK, spDisp->GetTypeInfoCount(&uCount));
    EXPECT_EQ(1u, uCount);
    comkit::CComPtr<ITypeInfo> spInfo;
    ASSERT_EQ(S_OK, spDisp->GetTypeInfo(0, 0, spInfo.Receive()));
    comkit::CBstr name;
    ASSERT_EQ(S_OK, spInfo->GetDocumentation(MEMBERID_NIL, name.Receive(), nullptr, nullptr, nullptr));
    EXPECT_STREQ(L"ITesviaShlExt", name.Get());
    // With a count of 1, index 0 is the only valid one.
    EXPECT_EQ(DISP_E_BADINDEX, spDisp->GetTypeInfo(1, 0, spInfo.Receive()));

    wchar_t szName[] = L"NoSuchMember";
    LPOLESTR names[] = {szName};
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, spDisp->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    wchar_t szQuery[] = L"QueryInterface";
    names[0] = szQuery;
    EXPECT_EQ(S_OK, spDisp->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << "the inherited methods are described";
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    ::VariantInit(&result);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, spDisp->Invoke(12345, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
    // Differs from the call above only in the interface id, which must be IID_NULL. The member id
    // is just as unknown, so this result shows that the interface id is checked first.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, spDisp->Invoke(12345, IID_IDispatch, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
}

TEST_F(HandlerTest, ShellClientProgramListsAndInvokes)
{
    const std::string a = MakeFile("a.jpg"), b = MakeFile("b.png");
    // The handles are made inheritable so that the child can write into the pipe.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE hRead = nullptr, hWrite = nullptr;
    ASSERT_TRUE(::CreatePipe(&hRead, &hWrite, &sa, 0));
    comkit::CHandle read(hRead), write(hWrite);
    ::SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = hWrite;
    si.hStdError = hWrite;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    std::string cmd = "\"" + testsupport::ProgramFolder() + "\\ShellClient.exe\" --pos 0 --first 7 --invoke 1 \"" + a +
                      "\" \"" + b + "\"";
    // CreateProcess takes a writable command line, so the text is copied into a buffer with its
    // own terminator.
    std::vector<char> buf(cmd.begin(), cmd.end());
    buf.push_back('\0');
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessA(nullptr, buf.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    comkit::CHandle process(pi.hProcess), thread(pi.hThread);
    // The parent's write end must be closed before reading. While it stayed open, the pipe would
    // keep a writer and the read loop would not end.
    write.Reset();
    std::string out;
    char chunk[512];
    DWORD got = 0;
    // The output is drained before waiting for the exit, since a child blocked on a full pipe
    // would never finish. The read fails once the last write end is closed.
    while (::ReadFile(hRead, chunk, sizeof chunk, &got, nullptr) && got > 0)
        out.append(chunk, got);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(pi.hProcess, 60000));
    // Starts as a failure, so an exit code that could not be read does not pass as success.
    DWORD code = 1;
    ::GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(0u, code) << out;
    EXPECT_NE(std::string::npos, out.find(std::string("handler ") + kClsidText)) << out;
    EXPECT_NE(std::string::npos, out.find("added 4")) << out;
    // With the first id 7, the item at offset 1 has id 8, and for a jpg its caption is number 102.
    EXPECT_NE(std::string::npos, out.find("item 1 id 8 mark yes " + shellclient::Utf8(kCaptions.at(102)))) << out;
    EXPECT_NE(std::string::npos, out.find("invoked 1 hr 0x00000000")) << out;
    ASSERT_TRUE(WaitForTool());
    // The first file picks the tool, but both files must be on its command line.
    EXPECT_EQ(Expected("TesviaBackdrop.exe", {"a.jpg", "b.png"}, false),
              testsupport::ReadFile(Record("TesviaBackdrop.exe")));
}

} // namespace
