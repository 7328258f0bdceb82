/*
 * Turns a launcher's '#'-option text into member values and does the rectangle and path arithmetic
 * behind them. Construction sets the starting rectangle; ReadCommandOptions then takes options off
 * the line from left to right, and ApplyOption routes each value to a string member or to a
 * rectangle change. #c moves m_rcWindow as it stands and #r replaces it, so their order on the
 * line matters. ApplyDefaultMovie has to run after the options, since it fills m_strMovie only
 * while that is empty.
 */
#include "core/LauncherCore.h"

#include <cstring>
#include <limits>

// GBK bytes of "输入命令行参数不正确, 程序退出。" (ASCII comma and blank).
const char* const kRejectedCommandLineText =
    "\xCA\xE4\xC8\xEB\xC3\xFC\xC1\xEE\xD0\xD0\xB2\xCE\xCA\xFD\xB2\xBB\xD5\xFD\xC8\xB7, "
    "\xB3\xCC\xD0\xF2\xCD\xCB\xB3\xF6\xA1\xA3";

namespace launcher {

namespace {

// Callers add and subtract in 64 bits and clamp here, so an edge of 2147483647 + 1 stays
// 2147483647 instead of wrapping negative.
int32_t Saturate(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool IsCommandBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::string CommandTextAfterProgramName(const std::string& commandLine)
{
    size_t i = 0;
    const size_t n = commandLine.size();
    if (n > 0 && commandLine[0] == '"') {
        // A quoted name runs to the next quote, blanks included.
        i = 1;
        while (i < n && commandLine[i] != '"')
            ++i;
        // Steps over the closing quote; with an unclosed quote i is already n and the result is
        // empty.
        if (i < n)
            ++i;
    } else {
        while (i < n && !IsCommandBlank(commandLine[i]))
            ++i;
    }
    while (i < n && IsCommandBlank(commandLine[i]))
        ++i;
    return commandLine.substr(i);
}

std::string FolderOf(const std::string& programPath)
{
    const size_t slash = programPath.rfind('\\');
    return slash == std::string::npos ? std::string() : programPath.substr(0, slash);
}

std::string FileNameOf(const std::string& programPath)
{
    const size_t slash = programPath.rfind('\\');
    return slash == std::string::npos ? programPath : programPath.substr(slash + 1);
}

std::string WithoutExtension(const std::string& fileName)
{
    // Without a '.', rfind gives npos and the whole name is kept; "a.b.exe" becomes "a.b".
    return fileName.substr(0, fileName.rfind('.'));
}

std::string DefaultMoviePath(const std::string& programPath)
{
    const size_t slash = programPath.rfind('\\');
    // The '\' stays on the folder, unlike in FolderOf, so a bare "x.exe" gives the relative path
    // "flash\x.swf".
    const std::string folder =
        slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
    return folder + "flash\\" + WithoutExtension(FileNameOf(programPath)) + ".swf";
}

std::string CanvasPath(const std::string& programPath)
{
    return FolderOf(programPath) + "\\UI\\canvas.bmp";
}

std::string TrimSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string RemoveSpaces(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != ' ')
            result += c;
    }
    return result;
}

int32_t ReadInteger(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated beyond the 32-bit range only far enough to know it saturates.
    int64_t magnitude = 0;
    // One above the largest int32_t, so that -2147483648 can still be reached; a positive value
    // this large is brought down by Saturate. Clamping after each digit also keeps the next
    // multiplication by 10 within 64 bits.
    const int64_t cap = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > cap)
            magnitude = cap;
    }
    return Saturate(negative ? -magnitude : magnitude);
}

CLauncherRect DefaultRect(const CLauncherConfig& config, const CScreenSize& screen)
{
    const int64_t w = screen.m_iWidth;
    const int64_t h = screen.m_iHeight;
    if (config.m_ePlacement == PLACE_BOTTOM_RIGHT)
        return {Saturate(w - config.m_iWidth), Saturate(h - config.m_iHeight), screen.m_iWidth,
                screen.m_iHeight};
    // Both edges are measured from the middle with the same half: 682 wide on a 1366 wide screen
    // gives 683 - 341 = 342 and 683 + 341 = 1024. An odd size would lose one pixel.
    const int64_t halfW = config.m_iWidth / 2;
    const int64_t halfH = config.m_iHeight / 2;
    return {Saturate(w / 2 - halfW), Saturate(h / 2 - halfH), Saturate(w / 2 + halfW),
            Saturate(h / 2 + halfH)};
}

CLauncherRect CentreOn(const CLauncherRect& rect, int32_t x, int32_t y)
{
    // C++ integer division truncates toward zero, as the halvings require.
    const int64_t dx = int64_t(x) - (int64_t(rect.m_iLeft) + rect.m_iRight) / 2;
    const int64_t dy = int64_t(y) - (int64_t(rect.m_iTop) + rect.m_iBottom) / 2;
    return {Saturate(rect.m_iLeft + dx), Saturate(rect.m_iTop + dy), Saturate(rect.m_iRight + dx),
            Saturate(rect.m_iBottom + dy)};
}

CLauncherRect RectFrom(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return {x, y, Saturate(int64_t(x) + w), Saturate(int64_t(y) + h)};
}

CLauncherRect KeepOnScreen(const CLauncherRect& rect)
{
    CLauncherRect r = rect;
    if (r.m_iTop < 0) {
        // The bottom must move while the top still holds its negative value: top -50, bottom 150
        // becomes 0, 200.
        r.m_iBottom = Saturate(int64_t(r.m_iBottom) - r.m_iTop);
        r.m_iTop = 0;
    }
    if (r.m_iLeft < 0) {
        r.m_iRight = Saturate(int64_t(r.m_iRight) - r.m_iLeft);
        r.m_iLeft = 0;
    }
    return r;
}

} // namespace launcher

// m_rcWindow is declared before m_config and m_screen and so is initialised first; it must be
// built from the parameters, not from those members. config is kept by reference and has to
// outlive this object.
CLauncherCore::CLauncherCore(const CLauncherConfig& config, const CScreenSize& screen)
    : m_rcWindow(launcher::DefaultRect(config, screen)), m_config(config), m_screen(screen)
{
}

bool CLauncherCore::ReadCommandOptions(const std::string& commandLine)
{
    if (!m_config.m_bAcceptEmptyLine && commandLine.empty())
        return false;
    std::string work = commandLine;
    for (;;) {
        // Text ahead of the first '#' is dropped, so a non-empty line without any '#' is accepted
        // and changes nothing.
        const size_t hash = work.find('#');
        if (hash == std::string::npos)
            return true;
        // A '#' that does not start an option of this launcher (another
        // letter, any other character, or the end of the text) rejects the
        // whole line: skipping it would silently cut a value short.
        if (hash + 1 >= work.size())
            return false;
        const char letter = work[hash + 1];
        // The range test comes first because strchr would also match a zero character, at the end
        // of the letter list.
        if (letter < 'a' || letter > 'z' || std::strchr(m_config.m_pszLetters, letter) == nullptr)
            return false;
        // A value runs up to the next '#' and so cannot contain one: "#f a.swf#c10,20" gives 'f'
        // with " a.swf" and leaves "#c10,20" for the next round.
        const size_t next = work.find('#', hash + 2);
        const std::string value = next == std::string::npos ? work.substr(hash + 2)
                                                            : work.substr(hash + 2, next - hash - 2);
        work = next == std::string::npos ? std::string() : work.substr(next);
        if (!ApplyOption(letter, value))
            return false;
    }
}

bool CLauncherCore::ApplyOption(char letter, const std::string& value)
{
    switch (letter) {
    case 'a':
    case 'v': {
        const std::string text = launcher::TrimSpaces(value);
        if (text.empty())
            return false;
        (letter == 'a' ? m_strOptionA : m_strOptionV) = text;
        return true;
    }
    case 'f':
        m_strMovie = launcher::TrimSpaces(value);
        return true;
    case 'c':
        ApplyCentre(launcher::RemoveSpaces(value));
        break;
    case 'r':
        if (m_config.m_bRectOption)
            ApplyRect(launcher::RemoveSpaces(value));
        break;
    case 'u':
        m_strOptionU = launcher::RemoveSpaces(value);
        return true;
    default:
        return false;
    }
    // Only #c and #r break out of the switch to get here. The shift is made after each of them, so
    // a later #c starts from the shifted rectangle.
    if (m_config.m_bKeepOnScreen)
        m_rcWindow = launcher::KeepOnScreen(m_rcWindow);
    return true;
}

void CLauncherCore::ApplyCentre(const std::string& value)
{
    // Without a comma there is no point to centre on: the rectangle stays.
    const size_t comma = value.find(',');
    if (comma == std::string::npos)
        return;
    int32_t x = launcher::ReadInteger(value.substr(0, comma));
    int32_t y = launcher::ReadInteger(value.substr(comma + 1));
    // 0,0 stands for the middle of the screen. Fields without leading digits read as 0, so ","
    // does the same.
    if (x == 0 && y == 0) {
        x = m_screen.m_iWidth / 2;
        y = m_screen.m_iHeight / 2;
    }
    m_rcWindow = launcher::CentreOn(m_rcWindow, x, y);
}

void CLauncherCore::ApplyRect(const std::string& value)
{
    // Four comma-separated fields; with fewer the rectangle stays, extra
    // fields are ignored.
    int32_t numbers[4] = {0, 0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        if (start > value.size())
            return;
        const size_t comma = value.find(',', start);
        const size_t length = comma == std::string::npos ? std::string::npos : comma - start;
        numbers[i] = launcher::ReadInteger(value.substr(start, length));
        // One past the end marks the text as used up, which the check above turns into a return
        // before m_rcWindow is touched. A trailing comma leaves start equal to the size instead,
        // so "10,20,300," has an empty fourth field that reads as 0.
        start = comma == std::string::npos ? value.size() + 1 : comma + 1;
    }
    m_rcWindow = launcher::RectFrom(numbers[0], numbers[1], numbers[2], numbers[3]);
}

void CLauncherCore::InitCanvasPath(const std::string& programPath)
{
    m_strCanvas = launcher::CanvasPath(programPath);
}

void CLauncherCore::ApplyDefaultMovie(const std::string& programPath)
{
    // An #f holding only spaces was trimmed to nothing and also gets the default.
    if (m_strMovie.empty())
        m_strMovie = launcher::DefaultMoviePath(programPath);
}
