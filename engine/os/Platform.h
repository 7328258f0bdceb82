// The engine's platform layer: the few operating-system services the engine
// logic needs, with one implementation for Win32 (win32/Platform.cpp) and one
// for POSIX systems (posix/Platform.cpp). Internal to the engine.
//
// Threads: every function here may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tesvia {
namespace os {

// '\\' on Windows, '/' elsewhere: the separator of the folders the engine builds.
extern const char kPathSeparator;
// Suffix the module loader appends to a module name: ".dll" or ".so".
extern const char* const kModuleSuffix;

// Full path of the executable of this process, as the system reports it.
// Read from the system once per process (again only while it has failed).
std::string ProgramPath();

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime Now();

// The calling thread's number as the system gives it (what a debugger and
// the system's tools show).
uint64_t CurrentThreadId();

// At most `maxBytes` leading bytes of 8-bit text in the host's code page,
// as UTF-8, never cutting a character in two: converted from the ANSI code
// page on Windows, passed through unchanged elsewhere (where the host's text
// is UTF-8 already). `cut` tells whether anything of the text was left out.
std::string TextToUtf8(const std::string& text, size_t maxBytes, bool& cut);

bool PathExists(const std::string& path);
// Creates every missing folder on the path up to its last separator (the
// part after it is a file name). True when the folders exist afterwards.
bool MakeFoldersForPath(const std::string& path);
// The same for the part of `path` after `base` only (which ends with a
// separator): `base` and the folders above it are never made, so this fails
// when `base` is gone.
bool MakeFoldersBelow(const std::string& base, const std::string& path);

// A hint that folders came or went in `folder` or in its sub-folder `child`
// (which may come and go itself). Asking costs no file-system query. Only a
// hint: it may report changes that made no difference, and a system may
// miss some (Wine's change handles miss removals); the creation of a folder
// is reported to the first Pending, WaitPending or Changed that starts after
// it. Changed is for one thread at a time; the owner serialises it.
class CFolderWatch {
public:
    CFolderWatch();
    ~CFolderWatch();
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // False when the system cannot watch `folder` (then Pending and Changed
    // are always true).
    bool Start(const std::string& folder, const std::string& child);
    // True when a change is waiting to be taken by Changed; takes nothing.
    // Any thread, at the same time as Changed.
    bool Pending() const;
    // Blocks until a change is waiting to be taken by Changed (true), or
    // returns false at once when the watch cannot report changes (never
    // started, or broken). Takes nothing, so it returns at once again until
    // Changed has taken the change. One thread, at the same time as Changed;
    // the watch must outlive the wait (its owner keeps it for the process).
    bool WaitPending();
    // True when something changed since the last call, or since Start.
    bool Changed();

private:
    struct CState;
    CState* m_pState;
};

// Module libraries. Load and look-up failures fill `reason` with the
// system's message text for the failure (as the system gives it, normally
// ending with a line break), or leave it empty when the system has none.
// Modules are never unloaded by the engine.
//
// `fileName` is a plain file name or a relative path of folder steps ('\'
// or '/' between them) that the caller has checked: no drive, root, share,
// device or stream. A plain name is found only in the program's folder, then
// in the system's folder: on Windows the system folder and the folders the
// host added with AddDllDirectory; elsewhere /usr/lib and /lib. A relative
// path is loaded only from below the program's folder. Never from the
// current directory, PATH or the loader's own search (LD_LIBRARY_PATH).
void* LoadModule(const std::string& fileName, std::string& reason);
void* FindExport(void* module, const std::string& name, std::string& reason);

// The host window (CFlexCall::m_pDlg): an HWND on Windows, an IHostWindow*
// elsewhere. Both return false when no window took the message (a null or
// destroyed window, a full queue); the pointers in the parameters then stay
// the caller's to free. On true the receiving window owns what the message
// hands over.
// Sends and waits until the window's thread has handled the message.
bool SendHostMessage(void* window, unsigned msg, uintptr_t wParam, intptr_t lParam);
// Queues the message for the window's thread and returns at once.
bool PostHostMessage(void* window, unsigned msg, uintptr_t wParam, intptr_t lParam);
// True when the calling thread is the one that handles the window's
// messages; false for a null or destroyed window.
bool OnHostWindowThread(void* window);

// Keeps the engine library loaded until the process ends, whatever its host
// unloads: for a thread of the engine's that never ends. False when the
// system refused.
bool KeepEngineLoaded();

// A C host's window as the engine's C interface describes it: functions and
// their user data, read here through this same layout.
struct CHostWindowCalls {
    intptr_t (*m_pfnSend)(void* userData, unsigned msg, uintptr_t wParam, intptr_t lParam);
    int (*m_pfnPost)(void* userData, unsigned msg, uintptr_t wParam, intptr_t lParam);
    int (*m_pfnIsWindowThread)(void* userData);
    void* m_pUserData;
};
// What CFlexCall::Init takes for the window a C host names: the HWND itself
// on Windows; elsewhere `window` is a CHostWindowCalls, copied into a host
// window that lives for the rest of the process (workers may still hold the
// previous one while a later Init replaces it). Null stays null.
void* WindowOfCHost(void* window);

// Process start-up and shut-down of the engine library: COM for the loading
// thread on Windows; nothing elsewhere.
void ModuleStartup();
void ModuleShutdown(bool processExit);

} // namespace os
} // namespace tesvia
