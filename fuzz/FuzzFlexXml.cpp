// Arbitrary bytes into the call-document reader, what it read back out
// through the writer and in once more. Aborts (a finding) when:
// - the reader's bounded parse leaves a tree deeper than the nesting limit
//   or an element with more attributes than the bound allows (plus the one
//   that passed it), whatever the outcome;
// - a parse refused for depth is not that deep: the limit is passed by the
//   parser going that many levels down (the tree it leaves) and cannot be
//   without as many '<' in the text; a parse refused for attributes likewise
//   needs one '=' per attribute;
// - a refusal does not make the reader return false, or a refused or
//   invoke-less document leaves a name or arguments behind;
// - the written document reads back with another argument count, or with
//   another name where the name holds no character reference;
// - the writer throws: the reader never produces an unregistered native
//   function, so CBridgeException is not expected here.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "transport/FlexParse.h"
#include "transport/TesviaTransport.h"

namespace {

using namespace tesvia::codec;

// Deepest element level and most attributes on one element, walked without
// recursion.
std::pair<size_t, size_t> ShapeOf(const TiXmlDocument& document)
{
    size_t deepest = 0;
    size_t mostAttributes = 0;
    std::vector<std::pair<const TiXmlNode*, size_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (const TiXmlElement* element = node->ToElement()) {
            size_t attributes = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                ++attributes;
            mostAttributes = std::max(mostAttributes, attributes);
        }
        for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
            pending.push_back({child, depth + 1});
    }
    return {deepest, mostAttributes};
}

void CheckBoundedParse(const std::string& xml)
{
    TiXmlDocument document;
    const FlexParseRefusal refusal = ParseFlexDocument(xml, document);
    const auto [depth, attributes] = ShapeOf(document);
    if (depth > kMaxFlexNesting || attributes > kMaxFlexAttributes + 1)
        std::abort();
    // What the parser sees: the text up to its first NUL.
    const std::string seen(xml.c_str());
    switch (refusal) {
    case FlexParseRefusal::kNone:
        if (attributes > kMaxFlexAttributes)
            std::abort();
        break;
    case FlexParseRefusal::kTooDeep:
        if (depth != kMaxFlexNesting || static_cast<size_t>(std::count(seen.begin(), seen.end(), '<')) <= kMaxFlexNesting)
            std::abort();
        break;
    case FlexParseRefusal::kTooManyAttributes:
        if (attributes != kMaxFlexAttributes + 1 ||
            static_cast<size_t>(std::count(seen.begin(), seen.end(), '=')) <= kMaxFlexAttributes)
            std::abort();
        break;
    }
    if (refusal != FlexParseRefusal::kNone) {
        std::string name;
        ASArray args;
        if (CFlexCallQueue::ParseFlexXML(xml, name, args))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string xml(reinterpret_cast<const char*>(data), size);
    CheckBoundedParse(xml);

    std::string name;
    ASArray args;
    if (!CFlexCallQueue::ParseFlexXML(xml, name, args) && (!name.empty() || !args.empty()))
        std::abort();
    try {
        std::string written;
        CFlexCall::BuildXML(name, args, written);
        std::string writtenName;
        ASArray writtenArgs;
        if (CFlexCallQueue::ParseFlexXML(written, writtenName, writtenArgs)) {
            if (writtenArgs.size() != args.size())
                std::abort();
            if (name.find("&#x") == std::string::npos && writtenName != name)
                std::abort();
        }
    } catch (const CBridgeException&) {
        std::abort();
    }
    return 0;
}
