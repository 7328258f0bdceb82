#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "transport/FlexNesting.h"
#include "transport/TesviaTransport.h"

using codectest::CStreamCapture;
using codectest::Describe;
using tesvia::codec::kMaxFlexNesting;

namespace {

const char* const kRefusedLine = "Error: call document nested deeper than 256 levels, refused";

std::string Repeat(const std::string& text, size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

const std::string kHead = "<invoke name=\"f\" returntype=\"xml\"><arguments>";
const std::string kTail = "</arguments></invoke>";

// Far deeper than any stack takes: each shape hides its end tags where the
// parser does not see them, so only a walk that reads like the parser
// counts right.
TEST(CodecDepth, FarTooDeepDocumentsAreRefusedWithOneLogLine)
{
    const size_t levels = 200000;
    const std::string cases[] = {
        Repeat("<a>", levels),
        kHead + Repeat("<array><property id=\"0\">", levels),
        kHead + Repeat("<object><property id=\"k\">", levels),
        kHead + Repeat("<a><!--</a>-->", levels),
        kHead + Repeat("<a x=\"</a>\" y='</a>'>", levels),
        kHead + Repeat("<a><![CDATA[</a>]]>", levels),
        kHead + Repeat("<a>&#x</a>x1;", levels),
        kHead + Repeat("<a>&#</a>#1;", levels),
        "\xEF\xBB\xBF" + kHead + Repeat("<a>\xE0</a>", levels),
        "<?xml encoding=\"utf-8\"?>" + kHead + Repeat("<a>\xF0</a>>", levels),
        kHead + Repeat("<a><!x </a>", levels) + kTail,
    };
    CStreamCapture stream;
    for (const std::string& xml : cases) {
        SCOPED_TRACE(xml.substr(0, 80));
        std::string name = "stale";
        ASArray args{CASObject(true)};
        EXPECT_FALSE(CFlexCallQueue::ParseFlexXML(xml, name, args));
        EXPECT_EQ("", name);
        EXPECT_TRUE(args.empty());
    }
    EXPECT_EQ(Repeat(std::string(kRefusedLine) + testsupport::kStreamLineEnd, std::size(cases)),
              stream.Text());
}

// Deep-looking text that the parser never reads as elements: nothing is
// refused, nothing is logged.
TEST(CodecDepth, MarkupTheParserSkipsDoesNotCount)
{
    const size_t levels = 200000;
    const std::string deep = Repeat("<a>", levels);
    const struct {
        std::string m_sXml;
        const char* m_szValues;
    } cases[] = {
        {kHead + "<!--" + deep + "--><true/>" + kTail, "[true]"},
        {kHead + "<![CDATA[" + deep + "]]><true/>" + kTail, "[true]"},
        {kHead + "<string x=\"" + deep + "\">s</string>" + kTail, "[s\"s\"]"},
        {kHead + "<true/></wrong>" + deep, "[true]"},
        {kHead + "<true/><a/ >" + deep, "[true]"},
        {"<invoke name=\"f\"/>" + std::string(1, '\0') + deep, "[]"},
    };
    CStreamCapture stream;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_sXml.substr(0, 80));
        std::string name;
        ASArray args;
        EXPECT_TRUE(CFlexCallQueue::ParseFlexXML(c.m_sXml, name, args));
        EXPECT_EQ("f", name);
        EXPECT_EQ(c.m_szValues, Describe(args));
    }
    EXPECT_EQ("", stream.Text());
}

TEST(CodecDepth, TheLimitItselfIsAccepted)
{
    // "invoke" is level 1.
    const auto nested = [](size_t levels) {
        return "<invoke name=\"f\">" + Repeat("<a>", levels - 1) + Repeat("</a>", levels - 1) + "</invoke>";
    };
    std::string name;
    ASArray args;
    EXPECT_TRUE(CFlexCallQueue::ParseFlexXML(nested(kMaxFlexNesting), name, args));
    EXPECT_EQ("f", name);
    EXPECT_FALSE(CFlexCallQueue::ParseFlexXML(nested(kMaxFlexNesting + 1), name, args));
    // An empty element is a level too.
    const std::string withEmpty =
        "<invoke name=\"f\">" + Repeat("<a>", kMaxFlexNesting - 2) + "<b/>" + Repeat("</a>", kMaxFlexNesting - 2) + "</invoke>";
    EXPECT_TRUE(CFlexCallQueue::ParseFlexXML(withEmpty, name, args));
    const std::string emptyTooDeep =
        "<invoke name=\"f\">" + Repeat("<a>", kMaxFlexNesting - 1) + "<b/>" + Repeat("</a>", kMaxFlexNesting - 1) + "</invoke>";
    EXPECT_FALSE(CFlexCallQueue::ParseFlexXML(emptyTooDeep, name, args));
}

// Values as deep as a document may carry them are read, written back and
// destroyed.
TEST(CodecDepth, DeepestValuesAreReadAndWrittenBack)
{
    // invoke, arguments, then an array and a property per level, then the
    // string: every value element sits on an odd level.
    const size_t arrays = (kMaxFlexNesting - 3) / 2;
    const std::string arraysXml = kHead + Repeat("<array><property id=\"0\">", arrays) +
                                  "<string>x</string>" + Repeat("</property></array>", arrays) + kTail;
    std::string name;
    ASArray args;
    ASSERT_TRUE(CFlexCallQueue::ParseFlexXML(arraysXml, name, args));
    std::string written;
    CFlexCall::BuildXML(name, args, written);
    EXPECT_EQ(arraysXml, written);

    const std::string oneMore = kHead + Repeat("<array><property id=\"0\">", arrays + 1) + "<string>x</string>" +
                                Repeat("</property></array>", arrays + 1) + kTail;
    EXPECT_FALSE(CFlexCallQueue::ParseFlexXML(oneMore, name, args));

    // Objects come back tagged, twice as deep as they were read.
    const std::string objectsXml = kHead + Repeat("<object><property id=\"k\">", arrays) +
                                   "<string>x</string>" + Repeat("</property></object>", arrays) + kTail;
    ASSERT_TRUE(CFlexCallQueue::ParseFlexXML(objectsXml, name, args));
    CFlexCall::BuildXML(name, args, written);
    EXPECT_EQ(kHead +
                  Repeat("<object><property id=\"type\"><number>4</number></property><property id=\"value\">"
                         "<object><property id=\"k\">",
                         arrays) +
                  "<string>x</string>" + Repeat("</property></object></property></object>", arrays) + kTail,
              written);
}

} // namespace
