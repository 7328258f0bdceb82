// Small helpers for test programs: where the program lives, how the engine
// log stream ends its lines on this platform, file reading.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace testsupport {

#if defined(_WIN32)
const char kSep = '\\';
// The engine log stream is a text-mode stream: "\r\n" is stored as CR CR LF.
const char* const kStreamLineEnd = "\r\r\n";
inline std::string ProgramPath()
{
    char path[MAX_PATH * 4] = {0};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}
inline void SleepMs(unsigned ms) { Sleep(ms); }
#else
const char kSep = '/';
const char* const kStreamLineEnd = "\r\n";
inline std::string ProgramPath()
{
    char path[4096] = {0};
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}
inline void SleepMs(unsigned ms) { usleep(ms * 1000); }
#endif

inline std::string ProgramFolder()
{
    std::string p = ProgramPath();
    return p.substr(0, p.rfind(kSep));
}

inline std::string ProgramFileName()
{
    std::string p = ProgramPath();
    return p.substr(p.rfind(kSep) + 1);
}

inline std::string Join(const std::string& a, const std::string& b) { return a + kSep + b; }

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

} // namespace testsupport
