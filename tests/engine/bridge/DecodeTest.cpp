// What a bridge learns and decodes from the packed values of a movie: the
// type cache, the instance table, Deserialize, and native functions that
// ActionScript calls back.
#include "BridgeTestSupport.h"

using namespace bridgetest;

namespace {

// One registered bridge (id 0) per case, and this test's engine log.
class Decode : public ::testing::Test {
protected:
    // Cleanup deletes the bridges made before, so pointers from an earlier call must not be used
    // afterwards. The new bridge is again the first one registered and gets id 0, which
    // expectations such as "cpp:2@0" depend on.
    CFlexBridge* FreshBridge()
    {
        CBridgeManager::Cleanup();
        return AddBridge("movie", 1);
    }
    // Returns the lines logged since the previous call. With 2 lines seen and 3 in the file, it
    // returns the third and sets the mark to 3. This lets a loop check the log case by case
    // although all cases share one file.
    std::vector<std::string> NewLines()
    {
        const std::vector<std::string> all = m_oLog.Lines();
        std::vector<std::string> fresh(all.begin() + static_cast<long>(m_uiSeen), all.end());
        m_uiSeen = all.size();
        return fresh;
    }

    CRegistryScope m_oScope;
    CLogCapture m_oLog;
    size_t m_uiSeen = 0;
};

// Announces the type Clip and an object with id 4, then refers to the object whose id is the
// argument. 4 therefore resolves, while 5 names an object the bridge has not heard of.
CASObject ClipEnvelope(double value)
{
    return Obj({{"newTypes", Arr({TypeDescription("Clip", {Str("play")}, {Str("width")})})},
                {"newRefs", Obj({{"4", Str("Clip")}})},
                {"type", Num(1)},
                {"value", Num(value)}});
}

// Returns a copy of the member table. An unknown type and a type without members both give an
// empty map, so tests that must tell them apart count entries in m_mTypeCache instead.
std::map<std::string, ASProxyType> Members(const CFlexBridge& bridge, const std::string& type)
{
    auto it = bridge.m_mTypeCache.find(type);
    return it == bridge.m_mTypeCache.end() ? std::map<std::string, ASProxyType>()
                                           : it->second->m_mMembers;
}

} // namespace

TEST_F(Decode, PackedValuesDecodeByKindAndTypeCode)
{
    struct Case {
        const char* what;
        CASObject packed;
        std::string expected; // "str:before" means: left unchanged
        std::vector<std::string> log;
        // Message of the expected CBridgeException, or null when the call must return normally. An
        // empty string still means that an exception is expected.
        const char* thrown;
    };
    // Sits inside the anonymous object below. Its type and value entries must come out as they
    // went in, which shows that decoding does not descend into such an object.
    const CASObject inner = Obj({{"type", Num(1)}, {"value", Num(9)}});
    // Numeric codes and ids lose their fraction: type 1.7 acts as 1, and 0.5 becomes 0, which
    // matches no kind. The id 1000000 must be looked up as those digits, not as the "1e+06" a
    // stream would print by default. In an array, an element that cannot be decoded keeps its
    // place as null. A movie error among the elements instead ends the whole call: the log shows
    // the earlier element was visited, yet the result stays "before".
    const Case cases[] = {
        {"number", Num(3.5), "num:3.5", {}, nullptr},
        {"string", Str("abc"), "str:abc", {}, nullptr},
        {"boolean", CASObject(true), "bool:1", {}, nullptr},
        {"integer", CASObject(int32_t(7)), "int:7", {}, nullptr},
        {"null", CASObject(), "str:before", {}, nullptr},
        {"movie error", Str("__FLASHERROR__||Type mismatch"), "str:Type mismatch",
         {"Flash Error occurred: Type mismatch"}, "Type mismatch"},
        {"movie error without message", Str("__FLASHERROR__"), "str:",
         {"Flash Error occurred: "}, ""},
        {"announced object", ClipEnvelope(4), "inst:4", {}, nullptr},
        {"object not announced", ClipEnvelope(5), "str:before", {}, nullptr},
        {"fraction of the code dropped", Obj({{"newRefs", Obj({{"12", Str("T")}})},
                                              {"type", Num(1.7)}, {"value", Num(12.0)}}),
         "inst:12", {}, nullptr},
        {"large id as plain digits", Obj({{"newRefs", Obj({{"1000000", Str("T")}})},
                                          {"type", Num(1)}, {"value", Num(1000000)}}),
         "inst:1000000", {}, nullptr},
        {"id as a string", Obj({{"newRefs", Obj({{"4", Str("T")}})}, {"type", Num(1)},
                                {"value", Str("4")}}),
         "str:before", {}, nullptr},
        {"native function", Obj({{"type", Num(3)}, {"value", Num(2)}}), "cpp:2@0", {}, nullptr},
        {"native function without value", Obj({{"type", Num(3)}}), "str:before", {}, nullptr},
        {"anonymous object stays packed", Obj({{"type", Num(4)}, {"value", Obj({{"o", inner}})}}),
         "obj{o:obj{type:num:1,value:num:9}}", {}, nullptr},
        {"ActionScript function", Obj({{"type", Num(2)}, {"value", Num(1)}}), "str:before",
         {"Warning: AS Function not supported yet!"}, nullptr},
        {"no type", Obj({{"value", Num(1)}}), "str:before", {"No type"}, nullptr},
        {"unknown code", Obj({{"type", Num(9)}, {"value", Num(1)}}), "str:before", {}, nullptr},
        {"code zero", Obj({{"type", Num(0.5)}, {"value", Num(1)}}), "str:before", {}, nullptr},
        {"code not a number", Obj({{"type", Str("1")}, {"value", Num(1)}}), "str:before", {},
         nullptr},
        {"array", Arr({Num(1), Obj({{"value", Num(2)}})}), "arr[num:1,null]", {"No type"},
         nullptr},
        {"array with an error", Arr({Num(1), Obj({}), Str("__FLASHERROR__||boom")}),
         "str:before", {"No type", "Flash Error occurred: boom"}, "boom"},
        {"references that are not an object", Obj({{"newRefs", Arr({Str("4")})}, {"type", Num(4)},
                                                   {"value", Num(0)}}),
         "num:0", {"CreateProxies did not get an object!"}, nullptr},
    };
    for (const Case& c : cases) {
        // Types and objects announced to a bridge stay known to it, so a shared bridge would let
        // one case supply ids to the next.
        CFlexBridge* bridge = FreshBridge();
        // A starting value that none of the packed inputs contains, so an untouched result can be
        // told from one set to null.
        CASObject result("before");
        try {
            bridge->Deserialize(c.packed, result);
            // Reached when nothing was thrown, so it fails if the case expected an exception. The
            // handler covers the opposite mistake.
            EXPECT_EQ(nullptr, c.thrown) << c.what;
        } catch (const CBridgeException& e) {
            ASSERT_NE(nullptr, c.thrown) << c.what << ": " << e.what();
            EXPECT_STREQ(c.thrown, e.what()) << c.what;
        }
        // Checked after an exception as well: a top-level movie error stores its message in the
        // result before it throws.
        EXPECT_EQ(c.expected, Describe(result)) << c.what;
        // Called once per case, even for cases that expect no lines, so that the mark moves on and
        // stray lines are blamed on the right case.
        EXPECT_EQ(c.log, NewLines()) << c.what;
    }
}

TEST_F(Decode, AnAnnouncedObjectCarriesItsTypeAndBridge)
{
    CFlexBridge* bridge = FreshBridge();
    CASObject result;
    bridge->Deserialize(ClipEnvelope(4), result);
    ASSERT_EQ(AS_INSTANCE, result.GetType());
    const CASInstance* handle = result.GetInstance();
    EXPECT_EQ(0u, handle->m_uiBridgeID);
    // The handle points at the cached type description itself, not at a copy of it.
    EXPECT_EQ(bridge->m_mTypeCache.at("Clip"), handle->m_pProxy);
    // The value holds a copy; the table keeps the original.
    EXPECT_NE(bridge->m_mInstances.at("4"), handle);

    // An unannounced id still leaves what the envelope announced.
    CFlexBridge* other = FreshBridge();
    CASObject unchanged;
    other->Deserialize(ClipEnvelope(5), unchanged);
    EXPECT_EQ(AS_NULL, unchanged.GetType());
    // The announcements are taken in before the value is resolved, so they remain even though id 5
    // led nowhere.
    EXPECT_EQ(1u, other->m_mTypeCache.count("Clip"));
    EXPECT_EQ(1u, other->m_mInstances.count("4"));
}

TEST_F(Decode, TypeDescriptionsBecomeMemberTables)
{
    CFlexBridge* bridge = FreshBridge();
    CASObject result;
    // Methods before accessors: "getx" stays a method; other kinds are skipped.
    const CASObject types = Arr({
        TypeDescription("Clip", {Str("play"), Str("stop"), Num(1)}, {Str("width")}),
        Str("not a description"),
        TypeDescription("Point", {Str("getx")}, {Str("x"), CASObject(true)}),
    });
    // Type 4 with the value 0 is the smallest payload that decodes without a log line or a lookup,
    // leaving the announced types as the subject of the test.
    bridge->Deserialize(Obj({{"newTypes", types}, {"type", Num(4)}, {"value", Num(0)}}), result);
    // The accessor width becomes the two entries getwidth and setwidth. The number among the
    // methods leaves no entry.
    EXPECT_EQ((std::map<std::string, ASProxyType>{{"getwidth", AS_PROXY_GETTER},
                                                  {"play", AS_PROXY_METHOD},
                                                  {"setwidth", AS_PROXY_SETTER},
                                                  {"stop", AS_PROXY_METHOD}}),
              Members(*bridge, "Clip"));
    // The accessor x would add getx as a getter, but the method of that name is already there and
    // wins. setx has no rival and is added.
    EXPECT_EQ((std::map<std::string, ASProxyType>{{"getx", AS_PROXY_METHOD},
                                                  {"setx", AS_PROXY_SETTER}}),
              Members(*bridge, "Point"));
    // Member lookup is case-sensitive: "play" is known, "Play" is not.
    EXPECT_EQ(AS_PROXY_NONE, bridge->m_mTypeCache.at("Clip")->GetType("Play"));
}

TEST_F(Decode, AKnownTypeEndsTheListOfNewTypes)
{
    CFlexBridge* bridge = FreshBridge();
    CASObject result;
    // Sends a list of types with a payload that has no effect of its own. The same bridge is used
    // throughout, so each call meets the types of the calls before it.
    auto announce = [&](const CASObject& types) {
        bridge->Deserialize(Obj({{"newTypes", types}, {"type", Num(4)}, {"value", Num(0)}}), result);
    };
    announce(Arr({TypeDescription("Beta", {Str("b")}, {})}));
    // Alpha is new and gets stored. Beta is already known, which stops the list there, so Gamma is
    // not reached and Beta keeps its first member table.
    announce(Arr({TypeDescription("Alpha", {}, {}), TypeDescription("Beta", {Str("other")}, {}),
                  TypeDescription("Gamma", {}, {})}));
    EXPECT_EQ(1u, bridge->m_mTypeCache.count("Alpha"));
    EXPECT_EQ(0u, bridge->m_mTypeCache.count("Gamma"));
    EXPECT_EQ((std::map<std::string, ASProxyType>{{"b", AS_PROXY_METHOD}}), Members(*bridge, "Beta"));

    // Without a name a type is cached under the empty name, once.
    announce(Arr({Obj({{"methods", Arr({Str("m")})}})}));
    // The nameless entry now counts as a known type, so it ends the list before Delta in the same
    // way.
    announce(Arr({Obj({}), TypeDescription("Delta", {}, {})}));
    EXPECT_EQ((std::map<std::string, ASProxyType>{{"m", AS_PROXY_METHOD}}), Members(*bridge, ""));
    EXPECT_EQ(0u, bridge->m_mTypeCache.count("Delta"));
}

TEST_F(Decode, AnObjectKeepsTheTypeItWasFirstAnnouncedWith)
{
    CFlexBridge* bridge = FreshBridge();
    CASObject result;
    // Object 7 names a type from the same envelope, 8 names one that was not announced, and 9 has
    // a number where the type name belongs.
    bridge->Deserialize(Obj({{"newTypes", Arr({TypeDescription("Clip", {}, {})})},
                             {"newRefs", Obj({{"7", Str("Clip")}, {"8", Str("Unknown")},
                                              {"9", Num(1)}})},
                             {"type", Num(4)}, {"value", Num(0)}}),
                        result);
    // Announces 7 again under a type that does exist by now, so if the entry keeps Clip it is not
    // for want of the new type.
    bridge->Deserialize(Obj({{"newTypes", Arr({TypeDescription("Other", {}, {})})},
                             {"newRefs", Obj({{"7", Str("Other")}})},
                             {"type", Num(4)}, {"value", Num(0)}}),
                        result);
    // All three objects were stored, and the second announcement of 7 added no further entry.
    ASSERT_EQ(3u, bridge->m_mInstances.size());
    const CASInstance& seven = *bridge->m_mInstances.at("7");
    EXPECT_EQ("7", seven.m_sID);
    EXPECT_EQ(0u, seven.m_uiBridgeID);
    EXPECT_EQ(bridge->m_mTypeCache.at("Clip"), seven.m_pProxy);
    // Without a known type the object is still entered, but with a null proxy. Code that goes
    // through m_pProxy has to allow for that.
    EXPECT_EQ(nullptr, bridge->m_mInstances.at("8")->m_pProxy);
    EXPECT_EQ(nullptr, bridge->m_mInstances.at("9")->m_pProxy);
}

namespace {

// Native functions record their calls; they run on the calling thread here.
struct CCall {
    std::string m_sWhich;
    // The arguments as Describe text, taken during the call, so no reference to the caller's value
    // is kept.
    std::string m_sArgs;
    CFlexBridge* m_pBridge;
};
// Plain functions carry no state of their own, so they record here. The list outlives a test,
// which is why tests clear it before making calls.
std::vector<CCall> g_vCalls;
void First(CASObject& args, CFlexBridge* bridge) { g_vCalls.push_back({"first", Describe(args), bridge}); }
void Second(CASObject& args, CFlexBridge* bridge) { g_vCalls.push_back({"second", Describe(args), bridge}); }

} // namespace

TEST_F(Decode, NativeFunctionIdsAreUniqueInTheProcess)
{
    CFlexBridge* one = FreshBridge();
    CFlexBridge* two = AddBridge("two", 2);
    // The counter belongs to the process and may already have moved, so expected ids are relative
    // to it. From a start of 5 the three registrations get 5, 6 and 7, whichever bridge they go
    // to.
    const uint32_t start = CCPPInstance::m_uiCounter;
    const CCPPInstance a = one->RegisterLocalFunction(&First);
    const CCPPInstance b = two->RegisterLocalFunction(&Second);
    // Registering the same function again is not recognised as a repeat and uses up a new id.
    const CCPPInstance c = one->RegisterLocalFunction(&First);
    EXPECT_EQ(std::to_string(start), a.m_sID);
    EXPECT_EQ(std::to_string(start + 1), b.m_sID);
    EXPECT_EQ(std::to_string(start + 2), c.m_sID);
    EXPECT_EQ(start + 3, CCPPInstance::m_uiCounter);
    EXPECT_EQ(0u, a.m_uiBridgeID);
    EXPECT_EQ(1u, b.m_uiBridgeID);
    // The returned handle carries just the ids. The function is found through the
    // m_mLocalFunctions table of the bridge it was registered with.
    EXPECT_EQ(nullptr, a.m_pFunction);
    EXPECT_EQ(2u, one->m_mLocalFunctions.size());
    EXPECT_EQ(1u, two->m_mLocalFunctions.size());
}

TEST_F(Decode, IncomingCallsRunTheRegisteredFunction)
{
    CFlexBridge* bridge = FreshBridge();
    CFlexBridge* other = AddBridge("other", 2);
    // Without this entry, a lookup that ignored the id and took the first function would go
    // unnoticed.
    bridge->RegisterLocalFunction(&Second); // takes an id before the one used below
    // The handle holds its id as text, but the movie sends it back as a number.
    const double id = std::stod(bridge->RegisterLocalFunction(&First).m_sID);
    // An argument list whose first element announces its own type and object, so decoding the
    // arguments also has to fill the bridge's tables.
    const CASObject objectArg = Arr({Obj({{"newTypes", Arr({TypeDescription("Clip", {}, {})})},
                                          {"newRefs", Obj({{"3", Str("Clip")}})},
                                          {"type", Num(1)}, {"value", Num(3)}}),
                                     Str("x")});

    struct Case {
        const char* what;
        CFlexBridge* target;
        CASObject call;
        const char* calls; // the decoded arguments, or null when none is called
        const char* thrown;
    };
    const char* notFound = "Cannot find registered CPP function";
    // A call is an array holding the id and then one packed value with the arguments, which need
    // not be an array itself: "s" is passed on as it is. The id must be a number, and its fraction
    // is dropped. An id is valid on the bridge that issued it, so the other bridge refuses it
    // although the id exists in the process.
    const Case cases[] = {
        {"registered id", bridge, Arr({Num(id), Arr({Num(1), Str("a")})}), "arr[num:1,str:a]", nullptr},
        {"id with a fraction", bridge, Arr({Num(id + 0.25), Str("s")}), "str:s", nullptr},
        {"object reference argument", bridge, Arr({Num(id), objectArg}), "arr[inst:3,str:x]", nullptr},
        {"another bridge's id", other, Arr({Num(id), Arr({})}), nullptr, notFound},
        {"id without arguments", bridge, Arr({Num(id)}), nullptr, notFound},
        {"id never registered", bridge, Arr({Num(id + 100), Arr({})}), nullptr, notFound},
        {"id as a string", bridge, Arr({Str(std::to_string(int(id))), Arr({})}), nullptr, notFound},
        {"empty array", bridge, Arr({}), nullptr, notFound},
        {"not an array", bridge, Num(id), nullptr, notFound},
        {"arguments with a movie error", bridge, Arr({Num(id), Str("__FLASHERROR__||bad")}), nullptr, "bad"},
    };
    for (const Case& c : cases) {
        g_vCalls.clear();
        try {
            c.target->CallLocalFunction(c.call);
            EXPECT_EQ(nullptr, c.thrown) << c.what;
        } catch (const CBridgeException& e) {
            ASSERT_NE(nullptr, c.thrown) << c.what << ": " << e.what();
            EXPECT_STREQ(c.thrown, e.what()) << c.what;
        }
        if (!c.calls) {
            // This includes the case with a movie error in its arguments: they are decoded before
            // the function runs, so the error keeps it from being called.
            EXPECT_TRUE(g_vCalls.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(1u, g_vCalls.size()) << c.what;
        EXPECT_EQ("first", g_vCalls[0].m_sWhich) << c.what;
        EXPECT_EQ(c.calls, g_vCalls[0].m_sArgs) << c.what;
        // The function is handed the bridge that received the call.
        EXPECT_EQ(bridge, g_vCalls[0].m_pBridge) << c.what;
    }
    // The reference decoded on the way is one the bridge can call through.
    const CASInstance* three = bridge->m_mInstances.at("3");
    // The object announced inside an argument went into the instance table together with its type,
    // and it stays there after the call.
    EXPECT_EQ(bridge->m_mTypeCache.at("Clip"), three->m_pProxy);
}

TEST_F(Decode, AFunctionRegisteredTwiceAnswersToBothIds)
{
    CFlexBridge* bridge = FreshBridge();
    const std::string a = bridge->RegisterLocalFunction(&Second).m_sID;
    const std::string b = bridge->RegisterLocalFunction(&Second).m_sID;
    ASSERT_NE(a, b);
    g_vCalls.clear();
    // Different arguments show which of the two calls is which, since both ids lead to the same
    // function.
    bridge->CallLocalFunction(Arr({Num(std::stod(a)), Num(1)}));
    bridge->CallLocalFunction(Arr({Num(std::stod(b)), Num(2)}));
    ASSERT_EQ(2u, g_vCalls.size());
    EXPECT_EQ("num:1", g_vCalls[0].m_sArgs);
    EXPECT_EQ("num:2", g_vCalls[1].m_sArgs);
}
