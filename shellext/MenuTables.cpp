#include "MenuTables.h"

#include <cstring>
#include <cwchar>

namespace tesvia {
namespace shell {

// Order matters because matching is by substring and the first hit wins: ".rm" must stand before
// the list with ".rmvb", which contains it. An item's position is its command offset, and the last
// number must equal the count of ids given.
const CFileClass kFileClasses[15] = {
    // Items by caption id: 101 animation, 102 wallpaper, 103 theme, 104 copy
    // to the device, 105 transcode, 106 transcode for the device, 107 extract
    // mp3, 108 ringtone, 109 convert to mp3, 110 e-book, 111 install on the
    // device, 112 install on an iPhone, 113 cut the video.
    {".jpg;.jpeg;.png", {101, 102, 103, 104}, 4},
    {".flv;.wmv", {105, 106, 107, 104, 108, 113}, 6},
    {".rm", {105, 106, 107, 104, 108}, 5},
    {".rmvb;.avi;.mp4;.mov;.mpeg;.3gp", {105, 106, 107, 104, 113}, 5},
    {".dat;.vob", {105, 106, 107, 104}, 4},
    {".wma;.mp2;.aac;.ape;.wav", {109, 108, 104}, 3},
    {".mkv;.mpg", {105, 106, 104, 113}, 4},
    {".3g2", {105, 106, 104}, 3},
    {".ra;.asf;", {107, 108, 104}, 3},
    {".mp3", {108, 104}, 2},
    {".txt", {110, 104}, 2},
    {".jar", {104, 111}, 2},
    {".umd", {104}, 1},
    {".pxl", {112}, 1},
    {".sis;.sisx;.cab;", {104, 111}, 2},
};

// The IDS_ values must equal the numbers used in kFileClasses, or FindTool finds nothing for that
// item. The copy and install items share one program and differ only in the install flag.
const CTool kTools[13] = {
    {IDS_MAKE_ANIMATION, "TesviaMotion.exe", false},
    {IDS_MAKE_WALLPAPER, "TesviaBackdrop.exe", false},
    {IDS_MAKE_THEME, "TesviaSkin.exe", false},
    {IDS_COPY_TO_DEVICE, "TesviaSync.exe", false},
    {IDS_TRANSCODE_VIDEO, "TesviaSnip.exe", false},
    {IDS_TRANSCODE_FOR_DEVICE, "TesviaTranscode.exe", false},
    {IDS_EXTRACT_MP3, "TesviaAudioOut.exe", false},
    {IDS_MAKE_RINGTONE, "TesviaTone.exe", false},
    {IDS_CONVERT_TO_MP3, "TesviaAudioOut.exe", false},
    {IDS_MAKE_EBOOK, "TesviaLoader.exe", false},
    {IDS_INSTALL_ON_DEVICE, "TesviaSync.exe", true},
    {IDS_INSTALL_ON_IPHONE, "TesviaSync.exe", true},
    {IDS_CUT_VIDEO, "TesviaStreamTrim.exe", false},
};

namespace {

template <class Ch>
std::string Extension(const std::basic_string<Ch>& strPath)
{
    const Ch kSeparators[] = {Ch('\\'), Ch('/'), Ch(0)};
    // The array ends in a zero because find_last_of takes a terminated string.
    const typename std::basic_string<Ch>::size_type slash = strPath.find_last_of(kSeparators);
    const typename std::basic_string<Ch>::size_type start = slash == std::basic_string<Ch>::npos ? 0 : slash + 1;
    const typename std::basic_string<Ch>::size_type dot = strPath.rfind(Ch('.'));
    // A dot in a folder name does not count: in C:\a.b\file the last dot is at 4 but the name
    // starts at 7.
    if (dot == std::basic_string<Ch>::npos || dot < start)
        return std::string();
    if (strPath.size() - dot > kMaxExtension)
        return std::string();
    std::string ext;
    for (typename std::basic_string<Ch>::size_type i = dot; i < strPath.size(); ++i) {
        const Ch c = strPath[i];
        // Only wide characters are tested; in a narrow path, bytes above 0x7F stay in the
        // extension as they are.
        if (sizeof(Ch) > 1 && (static_cast<unsigned long>(c) > 0x7F))
            return std::string();
        char a = static_cast<char>(c);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        ext += a;
    }
    return ext;
}

} // namespace

std::string ExtensionOf(const std::string& strPath) { return Extension(strPath); }

std::string ExtensionOf(const std::wstring& strPath) { return Extension(strPath); }

const CFileClass* FindFileClass(const std::string& strExtension)
{
    // Without this test strstr would find the empty text in the first list.
    if (strExtension.empty())
        return nullptr;
    for (const CFileClass& fc : kFileClasses)
        if (std::strstr(fc.m_pszList, strExtension.c_str()))
            return &fc;
    return nullptr;
}

const CTool* FindTool(unsigned uCaptionId)
{
    for (const CTool& t : kTools)
        if (t.m_uCaptionId == uCaptionId)
            return &t;
    return nullptr;
}

// For ".mp3" and offset 1 the class holds 108, 104, so the tool of 104 is returned; offset 2 gives
// null. The bound is the item count, not the array size, as unused slots hold 0.
const CTool* ToolForOffset(const std::string& strExtension, unsigned uOffset)
{
    const CFileClass* pClass = FindFileClass(strExtension);
    if (!pClass || uOffset >= pClass->m_uItemCount)
        return nullptr;
    return FindTool(pClass->m_auItems[uOffset]);
}

bool IsPassableToolPath(const std::string& strAnsiPath)
{
    if (strAnsiPath.empty())
        return false;
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, which
    // would refuse them as control characters.
    for (const char c : strAnsiPath)
        if (c == '#' || c == '|' || c == '"' || (static_cast<unsigned char>(c) < 0x20))
            return false;
    return true;
}

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The step's name before its first dot, blanks at its end dropped, is one
// the system keeps for a device.
bool IsDeviceStep(const std::wstring& strStep)
{
    std::wstring base = strStep.substr(0, strStep.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (wchar_t& c : base) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$")
        return true;
    if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0))
        return false;
    const wchar_t n = base[3];
    return (n >= L'0' && n <= L'9') || n == L'\u00b9' || n == L'\u00b2' || n == L'\u00b3';
}

} // namespace

bool NamesItselfToWin32(const std::wstring& strPath)
{
    std::wstring::size_type from = 0;
    if (strPath.size() >= 4 && IsSeparator(strPath[0]) && IsSeparator(strPath[1]) &&
        (strPath[2] == L'?' || strPath[2] == L'.') && IsSeparator(strPath[3]))
        return false;
    if (strPath.size() >= 2 && strPath[1] == L':') {
        from = 2;
    } else if (strPath.size() >= 2 && IsSeparator(strPath[0]) && IsSeparator(strPath[1])) {
        // "\\server\share": both names belong to the root.
        from = 2;
        for (int name = 0; name < 2 && from < strPath.size(); ++name) {
            while (from < strPath.size() && !IsSeparator(strPath[from]))
                ++from;
            if (name == 0 && from < strPath.size())
                ++from;
        }
    }
    while (from < strPath.size()) {
        while (from < strPath.size() && IsSeparator(strPath[from]))
            ++from;
        std::wstring::size_type end = from;
        while (end < strPath.size() && !IsSeparator(strPath[end]))
            ++end;
        if (end > from) {
            const std::wstring step = strPath.substr(from, end - from);
            // "." and ".." are steps of the path, not names.
            if (step != L"." && step != L".." &&
                (step.back() == L'.' || step.back() == L' ' || IsDeviceStep(step)))
                return false;
        }
        from = end;
    }
    return true;
}

std::wstring BuildCommandLine(const std::wstring& strModuleFolder, const CTool& tool,
                              const std::vector<std::wstring>& vPaths, std::size_t* pPassed, std::size_t uLimit)
{
    if (pPassed)
        *pPassed = 0;
    const std::string file = tool.m_pszFile;
    std::wstring s = L"\"" + strModuleFolder + L"\\" + std::wstring(file.begin(), file.end()) + L"\" #v RunParam=";
    const std::size_t uSuffix = tool.m_bInstall ? std::wcslen(L"-install") : 0;
    std::size_t uTaken = 0;
    for (const std::wstring& path : vPaths) {
        if (s.size() + path.size() + 1 + uSuffix > uLimit)
            break;
        s += path;
        s += L'|';
        ++uTaken;
    }
    if (uTaken == 0)
        return std::wstring();
    if (tool.m_bInstall)
        s += L"-install";
    if (pPassed)
        *pPassed = uTaken;
    return s;
}

} // namespace shell
} // namespace tesvia
