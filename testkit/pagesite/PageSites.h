// Fixture web-page sites for TesviaJSFunc, as a browser sites the objects
// of a page: a service provider that gives a web browser (or, standing for
// a desktop script host, none), and a client site whose container is the
// page's HTML document. The page address is whatever the fixture is told.
//
// Threads: each object is used on the thread that made it. Ownership: each
// starts with one reference and deletes itself when the last goes.
#pragma once

#include "WebStubs.h"

#include <oleidl.h>
#include <servprov.h>
#include <shlguid.h>

#include <atomic>

namespace pagesite {

// The reference count of a fixture object, which deletes itself at zero.
template <class Self>
class CFixtureRefs
{
public:
    ULONG AddRefImpl() { return ++m_lRefs; }
    ULONG ReleaseImpl()
    {
        const ULONG n = --m_lRefs;
        if (n == 0)
            delete static_cast<Self*>(this);
        return n;
    }

private:
    std::atomic<ULONG> m_lRefs{1};
};

// The browser's answer to get_LocationURL.
struct CUrlAnswer
{
    HRESULT m_hr;
    const wchar_t* m_szUrl;  // null: the answer carries a null BSTR
};

inline HRESULT AnswerUrl(const CUrlAnswer& answer, BSTR* url)
{
    if (!url)
        return E_POINTER;
    *url = answer.m_szUrl ? SysAllocString(answer.m_szUrl) : nullptr;
    return answer.m_hr;
}

class CFixtureBrowser final : public CWebBrowser2Stub, public CFixtureRefs<CFixtureBrowser>
{
public:
    explicit CFixtureBrowser(CUrlAnswer answer) : m_answer(answer) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IWebBrowser)
            || IsEqualIID(riid, IID_IWebBrowserApp) || IsEqualIID(riid, IID_IWebBrowser2)) {
            *ppv = static_cast<IWebBrowser2*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
    STDMETHODIMP get_LocationURL(BSTR* url) override { return AnswerUrl(m_answer, url); }

private:
    CUrlAnswer m_answer;
};

// A site that is a service provider; with a browser it stands for a page in
// a browser, without one for a script host's site.
class CFixtureServiceSite final : public IServiceProvider, public CFixtureRefs<CFixtureServiceSite>
{
public:
    CFixtureServiceSite(bool offersBrowser, CUrlAnswer answer) : m_bOffersBrowser(offersBrowser), m_answer(answer) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IServiceProvider)) {
            *ppv = static_cast<IServiceProvider*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
    STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!m_bOffersBrowser || !IsEqualGUID(service, SID_SWebBrowserApp))
            return E_NOINTERFACE;
        CFixtureBrowser* browser = new CFixtureBrowser(m_answer);
        const HRESULT hr = browser->QueryInterface(riid, ppv);
        browser->Release();
        return hr;
    }

private:
    bool m_bOffersBrowser;
    CUrlAnswer m_answer;
};

// The container of a page's client site: the HTML document itself.
class CFixtureDocument final : public CHTMLDocument2Stub, public IOleContainer, public CFixtureRefs<CFixtureDocument>
{
public:
    explicit CFixtureDocument(CUrlAnswer answer) : m_answer(answer) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IHTMLDocument)
            || IsEqualIID(riid, IID_IHTMLDocument2))
            *ppv = static_cast<IHTMLDocument2*>(this);
        else if (IsEqualIID(riid, IID_IOleContainer) || IsEqualIID(riid, IID_IParseDisplayName))
            *ppv = static_cast<IOleContainer*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
    STDMETHODIMP get_URL(BSTR* url) override { return AnswerUrl(m_answer, url); }
    STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumObjects(DWORD, IEnumUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP LockContainer(BOOL) override { return E_NOTIMPL; }

private:
    CUrlAnswer m_answer;
};

class CFixtureClientSite final : public IOleClientSite, public CFixtureRefs<CFixtureClientSite>
{
public:
    explicit CFixtureClientSite(CUrlAnswer answer) : m_answer(answer) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
            *ppv = static_cast<IOleClientSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** container) override
    {
        CFixtureDocument* document = new CFixtureDocument(m_answer);
        *container = static_cast<IOleContainer*>(document);
        return S_OK;
    }
    STDMETHODIMP ShowObject() override { return E_NOTIMPL; }
    STDMETHODIMP OnShowWindow(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

private:
    CUrlAnswer m_answer;
};

} // namespace pagesite
