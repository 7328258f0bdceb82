// Registration of an in-process server: the registry script carried as a
// "REGISTRY" resource, and the type library carried as type library 1.
//
// Script grammar (the subset our servers use; keywords and roots are not
// case-sensitive, quoted names never are keywords):
//
//   script := root*
//   root   := ('HKCR' | 'HKEY_CLASSES_ROOT' | 'HKLM' | 'HKEY_LOCAL_MACHINE'
//              | 'HKCU' | 'HKEY_CURRENT_USER') '{' key* '}'
//   key    := ['ForceRemove' | 'NoRemove'] name ['=' 's' text] ['{' item* '}']
//   item   := key | 'val' name '=' 's' text   (a key named val is quoted)
//
// A name or text is a bare word (no blanks, braces, '=' or quote; a braced
// GUID such as {F1B93542-87C3-4850-A4A8-750D55709A8A} is one word too) or a
// quoted string in single quotes, where '' stands for one quote. %NAME% in a
// word or string is replaced by the value given for NAME; %% stands for one
// '%'. An unknown %NAME% is a syntax error. The whole script is parsed
// before the registry is touched, so a faulty script changes nothing.
//
// Registration creates (or opens) every key, sets the default value and the
// 'val' values as REG_SZ (terminating zero counted) and first deletes a
// ForceRemove key with everything below it. If a step fails, what the script
// registered is removed again and the failure is returned.
//
// Removal deletes a ForceRemove key with everything below it; for a plain
// key it removes the listed items and then the key itself unless subkeys of
// someone else remain below it; a NoRemove key stays and only its listed
// items are removed. Missing keys and values are not errors. Removal goes on
// past a failure and returns the first one.
//
// Threads: a CRegistrar is used by one thread at a time.
#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace comkit {

// The result for a script that does not follow the grammar.
const HRESULT kScriptSyntaxError = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

class CRegistrar {
public:
    // Adds or replaces the text for %strName%.
    void AddReplacement(const std::wstring& strName, const std::wstring& strValue);
    // The same with UTF-8 texts; false (nothing added) for bytes that are
    // no UTF-8.
    bool AddReplacement(const std::string& strName, const std::string& strValue);

    // Scripts are text of any characters; the narrow forms take UTF-8 (a
    // script that is no UTF-8 is a syntax error). Key names, value names and
    // texts reach the registry as written, never through the ANSI code page.
    HRESULT Register(const std::wstring& strScript) noexcept;
    HRESULT Unregister(const std::wstring& strScript) noexcept;
    HRESULT Register(const std::string& strScript) noexcept;
    HRESULT Unregister(const std::string& strScript) noexcept;

    // The same, for the script in resource (type "REGISTRY", id uId) of
    // hModule.
    HRESULT RegisterResource(HMODULE hModule, UINT uId) noexcept;
    HRESULT UnregisterResource(HMODULE hModule, UINT uId) noexcept;

private:
    HRESULT Run(const std::wstring& strScript, bool bRegister) noexcept;
    HRESULT RunUtf8(const std::string& strScript, bool bRegister) noexcept;
    HRESULT RunResource(HMODULE hModule, UINT uId, bool bRegister) noexcept;

    std::map<std::wstring, std::wstring> m_mReplacements;
};

// Reads the script of resource (type "REGISTRY", id uId) of hModule: UTF-8,
// a leading byte-order mark dropped, ending at the first zero byte.
HRESULT LoadRegistryScript(HMODULE hModule, UINT uId, std::wstring& strOut) noexcept;

// Runs the module's script uId with %MODULE% set to the module's full path,
// read as UTF-16.
HRESULT UpdateRegistryFromResource(UINT uId, bool bRegister) noexcept;

// Registers or unregisters the module's own type library. Unregistering a
// library that is not registered succeeds.
HRESULT RegisterModuleTypeLib() noexcept;
HRESULT UnregisterModuleTypeLib() noexcept;

// The braced 38-character text of a GUID, upper-case hex. Throws
// std::bad_alloc.
std::string GuidText(REFGUID g);

// Deletes hParent\pszSub with every key below it; a missing key is success.
LONG DeleteKeyTree(HKEY hParent, const wchar_t* pszSub) noexcept;
// The same for a name in the ANSI code page.
LONG DeleteKeyTree(HKEY hParent, const char* pszSub) noexcept;

} // namespace comkit
