#include <gtest/gtest.h>

#include <limits>

#include "CodecTestSupport.h"
#include "log/TesviaLog.h"

using codectest::Describe;

namespace {

// What each GetASValue overload gives for a value: the output described, or
// "-" when it answers false (the output must then hold its old content).
struct SExtraction {
    // One field for each overload, in the order of the columns in the table below; all are text so
    // that "-" can stand for a refusal.
    std::string m_sInt, m_sString, m_sBool, m_sDouble, m_sArray, m_sMap;
};

SExtraction Extract(const CASObject& value)
{
    SExtraction got;
    // Each output starts with content of its own, so that a write by a refusing overload becomes
    // visible. The array starts with three elements, so a partial overwrite or a clear would show
    // too.
    int32_t i = 111;
    std::string s = "old";
    bool b = true;
    double d = 0.5;
    ASArray a{CASObject("o1"), CASObject("o2"), CASObject("o3")};
    ASObjectMap m;
    m["old"] = CASObject(true);
    // Described before the calls, because a and m may be overwritten by them.
    const std::string oldArray = Describe(a);
    const std::string oldMap = Describe(CASObject(m));

    // On success returns the new content; on refusal checks that the old content is still there
    // and returns "-".
    const auto result = [](bool ok, const std::string& now, const std::string& before) {
        if (ok)
            return now;
        EXPECT_EQ(before, now) << "output changed although false was returned";
        return std::string("-");
    };
    bool ok = CUtilityFunc::GetASValue(value, i);
    got.m_sInt = result(ok, std::to_string(i), "111");
    ok = CUtilityFunc::GetASValue(value, s);
    got.m_sString = result(ok, s, "old");
    ok = CUtilityFunc::GetASValue(value, b);
    got.m_sBool = result(ok, b ? "true" : "false", "true");
    ok = CUtilityFunc::GetASValue(value, d);
    // Goes through Describe and not std::to_string, which would cut the value to six decimals;
    // 7.99 has to appear as n7.9900000000000002.
    got.m_sDouble = result(ok, Describe(CASObject(d)), "n0.5");
    ok = CUtilityFunc::GetASValue(value, a);
    got.m_sArray = result(ok, Describe(a), oldArray);
    ok = CUtilityFunc::GetASValue(value, m);
    got.m_sMap = result(ok, Describe(CASObject(m)), oldMap);
    return got;
}

// A number serves both the int and the double overload, while an int32 serves just the int one.
// Strings are not parsed: "7" gives no integer.
TEST(ValueExtraction, EachOverloadTakesOnlyItsKinds)
{
    ASObjectMap map;
    map["k"] = CASObject(int32_t(1));
    CASInstance instance;
    instance.m_sID = "3";
    CCPPInstance function;
    function.m_sID = "4";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The six expected texts are int, string, bool, double, array and map. Fractions are cut
    // toward zero, so 7.99 gives 7 and -2.9 gives -2; 2147483647.9 still fits after the cut,
    // whereas 3e9 does not and gives -2147483648.
    const struct {
        const char* m_szWhat;
        CASObject m_value;
        SExtraction m_expected;
    } cases[] = {
        {"null", CASObject(), {"-", "-", "-", "-", "-", "-"}},
        {"string", CASObject("7"), {"-", "7", "-", "-", "-", "-"}},
        {"int", CASObject(int32_t(5)), {"5", "-", "-", "-", "-", "-"}},
        {"number", CASObject(7.99), {"7", "-", "-", "n7.9900000000000002", "-", "-"}},
        {"negative number", CASObject(-2.9), {"-2", "-", "-", "n-2.8999999999999999", "-", "-"}},
        {"false", CASObject(false), {"-", "-", "false", "-", "-", "-"}},
        {"array", CASObject(ASArray{CASObject("x"), CASObject(1.5)}), {"-", "-", "-", "-", "[s\"x\", n1.5]", "-"}},
        {"object", CASObject(map), {"-", "-", "-", "-", "-", "{\"k\"=i1}"}},
        {"instance", CASObject(instance), {"-", "-", "-", "-", "-", "-"}},
        {"native function", CASObject(function), {"-", "-", "-", "-", "-", "-"}},
        // Outside the int32 range: the x86 conversion result, never undefined behaviour.
        {"largest int32 and a fraction", CASObject(2147483647.9), {"2147483647", "-", "-", "n2147483647.9000001", "-", "-"}},
        {"smallest int32 and a fraction", CASObject(-2147483648.9), {"-2147483648", "-", "-", "n-2147483648.9000001", "-", "-"}},
        {"too large", CASObject(3e9), {"-2147483648", "-", "-", "n3000000000", "-", "-"}},
        {"too small", CASObject(-3e9), {"-2147483648", "-", "-", "n-3000000000", "-", "-"}},
        {"NaN", CASObject(nan), {"-2147483648", "-", "-", Describe(CASObject(nan)), "-", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        const SExtraction got = Extract(c.m_value);
        // Compared field by field so that a failure names the overload, with the trace above
        // naming the value.
        EXPECT_EQ(c.m_expected.m_sInt, got.m_sInt);
        EXPECT_EQ(c.m_expected.m_sString, got.m_sString);
        EXPECT_EQ(c.m_expected.m_sBool, got.m_sBool);
        EXPECT_EQ(c.m_expected.m_sDouble, got.m_sDouble);
        EXPECT_EQ(c.m_expected.m_sArray, got.m_sArray);
        EXPECT_EQ(c.m_expected.m_sMap, got.m_sMap);
    }
}

TEST(ValueExtraction, CopiesAreDeep)
{
    // The array is nested because a copy of just the outer level would still share the inner
    // array.
    ASArray inner{CASObject("a")};
    const CASObject value(ASArray{CASObject(inner)});
    ASArray out;
    ASSERT_TRUE(CUtilityFunc::GetASValue(value, out));
    // Changes the inner array of the copy in place. If it were shared, value would now read
    // [[s"a", s"b"]].
    static_cast<ASArray*>(out[0].GetValuePtr())->push_back(CASObject("b"));
    EXPECT_EQ("[[s\"a\"]]", Describe(value));
}

const std::string kShow = "<invoke name=\"show\" returntype=\"xml\"><arguments>";
const std::string kEnd = "</arguments></invoke>";

TEST(CallDocuments, EachOverloadListsItsValuesInOrder)
{
    std::string name = "show";
    // The old text must be gone from the first result, which shows that the output is replaced and
    // not appended to. The later calls reuse the same string for the same reason.
    std::string out = "old";
    EXPECT_TRUE(CUtilityFunc::BuildFunctionXML(name, CASObject("hi"), out));
    EXPECT_EQ(kShow + "<string>hi</string>" + kEnd, out);
    EXPECT_TRUE(CUtilityFunc::BuildFunctionXML(name, CASObject("a"), CASObject(true), out));
    EXPECT_EQ(kShow + "<string>a</string><true />" + kEnd, out);
    // An int32 wrapped in a CASObject is written as a string element, and null as an empty string
    // element, so neither type can be told from the document.
    EXPECT_TRUE(CUtilityFunc::BuildFunctionXML(name, CASObject("a"), CASObject(int32_t(2)), CASObject(), out));
    EXPECT_EQ(kShow + "<string>a</string><string>2</string><string />" + kEnd, out);
    // The integer of the fourth overload travels as a number.
    EXPECT_TRUE(CUtilityFunc::BuildFunctionXML(name, CASObject("a"), int32_t(3), CASObject(1.5),
                                               CASObject(false), out));
    EXPECT_EQ(kShow + "<string>a</string><number>3</number><number>1.5</number><false />" + kEnd, out);
    // The smallest int32 is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied. The document carries it with six significant digits, as
    // -2.14748e+09.
    EXPECT_TRUE(CUtilityFunc::BuildFunctionXML(name, CASObject(), int32_t(-2147483647 - 1), CASObject(),
                                               CASObject(), out));
    EXPECT_EQ(kShow + "<string /><number>-2.14748e+09</number><string /><string />" + kEnd, out);
    // The name is passed as a modifiable string, so this confirms that none of the calls changed
    // it.
    EXPECT_EQ("show", name);
}

TEST(CallDocuments, NoDocumentForNoreturnOrNoName)
{
    for (const char* refused : {"noreturn", ""}) {
        SCOPED_TRACE(refused);
        std::string name = refused;
        std::string out = "untouched";
        // All four overloads have to refuse by returning false and leave the output alone; the
        // shared check after them covers every one.
        EXPECT_FALSE(CUtilityFunc::BuildFunctionXML(name, CASObject("a"), out));
        EXPECT_FALSE(CUtilityFunc::BuildFunctionXML(name, CASObject("a"), CASObject("b"), out));
        EXPECT_FALSE(CUtilityFunc::BuildFunctionXML(name, CASObject("a"), CASObject("b"), CASObject("c"), out));
        EXPECT_FALSE(CUtilityFunc::BuildFunctionXML(name, CASObject("a"), 1, CASObject("b"), CASObject("c"), out));
        EXPECT_EQ("untouched", out);
    }
    // Only the exact word.
    std::string name = "NoReturn";
    std::string out;
    EXPECT_TRUE(CUtilityFunc::BuildFunctionXML(name, CASObject(), out));
}

// Its body does not matter: the test needs just the address of a function that was not registered
// and so has no id.
void Callback(CASObject&, CFlexBridge*) {}

TEST(CallDocuments, UnregisteredNativeFunctionLeavesTheOutput)
{
    codectest::CLogCapture stream;
    std::string name = "show";
    std::string out = "untouched";
    EXPECT_THROW(CUtilityFunc::BuildFunctionXML(name, CASObject("a"), CASObject(&Callback), out),
                 CBridgeException);
    EXPECT_EQ("untouched", out);
    EXPECT_EQ(std::string("Error: CPP Instance has not been assigned an ID, throwing exception") +
                  testsupport::kStreamLineEnd,
              stream.Text());
}

} // namespace
