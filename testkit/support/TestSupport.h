// Small helpers for test programs: where the program lives, how the engine
// log stream ends its lines on this platform, file reading.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include <chrono>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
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

#if defined(_WIN32)
// The same for paths of any characters (the ANSI calls would turn a
// character the code page lacks into '?', naming another file).
inline std::string ReadFileW(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(h);
    return bytes;
}

inline bool WriteFileW(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

// The wide text of plain ASCII (test fixtures' own names).
inline std::wstring WideAscii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline std::wstring ProgramFolderW()
{
    wchar_t path[MAX_PATH * 4] = {0};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring p(path, n);
    return p.substr(0, p.rfind(L'\\'));
}

// Runs commandLine to its end with its standard output and error in the
// file outputPath, and reads that file into output. A program still running
// after deadlineMs is ended. False when it could not be started or did not
// end in time; exitCode is filled whenever it started.
inline bool RunToEnd(const std::string& commandLine, const std::string& outputPath, DWORD deadlineMs,
                     DWORD& exitCode, std::string& output)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    std::string line = commandLine;
    const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // Closed at once: the child's copy alone keeps the file open.
    CloseHandle(out);
    if (!started)
        return false;
    CloseHandle(pi.hThread);
    const bool ended = WaitForSingleObject(pi.hProcess, deadlineMs) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(pi.hProcess, 1);
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hProcess);
    output = ReadFile(outputPath);
    return ended;
}
#endif

// A program started with arguments (no shell, no quoting beyond blanks:
// the arguments of the test programs have none), its output going where
// the test program's goes. Wait waits until it ends or the deadline
// passes; a program still running then is killed. Threads: one at a time.
class CChild {
public:
    CChild() = default;
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;
    ~CChild() { Kill(); }

    bool Start(const std::vector<std::string>& argv)
    {
#if defined(_WIN32)
        std::string line;
        for (const std::string& arg : argv)
            line += (line.empty() ? "\"" : " \"") + arg + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        CloseHandle(pi.hThread);
        m_hProcess = pi.hProcess;
        return true;
#else
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        return posix_spawn(&m_iPid, args[0], nullptr, nullptr, args.data(), environ) == 0;
#endif
    }

    // True when the program ended in time; `status` is its exit status, or
    // on POSIX 128 + the signal that ended it.
    bool Wait(std::chrono::milliseconds deadline, int& status)
    {
#if defined(_WIN32)
        if (!m_hProcess || WaitForSingleObject(m_hProcess, static_cast<DWORD>(deadline.count())) != WAIT_OBJECT_0)
            return false;
        DWORD code = 0;
        GetExitCodeProcess(m_hProcess, &code);
        CloseHandle(m_hProcess);
        m_hProcess = nullptr;
        status = static_cast<int>(code);
        return true;
#else
        // waitpid has no time-out: asked again until the deadline.
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (m_iPid > 0) {
            int raw = 0;
            const pid_t done = waitpid(m_iPid, &raw, WNOHANG);
            if (done == m_iPid) {
                m_iPid = 0;
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return true;
            }
            if (done < 0 || std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
#endif
    }

    void Kill()
    {
#if defined(_WIN32)
        if (m_hProcess) {
            TerminateProcess(m_hProcess, 1);
            WaitForSingleObject(m_hProcess, INFINITE);
            CloseHandle(m_hProcess);
            m_hProcess = nullptr;
        }
#else
        if (m_iPid > 0) {
            kill(m_iPid, SIGKILL);
            int raw = 0;
            waitpid(m_iPid, &raw, 0);
            m_iPid = 0;
        }
#endif
    }

private:
#if defined(_WIN32)
    HANDLE m_hProcess = nullptr;
#else
    pid_t m_iPid = 0;
#endif
};

} // namespace testsupport
