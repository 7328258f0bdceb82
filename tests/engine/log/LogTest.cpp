#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "InfoFolder.h"
#include "TestSupport.h"
#include "log/TesviaLog.h"

namespace fs = std::filesystem;
using testsupport::Join;
using testsupport::ProgramFolder;
using testsupport::ReadFile;

namespace {

std::string LogFolder() { return Join(ProgramFolder(), "log"); }
std::string InfoFolder() { return Join(LogFolder(), "information"); }

// Matches one record; group 1 is the message.
std::regex RecordPattern()
{
    const std::string exe = testsupport::ProgramFileName();
    std::string escaped;
    // The program's name is data inside the pattern, so its special characters get a backslash:
    // "a.exe" becomes "a\.exe", and the dot stands for itself alone.
    for (char c : exe) {
        if (std::string(".^$|()[]{}*+?\\").find(c) != std::string::npos)
            escaped += '\\';
        escaped += c;
    }
    // The four clock parts are groups too, so the callers find the message in m[5]. Numbers have
    // no leading zeros: month 7 matches, 07 does not. [^]* also accepts line breaks and is greedy,
    // so just the last \r\n is left over as the end of the record.
    return std::regex("\\[[1-9][0-9]{3}-[1-9][0-9]?-[1-9][0-9]? (0|[1-9][0-9]?):(0|[1-9][0-9]?):"
                      "(0|[1-9][0-9]?)--(0|[1-9][0-9]{0,2})\\] " +
                          escaped + ":([^]*)\r\n",
                      std::regex::ECMAScript);
}

class LogFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This takes the information folder along, so a test that wants information records has to
        // make that folder itself.
        fs::remove_all(LogFolder());
    }
    void TearDown() override { fs::remove_all(LogFolder()); }
};

TEST_F(LogFiles, InfoLogNeedsItsFolder)
{
    CUtilityFunc::InfoLog("TesviaEngine.txt", "callback-->%s\r\n", "abc");
    EXPECT_FALSE(fs::exists(LogFolder()));

    ASSERT_TRUE(testsupport::MakeInfoFolder());
    CUtilityFunc::InfoLog("TesviaEngine.txt", "callback-->%s\r\n", "abc");
    const std::string bytes = ReadFile(Join(InfoFolder(), "TesviaEngine.txt"));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(bytes, m, RecordPattern())) << bytes;
    EXPECT_EQ("callback-->abc\r\n", m[5].str());

    // Appends; a name with a separator makes a sub-folder.
    CUtilityFunc::InfoLog("TesviaEngine.txt", "%s", "second");
    EXPECT_NE(std::string::npos, ReadFile(Join(InfoFolder(), "TesviaEngine.txt")).find(":second\r\n"));
    const std::string nested = std::string("sub") + testsupport::kSep + "x.log";
    CUtilityFunc::InfoLog(nested.c_str(), "%d", 5);
    EXPECT_TRUE(fs::exists(Join(Join(InfoFolder(), "sub"), "x.log")));
}

TEST_F(LogFiles, ExceptionLogCreatesItsFolder)
{
    // The percent sign arrives in an argument, so it must come out as written; formatting the
    // finished text a second time would try to expand "%d".
    CUtilityFunc::ExceptionLog("%s", "100%d sure");
    const std::string bytes = ReadFile(Join(LogFolder(), "Exception.log"));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(bytes, m, RecordPattern())) << bytes;
    EXPECT_EQ("100%d sure", m[5].str());
}

TEST_F(LogFiles, LongMessagesAreCutToTheRecordLimit)
{
    const std::string longText(10000, 'x');
    CUtilityFunc::ExceptionLog("%s", longText.c_str());
    const std::string bytes = ReadFile(Join(LogFolder(), "Exception.log"));
    // The limit of 4095 bytes covers the head, the message and the closing \r\n. The cut falls in
    // the message, so the line end survives.
    EXPECT_EQ(4095u, bytes.size());
    EXPECT_EQ("x\r\n", bytes.substr(bytes.size() - 3));

    // Exactly at the limit nothing is cut.
    fs::remove(Join(LogFolder(), "Exception.log"));
    CUtilityFunc::ExceptionLog("%s", "");
    // An empty message leaves the head and \r\n, so the size less 2 is the length of the head.
    const size_t headLength = ReadFile(Join(LogFolder(), "Exception.log")).size() - 2;
    fs::remove(Join(LogFolder(), "Exception.log"));
    // Fills the record to the byte: with a head of 40 the message has 4053 characters, and 40 +
    // 4053 + 2 = 4095.
    const std::string fits(4093 - headLength, 'y');
    CUtilityFunc::ExceptionLog("%s", fits.c_str());
    const std::string exact = ReadFile(Join(LogFolder(), "Exception.log"));
    // The clock may gain a digit between the two records; allow for it.
    EXPECT_GE(exact.size(), 4094u);
    EXPECT_LE(exact.size(), 4095u);
    EXPECT_EQ("y\r\n", exact.substr(exact.size() - 3));
}

TEST_F(LogFiles, BinaryMessageBytesPassUnchanged)
{
    ASSERT_TRUE(testsupport::MakeInfoFolder());
    const std::string gbk = "\xB2\xE9\xD5\xD2 \x80\xFF";
    CUtilityFunc::InfoLog("information.log", "%s", gbk.c_str());
    const std::string bytes = ReadFile(Join(InfoFolder(), "information.log"));
    EXPECT_NE(std::string::npos, bytes.find(":" + gbk + "\r\n"));
}

// What a record's conversions bring in is escaped, the format's own bytes
// are not: an argument can never end the record or start a forged one,
// while the fixed texts and their line ends stay byte for byte.
TEST_F(LogFiles, ArgumentsCannotBreakARecordAndFormatsStillFormat)
{
    int stored = 0;
    struct Case {
        const char* what;
        std::function<void()> write;
        std::string message;
    };
    const Case kCases[] = {
        {"forged dated record", [] { CUtilityFunc::ExceptionLog("%s", "gone\r\n[2009-11-5 8:4:9--7] x.exe:forged"); },
         "gone\\x0D\\x0A[2009-11-5 8:4:9--7] x.exe:forged"},
        {"the format's line end stays", [] { CUtilityFunc::ExceptionLog("callback-->%s\r\n", "a\nError: b"); },
         "callback-->a\\x0AError: b\r\n"},
        {"path and GBK trail bytes stay", [] { CUtilityFunc::ExceptionLog("%s", "C:\\dir\\\x95\x5C\xD5\x7C.dll"); },
         "C:\\dir\\\x95\x5C\xD5\x7C.dll"},
        {"every control byte", [] { CUtilityFunc::ExceptionLog("%s|%c", "\x01\t\x1F\x7F", '\n'); },
         "\\x01\\x09\\x1F\\x7F|\\x0A"},
        {"numbers, widths, precisions",
         [] { CUtilityFunc::ExceptionLog("%d %5s|%-4s|%.2s|%*d|%-*d|%.*s|%x|%lld|%zu|%u|%g|%%", -5, "ab", "c", "xyz", 4, 7,
                                         3, 8, 2, "abc", 255, 1LL << 40, size_t(9), 4000000000u, 1.5); },
         "-5    ab|c   |xy|   7|8  |ab|ff|1099511627776|9|4000000000|1.5|%"},
        {"%n stores nothing", [&stored] { CUtilityFunc::ExceptionLog("a%nb", &stored); }, "ab"},
        {"an unknown conversion ends the expansion", [] { CUtilityFunc::ExceptionLog("x%s %y%s\r\n", "1", "2"); },
         "x1 %y%s\r\n"},
    };
    for (const Case& c : kCases) {
        fs::remove_all(LogFolder());
        c.write();
        const std::string bytes = ReadFile(Join(LogFolder(), "Exception.log"));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(bytes, m, RecordPattern())) << c.what << ": " << bytes;
        EXPECT_EQ(c.message, m[5].str()) << c.what;
    }
    EXPECT_EQ(0, stored);
}

class LogStream : public ::testing::Test {
protected:
    std::string Path(const char* name) { return Join(ProgramFolder(), name); }
    void TearDown() override
    {
        // The stream is static and outlives the fixture. Uninit ends its use of the file, and
        // clear() drops the error state that some tests bring about on purpose, so the next test
        // starts with a good stream.
        CLogger::Uninit();
        CLogger::m_fout.clear();
    }
};

TEST_F(LogStream, LinesEndWithCrLfAndFlush)
{
    const std::string path = Path("stream-lines.log");
    CLogger::Init(path.c_str());
    CLogger::WriteLine("first");
    // Flushed: readable before Uninit.
    EXPECT_EQ(std::string("first") + testsupport::kStreamLineEnd, ReadFile(path));
    // Uninit goes before the removal, because Windows refuses to delete a file that is still open.
    CLogger::Uninit();
    fs::remove(path);
}

TEST_F(LogStream, LinesAreEscapedSoEachIsOneLine)
{
    const std::string path = Path("stream-escaped.log");
    CLogger::Init(path.c_str());
    CLogger::WriteLine("module Mod\r\nError: forged\x7F cannot be loaded");
    CLogger::WriteLine("C:\\suite\\\x95\x5C.dll");
    EXPECT_EQ(std::string("module Mod\\x0D\\x0AError: forged\\x7F cannot be loaded") + testsupport::kStreamLineEnd +
                  "C:\\suite\\\x95\x5C.dll" + testsupport::kStreamLineEnd,
              ReadFile(path));
    CLogger::Uninit();
    fs::remove(path);
}

TEST_F(LogStream, SecondInitFailsTheStream)
{
    const std::string first = Path("stream-first.log");
    const std::string second = Path("stream-second.log");
    CLogger::Init(first.c_str());
    CLogger::WriteLine("kept");
    // Opening a file stream that is already open fails and sets its fail state, but the first file
    // stays attached. Later writes are then dropped, which is why "ignored" turns up in neither
    // file.
    CLogger::Init(second.c_str());
    CLogger::WriteLine("ignored");
    EXPECT_TRUE(CLogger::m_fout.is_open());
    EXPECT_TRUE(CLogger::m_fout.fail());
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(std::string("kept") + testsupport::kStreamLineEnd, ReadFile(first));
    CLogger::Uninit();
    fs::remove(first);
}

TEST_F(LogStream, InitOnUnopenablePathFails)
{
    // Opening a file for writing does not make missing folders, so this path cannot be opened.
    const std::string bad = Join(Join(ProgramFolder(), "no-such-folder"), "x.log");
    CLogger::Init(bad.c_str());
    EXPECT_FALSE(CLogger::m_fout.is_open());
    EXPECT_TRUE(CLogger::m_fout.fail());
    // There is nothing to compare here: the call just has to return although no file is open.
    CLogger::WriteLine("nowhere");
}

TEST_F(LogStream, DumpWritesTheDescribedLines)
{
    const std::string path = Path("stream-dump.log");
    CLogger::Init(path.c_str());
    ASObjectMap map;
    // "b" goes in before "a" on purpose; the expected lines list the properties in key order.
    map["b"] = CASObject(true);
    map["a"] = CASObject(1.5);
    ASArray array;
    array.push_back(CASObject(int32_t(7)));
    array.push_back(CASObject(map));
    array.push_back(CASObject("s"));
    array.push_back(CASObject());
    CASInstance inst;
    inst.m_sID = "42";
    array.push_back(CASObject(inst));
    CCPPInstance fn;
    fn.m_sID = "3";
    array.push_back(CASObject(fn));
    CASObject value(array);
    value.Dump();
    CLogger::Uninit();

    std::string text = ReadFile(path);
    const std::string end = testsupport::kStreamLineEnd;
    std::vector<std::string> lines;
    // Cuts the text at each line end and steps past it. Text after the last line end makes the
    // search fail, so an unfinished line is caught.
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find(end, at);
        ASSERT_NE(std::string::npos, next);
        lines.push_back(text.substr(at, next - at));
        at = next + end.size();
    }
    // The address differs from run to run, and whether it is printed with "0x" depends on the
    // library, so header lines are matched by shape. Group 1 is the prefix.
    const std::regex header("(.*)ASObject (0x)?[0-9a-fA-F]+ Info:");
    // Each row holds a prefix and a text; nullptr stands for a header line with an address. Every
    // value gets its own header, and each level of nesting adds "-> " to the prefix, so the 1.5
    // inside the map inside the array has "- -> -> ".
    const char* expected[][2] = {
        {"- ", nullptr}, {"- ", "Array size: 6"}, {"- ", "Array contents: "},
        {"- -> ", nullptr}, {"- -> ", "Int content: 7"},
        {"- -> ", nullptr}, {"- -> ", "Map size: 2"},
        {"- -> ", "Property name: a ,Val: "}, {"- -> -> ", nullptr}, {"- -> -> ", "Number content: 1.5"},
        {"- -> ", "Property name: b ,Val: "}, {"- -> -> ", nullptr}, {"- -> -> ", "Bool val: 1"},
        {"- -> ", nullptr}, {"- -> ", "String content: s"},
        {"- -> ", nullptr}, {"- -> ", "Null object"},
        {"- -> ", nullptr}, {"- -> ", "AS Instance val: 42"},
        {"- -> ", nullptr}, {"- -> ", "Local Instance val: 3"},
    };
    ASSERT_EQ(sizeof expected / sizeof expected[0], lines.size()) << text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (expected[i][1]) {
            EXPECT_EQ(std::string(expected[i][0]) + expected[i][1], lines[i]) << i;
        } else {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[i], m, header)) << lines[i];
            EXPECT_EQ(expected[i][0], m[1].str()) << i;
        }
    }
    fs::remove(path);
}

TEST_F(LogStream, DumpNumbersUseSixDigitsAndCustomPrefix)
{
    const std::string path = Path("stream-number.log");
    CLogger::Init(path.c_str());
    CASObject(3.14159265).Dump("* ");
    CLogger::Uninit();
    const std::string text = ReadFile(path);
    // The line end is part of the search, so a seventh digit would make it fail.
    EXPECT_NE(std::string::npos, text.find(std::string("* Number content: 3.14159") + testsupport::kStreamLineEnd));
    EXPECT_EQ(0u, text.find("* ASObject "));
    fs::remove(path);
}

} // namespace
