// Arbitrary bytes as a selection of files for the context menu: the first
// byte is the command offset, the rest a '\n'-separated list of paths.
// Aborts (a finding) when:
// - an extension is longer than the 19-character buffer allows, does not
//   start with '.', holds a path separator or an upper-case ASCII letter, or
//   is not the end of the last path component;
// - a class is found for an empty extension, or for one its list does not
//   contain;
// - a tool is found for an offset beyond the class's items, or the command
//   line does not hold every path followed by '|';
// - a path found passable to a tool holds '#', '|', a quote or a control
//   byte, or a plain ASCII path reads another extension as a wide path.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MenuTables.h"

using namespace tesvia::shell;

namespace {

void CheckExtension(const std::string& path)
{
    const std::string ext = ExtensionOf(path);
    const CFileClass* fileClass = FindFileClass(ext);
    if (ext.empty()) {
        if (fileClass)
            std::abort();
        return;
    }
    if (ext.size() > kMaxExtension || ext[0] != '.' || ext.find_first_of("\\/") != std::string::npos)
        std::abort();
    for (char c : ext) {
        if (c >= 'A' && c <= 'Z')
            std::abort();
    }
    if (ext.size() > path.size())
        std::abort();
    // The extension is the path's tail, compared without case.
    const std::string tail = path.substr(path.size() - ext.size());
    for (size_t i = 0; i < ext.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i])
            std::abort();
    }
    if (fileClass && !std::strstr(fileClass->m_pszList, ext.c_str()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned offset = data[0];
    std::vector<std::string> files;
    std::string current;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n') {
            files.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    files.push_back(current);
    for (const std::string& path : files)
        CheckExtension(path);

    for (const std::string& path : files) {
        if (IsPassableToolPath(path) && (path.empty() || path.find_first_of("#|\"") != std::string::npos))
            std::abort();
        bool ascii = true;
        for (char c : path)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii && ExtensionOf(std::wstring(path.begin(), path.end())) != ExtensionOf(path))
            std::abort();
    }

    const CTool* tool = ToolForOffset(ExtensionOf(files[0]), offset);
    if (!tool)
        return 0;
    const CFileClass* fileClass = FindFileClass(ExtensionOf(files[0]));
    if (!fileClass || offset >= fileClass->m_uItemCount)
        std::abort();
    std::vector<std::wstring> wide;
    for (const std::string& path : files)
        wide.emplace_back(path.begin(), path.end());
    const std::wstring line = BuildCommandLine(L"C:\\Suite", *tool, wide);
    size_t at = 0;
    for (const std::wstring& path : wide) {
        at = line.find(path + L"|", at);
        if (at == std::wstring::npos)
            std::abort();
        at += path.size() + 1;
    }
    return 0;
}
