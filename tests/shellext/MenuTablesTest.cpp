// The file classes, the extension rule and the tools' command lines, without
// COM (this program also runs natively under the sanitizers).
#include "MenuTables.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

using namespace tesvia::shell;

namespace {

// Index 1..15 of a class, 0 for none.
int ClassNumber(const CFileClass* p) { return p ? static_cast<int>(p - kFileClasses) + 1 : 0; }

// Copies just the first m_uItemCount entries, so comparing the vectors checks number and order
// together. A null class gives an empty vector, which makes a failed lookup show up as a mismatch
// instead of a crash.
std::vector<unsigned> Items(const CFileClass* p)
{
    return p ? std::vector<unsigned>(p->m_auItems, p->m_auItems + p->m_uItemCount) : std::vector<unsigned>();
}

// Each row runs two steps in a chain: the extension taken from the path, then the class looked up
// with that result. A dot in a folder name does not count, with either kind of slash, and of
// several dots the last one decides.
TEST(FileClassTest, FirstFilesExtensionDecidesTheClass)
{
    struct Case {
        const char* pszPath;
        // Lower case and with its dot, or "" when the path yields no extension.
        const char* pszExtension;
        int iClass;
    };
    // The length limit counts the dot: "." plus 18 letters makes 19 characters and is still
    // returned, while "." plus 19 letters makes 20 and gives "". The 5001-character extension in
    // huge is refused in the same way.
    const std::string ext19 = "." + std::string(18, 'j');
    // These strings need names of their own because the table keeps only their c_str() pointers,
    // which would dangle if they came from temporaries.
    const std::string long19 = "a" + ext19;
    const std::string long20 = "a." + std::string(19, 'j');
    const std::string huge = "a." + std::string(5000, 'p');
    const Case cases[] = {
        {"C:\\pics\\Photo.JPG", ".jpg", 1},
        {"C:\\pics\\x.jpeg", ".jpeg", 1},
        {"C:\\pics\\x.Png", ".png", 1},
        {"D:\\v\\clip.wmv", ".wmv", 2},
        {"D:\\v\\x.flv", ".flv", 2},
        {"D:\\v\\x.rm", ".rm", 3},
        {"D:\\v\\x.rmvb", ".rmvb", 4},
        {"D:\\v\\x.AVI", ".avi", 4},
        {"D:\\v\\x.mp4", ".mp4", 4},
        {"D:\\v\\x.mov", ".mov", 4},
        {"D:\\v\\x.mpeg", ".mpeg", 4},
        {"D:\\v\\x.3gp", ".3gp", 4},
        {"D:\\v\\x.dat", ".dat", 5},
        {"D:\\v\\x.vob", ".vob", 5},
        {"D:\\a\\x.wma", ".wma", 6},
        {"D:\\a\\x.mp2", ".mp2", 6},
        {"D:\\a\\x.aac", ".aac", 6},
        {"D:\\a\\x.ape", ".ape", 6},
        {"D:\\a\\x.wav", ".wav", 6},
        {"D:\\v\\x.mkv", ".mkv", 7},
        {"D:\\v\\x.mpg", ".mpg", 7},
        {"D:\\v\\movie.3g2", ".3g2", 8},
        {"D:\\a\\x.ra", ".ra", 9},
        {"D:\\a\\song.asf", ".asf", 9},
        {"D:\\a\\x.mp3", ".mp3", 10},
        {"D:\\t\\x.txt", ".txt", 11},
        {"D:\\apps\\game.jar", ".jar", 12},
        {"D:\\b\\x.umd", ".umd", 13},
        {"D:\\i\\x.pxl", ".pxl", 14},
        {"D:\\s\\x.sis", ".sis", 15},
        {"D:\\s\\x.SISX", ".sisx", 15},
        {"D:\\s\\x.cab", ".cab", 15},
        // A prefix of a listed extension matches the first class listing it.
        {"x.jp", ".jp", 1},
        {"x.p", ".p", 1},
        {"x.wm", ".wm", 2},
        {"x.w", ".w", 2},
        {"x.r", ".r", 3},
        {"x.mp", ".mp", 4},
        {"x.m", ".m", 4},
        {"x.a", ".a", 4},
        {"x.3g", ".3g", 4},
        {"x.v", ".v", 5},
        {"x.px", ".px", 14},
        {"x.c", ".c", 15},
        {"x.s", ".s", 15},
        // A lone dot is a substring of every list.
        {"x.", ".", 1},
        // No class.
        {"C:\\docs\\readme.doc", ".doc", 0},
        {"C:\\docs\\archive.zip", ".zip", 0},
        {"C:\\docs\\README", "", 0},
        {"C:\\dir.jpg\\README", "", 0},
        {"C:/dir.jpg/README", "", 0},
        {"C:/pics/two.dots.MP3", ".mp3", 10},
        {"", "", 0},
        {long19.c_str(), ext19.c_str(), 0},
        {long20.c_str(), "", 0},
        {huge.c_str(), "", 0},
    };
    for (const Case& c : cases) {
        const std::string ext = ExtensionOf(c.pszPath);
        EXPECT_EQ(c.pszExtension, ext) << c.pszPath;
        // The order of the classes matters here: ".mp" begins ".mp4", ".mp2" and ".mp3" of classes
        // 4, 6 and 10, and the expected answer is 4, the first of them.
        EXPECT_EQ(c.iClass, ClassNumber(FindFileClass(ext))) << c.pszPath;
    }
}

// One extension stands for each class, in table order. The position of an item is part of the
// contract, as a command offset counts from it: 113 is sixth for ".wmv", so offset 5 reaches it.
TEST(FileClassTest, ItemsOfTheClassesInMenuOrder)
{
    struct Case {
        const char* pszExtension;
        std::vector<unsigned> vItems;
    };
    const Case cases[] = {
        {".jpg", {101, 102, 103, 104}},
        {".wmv", {105, 106, 107, 104, 108, 113}},
        {".rm", {105, 106, 107, 104, 108}},
        {".avi", {105, 106, 107, 104, 113}},
        {".vob", {105, 106, 107, 104}},
        {".wav", {109, 108, 104}},
        {".mkv", {105, 106, 104, 113}},
        {".3g2", {105, 106, 104}},
        {".asf", {107, 108, 104}},
        {".mp3", {108, 104}},
        {".txt", {110, 104}},
        {".jar", {104, 111}},
        {".umd", {104}},
        {".pxl", {112}},
        {".cab", {104, 111}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.vItems, Items(FindFileClass(c.pszExtension))) << c.pszExtension;
}

TEST(FileClassTest, EveryItemHasATool)
{
    // Walks the table itself, so a class or item added later is checked without a change here. An
    // item with no tool would be a menu entry that cannot build a command line.
    for (const CFileClass& fc : kFileClasses)
        for (std::size_t k = 0; k < fc.m_uItemCount; ++k)
            EXPECT_NE(nullptr, FindTool(fc.m_auItems[k])) << fc.m_pszList << " item " << k;
}

// The line the handler builds for command offset uOffset of a selection
// whose paths are all passed: the class from the first path's extension.
bool LineFor(const std::vector<std::wstring>& vFiles, unsigned uOffset, std::wstring& strOut)
{
    // Must come before front(), which is undefined on an empty vector.
    if (vFiles.empty())
        return false;
    // Later files have no say: "a.mp3" followed by "b.avi" gets the tool of the ".mp3" class, and
    // an empty first path finds no tool even if a ".jpg" follows.
    const CTool* pTool = ToolForOffset(ExtensionOf(vFiles.front()), uOffset);
    if (!pTool)
        return false;
    // Written only once a tool is found, so a false return leaves the caller's string as it was.
    strOut = BuildCommandLine(L"E:\\Suite", *pTool, vFiles);
    return true;
}

// The line is the quoted program path, " #v RunParam=", then the paths, each closed by its own
// '|', and last "-install" for the tools that take it. Paths with spaces get no quotes, and an
// empty path keeps its bar, hence "x.avi||" before the next one.
TEST(CommandLineTest, ToolLineByteForByte)
{
    struct Case {
        std::vector<std::wstring> saFiles;
        unsigned uOffset;
        const wchar_t* pszExpected;
    };
    const Case cases[] = {
        {{L"D:\\apps\\game.jar"}, 1, L"\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\apps\\game.jar|-install"},
        {{L"D:\\p\\a.jpg", L"D:\\p\\b.png"}, 1, L"\"E:\\Suite\\TesviaBackdrop.exe\" #v RunParam=D:\\p\\a.jpg|D:\\p\\b.png|"},
        {{L"D:\\apps\\game.jar"}, 0, L"\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\apps\\game.jar|"},
        {{L"D:\\i\\shot.pxl"}, 0, L"\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\i\\shot.pxl|-install"},
        {{L"D:\\s\\x.sisx", L"D:\\s\\y.cab"}, 1, L"\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\s\\x.sisx|D:\\s\\y.cab|-install"},
        {{L"D:\\v\\clip.wmv"}, 5, L"\"E:\\Suite\\TesviaStreamTrim.exe\" #v RunParam=D:\\v\\clip.wmv|"},
        {{L"D:\\a.mp3", L"D:\\b.avi"}, 0, L"\"E:\\Suite\\TesviaTone.exe\" #v RunParam=D:\\a.mp3|D:\\b.avi|"},
        {{L"D:\\my music\\a.mp3"}, 0, L"\"E:\\Suite\\TesviaTone.exe\" #v RunParam=D:\\my music\\a.mp3|"},
        {{L"D:\\a\\x.wav"}, 0, L"\"E:\\Suite\\TesviaAudioOut.exe\" #v RunParam=D:\\a\\x.wav|"},
        {{L"D:\\v\\x.asf"}, 0, L"\"E:\\Suite\\TesviaAudioOut.exe\" #v RunParam=D:\\v\\x.asf|"},
        {{L"D:\\t\\x.txt"}, 0, L"\"E:\\Suite\\TesviaLoader.exe\" #v RunParam=D:\\t\\x.txt|"},
        {{L"D:\\p\\x.png"}, 0, L"\"E:\\Suite\\TesviaMotion.exe\" #v RunParam=D:\\p\\x.png|"},
        {{L"D:\\p\\x.png"}, 2, L"\"E:\\Suite\\TesviaSkin.exe\" #v RunParam=D:\\p\\x.png|"},
        {{L"D:\\v\\x.avi"}, 0, L"\"E:\\Suite\\TesviaSnip.exe\" #v RunParam=D:\\v\\x.avi|"},
        {{L"D:\\v\\x.avi"}, 1, L"\"E:\\Suite\\TesviaTranscode.exe\" #v RunParam=D:\\v\\x.avi|"},
        {{L"D:\\v\\x.avi"}, 3, L"\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\v\\x.avi|"},
        {{L"D:\\v\\x.avi", L"", L"D:\\v\\y.avi"}, 0, L"\"E:\\Suite\\TesviaSnip.exe\" #v RunParam=D:\\v\\x.avi||D:\\v\\y.avi|"},
    };
    for (const Case& c : cases) {
        std::wstring cmd;
        // Stops at the first row without a line, since cmd would then hold nothing worth
        // comparing.
        ASSERT_TRUE(LineFor(c.saFiles, c.uOffset, cmd)) << c.uOffset;
        EXPECT_EQ(c.pszExpected, cmd);
    }
}

// Offsets start at 0, so the first one past the end equals the item count: 5 for ".avi", 6 for
// ".wmv", 1 for ".pxl". A first file without a class has no valid offset, not even 0.
TEST(CommandLineTest, OffsetsAndSelectionsThatNameNoItem)
{
    struct Case {
        std::vector<std::wstring> saFiles;
        unsigned uOffset;
    };
    const Case cases[] = {
        {{L"D:\\v\\x.avi"}, 5},
        {{L"D:\\v\\clip.wmv"}, 6},
        {{L"D:\\i\\x.pxl"}, 1},
        {{L"D:\\d\\readme.doc"}, 0},
        {{L"D:\\d\\README"}, 0},
        {{L"", L"D:\\p\\a.jpg"}, 0},
        {{}, 0},
        {{L"D:\\p\\a.jpg"}, 0xFFFF},
    };
    for (const Case& c : cases) {
        // A marker text that shows whether a failed call wrote to its output.
        std::wstring cmd = L"untouched";
        EXPECT_FALSE(LineFor(c.saFiles, c.uOffset, cmd)) << c.uOffset;
        EXPECT_EQ(L"untouched", cmd);
    }
}


// The marks the tool's option reader acts on must not reach it inside a
// path, also not as the second byte of a double-byte character.
TEST(CommandLineTest, PathsThatReachTheToolAsThemselves)
{
    struct Case {
        // A std::string because one row contains a zero byte; its explicit length carries the text
        // past that byte, where a plain pointer would end.
        std::string strAnsi;
        bool bPassable;
    };
    const Case cases[] = {
        {"D:\\my music\\a.mp3", true},
        {"D:\\p\\caf\xe9.jpg", true},
        {"D:\\p\\\xd6\xd0.jpg", true},          // a CJK name in code page 936
        {"D:\\p\\LONG~HLJ.JPE", true},
        {"D:\\p\\a#b.jpg", false},
        {"D:\\p#v x\\a.jpg", false},
        {"D:\\p\\a|b.jpg", false},
        {"D:\\p\\\x81\x7c.jpg", false},         // 936: the second byte is '|'
        {"D:\\p\\a\"b.jpg", false},
        {"D:\\p\\a\tb.jpg", false},
        {std::string("D:\\p\\a\0b.jpg", 11), false},
        {"", false},
    };
    // The test goes by bytes, not characters: 0x81 0x7c fails for its 0x7c, while 0xd6 0xd0 and a
    // single 0xe9 pass.
    for (const Case& c : cases)
        EXPECT_EQ(c.bPassable, IsPassableToolPath(c.strAnsi)) << c.strAnsi;
}

// Names that Win32 reads as another file, or as a device, are no names of
// the picked file; names with dots and blanks inside are.
TEST(CommandLineTest, PathsWin32ReadsAsTheFileTheySpell)
{
    struct Case {
        const wchar_t* pszPath;
        bool bItself;
    };
    const Case cases[] = {
        {L"D:\\p\\a.jpg", true},
        {L"D:\\p\\x.y.z.jpg", true},
        {L"D:\\my music\\a b.mp3", true},
        {L"D:\\p\\a.jpg.", false},
        {L"D:\\p\\a.jpg..", false},
        {L"D:\\p\\b.jpg ", false},
        {L"D:\\p\\c.jpg. .", false},
        {L"D:\\dir.\\a.jpg", false},
        {L"D:\\dir \\a.jpg", false},
        {L"D:\\p\\NUL.jpg", false},
        {L"D:\\p\\nul", false},
        {L"D:\\p\\Con.JPG", false},
        {L"D:\\p\\COM1.jpg", false},
        {L"D:\\p\\com9.txt", false},
        {L"D:\\p\\AUX .jpg", false},
        {L"D:\\p\\LPT1.txt.jpg", false},
        {L"D:\\p\\PRN.png", false},
        {L"D:\\p\\COM\u00b9.jpg", false},
        {L"D:\\p\\CONIN$.jpg", false},
        {L"D:\\NUL\\a.jpg", false},
        {L"D:\\p\\COM10.jpg", true},
        {L"D:\\p\\CONSOLE.jpg", true},
        {L"D:\\p\\NULL.jpg", true},
        {L"D:\\p\\xnul.jpg", true},
        {L"D:\\p\\LONG~HLJ.JPE", true},
        {L"\\\\server\\share\\a.jpg", true},
        {L"\\\\server\\share\\a.jpg.", false},
        {L"\\\\?\\D:\\p\\a.jpg.", false},
        {L"\\\\.\\D:\\p\\a.jpg", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bItself, NamesItselfToWin32(c.pszPath)) << std::string(c.pszPath, c.pszPath + wcslen(c.pszPath));
}

// The line never passes the limit: whole names in order, the one that does
// not fit left out with every name after it, the fixed parts always counted.
TEST(CommandLineTest, LineKeepsWithinTheLimitWithWholeNames)
{
    const CTool& motion = *FindTool(IDS_MAKE_ANIMATION);
    const CTool& install = *FindTool(IDS_INSTALL_ON_DEVICE);
    const std::wstring head = L"\"E:\\Suite\\TesviaMotion.exe\" #v RunParam=";
    const std::wstring installHead = L"\"E:\\Suite\\TesviaSync.exe\" #v RunParam=";
    const std::vector<std::wstring> paths = {L"D:\\p\\a.jpg", L"D:\\p\\bb.jpg", L"D:\\p\\c.jpg"};
    const std::size_t all = head.size() + 11 + 12 + 11;  // each path and its '|'
    struct Case {
        const char* what;
        const CTool* pTool;
        std::size_t uLimit;
        std::size_t uPassed;
        std::wstring strLine;
    };
    const Case cases[] = {
        {"all fit exactly", &motion, all, 3, head + L"D:\\p\\a.jpg|D:\\p\\bb.jpg|D:\\p\\c.jpg|"},
        {"the last is one character over", &motion, all - 1, 2, head + L"D:\\p\\a.jpg|D:\\p\\bb.jpg|"},
        {"a later short name that would fit stays out", &motion, head.size() + 11 + 11, 1, head + L"D:\\p\\a.jpg|"},
        {"not even the first fits", &motion, head.size() + 10, 0, L""},
        {"the fixed part alone is too long", &motion, head.size() - 1, 0, L""},
        {"-install counts", &install, installHead.size() + 11 + 11 + 8, 1, installHead + L"D:\\p\\a.jpg|-install"},
        {"-install fits exactly", &install, installHead.size() + 11 + 12 + 11 + 8, 3,
         installHead + L"D:\\p\\a.jpg|D:\\p\\bb.jpg|D:\\p\\c.jpg|-install"},
    };
    for (const Case& c : cases) {
        std::size_t uPassed = 99;
        const std::wstring line = BuildCommandLine(L"E:\\Suite", *c.pTool, paths, &uPassed, c.uLimit);
        EXPECT_EQ(c.strLine, line) << c.what;
        EXPECT_EQ(c.uPassed, uPassed) << c.what;
        EXPECT_LE(line.size(), c.uLimit) << c.what;
    }
    EXPECT_EQ(32766u, kMaxCommandLine) << "CreateProcessW: 32,767 characters with the terminating zero";
}

// Characters outside ASCII do no harm before the last dot, but in the extension they make the
// result "" rather than being turned into similar letters.
TEST(FileClassTest, WidePathsClassedByTheirOwnExtension)
{
    struct Case {
        std::wstring strPath;
        const char* pszExtension;
    };
    const Case cases[] = {
        {L"C:\\\u4e2d\u6587\\\u7167\u7247.JPG", ".jpg"},
        {L"C:\\p\\x.\uff4a\uff50\uff47", ""},  // full-width letters are no ".jpg"
        {L"C:\\p.\u00e9\\README", ""},
        {L"C:\\p\\a.\u00e9", ""},
        {L"C:\\p\\a.Mp3", ".mp3"},
    };
    // The wide overload also returns a narrow extension, so both kinds of path are classed by the
    // same lists.
    for (const Case& c : cases)
        EXPECT_EQ(c.pszExtension, ExtensionOf(c.strPath));
}

} // namespace
