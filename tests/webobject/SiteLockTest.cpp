// The allow-list matching of the site lock: which page URLs an entry of
// "TrustedSites" lets through, and which tricks of URL syntax it must not.
#include "SiteLock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const wchar_t kZeroInHost[] = L"https://evil.example\0.tesvia.example/";

struct SiteCase
{
    const char* what;
    // A std::wstring carries its own length, so a row can hold a URL with a zero character inside
    // it. The allow-list beside it is plain zero-terminated text and cannot.
    std::wstring url;
    const wchar_t* trusted;
    bool allowed;
};

const SiteCase kCases[] = {
    {"exact host", L"https://www.tesvia.example/download/page.html", L"https://www.tesvia.example", true},
    {"host without path", L"https://www.tesvia.example", L"https://www.tesvia.example", true},
    {"query and fragment", L"https://www.tesvia.example?a=1#top", L"https://www.tesvia.example", true},
    {"port is ignored", L"https://www.tesvia.example:8443/x", L"https://www.tesvia.example", true},
    {"case of scheme and host", L"HTTPS://WWW.Tesvia.Example/x", L"https://www.tesvia.EXAMPLE", true},
    {"second entry, blanks around", L"http://shop.tesvia.example/", L"https://a.example ; http://shop.tesvia.example ;", true},
    {"entry with trailing slash", L"https://www.tesvia.example/x", L"https://www.tesvia.example/", true},
    {"wildcard subdomain", L"https://shop.tesvia.example/x", L"https://*.tesvia.example", true},
    {"wildcard deeper subdomain", L"https://a.b.tesvia.example/", L"https://*.tesvia.example", true},

    {"other host", L"https://evil.example/", L"https://www.tesvia.example", false},
    {"wrong scheme", L"http://www.tesvia.example/", L"https://www.tesvia.example", false},
    {"wildcard does not cover the domain itself", L"https://tesvia.example/", L"https://*.tesvia.example", false},
    {"wildcard wrong scheme", L"http://shop.tesvia.example/", L"https://*.tesvia.example", false},
    {"suffix that is no subdomain", L"https://eviltesvia.example/", L"https://*.tesvia.example", false},
    {"exact entry is no wildcard", L"https://shop.www.tesvia.example/", L"https://www.tesvia.example", false},
    {"trusted host as a prefix", L"https://www.tesvia.example.evil.example/", L"https://www.tesvia.example", false},
    {"trusted host as user info", L"https://www.tesvia.example@evil.example/", L"https://www.tesvia.example", false},
    {"user info before trusted host", L"https://evil.example@www.tesvia.example/", L"https://www.tesvia.example", false},
    {"backslash inside the host", L"https://evil.example\\.tesvia.example/", L"https://*.tesvia.example", false},
    {"backslash before user info", L"https://www.tesvia.example\\@evil.test/", L"https://www.tesvia.example", false},
    {"backslash before user info, non-special scheme", L"tesvia://www.tesvia.example\\@evil.test/",
     L"tesvia://www.tesvia.example", false},
    {"backslash before user info, wildcard", L"ext+app://a.tesvia.example\\@evil.test/x", L"ext+app://*.tesvia.example",
     false},
    {"backslash then path", L"https://www.tesvia.example\\/x", L"https://www.tesvia.example", false},
    {"backslash before the port", L"https://www.tesvia.example\\:443/", L"https://www.tesvia.example", false},
    {"backslash in the path", L"https://www.tesvia.example/a\\@evil.test/", L"https://www.tesvia.example", true},
    {"backslash in the query", L"tesvia://www.tesvia.example?x=\\@evil.test", L"tesvia://www.tesvia.example", true},
    {"non-special scheme listed", L"tesvia://www.tesvia.example/x", L"tesvia://www.tesvia.example", true},
    {"wildcard of one label", L"https://shop.com/", L"https://*.com", false},
    {"wildcard of one label, deeper host", L"https://www.shop.com/", L"https://*.com", false},
    {"wildcard of two labels", L"https://www.shop.com/", L"https://*.shop.com", true},
    {"percent escape in host", L"https://evil.example%2F.tesvia.example/", L"https://*.tesvia.example", false},
    {"trailing dot", L"https://www.tesvia.example./", L"https://www.tesvia.example", false},
    {"port with letters", L"https://www.tesvia.example:80x/", L"https://www.tesvia.example", false},
    {"blank in host", L"https://evil.example .tesvia.example/", L"https://*.tesvia.example", false},
    {"non-ASCII host", L"https://www.t\u0435svia.example/", L"https://www.tesvia.example", false},
    {"no authority", L"about:blank", L"https://www.tesvia.example", false},
    {"file URL", L"file:///C:/pages/x.html", L"file://", false},
    {"empty URL", L"", L"https://www.tesvia.example", false},
    {"scheme only", L"https://", L"https://", false},
    {"bracketed address", L"http://[::1]/", L"http://[::1]", false},
    {"embedded zero", std::wstring(kZeroInHost, sizeof kZeroInHost / sizeof kZeroInHost[0] - 1), L"https://*.tesvia.example", false},

    {"empty allow-list", L"https://www.tesvia.example/", L"", false},
    {"only separators", L"https://www.tesvia.example/", L" ; ;", false},
    {"entry without scheme", L"https://www.tesvia.example/", L"www.tesvia.example", false},
    {"bare wildcard", L"https://www.tesvia.example/", L"https://*", false},
    {"wildcard without dot", L"https://www.tesvia.example/", L"https://*tesvia.example", false},
    {"entry with path", L"https://www.tesvia.example/a", L"https://www.tesvia.example/a", false},
};

TEST(SiteLock, MatchesSchemeAndHostAgainstTheAllowList)
{
    // A failed row does not end the loop, because EXPECT_EQ records the failure and goes on; one
    // run therefore reports on the whole table.
    for (const SiteCase& c : kCases) {
        // The compared values are bare booleans, so the row's label is what tells in a failure
        // message which URL and list disagreed.
        EXPECT_EQ(c.allowed, CSiteLock::IsUrlAllowed(c.url, c.trusted)) << c.what;
    }
}

} // namespace
