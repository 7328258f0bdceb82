// Arbitrary bytes into the call-document reader, what it read back out
// through the writer and in once more. Aborts (a finding) when:
// - the nesting walk and TinyXML disagree on how deep the parser goes, for
//   any input the walk lets through (the parser is only ever run on those);
// - a refused or invoke-less document leaves a name or arguments behind;
// - the written document reads back with another argument count, or with
//   another name where the name holds no character reference;
// - the writer throws: the reader never produces an unregistered native
//   function, so CBridgeException is not expected here.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "transport/FlexNesting.h"
#include "transport/TesviaTransport.h"

namespace {

size_t TreeDepth(const TiXmlNode* root)
{
    size_t deepest = 0;
    std::vector<std::pair<const TiXmlNode*, size_t>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest)
            deepest = depth;
        for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
            pending.push_back({child, depth + 1});
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tesvia::codec;
    const std::string xml(reinterpret_cast<const char*>(data), size);

    const std::string input = ParserInput(xml);
    const size_t measured = MeasureNesting(input, kMaxFlexNesting);
    if (measured <= kMaxFlexNesting) {
        TiXmlDocument document;
        document.Parse(input.c_str());
        if (TreeDepth(&document) != measured)
            std::abort();
    }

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
