// Fixture web-page sites for TesviaJSFunc, as a browser and a script engine
// site the objects of a page: a site that offers the page by any of the
// routes a host may offer (the client site's container, the container's
// dispatch, the window, the browser), each answering its address as told,
// or by none (a desktop script host's site).
//
// Threads: each object is used on the thread that made it. Ownership: each
// starts with one reference and deletes itself when the last goes.
#pragma once

#include "WebStubs.h"

#include <docobj.h>
#include <ocidl.h>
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

// The window a site offers through SID_SHTMLWindow; its document answers
// as given.
class CFixtureWindow final : public CHTMLWindow2Stub, public CFixtureRefs<CFixtureWindow>
{
public:
    explicit CFixtureWindow(CUrlAnswer answer) : m_answer(answer) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)
            || IsEqualIID(riid, IID_IHTMLFramesCollection2) || IsEqualIID(riid, IID_IHTMLWindow2)) {
            *ppv = static_cast<IHTMLWindow2*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
    STDMETHODIMP get_document(IHTMLDocument2** document) override;

private:
    CUrlAnswer m_answer;
};

// What one way of finding the page offers: nothing, or an object whose
// address answers as given.
struct CRoute
{
    bool m_bOffered;
    CUrlAnswer m_answer;
};

const CRoute kNot = {false, {S_OK, nullptr}};
constexpr CRoute Url(const wchar_t* url) { return {true, {S_OK, url}}; }
constexpr CRoute Unreadable() { return {true, {E_FAIL, nullptr}}; }

// The ways a site may lead to its page: the client site's container, the
// container's dispatch (a script engine's site), the window, the browser.
struct CRoutes
{
    CRoute m_container;
    CRoute m_dispatch;
    CRoute m_window;
    CRoute m_browser;
};

const CRoutes kNoRoutes = {kNot, kNot, kNot, kNot};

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

inline STDMETHODIMP CFixtureWindow::get_document(IHTMLDocument2** document)
{
    *document = new CFixtureDocument(m_answer);
    return S_OK;
}

// A site offering the given routes: always a service provider (as a
// script host's site is), a client site only when it has a container. A
// re-entrant host clears the object's site whenever it is asked for the
// page, once armed.
class CFixtureSite final : public IServiceProvider, public IOleClientSite, public CFixtureRefs<CFixtureSite>
{
public:
    explicit CFixtureSite(const CRoutes& routes) : m_routes(routes) {}
    // object: not owned (it owns this site); cleared on every later ask.
    void ClearOnAsk(IObjectWithSite* object) { m_pClearOnAsk = object; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IServiceProvider))
            *ppv = static_cast<IServiceProvider*>(this);
        else if (IsEqualIID(riid, IID_IOleClientSite) && m_routes.m_container.m_bOffered)
            *ppv = static_cast<IOleClientSite*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

    STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        Asked();
        IUnknown* answer = nullptr;
        if (IsEqualGUID(service, SID_SContainerDispatch) && m_routes.m_dispatch.m_bOffered)
            answer = static_cast<IHTMLDocument2*>(new CFixtureDocument(m_routes.m_dispatch.m_answer));
        else if (IsEqualGUID(service, SID_SHTMLWindow) && m_routes.m_window.m_bOffered)
            answer = static_cast<IHTMLWindow2*>(new CFixtureWindow(m_routes.m_window.m_answer));
        else if (IsEqualGUID(service, SID_SWebBrowserApp) && m_routes.m_browser.m_bOffered)
            answer = static_cast<IWebBrowser2*>(new CFixtureBrowser(m_routes.m_browser.m_answer));
        if (!answer)
            return E_NOINTERFACE;
        const HRESULT hr = answer->QueryInterface(riid, ppv);
        answer->Release();
        return hr;
    }

    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** container) override
    {
        Asked();
        *container = new CFixtureDocument(m_routes.m_container.m_answer);
        return S_OK;
    }
    STDMETHODIMP ShowObject() override { return E_NOTIMPL; }
    STDMETHODIMP OnShowWindow(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

private:
    void Asked()
    {
        if (m_pClearOnAsk)
            m_pClearOnAsk->SetSite(nullptr);
    }

    CRoutes m_routes;
    IObjectWithSite* m_pClearOnAsk = nullptr;
};

} // namespace pagesite
