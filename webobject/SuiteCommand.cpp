#include "SuiteCommand.h"

#include <climits>

const wchar_t* const CSuiteCommand::m_szInstallKey = L"Software\\Tesvia";
const wchar_t* const CSuiteCommand::m_szPathValue = L"Path";
const wchar_t* const CSuiteCommand::m_szLibraryName = L"\\TesviaPublicFunc.dll";
const char* const CSuiteCommand::m_szExportName = "PostTesviaMessageCallByCPP";
const wchar_t* const CSuiteCommand::m_szHelperName = L"\\TesviaBarXCall.exe";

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
