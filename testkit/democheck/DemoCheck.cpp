// DemoCheck.exe: the judge of the demonstration's steps. Each command looks
// at what a deliverable left behind (a fixture's record, a file, a registry
// key, a process) and prints what it found and its verdict; the exit code
// is that verdict (0 as expected, 1 not as expected, 2 bad command line).
// So the demonstration script only runs programs and prints what they say.
//
//   DemoCheck.exe show FILE [LINES]
//       prints how many lines FILE holds and the first LINES of them
//       (default 5, each cut at 160 bytes); not as expected when FILE is
//       missing or empty.
//   DemoCheck.exe wait FILE [TEXT]
//       waits up to 30 s for FILE to exist, hold something and (if given)
//       hold TEXT.
//   DemoCheck.exe started TOOL.exe TAIL
//       waits up to 30 s for the command line TOOL.exe.cmdline that the tool
//       stand-in records, prints it and expects it to end in
//       `TOOL.exe" TAIL`.
//   DemoCheck.exe calls FILE [TOOL=TEXT]...
//       prints each call recorded by the suite library's stand-in (tool,
//       command, mode) and expects exactly the calls given, in that order.
//   DemoCheck.exe exit N PROGRAM [ARGUMENT]...
//       runs PROGRAM with this program's standard handles and expects exit
//       code N.
//   DemoCheck.exe close IMAGE
//       asks each top-level window of every process named IMAGE to close,
//       as a user does, and expects all of them to end within 30 s (the
//       ones that do not are ended by force).
//   DemoCheck.exe present|absent PATH...
//       expects every file, folder or registry key (HKLM\..., HKCR\...,
//       HKCU\...) named to exist, or none of them.
//
// Output is UTF-8. Windows only.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Every wait of a step: far beyond a healthy run, so it only ends one that
// went wrong.
const DWORD kWaitMs = 30000;
const DWORD kPollMs = 100;

enum { EXPECTED = 0, NOT_EXPECTED = 1, USAGE = 2 };

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

void Print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int Verdict(bool expected, const std::string& why)
{
    Print(expected ? "ok\n" : "FAILED: " + why + "\n");
    return expected ? EXPECTED : NOT_EXPECTED;
}

bool ReadWhole(const std::wstring& path, std::string& bytes)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    ::CloseHandle(h);
    return true;
}

// The lines of a record without their CR LF or LF.
std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string::size_type from = 0;
    while (from < bytes.size()) {
        std::string::size_type end = bytes.find('\n', from);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// Waits for the file to hold something (and `text`, when not empty); the
// stand-ins that write these records offer no other signal to a stranger.
bool WaitForFile(const std::wstring& path, const std::string& text, std::string& bytes)
{
    for (DWORD waited = 0;; waited += kPollMs) {
        if (ReadWhole(path, bytes) && !bytes.empty() && (text.empty() || bytes.find(text) != std::string::npos))
            return true;
        if (waited >= kWaitMs)
            return false;
        ::Sleep(kPollMs);
    }
}

int Show(const std::wstring& path, size_t count)
{
    std::string bytes;
    if (!ReadWhole(path, bytes) || bytes.empty())
        return Verdict(false, Utf8(path) + " is missing or empty");
    const std::vector<std::string> lines = Lines(bytes);
    Print(Utf8(path) + ": " + std::to_string(lines.size()) + " lines, the first ones:\n");
    for (size_t i = 0; i < lines.size() && i < count; ++i)
        Print("   " + lines[i].substr(0, 160) + "\n");
    return EXPECTED;
}

int Wait(const std::wstring& path, const std::string& text)
{
    std::string bytes;
    const bool found = WaitForFile(path, text, bytes);
    Print(Utf8(path) + (found ? ": present" : ": not there") + (text.empty() ? "" : ", waiting for \"" + text + "\"") +
          "\n");
    return Verdict(found, "not written within 30 s");
}

int Started(const std::wstring& tool, const std::string& tail)
{
    std::string line;
    if (!WaitForFile(tool + L".cmdline", std::string(), line))
        return Verdict(false, Utf8(tool) + " was not started");
    Print("   started: " + line + "\n");
    std::wstring name = tool.substr(tool.find_last_of(L"\\/") + 1);
    const std::string ending = Utf8(name) + "\" " + tail;
    const bool ends = line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
    return Verdict(ends, "expected ..." + ending);
}

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// One line of the suite library's stand-in: tool TAB hex of the command (or
// NULL) TAB mode TAB current folder.
int Calls(const std::wstring& path, const std::vector<std::string>& expected)
{
    std::string bytes;
    ReadWhole(path, bytes);
    std::vector<std::string> got;
    for (const std::string& line : Lines(bytes)) {
        std::vector<std::string> fields;
        std::string::size_type from = 0;
        for (;;) {
            const std::string::size_type tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        if (fields.size() < 3) {
            Print("   unreadable record line: " + line + "\n");
            got.push_back(line);
            continue;
        }
        const std::string command = fields[1] == "NULL" ? "(null)" : FromHex(fields[1]);
        Print("   " + fields[0] + ", \"" + command + "\", mode " + fields[2] + "\n");
        got.push_back(fields[0] + "=" + command);
    }
    if (got.empty())
        Print("   no calls\n");
    std::string want;
    for (const std::string& call : expected)
        want += (want.empty() ? "" : "; ") + call;
    return Verdict(got == expected, "expected " + (want.empty() ? std::string("no calls") : want));
}

// The command line of the program to run, each argument quoted as the
// C runtime reads it back.
std::wstring QuoteArguments(wchar_t** argv, int from, int to)
{
    std::wstring line;
    for (int i = from; i < to; ++i) {
        if (!line.empty())
            line += L' ';
        const std::wstring arg = argv[i];
        if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
            line += arg;
            continue;
        }
        line += L'"';
        size_t slashes = 0;
        for (wchar_t c : arg) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
            line += c;
        }
        line.append(slashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

int Exit(DWORD expected, wchar_t** argv, int from, int to)
{
    std::wstring line = QuoteArguments(argv, from, to);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        const DWORD error = ::GetLastError();
        return Verdict(false, Utf8(argv[from]) + " did not start, error " + std::to_string(error));
    }
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    Print("   exit code " + std::to_string(code) + "\n");
    return Verdict(code == expected, "expected exit code " + std::to_string(expected));
}

BOOL CALLBACK CloseWindowsOf(HWND window, LPARAM process)
{
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(process) && ::IsWindowVisible(window))
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

int Close(const std::wstring& image)
{
    std::vector<HANDLE> processes;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
            if (::lstrcmpiW(entry.szExeFile, image.c_str()) != 0)
                continue;
            HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
                                           entry.th32ProcessID);
            if (process) {
                processes.push_back(process);
                ::EnumWindows(CloseWindowsOf, static_cast<LPARAM>(entry.th32ProcessID));
            }
        }
        ::CloseHandle(snapshot);
    }
    if (processes.empty())
        return Verdict(false, "no process " + Utf8(image) + " runs");
    bool allEnded = true;
    for (HANDLE process : processes) {
        if (::WaitForSingleObject(process, kWaitMs) == WAIT_OBJECT_0) {
            DWORD code = 0;
            ::GetExitCodeProcess(process, &code);
            Print("   " + Utf8(image) + " ended after its window closed, exit code " + std::to_string(code) + "\n");
        } else {
            ::TerminateProcess(process, 1);
            allEnded = false;
        }
        ::CloseHandle(process);
    }
    return Verdict(allEnded, Utf8(image) + " did not end after its window closed (ended by force)");
}

bool RegistryKeyExists(const std::wstring& name)
{
    struct CRoot {
        const wchar_t* m_pName;
        HKEY m_hKey;
    };
    static const CRoot roots[] = {
        {L"HKLM\\", HKEY_LOCAL_MACHINE}, {L"HKCR\\", HKEY_CLASSES_ROOT}, {L"HKCU\\", HKEY_CURRENT_USER}};
    for (const CRoot& root : roots) {
        const size_t n = std::wcslen(root.m_pName);
        if (name.compare(0, n, root.m_pName) != 0)
            continue;
        HKEY key = nullptr;
        if (::RegOpenKeyExW(root.m_hKey, name.c_str() + n, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }
    return false;
}

bool IsRegistryName(const std::wstring& name)
{
    return name.compare(0, 5, L"HKLM\\") == 0 || name.compare(0, 5, L"HKCR\\") == 0 ||
           name.compare(0, 5, L"HKCU\\") == 0;
}

int Presence(bool wanted, wchar_t** argv, int from, int to)
{
    bool asExpected = true;
    for (int i = from; i < to; ++i) {
        const std::wstring name = argv[i];
        const bool exists = IsRegistryName(name) ? RegistryKeyExists(name)
                                                 : ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
        Print("   " + Utf8(name) + (exists ? ": present\n" : ": absent\n"));
        asExpected = asExpected && exists == wanted;
    }
    return Verdict(asExpected, wanted ? "something named is missing" : "something named is still there");
}

int Usage()
{
    Print("usage: DemoCheck.exe show FILE [LINES] | wait FILE [TEXT] | started TOOL.exe TAIL |\n"
          "       calls FILE [TOOL=TEXT]... | exit N PROGRAM [ARGUMENT]... | close IMAGE |\n"
          "       present PATH... | absent PATH...\n");
    return USAGE;
}

int Run(int argc, wchar_t** argv)
{
    if (argc < 3)
        return Usage();
    const std::wstring command = argv[1];
    if (command == L"show" && argc <= 4)
        return Show(argv[2], argc == 4 ? std::wcstoul(argv[3], nullptr, 10) : 5);
    if (command == L"wait" && argc <= 4)
        return Wait(argv[2], argc == 4 ? Utf8(argv[3]) : std::string());
    if (command == L"started" && argc == 4)
        return Started(argv[2], Utf8(argv[3]));
    if (command == L"calls") {
        std::vector<std::string> expected;
        for (int i = 3; i < argc; ++i)
            expected.push_back(Utf8(argv[i]));
        return Calls(argv[2], expected);
    }
    if (command == L"exit" && argc >= 4)
        return Exit(std::wcstoul(argv[2], nullptr, 10), argv, 3, argc);
    if (command == L"close" && argc == 3)
        return Close(argv[2]);
    if (command == L"present" || command == L"absent")
        return Presence(command == L"present", argv, 2, argc);
    return Usage();
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv)
        return USAGE;
    const int rc = Run(argc, argv);
    ::LocalFree(argv);
    return rc;
}
