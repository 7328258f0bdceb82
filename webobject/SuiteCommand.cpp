#include "SuiteCommand.h"

#include "ComOwners.h"

#include <climits>
#include <cstring>

const char* const CSuiteCommand::m_szInstallKey = "Software\\Tesvia";
const char* const CSuiteCommand::m_szPathValue = "Path";
const char* const CSuiteCommand::m_szLibraryName = "\\TesviaPublicFunc.dll";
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
        char system[MAX_PATH + 1] = {0};
        UINT n = GetSystemDirectoryA(system, sizeof system);
        if (n > 0 && n < sizeof system)
            SetCurrentDirectoryA(system);
    }
};

// Reads "Path" into folder (zeroed, m_dwPathBuffer bytes). False when the
// key or the value is missing, is no string, is empty or is longer than the
// buffer.
bool ReadInstallFolder(char* folder)
{
    comkit::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, CSuiteCommand::m_szInstallKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = CSuiteCommand::m_dwPathBuffer;
    LONG rc = RegQueryValueExA(key.Get(), CSuiteCommand::m_szPathValue, nullptr, &type,
                               reinterpret_cast<BYTE*>(folder), &size);
    key.Close();
    // An empty folder would make the library path "\TesviaPublicFunc.dll",
    // the root of whatever drive is current: never load from there.
    return rc == ERROR_SUCCESS && type == REG_SZ && folder[0] != '\0';
}

// The length of folder without one trailing '\\' or '/'. The installer
// writes the folder with a trailing separator, since its folder properties
// always end in one; the library name brings its own. The characters are
// walked from the start, so the second byte of a double-byte character of
// the ANSI code page (which may be 0x5C) is never taken for a separator.
size_t WithoutTrailingSeparator(const char* folder, size_t length)
{
    size_t last = length;
    for (size_t i = 0; i < length; i += IsDBCSLeadByte(static_cast<BYTE>(folder[i])) ? 2 : 1)
        last = i;
    if (last + 1 == length && (folder[last] == '\\' || folder[last] == '/'))
        return length - 1;
    return length;
}

} // namespace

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
    char folder[m_dwPathBuffer] = {0};
    if (!ReadInstallFolder(folder))
        return S_FALSE;

    // A value that fills the whole buffer carries no terminating zero.
    const size_t folderLength = strnlen(folder, sizeof folder);
    const size_t joinLength = WithoutTrailingSeparator(folder, folderLength);
    const size_t nameLength = strlen(m_szLibraryName);
    if (joinLength + nameLength + 1 > sizeof folder)
        return S_FALSE;
    char library[m_dwPathBuffer] = {0};
    memcpy(library, folder, joinLength);
    memcpy(library + joinLength, m_szLibraryName, nameLength + 1);

    CSystemDirectoryOnExit leaveInSystemDirectory;
    // The suite library finds its own companions through the current
    // directory, so the install folder is current while it loads and runs.
    SetCurrentDirectoryA(folder);

    HMODULE suite = LoadLibraryA(library);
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
