// Hands one command of a web page to the installed suite: finds the install
// folder in HKLM "Software\Tesvia" value "Path", loads TesviaPublicFunc.dll
// from it and calls its export PostTesviaMessageCallByCPP(tool, command, 2).
//
// Threads: any. The steps share no data, but they set the process's current
// directory (a process-wide value), so concurrent calls see it change.
// Ownership: the command stays the caller's; the suite library, once
// loaded, stays loaded for the life of the process.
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
    // install folder, the current directory is the system directory.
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

    static const wchar_t* const m_szInstallKey;   // "Software\Tesvia", below HKLM
    // The registry view both values are read from: the process's own.
    static const REGSAM m_samView = 0;
    static const wchar_t* const m_szPathValue;    // "Path"
    static const wchar_t* const m_szLibraryName;  // "\TesviaPublicFunc.dll"
    static const char* const m_szExportName;      // "PostTesviaMessageCallByCPP"
    static const int m_iMode = 2;
    static const size_t m_uPathLimit = MAX_PATH;  // characters of the library path, terminator included
};
