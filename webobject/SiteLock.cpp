#include "SiteLock.h"

#include <cstddef>

namespace {

wchar_t LowerAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

std::wstring LowerAscii(const std::wstring& s)
{
    std::wstring out(s);
    for (wchar_t& c : out)
        c = LowerAscii(c);
    return out;
}

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsValidScheme(const std::wstring& s)
{
    if (s.empty() || !IsAsciiAlpha(s[0]))
        return false;
    for (wchar_t c : s)
        if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != L'+' && c != L'-' && c != L'.')
            return false;
    return true;
}

// Dot-separated labels of letters, digits, '-' and '_'; no empty label, so
// no leading, trailing or doubled dot. Anything else (percent escapes,
// backslashes, blanks, non-ASCII text) would let a page's host read
// differently here than in the browser, so it is refused.
bool IsValidHost(const std::wstring& s)
{
    if (s.empty())
        return false;
    bool labelEmpty = true;
    for (wchar_t c : s) {
        if (c == L'.') {
            if (labelEmpty)
                return false;
            labelEmpty = true;
        } else if (IsAsciiAlpha(c) || IsAsciiDigit(c) || c == L'-' || c == L'_') {
            labelEmpty = false;
        } else {
            return false;
        }
    }
    return !labelEmpty;
}

// Splits "scheme://authority..." into a lower-case scheme and host.
bool ParsePageUrl(const std::wstring& url, std::wstring& scheme, std::wstring& host)
{
    const size_t colon = url.find(L':');
    if (colon == std::wstring::npos || url.compare(colon, 3, L"://") != 0)
        return false;
    scheme = url.substr(0, colon);
    if (!IsValidScheme(scheme))
        return false;

    const size_t start = colon + 3;
    size_t end = url.find_first_of(L"/?#", start);
    if (end == std::wstring::npos)
        end = url.size();
    std::wstring authority = url.substr(start, end - start);
    // Readers disagree on a '\' here: some end the host at it, others (for
    // any scheme, or for schemes they do not treat as special) read
    // "trusted.example\@evil.example" as user info before the host
    // "evil.example". No reading is certain, so no such URL is trusted.
    if (authority.find(L'\\') != std::wstring::npos)
        return false;
    // "trusted.example@elsewhere.example" names the host after the '@'; a
    // page has no reason to carry user info, so such a URL is not trusted.
    if (authority.find(L'@') != std::wstring::npos)
        return false;

    const size_t portAt = authority.find(L':');
    if (portAt != std::wstring::npos) {
        for (size_t i = portAt + 1; i < authority.size(); ++i)
            if (!IsAsciiDigit(authority[i]))
                return false;
        authority.resize(portAt);
    }
    if (!IsValidHost(authority))
        return false;
    scheme = LowerAscii(scheme);
    host = LowerAscii(authority);
    return true;
}

std::wstring Trim(const std::wstring& s)
{
    const wchar_t* blanks = L" \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

bool EntryMatches(const std::wstring& rawEntry, const std::wstring& scheme, const std::wstring& host)
{
    std::wstring entry = Trim(rawEntry);
    const size_t sep = entry.find(L"://");
    if (sep == std::wstring::npos)
        return false;
    const std::wstring entryScheme = entry.substr(0, sep);
    std::wstring entryHost = entry.substr(sep + 3);
    if (!entryHost.empty() && entryHost.back() == L'/')
        entryHost.pop_back();
    if (!IsValidScheme(entryScheme) || LowerAscii(entryScheme) != scheme)
        return false;

    if (entryHost.compare(0, 2, L"*.") == 0) {
        // A wildcard covers the subdomains of one registrable name at
        // most: "*.com" (a single label) would trust a whole top-level
        // domain, so it matches nothing.
        const std::wstring domain = LowerAscii(entryHost.substr(2));
        if (!IsValidHost(domain) || domain.find(L'.') == std::wstring::npos || host.size() <= domain.size() + 1)
            return false;
        return host.compare(host.size() - domain.size(), domain.size(), domain) == 0
            && host[host.size() - domain.size() - 1] == L'.';
    }
    return IsValidHost(entryHost) && LowerAscii(entryHost) == host;
}

} // namespace

bool CSiteLock::IsUrlAllowed(const std::wstring& pageUrl, const std::wstring& trustedSites)
{
    std::wstring scheme, host;
    if (!ParsePageUrl(pageUrl, scheme, host))
        return false;
    size_t from = 0;
    while (from <= trustedSites.size()) {
        size_t to = trustedSites.find(L';', from);
        if (to == std::wstring::npos)
            to = trustedSites.size();
        if (EntryMatches(trustedSites.substr(from, to - from), scheme, host))
            return true;
        from = to + 1;
    }
    return false;
}
