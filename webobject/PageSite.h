// What the site of a TesviaJSFunc object says about the web page hosting
// it, and the site lock built on that: a web page may use the object only
// when its URL's scheme and host are on the allow-list in HKLM
// "Software\Tesvia" value "TrustedSites".
//
// A site is a web page when its IServiceProvider gives a web browser through
// SID_SWebBrowserApp (the URL is the browser's LocationURL), or when its
// client site's container is an HTML document (the URL is the document's).
// Anything else, such as a desktop script host whose site offers no
// browser, is no web page, and for it the lock stays open.
//
// Threads: any; the calls go to the site's objects on the caller's thread.
// Ownership: the site stays the caller's; nothing is kept.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

class CPageSite
{
public:
    enum PageKind
    {
        PAGE_NONE,       // no site, or a site that is no web page
        PAGE_URL,        // a web page; url holds its address
        PAGE_UNREADABLE  // a web page whose address cannot be read
    };

    static PageKind Inspect(IUnknown* site, std::wstring& url);

    // The "TrustedSites" string, or empty text when it is missing or is no
    // string.
    static std::wstring ReadTrustedSites();

    // S_OK when the methods may run for this site, E_ACCESSDENIED when the
    // site is a web page that is not on the allow-list or whose address
    // cannot be read. May throw std::bad_alloc.
    static HRESULT Check(IUnknown* site);

    static const wchar_t* const m_szTrustedSitesValue;  // "TrustedSites"
};
