// The launchers' plain logic: the '#'-option command line, the window
// rectangle arithmetic and the paths built from the program's location. It
// needs no window system, so it builds and is tested on every platform; the
// Windows application (app/LauncherApp.h) feeds it the screen measures and
// the program path.
//
// Paths handled here are Windows paths ('\' separated) on every platform.
//
// Threads: a launcher has one thread. CLauncherCore is not shared; the free
// functions are pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

// Screen measures the rectangles are built from: W = the full-screen client
// width, H = the full-screen client height plus one caption height.
struct CScreenSize {
    int32_t m_iWidth;
    int32_t m_iHeight;
};

// A window rectangle in screen pixels, laid out like the system's RECT.
struct CLauncherRect {
    int32_t m_iLeft;
    int32_t m_iTop;
    int32_t m_iRight;
    int32_t m_iBottom;
};

inline bool operator==(const CLauncherRect& a, const CLauncherRect& b)
{
    return a.m_iLeft == b.m_iLeft && a.m_iTop == b.m_iTop && a.m_iRight == b.m_iRight &&
           a.m_iBottom == b.m_iBottom;
}

// Where a launcher's window starts before any option is read.
enum LauncherPlacement {
    PLACE_BOTTOM_RIGHT, // flush with the bottom-right corner (W, H)
    PLACE_CENTRE,       // centred on (W/2, H/2)
};

// What sets one launcher program apart from the others. Instances are
// constant data with static storage (msgbox/, tether/, craft/).
struct CLauncherConfig {
    const char* m_pszProgram;     // program name without extension, e.g. "TesviaTether"
    const char* m_pszExport;      // export of TesviaUIFactory.dll this launcher calls
    LauncherPlacement m_ePlacement;
    int32_t m_iWidth;             // default window size (even numbers)
    int32_t m_iHeight;
    const char* m_pszLetters;     // accepted option letters
    bool m_bAcceptEmptyLine;      // an empty command line is accepted
    bool m_bRectOption;           // #r sets the rectangle (otherwise it is read and ignored)
    bool m_bKeepOnScreen;         // after #c and #r, move the rectangle below/right of 0, 0
    unsigned int m_uiOptionWord;  // passed to the window host unchanged
    bool m_bPassOptionU;          // calls the export that takes the #u text
};

extern const CLauncherConfig g_MsgboxConfig;
extern const CLauncherConfig g_TetherConfig;
extern const CLauncherConfig g_CraftConfig;

// The message box text for a rejected command line, in the GBK code page:
// "The command-line arguments are incorrect, the program exits."
extern const char* const kRejectedCommandLineText;

namespace launcher {

// The argument text of a full process command line: the program's own name
// (quoted or not) and the blanks after it removed, as a program's entry
// point receives it.
std::string CommandTextAfterProgramName(const std::string& commandLine);

// Folder of a program path, without its trailing '\' (empty when the path
// has no '\').
std::string FolderOf(const std::string& programPath);
// File name of a program path: the part after its last '\', extension included.
std::string FileNameOf(const std::string& programPath);
// A file name without the part from its last '.' on.
std::string WithoutExtension(const std::string& fileName);

// <folder>\flash\<file name without extension>.swf
std::string DefaultMoviePath(const std::string& programPath);
// <folder>\UI\canvas.bmp
std::string CanvasPath(const std::string& programPath);

// Only the space character (0x20) counts: other blanks are kept.
std::string TrimSpaces(const std::string& text);
std::string RemoveSpaces(const std::string& text);

// A decimal integer with an optional sign at the start of the text; reading
// stops at the first other character; no digits reads as 0. Values beyond
// the signed 32-bit range saturate at its ends.
int32_t ReadInteger(const std::string& text);

CLauncherRect DefaultRect(const CLauncherConfig& config, const CScreenSize& screen);
// Moves the rectangle, size kept, so that its centre ((l + r)/2, (t + b)/2)
// lands on (x, y). Halvings truncate toward zero; edges saturate at the
// 32-bit range instead of wrapping.
CLauncherRect CentreOn(const CLauncherRect& rect, int32_t x, int32_t y);
// (x, y, x + w, y + h), saturating.
CLauncherRect RectFrom(int32_t x, int32_t y, int32_t w, int32_t h);
// A rectangle above or left of the screen is moved down and right until its
// top and left are 0, its size kept. The right and bottom edges are left.
CLauncherRect KeepOnScreen(const CLauncherRect& rect);

} // namespace launcher

// The launcher's settings and the reading of its command line. The members
// are set once at start-up and only read afterwards.
class CLauncherCore {
public:
    // Sets the default rectangle of the launcher.
    CLauncherCore(const CLauncherConfig& config, const CScreenSize& screen);

    // Reads the '#'-options left to right into the members. False when the
    // command line is rejected; the members may then be partly set.
    bool ReadCommandOptions(const std::string& commandLine);
    // m_strCanvas from the program's full path.
    void InitCanvasPath(const std::string& programPath);
    // The default movie when no #f gave one.
    void ApplyDefaultMovie(const std::string& programPath);

    const CLauncherConfig& Config() const { return m_config; }

    std::string m_strMovie;
    CLauncherRect m_rcWindow;
    std::string m_strOptionV;
    std::string m_strOptionA;
    std::string m_strOptionU;
    std::string m_strCanvas;

private:
    bool ApplyOption(char letter, const std::string& value);
    void ApplyCentre(const std::string& value);
    void ApplyRect(const std::string& value);

    const CLauncherConfig& m_config;
    CScreenSize m_screen;
};
