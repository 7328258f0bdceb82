// Plays the suite's TesviaPublicFunc.dll for the web object's tests. Every
// call of PostTesviaMessageCallByCPP appends one line to
// "TesviaPublicFunc.calls" beside this DLL:
//   tool TAB command TAB mode TAB current-directory CR LF
// where command is the hex of its bytes ("" for empty text) or NULL for a
// null pointer, so a test can compare exact bytes in any code page. Built
// without the export (TESVIA_WEB_NO_EXPORT) it plays a library that lacks it.
#include <windows.h>

#include <string>

namespace {
HMODULE g_hSelf = nullptr;
}

#if !defined(TESVIA_WEB_NO_EXPORT)
namespace {

// Wide, so a copy in a folder whose name the ANSI code page lacks still
// records beside itself.
std::wstring RecordPath()
{
    wchar_t path[MAX_PATH * 2] = {0};
    const DWORD n = GetModuleFileNameW(g_hSelf, path, MAX_PATH * 2);
    std::wstring p(path, n);
    return p.substr(0, p.rfind(L'\\') + 1) + L"TesviaPublicFunc.calls";
}

void AppendRecord(const std::string& line)
{
    HANDLE h = CreateFileW(RecordPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
}

std::string Hex(const char* text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        out += digits[*p >> 4];
        out += digits[*p & 15];
    }
    return out;
}

} // namespace

extern "C" __declspec(dllexport) int PostTesviaMessageCallByCPP(const char* tool, const char* command, int mode)
{
    char cwd[MAX_PATH * 2] = {0};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    std::string line = tool ? tool : "NULL";
    line += '\t';
    line += command ? Hex(command) : std::string("NULL");
    line += '\t';
    line += std::to_string(mode);
    line += '\t';
    line += cwd;
    line += "\r\n";
    AppendRecord(line);
    return 0;
}
#else
// Some other export, so the library is a normal DLL with an export table.
extern "C" __declspec(dllexport) int GetModuleWndNameCallByCPP()
{
    return 0;
}
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_hSelf = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
