#include "PageSite.h"

#include "ComOwners.h"
#include "ComRegText.h"
#include "SiteLock.h"
#include "SuiteCommand.h"

#include <docobj.h>
#include <exdisp.h>
#include <mshtml.h>
#include <oleidl.h>
#include <servprov.h>
#include <shlguid.h>

const wchar_t* const CPageSite::m_szTrustedSitesValue = L"TrustedSites";

namespace {

// A failed call and an empty address both count as a page that cannot be read, which Decide
// refuses. Reporting PAGE_NONE instead would let the object run as if it were in a script host.
CPageSite::PageKind FromUrl(HRESULT hr, const comkit::CBstr& address, std::wstring& url)
{
    if (FAILED(hr) || address.Length() == 0)
        return CPageSite::PAGE_UNREADABLE;
    // Copied by length, so a zero character inside the address does not hide the text behind it
    // from the matching.
    url.assign(address.Get(), address.Length());
    return CPageSite::PAGE_URL;
}

// PAGE_NONE when the object is no HTML document (the route leads nowhere).
CPageSite::PageKind FromDocument(IUnknown* candidate, std::wstring& url)
{
    comkit::CComPtr<IHTMLDocument2> document;
    if (!candidate || FAILED(candidate->QueryInterface(IID_IHTMLDocument2, document.ReceiveVoid())) || !document)
        return CPageSite::PAGE_NONE;
    comkit::CBstr address;
    const HRESULT hr = document->get_URL(address.Receive());
    return FromUrl(hr, address, url);
}

CPageSite::PageKind FromContainer(IUnknown* site, std::wstring& url)
{
    comkit::CComPtr<IOleClientSite> clientSite;
    if (FAILED(site->QueryInterface(IID_IOleClientSite, clientSite.ReceiveVoid())) || !clientSite)
        return CPageSite::PAGE_NONE;
    comkit::CComPtr<IOleContainer> container;
    if (FAILED(clientSite->GetContainer(container.Receive())) || !container)
        return CPageSite::PAGE_NONE;
    return FromDocument(container.Get(), url);
}

CPageSite::PageKind FromServices(IServiceProvider* provider, std::wstring& url)
{
    comkit::CComPtr<IDispatch> containerDispatch;
    // A dispatch that is no HTML document does not end the search, but a document whose URL cannot
    // be read does: falling through to the browser would judge a frame by the top-level page.
    if (SUCCEEDED(provider->QueryService(SID_SContainerDispatch, IID_IDispatch, containerDispatch.ReceiveVoid()))) {
        const CPageSite::PageKind kind = FromDocument(containerDispatch.Get(), url);
        if (kind != CPageSite::PAGE_NONE)
            return kind;
    }

    comkit::CComPtr<IHTMLWindow2> window;
    if (SUCCEEDED(provider->QueryService(SID_SHTMLWindow, IID_IHTMLWindow2, window.ReceiveVoid())) && window) {
        // A window is a page even when its document cannot be had.
        comkit::CComPtr<IHTMLDocument2> document;
        if (FAILED(window->get_document(document.Receive())) || !document)
            return CPageSite::PAGE_UNREADABLE;
        const CPageSite::PageKind kind = FromDocument(document.Get(), url);
        return kind == CPageSite::PAGE_NONE ? CPageSite::PAGE_UNREADABLE : kind;
    }

    comkit::CComPtr<IWebBrowser2> browser;
    if (SUCCEEDED(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.ReceiveVoid())) && browser) {
        comkit::CBstr address;
        const HRESULT hr = browser->get_LocationURL(address.Receive());
        return FromUrl(hr, address, url);
    }
    return CPageSite::PAGE_NONE;
}

} // namespace

CPageSite::PageKind CPageSite::Inspect(IUnknown* site, std::wstring& url)
{
    url.clear();
    if (!site)
        return PAGE_NONE;
    const PageKind fromContainer = FromContainer(site, url);
    if (fromContainer != PAGE_NONE)
        return fromContainer;
    comkit::CComPtr<IServiceProvider> provider;
    if (FAILED(site->QueryInterface(IID_IServiceProvider, provider.ReceiveVoid())) || !provider)
        return PAGE_NONE;
    return FromServices(provider.Get(), url);
}

std::wstring CPageSite::ReadTrustedSites()
{
    // Read as UTF-16 so host names compare as the browser reports them,
    // whatever the ANSI code page; an entry hidden after a zero, which the
    // registry tools do not show, allows nothing.
    std::wstring list;
    if (comkit::ReadRegistryText(HKEY_LOCAL_MACHINE, CSuiteCommand::m_szInstallKey, m_szTrustedSitesValue,
                                 CSuiteCommand::m_samView, list) != ERROR_SUCCESS)
        return std::wstring();
    return list;
}

HRESULT CPageSite::Decide(PageKind kind, const std::wstring& url, bool sitedInPage)
{
    switch (kind) {
    case PAGE_NONE:
        // Finding no page is fine for a script host, but not once the object has been in a page;
        // otherwise clearing the site would open the lock.
        return sitedInPage ? E_ACCESSDENIED : S_OK;
    case PAGE_URL:
        return CSiteLock::IsUrlAllowed(url, ReadTrustedSites()) ? S_OK : E_ACCESSDENIED;
    case PAGE_UNREADABLE:
    default:
        return E_ACCESSDENIED;
    }
}
