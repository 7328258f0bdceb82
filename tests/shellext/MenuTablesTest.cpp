// The file classes, the extension rule and the tools' command lines, without
// COM (this program also runs natively under the sanitizers).
#include "MenuTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tesvia::shell;

namespace {

// Index 1..15 of a class, 0 for none.
int ClassNumber(const CFileClass* p) { return p ? static_cast<int>(p - kFileClasses) + 1 : 0; }

std::vector<unsigned> Items(const CFileClass* p)
{
    return p ? std::vector<unsigned>(p->m_auItems, p->m_auItems + p->m_uItemCount) : std::vector<unsigned>();
}

TEST(FileClassTest, FirstFilesExtensionDecidesTheClass)
{
    struct Case {
        const char* pszPath;
        const char* pszExtension;
        int iClass;
    };
    const std::string ext19 = "." + std::string(18, 'j');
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
        EXPECT_EQ(c.iClass, ClassNumber(FindFileClass(ext))) << c.pszPath;
    }
}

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
    for (const CFileClass& fc : kFileClasses)
        for (std::size_t k = 0; k < fc.m_uItemCount; ++k)
            EXPECT_NE(nullptr, FindTool(fc.m_auItems[k])) << fc.m_pszList << " item " << k;
}

TEST(CommandLineTest, ToolLineByteForByte)
{
    struct Case {
        std::vector<std::string> saFiles;
        unsigned uOffset;
        const char* pszExpected;
    };
    const Case cases[] = {
        {{"D:\\apps\\game.jar"}, 1, "\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\apps\\game.jar|-install"},
        {{"D:\\p\\a.jpg", "D:\\p\\b.png"}, 1, "\"E:\\Suite\\TesviaBackdrop.exe\" #v RunParam=D:\\p\\a.jpg|D:\\p\\b.png|"},
        {{"D:\\apps\\game.jar"}, 0, "\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\apps\\game.jar|"},
        {{"D:\\i\\shot.pxl"}, 0, "\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\i\\shot.pxl|-install"},
        {{"D:\\s\\x.sisx", "D:\\s\\y.cab"}, 1, "\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\s\\x.sisx|D:\\s\\y.cab|-install"},
        {{"D:\\v\\clip.wmv"}, 5, "\"E:\\Suite\\TesviaStreamTrim.exe\" #v RunParam=D:\\v\\clip.wmv|"},
        {{"D:\\a.mp3", "D:\\b.avi"}, 0, "\"E:\\Suite\\TesviaTone.exe\" #v RunParam=D:\\a.mp3|D:\\b.avi|"},
        {{"D:\\my music\\a.mp3"}, 0, "\"E:\\Suite\\TesviaTone.exe\" #v RunParam=D:\\my music\\a.mp3|"},
        {{"D:\\a\\x.wav"}, 0, "\"E:\\Suite\\TesviaAudioOut.exe\" #v RunParam=D:\\a\\x.wav|"},
        {{"D:\\v\\x.asf"}, 0, "\"E:\\Suite\\TesviaAudioOut.exe\" #v RunParam=D:\\v\\x.asf|"},
        {{"D:\\t\\x.txt"}, 0, "\"E:\\Suite\\TesviaLoader.exe\" #v RunParam=D:\\t\\x.txt|"},
        {{"D:\\p\\x.png"}, 0, "\"E:\\Suite\\TesviaMotion.exe\" #v RunParam=D:\\p\\x.png|"},
        {{"D:\\p\\x.png"}, 2, "\"E:\\Suite\\TesviaSkin.exe\" #v RunParam=D:\\p\\x.png|"},
        {{"D:\\v\\x.avi"}, 0, "\"E:\\Suite\\TesviaSnip.exe\" #v RunParam=D:\\v\\x.avi|"},
        {{"D:\\v\\x.avi"}, 1, "\"E:\\Suite\\TesviaTranscode.exe\" #v RunParam=D:\\v\\x.avi|"},
        {{"D:\\v\\x.avi"}, 3, "\"E:\\Suite\\TesviaSync.exe\" #v RunParam=D:\\v\\x.avi|"},
        {{"D:\\v\\x.avi", "", "D:\\v\\y.avi"}, 0, "\"E:\\Suite\\TesviaSnip.exe\" #v RunParam=D:\\v\\x.avi||D:\\v\\y.avi|"},
    };
    for (const Case& c : cases) {
        std::string cmd;
        ASSERT_TRUE(CommandLineForOffset("E:\\Suite", c.saFiles, c.uOffset, cmd)) << c.pszExpected;
        EXPECT_EQ(c.pszExpected, cmd);
    }
}

TEST(CommandLineTest, OffsetsAndSelectionsThatNameNoItem)
{
    struct Case {
        std::vector<std::string> saFiles;
        unsigned uOffset;
    };
    const Case cases[] = {
        {{"D:\\v\\x.avi"}, 5},
        {{"D:\\v\\clip.wmv"}, 6},
        {{"D:\\i\\x.pxl"}, 1},
        {{"D:\\d\\readme.doc"}, 0},
        {{"D:\\d\\README"}, 0},
        {{"", "D:\\p\\a.jpg"}, 0},
        {{}, 0},
        {{"D:\\p\\a.jpg"}, 0xFFFF},
    };
    for (const Case& c : cases) {
        std::string cmd = "untouched";
        EXPECT_FALSE(CommandLineForOffset("E:\\Suite", c.saFiles, c.uOffset, cmd)) << c.uOffset;
        EXPECT_EQ("untouched", cmd);
    }
}

} // namespace
