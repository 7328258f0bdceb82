// Reference counting, aggregation, the class factory and the module count of
// the COM kit, with small probe classes.
#include "ComKit.h"

#include <gtest/gtest.h>
#include <objidl.h>
#include <ocidl.h>
#include <servprov.h>

#include <stdexcept>

using namespace comkit;

namespace {

// What a probe's construction does, set by each test before it creates one.
enum class Construct { Normal, ThrowBadAlloc, ThrowOther, FailFinal };
// Read by CProbe's constructor and FinalConstruct. SetUp puts it back to Normal, so one test's
// choice does not reach the next.
Construct g_eConstruct = Construct::Normal;
// Counts finished probes that were destroyed; a probe whose constructor throws never reaches its
// destructor and is not counted.
int g_iDestroyed = 0;

const CLSID kProbeClsid = {0x3c1a9e70, 0x51d2, 0x4b0e, {0x9f, 0x13, 0x6a, 0x0c, 0x2e, 0x84, 0x77, 0x01}};

class CProbe : public CUnknownBase, public IPersist, public IServiceProvider {
public:
    static constexpr bool kAggregatable = true;
    explicit CProbe(IUnknown* pOuter) : CUnknownBase(pOuter)
    {
        // Thrown from the derived constructor, after CUnknownBase is built, so the base part is
        // unwound as well.
        if (g_eConstruct == Construct::ThrowBadAlloc)
            throw std::bad_alloc();
        if (g_eConstruct == Construct::ThrowOther)
            throw std::runtime_error("probe");
    }
    ~CProbe() override { ++g_iDestroyed; }
    COMKIT_DELEGATE_IUNKNOWN
    HRESULT FinalConstruct() override { return g_eConstruct == Construct::FailFinal ? E_ACCESSDENIED : S_OK; }
    STDMETHODIMP GetClassID(CLSID* p) override
    {
        *p = kProbeClsid;
        return S_OK;
    }
    STDMETHODIMP QueryService(REFGUID, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOTIMPL;
    }

protected:
    // Each static_cast picks the base whose function table matches the requested interface. A bare
    // this would give callers the wrong table. No reference is taken here, and other ids, IUnknown
    // included, give null.
    void* FindInterface(REFIID riid) noexcept override
    {
        if (IsEqualIID(riid, IID_IPersist))
            return static_cast<IPersist*>(this);
        if (IsEqualIID(riid, IID_IServiceProvider))
            return static_cast<IServiceProvider*>(this);
        return nullptr;
    }
};

// The same without aggregation.
class CPlain : public CProbe {
public:
    // Hides the constant inherited from CProbe, so code asking CPlain for it reads false.
    static constexpr bool kAggregatable = false;
    using CProbe::CProbe;
};

// A controlling unknown that counts its references and answers IUnknown
// only (it never exposes the inner object's interfaces).
class COuter : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_ulRef; }
    // Does not delete at zero, because the tests keep this object on the stack.
    STDMETHODIMP_(ULONG) Release() override { return --m_ulRef; }
    // Starts at 1 for the test's own reference, so a test reads 1 when nobody else holds the
    // outer.
    ULONG m_ulRef = 1;
};

// Surrounds each test with Init and Term and demands a lock count of zero on both sides. Smart
// pointers local to a test body are released before TearDown, so a count left over there is a
// leaked object or lock.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CComModule::Init(::GetModuleHandleA(nullptr));
        g_eConstruct = Construct::Normal;
        g_iDestroyed = 0;
        ASSERT_EQ(0, CComModule::LockCount());
    }
    void TearDown() override
    {
        // An EXPECT rather than an ASSERT, so that Term still runs after a leak.
        EXPECT_EQ(0, CComModule::LockCount());
        CComModule::Term();
    }
};

TEST_F(ObjectTest, ObjectCountsAsLiveFromCreationToLastRelease)
{
    CComPtr<IPersist> spPersist;
    ASSERT_EQ(S_OK, CreateObject<CProbe>(nullptr, IID_IPersist, spPersist.ReceiveVoid()));
    EXPECT_EQ(1, CComModule::LockCount());
    EXPECT_EQ(S_FALSE, CComModule::CanUnloadNow());

    CComPtr<IServiceProvider> spService;
    ASSERT_EQ(S_OK, spPersist.As(spService));
    CComPtr<IUnknown> spUnk1, spUnk2;
    ASSERT_EQ(S_OK, spPersist.As(spUnk1));
    ASSERT_EQ(S_OK, spService.As(spUnk2));
    // COM defines identity by the IUnknown pointer; pointers to other interfaces of one object may
    // differ.
    EXPECT_EQ(spUnk1.Get(), spUnk2.Get()) << "one identity whichever interface is asked";
    CComPtr<IDispatch> spNone;
    EXPECT_EQ(E_NOINTERFACE, spPersist.As(spNone));
    EXPECT_FALSE(spNone);

    // The two IUnknown references still hold the probe after these resets, so it must be destroyed
    // only when the last of the four goes.
    spPersist.Reset();
    spService.Reset();
    EXPECT_EQ(0, g_iDestroyed);
    spUnk1.Reset();
    spUnk2.Reset();
    EXPECT_EQ(1, g_iDestroyed);
    EXPECT_EQ(S_OK, CComModule::CanUnloadNow());
}

TEST_F(ObjectTest, FailedCreationLeavesNothingAlive)
{
    struct Case {
        Construct eConstruct;
        REFIID riid;
        HRESULT hrExpected;
        int iDestroyed;  // a constructor that throws never finishes a probe
    };
    // The first two cases finish the constructor and fail later, in the query or in
    // FinalConstruct, so one probe is destroyed. The other two fail inside the constructor.
    const Case cases[] = {
        {Construct::Normal, IID_IDispatch, E_NOINTERFACE, 1},
        {Construct::FailFinal, IID_IPersist, E_ACCESSDENIED, 1},
        {Construct::ThrowBadAlloc, IID_IPersist, E_OUTOFMEMORY, 0},
        {Construct::ThrowOther, IID_IPersist, E_UNEXPECTED, 0},
    };
    for (const Case& c : cases) {
        g_eConstruct = c.eConstruct;
        g_iDestroyed = 0;
        // Starts as a non-null dummy, so the null check below proves that a failed creation
        // cleared the pointer.
        void* pv = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.hrExpected, CreateObject<CProbe>(nullptr, c.riid, &pv)) << static_cast<int>(c.eConstruct);
        EXPECT_EQ(nullptr, pv);
        EXPECT_EQ(c.iDestroyed, g_iDestroyed);
        EXPECT_EQ(0, CComModule::LockCount());
    }
}

TEST_F(ObjectTest, AggregatedObjectDelegatesToTheOuterUnknown)
{
    // Declared before spInner and so destroyed after it; the outer must outlive the object it
    // aggregates.
    COuter outer;
    CComPtr<IUnknown> spInner;
    ASSERT_EQ(S_OK, CreateObject<CProbe>(&outer, IID_IUnknown, spInner.ReceiveVoid()));
    EXPECT_EQ(1u, outer.m_ulRef) << "the inner object does not hold its outer";
    // The creator gets the inner object's own IUnknown. It is the one pointer that reaches the
    // inner's interfaces and controls its lifetime.
    EXPECT_NE(static_cast<IUnknown*>(&outer), spInner.Get());

    IPersist* pPersist = nullptr;
    ASSERT_EQ(S_OK, spInner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&pPersist)));
    EXPECT_EQ(2u, outer.m_ulRef) << "the reference taken by the query is the outer's";
    IUnknown* pUnk = nullptr;
    // This query lands in COuter, which raises its count from 2 to 3; the Release below brings it
    // back to 2.
    ASSERT_EQ(S_OK, pPersist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), pUnk) << "IUnknown of an inner interface is the outer";
    pUnk->Release();
    IServiceProvider* pService = nullptr;
    EXPECT_EQ(E_NOINTERFACE, pPersist->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&pService)))
        << "queries go to the outer, which does not expose the inner's interfaces";
    pPersist->Release();
    EXPECT_EQ(1u, outer.m_ulRef);

    // Only the inner probe is counted, since COuter does not take part in the module count.
    EXPECT_EQ(1, CComModule::LockCount());
    spInner.Reset();
    EXPECT_EQ(1, g_iDestroyed);
}

TEST_F(ObjectTest, AggregationRefusedWhereTheRulesForbidIt)
{
    COuter outer;
    void* pv = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CreateObject<CProbe>(&outer, IID_IPersist, &pv))
        << "an aggregating creator must ask for IUnknown";
    // Asks for IUnknown, as aggregation demands, so the refusal can come only from kAggregatable
    // being false.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CreateObject<CPlain>(&outer, IID_IUnknown, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(0, g_iDestroyed) << "nothing was made";
    EXPECT_EQ(1u, outer.m_ulRef);
    EXPECT_EQ(E_POINTER, CreateObject<CProbe>(nullptr, IID_IPersist, nullptr));
}

TEST_F(ObjectTest, ClassFactoryCreatesAndCountsLocksAndItself)
{
    void* pv = reinterpret_cast<void*>(1);
    // The first id is the one asked for and the second is the class's own; they differ here, so no
    // factory is handed out.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, GetClassObject<CProbe>(IID_IPersist, kProbeClsid, IID_IClassFactory, &pv));
    EXPECT_EQ(nullptr, pv);

    CComPtr<IClassFactory> spFactory;
    ASSERT_EQ(S_OK, GetClassObject<CProbe>(kProbeClsid, kProbeClsid, IID_IClassFactory, spFactory.ReceiveVoid()));
    EXPECT_EQ(S_FALSE, CComModule::CanUnloadNow()) << "a held factory keeps the module";

    CComPtr<IPersist> spPersist;
    ASSERT_EQ(S_OK, spFactory->CreateInstance(nullptr, IID_IPersist, spPersist.ReceiveVoid()));
    CLSID clsid{};
    ASSERT_EQ(S_OK, spPersist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(kProbeClsid, clsid));
    COuter outer;
    CComPtr<IUnknown> spInner;
    EXPECT_EQ(S_OK, spFactory->CreateInstance(&outer, IID_IUnknown, spInner.ReceiveVoid()));
    // The factory, the plain probe and the aggregated probe make three.
    EXPECT_EQ(3, CComModule::LockCount());

    ASSERT_EQ(S_OK, spFactory->LockServer(TRUE));
    spFactory.Reset();
    spPersist.Reset();
    spInner.Reset();
    // LockServer raised the count from 3 to 4, and the three resets leave 1.
    EXPECT_EQ(1, CComModule::LockCount());
    EXPECT_EQ(S_FALSE, CComModule::CanUnloadNow()) << "a server lock alone keeps the module";

    // A new factory undoes the lock taken through the first one, so locks belong to the module and
    // not to a single factory.
    ASSERT_EQ(S_OK, GetClassObject<CProbe>(kProbeClsid, kProbeClsid, IID_IClassFactory, spFactory.ReceiveVoid()));
    ASSERT_EQ(S_OK, spFactory->LockServer(FALSE));
    spFactory.Reset();
    EXPECT_EQ(S_OK, CComModule::CanUnloadNow());
}

TEST(ComGuardTest, TurnsExceptionsIntoResults)
{
    EXPECT_EQ(S_FALSE, ComGuard([] { return S_FALSE; }));
    // The return type is spelled out because a body that only throws would be deduced as void.
    EXPECT_EQ(E_OUTOFMEMORY, ComGuard([]() -> HRESULT { throw std::bad_alloc(); }));
    EXPECT_EQ(E_UNEXPECTED, ComGuard([]() -> HRESULT { throw std::logic_error("x"); }));
    // An int does not derive from std::exception, so this passes only if the guard catches
    // everything.
    EXPECT_EQ(E_UNEXPECTED, ComGuard([]() -> HRESULT { throw 42; }));
}

TEST(ComModuleTest, PathAndFolderOfTheModule)
{
    CComModule::Init(::GetModuleHandleA(nullptr));
    wchar_t sz[MAX_PATH] = {0};
    ::GetModuleFileNameW(nullptr, sz, MAX_PATH);
    // Init received the handle of the test program, the same module a null handle names in
    // GetModuleFileNameW.
    EXPECT_EQ(std::wstring(sz), CComModule::PathW());
    const std::wstring path = sz;
    // The folder is expected without its closing backslash.
    EXPECT_EQ(path.substr(0, path.rfind(L'\\')), CComModule::FolderW());
    CComModule::Term();
}

} // namespace
