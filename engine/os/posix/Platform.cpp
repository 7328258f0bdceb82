#include "../Platform.h"
#include "../HostWindow.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

namespace tesvia {
namespace os {

const char kPathSeparator = '/';
const char* const kModuleSuffix = ".so";

namespace {

std::string ReadProgramPath()
{
    std::string path(4096, '\0');
    // readlink writes no terminating zero, so the returned count alone gives the length.
    ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n <= 0)
        return std::string();
    path.resize(static_cast<size_t>(n));
    return path;
}

} // namespace

std::string ProgramPath()
{
    // Read once: the executable of a process does not change, and the log
    // operations ask for it on every record (twice per incoming call), where
    // the system call's path walk was a third of the worker's time.
    static const std::string path = ReadProgramPath();
    // An empty cached path means the first read failed, so later calls try again.
    return path.empty() ? ReadProgramPath() : path;
}

LocalTime Now()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    // tm_year counts from 1900 and tm_mon from 0; microseconds are cut to whole milliseconds, 0 to
    // 999.
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec, static_cast<int>(tv.tv_usec / 1000)};
}

uint64_t CurrentThreadId()
{
    return static_cast<uint64_t>(syscall(SYS_gettid));
}

std::string TextToUtf8(const std::string& text, size_t maxBytes, bool& cut)
{
    cut = text.size() > maxBytes;
    if (!cut)
        return text;
    // A cut inside a multi-byte sequence steps back to its lead byte.
    size_t length = maxBytes;
    // With maxBytes 2, the bytes 61 C3 A9 step back from A9 to C3, leaving only 61.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool MakeFoldersForPath(const std::string& path)
{
    std::string::size_type end = path.rfind('/');
    if (end == std::string::npos || end == 0)
        return true;
    // "/a/b/c.txt" makes "/a", then "/a/b"; the part after the last slash is never made. Starting
    // at 1 skips the root.
    for (std::string::size_type pos = 1; pos <= end; ++pos) {
        if (pos != end && path[pos] != '/')
            continue;
        std::string folder = path.substr(0, pos);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool MakeFoldersBelow(const std::string& base, const std::string& path)
{
    const std::string::size_type end = path.rfind('/');
    if (path.compare(0, base.size(), base) != 0 || end == std::string::npos || end < base.size())
        return true;
    // Base "/srv/app" with "/srv/app/log/x.txt" makes "/srv/app" and "/srv/app/log"; parents of
    // the base must already exist.
    for (std::string::size_type pos = base.size(); pos <= end; ++pos) {
        if (path[pos] != '/')
            continue;
        if (mkdir(path.substr(0, pos).c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

namespace {

// dlerror is the system's only message for loader failures; it has no code.
std::string LoaderText()
{
    const char* text = dlerror();
    return text ? std::string(text) + "\n" : std::string();
}

} // namespace

// The folders a plain module name is looked for in, in order: the
// program's own, then the system's.
const char* const kSystemModuleFolders[] = {"/usr/lib", "/lib"};

void* LoadModule(const std::string& fileName, std::string& reason)
{
    // A full path always: dlopen searches a plain name along
    // LD_LIBRARY_PATH and the loader's cache. Movies write '\' between
    // folders, as on Windows.
    std::string name = fileName;
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    const std::string program = ProgramPath();
    const std::string::size_type cut = program.rfind('/');
    std::string path = (cut == std::string::npos ? std::string() : program.substr(0, cut)) + '/' + name;
    if (name.find('/') == std::string::npos && !PathExists(path)) {
        for (const char* folder : kSystemModuleFolders) {
            const std::string candidate = std::string(folder) + '/' + name;
            if (PathExists(candidate)) {
                path = candidate;
                break;
            }
        }
    }
    dlerror();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        reason = LoaderText();
    return module;
}

void* FindExport(void* module, const std::string& name, std::string& reason)
{
    dlerror();
    void* symbol = dlsym(module, name.c_str());
    if (!symbol)
        reason = LoaderText();
    return symbol;
}

bool SendHostMessage(void* window, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (!window)
        return false;
    // The void pointer must have been made from an IHostWindow pointer, as this cast adjusts
    // nothing. SendToWindow gives up its string on true.
    static_cast<IHostWindow*>(window)->Send(msg, wParam, lParam);
    return true;
}

bool PostHostMessage(void* window, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (!window)
        return false;
    return static_cast<IHostWindow*>(window)->Post(msg, wParam, lParam);
}

bool OnHostWindowThread(void* window)
{
    return window && static_cast<IHostWindow*>(window)->IsWindowThread();
}

bool KeepEngineLoaded()
{
    // The library that holds this function, opened once more and never
    // closed, with unloading refused for good.
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&KeepEngineLoaded), &info) || !info.dli_fname)
        return false;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

namespace {

// A C host's window behind the engine's window interface.
class CCallsWindow final : public IHostWindow {
public:
    explicit CCallsWindow(const CHostWindowCalls& calls) : m_oCalls(calls) {}
    intptr_t Send(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        return m_oCalls.m_pfnSend ? m_oCalls.m_pfnSend(m_oCalls.m_pUserData, msg, wParam, lParam)
                                  : 0;
    }
    bool Post(unsigned msg, uintptr_t wParam, intptr_t lParam) override
    {
        return m_oCalls.m_pfnPost &&
               m_oCalls.m_pfnPost(m_oCalls.m_pUserData, msg, wParam, lParam) != 0;
    }
    bool IsWindowThread() const override
    {
        return m_oCalls.m_pfnIsWindowThread &&
               m_oCalls.m_pfnIsWindowThread(m_oCalls.m_pUserData) != 0;
    }

private:
    const CHostWindowCalls m_oCalls;
};

} // namespace

void* WindowOfCHost(void* window)
{
    if (!window)
        return nullptr;
    // Kept to the end of the process: a worker may be sending through the
    // window a later Init replaced.
    static std::mutex lock;
    static std::vector<std::unique_ptr<CCallsWindow>> windows;
    std::unique_ptr<CCallsWindow> made(new CCallsWindow(*static_cast<CHostWindowCalls*>(window)));
    IHostWindow* host = made.get();
    std::lock_guard<std::mutex> guard(lock);
    windows.push_back(std::move(made));
    return host;
}

void ModuleStartup() {}
void ModuleShutdown(bool) {}

} // namespace os
} // namespace tesvia
