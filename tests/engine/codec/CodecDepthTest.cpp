#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "DeepDocuments.h"
#include "transport/FlexParse.h"
#include "transport/TesviaTransport.h"

using codectest::CLogCapture;
using codectest::Describe;
using codectest::Repeat;
using codectest::Attributes;
using tesvia::codec::kMaxFlexAttributes;
using tesvia::codec::kMaxFlexNesting;

namespace {

// The limits are spelt out in these texts, not taken from the constants, so a changed limit or
// wording must be changed here too.
const char* const kRefusedLine = "Error: call document nested deeper than 256 levels, refused";
const char* const kTooManyAttributesLine =
    "Error: call document has an element with more than 64 attributes, refused";

// Two levels, invoke and arguments, are already open after kHead, and kTail closes them.
const std::string kHead = codectest::kCallHead;
const std::string kTail = codectest::kCallTail;

TEST(CodecDepth, FarTooDeepDocumentsAreRefusedWithOneLogLine)
{
    const std::vector<std::string> cases = codectest::FarTooDeepDocuments();
    CLogCapture stream;
    for (const std::string& xml : cases) {
        SCOPED_TRACE(codectest::Printable(xml.substr(0, 80)));
        std::string name = "stale";
        ASArray args{CASObject(true)};
        EXPECT_FALSE(CFlexCallQueue::ParseFlexXML(xml, name, args));
        EXPECT_EQ("", name);
        EXPECT_TRUE(args.empty());
    }
    EXPECT_EQ(Repeat(std::string(kRefusedLine) + testsupport::kStreamLineEnd, cases.size()),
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
        // Attributes the parser never reads do not count either.
        {kHead + "<!--<a" + Attributes(1000) + ">--><true/>" + kTail, "[true]"},
        {kHead + "<true/></wrong><a" + Attributes(1000) + ">", "[true]"},
    };
    CLogCapture stream;
    for (const auto& c : cases) {
        SCOPED_TRACE(codectest::Printable(c.m_sXml.substr(0, 80)));
        std::string name;
        ASArray args;
        EXPECT_TRUE(CFlexCallQueue::ParseFlexXML(c.m_sXml, name, args));
        EXPECT_EQ("f", name);
        EXPECT_EQ(c.m_szValues, Describe(args));
    }
    EXPECT_EQ("", stream.Text());
}

// Many attributes on one element are refused like an over-deep document:
// the parser checks each new attribute against all earlier ones.
TEST(CodecDepth, TooManyAttributesOnOneElementAreRefusedWithOneLogLine)
{
    // "invoke" with "name" and further attributes up to `count`.
    const auto invoke = [](size_t count) {
        return "<invoke name=\"f\"" + Attributes(count - 1) + "><arguments><true/>" + kTail;
    };
    const struct {
        std::string m_sXml;
        bool m_bRefused;
    } cases[] = {
        {invoke(kMaxFlexAttributes), false},
        {invoke(kMaxFlexAttributes + 1), true},
        {invoke(64000), true},
        {kHead + "<string" + Attributes(kMaxFlexAttributes) + ">s</string>" + kTail, false},
        {kHead + "<string" + Attributes(kMaxFlexAttributes + 1) + ">s</string>" + kTail, true},
        // The bound is per element, not per document.
        {kHead + Repeat("<string" + Attributes(kMaxFlexAttributes) + ">s</string>", 4) + kTail, false},
    };
    CLogCapture stream;
    size_t refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(codectest::Printable(c.m_sXml.substr(0, 80)));
        std::string name = "stale";
        ASArray args{CASObject(false)};
        EXPECT_EQ(!c.m_bRefused, CFlexCallQueue::ParseFlexXML(c.m_sXml, name, args));
        EXPECT_EQ(c.m_bRefused ? "" : "f", name);
        EXPECT_EQ(c.m_bRefused, args.empty());
        refused += c.m_bRefused;
    }
    EXPECT_EQ(Repeat(std::string(kTooManyAttributesLine) + testsupport::kStreamLineEnd, refused), stream.Text());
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
    // 1 for invoke, kMaxFlexNesting - 2 for the a elements and 1 for b make exactly the limit; the
    // next document has one a more and goes over it.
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
    // With the limit of 256 named in kRefusedLine, arrays is 253 / 2 = 126 rounded down, and the
    // string sits on level 2 + 2 * 126 + 1 = 255.
    const std::string arraysXml = kHead + Repeat("<array><property id=\"0\">", arrays) +
                                  "<string>x</string>" + Repeat("</property></array>", arrays) + kTail;
    std::string name;
    ASArray args;
    ASSERT_TRUE(CFlexCallQueue::ParseFlexXML(arraysXml, name, args));
    std::string written;
    CFlexCall::BuildXML(name, args, written);
    // The texts can match because each array has one item and the writer numbers items from 0.
    EXPECT_EQ(arraysXml, written);

    // One array more puts the string on level 2 + 2 * 127 + 1 = 257.
    const std::string oneMore = kHead + Repeat("<array><property id=\"0\">", arrays + 1) + "<string>x</string>" +
                                Repeat("</property></array>", arrays + 1) + kTail;
    EXPECT_FALSE(CFlexCallQueue::ParseFlexXML(oneMore, name, args));

    // Objects come back tagged, twice as deep as they were read.
    const std::string objectsXml = kHead + Repeat("<object><property id=\"k\">", arrays) +
                                   "<string>x</string>" + Repeat("</property></object>", arrays) + kTail;
    ASSERT_TRUE(CFlexCallQueue::ParseFlexXML(objectsXml, name, args));
    // Each object gains a tag object and its value property, so the string now sits on level 2 + 4
    // * 126 + 1 = 507, deeper than the reader accepts. The result is therefore compared as text.
    CFlexCall::BuildXML(name, args, written);
    EXPECT_EQ(kHead +
                  Repeat("<object><property id=\"type\"><number>4</number></property><property id=\"value\">"
                         "<object><property id=\"k\">",
                         arrays) +
                  "<string>x</string>" + Repeat("</property></object></property></object>", arrays) + kTail,
              written);
}

} // namespace
