#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <random>
#include <regex>
#include <sstream>

#include "CodecTestSupport.h"
#include "transport/TesviaTransport.h"

using codectest::Describe;

namespace {

// Random values of the kinds that survive a write and a read unchanged:
// strings (bytes 0 to 255, spaces never leading, trailing or doubled and
// never white space only, as reading condenses them), numbers of at most six significant digits,
// booleans, and arrays of these. Integers (written as strings), longer
// numbers (cut to six digits), nulls (read back as "") and objects (read
// back tagged) change on the way by design.
class CValueGenerator {
public:
    explicit CValueGenerator(uint32_t seed) : m_random(seed) {}

    CASObject Value(int depth)
    {
        switch (Below(depth > 0 ? 4 : 3)) {
        case 0: return CASObject(String());
        case 1: return CASObject(Number());
        case 2: return CASObject(Below(2) == 1);
        default: {
            ASArray items;
            for (int n = Below(4); n > 0; --n)
                items.push_back(Value(depth - 1));
            return CASObject(items);
        }
        }
    }

    // Attribute values keep their white space.
    std::string Name() { return Bytes(false); }

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

private:
    std::string String() { return Bytes(true); }

    std::string Bytes(bool condensed)
    {
        static const char* const kPieces[] = {"&", "&#x", "&#x4", ";", "<", ">", "\"", "'", "]]>", "<!--",
                                              "&amp;", "\xB2\xE9", "\r\n", "\t"};
        std::string text;
        for (int n = Below(12); n > 0; --n) {
            if (Below(4) == 0)
                text += kPieces[Below(static_cast<int>(std::size(kPieces)))];
            else
                text += static_cast<char>(Below(256));
        }
        // A real reference ("&#x", hex digits, ';') is written through as
        // one and read back as the byte it names.
        static const std::regex reference("&#x([0-9A-Fa-f]+);");
        text = std::regex_replace(text, reference, "&#xg$1;");
        if (condensed) {
            // Text that is white space only (escaped or not) is dropped by
            // the parser: such a string reads back empty.
            if (text.find_first_not_of(" \t\n\v\f\r") == std::string::npos)
                return std::string();
            std::string squeezed;
            for (char c : text)
                if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' '))
                    squeezed += c;
            while (!squeezed.empty() && squeezed.back() == ' ')
                squeezed.pop_back();
            text = squeezed;
        }
        return text;
    }

    // Made from its six-digit text, so the double is the one the text names.
    double Number()
    {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << (Below(2) ? "-" : "") << Below(1000000) << "e" << Below(41) - 20;
        std::istringstream in(text.str());
        in.imbue(std::locale::classic());
        double value = 0;
        in >> value;
        return value;
    }

    std::mt19937 m_random;
};

// What the writer sends for infinities and not-a-number reads back as the
// same value, sign included where the platform writes it.
TEST(CodecRoundTrip, NonFiniteNumbersReadBack)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double value : {inf, -inf, nan, -nan}) {
        std::string xml;
        CFlexCall::BuildXML("f", ASArray{CASObject(value)}, xml);
        std::string name;
        ASArray args;
        ASSERT_TRUE(CFlexCallQueue::ParseFlexXML(xml, name, args)) << xml;
        ASSERT_EQ(1u, args.size()) << xml;
        ASSERT_EQ(AS_NUMBER, args[0].GetType()) << xml;
        const double read = *static_cast<const double*>(args[0].GetValuePtr());
        std::string again;
        CFlexCall::BuildXML("f", args, again);
        EXPECT_EQ(xml, again);
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(read)) << xml;
        else
            EXPECT_EQ(value, read) << xml;
    }
}

TEST(CodecRoundTrip, GeneratedValuesReadBackUnchanged)
{
    CValueGenerator generate(20240611);
    for (int round = 0; round < 1500; ++round) {
        const std::string name = generate.Name();
        ASArray args;
        for (int n = generate.Below(5); n > 0; --n)
            args.push_back(generate.Value(4));

        std::string xml;
        CFlexCall::BuildXML(name, args, xml);
        std::string readName;
        ASArray readArgs;
        ASSERT_TRUE(CFlexCallQueue::ParseFlexXML(xml, readName, readArgs)) << xml;
        ASSERT_EQ(codectest::Quoted(name), codectest::Quoted(readName)) << xml;
        ASSERT_EQ(Describe(args), Describe(readArgs)) << xml;
    }
}

} // namespace
