// The site lock as a browser would meet it: TesviaJSFunc sited in fixture
// web pages (each way a site may lead to its page, and frames whose own
// document differs from the top-level page), in a site that is no web page
// (as a desktop script host sites it), with no site at all, and with hosts
// that clear or replace the site after a page, or while being asked for it.
#include "PageSites.h"
#include "WebObjectFixture.h"

#include <docobj.h>
#include <objsafe.h>
#include <ocidl.h>

#include <ostream>

using namespace pagesite;
using namespace webtest;

namespace {

// What happens between siting the object and calling it.
enum Afterwards
{
    KEEP_SITE,
    CLEAR_SITE,           // SetSite(NULL): the page removed the element and kept it
    SCRIPT_HOST_NEXT,     // SetSite with a site that is no page
    TRUSTED_PAGE_NEXT,    // SetSite with a listed page
    CLEARS_WHEN_SITED,    // the host clears the site while SetSite asks it for the page
    CLEARS_WHEN_CALLED,   // the host clears the site while a call asks it for the page
};

struct SiteCase
{
    const char* what;
    bool hasSite;
    CRoutes routes;
    Afterwards afterwards;
    const wchar_t* trustedSites;  // null: no "TrustedSites" value
    bool allowed;
    size_t trustedLength = 0;     // characters stored, zeros inside included; 0: up to the first
};

// Found by argument-dependent lookup, so it has to stay in the namespace of SiteCase. Without it
// GoogleTest prints the parameter as raw bytes.
void PrintTo(const SiteCase& c, std::ostream* os)
{
    *os << c.what;
}

// One exact host and one wildcard. rings.media.tesvia.example passes through the second entry,
// media.tesvia.example through neither, since the wildcard wants a label in front.
const wchar_t kTrusted[] = L"https://www.tesvia.example;https://*.media.tesvia.example";
const wchar_t kListed[] = L"https://www.tesvia.example/store/index.html";
const wchar_t kOther[] = L"https://pages.elsewhere.example/";

// Entries after a zero inside the stored value, which the registry tools do
// not show: a page of the hidden site, or of the hidden wildcard's domain,
// must stay locked out.
const wchar_t kHiddenSite[] = L"https://www.tesvia.example\0;https://pages.elsewhere.example";
const wchar_t kHiddenWildcard[] = L"https://www.tesvia.example\0;https://*.elsewhere.example";
const wchar_t kHiddenOnly[] = L"\0https://www.tesvia.example";
// The stored length of such a list: every character but the literal's end.
template <size_t N>
constexpr size_t Stored(const wchar_t (&)[N])
{
    return N - 1;
}

constexpr CRoutes Browser(CRoute r) { return {kNot, kNot, kNot, r}; }
constexpr CRoutes Container(CRoute r) { return {r, kNot, kNot, kNot}; }
constexpr CRoutes Dispatch(CRoute r) { return {kNot, r, kNot, kNot}; }
constexpr CRoutes Window(CRoute r) { return {kNot, kNot, r, kNot}; }

const SiteCase kSiteCases[] = {
    {"browser, listed host", true, Browser(Url(kListed)), KEEP_SITE, kTrusted, true},
    {"browser, listed subdomain", true, Browser(Url(L"https://rings.media.tesvia.example/a")), KEEP_SITE, kTrusted, true},
    {"browser, wildcard domain itself", true, Browser(Url(L"https://media.tesvia.example/")), KEEP_SITE, kTrusted, false},
    {"browser, other host", true, Browser(Url(kOther)), KEEP_SITE, kTrusted, false},
    {"browser, wrong scheme", true, Browser(Url(L"http://www.tesvia.example/")), KEEP_SITE, kTrusted, false},
    {"browser, URL not readable", true, Browser(Unreadable()), KEEP_SITE, kTrusted, false},
    {"browser, null URL", true, Browser(Url(nullptr)), KEEP_SITE, kTrusted, false},
    {"browser, empty URL", true, Browser(Url(L"")), KEEP_SITE, kTrusted, false},
    {"browser, about:blank", true, Browser(Url(L"about:blank")), KEEP_SITE, kTrusted, false},
    {"browser, no allow-list", true, Browser(Url(kListed)), KEEP_SITE, nullptr, false},
    {"browser, empty allow-list", true, Browser(Url(kListed)), KEEP_SITE, L"", false},
    {"browser, entry before a zero", true, Browser(Url(kListed)), KEEP_SITE, kHiddenSite, true,
     Stored(kHiddenSite)},
    {"browser, entry hidden after a zero", true, Browser(Url(kOther)), KEEP_SITE, kHiddenSite, false,
     Stored(kHiddenSite)},
    {"browser, wildcard hidden after a zero", true, Browser(Url(kOther)), KEEP_SITE, kHiddenWildcard, false,
     Stored(kHiddenWildcard)},
    {"browser, whole list after a leading zero", true, Browser(Url(kListed)), KEEP_SITE, kHiddenOnly, false,
     Stored(kHiddenOnly)},
    {"document, listed host", true, Container(Url(L"https://www.tesvia.example/x.html")), KEEP_SITE, kTrusted, true},
    {"document, other host", true, Container(Url(L"https://evil.example/x.html")), KEEP_SITE, kTrusted, false},
    {"document, URL not readable", true, Container(Unreadable()), KEEP_SITE, kTrusted, false},
    {"script engine site, listed document", true, Dispatch(Url(kListed)), KEEP_SITE, kTrusted, true},
    {"script engine site, other document", true, Dispatch(Url(kOther)), KEEP_SITE, kTrusted, false},
    {"script engine site, document URL not readable", true, Dispatch(Unreadable()), KEEP_SITE, kTrusted, false},
    {"window service, listed document", true, Window(Url(kListed)), KEEP_SITE, kTrusted, true},
    {"window service, other document", true, Window(Url(kOther)), KEEP_SITE, kTrusted, false},
    {"untrusted frame in a trusted page", true, {Url(kOther), kNot, kNot, Url(kListed)}, KEEP_SITE, kTrusted, false},
    {"untrusted script document in a trusted browser", true, {kNot, Url(kOther), kNot, Url(kListed)}, KEEP_SITE,
     kTrusted, false},
    {"untrusted window document in a trusted browser", true, {kNot, kNot, Url(kOther), Url(kListed)}, KEEP_SITE,
     kTrusted, false},
    {"trusted frame in another page", true, {Url(kListed), kNot, kNot, Url(kOther)}, KEEP_SITE, kTrusted, true},
    {"listed page, then site cleared", true, Browser(Url(kListed)), CLEAR_SITE, kTrusted, false},
    {"other page, then site cleared", true, Browser(Url(kOther)), CLEAR_SITE, kTrusted, false},
    {"document page, then script host site", true, Container(Url(kListed)), SCRIPT_HOST_NEXT, kTrusted, false},
    {"unreadable page, then site cleared", true, Browser(Unreadable()), CLEAR_SITE, kTrusted, false},
    {"host clears the site while sited", true, Browser(Url(kListed)), CLEARS_WHEN_SITED, kTrusted, false},
    {"host clears the site while called", true, kNoRoutes, CLEARS_WHEN_CALLED, kTrusted, false},
    {"listed page clears the site while called", true, Browser(Url(kListed)), CLEARS_WHEN_CALLED, kTrusted, false},
    {"script host site", true, kNoRoutes, KEEP_SITE, nullptr, true},
    {"script host site, then cleared", true, kNoRoutes, CLEAR_SITE, nullptr, true},
    {"script host site, then listed page", true, kNoRoutes, TRUSTED_PAGE_NEXT, kTrusted, true},
    {"no site", false, kNoRoutes, KEEP_SITE, nullptr, true},
};

// One process per case (ctest runs each instance alone), so a refused call
// can show that the suite library was never loaded.
class SiteLockTest : public CWebObjectTest, public ::testing::WithParamInterface<SiteCase>
{
};

TEST_P(SiteLockTest, RunsOnlyForListedPagesAndLeavesNoTraceOtherwise)
{
    const SiteCase& c = GetParam();
    CSuiteKey::SetPath(RecordingFolder());
    if (c.trustedSites)
        CSuiteKey::SetTrustedSites(c.trustedLength ? std::wstring(c.trustedSites, c.trustedLength)
                                                   : std::wstring(c.trustedSites));

    comkit::CComPtr<ITesviaJSFunc> func;
    ASSERT_EQ(S_OK, CreateObject(nullptr, IID_ITesviaJSFunc, func.ReceiveVoid()));
    comkit::CComPtr<IObjectWithSite> withSite;
    ASSERT_EQ(S_OK, func->QueryInterface(IID_IObjectWithSite, withSite.ReceiveVoid()));
    comkit::CComPtr<CFixtureSite> site;
    if (c.hasSite) {
        site.Attach(new CFixtureSite(c.routes));
        if (c.afterwards == CLEARS_WHEN_SITED)
            site->ClearOnAsk(withSite.Get());
        ASSERT_EQ(S_OK, withSite->SetSite(static_cast<IServiceProvider*>(site.Get())));
    }
    comkit::CComPtr<CFixtureSite> next;
    switch (c.afterwards) {
    case CLEAR_SITE:
        ASSERT_EQ(S_OK, withSite->SetSite(nullptr));
        break;
    case SCRIPT_HOST_NEXT:
    case TRUSTED_PAGE_NEXT:
        next.Attach(new CFixtureSite(c.afterwards == SCRIPT_HOST_NEXT ? kNoRoutes : Browser(Url(kListed))));
        ASSERT_EQ(S_OK, withSite->SetSite(static_cast<IServiceProvider*>(next.Get())));
        break;
    case CLEARS_WHEN_CALLED:
        site->ClearOnAsk(withSite.Get());
        break;
    default:
        break;
    }

    comkit::CBstr command(L"fetch ring.mp3");
    const HRESULT download = func->TesviaDownLoad(command.Get());
    const HRESULT install = func->TesviaInstallApp(command.Get());
    const std::vector<CRecordedCall> calls = ReadRecord();
    const bool loaded = GetModuleHandleA((RecordingFolder() + "\\TesviaPublicFunc.dll").c_str()) != nullptr;
    if (c.allowed) {
        EXPECT_EQ(S_OK, download);
        EXPECT_EQ(S_OK, install);
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ("TesviaFetch.exe", calls[0].m_strTool);
        EXPECT_EQ("TesviaSetupDesk.exe", calls[1].m_strTool);
        EXPECT_EQ(Hex("fetch ring.mp3"), calls[1].m_strCommandHex);
        EXPECT_TRUE(SamePath(DirAfterLibraryCall(), CurrentDir())) << CurrentDir();
    } else {
        EXPECT_EQ(E_ACCESSDENIED, download);
        EXPECT_EQ(E_ACCESSDENIED, install);
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(SamePath(StartFolder(), CurrentDir())) << CurrentDir();
    }
    if (site)
        site->ClearOnAsk(nullptr);
    ASSERT_EQ(S_OK, withSite->SetSite(nullptr));
}

// GoogleTest accepts letters, digits and underscores in an instance name, and the names must
// differ. Punctuation is dropped here, so "browser, null URL" becomes browsernullURL, and two
// labels that differ only in blanks or commas would collide.
std::string CaseName(const ::testing::TestParamInfo<SiteCase>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))
            name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sites, SiteLockTest, ::testing::ValuesIn(kSiteCases), CaseName);

class SiteTest : public CWebObjectTest
{
};

TEST_F(SiteTest, KeepsTheSiteUntilReplaced)
{
    comkit::CComPtr<IObjectWithSite> withSite;
    ASSERT_EQ(S_OK, CreateObject(nullptr, IID_IObjectWithSite, withSite.ReceiveVoid()));
    // A non-null start value, so that the null found below must have been written by GetSite on
    // its failure path.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_FAIL, withSite->GetSite(IID_IUnknown, &raw));
    EXPECT_EQ(nullptr, raw);

    comkit::CComPtr<IUnknown> site;
    site.Attach(static_cast<IServiceProvider*>(new CFixtureSite(kNoRoutes)));
    ASSERT_EQ(S_OK, withSite->SetSite(site.Get()));
    comkit::CComPtr<IServiceProvider> back;
    ASSERT_EQ(S_OK, withSite->GetSite(IID_IServiceProvider, back.ReceiveVoid()));
    comkit::CComPtr<IUnknown> backUnknown;
    ASSERT_EQ(S_OK, back->QueryInterface(IID_IUnknown, backUnknown.ReceiveVoid()));
    // COM identity is compared through IUnknown. site holds the IUnknown of the fixture's
    // IServiceProvider base, so the check relies on the fixture answering IID_IUnknown with that
    // same pointer.
    EXPECT_EQ(site.Get(), backUnknown.Get());
    EXPECT_EQ(E_NOINTERFACE, withSite->GetSite(IID_IOleClientSite, &raw));

    // A page site replacing the script host's site takes effect at once,
    // and clearing it afterwards does not open the lock again.
    comkit::CComPtr<IUnknown> page;
    page.Attach(static_cast<IServiceProvider*>(new CFixtureSite(Browser(Url(L"https://evil.example/")))));
    ASSERT_EQ(S_OK, withSite->SetSite(page.Get()));
    comkit::CComPtr<ITesviaJSFunc> func;
    ASSERT_EQ(S_OK, withSite->QueryInterface(IID_ITesviaJSFunc, func.ReceiveVoid()));
    // With the folder set, an unlocked call would reach the recording library; the empty record at
    // the end then shows that neither call did.
    CSuiteKey::SetPath(RecordingFolder());
    EXPECT_EQ(E_ACCESSDENIED, func->TesviaDownLoad(nullptr));
    ASSERT_EQ(S_OK, withSite->SetSite(nullptr));
    // GetSite is back to reporting no site, yet the next call is still refused: the object
    // remembers having been in a page separately from the site pointer.
    EXPECT_EQ(E_FAIL, withSite->GetSite(IID_IUnknown, &raw));
    EXPECT_EQ(E_ACCESSDENIED, func->TesviaDownLoad(nullptr));
    EXPECT_TRUE(ReadRecord().empty());
}

// The object sets no error object, so a call must not leave one that
// another object set on the thread before it: a client reading the error
// object after this object's result would show a stranger's text.
TEST_F(SiteTest, MethodsClearTheThreadsErrorObject)
{
    comkit::CComPtr<ITesviaJSFunc> func;
    ASSERT_EQ(S_OK, CreateObject(nullptr, IID_ITesviaJSFunc, func.ReceiveVoid()));
    comkit::CComPtr<IObjectWithSite> withSite;
    ASSERT_EQ(S_OK, func->QueryInterface(IID_IObjectWithSite, withSite.ReceiveVoid()));
    comkit::CComPtr<IObjectSafety> safety;
    ASSERT_EQ(S_OK, func->QueryInterface(IID_IObjectSafety, safety.ReceiveVoid()));
    comkit::CComPtr<IUnknown> page;
    page.Attach(static_cast<IServiceProvider*>(new CFixtureSite(Browser(Url(kOther)))));

    struct CallCase
    {
        const char* what;
        HRESULT expected;
        HRESULT (*call)(ITesviaJSFunc*, IObjectWithSite*, IObjectSafety*, IUnknown*);
    };
    // The order of the rows matters. The first runs unsited and without an install folder, hence
    // S_FALSE; SetSite then puts the object in an unlisted page, which is why the install call is
    // refused and why GetSite has something to return.
    const CallCase kCalls[] = {
        {"TesviaDownLoad without install folder", S_FALSE,
         [](ITesviaJSFunc* f, IObjectWithSite*, IObjectSafety*, IUnknown*) { return f->TesviaDownLoad(nullptr); }},
        {"SetSite", S_OK, [](ITesviaJSFunc*, IObjectWithSite* w, IObjectSafety*, IUnknown* p) { return w->SetSite(p); }},
        {"TesviaInstallApp refused", E_ACCESSDENIED,
         [](ITesviaJSFunc* f, IObjectWithSite*, IObjectSafety*, IUnknown*) { return f->TesviaInstallApp(nullptr); }},
        {"GetSite", S_OK,
         [](ITesviaJSFunc*, IObjectWithSite* w, IObjectSafety*, IUnknown*) {
             comkit::CComPtr<IUnknown> back;
             return w->GetSite(IID_IUnknown, back.ReceiveVoid());
         }},
        {"GetInterfaceSafetyOptions", E_NOINTERFACE,
         [](ITesviaJSFunc*, IObjectWithSite*, IObjectSafety* s, IUnknown*) {
             DWORD supported = 0, enabled = 0;
             return s->GetInterfaceSafetyOptions(IID_IOleClientSite, &supported, &enabled);
         }},
        {"SetInterfaceSafetyOptions", S_OK,
         [](ITesviaJSFunc*, IObjectWithSite*, IObjectSafety* s, IUnknown*) {
             return s->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                 INTERFACESAFE_FOR_UNTRUSTED_CALLER);
         }},
    };
    for (const CallCase& c : kCalls) {
        comkit::CComPtr<ICreateErrorInfo> create;
        ASSERT_EQ(S_OK, CreateErrorInfo(create.Receive()));
        ASSERT_EQ(S_OK, create->SetDescription(const_cast<LPOLESTR>(L"left by another object")));
        comkit::CComPtr<IErrorInfo> stale;
        ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, stale.ReceiveVoid()));
        ASSERT_EQ(S_OK, SetErrorInfo(0, stale.Get()));

        EXPECT_EQ(c.expected, c.call(func.Get(), withSite.Get(), safety.Get(), page.Get())) << c.what;
        comkit::CComPtr<IErrorInfo> after;
        // S_FALSE means the thread has no error object. Reading also removes one, so a failed row
        // cannot spoil the next.
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, after.Receive())) << c.what;
        EXPECT_EQ(nullptr, after.Get()) << c.what;
    }
    ASSERT_EQ(S_OK, withSite->SetSite(nullptr));
}

} // namespace
