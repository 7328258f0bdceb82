// Text and attribute values as a movie writes them into its documents: the
// five markup characters as entity references, control bytes as character
// references, every other byte as it is. Any thread.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

inline std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 32) {
                char ref[8];
                std::snprintf(ref, sizeof ref, "&#x%02X;", c);
                out += ref;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

} // namespace testsupport
