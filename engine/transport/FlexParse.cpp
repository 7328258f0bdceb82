#include "FlexParse.h"

#include <tinyxml.h>

namespace tesvia {
namespace codec {

std::string ParserInput(const std::string& xml)
{
    std::string input(xml.c_str());
    input.append(kParserPadding, '\0');
    return input;
}

FlexParseRefusal ParseFlexDocument(const std::string& xml, TiXmlDocument& document)
{
    document.SetParseLimits(static_cast<int>(kMaxFlexNesting), static_cast<int>(kMaxFlexAttributes));
    document.Parse(ParserInput(xml).c_str());
    // The parser keeps the first error of a parse, and either bound ends the
    // parse where it is met, so these ids mean the bound was passed.
    switch (document.ErrorId()) {
    case TiXmlBase::TIXML_ERROR_NESTING_TOO_DEEP:
        return FlexParseRefusal::kTooDeep;
    case TiXmlBase::TIXML_ERROR_TOO_MANY_ATTRIBUTES:
        return FlexParseRefusal::kTooManyAttributes;
    default:
        return FlexParseRefusal::kNone;
    }
}

} // namespace codec
} // namespace tesvia
