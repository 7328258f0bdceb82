#include "PageSite.h"

#include "ComOwners.h"
#include "SiteLock.h"
#include "SuiteCommand.h"

#include <exdisp.h>
#include <mshtml.h>
#include <oleidl.h>
#include <servprov.h>
#include <shlguid.h>

#include <vector>

const wchar_t* const CPageSite::m_szTrustedSitesValue = L"TrustedSites";

namespace {

CPageSite::PageKind FromUrl(HRESULT hr, const comkit::CBstr& address, std::wstring& url)
{
    if (FAILED(hr) || address.Length() == 0)
        return CPageSite::PAGE_UNREADABLE;
    url.assign(address.Get(), address.Length());
    return CPageSite::PAGE_URL;
}

} // namespace

CPageSite::PageKind CPageSite::Inspect(IUnknown* site, std::wstring& url)
{
    url.clear();
    if (!site)
        return PAGE_NONE;

    comkit::CComPtr<IServiceProvider> provider;
    if (SUCCEEDED(site->QueryInterface(IID_IServiceProvider, provider.ReceiveVoid())) && provider) {
        comkit::CComPtr<IWebBrowser2> browser;
        if (SUCCEEDED(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.ReceiveVoid()))
            && browser) {
            comkit::CBstr address;
            const HRESULT hr = browser->get_LocationURL(address.Receive());
            return FromUrl(hr, address, url);
        }
    }

    comkit::CComPtr<IOleClientSite> clientSite;
    if (SUCCEEDED(site->QueryInterface(IID_IOleClientSite, clientSite.ReceiveVoid())) && clientSite) {
        comkit::CComPtr<IOleContainer> container;
        if (SUCCEEDED(clientSite->GetContainer(container.Receive())) && container) {
            comkit::CComPtr<IHTMLDocument2> document;
            if (SUCCEEDED(container->QueryInterface(IID_IHTMLDocument2, document.ReceiveVoid())) && document) {
                comkit::CBstr address;
                const HRESULT hr = document->get_URL(address.Receive());
                return FromUrl(hr, address, url);
            }
        }
    }
    return PAGE_NONE;
}

std::wstring CPageSite::ReadTrustedSites()
{
    comkit::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, CSuiteCommand::m_szInstallKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return std::wstring();
    // Read as UTF-16 so host names compare as the browser reports them,
    // whatever the ANSI code page.
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), m_szTrustedSitesValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return std::wstring();
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(key.Get(), m_szTrustedSitesValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &got) != ERROR_SUCCESS
        || type != REG_SZ)
        return std::wstring();
    std::wstring list(buffer.data(), got / sizeof(wchar_t));
    while (!list.empty() && list.back() == L'\0')
        list.pop_back();
    return list;
}

HRESULT CPageSite::Check(IUnknown* site)
{
    std::wstring url;
    switch (Inspect(site, url)) {
    case PAGE_NONE:
        return S_OK;
    case PAGE_URL:
        return CSiteLock::IsUrlAllowed(url, ReadTrustedSites()) ? S_OK : E_ACCESSDENIED;
    case PAGE_UNREADABLE:
    default:
        return E_ACCESSDENIED;
    }
}
