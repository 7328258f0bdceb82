// Hardware faults through the process's unhandled-exception filter, which
// notes the fault and then hands it to the filter that was there before.
#include "../Platform.h"

#include <windows.h>

namespace tesvia {
namespace os {

namespace {

FaultNote g_pNote = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER g_pPrevious = nullptr;

struct CNamed {
    DWORD m_dwCode;
    const char* m_pName;
};
const CNamed kNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_IN_PAGE_ERROR, "in-page error"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "integer overflow"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "misaligned data"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "array bounds exceeded"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "floating-point division by zero"},
    {EXCEPTION_FLT_INVALID_OPERATION, "invalid floating-point operation"},
    {EXCEPTION_FLT_OVERFLOW, "floating-point overflow"},
};

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info)
{
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    // Error codes only: a C++ exception that nothing caught travels with a
    // code of its own (0x20474343 on x86_64, 0xE06D7363 from MSVC code).
    if (g_pNote && (code & 0xF0000000u) == 0xC0000000u) {
        const char* name = "fault";
        for (const CNamed& named : kNames) {
            if (named.m_dwCode == code)
                name = named.m_pName;
        }
        g_pNote(code, name);
    }
    return g_pPrevious ? g_pPrevious(info) : EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void WatchFaults(FaultNote note)
{
    g_pNote = note;
    g_pPrevious = SetUnhandledExceptionFilter(OnUnhandled);
}

LocalTime NowInFault() { return Now(); }

bool AppendInFault(const char* folder, const char* path, const char* bytes, size_t size)
{
    CreateDirectoryA(folder, nullptr);
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return ok && written == size;
}

} // namespace os
} // namespace tesvia
