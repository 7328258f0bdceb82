#include "SuiteCommand.h"

#include "ComOwners.h"
#include "ComRegText.h"

#include <climits>

const wchar_t* const CSuiteCommand::m_szInstallKey = L"Software\\Tesvia";
const wchar_t* const CSuiteCommand::m_szPathValue = L"Path";
const wchar_t* const CSuiteCommand::m_szLibraryName = L"\\TesviaPublicFunc.dll";
const char* const CSuiteCommand::m_szExportName = "PostTesviaMessageCallByCPP";

namespace {

// The suite library's export, default (cdecl) calling convention.
typedef int (*PostTesviaMessageCallByCPPFn)(const char* tool, const char* command, int mode);

// Once the install folder has been entered, every way out of the call, an
// exception included, leaves the system directory current: callers rely on
// finding it there, whatever the suite library did.
class CSystemDirectoryOnExit
{
public:
    CSystemDirectoryOnExit() = default;
    CSystemDirectoryOnExit(const CSystemDirectoryOnExit&) = delete;
    CSystemDirectoryOnExit& operator=(const CSystemDirectoryOnExit&) = delete;
    ~CSystemDirectoryOnExit()
    {
        wchar_t system[MAX_PATH + 1] = {0};
        const UINT n = GetSystemDirectoryW(system, MAX_PATH + 1);
        if (n > 0 && n <= MAX_PATH)
            SetCurrentDirectoryW(system);
    }
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Reads "Path" as UTF-16, so a folder whose name the ANSI code page cannot
// hold is never turned into another one. False when the key or the value is
// missing, is no string or is empty; the text ends at its first zero.
bool ReadInstallFolder(std::wstring& folder)
{
    if (comkit::ReadRegistryText(HKEY_LOCAL_MACHINE, CSuiteCommand::m_szInstallKey, CSuiteCommand::m_szPathValue,
                                 CSuiteCommand::m_samView, folder) != ERROR_SUCCESS)
        return false;
    // An empty folder would make the library path "\TesviaPublicFunc.dll",
    // the root of whatever drive is current: never load from there.
    return !folder.empty();
}

} // namespace

bool CSuiteCommand::IsFullPath(const std::wstring& folder)
{
    if (folder.size() >= 3 && ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z'))
        && folder[1] == L':' && IsSeparator(folder[2]))
        return true;
    return folder.size() >= 3 && IsSeparator(folder[0]) && IsSeparator(folder[1]) && !IsSeparator(folder[2]);
}

bool CSuiteCommand::ToAnsi(BSTR command, std::string& text)
{
    text.clear();
    const UINT length = SysStringLen(command);
    if (length == 0)
        return true;
    if (length > static_cast<UINT>(INT_MAX))
        return false;
    const int wide = static_cast<int>(length);
    // Code pages such as UTF-8 refuse the no-best-fit flag; they have no
    // best-fit table to avoid, so they convert without it.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int bytes = WideCharToMultiByte(CP_ACP, flags, command, wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        bytes = WideCharToMultiByte(CP_ACP, flags, command, wide, nullptr, 0, nullptr, nullptr);
    }
    if (bytes <= 0)
        return false;
    text.resize(static_cast<size_t>(bytes));
    if (WideCharToMultiByte(CP_ACP, flags, command, wide, &text[0], bytes, nullptr, nullptr) != bytes) {
        text.clear();
        return false;
    }
    return true;
}

HRESULT CSuiteCommand::Post(const char* tool, BSTR command)
{
    std::wstring folder;
    if (!ReadInstallFolder(folder) || !IsFullPath(folder))
        return S_FALSE;
    // The installer writes the folder with a trailing separator, since its
    // folder properties always end in one; the library name brings its own.
    const size_t joinLength = IsSeparator(folder.back()) ? folder.size() - 1 : folder.size();
    const std::wstring library = folder.substr(0, joinLength) + m_szLibraryName;
    if (library.size() + 1 > m_uPathLimit)
        return S_FALSE;

    CSystemDirectoryOnExit leaveInSystemDirectory;
    // The suite library finds its own companions through the current
    // directory, so the install folder is current while it loads and runs.
    SetCurrentDirectoryW(folder.c_str());

    HMODULE suite = LoadLibraryW(library.c_str());
    if (!suite)
        return S_FALSE;
    // The library stays loaded: the suite may keep state or threads in it
    // between commands, and a later call finds it already loaded.
    PostTesviaMessageCallByCPPFn post =
        reinterpret_cast<PostTesviaMessageCallByCPPFn>(GetProcAddress(suite, m_szExportName));
    if (!post)
        return S_OK;

    if (!command) {
        post(tool, nullptr, m_iMode);
        return S_OK;
    }
    std::string text;
    if (!ToAnsi(command, text))
        return S_FALSE;
    post(tool, text.c_str(), m_iMode);
    return S_OK;
}
