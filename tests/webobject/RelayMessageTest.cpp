// The framed message between the 64-bit web object and its 32-bit call
// helper: what goes in comes out unit for unit, and anything but exactly one
// well-formed message is refused whole.
#include "RelayMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CRelayMessage Message(const char* tool, bool hasCommand, const std::u16string& command = u"")
{
    CRelayMessage m;
    m.m_strTool = tool;
    m.m_bHasCommand = hasCommand;
    m.m_strCommand = command;
    return m;
}

std::string Encoded(const CRelayMessage& m)
{
    std::string bytes;
    EXPECT_TRUE(CRelayMessage::Encode(m, bytes));
    return bytes;
}

std::string U32(uint32_t v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

TEST(RelayMessage, CommandsComeBackUnitForUnit)
{
    struct Case {
        const char* what;
        CRelayMessage message;
    };
    const Case kCases[] = {
        {"no command", Message("TesviaFetch.exe", false)},
        {"empty command", Message("TesviaFetch.exe", true)},
        {"quotes, blanks and option marks", Message("TesviaSetupDesk.exe", true, u"\"a b\" -x /y --z=\"1\" \\\" & | %P%")},
        {"a zero inside", Message("TesviaFetch.exe", true, std::u16string(u"before\0after", 12))},
        {"units outside ASCII, lone surrogates", Message("TesviaFetch.exe", true, u"caf\u00e9 \u4e2d \xD800 \xFFFF")},
        {"long text", Message("TesviaFetch.exe", true, std::u16string(300000, u'x'))},
        {"empty tool", Message("", true, u"x")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CRelayMessage back = Message("stale", true, u"stale");
        ASSERT_TRUE(CRelayMessage::Decode(Encoded(c.message), back));
        EXPECT_EQ(c.message.m_strTool, back.m_strTool);
        EXPECT_EQ(c.message.m_bHasCommand, back.m_bHasCommand);
        EXPECT_EQ(c.message.m_strCommand, back.m_strCommand);
    }
}

TEST(RelayMessage, TheLayoutIsFixed)
{
    EXPECT_EQ(std::string("TBXC") + U32(1) + "T" + U32(2) + std::string("a\0\x00\x01", 4),
              Encoded(Message("T", true, u"a\u0100")));
    EXPECT_EQ(std::string("TBXC") + U32(1) + "T" + U32(0xFFFFFFFFu), Encoded(Message("T", false)));
}

TEST(RelayMessage, AnythingButOneWholeMessageIsRefused)
{
    const std::string good = Encoded(Message("TesviaFetch.exe", true, u"ab"));
    const std::string head = "TBXC" + U32(1) + "T";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case kCases[] = {
        {"nothing", ""},
        {"other magic", "TBXD" + good.substr(4)},
        {"magic only", "TBXC"},
        {"tool length cut short", "TBXC" + U32(1).substr(0, 3)},
        {"tool longer than the message", "TBXC" + U32(100) + "T" + U32(0xFFFFFFFFu)},
        {"tool length at the limit", "TBXC" + U32(0xFFFFFFFFu) + "T"},
        {"zero in the tool", "TBXC" + U32(2) + std::string("T\0", 2) + U32(0xFFFFFFFFu)},
        {"tool byte above 0x7F", "TBXC" + U32(1) + "\xE9" + U32(0xFFFFFFFFu)},
        {"command length missing", head},
        {"command length cut short", head + U32(1).substr(0, 2)},
        {"half a unit", head + U32(1) + "a"},
        {"fewer units than named", head + U32(3) + std::string("a\0b\0", 4)},
        {"huge unit count", head + U32(0xFFFFFFFEu) + std::string("a\0", 2)},
        {"one byte left over", good + "x"},
        {"bytes after no command", head + U32(0xFFFFFFFFu) + "x"},
        {"two messages", good + good},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CRelayMessage untouched = Message("kept", true, u"kept");
        EXPECT_FALSE(CRelayMessage::Decode(c.bytes, untouched));
        EXPECT_EQ("kept", untouched.m_strTool);
        EXPECT_EQ(u"kept", untouched.m_strCommand);
    }
}

TEST(RelayMessage, ToolsOutsideAsciiAreNotFramed)
{
    std::string bytes = "untouched";
    EXPECT_FALSE(CRelayMessage::Encode(Message("Tesvia\xE9.exe", false), bytes));
    CRelayMessage zero = Message("", false);
    zero.m_strTool = std::string("a\0b", 3);
    EXPECT_FALSE(CRelayMessage::Encode(zero, bytes));
    EXPECT_EQ("untouched", bytes);
}

} // namespace
