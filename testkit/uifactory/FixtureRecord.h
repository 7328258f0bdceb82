// The record format shared by the launchers' fixture libraries and the tests
// that read them back: one line per call, fields "key=value" separated by a
// tab, with '%', tab, CR and LF inside a value written as %25, %09, %0D, %0A.
// Every other byte is kept as it is, so ANSI texts come back byte for byte.
// Pure functions: any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fixturerecord {

inline std::string Escape(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

inline std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Builds one line (with its '\n') from the fields in order.
inline std::string Line(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string line;
    for (const auto& field : fields) {
        if (!line.empty())
            line += '\t';
        line += field.first + "=" + Escape(field.second);
    }
    return line + "\n";
}

using Record = std::map<std::string, std::string>;

// The records of a file's text, in the order written.
inline std::vector<Record> Parse(const std::string& text)
{
    std::vector<Record> records;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        Record record;
        size_t pos = start;
        while (pos < end) {
            size_t tab = text.find('\t', pos);
            if (tab == std::string::npos || tab > end)
                tab = end;
            const std::string field = text.substr(pos, tab - pos);
            const size_t eq = field.find('=');
            record[field.substr(0, eq)] =
                eq == std::string::npos ? std::string() : Unescape(field.substr(eq + 1));
            pos = tab + 1;
        }
        records.push_back(record);
        start = end + 1;
    }
    return records;
}

} // namespace fixturerecord
