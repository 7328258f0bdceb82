// Code shown in the documentation is quoted from sources that are compiled
// and run, never retyped: a fenced block preceded by the line
//
//   <!-- quoted from examples/host/HostWindow.cpp#on-request -->
//
// must equal, byte for byte, the region "on-request" of that file (a path
// from the top of the tree). A region is the lines between a line holding
// "@region NAME" and the next line holding "@endregion", after a comment
// opener of any kind ("//", "#", "/*"); the lines that hold markers of other
// regions inside it are left out, and so is the indentation every line of
// the region shares. Pages whose code blocks are all quoted list the block
// languages that must carry the marker.
//
// Plain functions of text: the test reads the files and hands them in.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quoted {

struct CBlock {
    size_t m_uiLine;       // of the opening fence, from 1
    std::string m_sLanguage; // the fence's info word ("cpp"), may be empty
    std::string m_sText;   // the lines inside the fence, joined by '\n'
    std::string m_sSource; // from the marker, empty when unmarked
    std::string m_sRegion;
};

// The fenced blocks of a page, in order, each with the marker line right
// above its fence, if any.
std::vector<CBlock> Blocks(const std::string& page);

// The text of region `name` of `source`; false, with the reason, when the
// source has no such region, has it twice or leaves it open.
bool Region(const std::string& source, const std::string& name, std::string& text,
            std::string& reason);

// Reads a file given by its path from the top of the tree; false when it
// cannot be read.
typedef std::function<bool(const std::string& path, std::string& text)> SourceReader;

// One finding per block that differs from its region, names a region that
// cannot be read, or is of a language in `quotedLanguages` and has no
// marker. Each finding starts with "<pageName>:<line>".
std::vector<std::string> Check(const std::string& pageName, const std::string& page,
                               const std::vector<std::string>& quotedLanguages,
                               const SourceReader& read);

} // namespace quoted
