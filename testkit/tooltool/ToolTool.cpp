// Plays one of the suite's tool programs. It records its own command line,
// byte for byte as the system hands it over, into "<own full path>.cmdline"
// (for example TesviaSync.exe.cmdline). Then it reads that line as a tool
// does, with the launchers' own '#'-option reader, takes the "#v" text
// "RunParam=<path>|<path>|...[-install]", opens every path it names and
// writes one line per path into "<own full path>.opened":
//   <FNV-1a 64 of the content, 16 hex digits, or MISSING> TAB <path bytes> CR LF
// or the single line "REJECTED" when the option reader refuses the line.
// So a test can tell whether each passed path names the picked file.
// Last, if the environment it inherited names an event in
// TESVIA_TOOLTOOL_EVENT, it sets that event, so the test that caused the
// start knows both records are complete without waiting on a process it
// has no handle of.
#include "core/LauncherCore.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Accepts what the suite's tools are started with: "#v".
const CLauncherConfig kToolConfig = {
    "ToolTool", "", PLACE_CENTRE, 0, 0, "v", false, false, false, 0, false,
};

bool WriteWhole(const std::string& path, const std::string& bytes)
{
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
    return ok && written == bytes.size();
}

// Opened through the ANSI call, as a tool reading its ANSI command line
// would open it.
std::string HashOfFile(const std::string& path)
{
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "MISSING";
    unsigned long long hash = 14695981039346656037ull;
    unsigned char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            hash = (hash ^ chunk[i]) * 1099511628211ull;
    ::CloseHandle(h);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

std::string OpenedRecord(const std::string& commandLine)
{
    CLauncherCore reader(kToolConfig, CScreenSize{0, 0});
    if (!reader.ReadCommandOptions(launcher::CommandTextAfterProgramName(commandLine)))
        return "REJECTED\r\n";
    const std::string prefix = "RunParam=";
    std::string list = reader.m_strOptionV;
    if (list.compare(0, prefix.size(), prefix) != 0)
        return "REJECTED\r\n";
    list.erase(0, prefix.size());
    std::string record;
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type bar = list.find('|', from);
        if (bar == std::string::npos)
            break;  // what follows the last '|' is "-install" or nothing
        const std::string path = list.substr(from, bar - from);
        record += HashOfFile(path) + "\t" + path + "\r\n";
        from = bar + 1;
    }
    return record;
}

} // namespace

int main()
{
    const std::string commandLine = ::GetCommandLineA();
    char szSelf[MAX_PATH * 4] = {0};
    const DWORD n = ::GetModuleFileNameA(nullptr, szSelf, sizeof szSelf);
    if (n == 0 || n >= sizeof szSelf)
        return 2;
    const std::string self(szSelf, n);
    const bool ok = WriteWhole(self + ".cmdline", commandLine) && WriteWhole(self + ".opened", OpenedRecord(commandLine));
    char szEvent[256] = {0};
    const DWORD cch = ::GetEnvironmentVariableA("TESVIA_TOOLTOOL_EVENT", szEvent, sizeof szEvent);
    if (ok && cch > 0 && cch < sizeof szEvent) {
        HANDLE hEvent = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, szEvent);
        if (hEvent) {
            ::SetEvent(hEvent);
            ::CloseHandle(hEvent);
        }
    }
    return ok ? 0 : 4;
}
