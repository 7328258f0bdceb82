// The one message the 64-bit web object hands to its 32-bit call helper
// (TesviaBarXCall.exe) through the helper's standard input: which tool, and
// the page's command exactly as the page gave it (UTF-16 code units, zeros
// included), or that the page gave none. The helper makes the same call into
// the suite library that the 32-bit object makes in its own process.
//
// Layout, little-endian, nothing before or after:
//   "TBXC"                      4 bytes
//   tool length (bytes)         4 bytes, then the tool's bytes (ASCII, no zero)
//   command length (units)      4 bytes, 0xFFFFFFFF for no command, then the
//                               units, 2 bytes each
// A message that ends early, has bytes left over, or names a tool with a zero
// or a byte above 0x7F is refused whole: nothing of a page's text can become
// a second call, an option or an argument of the helper.
//
// Plain logic, no system calls; any thread may call it.
#pragma once

#include <cstdint>
#include <string>

class CRelayMessage
{
public:
    static const uint32_t m_uNoCommand = 0xFFFFFFFFu;

    // bHasCommand false: the page passed no text at all (a null BSTR), which
    // the suite library receives as a null pointer, not as empty text.
    std::string m_strTool;
    bool m_bHasCommand = false;
    std::u16string m_strCommand;

    // May throw std::bad_alloc. A command of m_uNoCommand units or more
    // cannot be framed: false, bytes untouched.
    static bool Encode(const CRelayMessage& message, std::string& bytes);
    // False, message untouched, for anything but exactly one message.
    static bool Decode(const std::string& bytes, CRelayMessage& message);
};
