// Engine internal: the codec's reader with its verdict on the text, for the
// two places that report a document that does not parse (the workers for a
// movie's call, the bridge for a movie's answer). ParseFlexXML itself keeps
// its contract and says nothing.
//
// Threads: stateless; any thread.
#pragma once

#include <string>

#include "../value/TesviaValue.h"

namespace tesvia {
namespace codec {

enum EParseVerdict {
    PARSE_WELL_FORMED, // a whole, well-formed document with an "invoke" element
    PARSE_MALFORMED,   // a parse error or no "invoke" element; read as far as it goes
    PARSE_REFUSED      // refused before parsing, with a line of its own already logged
};

// Exactly ParseFlexXML (same outputs, same result), and the verdict.
bool ParseCallDocument(const std::string& xml, std::string& name, ASArray& args,
                       EParseVerdict& verdict);

} // namespace codec
} // namespace tesvia
