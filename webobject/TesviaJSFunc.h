// TesviaJSFunc: the scriptable object that web pages (and any other COM
// client) use to hand a download or install command to the installed suite.
//
// Interfaces: ITesviaJSFunc (dual; IDispatch from the module's type
// library), ISupportErrorInfo (for ITesviaJSFunc only), IObjectSafety (safe
// for untrusted callers and data on every interface), IObjectWithSite (the
// site lock: a web page's URL must be on the "TrustedSites" allow-list).
// Aggregatable. The object sets no error object of its own: every method
// clears the thread's one first, so a description another object left there
// never comes with this object's result.
//
// Once the object has been sited in a web page it stays locked for the rest
// of its life: a site that is no page, or no site at all (a page that
// removed the element and kept a reference), no longer opens the lock, and
// neither does a site that changes while it is being asked for the page.
//
// Threads: threading model "both", so methods may be called on any thread.
// The recorded safety options and the page latch are atomic; the site
// pointer and its generation are guarded by m_mtxSite, which is never held
// while calling out of the object.
// Ownership: the object holds one reference on its site from SetSite until
// the site is replaced or the object dies; command strings stay the caller's.
#pragma once

#include "ComDispatch.h"
#include "ComObject.h"
#include "ComOwners.h"
#include "TesviaBarX_h.h"

#include <objsafe.h>
#include <ocidl.h>

#include <atomic>
#include <mutex>

class CTesviaJSFunc final : public comkit::CUnknownBase,
                            public comkit::CDispatchImpl<ITesviaJSFunc>,
                            public comkit::CSupportErrorInfoImpl<ITesviaJSFunc>,
                            public IObjectSafety,
                            public IObjectWithSite
{
public:
    static constexpr bool kAggregatable = true;
    static const DWORD m_dwSupportedSafety = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    static const char* const m_szDownloadTool;  // "TesviaFetch.exe"
    static const char* const m_szInstallTool;   // "TesviaSetupDesk.exe"

    explicit CTesviaJSFunc(IUnknown* pOuter) noexcept;

    COMKIT_DELEGATE_IUNKNOWN

    // ITesviaJSFunc. S_OK or S_FALSE as the suite command went (see
    // CSuiteCommand::Post); E_ACCESSDENIED when the site lock refuses the
    // hosting page, before anything is read, loaded or passed on.
    STDMETHODIMP TesviaDownLoad(BSTR _varCmd) override;
    STDMETHODIMP TesviaInstallApp(BSTR _varCmd) override;

    // IObjectSafety
    STDMETHODIMP GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions,
                                           DWORD* pdwEnabledOptions) override;
    STDMETHODIMP SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions) override;

    // IObjectWithSite
    STDMETHODIMP SetSite(IUnknown* pUnkSite) override;
    STDMETHODIMP GetSite(REFIID riid, void** ppvSite) override;

protected:
    void* FindInterface(REFIID riid) noexcept override;

private:
    ~CTesviaJSFunc() override = default;

    HRESULT Run(const char* tool, BSTR command) noexcept;
    // The site lock's answer for the current site (may throw bad_alloc).
    HRESULT CheckSite();
    // The current site and its generation, read together.
    comkit::CComPtr<IUnknown> CurrentSite(unsigned& generation);

    std::atomic<DWORD> m_dwEnabledSafety{0};  // options enabled through IObjectSafety
    std::atomic<bool> m_bSitedInPage{false};  // latched once any site was found to be a web page
    std::mutex m_mtxSite;                     // guards m_spSite and m_uSiteGeneration
    comkit::CComPtr<IUnknown> m_spSite;       // null until SetSite; owned reference
    unsigned m_uSiteGeneration = 0;           // one more for every SetSite
};
