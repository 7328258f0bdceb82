// White-box: the bounds our TinyXML carries in its parse state, measured
// against its own unbounded parse of the same bytes. An unbounded parse
// links every node it made even when the parse then fails, so its tree
// shows how deep the parser went and how many attributes it took on one
// element; a bounded parse must stop exactly when that passes a bound, and
// must otherwise build the same tree with the same error.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "CodecTestSupport.h"
#include "DeepDocuments.h"
#include "transport/FlexParse.h"

using tesvia::codec::FlexParseRefusal;
using tesvia::codec::kMaxFlexAttributes;
using tesvia::codec::kMaxFlexNesting;
using tesvia::codec::ParseFlexDocument;
using tesvia::codec::ParserInput;

namespace {

// Deepest element level (a top-level element is 1) and most attributes on
// one element, walked without recursion: the trees here may be deep.
struct STreeShape {
    size_t m_uiDepth = 0;
    size_t m_uiAttributes = 0;
};

STreeShape ShapeOf(const TiXmlDocument& document)
{
    STreeShape shape;
    std::vector<std::pair<const TiXmlNode*, size_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        shape.m_uiDepth = std::max(shape.m_uiDepth, depth);
        if (const TiXmlElement* element = node->ToElement()) {
            size_t attributes = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                ++attributes;
            shape.m_uiAttributes = std::max(shape.m_uiAttributes, attributes);
        }
        for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
            pending.push_back({child, depth + 1});
    }
    return shape;
}

struct SParse {
    int m_iError;
    STreeShape m_oShape;
    std::string m_sPrinted;
};

SParse Parse(const std::string& xml, int maxDepth, int maxAttributes)
{
    TiXmlDocument document;
    document.SetParseLimits(maxDepth, maxAttributes);
    document.Parse(ParserInput(xml).c_str());
    TiXmlPrinter printer;
    document.Accept(&printer);
    return SParse{document.ErrorId(), ShapeOf(document), printer.Str()};
}

// A bounded parse against the unbounded one, for every bound from 1 to one
// above what the text reaches; `depthBound` picks which of the two bounds.
void ExpectBoundedLikeUnbounded(const std::string& xml, bool depthBound)
{
    const SParse unbounded = Parse(xml, 0, 0);
    const size_t reached = depthBound ? unbounded.m_oShape.m_uiDepth : unbounded.m_oShape.m_uiAttributes;
    const int refusal = depthBound ? TiXmlBase::TIXML_ERROR_NESTING_TOO_DEEP : TiXmlBase::TIXML_ERROR_TOO_MANY_ATTRIBUTES;
    for (size_t bound = 1; bound <= reached + 1; ++bound) {
        SCOPED_TRACE("bound " + std::to_string(bound));
        const int limit = static_cast<int>(bound);
        const SParse bounded = depthBound ? Parse(xml, limit, 0) : Parse(xml, 0, limit);
        if (reached > bound) {
            EXPECT_EQ(refusal, bounded.m_iError);
            if (depthBound)
                EXPECT_EQ(bound, bounded.m_oShape.m_uiDepth);
            else
                EXPECT_EQ(bound + 1, bounded.m_oShape.m_uiAttributes);
        } else {
            EXPECT_EQ(unbounded.m_iError, bounded.m_iError);
            EXPECT_EQ(unbounded.m_sPrinted, bounded.m_sPrinted);
        }
    }
}

TEST(ParseLimits, DepthBoundStopsWhereTheParserWouldGoDeeper)
{
    const std::string cases[] = {
        "", "text", "<a>", "<a/>", "<a><b/><c><d/></c></a>", "<a><b></a>",
        "<a></a><b><c><d/></c></b>", "<a></ab><b><c/></b></a>", "<a><b></b ></a><x><y/></x>",
        "</x><a><b/></a>", "< a><b/></a>", "<a><b", "<a><b ", "<a><\xEF\xBB\xBF", "\xEF\xBB\xBF<a><\xEF\xBB\xBF", "<_a><b/></_a>", "<\xC4\xE3><b/></\xC4\xE3>",
        // Places where markup is not markup.
        "<a><!-- <b><c> --><d/></a>", "<a><!-- </a> --><b><c/></b></a>", "<a><!--></a>--><b/></a>",
        "<a><![CDATA[</a>]]><b><c/></b></a>", "<a><![CDATA[</a>]]<b/></a>",
        "<a x=\"</a>\" y='\"</a>'><b/></a>", "<a x=</a><b/></a>", "<a x='1'x><b/></a>",
        "<a x=\"1\" x=\"2\"><b/></a>", "<a x=\"1\"y=\"2\"><b><c/></b></a>", "<a x=\"1\"/ ><b/>",
        "<a><!DOCTYPE x [ <!ELEMENT a> ]><b/></a>", "<a><!x </a><b/></a>", "<a><1</a><b/></a>",
        "<a><?xml version='</a>'?><b><c/></b></a>", "<a><?xml x</a>?><b/></a>",
        // References: everything to the next ';' is one reference.
        "<a>&#x</a>x1;<b/></a>", "<a>&#</a>#1;<b/></a>", "<a>&#x</a>1;<b/></a>", "<a>&#x41<b/></a>",
        "<a>&#x;<b/></a>", "<a>&#;<b/></a>", "<a>&amp;</a><b/>", "<a x=\"&#x\"></a>x1;\"><b/></a>",
        "<a>&#x", "<a>&#",
        // UTF-8: a lead byte takes the bytes after it along.
        "\xEF\xBB\xBF<a>\xE0</a><b/></a>", "\xEF\xBB\xBF<a>\xF0</a>>><b/></a>", "<a>\xE0</a><b/>",
        "\xEF\xBB\xBF<a x=\"\xC3\"><b/>\"></a>", "\xEF\xBB\xBF<a>\xE0", "\xEF\xBB\xBF<a>\xF0<",
        "\xEF\xBB\xBF \xEF\xBB\xBF<a><\xEF\xBB\xBF" "b/></a>", "<a>\xEF\xBB\xBF<b/></a>",
        "<?xml?><a>\xE0</a><b/></a>", "<?xml encoding=\"utf-8\"?><a>\xE0</a><b/></a>",
        "<?xml encoding=\"UTF8x\"?><a>\xE0</a><b/></a>", "<?xml encoding=\"latin1\"?><a>\xE0</a><b/></a>",
        "<?xml encoding=\"&#x55;TF-8\"?><a>\xE0</a><b/></a>", "<?xml encoding=\"&#x0;\"?><a>\xE0</a><b/></a>",
        "<?xml encoding=\"&utf-8\"?><a>\xE0</a><b/></a>", "<?xml encoding=\"u&amp;\"?><a>\xE0</a><b/></a>",
        "<?xml encoding='latin1' encoding='utf-8'?><a>\xE0</a><b/></a>",
        "<?xml version=\"1.0\"?><?xml encoding=\"latin1\"?><a>\xE0</a><b/></a>",
        "<a><?xml encoding=\"utf-8\"?>\xE0</a><b/></a>", "<?XML encoding=\"utf-8\"?><a>\xE0</a><b/></a>",
        "<?xml encoding=utf-8 ?><a>\xE0</a><b/></a>", "<?xml encodingx=\"utf-8\"?><a>\xE0</a><b/></a>",
        std::string("<a><b>\0</b><c/></a>", 20),
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(codectest::Printable(xml));
        ExpectBoundedLikeUnbounded(xml, true);
    }
}

TEST(ParseLimits, AttributeBoundCountsTheAttributesOfOneElement)
{
    const std::string cases[] = {
        "<a x=\"1\" y=\"2\" z=\"3\"/>",
        "<a x='1' y='2'><b x='1' y='2'/><c x='1'/></a>",
        // A repeated name ends the parse as before, whatever the bound.
        "<a x=\"1\" x=\"2\" y=\"3\"/>",
        "<a x='1' y><b/></a>",
        "<a x='1' y='2'",
        "<a x='1'><!-- <b x='1' y='2' z='3'/> --></a>",
        "<a x='1'><b x='</b>' y='1'/></a>",
        // The declaration's attributes are not an element's.
        "<?xml version='1.0' encoding='utf-8' standalone='yes'?><a x='1'/>",
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(codectest::Printable(xml));
        ExpectBoundedLikeUnbounded(xml, false);
    }
}

// The reader's own parse leaves no tree deeper than its limit for anything
// it refuses, so the destructors of that tree stay shallow too.
TEST(ParseLimits, RefusedDocumentsLeaveShallowTrees)
{
    for (const std::string& xml : codectest::FarTooDeepDocuments()) {
        SCOPED_TRACE(codectest::Printable(xml.substr(0, 80)));
        TiXmlDocument document;
        EXPECT_EQ(FlexParseRefusal::kTooDeep, ParseFlexDocument(xml, document));
        EXPECT_EQ(kMaxFlexNesting, ShapeOf(document).m_uiDepth);
    }
    TiXmlDocument document;
    const std::string manyAttributes = "<invoke" + codectest::Attributes(64000) + "/>";
    EXPECT_EQ(FlexParseRefusal::kTooManyAttributes, ParseFlexDocument(manyAttributes, document));
    EXPECT_EQ(kMaxFlexAttributes + 1, ShapeOf(document).m_uiAttributes);

    TiXmlDocument plain;
    EXPECT_EQ(FlexParseRefusal::kNone,
              ParseFlexDocument(std::string(codectest::kCallHead) + "<true/>" + codectest::kCallTail, plain));
    EXPECT_FALSE(plain.Error());
}

} // namespace
