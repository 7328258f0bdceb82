// The registry writer of the COM kit: a parsed registry script registered
// or removed, key by key, and the scripts carried as resources.
#include "ComRegistrar.h"

#include "ComModule.h"
#include "ComObject.h"
#include "ComOwners.h"
#include "RegScript.h"

#include <vector>

namespace comkit {

namespace {

using regscript::CEntry;
using regscript::CRoot;

// Turns a registry error code into an HRESULT; for example, 5 (access denied) becomes 0x80070005.
HRESULT FromWin32(LONG l) { return l == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(l)); }

// True for the codes that mean the key or value is not there, which the removal code treats as
// already done.
bool IsMissing(LONG l) { return l == ERROR_FILE_NOT_FOUND || l == ERROR_PATH_NOT_FOUND; }

// Writes one key with its default value, named values and subkeys, stopping at the first error.
// What has been written by then stays; Run does the undoing.
HRESULT RegisterKey(HKEY hParent, const CEntry& e)
{
    // ForceRemove empties the key before it is filled again, so nothing from an earlier
    // registration survives in it. A key that does not exist yet is no error here.
    if (e.m_bForceRemove) {
        const LONG l = DeleteKeyTree(hParent, e.m_strName.c_str());
        if (l != ERROR_SUCCESS)
            return FromWin32(l);
    }
    CRegKey key;
    LONG l = key.Create(hParent, e.m_strName.c_str());
    if (l != ERROR_SUCCESS)
        return FromWin32(l);
    // A null name addresses the key's default value. Without data in the script, an existing
    // default value is left alone.
    if (e.m_bHasData && (l = key.SetString(nullptr, e.m_strData.c_str())) != ERROR_SUCCESS)
        return FromWin32(l);
    for (const CEntry& child : e.m_vChildren) {
        if (child.m_bValue) {
            l = key.SetString(child.m_strName.c_str(), child.m_strData.c_str());
            if (l != ERROR_SUCCESS)
                return FromWin32(l);
        } else {
            const HRESULT hr = RegisterKey(key.Get(), child);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Keeps the first real failure and ignores later ones, so that unregistering can carry on and
// still report what went wrong.
void Note(HRESULT& hrFirst, LONG l)
{
    if (l != ERROR_SUCCESS && !IsMissing(l) && SUCCEEDED(hrFirst))
        hrFirst = FromWin32(l);
}

// Removes what one entry describes, children before parent, since the system refuses to delete a
// key that has subkeys. Errors go to hrFirst instead of ending the walk.
void UnregisterKey(HKEY hParent, const CEntry& e, HRESULT& hrFirst)
{
    // A ForceRemove key belongs to the script as a whole, so its entire tree goes, including
    // subkeys the script does not list.
    if (e.m_bForceRemove) {
        Note(hrFirst, DeleteKeyTree(hParent, e.m_strName.c_str()));
        return;
    }
    CRegKey key;
    LONG l = key.Open(hParent, e.m_strName.c_str(), KEY_READ | KEY_WRITE);
    if (l != ERROR_SUCCESS) {
        Note(hrFirst, l);
        return;
    }
    for (const CEntry& child : e.m_vChildren) {
        if (child.m_bValue)
            Note(hrFirst, ::RegDeleteValueW(key.Get(), child.m_strName.c_str()));
        else
            UnregisterKey(key.Get(), child, hrFirst);
    }
    // Tested after the children are handled: the NoRemove key itself stays, as suits a shared key
    // such as CLSID, but the script's items below it are still removed.
    if (e.m_bNoRemove)
        return;
    // Counts the subkeys left after the script's own are gone. If another program added one, the
    // count is 1 and the key stays; at 0 it is deleted, along with any values still in it.
    DWORD cSubKeys = 0;
    l = ::RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr);
    // Closed before the deletion, because a registry key deleted while a handle is open goes away
    // only when the last handle is closed.
    key.Close();
    if (l != ERROR_SUCCESS) {
        Note(hrFirst, l);
        return;
    }
    if (cSubKeys == 0)
        Note(hrFirst, ::RegDeleteKeyW(hParent, e.m_strName.c_str()));
}

// Works through every root and key even after errors, and returns the first failure or S_OK.
HRESULT Unregister(const std::vector<CRoot>& vRoots)
{
    HRESULT hrFirst = S_OK;
    for (const CRoot& root : vRoots)
        for (const CEntry& e : root.m_vKeys)
            UnregisterKey(root.m_hRoot, e, hrFirst);
    return hrFirst;
}

} // namespace

// Deletes a key and everything below it, depth first; a key that is already missing counts as
// success. It stops at the first other error, which may leave part of the tree deleted.
LONG DeleteKeyTree(HKEY hParent, const wchar_t* pszSub) noexcept
{
    try {
        CRegKey key;
        LONG l = key.Open(hParent, pszSub, KEY_READ | KEY_WRITE);
        if (IsMissing(l))
            return ERROR_SUCCESS;
        if (l != ERROR_SUCCESS)
            return l;
        // Collect the names first: deleting while enumerating shifts the
        // indexes.
        std::vector<std::wstring> vNames;
        // Registry key names have at most 255 characters, so 256 leaves room for the terminating
        // zero.
        wchar_t szName[256];
        for (DWORD i = 0;; ++i) {
            // Set anew on each pass: the call takes the buffer size in cch and overwrites it with
            // the length of the name.
            DWORD cch = 256;
            l = ::RegEnumKeyExW(key.Get(), i, szName, &cch, nullptr, nullptr, nullptr, nullptr);
            if (l == ERROR_NO_MORE_ITEMS)
                break;
            if (l != ERROR_SUCCESS)
                return l;
            vNames.emplace_back(szName, cch);
        }
        for (const std::wstring& name : vNames) {
            l = DeleteKeyTree(key.Get(), name.c_str());
            if (l != ERROR_SUCCESS)
                return l;
        }
        key.Close();
        l = ::RegDeleteKeyW(hParent, pszSub);
        // The key may have vanished since it was opened; the result is the one wanted, so this is
        // a success too.
        return IsMissing(l) ? ERROR_SUCCESS : l;
    } catch (...) {
        return ERROR_OUTOFMEMORY;
    }
}

// Converts the name from the ANSI code page, unlike the narrow members of CRegistrar, which take
// UTF-8, and passes it to the wide version.
LONG DeleteKeyTree(HKEY hParent, const char* pszSub) noexcept
{
    try {
        // Length -1 makes the call include the terminating zero in its count, so the buffer below
        // is already terminated.
        const int cch = ::MultiByteToWideChar(CP_ACP, 0, pszSub, -1, nullptr, 0);
        if (cch <= 0)
            return ERROR_INVALID_PARAMETER;
        std::vector<wchar_t> wide(static_cast<std::size_t>(cch));
        if (::MultiByteToWideChar(CP_ACP, 0, pszSub, -1, wide.data(), cch) != cch)
            return ERROR_INVALID_PARAMETER;
        return DeleteKeyTree(hParent, wide.data());
    } catch (...) {
        return ERROR_OUTOFMEMORY;
    }
}

// Names are given without percent signs and matched case-sensitively. Adding a name again replaces
// its value.
void CRegistrar::AddReplacement(const std::wstring& strName, const std::wstring& strValue)
{
    m_mReplacements[strName] = strValue;
}

bool CRegistrar::AddReplacement(const std::string& strName, const std::string& strValue)
{
    std::wstring name, value;
    if (!regscript::FromUtf8(strName, name) || !regscript::FromUtf8(strValue, value))
        return false;
    AddReplacement(name, value);
    return true;
}

HRESULT CRegistrar::Register(const std::wstring& strScript) noexcept { return Run(strScript, true); }

HRESULT CRegistrar::Unregister(const std::wstring& strScript) noexcept { return Run(strScript, false); }

HRESULT CRegistrar::Register(const std::string& strScript) noexcept { return RunUtf8(strScript, true); }

HRESULT CRegistrar::Unregister(const std::string& strScript) noexcept { return RunUtf8(strScript, false); }

HRESULT CRegistrar::RegisterResource(HMODULE hModule, UINT uId) noexcept { return RunResource(hModule, uId, true); }

HRESULT CRegistrar::UnregisterResource(HMODULE hModule, UINT uId) noexcept
{
    return RunResource(hModule, uId, false);
}

HRESULT CRegistrar::Run(const std::wstring& strScript, bool bRegister) noexcept
{
    return ComGuard([&]() -> HRESULT {
        std::vector<CRoot> vRoots;
        if (!regscript::Parse(strScript, m_mReplacements, vRoots))
            return kScriptSyntaxError;
        if (!bRegister)
            return comkit::Unregister(vRoots);
        for (const CRoot& root : vRoots) {
            for (const CEntry& e : root.m_vKeys) {
                const HRESULT hr = RegisterKey(root.m_hRoot, e);
                if (FAILED(hr)) {
                    comkit::Unregister(vRoots);
                    return hr;
                }
            }
        }
        return S_OK;
    });
}

HRESULT CRegistrar::RunUtf8(const std::string& strScript, bool bRegister) noexcept
{
    return ComGuard([&]() -> HRESULT {
        std::wstring script;
        return regscript::FromUtf8(strScript, script) ? Run(script, bRegister) : kScriptSyntaxError;
    });
}

HRESULT CRegistrar::RunResource(HMODULE hModule, UINT uId, bool bRegister) noexcept
{
    return ComGuard([&]() -> HRESULT {
        std::wstring script;
        const HRESULT hr = LoadRegistryScript(hModule, uId, script);
        return FAILED(hr) ? hr : Run(script, bRegister);
    });
}

HRESULT LoadRegistryScript(HMODULE hModule, UINT uId, std::wstring& strOut) noexcept
{
    return ComGuard([&]() -> HRESULT {
        HRSRC hRes = ::FindResourceA(hModule, MAKEINTRESOURCEA(uId), "REGISTRY");
        if (!hRes)
            return HRESULT_FROM_WIN32(::GetLastError());
        const DWORD cb = ::SizeofResource(hModule, hRes);
        HGLOBAL hData = ::LoadResource(hModule, hRes);
        const char* p = hData ? static_cast<const char*>(::LockResource(hData)) : nullptr;
        if (!p)
            return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
        std::string s(p, cb);
        if (s.compare(0, 3, "\xEF\xBB\xBF") == 0)
            s.erase(0, 3);
        const std::string::size_type nul = s.find('\0');
        if (nul != std::string::npos)
            s.resize(nul);
        std::wstring text;
        if (!regscript::FromUtf8(s, text))
            return kScriptSyntaxError;
        strOut = std::move(text);
        return S_OK;
    });
}

// Runs the module's own script with %MODULE% standing for its full path. Registering and
// unregistering need the same replacement, since an unknown name is a syntax error either way.
HRESULT UpdateRegistryFromResource(UINT uId, bool bRegister) noexcept
{
    return ComGuard([&]() -> HRESULT {
        // Wide from the system to the registry: through the ANSI call a
        // folder named with a full-width '#' would be written as the real
        // '#', another folder that COM would then load from.
        const std::wstring path = CComModule::PathW();
        if (path.empty())
            return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        CRegistrar reg;
        reg.AddReplacement(L"MODULE", path);
        return bRegister ? reg.RegisterResource(CComModule::Instance(), uId)
                         : reg.UnregisterResource(CComModule::Instance(), uId);
    });
}

} // namespace comkit
