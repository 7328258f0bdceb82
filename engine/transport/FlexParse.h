// Engine internal: how the reader hands a call document to the XML parser.
//
// TinyXML's parser, its node destructors, the argument reader and the value
// destructor all recurse once per element level, so a document nested a few
// hundred thousand levels deep would overflow the stack of whatever thread
// reads it (a call-queue worker, or any thread waiting for an answer from a
// movie); and the parser checks every new attribute against all earlier ones
// of its element, so one element with tens of thousands of attributes holds
// that thread for seconds. Our TinyXML carries both bounds in its parse state
// (third_party/tinyxml/patches/parse-limits.patch): the parse stops at the
// first element past either, before it recurses into it, so the tree it
// leaves is never deeper than the limit either.
//
// Threads: pure functions without shared state; any thread.
#pragma once

#include <cstddef>
#include <string>

class TiXmlDocument;

namespace tesvia {
namespace codec {

// Deepest element nesting, "invoke" counted as level 1, that a call document
// may reach. Real calls stay far below it: a tagged object costs four levels
// per nesting step when written, an array two. 256 levels keep the parser's
// and reader's recursion well inside the smallest worker stack we run on.
const size_t kMaxFlexNesting = 256;

// Most attributes one element may carry. The dialect uses two ("name" and
// "returntype" of "invoke"); the bound only keeps the parser's duplicate
// check, quadratic in the attributes of one element, short.
const size_t kMaxFlexAttributes = 64;

// The exact bytes handed to the parser: the document up to its first NUL
// (where the parser stops anyway) followed by kParserPadding NUL bytes. The
// parser's UTF-8 mode steps over up to three bytes after a lead byte without
// looking for the end of the text; the padding keeps every such step inside
// the buffer and makes it land on a NUL, where all parsing stops.
const size_t kParserPadding = 4;
std::string ParserInput(const std::string& xml);

enum class FlexParseRefusal { kNone, kTooDeep, kTooManyAttributes };

// Parses `xml` into `document` (fresh) the way the reader does: the padded
// input, the bounds above. Returns which bound ended the parse, if one did;
// any other parse error leaves what was built before it, as the reader
// expects.
FlexParseRefusal ParseFlexDocument(const std::string& xml, TiXmlDocument& document);

} // namespace codec
} // namespace tesvia
