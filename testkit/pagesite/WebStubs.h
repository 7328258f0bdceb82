// Do-nothing bases for the fixture web browser, HTML document and window that the
// site-lock tests hand to TesviaJSFunc: every method but IUnknown's answers
// E_NOTIMPL, so a fixture overrides only what the object reads.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>

// Implements IWebBrowser2 apart from IUnknown's methods, as the document and window stubs below do
// for their own interfaces. Each stub therefore stays abstract, and a derived fixture has to
// supply QueryInterface, AddRef and Release together with its reference count. A call through an
// interface pointer lands in the fixture's override where there is one, such as get_LocationURL in
// CFixtureBrowser, get_URL in CFixtureDocument or get_document in CFixtureWindow, and otherwise in
// the stub's body. The stubs hold no state and their bodies touch no argument, so calls may come
// in any order.
class CWebBrowser2Stub : public IWebBrowser2
{
public:
    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT *pctinfo) override { return E_NOTIMPL; }
    // E_NOTIMPL is a failure code (0x80004001), so FAILED() is true for it. Like the other bodies
    // here, this one leaves its out parameter as the caller set it, so a caller has to go by the
    // HRESULT and not by the pointer.
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) override { return E_NOTIMPL; }
    // CFixtureBrowser's QueryInterface does answer IID_IDispatch, but name lookup ends here.
    // Late-bound code can hold the pointer and still resolve no property through it; a fixture's
    // answers are reached through the vtable methods only.
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgDispId) override { return E_NOTIMPL; }
    // Calling by a known DISPID fails as well, so an override such as get_LocationURL is not
    // visible through Invoke. A test that needs late-bound access has to override this method too.
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) override { return E_NOTIMPL; }
    // IWebBrowser
    STDMETHODIMP GoBack() override { return E_NOTIMPL; }
    STDMETHODIMP GoForward() override { return E_NOTIMPL; }
    STDMETHODIMP GoHome() override { return E_NOTIMPL; }
    STDMETHODIMP GoSearch() override { return E_NOTIMPL; }
    // Nothing is loaded and nothing is remembered: the address a CFixtureBrowser reports is the
    // answer given to its constructor, before and after any Navigate call.
    STDMETHODIMP Navigate(BSTR URL, VARIANT *Flags, VARIANT *TargetFrameName, VARIANT *PostData, VARIANT *Headers) override { return E_NOTIMPL; }
    STDMETHODIMP Refresh() override { return E_NOTIMPL; }
    STDMETHODIMP Refresh2(VARIANT *Level) override { return E_NOTIMPL; }
    STDMETHODIMP Stop() override { return E_NOTIMPL; }
    // No object is handed out and no reference is added, so a caller has nothing to release after
    // this or the other IDispatch getters below.
    STDMETHODIMP get_Application(IDispatch **ppDisp) override { return E_NOTIMPL; }
    STDMETHODIMP get_Parent(IDispatch **ppDisp) override { return E_NOTIMPL; }
    STDMETHODIMP get_Container(IDispatch **ppDisp) override { return E_NOTIMPL; }
    // The browser does not lead to a document, so code that looks for the page through a
    // CFixtureBrowser can get the address from get_LocationURL but not by way of the document.
    STDMETHODIMP get_Document(IDispatch **ppDisp) override { return E_NOTIMPL; }
    STDMETHODIMP get_TopLevelContainer(VARIANT_BOOL *pBool) override { return E_NOTIMPL; }
    STDMETHODIMP get_Type(BSTR *Type) override { return E_NOTIMPL; }
    // The position and size accessors keep no values: a put fails and a later get does not report
    // what was put.
    STDMETHODIMP get_Left(LONG *pl) override { return E_NOTIMPL; }
    STDMETHODIMP put_Left(LONG Left) override { return E_NOTIMPL; }
    STDMETHODIMP get_Top(LONG *pl) override { return E_NOTIMPL; }
    STDMETHODIMP put_Top(LONG Top) override { return E_NOTIMPL; }
    STDMETHODIMP get_Width(LONG *pl) override { return E_NOTIMPL; }
    STDMETHODIMP put_Width(LONG Width) override { return E_NOTIMPL; }
    STDMETHODIMP get_Height(LONG *pl) override { return E_NOTIMPL; }
    STDMETHODIMP put_Height(LONG Height) override { return E_NOTIMPL; }
    STDMETHODIMP get_LocationName(BSTR *LocationName) override { return E_NOTIMPL; }
    // CFixtureBrowser overrides this one with AnswerUrl. Built from Url(L"x") it returns S_OK and
    // a newly allocated "x"; built from Unreadable() it returns E_FAIL and a null BSTR. This base
    // body differs from both: it returns E_NOTIMPL and does not write the BSTR at all.
    STDMETHODIMP get_LocationURL(BSTR *LocationURL) override { return E_NOTIMPL; }
    // A failed call is not the same as "not busy": the flag is not written, so a caller that
    // ignores the HRESULT reads its own initial value.
    STDMETHODIMP get_Busy(VARIANT_BOOL *pBool) override { return E_NOTIMPL; }
    // IWebBrowserApp
    STDMETHODIMP Quit() override { return E_NOTIMPL; }
    STDMETHODIMP ClientToWindow(int *pcx, int *pcy) override { return E_NOTIMPL; }
    // The VARIANT arrives by value and is not cleared or copied here, so whatever it holds stays
    // the caller's to free.
    STDMETHODIMP PutProperty(BSTR Property, VARIANT vtValue) override { return E_NOTIMPL; }
    STDMETHODIMP GetProperty(BSTR Property, VARIANT *pvtValue) override { return E_NOTIMPL; }
    STDMETHODIMP get_Name(BSTR *Name) override { return E_NOTIMPL; }
    // SHANDLE_PTR is pointer-sized, so the signature holds for 32-bit and 64-bit builds alike. No
    // window stands behind the fixture and no handle is given.
    STDMETHODIMP get_HWND(SHANDLE_PTR *pHWND) override { return E_NOTIMPL; }
    STDMETHODIMP get_FullName(BSTR *FullName) override { return E_NOTIMPL; }
    STDMETHODIMP get_Path(BSTR *Path) override { return E_NOTIMPL; }
    STDMETHODIMP get_Visible(VARIANT_BOOL *pBool) override { return E_NOTIMPL; }
    STDMETHODIMP put_Visible(VARIANT_BOOL Value) override { return E_NOTIMPL; }
    STDMETHODIMP get_StatusBar(VARIANT_BOOL *pBool) override { return E_NOTIMPL; }
    STDMETHODIMP put_StatusBar(VARIANT_BOOL Value) override { return E_NOTIMPL; }
    STDMETHODIMP get_StatusText(BSTR *StatusText) override { return E_NOTIMPL; }
    STDMETHODIMP put_StatusText(BSTR StatusText) override { return E_NOTIMPL; }
    // The toolbar pair takes int where its neighbours take VARIANT_BOOL, because the SDK declares
    // it so. Changing it to match them would leave nothing to override and stop the build.
    STDMETHODIMP get_ToolBar(int *Value) override { return E_NOTIMPL; }
    STDMETHODIMP put_ToolBar(int Value) override { return E_NOTIMPL; }
    STDMETHODIMP get_MenuBar(VARIANT_BOOL *Value) override { return E_NOTIMPL; }
    STDMETHODIMP put_MenuBar(VARIANT_BOOL Value) override { return E_NOTIMPL; }
    STDMETHODIMP get_FullScreen(VARIANT_BOOL *pbFullScreen) override { return E_NOTIMPL; }
    STDMETHODIMP put_FullScreen(VARIANT_BOOL bFullScreen) override { return E_NOTIMPL; }
    // IWebBrowser2
    STDMETHODIMP Navigate2(VARIANT *URL, VARIANT *Flags, VARIANT *TargetFrameName, VARIANT *PostData, VARIANT *Headers) override { return E_NOTIMPL; }
    STDMETHODIMP QueryStatusWB(OLECMDID cmdID, OLECMDF *pcmdf) override { return E_NOTIMPL; }
    STDMETHODIMP ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT *pvaIn, VARIANT *pvaOut) override { return E_NOTIMPL; }
    STDMETHODIMP ShowBrowserBar(VARIANT *pvaClsid, VARIANT *pvarShow, VARIANT *pvarSize) override { return E_NOTIMPL; }
    // No ready state is ever reported from here, so code that loops until READYSTATE_COMPLETE
    // would not finish against this stub. A fixture for such code must override it.
    STDMETHODIMP get_ReadyState(READYSTATE *plReadyState) override { return E_NOTIMPL; }
    STDMETHODIMP get_Offline(VARIANT_BOOL *pbOffline) override { return E_NOTIMPL; }
    STDMETHODIMP put_Offline(VARIANT_BOOL bOffline) override { return E_NOTIMPL; }
    STDMETHODIMP get_Silent(VARIANT_BOOL *pbSilent) override { return E_NOTIMPL; }
    STDMETHODIMP put_Silent(VARIANT_BOOL bSilent) override { return E_NOTIMPL; }
    STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL *pbRegister) override { return E_NOTIMPL; }
    STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL bRegister) override { return E_NOTIMPL; }
    STDMETHODIMP get_RegisterAsDropTarget(VARIANT_BOOL *pbRegister) override { return E_NOTIMPL; }
    STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL bRegister) override { return E_NOTIMPL; }
    STDMETHODIMP get_TheaterMode(VARIANT_BOOL *pbRegister) override { return E_NOTIMPL; }
    STDMETHODIMP put_TheaterMode(VARIANT_BOOL bRegister) override { return E_NOTIMPL; }
    STDMETHODIMP get_AddressBar(VARIANT_BOOL *Value) override { return E_NOTIMPL; }
    STDMETHODIMP put_AddressBar(VARIANT_BOOL Value) override { return E_NOTIMPL; }
    STDMETHODIMP get_Resizable(VARIANT_BOOL *Value) override { return E_NOTIMPL; }
    STDMETHODIMP put_Resizable(VARIANT_BOOL Value) override { return E_NOTIMPL; }

protected:
    // Protected, as only a derived fixture is meant to construct the stub; with IUnknown's methods
    // still pure it could not be instantiated on its own anyway.
    CWebBrowser2Stub() = default;
    // COM interfaces declare no virtual destructor, so the stub adds one. It is protected to keep
    // code from deleting through a stub pointer: the object goes away in
    // CFixtureRefs::ReleaseImpl, which casts to the final fixture class and deletes that when the
    // count falls from 1 to 0. Being declared in the stub, it comes after the interface's own
    // vtable slots and does not shift them.
    virtual ~CWebBrowser2Stub() = default;
};

// Base for CFixtureDocument, which combines it with IOleContainer. That gives the fixture two
// IUnknown bases, and since this stub leaves IUnknown's methods open, one set of overrides there
// serves both and keeps a single reference count. Overriding them here would split that
// arrangement.
class CHTMLDocument2Stub : public IHTMLDocument2
{
public:
    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT *pctinfo) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgDispId) override { return E_NOTIMPL; }
    // As with the browser, a script-style call fails here even though CFixtureDocument answers
    // IID_IDispatch. Its URL can be read through IHTMLDocument2 but not by Invoke.
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) override { return E_NOTIMPL; }
    // IHTMLDocument
    STDMETHODIMP get_Script(IDispatch **p) override { return E_NOTIMPL; }
    // IHTMLDocument2
    STDMETHODIMP get_all(IHTMLElementCollection **p) override { return E_NOTIMPL; }
    // The document has no element tree: this getter and the collection getters around it fail
    // instead of giving an empty body or an empty collection, so callers meet their error path and
    // not their "no elements" path.
    STDMETHODIMP get_body(IHTMLElement **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_activeElement(IHTMLElement **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_images(IHTMLElementCollection **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_applets(IHTMLElementCollection **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_links(IHTMLElementCollection **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_forms(IHTMLElementCollection **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_anchors(IHTMLElementCollection **p) override { return E_NOTIMPL; }
    // The BSTR stays the caller's, and the text is not kept for get_title.
    STDMETHODIMP put_title(BSTR v) override { return E_NOTIMPL; }
    STDMETHODIMP get_title(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_scripts(IHTMLElementCollection **p) override { return E_NOTIMPL; }
    STDMETHODIMP put_designMode(BSTR v) override { return E_NOTIMPL; }
    STDMETHODIMP get_designMode(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_selection(IHTMLSelectionObject **p) override { return E_NOTIMPL; }
    // The document's state comes as a string, unlike the browser's READYSTATE value, and is
    // equally unavailable: a wait for "complete" would not end.
    STDMETHODIMP get_readyState(BSTR *p) override { return E_NOTIMPL; }
    // Frames cannot be listed from the document, so a fixture page stands alone, with no child
    // pages to walk.
    STDMETHODIMP get_frames(IHTMLFramesCollection2 **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_embeds(IHTMLElementCollection **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_plugins(IHTMLElementCollection **p) override { return E_NOTIMPL; }
    STDMETHODIMP put_alinkColor(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_alinkColor(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_bgColor(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_bgColor(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_fgColor(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_fgColor(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_linkColor(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_linkColor(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_vlinkColor(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_vlinkColor(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_referrer(BSTR *p) override { return E_NOTIMPL; }
    // There is no location object, which leaves get_URL as the way to learn a fixture document's
    // address.
    STDMETHODIMP get_location(IHTMLLocation **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_lastModified(BSTR *p) override { return E_NOTIMPL; }
    // Setting the address fails and does not alter what CFixtureDocument::get_URL answers, since
    // that is fixed when the fixture is constructed.
    STDMETHODIMP put_URL(BSTR v) override { return E_NOTIMPL; }
    // CFixtureDocument overrides this with the answer of its route. The same class serves the
    // container, the dispatch and the window's document, so a change to this signature or its
    // override affects those three routes together.
    STDMETHODIMP get_URL(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_domain(BSTR v) override { return E_NOTIMPL; }
    // The domain is not derived from the address: a document built from a full URL still fails
    // here. A fixture for code that compares domains must override this getter as well as get_URL.
    STDMETHODIMP get_domain(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_cookie(BSTR v) override { return E_NOTIMPL; }
    STDMETHODIMP get_cookie(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_expando(VARIANT_BOOL v) override { return E_NOTIMPL; }
    STDMETHODIMP get_expando(VARIANT_BOOL *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_charset(BSTR v) override { return E_NOTIMPL; }
    STDMETHODIMP get_charset(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_defaultCharset(BSTR v) override { return E_NOTIMPL; }
    STDMETHODIMP get_defaultCharset(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_mimeType(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_fileSize(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_fileCreatedDate(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_fileModifiedDate(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_fileUpdatedDate(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_security(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_protocol(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_nameProp(BSTR *p) override { return E_NOTIMPL; }
    // The SAFEARRAY is neither read nor destroyed; the caller keeps ownership of it.
    STDMETHODIMP write(SAFEARRAY *psarray) override { return E_NOTIMPL; }
    STDMETHODIMP writeln(SAFEARRAY *psarray) override { return E_NOTIMPL; }
    // Here the new window comes back as IDispatch and three arguments are VARIANTs, while the
    // window stub's open takes BSTRs and gives an IHTMLWindow2. The two are separate interface
    // methods and their signatures cannot be shared.
    STDMETHODIMP open(BSTR url, VARIANT name, VARIANT features, VARIANT replace, IDispatch **pomWindowResult) override { return E_NOTIMPL; }
    STDMETHODIMP close() override { return E_NOTIMPL; }
    STDMETHODIMP clear() override { return E_NOTIMPL; }
    // The query methods fail instead of answering VARIANT_FALSE, so "not supported" and "could not
    // ask" stay distinct for a caller that checks the HRESULT.
    STDMETHODIMP queryCommandSupported(BSTR cmdID, VARIANT_BOOL *pfRet) override { return E_NOTIMPL; }
    STDMETHODIMP queryCommandEnabled(BSTR cmdID, VARIANT_BOOL *pfRet) override { return E_NOTIMPL; }
    STDMETHODIMP queryCommandState(BSTR cmdID, VARIANT_BOOL *pfRet) override { return E_NOTIMPL; }
    STDMETHODIMP queryCommandIndeterm(BSTR cmdID, VARIANT_BOOL *pfRet) override { return E_NOTIMPL; }
    STDMETHODIMP queryCommandText(BSTR cmdID, BSTR *pcmdText) override { return E_NOTIMPL; }
    STDMETHODIMP queryCommandValue(BSTR cmdID, VARIANT *pcmdValue) override { return E_NOTIMPL; }
    STDMETHODIMP execCommand(BSTR cmdID, VARIANT_BOOL showUI, VARIANT value, VARIANT_BOOL *pfRet) override { return E_NOTIMPL; }
    STDMETHODIMP execCommandShowHelp(BSTR cmdID, VARIANT_BOOL *pfRet) override { return E_NOTIMPL; }
    // No element is created, so there is no new reference to release.
    STDMETHODIMP createElement(BSTR eTag, IHTMLElement **newElem) override { return E_NOTIMPL; }
    // For this and the event properties that follow, the handler is not stored. No reference to a
    // script object is taken, and no event is raised from the stub.
    STDMETHODIMP put_onhelp(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onhelp(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onclick(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onclick(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_ondblclick(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_ondblclick(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onkeyup(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onkeyup(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onkeydown(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onkeydown(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onkeypress(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onkeypress(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onmouseup(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onmouseup(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onmousedown(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onmousedown(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onmousemove(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onmousemove(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onmouseout(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onmouseout(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onmouseover(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onmouseover(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onreadystatechange(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onreadystatechange(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onafterupdate(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onafterupdate(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onrowexit(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onrowexit(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onrowenter(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onrowenter(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_ondragstart(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_ondragstart(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onselectstart(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onselectstart(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP elementFromPoint(LONG x, LONG y, IHTMLElement **elementHit) override { return E_NOTIMPL; }
    // There is no way back from the document to its window: CFixtureWindow creates documents, but
    // a document does not know which window made it.
    STDMETHODIMP get_parentWindow(IHTMLWindow2 **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_styleSheets(IHTMLStyleSheetsCollection **p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onbeforeupdate(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onbeforeupdate(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onerrorupdate(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onerrorupdate(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP toString(BSTR *String) override { return E_NOTIMPL; }
    STDMETHODIMP createStyleSheet(BSTR bstrHref, LONG lIndex, IHTMLStyleSheet **ppnewStyleSheet) override { return E_NOTIMPL; }

protected:
    CHTMLDocument2Stub() = default;
    // Virtual and protected for the same reason as in the browser stub: deletion belongs to the
    // fixture's Release.
    virtual ~CHTMLDocument2Stub() = default;
};

// Base for CFixtureWindow, which adds IUnknown and get_document. IHTMLWindow2 derives from
// IHTMLFramesCollection2, so the frame collection's methods have to be implemented here too, or
// the fixture would stay abstract and could not be created.
class CHTMLWindow2Stub : public IHTMLWindow2
{
public:
    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT *pctinfo) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgDispId) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) override { return E_NOTIMPL; }
    // IHTMLFramesCollection2
    STDMETHODIMP item(VARIANT *pvarIndex, VARIANT *pvarResult) override { return E_NOTIMPL; }
    // CFixtureWindow hands out the same pointer for IID_IHTMLFramesCollection2, so a frame walk
    // arrives here. It gets a failure and an unwritten count, not a count of 0, so a loop bound
    // must not be taken from it without checking the HRESULT.
    STDMETHODIMP get_length(LONG *p) override { return E_NOTIMPL; }
    // IHTMLWindow2
    STDMETHODIMP get_frames(IHTMLFramesCollection2 **p) override { return E_NOTIMPL; }
    STDMETHODIMP put_defaultStatus(BSTR v) override { return E_NOTIMPL; }
    STDMETHODIMP get_defaultStatus(BSTR *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_status(BSTR v) override { return E_NOTIMPL; }
    STDMETHODIMP get_status(BSTR *p) override { return E_NOTIMPL; }
    // No timer is started: timerID is not written and the expression does not run. A caller has no
    // id to pass to clearTimeout.
    STDMETHODIMP setTimeout(BSTR expression, LONG msec, VARIANT *language, LONG *timerID) override { return E_NOTIMPL; }
    STDMETHODIMP clearTimeout(LONG timerID) override { return E_NOTIMPL; }
    // alert, confirm and prompt return at once without showing a dialog, so an unattended test
    // does not stop to wait for a user.
    STDMETHODIMP alert(BSTR message) override { return E_NOTIMPL; }
    // The answer is not written, so a failed call must not be read as the user having declined.
    STDMETHODIMP confirm(BSTR message, VARIANT_BOOL *confirmed) override { return E_NOTIMPL; }
    STDMETHODIMP prompt(BSTR message, BSTR defstr, VARIANT *textdata) override { return E_NOTIMPL; }
    STDMETHODIMP get_Image(IHTMLImageElementFactory **p) override { return E_NOTIMPL; }
    // The window gives no location either. Its address is found by calling get_document and then
    // get_URL on the result.
    STDMETHODIMP get_location(IHTMLLocation **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_history(IOmHistory **p) override { return E_NOTIMPL; }
    STDMETHODIMP close() override { return E_NOTIMPL; }
    STDMETHODIMP put_opener(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_opener(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP get_navigator(IOmNavigator **p) override { return E_NOTIMPL; }
    STDMETHODIMP put_name(BSTR v) override { return E_NOTIMPL; }
    STDMETHODIMP get_name(BSTR *p) override { return E_NOTIMPL; }
    // A fixture window does not name itself as its parent, as a real top-level window does. Code
    // that climbs until parent and self are equal gets a failure at its first step.
    STDMETHODIMP get_parent(IHTMLWindow2 **p) override { return E_NOTIMPL; }
    STDMETHODIMP open(BSTR url, BSTR name, BSTR features, VARIANT_BOOL replace, IHTMLWindow2 **pomWindowResult) override { return E_NOTIMPL; }
    STDMETHODIMP get_self(IHTMLWindow2 **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_top(IHTMLWindow2 **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_window(IHTMLWindow2 **p) override { return E_NOTIMPL; }
    // Navigation changes nothing: documents made by CFixtureWindow afterwards still carry the
    // answer the window was constructed with.
    STDMETHODIMP navigate(BSTR url) override { return E_NOTIMPL; }
    STDMETHODIMP put_onfocus(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onfocus(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onblur(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onblur(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onload(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onload(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onbeforeunload(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onbeforeunload(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onunload(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onunload(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onhelp(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onhelp(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onerror(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onerror(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onresize(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onresize(VARIANT *p) override { return E_NOTIMPL; }
    STDMETHODIMP put_onscroll(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_onscroll(VARIANT *p) override { return E_NOTIMPL; }
    // The one method besides IUnknown's that CFixtureWindow overrides. Each call there creates a
    // new CFixtureDocument whose initial reference passes to the caller, so two calls give two
    // distinct objects with the same address, and each must be released.
    STDMETHODIMP get_document(IHTMLDocument2 **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_event(IHTMLEventObj **p) override { return E_NOTIMPL; }
    STDMETHODIMP get__newEnum(IUnknown **p) override { return E_NOTIMPL; }
    // Fails without opening a dialog and leaves varArgOut unwritten.
    STDMETHODIMP showModalDialog(BSTR dialog, VARIANT *varArgIn, VARIANT *varOptions, VARIANT *varArgOut) override { return E_NOTIMPL; }
    STDMETHODIMP showHelp(BSTR helpURL, VARIANT helpArg, BSTR features) override { return E_NOTIMPL; }
    STDMETHODIMP get_screen(IHTMLScreen **p) override { return E_NOTIMPL; }
    STDMETHODIMP get_Option(IHTMLOptionElementFactory **p) override { return E_NOTIMPL; }
    STDMETHODIMP focus() override { return E_NOTIMPL; }
    STDMETHODIMP get_closed(VARIANT_BOOL *p) override { return E_NOTIMPL; }
    STDMETHODIMP blur() override { return E_NOTIMPL; }
    STDMETHODIMP scroll(LONG x, LONG y) override { return E_NOTIMPL; }
    STDMETHODIMP get_clientInformation(IOmNavigator **p) override { return E_NOTIMPL; }
    // As with setTimeout, nothing is scheduled and no id is returned, so no callback can outlive
    // the fixture window.
    STDMETHODIMP setInterval(BSTR expression, LONG msec, VARIANT *language, LONG *timerID) override { return E_NOTIMPL; }
    STDMETHODIMP clearInterval(LONG timerID) override { return E_NOTIMPL; }
    STDMETHODIMP put_offscreenBuffering(VARIANT v) override { return E_NOTIMPL; }
    STDMETHODIMP get_offscreenBuffering(VARIANT *p) override { return E_NOTIMPL; }
    // The code is not run and pvarRet is not written.
    STDMETHODIMP execScript(BSTR code, BSTR language, VARIANT *pvarRet) override { return E_NOTIMPL; }
    STDMETHODIMP toString(BSTR *String) override { return E_NOTIMPL; }
    STDMETHODIMP scrollBy(LONG x, LONG y) override { return E_NOTIMPL; }
    STDMETHODIMP scrollTo(LONG x, LONG y) override { return E_NOTIMPL; }
    STDMETHODIMP moveTo(LONG x, LONG y) override { return E_NOTIMPL; }
    STDMETHODIMP moveBy(LONG x, LONG y) override { return E_NOTIMPL; }
    STDMETHODIMP resizeTo(LONG x, LONG y) override { return E_NOTIMPL; }
    STDMETHODIMP resizeBy(LONG x, LONG y) override { return E_NOTIMPL; }
    // The host's external object is not offered, so a fixture page has no route through it to host
    // functions.
    STDMETHODIMP get_external(IDispatch **p) override { return E_NOTIMPL; }

protected:
    CHTMLWindow2Stub() = default;
    // Protected and virtual like the other two, so a window is destroyed through the last Release
    // on CFixtureWindow.
    virtual ~CHTMLWindow2Stub() = default;
};
