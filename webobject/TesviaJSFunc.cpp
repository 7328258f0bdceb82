/*
 * Lets a caller pass a command to the installed suite only after the page hosting the object has
 * passed the site lock. Both command methods go through Run, which asks CheckSite first and
 * reaches CSuiteCommand::Post only on S_OK. SetSite supplies the site that CheckSite inspects, and
 * both can set the page latch, which no method here clears. The safety options are recorded and
 * reported but play no part in that decision.
 */
#include "TesviaJSFunc.h"

#include "PageSite.h"
#include "SuiteCommand.h"

#include <utility>

const char* const CTesviaJSFunc::m_szDownloadTool = "TesviaFetch.exe";
const char* const CTesviaJSFunc::m_szInstallTool = "TesviaSetupDesk.exe";

CTesviaJSFunc::CTesviaJSFunc(IUnknown* pOuter) noexcept : comkit::CUnknownBase(pOuter) {}

void* CTesviaJSFunc::FindInterface(REFIID riid) noexcept
{
    // The casts matter: each base has its own vtable pointer, so a plain this would hand out the
    // wrong one.
    if (IsEqualIID(riid, IID_ITesviaJSFunc) || IsEqualIID(riid, IID_IDispatch))
        return static_cast<ITesviaJSFunc*>(this);
    if (IsEqualIID(riid, IID_ISupportErrorInfo))
        return static_cast<ISupportErrorInfo*>(this);
    if (IsEqualIID(riid, IID_IObjectSafety))
        return static_cast<IObjectSafety*>(this);
    if (IsEqualIID(riid, IID_IObjectWithSite))
        return static_cast<IObjectWithSite*>(this);
    return nullptr;
}

// Returns an owned reference, so a SetSite on another thread cannot free the site while the caller
// is still using it.
comkit::CComPtr<IUnknown> CTesviaJSFunc::CurrentSite(unsigned& generation)
{
    std::lock_guard<std::mutex> lock(m_mtxSite);
    generation = m_uSiteGeneration;
    return m_spSite;
}

HRESULT CTesviaJSFunc::CheckSite()
{
    unsigned before = 0;
    const comkit::CComPtr<IUnknown> site = CurrentSite(before);
    std::wstring url;
    const CPageSite::PageKind kind = CPageSite::Inspect(site.Get(), url);
    if (kind != CPageSite::PAGE_NONE)
        m_bSitedInPage = true;
    unsigned after = 0;
    CurrentSite(after);
    // Generations are compared rather than pointers, because a site swapped out and back again
    // would look unchanged by address.
    if (after != before) {
        // The host replaced or cleared the site while it was asked for the
        // page: what it answered belongs to no site the object still has.
        m_bSitedInPage = true;
        return E_ACCESSDENIED;
    }
    return CPageSite::Decide(kind, url, m_bSitedInPage);
}

HRESULT CTesviaJSFunc::Run(const char* tool, BSTR command) noexcept
{
    SetErrorInfo(0, nullptr);
    // Run is noexcept, so an exception such as bad_alloc from the check or from Post must become
    // an HRESULT here.
    return comkit::ComGuard([&]() -> HRESULT {
        const HRESULT hr = CheckSite();
        if (hr != S_OK)
            return hr;
        return CSuiteCommand::Post(tool, command);
    });
}

STDMETHODIMP CTesviaJSFunc::TesviaDownLoad(BSTR _varCmd) { return Run(m_szDownloadTool, _varCmd); }

STDMETHODIMP CTesviaJSFunc::TesviaInstallApp(BSTR _varCmd) { return Run(m_szInstallTool, _varCmd); }

STDMETHODIMP CTesviaJSFunc::GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions,
                                                      DWORD* pdwEnabledOptions)
{
    SetErrorInfo(0, nullptr);
    if (!pdwSupportedOptions || !pdwEnabledOptions)
        return E_POINTER;
    *pdwSupportedOptions = 0;
    *pdwEnabledOptions = 0;
    // FindInterface does not answer for IID_IUnknown, so it is accepted separately.
    if (!IsEqualIID(riid, IID_IUnknown) && !FindInterface(riid))
        return E_NOINTERFACE;
    *pdwSupportedOptions = m_dwSupportedSafety;
    *pdwEnabledOptions = m_dwEnabledSafety.load();
    return S_OK;
}

STDMETHODIMP CTesviaJSFunc::SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions)
{
    SetErrorInfo(0, nullptr);
    if (!IsEqualIID(riid, IID_IUnknown) && !FindInterface(riid))
        return E_NOINTERFACE;
    // One unsupported mask bit refuses the whole call before anything changes; bits set only in
    // dwEnabledOptions are ignored.
    if (dwOptionSetMask & ~m_dwSupportedSafety)
        return E_FAIL;
    DWORD current = m_dwEnabledSafety.load();
    DWORD wanted;
    do {
        // Only masked bits change: with current 1, mask 2 and enabled 3 the result is 1 | 2 = 3.
        // If another thread stored first, the exchange reloads current and the value is worked out
        // again.
        wanted = (current & ~dwOptionSetMask) | (dwEnabledOptions & dwOptionSetMask);
    } while (!m_dwEnabledSafety.compare_exchange_weak(current, wanted));
    return S_OK;
}

STDMETHODIMP CTesviaJSFunc::SetSite(IUnknown* pUnkSite)
{
    SetErrorInfo(0, nullptr);
    comkit::CComPtr<IUnknown> incoming(pUnkSite);
    comkit::CComPtr<IUnknown> outgoing;
    unsigned generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mtxSite);
        outgoing = std::move(m_spSite);
        m_spSite = incoming;
        generation = ++m_uSiteGeneration;
    }
    // The old site is released, and the new one asked for its page, outside
    // the lock: both may run arbitrary code of the host, this object's own
    // methods included.
    outgoing.Reset();
    if (incoming) {
        bool page = true;  // fail closed if the question cannot even be asked
        try {
            std::wstring url;
            page = CPageSite::Inspect(incoming.Get(), url) != CPageSite::PAGE_NONE;
        } catch (...) {
        }
        // Inspect may re-enter SetSite, so a changed generation latches the lock even when the
        // answer was no page.
        unsigned after = 0;
        CurrentSite(after);
        if (page || after != generation)
            m_bSitedInPage = true;
    }
    return S_OK;
}

STDMETHODIMP CTesviaJSFunc::GetSite(REFIID riid, void** ppvSite)
{
    SetErrorInfo(0, nullptr);
    if (!ppvSite)
        return E_POINTER;
    *ppvSite = nullptr;
    unsigned generation = 0;
    const comkit::CComPtr<IUnknown> site = CurrentSite(generation);
    if (!site)
        return E_FAIL;
    return site->QueryInterface(riid, ppvSite);
}
