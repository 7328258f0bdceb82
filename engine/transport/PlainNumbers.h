// Reading the common number texts without a stream: the codec's reader and
// the bridge's instance ids. Internal to the engine.
#pragma once

#include <cstdint>
#include <string>

namespace tesvia {
namespace transport {

// The whole text is an optional minus sign, digits and at most one decimal
// point, 15 digits at most and no exponent. Then mantissa and power of ten
// are exact doubles and their one quotient is the correctly rounded value,
// the same a standard input stream reads. False for anything else (a plus
// sign, blanks, an exponent, trailing text), which is left to a stream.
inline bool ReadPlainDecimal(const std::string& text, double& value)
{
    static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    int64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + (c - '0');
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    value = double(mantissa) / kPowers[fraction > 0 ? fraction : 0];
    if (negative)
        value = -value;
    return true;
}

// The whole text is an optional minus sign and one to nine digits, which
// always fit a 32-bit integer. False for anything else.
inline bool ReadPlainInt(const std::string& text, int32_t& value)
{
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.size() - i > 9)
        return false;
    int32_t n = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    value = text[0] == '-' ? -n : n;
    return true;
}

} // namespace transport
} // namespace tesvia
