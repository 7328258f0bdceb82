// Engine internal: the guard that keeps over-deep call documents away from
// the XML parser.
//
// TinyXML's parser, its node destructors, the argument reader and the value
// destructor all recurse once per element level, so a document nested a few
// hundred thousand levels deep would overflow the stack of whatever thread
// reads it (a call-queue worker, or any thread waiting for an answer from a
// movie). The reader therefore measures the nesting the parser would reach
// before it lets the parser see the text.
//
// Threads: pure functions without shared state; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace tesvia {
namespace codec {

// Deepest element nesting, "invoke" counted as level 1, that a call document
// may reach. Real calls stay far below it: a tagged object costs four levels
// per nesting step when written, an array two. 256 levels keep the parser's
// and reader's recursion well inside the smallest worker stack we run on.
const size_t kMaxFlexNesting = 256;

// The exact bytes handed to the parser: the document up to its first NUL
// (where the parser stops anyway) followed by kParserPadding NUL bytes. The
// parser's UTF-8 mode steps over up to three bytes after a lead byte without
// looking for the end of the text; the padding keeps every such step inside
// the buffer and makes it land on a NUL, where all parsing stops.
const size_t kParserPadding = 4;
std::string ParserInput(const std::string& xml);

// Follows `input` (made by ParserInput) the way TinyXML 2.6.2 parses it with
// its default settings, without building anything, and returns the deepest
// element nesting the parser would reach; once that passes `stopAbove` the
// walk ends and returns stopAbove + 1. Linear in the length of the input.
// The walk ends where the parser ends (its first error, or the end of the
// text), so nothing after a parse error is counted.
size_t MeasureNesting(const std::string& input, size_t stopAbove);

} // namespace codec
} // namespace tesvia
