// Over-deep call documents shared by the codec tests: each nests far more
// elements than any stack takes, and most hide their end tags where the
// parser does not see them (comments, attribute values, CDATA sections,
// character references, UTF-8 sequences, unknown tags), so only a depth
// counted by the parse itself refuses them all.
#pragma once

#include <string>
#include <vector>

namespace codectest {

inline std::string Repeat(const std::string& text, size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

const char* const kCallHead = "<invoke name=\"f\" returntype=\"xml\"><arguments>";
const char* const kCallTail = "</arguments></invoke>";

inline std::vector<std::string> FarTooDeepDocuments()
{
    const size_t levels = 200000;
    const std::string head = kCallHead;
    return {
        Repeat("<a>", levels),
        head + Repeat("<array><property id=\"0\">", levels),
        head + Repeat("<object><property id=\"k\">", levels),
        head + Repeat("<a><!--</a>-->", levels),
        head + Repeat("<a x=\"</a>\" y='</a>'>", levels),
        head + Repeat("<a><![CDATA[</a>]]>", levels),
        head + Repeat("<a>&#x</a>x1;", levels),
        head + Repeat("<a>&#</a>#1;", levels),
        "\xEF\xBB\xBF" + head + Repeat("<a>\xE0</a>", levels),
        "<?xml encoding=\"utf-8\"?>" + head + Repeat("<a>\xF0</a>>", levels),
        head + Repeat("<a><!x </a>", levels) + kCallTail,
    };
}

// `count` distinct attributes, each with a blank before it, for a start tag.
inline std::string Attributes(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

} // namespace codectest
