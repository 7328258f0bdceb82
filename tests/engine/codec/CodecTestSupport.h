// Helpers of the codec tests: a canonical text for values, so tables can
// state expected values in one line and failures show what came out, and
// the engine log stream captured into a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "log/TesviaLog.h"
#include "value/TesviaValue.h"

namespace codectest {

// Bytes outside printable ASCII and those of `also` as \xHH.
inline std::string Escaped(const std::string& text, const char* also)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 32 || c >= 127 || std::strchr(also, c)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A string value in a description: quoted, with its quotes and backslashes
// escaped too, so distinct texts describe distinctly.
inline std::string Quoted(const std::string& text)
{
    return "\"" + Escaped(text, "\"\\") + "\"";
}

// A case's text in a failure message: a NUL would cut the message short and
// other bytes garble it.
inline std::string Printable(const std::string& text)
{
    return Escaped(text, "");
}

// null, s"text", i7, n2.5 (17 digits), true/false, [a, b], {k=v, ...},
// inst:12, fn:5, kind9. Distinct values give distinct texts.
inline std::string Describe(const CASObject& value);

inline std::string Describe(const ASArray& list)
{
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + Describe(list[i]);
    return out + "]";
}

inline std::string Describe(const CASObject& value)
{
    CASValue view;
    value.GetValue(view);
    switch (value.GetType()) {
    case AS_NULL: return "null";
    case AS_STRING: return "s" + Quoted(*view.m_pString);
    case AS_INT: return "i" + std::to_string(*view.m_pInt);
    case AS_NUMBER: {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(17);
        out << *view.m_pNumber;
        return "n" + out.str();
    }
    case AS_BOOLEAN: return *view.m_pBoolean ? "true" : "false";
    case AS_ARRAY: return Describe(*view.m_pArray);
    case AS_OBJECT: {
        std::string out = "{";
        bool first = true;
        for (const auto& member : *view.m_pObject) {
            out += (first ? "" : ", ") + Quoted(member.first) + "=" + Describe(member.second);
            first = false;
        }
        return out + "}";
    }
    case AS_INSTANCE: return "inst:" + value.GetInstance()->m_sID;
    case AS_CPPINSTANCE: return "fn:" + value.GetCPPInstance()->m_sID;
    default: return "kind" + std::to_string(static_cast<int>(value.GetType()));
    }
}

using testsupport::CLogCapture;

} // namespace codectest
