// Files the launchers' fixture libraries write beside themselves, so that
// each test folder with its own copy of a fixture has its own records.
// Windows only; any thread.
#pragma once

#include <windows.h>

#include <string>

namespace fixturerecord {

inline std::string ModuleFolder(HMODULE module)
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::string();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.rfind('\\'));
}

// Appends the bytes in one write, so lines of several processes never mix.
inline void AppendBesideModule(HMODULE module, const char* fileName, const std::string& bytes)
{
    const std::string path = ModuleFolder(module) + "\\" + fileName;
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

inline std::string EnvironmentText(const char* name)
{
    char buffer[1024];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

} // namespace fixturerecord
