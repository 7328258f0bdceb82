// The direct half of CSuiteCommand::Post: the call into the suite library
// in this process (the 32-bit object and the 32-bit call helper).
#include "SuiteCommand.h"

#include "ComRegText.h"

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

HRESULT CSuiteCommand::Post(const char* tool, BSTR command)
{
    std::wstring folder;
    if (!ReadInstallFolder(folder) || !IsFullPath(folder))
        return S_FALSE;
    // The installer writes the folder with a trailing separator, since its
    // folder properties always end in one; the library name brings its own.
    const size_t joinLength = CSuiteCommand::IsSeparator(folder.back()) ? folder.size() - 1 : folder.size();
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
