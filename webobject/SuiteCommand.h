// Hands one command of a web page to the installed suite: finds the install
// folder in HKLM "Software\Tesvia" value "Path", loads TesviaPublicFunc.dll
// from it and calls its export PostTesviaMessageCallByCPP(tool, command, 2).
//
// The suite library exists only as a 32-bit DLL. Post has two halves of the
// same contract: SuiteCall.cpp makes the call in the calling process (the
// 32-bit object and TesviaBarXCall.exe, the 32-bit call helper);
// SuiteRelay.cpp, in the 64-bit object, hands tool and command to the helper
// beside the object's own module and waits for its end.
//
// Threads: any. The steps share no data, but where the library is called
// they set the process's current directory (a process-wide value), so
// concurrent calls see it change.
// Ownership: the command stays the caller's; the suite library, once
// loaded, stays loaded for the life of the process that loaded it (the
// helper lives for one call).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

class CSuiteCommand
{
public:
    // S_OK once the install folder's library was found (the export called if
    // present); S_FALSE when the install folder cannot be read, is no full
    // path or does not fit beside the library name (nothing else done), when
    // the library does not load, or when the command has no ANSI form
    // (nothing passed on). After any call that went as far as entering the
    // install folder, the current directory of the process that called the
    // library is the system directory; the 64-bit object leaves its own
    // process's current directory alone. Through the helper, S_FALSE also
    // when the helper is missing, does not start or ends in any other way
    // than with one of the two answers.
    // May throw std::bad_alloc; the COM layer turns it into E_OUTOFMEMORY.
    static HRESULT Post(const char* tool, BSTR command);

    // The command's text in the system's ANSI code page. Characters the code
    // page lacks become its default character; no best-fit look-alikes, so a
    // full-width quote never turns into a real one. False when the system
    // cannot convert it.
    static bool ToAnsi(BSTR command, std::string& text);

    // True for a folder named from a drive's root ("C:\..." or "C:/...") or
    // a UNC name ("\\server\share..."). A relative, drive-relative ("C:x")
    // or root-relative ("\x") folder depends on the caller's current
    // directory, so it names no fixed place to load a library from.
    static bool IsFullPath(const std::wstring& folder);
    static bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

    static const wchar_t* const m_szInstallKey;   // "Software\Tesvia", below HKLM
    // The registry view both values are read from: the 32-bit one, in both
    // builds. The suite around the object is 32-bit and keeps its key there,
    // so both objects share one allow-list and one install folder. A 32-bit
    // process sees that view as its own (the flag stays off in its build).
    static const REGSAM m_samView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : 0;
    static const wchar_t* const m_szPathValue;    // "Path"
    static const wchar_t* const m_szLibraryName;  // "\TesviaPublicFunc.dll"
    static const char* const m_szExportName;      // "PostTesviaMessageCallByCPP"
    static const int m_iMode = 2;
    static const size_t m_uPathLimit = MAX_PATH;  // characters of the library path, terminator included
    static const wchar_t* const m_szHelperName;   // "\TesviaBarXCall.exe", beside the 64-bit object

    // The exit codes of the call helper: its Post answered S_OK or S_FALSE,
    // its input was no single message, or Post ran out of memory.
    enum HelperExit : DWORD { HELPER_OK = 0, HELPER_FALSE = 1, HELPER_BAD_MESSAGE = 2, HELPER_OUT_OF_MEMORY = 3 };
};
