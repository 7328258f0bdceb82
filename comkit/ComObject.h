// Reference counting, aggregation and class factories for the objects of an
// in-process COM server, and the guard that keeps C++ exceptions out of COM
// methods.
//
// An object class T:
//   - derives from CUnknownBase and from its interfaces, and puts
//     COMKIT_DELEGATE_IUNKNOWN in its public part;
//   - has a constructor T(IUnknown* pOuter) and, for aggregation, a static
//     constexpr bool kAggregatable = true;
//   - answers its interfaces, in its own query order, in FindInterface;
//   - may override FinalConstruct for a failing second construction step.
// The object counts as one live object of the module from construction to
// destruction. Its reference count starts at 1 (the creator's); CreateObject
// answers the asked interface and then drops that first reference, so an
// object whose query fails is freed at once.
//
// Aggregation: when created with an outer object, every interface's
// IUnknown methods go to the outer (controlling) unknown and only the inner,
// non-delegating unknown, handed to the outer at creation, counts the
// object's own references. The outer holds the only reference on the inner.
//
// Threads: reference counts are atomic; everything else is the object's
// business (the apartment it lives in).
#pragma once

#include "ComModule.h"

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <new>

namespace comkit {

// Runs fn (returning HRESULT) so that no exception leaves: std::bad_alloc
// becomes E_OUTOFMEMORY, anything else E_UNEXPECTED.
template <class Fn>
HRESULT ComGuard(Fn&& fn) noexcept
{
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

class CUnknownBase {
public:
    CUnknownBase(const CUnknownBase&) = delete;
    CUnknownBase& operator=(const CUnknownBase&) = delete;

    // The non-delegating unknown: its QueryInterface answers IUnknown with
    // itself and every other interface through FindInterface; its
    // AddRef/Release count the object's own references.
    IUnknown* InnerUnknown() noexcept { return &m_inner; }
    bool IsAggregated() const noexcept { return m_pOuter != &m_inner; }

    // Second construction step, run by CreateObject before the first query.
    virtual HRESULT FinalConstruct() { return S_OK; }

protected:
    // pOuter is the controlling unknown of an aggregate, or null. It is not
    // AddRef'ed: the outer object owns the inner, not the other way round.
    explicit CUnknownBase(IUnknown* pOuter) noexcept
        : m_inner(this), m_pOuter(pOuter ? pOuter : &m_inner)
    {
        CComModule::Lock();
    }
    virtual ~CUnknownBase() { CComModule::Unlock(); }

    // The interface riid of this object (not IUnknown), not AddRef'ed, or
    // null when the object has none.
    virtual void* FindInterface(REFIID riid) noexcept = 0;

    // The controlling unknown: the outer object's when aggregated, the inner
    // one's otherwise. What every interface's IUnknown methods call.
    IUnknown* ControllingUnknown() const noexcept { return m_pOuter; }

private:
    class CInner final : public IUnknown {
    public:
        explicit CInner(CUnknownBase* pOwner) noexcept : m_pOwner(pOwner) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            *ppv = IsEqualIID(riid, IID_IUnknown) ? static_cast<IUnknown*>(this) : m_pOwner->FindInterface(riid);
            if (!*ppv)
                return E_NOINTERFACE;
            static_cast<IUnknown*>(*ppv)->AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++m_pOwner->m_ulRef; }
        STDMETHODIMP_(ULONG) Release() override
        {
            const ULONG ul = --m_pOwner->m_ulRef;
            if (ul == 0)
                delete m_pOwner;
            return ul;
        }

    private:
        CUnknownBase* m_pOwner;
    };

    CInner m_inner;
    IUnknown* m_pOuter;
    std::atomic<ULONG> m_ulRef{1};
};

// The IUnknown methods of every interface of an object: they go to the
// controlling unknown.
#define COMKIT_DELEGATE_IUNKNOWN                                                                       \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override                                      \
    {                                                                                                  \
        return ControllingUnknown()->QueryInterface(riid, ppv);                                        \
    }                                                                                                  \
    STDMETHODIMP_(ULONG) AddRef() override { return ControllingUnknown()->AddRef(); }                  \
    STDMETHODIMP_(ULONG) Release() override { return ControllingUnknown()->Release(); }

template <class T, class = void>
struct CAggregatable {
    static constexpr bool kValue = false;
};
template <class T>
struct CAggregatable<T, decltype(void(T::kAggregatable))> {
    static constexpr bool kValue = T::kAggregatable;
};

// Creates a T, plain or (if T allows it) aggregated in pOuter, and answers
// riid. An aggregating caller must ask for IUnknown and receives the inner
// unknown.
template <class T>
HRESULT CreateObject(IUnknown* pOuter, REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pOuter && (!CAggregatable<T>::kValue || !IsEqualIID(riid, IID_IUnknown)))
        return CLASS_E_NOAGGREGATION;
    return ComGuard([&]() -> HRESULT {
        T* p = new T(pOuter);
        IUnknown* pInner = p->InnerUnknown();
        HRESULT hr = ComGuard([&] { return p->FinalConstruct(); });
        if (SUCCEEDED(hr))
            hr = pInner->QueryInterface(riid, ppv);
        pInner->Release();
        return hr;
    });
}

// The class factory of T. Each factory is a live object of the module while
// a client holds it (a factory pointer must never outlive the code behind
// it); server locks count likewise.
template <class T>
class CClassFactory final : public CUnknownBase, public IClassFactory {
public:
    // Factories are never aggregated: pOuter is always null.
    explicit CClassFactory(IUnknown* pOuter) noexcept : CUnknownBase(pOuter) {}
    COMKIT_DELEGATE_IUNKNOWN

    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override
    {
        return CreateObject<T>(pOuter, riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL fLock) override
    {
        if (fLock)
            CComModule::Lock();
        else
            CComModule::Unlock();
        return S_OK;
    }

protected:
    void* FindInterface(REFIID riid) noexcept override
    {
        return IsEqualIID(riid, IID_IClassFactory) ? static_cast<IClassFactory*>(this) : nullptr;
    }
};

// DllGetClassObject for one class: hands out a new factory of T when
// rclsid is clsidServed.
template <class T>
HRESULT GetClassObject(REFCLSID rclsid, REFCLSID clsidServed, REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, clsidServed))
        return CLASS_E_CLASSNOTAVAILABLE;
    return CreateObject<CClassFactory<T>>(nullptr, riid, ppv);
}

} // namespace comkit
