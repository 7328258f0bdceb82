// Number text of the call documents: how the writer spells a number and
// how the reader reads one back, in the classic "C" form whatever locale
// the host has installed. Internal to the engine; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace tesvia {
namespace transport {

// The one spelling of numbers the engine writes. Doubles in general
// notation with six significant digits, which is what a default-formatted
// stream writes (the "%.6g" of the C library, in the "C" locale);
// infinities and not-a-number in the platform stream's own spelling (the
// Windows runtime drops the sign of a negative not-a-number). Integers as
// plain digits with their sign.
void AppendNumberText(std::string& out, double value);
void AppendNumberText(std::string& out, int64_t value);
void AppendNumberText(std::string& out, uint64_t value);

template <typename T>
std::string NumberText(T value)
{
    std::string text;
    AppendNumberText(text, value);
    return text;
}

// Reads numbers the way a standard input stream extracts them (its longest
// leading match, 0 when nothing reads), in the classic "C" form. One reader
// serves a whole document: its stream is made, and its locale imbued, at
// the first number that is not plain text only, and then just given new
// text per number. One thread at a time.
class CNumberReader {
public:
    double ReadDouble(const std::string& text);
    int32_t ReadInt(const std::string& text);

private:
    std::istringstream& Stream(const std::string& text);

    std::optional<std::istringstream> m_oStream;
};

} // namespace transport
} // namespace tesvia
