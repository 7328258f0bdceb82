// The codec writes numbers without a stream and reads the plain ones without
// one; whatever it does must give the text a default-formatted "C" stream
// writes and the value such a stream reads, on this platform's runtime.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "transport/PlainNumbers.h"
#include "transport/TesviaTransport.h"
#include "value/TesviaValue.h"

namespace {

template <typename T>
std::string StreamText(T value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

template <typename T>
T StreamValue(const std::string& text)
{
    T value = 0;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    return value;
}

// The text between <tag> and </tag> of the single argument of a call.
std::string WrittenText(const CASObject& value, const std::string& tag)
{
    std::string xml;
    CFlexCall::BuildXML("f", ASArray{value}, xml);
    const std::string open = "<" + tag + ">";
    const size_t start = xml.find(open);
    const size_t end = xml.find("</" + tag + ">");
    if (start == std::string::npos || end == std::string::npos)
        return "missing in " + xml;
    return xml.substr(start + open.size(), end - start - open.size());
}

ASArray ReadArguments(const std::string& arguments)
{
    std::string name;
    ASArray args;
    CFlexCallQueue::ParseFlexXML("<invoke name=\"f\" returntype=\"xml\"><arguments>" + arguments +
                                     "</arguments></invoke>",
                                 name, args);
    return args;
}

bool SameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

TEST(NumberText, DoublesAreWrittenAsAStreamWritesThem)
{
    const double values[] = {0.1, 3.14159265, 1234567, 123456, 999999.5, 1e-7, 0.000123456789,
                             -0.0, 0, 1.5, -2.25, 1e21, 1e300, 5e-324, 2.5e-5, 100,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    for (double value : values)
        EXPECT_EQ(WrittenText(CASObject(value), "number"), StreamText(value)) << value;
    // A sweep over magnitudes and digit patterns.
    for (int exponent = -30; exponent <= 30; ++exponent) {
        for (double mantissa : {1.0, 1.23456789, 9.9999995, 5.55555, 7.0000005}) {
            const double value = mantissa * std::pow(10.0, exponent);
            EXPECT_EQ(WrittenText(CASObject(value), "number"), StreamText(value)) << value;
        }
    }
}

TEST(NumberText, IntegersAndIndexesAreWrittenInDecimal)
{
    for (int32_t value : {0, 7, -1, 2147483647, -2147483647 - 1})
        EXPECT_EQ(WrittenText(CASObject(value), "string"), StreamText(value)) << value;
    ASArray many(12, CASObject(true));
    std::string xml;
    CFlexCall::BuildXML("f", ASArray{CASObject(many)}, xml);
    EXPECT_NE(xml.find("<property id=\"11\"><true /></property>"), std::string::npos) << xml;
}

TEST(NumberText, NumbersAreReadAsAStreamReadsThem)
{
    // Plain decimals (read without a stream) and everything the stream
    // still has to read: signs, exponents, trailing text, too many digits.
    // (The exact spellings of infinities and not-a-number, which the stream
    // cannot read, have their own reading; see CodecRead.NonFiniteNumbers.)
    const char* texts[] = {"12",    "-0",    "0.1",   "5.",    "-.5",   "00012.500",
                           "123456789012345",     "1234567890123456",    "0.000000000000001",
                           "12px",  "abc",   ".",     "-",     "+3",    "1e5",   "1e",
                           "1.5e-3", "--1",  "1.2.3", "99999999999999999999", "1e400",
                           "-1e400", "0x10", "Inf",   "NAN",   "3,5",   "7 8"};
    for (const char* text : texts) {
        const ASArray args = ReadArguments(std::string("<number>") + text + "</number>");
        ASSERT_EQ(args.size(), 1u) << text;
        ASSERT_EQ(args[0].GetType(), AS_NUMBER) << text;
        const double read = *static_cast<const double*>(args[0].GetValuePtr());
        EXPECT_TRUE(SameDouble(read, StreamValue<double>(text)))
            << text << ": read " << read << ", a stream reads " << StreamValue<double>(text);
    }
    for (const char* text : {"12", "-7", "12px", "abc", "2147483648", "1.5", "-0", "000000007",
                             "123456789", "-123456789", "1234567890", "-2147483648", "+5", "-",
                             "2147483647", "99999999999"}) {
        const ASArray args = ReadArguments(std::string("<int>") + text + "</int>");
        ASSERT_EQ(args.size(), 1u) << text;
        ASSERT_EQ(args[0].GetType(), AS_INT) << text;
        EXPECT_EQ(*static_cast<const int32_t*>(args[0].GetValuePtr()), StreamValue<int32_t>(text))
            << text;
    }
}

// The stream-free readers say yes only where they read what a stream
// reads; the codec and the bridge's instance ids rely on that.
TEST(NumberText, PlainReadersAgreeWithTheStreamWhereTheyRead)
{
    const char* texts[] = {"0", "12", "-0", "007", "123456789", "-123456789", "1234567890",
                           "123456789012345", "1234567890123456", "0.5", ".5", "5.", "-.25",
                           "", "-", ".", "+1", " 1", "1 ", "1e3", "12a", "1.2.3"};
    for (const char* text : texts) {
        double number;
        if (tesvia::transport::ReadPlainDecimal(text, number))
            EXPECT_TRUE(SameDouble(number, StreamValue<double>(text))) << text;
        int32_t integer;
        if (tesvia::transport::ReadPlainInt(text, integer))
            EXPECT_EQ(integer, StreamValue<int32_t>(text)) << text;
    }
    // Where they say no, a stream still reads something they would have to know.
    double number;
    int32_t integer;
    for (const char* text : {"+1", " 1", "1e3", "12a", "1234567890123456"})
        EXPECT_FALSE(tesvia::transport::ReadPlainDecimal(text, number)) << text;
    for (const char* text : {"+1", "1234567890", "1.5", "12a", ""})
        EXPECT_FALSE(tesvia::transport::ReadPlainInt(text, integer)) << text;
}

TEST(NumberText, ManyNumbersInOneDocumentAreEachReadOnTheirOwn)
{
    // One reader serves the whole document, nested arrays included: a
    // failed read must not leak into the next number.
    const char* texts[] = {"abc", "2.5", "1e", "1e2", "x", "+4", "-3"};
    std::string arguments;
    for (int i = 0; i < 4; ++i)
        arguments += std::string("<number>") + texts[i] + "</number>";
    arguments += "<array>";
    for (int i = 4; i < 7; ++i)
        arguments += "<property id=\"" + std::to_string(i) + "\"><number>" + texts[i] +
                     "</number></property>";
    arguments += "</array>";
    const ASArray args = ReadArguments(arguments);
    ASSERT_EQ(args.size(), 5u);
    ASSERT_EQ(args[4].GetType(), AS_ARRAY);
    std::vector<CASObject> read(args.begin(), args.begin() + 4);
    const ASArray& inner = *static_cast<const ASArray*>(args[4].GetValuePtr());
    read.insert(read.end(), inner.begin(), inner.end());
    ASSERT_EQ(read.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(*static_cast<const double*>(read[i].GetValuePtr()),
                  StreamValue<double>(texts[i]))
            << texts[i];
}

} // namespace
