#include <gtest/gtest.h>

#include <limits>

#include "CodecTestSupport.h"
#include "transport/TesviaTransport.h"

using codectest::CLogCapture;

namespace {

// The call "f" with one argument, as the writer must print it.
std::string CallWith(const std::string& argumentXml)
{
    return "<invoke name=\"f\" returntype=\"xml\"><arguments>" + argumentXml + "</arguments></invoke>";
}

std::string Written(const CASObject& value)
{
    std::string out;
    CFlexCall::BuildXML("f", ASArray{value}, out);
    return out;
}

// Forces a kind by number with no value behind it, so only the choice made on the kind is tested.
CASObject OfKind(int kind)
{
    CASObject value;
    value.Set(static_cast<ASObjectType>(kind), nullptr);
    return value;
}

TEST(CodecWrite, EmptyArgumentListsPrintAsEmptyElement)
{
    const std::string expected = "<invoke name=\"f\" returntype=\"xml\"><arguments /></invoke>";
    // Old text in both outputs shows that BuildXML replaces the string and does not append to it.
    std::string withList = "old";
    std::string withoutList = "old";
    CFlexCall::BuildXML("f", ASArray(), withList);
    CFlexCall::BuildXML("f", withoutList);
    EXPECT_EQ(expected, withList);
    EXPECT_EQ(expected, withoutList);
}

TEST(CodecWrite, ValuesByKind)
{
    CASInstance instance;
    instance.m_sID = "12";
    CCPPInstance function;
    function.m_sID = "5";
    ASObjectMap flat;
    flat["k"] = CASObject("v");
    ASObjectMap nested;
    // b goes in before a, so the ascending order expected below is not the order of insertion.
    nested["b"] = CASObject(ASArray{CASObject(true)});
    nested["a"] = CASObject(flat);

    // Leaves an object and its value property open, so a row that starts with it must end by
    // closing both.
    const std::string tagged4 = "<object><property id=\"type\"><number>4</number></property>"
                                "<property id=\"value\">";
    // An int goes out as a string and null as a string element without content, so neither keeps
    // its kind when read back. The smallest int is written as a subtraction, because 2147483648
    // does not fit an int before the minus sign applies. Type 1 marks an instance, 3 a native
    // function and 4 a plain object.
    const struct {
        const char* m_szWhat;
        CASObject m_value;
        std::string m_sXml;
    } cases[] = {
        {"null", CASObject(), "<string />"},
        {"int", CASObject(int32_t(7)), "<string>7</string>"},
        {"negative int", CASObject(int32_t(-2147483647 - 1)), "<string>-2147483648</string>"},
        {"number", CASObject(1.5), "<number>1.5</number>"},
        {"number cut to six digits", CASObject(3.14159265), "<number>3.14159</number>"},
        {"true", CASObject(true), "<true />"},
        {"false", CASObject(false), "<false />"},
        {"string", CASObject("a<b"), "<string>a&lt;b</string>"},
        {"empty string", CASObject(""), "<string></string>"},
        {"empty array", CASObject(ASArray()), "<array />"},
        {"array", CASObject(ASArray{CASObject(1.5), CASObject("x"), CASObject()}),
         "<array><property id=\"0\"><number>1.5</number></property><property id=\"1\">"
         "<string>x</string></property><property id=\"2\"><string /></property></array>"},
        {"object", CASObject(flat),
         tagged4 + "<object><property id=\"k\"><string>v</string></property></object></property></object>"},
        {"empty object", CASObject(ASObjectMap()), tagged4 + "<object /></property></object>"},
        // Keys in ascending order; nested objects tagged again, arrays plain.
        {"nested object", CASObject(nested),
         tagged4 + "<object><property id=\"a\">" + tagged4 +
             "<object><property id=\"k\"><string>v</string></property></object></property></object>"
             "</property><property id=\"b\"><array><property id=\"0\"><true /></property></array>"
             "</property></object></property></object>"},
        {"instance", CASObject(instance),
         "<object><property id=\"type\"><number>1</number></property><property id=\"value\">"
         "<number>12</number></property></object>"},
        {"native function", CASObject(function),
         "<object><property id=\"type\"><number>3</number></property><property id=\"value\">"
         "<number>5</number></property></object>"},
        {"kind 9", OfKind(9), "<null />"},
        {"kind 10", OfKind(10), "<string />"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        EXPECT_EQ(CallWith(c.m_sXml), Written(c.m_value));
    }
}

TEST(CodecWrite, ArgumentsKeepTheirOrder)
{
    std::string out;
    // Arguments stand directly under their parent, without the property and id that array items
    // get, so position alone gives their order.
    CFlexCall::BuildXML("add", ASArray{CASObject(1.5), CASObject("a<b")}, out);
    EXPECT_EQ("<invoke name=\"add\" returntype=\"xml\"><arguments><number>1.5</number>"
              "<string>a&lt;b</string></arguments></invoke>",
              out);
}

// General notation with six significant digits as the C++ stream writes it.
// The one difference between the two runtimes: glibc keeps the sign of a
// negative NaN, the Windows runtime does not.
TEST(CodecWrite, NumberText)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 123456.5 is an exact tie and goes to the even 123456, while 999999.5 goes to 1000000, which
    // needs seven digits and so prints as 1e+06. Below 0.0001 the exponent form takes over, as for
    // 1e-5. The nearest double to 5e-324 is the smallest subnormal, about 4.94066e-324, hence the
    // other digits.
    const struct {
        double m_dValue;
        const char* m_szText;
    } cases[] = {
        {0.1, "0.1"},
        {100000, "100000"},
        {123456.5, "123456"},
        {999999.5, "1e+06"},
        {1234567, "1.23457e+06"},
        {1e-5, "1e-05"},
        {1e21, "1e+21"},
        {-2.5e-308, "-2.5e-308"},
        {5e-324, "4.94066e-324"},
        {-0.0, "-0"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan, "nan"},
#if defined(_WIN32)
        {-nan, "nan"},
#else
        {-nan, "-nan"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szText);
        EXPECT_EQ(CallWith(std::string("<number>") + c.m_szText + "</number>"),
                  Written(CASObject(c.m_dValue)));
    }
}

TEST(CodecWrite, Escaping)
{
    // Bytes below 32 become two-digit hex references, and bytes from 127 up pass unchanged. A
    // complete hex reference, with digits and a semicolon, passes raw, so the text &#x41; reads
    // back as the letter A. If either is missing, the ampersand itself goes out as &#x26; and the
    // rest is treated as ordinary text.
    const struct {
        const char* m_szWhat;
        std::string m_sText;
        std::string m_sXml;
    } cases[] = {
        {"markup characters", "&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
        {"line feed", "a\nb", "a&#x0A;b"},
        {"control bytes", std::string("\x01\x1F\t\r", 4), "&#x01;&#x1F;&#x09;&#x0D;"},
        {"NUL byte", std::string("a\0b", 3), "a&#x00;b"},
        {"spaces kept on writing", "  a  b ", "  a  b "},
        {"byte 127 and above", "\x7F\x80\xB2\xE9\xFF", "\x7F\x80\xB2\xE9\xFF"},
        {"character reference", "&#x41;", "&#x41;"},
        {"reference among text", "x&#x4e2d;&#xA9;y", "x&#x4e2d;&#xA9;y"},
        {"entity name is escaped", "&amp;", "&amp;amp;"},
        {"decimal reference is escaped", "&#65;", "&amp;#65;"},
        // An unfinished "&#x" cannot pass raw, or it would carry markup out.
        {"reference without ';'", "&#x41", "&#x26;#x41"},
        {"reference without digits", "&#x;", "&#x26;#x;"},
        {"markup inside a would-be reference", "&#x</string><true/>;",
         "&#x26;#x&lt;/string&gt;&lt;true/&gt;;"},
        {"trailing &#x", "a&#x", "a&#x26;#x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        EXPECT_EQ(CallWith("<string>" + c.m_sXml + "</string>"), Written(CASObject(c.m_sText)));
    }
}

TEST(CodecWrite, AttributeValuesAreEscapedAndQuoted)
{
    // The quote sign is picked from the plain value, but quotes inside are escaped whichever is
    // used. In the row with y=, the text after the inner quote therefore stays part of the name
    // and does not become a second attribute.
    const struct {
        std::string m_sName;
        std::string m_sAttribute;
    } cases[] = {
        {"a&b<c>", "name=\"a&amp;b&lt;c&gt;\""},
        {"it's", "name=\"it&apos;s\""},
        // Single quotes once the plain value holds a double quote.
        {"say \"hi\"", "name='say &quot;hi&quot;'"},
        {"tab\there", "name=\"tab&#x09;here\""},
        {"&#x41;", "name=\"&#x41;\""},
        {"x&#x\" y=\"1", "name='x&#x26;#x&quot; y=&quot;1'"},
        {"\xC4\xE3\xBA\xC3", "name=\"\xC4\xE3\xBA\xC3\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_sAttribute);
        std::string out;
        CFlexCall::BuildXML(c.m_sName, out);
        EXPECT_EQ("<invoke " + c.m_sAttribute + " returntype=\"xml\"><arguments /></invoke>", out);
    }

    // Keys of an object go out as attribute values too, so a key with a double quote gets a
    // single-quoted id.
    ASObjectMap map;
    map["a\"b"] = CASObject(true);
    EXPECT_EQ(CallWith("<object><property id=\"type\"><number>4</number></property><property "
                       "id=\"value\"><object><property id='a&quot;b'><true /></property></object>"
                       "</property></object>"),
              Written(CASObject(map)));
}

TEST(CodecWrite, HandleIdsAreCopiedUnchanged)
{
    CASInstance instance;
    // The id is copied as text: it is neither turned into 1500 nor cut at the blank, although it
    // lands in a number element.
    instance.m_sID = "1.5e3 x";
    EXPECT_EQ(CallWith("<object><property id=\"type\"><number>1</number></property><property "
                       "id=\"value\"><number>1.5e3 x</number></property></object>"),
              Written(CASObject(instance)));
}

// Never called here; its address is enough to make a native function value without an ID.
void Callback(CASObject&, CFlexBridge*) {}

TEST(CodecWrite, UnregisteredNativeFunctionThrowsAfterLogging)
{
    CLogCapture stream;
    ASObjectMap map;
    map["handler"] = CASObject(&Callback);
    const CASObject cases[] = {CASObject(&Callback), CASObject(map),
                               CASObject(ASArray{CASObject(1.5), CASObject(&Callback)})};
    for (const CASObject& value : cases) {
        SCOPED_TRACE(codectest::Describe(value));
        std::string out = "untouched";
        try {
            CFlexCall::BuildXML("f", ASArray{CASObject("first"), value}, out);
            ADD_FAILURE() << "no exception";
        } catch (const CBridgeException& e) {
            EXPECT_STREQ("CPP Instance has no ID. If you declared CPP Instances, you have to "
                         "register them with the bridge.",
                         e.what());
        }
        EXPECT_EQ("untouched", out);
    }
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected += std::string("Error: CPP Instance has not been assigned an ID, throwing exception") +
                    testsupport::kStreamLineEnd;
    EXPECT_EQ(expected, stream.Text());
}

} // namespace
