// IDispatch backed by the type library carried in the module itself (type
// library resource 1, loaded with LoadTypeLib on the module's own path), and
// an ISupportErrorInfo that names one interface.
//
// Threads: an object's dispatch methods may be called from any thread its
// threading model allows; the type information is loaded once per object
// under the object's own lock and released with the object.
#pragma once

#include "ComOwners.h"

#include <oaidl.h>
#include <windows.h>

#include <mutex>

namespace comkit {

// The type information of iid from the module's type library.
HRESULT LoadModuleTypeInfo(REFGUID iid, ITypeInfo** ppTypeInfo) noexcept;

// Implements IDispatch for the dual interface Itf (which must carry a
// __uuidof) by the type library: the object derives from CDispatchImpl<Itf>
// instead of from Itf.
template <class Itf>
class CDispatchImpl : public Itf {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override
    {
        if (!ppTInfo)
            return E_POINTER;
        *ppTInfo = nullptr;
        if (iTInfo != 0)
            return DISP_E_BADINDEX;
        ITypeInfo* pti = nullptr;
        const HRESULT hr = TypeInfo(&pti);
        if (SUCCEEDED(hr)) {
            pti->AddRef();
            *ppTInfo = pti;
        }
        return hr;
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                               DISPID* rgDispId) override
    {
        if (!IsEqualIID(riid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* pti = nullptr;
        const HRESULT hr = TypeInfo(&pti);
        if (FAILED(hr))
            return hr;
        return ::DispGetIDsOfNames(pti, rgszNames, cNames, rgDispId);
    }
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        if (!IsEqualIID(riid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* pti = nullptr;
        const HRESULT hr = TypeInfo(&pti);
        if (FAILED(hr))
            return hr;
        return pti->Invoke(static_cast<Itf*>(this), dispIdMember, wFlags, pDispParams, pVarResult,
                           pExcepInfo, puArgErr);
    }

protected:
    CDispatchImpl() = default;
    ~CDispatchImpl() = default;

private:
    // The cached type information, borrowed (owned by m_spTypeInfo).
    HRESULT TypeInfo(ITypeInfo** ppti) noexcept
    {
        try {
            std::lock_guard<std::mutex> lock(m_mtxTypeInfo);
            if (!m_spTypeInfo) {
                const HRESULT hr = LoadModuleTypeInfo(__uuidof(Itf), m_spTypeInfo.Receive());
                if (FAILED(hr))
                    return hr;
            }
            *ppti = m_spTypeInfo.Get();
            return S_OK;
        } catch (...) {
            return E_UNEXPECTED;  // the lock itself failed
        }
    }

    std::mutex m_mtxTypeInfo;          // guards m_spTypeInfo
    CComPtr<ITypeInfo> m_spTypeInfo;
};

// Reports rich error information as supported for interface Itf only.
template <class Itf>
class CSupportErrorInfoImpl : public ISupportErrorInfo {
public:
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, __uuidof(Itf)) ? S_OK : S_FALSE;
    }

protected:
    CSupportErrorInfoImpl() = default;
    ~CSupportErrorInfoImpl() = default;
};

} // namespace comkit
