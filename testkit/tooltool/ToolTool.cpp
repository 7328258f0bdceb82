// Records its own command line, byte for byte as the system hands it over,
// into "<own full path>.cmdline" (for example TesviaSync.exe.cmdline). Then,
// if the environment it inherited names an event in TESVIA_TOOLTOOL_EVENT,
// it sets that event, so the test that caused the start knows the record is
// complete without waiting on a process it has no handle of.
#include <windows.h>

#include <string>

int main()
{
    const char* pszCommandLine = ::GetCommandLineA();
    char szSelf[MAX_PATH * 4] = {0};
    const DWORD n = ::GetModuleFileNameA(nullptr, szSelf, sizeof szSelf);
    if (n == 0 || n >= sizeof szSelf)
        return 2;
    const std::string record = std::string(szSelf, n) + ".cmdline";
    HANDLE h = ::CreateFileA(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    const DWORD cb = static_cast<DWORD>(lstrlenA(pszCommandLine));
    DWORD written = 0;
    const BOOL ok = ::WriteFile(h, pszCommandLine, cb, &written, nullptr) && written == cb;
    ::CloseHandle(h);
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
