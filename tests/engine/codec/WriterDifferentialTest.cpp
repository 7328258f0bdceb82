// The direct writer against the tree writer it replaced, over generated
// argument lists: the bytes must be the same for every value.
#include <gtest/gtest.h>

#include <random>

#include "CodecTestSupport.h"
#include "TreeCallWriter.h"
#include "transport/TesviaTransport.h"

namespace {

// Byte source for the argument maker: each call to Next takes the low eight bits of one engine
// output. The standard fixes the sequence of mt19937, so a seed gives the same bytes on every
// platform.
class CSeededBytes {
public:
    explicit CSeededBytes(uint32_t seed) : m_oEngine(seed) {}
    uint8_t Next() { return static_cast<uint8_t>(m_oEngine()); }

private:
    std::mt19937 m_oEngine;
};

// The engine's text, or "throws" where it refuses the list.
std::string Direct(const std::string& name, const ASArray& args)
{
    try {
        std::string out;
        CFlexCall::BuildXML(name, args, out);
        return out;
    } catch (const CBridgeException&) {
        // Reference returns the same word, so a list refused by both writers compares equal and
        // one refused by a single writer shows up as a mismatch.
        return "throws";
    }
}

std::string Reference(const std::string& name, const ASArray& args)
{
    // Only the tree writer's own refusal is caught; another exception would escape and fail the
    // test.
    try {
        return treewriter::BuildXML(name, args);
    } catch (const treewriter::CUnregisteredFunction&) {
        return "throws";
    }
}

TEST(WriterDifferential, GeneratedDocumentsMatchTheTreeWriter)
{
    codectest::CLogCapture capture;
    CSeededBytes bytes(20261218);
    treewriter::CArgumentMaker<CSeededBytes> maker(bytes);
    for (int i = 0; i < 20000; ++i) {
        const std::string name = maker.Text();
        const ASArray args = maker.Arguments();
        const std::string direct = Direct(name, args);
        ASSERT_EQ(Reference(name, args), direct)
            << "document " << i << ": " << codectest::Describe(args) << " named "
            << codectest::Quoted(name);
    }
}

TEST(WriterDifferential, UnregisteredFunctionsThrowInBothAndLeaveTheOutput)
{
    codectest::CLogCapture capture;
    CCPPInstance unregistered;
    ASObjectMap inner;
    inner["f"] = CASObject(unregistered);
    const ASArray cases[] = {
        {CASObject(unregistered)},
        {CASObject("before"), CASObject(ASArray{CASObject(1.5), CASObject(inner)})},
    };
    for (const ASArray& args : cases) {
        EXPECT_EQ("throws", Reference("f", args));
        std::string out = "kept";
        EXPECT_THROW(CFlexCall::BuildXML("f", args, out), CBridgeException);
        EXPECT_EQ("kept", out);
    }
}

} // namespace
