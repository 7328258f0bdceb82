// The launchers' option grammar and rectangle rules, one table per launcher,
// on a fixed screen with odd measures so that every halving shows whether it
// truncates.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "core/LauncherCore.h"

// Lets a failed rectangle comparison print its four edges instead of raw bytes. It has to stand
// outside the unnamed namespace below: the test library finds it by argument-dependent lookup,
// which searches the global namespace where CLauncherRect lives.
std::ostream& operator<<(std::ostream& out, const CLauncherRect& r)
{
    return out << "(" << r.m_iLeft << ", " << r.m_iTop << ", " << r.m_iRight << ", " << r.m_iBottom
               << ")";
}

namespace {

// W = 1281, H = 1043: W/2 = 640, H/2 = 521.
const CScreenSize kScreen = {1281, 1043};

// One command line with the outcome it must have. For a rejected line only the refusal is checked,
// so its rectangle and texts are fillers.
struct OptionCase {
    const char* line;
    bool accepted;
    CLauncherRect rect; // checked for accepted lines only
    const char* movie;
    const char* v;
    const char* a;
    const char* u;
};

// Feeds each line to a fresh core, so a row can't inherit options from the row before it. The
// trace names the line and the program, since the three tables share many lines.
void RunTable(const CLauncherConfig& config, const std::vector<OptionCase>& cases)
{
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(std::string("[") + c.line + "] on " + config.m_pszProgram);
        CLauncherCore core(config, kScreen);
        const bool accepted = core.ReadCommandOptions(c.line);
        // A wrong verdict leaves RunTable at once, because the fields would mean nothing then; the
        // remaining rows of that table are not run.
        ASSERT_EQ(c.accepted, accepted);
        if (!accepted)
            continue;
        // These checks don't stop at the first mismatch, so one run shows which of the fields went
        // wrong.
        EXPECT_EQ(c.rect, core.m_rcWindow);
        EXPECT_EQ(c.movie, core.m_strMovie);
        EXPECT_EQ(c.v, core.m_strOptionV);
        EXPECT_EQ(c.a, core.m_strOptionA);
        EXPECT_EQ(c.u, core.m_strOptionU);
    }
}

// Fills the rectangle column of rejected lines and is not compared there.
const CLauncherRect kAny = {0, 0, 0, 0};

TEST(LauncherOptions, Msgbox)
{
    // Default: (W - 250, H - 180, W, H).
    const CLauncherRect d = {1031, 863, 1281, 1043};
    // Centred on (W/2, H/2).
    const CLauncherRect centred = {515, 431, 765, 611};
    // Here an empty line is accepted. Text before the first # is ignored, a repeated option takes
    // its last value, and #a or #v without a value rejects the line, while an empty #f clears the
    // movie. #c moves the 250 x 180 window: 100,200 gives 100 - 125 = -25 and 200 - 90 = 110. Only
    // 0,0 as a pair means the screen centre; in -10,0 the zero is a plain coordinate. Without a
    // comma #c changes nothing.
    RunTable(g_MsgboxConfig, {
        {"", true, d, "", "", "", ""},
        {"hello", true, d, "", "", "", ""},
        {"ignored text #v x", true, d, "", "x", "", ""},
        {"#f  D:\\movies\\a.swf  #v x=1", true, d, "D:\\movies\\a.swf", "x=1", "", ""},
        {"#v RunParam=D:\\a.txt", true, d, "", "RunParam=D:\\a.txt", "", ""},
        {"#v \"quoted\" \\n", true, d, "", "\"quoted\" \\n", "", ""},
        {"#a  a b  c #v\tx\t", true, d, "", "\tx\t", "a b  c", ""},
        {"#v first#v second#a one#a  two ", true, d, "", "second", "two", ""},
        {"#f   ", true, d, "", "", "", ""},
        {"#f a.swf#f", true, d, "", "", "", ""},
        {"#a", false, kAny, "", "", "", ""},
        {"#a   ", false, kAny, "", "", "", ""},
        {"#v", false, kAny, "", "", "", ""},
        {"#v   #a x", false, kAny, "", "", "", ""},
        {"#a x#v ", false, kAny, "", "", "", ""},
        {"#c 0,0", true, centred, "", "", "", ""},
        {"#c ,", true, centred, "", "", "", ""},
        {"#c 100,200", true, {-25, 110, 225, 290}, "", "", "", ""},
        {"#c 1 0 0 , 2 0 0", true, {-25, 110, 225, 290}, "", "", "", ""},
        {"#c 100,200,300", true, {-25, 110, 225, 290}, "", "", "", ""},
        {"#c 100x,200y", true, {-25, 110, 225, 290}, "", "", "", ""},
        {"#c -10,0", true, {-135, -90, 115, 90}, "", "", "", ""},
        {"#c 100", true, d, "", "", "", ""},
        {"#c 100,200#c 0,0", true, centred, "", "", "", ""},
        // #r is read and has no effect here.
        {"#r 10,20,300,200", true, d, "", "", "", ""},
        {"#r 10,20,300,200#c 0,0", true, centred, "", "", "", ""},
        {"#r 10,20,300,200#v x", true, d, "", "x", "", ""},
        {"#u abc", false, kAny, "", "", "", ""},
        {"#A x", false, kAny, "", "", "", ""},
        {"# a x", false, kAny, "", "", "", ""},
        {"#1", false, kAny, "", "", "", ""},
        {"#v x#", false, kAny, "", "", "", ""},
        {"#v x##a y", false, kAny, "", "", "", ""},
    });
}

TEST(LauncherOptions, Tether)
{
    // Default: (W/2 - 200, H/2 - 150, W/2 + 200, H/2 + 150).
    const CLauncherRect d = {440, 371, 840, 671};
    // An empty line is rejected, but a single blank passes. #r gives left, top, width and height,
    // so 10,20,300,200 ends at 310,220; with fewer than three commas it is ignored. Options act
    // from left to right: #c after #r moves the new rectangle, #r after #c replaces it. In the
    // last saturating row the centre is 2147483620 and the shift 27, so the left edge is INT_MAX -
    // 20 and only the right edge is clamped.
    RunTable(g_TetherConfig, {
        {"", false, kAny, "", "", "", ""},
        {"hello", true, d, "", "", "", ""},
        {" ", true, d, "", "", "", ""},
        {"#f C:\\m.swf#a a#v v", true, d, "C:\\m.swf", "v", "a", ""},
        {"#v", false, kAny, "", "", "", ""},
        {"#c 0,0", true, d, "", "", "", ""},
        {"#c 100,200", true, {-100, 50, 300, 350}, "", "", "", ""},
        {"#r 10,20,300,200", true, {10, 20, 310, 220}, "", "", "", ""},
        {"#r 1 0, 2 0 ,300 ,200", true, {10, 20, 310, 220}, "", "", "", ""},
        {"#r 10,20,300,200,999", true, {10, 20, 310, 220}, "", "", "", ""},
        {"#r -5,-10,300,200", true, {-5, -10, 295, 190}, "", "", "", ""},
        // A 300 x 200 window centred on (W/2, H/2).
        {"#r 10,20,300,200#c 0,0", true, {490, 421, 790, 621}, "", "", "", ""},
        {"#c 0,0#r 10,20,300,200", true, {10, 20, 310, 220}, "", "", "", ""},
        {"#c 100,200#r 10,20,300,200#c 200,300", true, {50, 200, 350, 400}, "", "", "", ""},
        // Centre of (-11, -11, -2, -2) is (-13/2, -13/2) = (-6, -6), not -7.
        {"#r -11,-11,9,9#c 50,50", true, {45, 45, 54, 54}, "", "", "", ""},
        {"#r 10,20,300", true, d, "", "", "", ""},
        {"#r", true, d, "", "", "", ""},
        {"#r ,,,", true, {0, 0, 0, 0}, "", "", "", ""},
        // Beyond 32 bits the numbers and the edges saturate instead of wrapping.
        {"#r 2147483647,0,10,10", true, {INT_MAX, 0, INT_MAX, 10}, "", "", "", ""},
        {"#r 99999999999,-99999999999,1,1", true, {INT_MAX, INT_MIN, INT_MAX, INT_MIN + 1}, "", "",
         "", ""},
        {"#r 2147483600,0,40,10#c 2147483647,0", true, {INT_MAX - 20, -5, INT_MAX, 5}, "", "",
         "", ""},
        {"#u x", false, kAny, "", "", "", ""},
        {"#x", false, kAny, "", "", "", ""},
    });
}

TEST(LauncherOptions, Craft)
{
    // Default: (W/2 - 341, H/2 - 252, W/2 + 341, H/2 + 252).
    const CLauncherRect d = {299, 269, 981, 773};
    // A negative left or top edge shifts the whole window and keeps its size: #c -1000,300 first
    // gives (-1341, 48, -659, 552), then (0, 48, 682, 552). #u loses its inner blanks and, unlike
    // #a and #v, may be empty; a later empty #u clears an earlier value.
    RunTable(g_CraftConfig, {
        {"", false, kAny, "", "", "", ""},
        {"hello", true, d, "", "", "", ""},
        {"#c 0,0", true, d, "", "", "", ""},
        // (-241, -52, 441, 452) kept on screen.
        {"#c 100,200", true, {0, 0, 682, 504}, "", "", "", ""},
        {"#r -5,-10,300,200", true, {0, 0, 300, 200}, "", "", "", ""},
        {"#r 10,20,300,200", true, {10, 20, 310, 220}, "", "", "", ""},
        {"#r 10,20,300,200#c 0,0", true, {490, 421, 790, 621}, "", "", "", ""},
        // Only the top and left edges are corrected.
        {"#c -1000,300", true, {0, 48, 682, 552}, "", "", "", ""},
        {"#c 300,-1000", true, {0, 0, 682, 504}, "", "", "", ""},
        {"#c 5000,5000", true, {4659, 4748, 5341, 5252}, "", "", "", ""},
        {"#r 10,-20,300,200#c 10,10", true, {0, 0, 300, 200}, "", "", "", ""},
        {"#u a b c", true, d, "", "", "", "abc"},
        {"#u", true, d, "", "", "", ""},
        {"#u x#u   ", true, d, "", "", "", ""},
        {"#u x#u y", true, d, "", "", "", "y"},
        {"#u id=7#f  m.swf #v v#a a", true, d, "m.swf", "v", "a", "id=7"},
        {"#a ", false, kAny, "", "", "", ""},
        {"#U x", false, kAny, "", "", "", ""},
        {"#x", false, kAny, "", "", "", ""},
    });
}

TEST(LauncherOptions, ProgramsDifferOnlyInTheirConfiguration)
{
    // Holds the configuration by reference, so the checks read the launchers' own global objects
    // and not copies.
    struct Row {
        const CLauncherConfig& config;
        const char* program;
        const char* exportName;
        unsigned int optionWord;
        // Goes with the option tables: #u rejects the line for the two programs with false here
        // and is accepted for the one with true.
        bool passesU;
    };
    const Row rows[] = {
        {g_MsgboxConfig, "TesviaMsgbox", "TesviaMsgRunEx", 208u, false},
        {g_TetherConfig, "TesviaTether", "TesviaRunEx", 208u, false},
        {g_CraftConfig, "TesviaCraft", "TesviaRunExtern", 10485760u, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        EXPECT_STREQ(row.program, row.config.m_pszProgram);
        EXPECT_STREQ(row.exportName, row.config.m_pszExport);
        EXPECT_EQ(row.optionWord, row.config.m_uiOptionWord);
        EXPECT_EQ(row.passesU, row.config.m_bPassOptionU);
    }
}

TEST(LauncherText, CommandTextAfterProgramName)
{
    // A quoted program name ends at its closing quote, even with no blank after it, and an
    // unclosed quote leaves no command text. Blanks before the text are dropped but trailing ones
    // stay. A # inside the program path must not be taken for the start of an option.
    const struct {
        const char* full;
        const char* rest;
    } cases[] = {
        {"TesviaTether.exe #v 1", "#v 1"},
        {"TesviaTether.exe \t #v 1 ", "#v 1 "},
        {"\"C:\\Program Files\\Tesvia\\TesviaTether.exe\" #v a b", "#v a b"},
        {"\"C:\\Program Files\\Tesvia\\TesviaTether.exe\"#v 1", "#v 1"},
        {"\"C:\\a b\\TesviaTether.exe", ""},
        {"TesviaTether.exe", ""},
        {"TesviaTether.exe   ", ""},
        {"", ""},
        {"C:\\x#y.exe #v 1", "#v 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rest, launcher::CommandTextAfterProgramName(c.full)) << c.full;
}

TEST(LauncherText, PathsFromTheProgramLocation)
{
    // Only the last dot of the file name starts an extension: x.y.exe becomes x.y, and the dot in
    // the folder v1.2 must not cut the path of Tool. The movie follows the program's name, while
    // the canvas name is fixed.
    const struct {
        const char* program;
        const char* fileName;
        const char* appName;
        const char* movie;
        const char* canvas;
    } cases[] = {
        {"D:\\Apps\\TesviaTether.exe", "TesviaTether.exe", "TesviaTether",
         "D:\\Apps\\flash\\TesviaTether.swf", "D:\\Apps\\UI\\canvas.bmp"},
        {"C:\\v1.2\\Tool", "Tool", "Tool", "C:\\v1.2\\flash\\Tool.swf", "C:\\v1.2\\UI\\canvas.bmp"},
        {"C:\\a b\\x.y.exe", "x.y.exe", "x.y", "C:\\a b\\flash\\x.y.swf",
         "C:\\a b\\UI\\canvas.bmp"},
        {"Z:\\TesviaCraft.exe", "TesviaCraft.exe", "TesviaCraft", "Z:\\flash\\TesviaCraft.swf",
         "Z:\\UI\\canvas.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(c.fileName, launcher::FileNameOf(c.program));
        EXPECT_EQ(c.appName, launcher::WithoutExtension(launcher::FileNameOf(c.program)));
        EXPECT_EQ(c.movie, launcher::DefaultMoviePath(c.program));
        EXPECT_EQ(c.canvas, launcher::CanvasPath(c.program));
    }
}

TEST(LauncherText, DefaultMovieOnlyWithoutAnExplicitOne)
{
    CLauncherCore core(g_TetherConfig, kScreen);
    // A #f holding only blanks counts as no movie, so the default still applies.
    ASSERT_TRUE(core.ReadCommandOptions("#f   #v x"));
    core.ApplyDefaultMovie("D:\\Apps\\TesviaTether.exe");
    EXPECT_EQ("D:\\Apps\\flash\\TesviaTether.swf", core.m_strMovie);

    // The same core is read again while it still holds the default movie from above; the explicit
    // path must replace that and then survive ApplyDefaultMovie.
    ASSERT_TRUE(core.ReadCommandOptions("#f E:\\m.swf"));
    core.ApplyDefaultMovie("D:\\Apps\\TesviaTether.exe");
    EXPECT_EQ("E:\\m.swf", core.m_strMovie);
}

TEST(LauncherText, ReadInteger)
{
    // Takes one optional sign and the digits up to the first other character; with no digits the
    // result is 0, as for "--5". Values outside 32 bits stop at the nearest limit. A leading blank
    // is not skipped, so " 5" gives 0, although the option tables accept blanks within the numbers
    // of #c and #r.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"12", 12},
        {"-12", -12},
        {"+7", 7},
        {"0012", 12},
        {"12abc", 12},
        {"1,2", 1},
        {"abc", 0},
        {"-", 0},
        {"--5", 0},
        {" 5", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX},
    };
    // The brackets keep the empty text and the leading blank visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(c.value, launcher::ReadInteger(c.text)) << "[" << c.text << "]";
}

} // namespace
