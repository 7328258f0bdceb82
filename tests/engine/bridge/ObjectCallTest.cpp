// CASObject's call conveniences where no request leaves the engine, calls
// through a bridge that are refused before anything is sent, and the value
// dump into the engine log stream.
#include "BridgeTestSupport.h"

using namespace bridgetest;

namespace {

// Streams the pointer so the expected dump lines can be built at run time, since addresses differ
// between runs. The parameter is a void pointer because a char pointer would be streamed as text.
std::string Address(const void* value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Every result-returning call form, applied to one value.
struct CCallForm {
    const char* name;
    std::function<CASObject(const CASObject&)> call;
};

// The lambdas capture the argument by value because they outlive this function; a captured
// reference would dangle as soon as the vector is returned.
std::vector<CCallForm> CallForms()
{
    const CASObject a("a");
    return {
        {"Call()", [](const CASObject& v) { return v.Call("play"); }},
        {"Call(1)", [a](const CASObject& v) { return v.Call("play", a); }},
        {"Call(2)", [a](const CASObject& v) { return v.Call("play", a, a); }},
        {"Call(3)", [a](const CASObject& v) { return v.Call("play", a, a, a); }},
        {"Call(4)", [a](const CASObject& v) { return v.Call("play", a, a, a, a); }},
        {"Call(5)", [a](const CASObject& v) { return v.Call("play", a, a, a, a, a); }},
        {"CallArg(null)", [](const CASObject& v) { return v.CallArg("play", nullptr); }},
        {"CallArg(list)", [a](const CASObject& v) {
             // Parentheses select the count-and-value constructor, so the list holds one argument.
             ASArray args(1, a);
             return v.CallArg("play", &args);
         }},
        {"CallEx()", [](const CASObject& v) { return v.CallEx("play", static_cast<CASObject*>(nullptr)); }},
        {"CallEx(1)", [a](const CASObject& v) {
             // A by-value capture is const inside a lambda, so a local copy supplies the pointer.
             // The null pointer after it ends the argument list.
             CASObject copy = a;
             return v.CallEx("play", &copy, static_cast<CASObject*>(nullptr));
         }},
        {"CallExConservative", [a](const CASObject& v) {
             // The preset value lets a caller tell a result that was left alone, "str:untouched",
             // from one that was set to null.
             CASObject result("untouched");
             CASObject copy = a;
             v.CallExConservative(result, "play", &copy, static_cast<CASObject*>(nullptr));
             return result;
         }},
    };
}

} // namespace

// A string value holds no object handle, so every form that returns a result must throw. All of
// them must give the same text, whatever number of arguments they take.
TEST(ObjectCall, OnlyObjectHandlesCanBeCalled)
{
    const CASObject text("not an object");
    for (const CCallForm& form : CallForms()) {
        try {
            form.call(text);
            // Reached only if the call returned. The failure is recorded without leaving the loop,
            // so the remaining forms are still tried.
            ADD_FAILURE() << form.name << " did not throw";
        } catch (const CBridgeException& e) {
            EXPECT_STREQ("ASObject not an AS instance to call method", e.what()) << form.name;
        }
    }
    // The fire-and-forget form stays silent.
    EXPECT_NO_THROW(text.Call("play", text, text, text, text, true));
}

TEST(ObjectCall, AHandleWithoutItsBridgeCallsNothingAndSaysSo)
{
    CRegistryScope scope;
    CLogCapture log;
    AddBridge("only", 0);
    CASInstance orphan;
    orphan.m_sID = "4";
    orphan.m_uiBridgeID = 1; // no bridge has this id
    const CASObject target(orphan);
    for (const CCallForm& form : CallForms()) {
        const std::string expected = std::string(form.name) == "CallExConservative" ? "str:untouched" : "null";
        EXPECT_EQ(expected, Describe(form.call(target))) << form.name;
    }
    EXPECT_NO_THROW(target.Call("play", target, target, target, target, true));
    // One line per dropped call, the fire-and-forget form's included.
    const std::vector<std::string> expected(CallForms().size() + 1,
                                            "Error: call play on object 4 dropped: its bridge (bridge id 1) is not registered");
    EXPECT_EQ(expected, log.Lines());
}

// Calls the bridge refuses before it sends anything (a request would need
// a host window, which this program has none of: the call would return
// quietly instead of throwing). The end-to-end tests check the movie side.
TEST(ObjectCall, MisusedMembersAreRefusedBeforeSending)
{
    CRegistryScope scope;
    CLogCapture log;
    CFlexBridge* bridge = AddBridge("movie", 0);
    CASObject clip;
    bridge->Deserialize(Obj({{"newTypes", Arr({TypeDescription("Clip", {Str("play")}, {Str("width")})})},
                             {"newRefs", Obj({{"12", Str("Clip")}, {"13", Str("Undescribed")}})},
                             {"type", Num(1)}, {"value", Num(12)}}),
                        clip);
    CASObject untyped;
    bridge->Deserialize(Obj({{"type", Num(1)}, {"value", Num(13)}}), untyped);
    ASSERT_EQ(AS_INSTANCE, clip.GetType());
    ASSERT_EQ(AS_INSTANCE, untyped.GetType());

    const ASArray two{Num(1), Num(2)};
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {"target not an object", [&] { CASObject r; bridge->Call(Str("x"), "play", r); },
         "ASObject is not an AS instance!"},
        {"unknown member", [&] { clip.Call("fly"); }, "Method fly not found in type cache for type Clip"},
        {"member in another case", [&] { clip.Call("Play"); }, "Method Play not found in type cache for type Clip"},
        // No name is the empty name, which no type lists.
        {"a null member name", [&] { clip.Call(static_cast<const char*>(nullptr)); },
         "Method  not found in type cache for type Clip"},
        {"a null member name, fire and forget",
         [&] { clip.Call(static_cast<const char*>(nullptr), Num(1), Num(2), Num(3), Num(4), true); },
         "Method  not found in type cache for type Clip"},
        {"type never described", [&] { untyped.Call("play"); }, "Method play not found in type cache for type 13"},
        {"setter without a list", [&] { clip.Call("setwidth"); }, "Setter method called without an argument"},
        {"setter through CallEx without values",
         [&] { clip.CallEx("setwidth", static_cast<CASObject*>(nullptr)); },
         "Setter method called without an argument"},
        {"setter with two values", [&] { clip.CallArg("setwidth", &two); },
         "Setter method passed more than 1 argument"},
        {"fire-and-forget setter", [&] { clip.Call("setwidth", Num(1), Num(2), Num(3), Num(4), true); },
         "Setter method passed more than 1 argument"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " did not throw";
        } catch (const CBridgeException& e) {
            EXPECT_STREQ(c.text, e.what()) << c.what;
        }
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ObjectCall, DumpWritesOneIndentedLinePerFact)
{
    CLogCapture log;
    CASInstance handle;
    handle.m_sID = "12";
    CCPPInstance function;
    function.m_sID = "5";
    CASObject odd;
    odd.Set(static_cast<ASObjectType>(9), nullptr);

    struct Case {
        const char* what;
        CASObject value;
        const char* prefix;
        std::vector<std::string> lines; // after the header line
    };
    const Case cases[] = {
        {"integer, default prefix", CASObject(int32_t(7)), nullptr, {"- Int content: 7"}},
        {"number", Num(3.14159265), "> ", {"> Number content: 3.14159"}},
        {"string", Str("hi"), "", {"String content: hi"}},
        {"true", CASObject(true), nullptr, {"- Bool val: 1"}},
        {"false", CASObject(false), nullptr, {"- Bool val: 0"}},
        {"null", CASObject(), nullptr, {"- Null object"}},
        {"object handle", CASObject(handle), nullptr, {"- AS Instance val: 12"}},
        {"function handle", CASObject(function), nullptr, {"- Local Instance val: 5"}},
        {"kind outside the range", odd, nullptr, {}},
        {"empty array", Arr({}), nullptr, {"- Array size: 0", "- Array contents: "}},
        {"empty object", Obj({}), nullptr, {"- Map size: 0"}},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        c.value.Dump(c.prefix);
        const std::vector<std::string> all = log.Lines();
        ASSERT_EQ(seen + 1 + c.lines.size(), all.size()) << c.what;
        const std::string p = c.prefix ? c.prefix : "- ";
        EXPECT_EQ(p + "ASObject " + Address(&c.value) + " Info:", all[seen]) << c.what;
        EXPECT_EQ(c.lines, std::vector<std::string>(all.begin() + static_cast<long>(seen) + 1, all.end()))
            << c.what;
        seen = all.size();
    }
}

TEST(ObjectCall, DumpNestsArraysAndObjectsInKeyOrder)
{
    CLogCapture log;
    const CASObject array = Arr({CASObject(int32_t(1)), Obj({{"b", Str("x")}, {"a", CASObject(true)}})});
    array.Dump();

    const ASArray& elements = *static_cast<const ASArray*>(array.GetValuePtr());
    const ASObjectMap& map = *static_cast<const ASObjectMap*>(elements[1].GetValuePtr());
    const std::vector<std::string> expected = {
        "- ASObject " + Address(&array) + " Info:",
        "- Array size: 2",
        "- Array contents: ",
        "- -> ASObject " + Address(&elements[0]) + " Info:",
        "- -> Int content: 1",
        "- -> ASObject " + Address(&elements[1]) + " Info:",
        "- -> Map size: 2",
        "- -> Property name: a ,Val: ",
        "- -> -> ASObject " + Address(&map.at("a")) + " Info:",
        "- -> -> Bool val: 1",
        "- -> Property name: b ,Val: ",
        "- -> -> ASObject " + Address(&map.at("b")) + " Info:",
        "- -> -> String content: x",
    };
    EXPECT_EQ(expected, log.Lines());

    // Closed stream: nothing written, nothing thrown.
    CLogger::Uninit();
    const size_t before = log.Lines().size();
    array.Dump();
    EXPECT_EQ(before, log.Lines().size());
}
