/*
 * Checks which kind and payload a CASObject has after construction, assignment and copying, then
 * the types around it: the CASValue view, proxies and their cache, instances, work objects and the
 * bridge exception. Payloads are mostly reached through GetValuePtr, which is untyped, so each
 * cast must fit the kind that GetType reports. Ownership is the recurring subject: values, proxies
 * and caches are copied in depth, while copied instances go on sharing one proxy. The tests share
 * no state and need neither queue nor window.
 */
#include <gtest/gtest.h>

#include "value/TesviaValue.h"

namespace {

// Needed only for its address; no test here calls it.
void NativeFn(CASObject&, CFlexBridge*) {}

struct KindCase {
    const char* name;
    CASObject value;
    ASObjectType kind;
};

TEST(CASObject, ConstructorsGiveTheirKind)
{
    // A native function has no kind of its own: it is wrapped in a CCPPInstance and reports
    // AS_CPPINSTANCE.
    const KindCase cases[] = {
        {"none", CASObject(), AS_NULL},
        {"empty text", CASObject(""), AS_STRING},
        {"string", CASObject(std::string("x")), AS_STRING},
        {"bool", CASObject(true), AS_BOOLEAN},
        {"int", CASObject(int32_t(5)), AS_INT},
        {"double", CASObject(5.0), AS_NUMBER},
        {"array", CASObject(ASArray()), AS_ARRAY},
        {"map", CASObject(ASObjectMap()), AS_OBJECT},
        {"instance", CASObject(CASInstance()), AS_INSTANCE},
        {"cpp instance", CASObject(CCPPInstance()), AS_CPPINSTANCE},
        {"native function", CASObject(&NativeFn), AS_CPPINSTANCE},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(c.kind, c.value.GetType()) << c.name;
        // Compares two truths, so it checks both directions: the payload pointer is null for
        // AS_NULL and set for the other kinds. The next two lines do the same for the typed
        // getters, which give null for a foreign kind.
        EXPECT_EQ(c.kind == AS_NULL, c.value.GetValuePtr() == nullptr) << c.name;
        EXPECT_EQ(c.kind == AS_INSTANCE, c.value.GetInstance() != nullptr) << c.name;
        EXPECT_EQ(c.kind == AS_CPPINSTANCE, c.value.GetCPPInstance() != nullptr) << c.name;
        CASObject copy(c.value);
        EXPECT_EQ(c.kind, copy.GetType()) << c.name;
        // A null value has no payload, so both pointers would be equal here.
        if (c.kind != AS_NULL) {
            EXPECT_NE(copy.GetValuePtr(), c.value.GetValuePtr()) << c.name;
        }
    }
    // The payload of a boolean is read as a single byte, with true stored as 1. The temporary
    // lives until the end of the full expression, so the pointer is still valid.
    EXPECT_EQ(1, *static_cast<unsigned char*>(CASObject(true).GetValuePtr()));
}

TEST(CASObject, AssignmentsMatchConstructors)
{
    CASObject v;
    // A character pointer converts to bool more readily than to std::string, so text needs an
    // overload of its own to become AS_STRING and not AS_BOOLEAN. The same object is reused below,
    // so every assignment also has to replace the previous payload and kind.
    v = "text";
    EXPECT_EQ("text", *static_cast<std::string*>(v.GetValuePtr()));
    v = int32_t(-3);
    EXPECT_EQ(-3, *static_cast<int32_t*>(v.GetValuePtr()));
    v = 2.5;
    EXPECT_EQ(2.5, *static_cast<double*>(v.GetValuePtr()));
    v = false;
    EXPECT_EQ(AS_BOOLEAN, v.GetType());
    v = &NativeFn;
    ASSERT_EQ(AS_CPPINSTANCE, v.GetType());
    EXPECT_EQ("", v.GetCPPInstance()->m_sID);
    EXPECT_EQ(0u, v.GetCPPInstance()->m_uiBridgeID);
    EXPECT_EQ(&NativeFn, v.GetCPPInstance()->m_pFunction);
    v.SetString(std::string("s"));
    EXPECT_EQ(AS_STRING, v.GetType());
}

TEST(CASObject, GetObjectMapThrowsForOtherKinds)
{
    for (const CASObject& v : {CASObject(), CASObject("x"), CASObject(ASArray())}) {
        try {
            v.GetObjectMap();
            FAIL() << "no exception";
        } catch (const CBridgeException& e) {
            EXPECT_STREQ("ASObject has no object map!", e.what());
        }
        // The failed call must not have turned the value into an object on the way.
        EXPECT_NE(AS_OBJECT, v.GetType());
    }
}

TEST(CASObject, CopiesAreDeep)
{
    ASObjectMap inner;
    inner["k"] = CASObject("v");
    ASArray array;
    // A map inside an array, so a copy that duplicated only the outer level would still share the
    // map.
    array.push_back(CASObject(inner));
    array.push_back(CASObject(int32_t(1)));
    CASObject source(array);
    CASObject copy(source);

    ASArray& copied = *static_cast<ASArray*>(copy.GetValuePtr());
    // One existing key is changed and one is added, both in the copy. The source must still hold
    // the single key "k" with "v".
    copied[0].GetObjectMap()["k"] = CASObject("changed");
    copied[0].GetObjectMap()["new"] = CASObject();

    const ASArray& original = *static_cast<ASArray*>(source.GetValuePtr());
    ASSERT_EQ(2u, original.size());
    const ASObjectMap& map = original[0].GetObjectMap();
    ASSERT_EQ(1u, map.size());
    EXPECT_EQ("v", *static_cast<std::string*>(map.at("k").GetValuePtr()));
}

TEST(CASObject, SelfAndInnerAssignmentKeepContent)
{
    CASObject self(std::string("abc"));
    const CASObject& alias = self;
    // Releasing the old payload before copying the source would destroy the source here, as both
    // are the same object.
    self = alias;
    ASSERT_EQ(AS_STRING, self.GetType());
    EXPECT_EQ("abc", *static_cast<std::string*>(self.GetValuePtr()));

    // Own string's text as the source.
    self.SetString(static_cast<std::string*>(self.GetValuePtr())->c_str());
    EXPECT_EQ("abc", *static_cast<std::string*>(self.GetValuePtr()));

    ASArray array;
    array.push_back(CASObject(ASObjectMap{{"a", CASObject(int32_t(1))}}));
    array.push_back(CASObject("second"));
    CASObject holder(array);
    // The source element lives inside the array that holder gives up. It must be cloned first;
    // holder then becomes the map with "a" = 1.
    holder = (*static_cast<ASArray*>(holder.GetValuePtr()))[0];
    ASSERT_EQ(AS_OBJECT, holder.GetType());
    EXPECT_EQ(1, *static_cast<int32_t*>(holder.GetObjectMap().at("a").GetValuePtr()));
}

TEST(CASObject, MapIteratesInByteOrder)
{
    ASObjectMap map;
    for (const char* k : {"b", "a", "ab", "\xC3", "B"})
        map[k] = CASObject();
    std::vector<std::string> keys;
    for (const auto& e : map)
        keys.push_back(e.first);
    // Bytes compare as unsigned: 'B' (0x42) comes before 'a' (0x61), and 0xC3 comes last even
    // where char is signed. A prefix sorts before the longer key.
    EXPECT_EQ((std::vector<std::string>{"B", "a", "ab", "b", "\xC3"}), keys);
}

TEST(CASObject, UnknownKindHasNoPayload)
{
    CASObject v;
    v.Set(static_cast<ASObjectType>(9), nullptr);
    EXPECT_EQ(9, v.GetType());
    EXPECT_EQ(nullptr, v.GetValuePtr());
    CASObject copy(v);
    EXPECT_EQ(9, copy.GetType());
    EXPECT_EQ(nullptr, copy.GetValuePtr());
    // Nothing is compared here; the call only has to return for a kind it does not know.
    v.Dump();
}

TEST(CASValue, FillsOnlyTheKindsPointer)
{
    struct Case {
        CASObject value;
        // Follows the order of the ptrs array below. Null and both instance kinds have no pointer
        // in the view.
        int which; // index of the pointer that must be set, -1 for none
    };
    const Case cases[] = {
        {CASObject("s"), 0}, {CASObject(int32_t(1)), 1}, {CASObject(1.0), 2},
        {CASObject(true), 3}, {CASObject(ASArray()), 4}, {CASObject(ASObjectMap()), 5},
        {CASObject(), -1}, {CASObject(CASInstance()), -1}, {CASObject(CCPPInstance()), -1},
    };
    for (const Case& c : cases) {
        CASValue view;
        c.value.GetValue(view);
        EXPECT_EQ(c.value.GetType(), view.m_eType);
        const void* ptrs[] = {view.m_pString, view.m_pInt, view.m_pNumber,
                              view.m_pBoolean, view.m_pArray, view.m_pObject};
        for (int i = 0; i < 6; ++i) {
            if (i == c.which)
                EXPECT_EQ(c.value.GetValuePtr(), ptrs[i]);
            else
                EXPECT_EQ(nullptr, ptrs[i]) << "kind " << c.value.GetType() << " ptr " << i;
        }
    }
}

TEST(CASProxy, AddKeepsFirstTypeAndLookupIsExact)
{
    CASProxy proxy;
    proxy.Add("getName", AS_PROXY_GETTER);
    // Adding a name again does not replace its type, so getName stays a getter.
    proxy.Add("getName", AS_PROXY_METHOD);
    proxy.Add("run", AS_PROXY_METHOD);
    EXPECT_EQ(AS_PROXY_GETTER, proxy.GetType("getName"));
    EXPECT_EQ(AS_PROXY_METHOD, proxy.GetType("run"));
    EXPECT_EQ(AS_PROXY_NONE, proxy.GetType("Run"));
    // An absent name gives AS_PROXY_NONE, pinned here by its number.
    EXPECT_EQ(4, proxy.GetType("absent"));

    CASProxy copy(proxy);
    copy.Add("extra", AS_PROXY_SETTER);
    EXPECT_EQ(AS_PROXY_NONE, proxy.GetType("extra"));
    CASProxy& alias = copy;
    copy = alias;
    EXPECT_EQ(AS_PROXY_SETTER, copy.GetType("extra"));

    CASCache cache;
    cache.m_mProxies["T"] = proxy;
    CASCache cacheCopy(cache);
    // Copying a cache copies its proxies too, so the added name must not show up in the first
    // cache.
    cacheCopy.m_mProxies["T"].Add("more", AS_PROXY_METHOD);
    EXPECT_EQ(AS_PROXY_NONE, cache.m_mProxies["T"].GetType("more"));
}

TEST(CASInstance, CopiesShareTheProxy)
{
    CASProxy proxy;
    CASInstance a;
    a.m_sID = "12";
    a.m_uiBridgeID = 3;
    // A plain pointer to a local of this test: a, b and the instance inside value all refer to it,
    // so none of them may delete it.
    a.m_pProxy = &proxy;
    CASInstance b(a);
    EXPECT_EQ(&proxy, b.m_pProxy);
    EXPECT_EQ("12", b.m_sID);
    CASObject value(a);
    EXPECT_EQ(&proxy, value.GetInstance()->m_pProxy);
    EXPECT_NE(&a, value.GetInstance());
}

struct CountingWork : CASWork {
    explicit CountingWork(int* runs) : m_piRuns(runs) {}
    void Execute() override { ++*m_piRuns; }
    // The copy keeps both the counter's address and the bridge, so clones count into the same
    // total.
    CASWork* Clone() override { return new CountingWork(*this); }
    int* m_piRuns;
};

TEST(CASWork, RunsOnlyWhenBound)
{
    int runs = 0;
    CountingWork work(&runs);
    EXPECT_EQ(-1, work.m_iBridgeID);
    work.Run();
    EXPECT_EQ(0, runs);
    int dummyBridge = 0;
    // Run does nothing until a bridge is set. Execute ignores it in this type, so any address that
    // is not null will do.
    work.SetBridge(&dummyBridge);
    work.Run();
    work.Run();
    EXPECT_EQ(2, runs);

    CASWork* clone = work.Clone();
    ASSERT_NE(nullptr, clone);
    // Runs without a SetBridge of its own, because the binding was copied along.
    clone->Run();
    EXPECT_EQ(3, runs);
    // The caller owns the clone. Deleting it through the base pointer relies on CASWork having a
    // virtual destructor.
    delete clone;

    struct Plain : CASWork {
        void Execute() override {}
    } plain;
    // The base Clone gives null, so a work type that has to be cloned must override it.
    EXPECT_EQ(nullptr, plain.Clone());
}

TEST(CBridgeException, Messages)
{
    EXPECT_STREQ("Unknown exception has occurred while using the bridge", CBridgeException().what());
    EXPECT_STREQ("", CBridgeException("").what());
    CBridgeException e(std::string("boom"));
    CBridgeException copy(e);
    EXPECT_STREQ("boom", copy.what());
    try {
        throw CBridgeException("as std");
    } catch (const std::exception& base) {
        // Handlers that know only std::exception still get the bridge's text.
        EXPECT_STREQ("as std", base.what());
    }
}

} // namespace
