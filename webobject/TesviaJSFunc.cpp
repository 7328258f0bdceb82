#include "TesviaJSFunc.h"

#include "PageSite.h"
#include "SuiteCommand.h"

#include <utility>

const char* const CTesviaJSFunc::m_szDownloadTool = "TesviaFetch.exe";
const char* const CTesviaJSFunc::m_szInstallTool = "TesviaSetupDesk.exe";

CTesviaJSFunc::CTesviaJSFunc(IUnknown* pOuter) noexcept : comkit::CUnknownBase(pOuter) {}

void* CTesviaJSFunc::FindInterface(REFIID riid) noexcept
{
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

HRESULT CTesviaJSFunc::Run(const char* tool, BSTR command) noexcept
{
    return comkit::ComGuard([&]() -> HRESULT {
        comkit::CComPtr<IUnknown> site;
        {
            std::lock_guard<std::mutex> lock(m_mtxSite);
            site = m_spSite;
        }
        const HRESULT hr = CPageSite::Check(site.Get());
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
    if (!pdwSupportedOptions || !pdwEnabledOptions)
        return E_POINTER;
    *pdwSupportedOptions = 0;
    *pdwEnabledOptions = 0;
    if (!IsEqualIID(riid, IID_IUnknown) && !FindInterface(riid))
        return E_NOINTERFACE;
    *pdwSupportedOptions = m_dwSupportedSafety;
    *pdwEnabledOptions = m_dwEnabledSafety.load();
    return S_OK;
}

STDMETHODIMP CTesviaJSFunc::SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions)
{
    if (!IsEqualIID(riid, IID_IUnknown) && !FindInterface(riid))
        return E_NOINTERFACE;
    if (dwOptionSetMask & ~m_dwSupportedSafety)
        return E_FAIL;
    DWORD current = m_dwEnabledSafety.load();
    DWORD wanted;
    do {
        wanted = (current & ~dwOptionSetMask) | (dwEnabledOptions & dwOptionSetMask);
    } while (!m_dwEnabledSafety.compare_exchange_weak(current, wanted));
    return S_OK;
}

STDMETHODIMP CTesviaJSFunc::SetSite(IUnknown* pUnkSite)
{
    comkit::CComPtr<IUnknown> incoming(pUnkSite);
    comkit::CComPtr<IUnknown> outgoing;
    {
        std::lock_guard<std::mutex> lock(m_mtxSite);
        outgoing = std::move(m_spSite);
        m_spSite = std::move(incoming);
    }
    // The old site is released here, outside the lock: its Release may run
    // arbitrary code of the host.
    return S_OK;
}

STDMETHODIMP CTesviaJSFunc::GetSite(REFIID riid, void** ppvSite)
{
    if (!ppvSite)
        return E_POINTER;
    *ppvSite = nullptr;
    comkit::CComPtr<IUnknown> site;
    {
        std::lock_guard<std::mutex> lock(m_mtxSite);
        site = m_spSite;
    }
    if (!site)
        return E_FAIL;
    return site->QueryInterface(riid, ppvSite);
}
