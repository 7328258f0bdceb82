/*
 * Pins down how ParseFlexXML turns a call document into a name and a list of values, for good, odd
 * and broken input. Tables of argument fragments go through ExpectReads: ReadArguments wraps a
 * fragment with Call, parses it and describes the list, and that text is compared with the
 * expected one. Tables about the name or the document itself call ParseFlexXML directly. The last
 * test drives ParseArgs alone on nodes built by hand.
 */
#include <gtest/gtest.h>

#include <tinyxml.h>

#include "CodecTestSupport.h"
#include "transport/TesviaTransport.h"

using codectest::Describe;

namespace {

std::string Call(const std::string& argumentsXml)
{
    return "<invoke name=\"f\" returntype=\"xml\"><arguments>" + argumentsXml + "</arguments></invoke>";
}

// The arguments read from a call "f", described.
std::string ReadArguments(const std::string& argumentsXml)
{
    std::string name;
    ASArray args;
    // EXPECT does not stop the helper, so a failed parse is reported and the caller still compares
    // whatever was read.
    EXPECT_TRUE(CFlexCallQueue::ParseFlexXML(Call(argumentsXml), name, args));
    EXPECT_EQ("f", name);
    return Describe(args);
}

// Plain C strings, so a case here cannot hold a NUL byte; tables that need one use std::string.
struct SReadCase {
    const char* m_szXml;
    const char* m_szValues;
};

void ExpectReads(const SReadCase* begin, const SReadCase* end)
{
    for (const SReadCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(codectest::Printable(c->m_szXml));
        EXPECT_EQ(c->m_szValues, ReadArguments(c->m_szXml));
    }
}

TEST(CodecRead, ScalarsByElement)
{
    // Numbers are read from the front: 12px gives 12, while abc and 1e give 0 without failing the
    // parse. Values out of range stop at the limit, so 1e400 gives the largest double and
    // 99999999999 gives 2147483647. Of the empty elements, string, true and false yield a value,
    // while null, number, int and unknown names yield none. The text "b" comes from a child
    // element, whose node value in TinyXML is its tag name.
    const SReadCase cases[] = {
        {"<null/><number>2</number>", "[n2]"},
        {"<string>abc</string>", "[s\"abc\"]"},
        {"<string></string><string/>", "[s\"\", s\"\"]"},
        {"<number>1.5</number><number>-.5e1</number><number>1e3</number>", "[n1.5, n-5, n1000]"},
        {"<number>abc</number><number>12px</number><number>1e</number>", "[n0, n12, n0]"},
        {"<number>inf</number><number>nan</number><number>0x10</number>", "[n0, n0, n0]"},
        {"<number>1e400</number><number>1e-400</number>", "[n1.7976931348623157e+308, n0]"},
        {"<number/><int/><null/><foo/>", "[]"},
        {"<int>42</int><int>-3</int><int>12.5</int><int>abc</int>", "[i42, i-3, i12, i0]"},
        {"<int>99999999999</int><int>-99999999999</int>", "[i2147483647, i-2147483648]"},
        {"<true/><false/><true>x</true><false>1</false>", "[true, false, true, false]"},
        // Unknown elements: null with content, nothing without.
        {"<foo>x</foo><Null>y</Null><String>z</String><bar/>", "[null, null, null]"},
        // The first child node's text, whatever node it is.
        {"<string><b>x</b></string><string><!--c--></string>", "[s\"b\", s\"c\"]"},
        {"<number>7<b/></number><string>a<b/>c</string>", "[n7, s\"a\"]"},
        {"<string><![CDATA[ <x> & ]]></string>", "[s\" <x> & \"]"},
        // Only child elements count: comments and text between values are skipped.
        {"<!-- c --><true/>text<?xml version=\"1.0\"?><false/>", "[true, false]"},
    };
    ExpectReads(std::begin(cases), std::end(cases));
}

TEST(CodecRead, ArraysAndObjects)
{
    // An empty null yields no value. Where a stands twice and holds null first, the key is
    // therefore still free and the later a stores x; in an array such a property leaves no gap,
    // just fewer items. Arrays also take values from elements of another name, such as item, while
    // objects take only property and skip member.
    const SReadCase cases[] = {
        // Document order, whatever the ids say.
        {"<array><property id=\"1\"><string>b</string></property><property id=\"0\"><string>a</string>"
         "</property></array>",
         "[[s\"b\", s\"a\"]]"},
        {"<array/><array></array>", "[[], []]"},
        {"<array><property id=\"0\"/><property id=\"1\"><null/></property></array>", "[[]]"},
        // Every value of every child element joins the array.
        {"<array><property id=\"0\"><true/><false/></property><item><int>3</int></item></array>",
         "[[true, false, i3]]"},
        {"<array><property id=\"0\"><array><property id=\"0\"><number>1</number></property></array>"
         "</property></array>",
         "[[[n1]]]"},
        {"<object><property id=\"k\"><string>v</string></property></object>", "[{\"k\"=s\"v\"}]"},
        {"<object/>", "[{}]"},
        // First value of a key wins; a member that yields nothing is left out.
        {"<object><property id=\"a\"><number>1</number></property><property id=\"a\"><number>2</number>"
         "</property></object>",
         "[{\"a\"=n1}]"},
        {"<object><property id=\"a\"><null/></property><property id=\"b\"><null/><true/></property>"
         "<property id=\"a\"><string>x</string></property></object>",
         "[{\"a\"=s\"x\", \"b\"=true}]"},
        {"<object><member id=\"a\"><true/></member><property id=\"b\"><true/><false/></property></object>",
         "[{\"b\"=true}]"},
        // A member without "id" is skipped, not stored under "".
        {"<object><property><true/></property><property id=\"\"><false/></property></object>",
         "[{\"\"=false}]"},
        // Tagged objects are not interpreted when reading.
        {"<object><property id=\"type\"><number>1</number></property><property id=\"value\">"
         "<number>12</number></property></object>",
         "[{\"type\"=n1, \"value\"=n12}]"},
    };
    ExpectReads(std::begin(cases), std::end(cases));
}

TEST(CodecRead, TextIsDecodedAndCondensed)
{
    // Describe writes quotes and control bytes as hex escapes, so a decoded double quote is
    // expected as \x22. Outside UTF-8 mode a numeric reference is cut to its low byte: 0x141
    // becomes 0x41, the letter A that ends the fifth result.
    const SReadCase cases[] = {
        {"<string>  a   b</string>", "[s\"a b\"]"},
        {"<string>\t a \r\n\r\n b \t</string>", "[s\"a b\"]"},
        {"<string>   </string>", "[s\"\"]"},
        {"<string>&amp;&lt;&gt;&quot;&apos;</string>", "[s\"&<>\\x22'\"]"},
        {"<string>&#x41;&#66;&#x0A;&#x141;</string>", "[s\"AB\\x0AA\"]"},
        // Decoded white space is not condensed.
        {"<string>&#x20;&#x20;a&#x09;</string>", "[s\"  a\\x09\"]"},
        // A bare '&' is dropped (the blank before it stays).
        {"<string>&foo; & a</string>", "[s\"foo;  a\"]"},
        // Text that decodes to white space only is no text at all.
        {"<string>&#x0A;&#x20;</string><string>&#x41;&#x09;</string>", "[s\"\", s\"A\\x09\"]"},
        {"<string>\x80\xB2\xE9\xFF</string>", "[s\"\\x80\\xB2\\xE9\\xFF\"]"},
        {"<string>&#xE9;</string>", "[s\"\\xE9\"]"},
        {"<object><property id=\"a&amp;&#x42; c\"><true/></property></object>", "[{\"a&B c\"=true}]"},
    };
    ExpectReads(std::begin(cases), std::end(cases));
}

TEST(CodecRead, Utf8DocumentsDecodeReferencesToUtf8)
{
    // A byte order mark or a UTF-8 declaration makes each reference a UTF-8 sequence: 0xE9 becomes
    // C3 A9 and 0x4E2D becomes E4 B8 AD. With the GBK declaration only the low byte is kept, so
    // 0xE9 stays E9 and 0x4E2D becomes 2D, the minus sign.
    const struct {
        const char* m_szPrefix;
        const char* m_szValues;
    } cases[] = {
        {"\xEF\xBB\xBF", "[s\"\\xC3\\xA9\\xE4\\xB8\\xAD\"]"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "[s\"\\xC3\\xA9\\xE4\\xB8\\xAD\"]"},
        {"<?xml version=\"1.0\" encoding=\"GBK\"?>", "[s\"\\xE9-\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codectest::Printable(c.m_szPrefix));
        std::string name;
        ASArray args;
        EXPECT_TRUE(CFlexCallQueue::ParseFlexXML(
            c.m_szPrefix + Call("<string>&#xE9;&#x4E2D;</string>"), name, args));
        EXPECT_EQ(c.m_szValues, Describe(args));
    }
}

TEST(CodecRead, CallName)
{
    // Entities in the name are decoded, but its blanks are kept, unlike those of element text. A
    // missing name is not an error: the call is accepted with an empty name. With two invoke
    // elements the first one counts.
    const struct {
        std::string m_sXml;
        std::string m_sName;
    } cases[] = {
        {"<invoke name=\"g\" returntype=\"xml\"><arguments/></invoke>", "g"},
        {"<invoke name='a&amp;b &quot;c&quot;'/>", "a&b \"c\""},
        {"<invoke name=\"  a  b  \"/>", "  a  b  "},
        {"<invoke name=\"\xC4\xE3\xBA\xC3\"/>", "\xC4\xE3\xBA\xC3"},
        {"<invoke returntype=\"xml\"><arguments/></invoke>", ""},
        {"<?xml version=\"1.0\"?>\n<!-- call -->\n<invoke name=\"h\"/>", "h"},
        {"<invoke name=\"first\"/><invoke name=\"second\"/>", "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codectest::Printable(c.m_sXml));
        std::string name = "stale";
        ASArray args{CASObject(true)};
        EXPECT_TRUE(CFlexCallQueue::ParseFlexXML(c.m_sXml, name, args));
        EXPECT_EQ(c.m_sName, name);
        EXPECT_TRUE(args.empty());
    }
}

TEST(CodecRead, DocumentsWithoutInvoke)
{
    // Element names are case sensitive, so Invoke does not match. The last case is given its
    // length, 1 for the NUL and 18 for the element, because a bare literal would end at the NUL
    // and repeat the empty case.
    const std::string cases[] = {
        "", "   \r\n", "hello", "<other name=\"f\"/>", "<Invoke name=\"f\"/>",
        "<!-- no call -->", "<<<", "</invoke>",
        // The first node named "invoke" must be the element.
        "<!--invoke--><invoke name=\"f\"/>",
        std::string("\0<invoke name=\"f\"/>", 19),
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(codectest::Printable(xml));
        std::string name = "stale";
        ASArray args{CASObject(true)};
        // False means that no call was found, which sets this apart from a call with an empty
        // name.
        EXPECT_FALSE(CFlexCallQueue::ParseFlexXML(xml, name, args));
        EXPECT_EQ("", name);
        EXPECT_TRUE(args.empty());
    }
}

// Whatever the parser built before the break is used as it is.
TEST(CodecRead, MalformedAndTruncatedDocuments)
{
    // A repeated attribute ends the parsing: on invoke the first name is kept but no arguments are
    // read, and on string the element stays without its text, giving an empty string and no true
    // after it. Only the first arguments element is read, and an element before it, such as other,
    // is passed over.
    const struct {
        std::string m_sXml;
        const char* m_szName;
        const char* m_szValues;
    } cases[] = {
        {"<invoke name=\"f\">", "f", "[]"},
        {"<invoke name=\"f\"", "", "[]"},
        {"<invoke name=\"f", "", "[]"},
        {"<invoke name=\"f\" returntype=\"xml\"><arguments><string>a</string><number>1", "f",
         "[s\"a\", n1]"},
        {"<invoke name=\"f\"><arguments><string>a</str", "f", "[s\"a\"]"},
        {"<invoke name=\"f\"><arguments><string>a</string></invoke>", "f", "[s\"a\"]"},
        {"<invoke name=\"f\"><arguments><true/><array><property id=\"0\"><false/>", "f", "[true, [false]]"},
        {"<invoke name=\"f\"><arguments><true/><false/ ><null/></arguments></invoke>", "f", "[true, false]"},
        {"<invoke name=\"f\" name=\"g\"><arguments><true/></arguments></invoke>", "f", "[]"},
        {"<invoke name=\"f\"><arguments><string a=\"1\" a=\"2\">x</string><true/></arguments></invoke>",
         "f", "[s\"\"]"},
        {"<invoke name=\"f\"><arguments><string>a&#xZZ;b</string><true/></arguments></invoke>", "f",
         "[s\"a\"]"},
        {Call(std::string("<string>a") + '\0' + "b</string>"), "f", "[s\"a\"]"},
        // A numeric reference runs to the next ';': the markup in between is text.
        {Call("<string>&#x</string><true/>x1;</string>"), "f", "[s\"\\x01\"]"},
        // A text node named "arguments" is taken as an empty list.
        {"<invoke name=\"f\">arguments<arguments><true/></arguments></invoke>", "f", "[]"},
        {"<invoke name=\"f\"><!--arguments--><arguments><true/></arguments></invoke>", "f", "[]"},
        {"<invoke name=\"f\"><other><true/></other><arguments><false/></arguments><arguments><null>x</null>"
         "</arguments></invoke>",
         "f", "[false]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codectest::Printable(c.m_sXml));
        std::string name;
        ASArray args;
        // True only says that an invoke element was found, not that the document was well formed.
        EXPECT_TRUE(CFlexCallQueue::ParseFlexXML(c.m_sXml, name, args));
        EXPECT_EQ(c.m_szName, name);
        EXPECT_EQ(c.m_szValues, Describe(args));
    }
}

// The UTF-8 mode steps over a whole sequence after a lead byte, past the
// end of a text that stops inside one; the reader must stay in its buffer.
TEST(CodecRead, Utf8LeadByteAtTheEnd)
{
    // F0 announces a sequence of four bytes, E0 one of three and C3 one of two, and each document
    // ends before its sequence is complete.
    const std::string cases[] = {
        "\xEF\xBB\xBF<invoke name=\"\xF0",
        "\xEF\xBB\xBF<invoke name=\"f\"><arguments><string>\xF0",
        "\xEF\xBB\xBF<invoke name=\"f\"><arguments><string>\xE0<",
        "<?xml encoding=\"utf-8\"?><invoke name=\"f\"><arguments><string>a\xC3",
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(codectest::Printable(xml));
        // Exactly sized heap copies, so that a read past the end is seen.
        std::string exact(xml.begin(), xml.end());
        // Spare capacity behind the text would hide a read that goes too far.
        exact.shrink_to_fit();
        std::string name;
        ASArray args;
        EXPECT_TRUE(CFlexCallQueue::ParseFlexXML(exact, name, args));
    }
}

TEST(CodecRead, ParseArgsReadsTheChildElementsOfAnyNode)
{
    // ParseArgs adds to the list without clearing it, unlike ParseFlexXML, and a null node returns
    // false with the list as it was.
    ASArray args{CASObject("kept")};
    EXPECT_FALSE(CFlexCallQueue::ParseArgs(nullptr, args));
    EXPECT_EQ("[s\"kept\"]", Describe(args));

    TiXmlElement parent("anything");
    TiXmlElement number("number");
    // InsertEndChild stores a copy of the node it is given, so number needs its text before it
    // goes into parent.
    number.InsertEndChild(TiXmlText("4"));
    parent.InsertEndChild(number);
    parent.InsertEndChild(TiXmlText("ignored"));
    parent.InsertEndChild(TiXmlElement("true"));
    EXPECT_TRUE(CFlexCallQueue::ParseArgs(&parent, args));
    EXPECT_EQ("[s\"kept\", n4, true]", Describe(args));

    const TiXmlText text("arguments");
    // A text node has no children, so the call succeeds and adds nothing. This is how a text or
    // comment named arguments ends as an empty list in the table of malformed documents.
    EXPECT_TRUE(CFlexCallQueue::ParseArgs(&text, args));
    EXPECT_EQ(3u, args.size());
}

} // namespace
