// White-box: the nesting walk compiled in, measured against the depth of the
// tree TinyXML itself builds from the same bytes (nodes are linked even when
// their parse fails, so the tree shows how deep the parser went).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <tinyxml.h>

#include "transport/FlexNesting.h"

using tesvia::codec::MeasureNesting;
using tesvia::codec::ParserInput;

namespace {

// Measures how deep TinyXML nested the elements of a text by walking the finished tree. The
// document sits at depth 0, so a top-level element is 1, and input without elements gives 0. For
// "<a><b/><c><d/></c></a>" the walk meets a at 1, b and c at 2 and d at 3, and returns 3.
size_t TreeDepth(const std::string& xml)
{
    // The walk under test is handed the same ParserInput result, so both sides of the comparison
    // see identical bytes.
    const std::string input = ParserInput(xml);
    TiXmlDocument document;
    // Success is not checked: many cases are malformed, and the partial tree is what gets
    // measured.
    document.Parse(input.c_str());
    size_t deepest = 0;
    // An explicit stack instead of recursion, so the depth of the tree costs heap and not call
    // stack.
    std::vector<std::pair<const TiXmlNode*, size_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        // The pair is copied out, because pop_back destroys the entry it came from.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        // Only elements are followed; text, comments and declarations add no level.
        for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
            pending.push_back({child, depth + 1});
    }
    return deepest;
}

TEST(NestingWalk, AgreesWithTheParser)
{
    // ParseLimitsTest.cpp runs the same list against the parser's own depth bound. The last entry
    // needs its explicit length, since a plain literal would end at the zero byte inside it.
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
        SCOPED_TRACE(xml);
        // The limit of 1000 lies far above the depth of these cases, so the walk must return the
        // exact depth and not a cut-off count.
        EXPECT_EQ(TreeDepth(xml), MeasureNesting(ParserInput(xml), 1000));
    }
}

// Up to the limit the result is the true depth; beyond it the result is the limit plus one. The
// 100 open tags give 100 under a limit of 100, but 11 under a limit of 10.
TEST(NestingWalk, StopsOncePastTheLimit)
{
    std::string xml;
    for (int i = 0; i < 100; ++i)
        xml += "<a>";
    EXPECT_EQ(100u, MeasureNesting(ParserInput(xml), 100));
    EXPECT_EQ(11u, MeasureNesting(ParserInput(xml), 10));
    EXPECT_EQ(0u, MeasureNesting(ParserInput(""), 10));
}

} // namespace
