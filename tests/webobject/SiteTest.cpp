// The site lock as a browser would meet it: TesviaJSFunc sited in fixture
// web pages (a service provider giving a web browser, or a client site whose
// container is an HTML document), in a site that is no web page (as a
// desktop script host sites it), and with no site at all.
#include "PageSites.h"
#include "WebObjectFixture.h"

#include <ocidl.h>

#include <ostream>

using namespace pagesite;
using namespace webtest;

namespace {

enum SiteKind { NO_SITE, BROWSER_PAGE, DOCUMENT_PAGE, SCRIPT_HOST };

struct SiteCase
{
    const char* what;
    SiteKind kind;
    CUrlAnswer answer;
    const wchar_t* trustedSites;  // null: no "TrustedSites" value
    bool allowed;
};

void PrintTo(const SiteCase& c, std::ostream* os)
{
    *os << c.what;
}

const wchar_t kTrusted[] = L"https://www.tesvia.example;https://*.media.tesvia.example";

const SiteCase kSiteCases[] = {
    {"browser, listed host", BROWSER_PAGE, {S_OK, L"https://www.tesvia.example/store/index.html"}, kTrusted, true},
    {"browser, listed subdomain", BROWSER_PAGE, {S_OK, L"https://rings.media.tesvia.example/a"}, kTrusted, true},
    {"browser, wildcard domain itself", BROWSER_PAGE, {S_OK, L"https://media.tesvia.example/"}, kTrusted, false},
    {"browser, other host", BROWSER_PAGE, {S_OK, L"https://pages.elsewhere.example/"}, kTrusted, false},
    {"browser, wrong scheme", BROWSER_PAGE, {S_OK, L"http://www.tesvia.example/"}, kTrusted, false},
    {"browser, URL not readable", BROWSER_PAGE, {E_FAIL, nullptr}, kTrusted, false},
    {"browser, null URL", BROWSER_PAGE, {S_OK, nullptr}, kTrusted, false},
    {"browser, empty URL", BROWSER_PAGE, {S_OK, L""}, kTrusted, false},
    {"browser, about:blank", BROWSER_PAGE, {S_OK, L"about:blank"}, kTrusted, false},
    {"browser, no allow-list", BROWSER_PAGE, {S_OK, L"https://www.tesvia.example/"}, nullptr, false},
    {"browser, empty allow-list", BROWSER_PAGE, {S_OK, L"https://www.tesvia.example/"}, L"", false},
    {"document, listed host", DOCUMENT_PAGE, {S_OK, L"https://www.tesvia.example/x.html"}, kTrusted, true},
    {"document, other host", DOCUMENT_PAGE, {S_OK, L"https://evil.example/x.html"}, kTrusted, false},
    {"document, URL not readable", DOCUMENT_PAGE, {E_FAIL, nullptr}, kTrusted, false},
    {"script host site", SCRIPT_HOST, {S_OK, nullptr}, nullptr, true},
    {"no site", NO_SITE, {S_OK, nullptr}, nullptr, true},
};

IUnknown* MakeSite(const SiteCase& c)
{
    switch (c.kind) {
    case BROWSER_PAGE:
        return new CFixtureServiceSite(true, c.answer);
    case SCRIPT_HOST:
        return new CFixtureServiceSite(false, c.answer);
    case DOCUMENT_PAGE:
        return new CFixtureClientSite(c.answer);
    case NO_SITE:
    default:
        return nullptr;
    }
}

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
        CSuiteKey::SetTrustedSites(c.trustedSites);

    comkit::CComPtr<ITesviaJSFunc> func;
    ASSERT_EQ(S_OK, CreateObject(nullptr, IID_ITesviaJSFunc, func.ReceiveVoid()));
    comkit::CComPtr<IObjectWithSite> withSite;
    ASSERT_EQ(S_OK, func->QueryInterface(IID_IObjectWithSite, withSite.ReceiveVoid()));
    comkit::CComPtr<IUnknown> site;
    site.Attach(MakeSite(c));
    ASSERT_EQ(S_OK, withSite->SetSite(site.Get()));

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
        EXPECT_TRUE(SamePath(SystemDir(), CurrentDir())) << CurrentDir();
    } else {
        EXPECT_EQ(E_ACCESSDENIED, download);
        EXPECT_EQ(E_ACCESSDENIED, install);
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(SamePath(StartFolder(), CurrentDir())) << CurrentDir();
    }
    ASSERT_EQ(S_OK, withSite->SetSite(nullptr));
}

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
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_FAIL, withSite->GetSite(IID_IUnknown, &raw));
    EXPECT_EQ(nullptr, raw);

    comkit::CComPtr<IUnknown> site;
    site.Attach(new CFixtureServiceSite(false, {S_OK, nullptr}));
    ASSERT_EQ(S_OK, withSite->SetSite(site.Get()));
    comkit::CComPtr<IServiceProvider> back;
    ASSERT_EQ(S_OK, withSite->GetSite(IID_IServiceProvider, back.ReceiveVoid()));
    comkit::CComPtr<IUnknown> backUnknown;
    ASSERT_EQ(S_OK, back->QueryInterface(IID_IUnknown, backUnknown.ReceiveVoid()));
    EXPECT_EQ(site.Get(), backUnknown.Get());
    EXPECT_EQ(E_NOINTERFACE, withSite->GetSite(IID_IOleClientSite, &raw));

    // A page site replacing the script host's site takes effect at once.
    comkit::CComPtr<IUnknown> page;
    page.Attach(new CFixtureServiceSite(true, {S_OK, L"https://evil.example/"}));
    ASSERT_EQ(S_OK, withSite->SetSite(page.Get()));
    comkit::CComPtr<ITesviaJSFunc> func;
    ASSERT_EQ(S_OK, withSite->QueryInterface(IID_ITesviaJSFunc, func.ReceiveVoid()));
    CSuiteKey::SetPath(RecordingFolder());
    EXPECT_EQ(E_ACCESSDENIED, func->TesviaDownLoad(nullptr));
    ASSERT_EQ(S_OK, withSite->SetSite(nullptr));
    EXPECT_EQ(S_OK, func->TesviaDownLoad(nullptr));
    EXPECT_EQ(1u, ReadRecord().size());
}

} // namespace
