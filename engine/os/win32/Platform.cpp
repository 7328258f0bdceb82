#include "../Platform.h"

#include <windows.h>
#include <imagehlp.h>
#include <objbase.h>

namespace tesvia {
namespace os {

const char kPathSeparator = '\\';
const char* const kModuleSuffix = ".dll";

namespace {

// GetModuleFileName truncates a path longer than its buffer and then returns
// the buffer's size: grow until the answer is shorter.
std::string ReadProgramPath()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::string();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

std::string ProgramPath()
{
    // Read once: the executable of a process does not change, and the log
    // operations ask for it on every record (twice per incoming call).
    static const std::string path = ReadProgramPath();
    return path.empty() ? ReadProgramPath() : path;
}

LocalTime Now()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                     st.wMilliseconds};
}

uint64_t CurrentThreadId()
{
    return GetCurrentThreadId();
}

std::string TextToUtf8(const std::string& text, size_t maxBytes, bool& cut)
{
    // Whole characters only: a lead byte of a double-byte code page takes
    // its trail byte along or stays out.
    size_t length = 0;
    while (length < text.size()) {
        const size_t step =
            IsDBCSLeadByte(static_cast<BYTE>(text[length])) && length + 1 < text.size() ? 2 : 1;
        if (length + step > maxBytes)
            break;
        length += step;
    }
    cut = length < text.size();
    if (length == 0)
        return std::string();
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(length), nullptr, 0);
    if (wide <= 0)
        return std::string();
    std::wstring utf16(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(length), &utf16[0], wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

bool PathExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFoldersForPath(const std::string& path)
{
    return MakeSureDirectoryPathExists(path.c_str()) != FALSE;
}

bool MakeFoldersBelow(const std::string& base, const std::string& path)
{
    const std::string::size_type end = path.rfind('\\');
    if (path.compare(0, base.size(), base) != 0 || end == std::string::npos || end < base.size())
        return true;
    for (std::string::size_type pos = base.size(); pos <= end; ++pos) {
        if (path[pos] != '\\')
            continue;
        if (!CreateDirectoryA(path.substr(0, pos).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

namespace {

std::string MessageText(DWORD code)
{
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result;
    if (n && text)
        result.assign(text, n);
    if (text)
        LocalFree(text);
    return result;
}

} // namespace

// The program's folder as UTF-16, without its last separator; empty when
// the system does not tell.
std::wstring ProgramFolderW()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring::size_type cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// The search of a plain name: the executable's folder, the system folder
// and the host's AddDllDirectory folders, never the current directory or
// PATH. A module's own imports are searched the same way, and, for a module
// loaded by path, in its own folder first.
const DWORD kModuleSearch = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
const DWORD kModuleByPathSearch = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

void* LoadModule(const std::string& fileName, std::string& reason)
{
    // The name is the host's ANSI text; the loader gets it as UTF-16,
    // converted as LoadLibraryA would, so the file is the one the name means.
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, fileName.data(),
                                      static_cast<int>(fileName.size()), nullptr, 0);
    if (n <= 0) {
        const DWORD code = GetLastError();
        reason = MessageText(code);
        return nullptr;
    }
    std::wstring name(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, fileName.data(), static_cast<int>(fileName.size()),
                        &name[0], n);
    HMODULE module = nullptr;
    if (name.find_first_of(L"\\/") == std::wstring::npos) {
        module = LoadLibraryExW(name.c_str(), nullptr, kModuleSearch);
    } else {
        const std::wstring folder = ProgramFolderW();
        if (folder.empty()) {
            const DWORD code = GetLastError();
            reason = MessageText(code);
            return nullptr;
        }
        module = LoadLibraryExW((folder + L'\\' + name).c_str(), nullptr, kModuleByPathSearch);
    }
    if (!module) {
        const DWORD code = GetLastError();
        reason = MessageText(code);
    }
    return module;
}

void* FindExport(void* module, const std::string& name, std::string& reason)
{
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(module), name.c_str());
    if (!proc) {
        DWORD code = GetLastError();
        reason = MessageText(code);
    }
    return reinterpret_cast<void*>(proc);
}

bool SendHostMessage(void* window, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // SendMessage reports no failure its result could not also mean, so a
    // window that is gone is recognised before the send. One destroyed while
    // the send is under way loses what it was handed.
    HWND hwnd = static_cast<HWND>(window);
    if (!hwnd || !IsWindow(hwnd))
        return false;
    SendMessageA(hwnd, msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    return true;
}

bool PostHostMessage(void* window, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    HWND hwnd = static_cast<HWND>(window);
    if (!hwnd)
        return false;
    return PostMessageA(hwnd, msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) !=
           FALSE;
}

bool OnHostWindowThread(void* window)
{
    HWND hwnd = static_cast<HWND>(window);
    if (!hwnd)
        return false;
    // Zero for a window that no longer exists: no thread owns it.
    const DWORD owner = GetWindowThreadProcessId(hwnd, nullptr);
    return owner != 0 && owner == GetCurrentThreadId();
}

bool KeepEngineLoaded()
{
    // Pinned through the address of this function, which lies in the engine.
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(&KeepEngineLoaded), &self) != FALSE;
}

void* WindowOfCHost(void* window)
{
    return window; // the HWND
}

void ModuleStartup()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void ModuleShutdown(bool processExit)
{
    // At process exit other DLLs may already be gone; only an explicit
    // unload gives the apartment back.
    if (!processExit)
        CoUninitialize();
}

} // namespace os
} // namespace tesvia

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        tesvia::os::ModuleStartup();
    else if (reason == DLL_PROCESS_DETACH)
        tesvia::os::ModuleShutdown(reserved != nullptr);
    return TRUE;
}
