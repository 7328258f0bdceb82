#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>

#include "PlainNumbers.h"

namespace tesvia {
namespace transport {

namespace {

// Infinities and not-a-number, which a stream reads as no number at all:
// the whole text in a movie's spelling (Infinity, -Infinity, NaN) or in the
// one our own writer gives (inf, -inf, nan, and -nan natively), with the
// case exactly as shown.
bool ReadNonFinite(const std::string& text, double& value)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity" || text == "inf")
        value = inf;
    else if (text == "-Infinity" || text == "-inf")
        value = -inf;
    else if (text == "NaN" || text == "nan")
        value = nan;
    else if (text == "-nan")
        value = -nan;
    else
        return false;
    return true;
}

template <typename T>
void AppendIntegerText(std::string& out, T value)
{
    char text[24];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    out.append(text, end.ptr);
}

} // namespace

// std::to_chars gives the stream's text for finite numbers without a
// stream and its locale facets per number.
void AppendNumberText(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream << value;
        out += stream.str();
        return;
    }
    char text[64];
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.append(text, end.ptr);
}

void AppendNumberText(std::string& out, int64_t value)
{
    AppendIntegerText(out, value);
}

void AppendNumberText(std::string& out, uint64_t value)
{
    AppendIntegerText(out, value);
}

double CNumberReader::ReadDouble(const std::string& text)
{
    double value = 0;
    if (ReadPlainDecimal(text, value) || ReadNonFinite(text, value))
        return value;
    value = 0;
    Stream(text) >> value;
    return value;
}

int32_t CNumberReader::ReadInt(const std::string& text)
{
    int32_t value = 0;
    if (ReadPlainInt(text, value))
        return value;
    value = 0;
    Stream(text) >> value;
    return value;
}

std::istringstream& CNumberReader::Stream(const std::string& text)
{
    if (!m_oStream) {
        m_oStream.emplace();
        m_oStream->imbue(std::locale::classic());
    }
    m_oStream->clear();
    m_oStream->str(text);
    return *m_oStream;
}

} // namespace transport
} // namespace tesvia
