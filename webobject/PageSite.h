// What the site of a TesviaJSFunc object says about the web page hosting
// it, and the allow-list the site lock compares that page with: a web page
// may use the object only when its URL's scheme and host are on the list in
// HKLM "Software\Tesvia" value "TrustedSites".
//
// A site is a web page when one of these routes, tried in this order, leads
// to an HTML document or a browser; the first that does decides, so the
// object's own document speaks before the top-level browser (an untrusted
// frame inside a trusted page is judged by the frame):
//   1. the client site's container (IOleClientSite::GetContainer) is an
//      HTML document: its URL;
//   2. QueryService(SID_SContainerDispatch) gives an HTML document (what a
//      script engine's site forwards to its host): its URL;
//   3. QueryService(SID_SHTMLWindow) gives a window: its document's URL;
//   4. QueryService(SID_SWebBrowserApp) gives a browser: its LocationURL.
// Anything else, such as a desktop script host whose site offers none of
// these, is no web page.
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

    // May throw std::bad_alloc.
    static PageKind Inspect(IUnknown* site, std::wstring& url);

    // The "TrustedSites" string up to its first zero, or empty text when it
    // is missing or is no string. May throw std::bad_alloc.
    static std::wstring ReadTrustedSites();

    // S_OK when a page of this kind and address may use the object,
    // E_ACCESSDENIED otherwise. sitedInPage: the object has been sited in a
    // web page before, so a site that is no page (or none) no longer opens
    // the lock. May throw std::bad_alloc.
    static HRESULT Decide(PageKind kind, const std::wstring& url, bool sitedInPage);

    static const wchar_t* const m_szTrustedSitesValue;  // "TrustedSites"
};
