#include "MenuTables.h"

#include <cstring>

namespace tesvia {
namespace shell {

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

std::string ExtensionOf(const std::string& strPath)
{
    const std::string::size_type slash = strPath.find_last_of("\\/");
    const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
    const std::string::size_type dot = strPath.rfind('.');
    if (dot == std::string::npos || dot < start)
        return std::string();
    std::string ext = strPath.substr(dot);
    if (ext.size() > kMaxExtension)
        return std::string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

const CFileClass* FindFileClass(const std::string& strExtension)
{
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

std::string BuildCommandLine(const std::string& strModuleFolder, const CTool& tool,
                             const std::vector<std::string>& saFiles)
{
    std::string s = "\"" + strModuleFolder + "\\" + tool.m_pszFile + "\" #v RunParam=";
    for (const std::string& path : saFiles) {
        s += path;
        s += '|';
    }
    if (tool.m_bInstall)
        s += "-install";
    return s;
}

bool CommandLineForOffset(const std::string& strModuleFolder, const std::vector<std::string>& saFiles,
                          unsigned uOffset, std::string& strOut)
{
    if (saFiles.empty())
        return false;
    const CFileClass* pClass = FindFileClass(ExtensionOf(saFiles.front()));
    if (!pClass || uOffset >= pClass->m_uItemCount)
        return false;
    const CTool* pTool = FindTool(pClass->m_auItems[uOffset]);
    if (!pTool)
        return false;
    strOut = BuildCommandLine(strModuleFolder, *pTool, saFiles);
    return true;
}

} // namespace shell
} // namespace tesvia
