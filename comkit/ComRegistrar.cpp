/*
 * Registers and unregisters COM classes and type libraries from a text script that names registry
 * keys and values. Script text, given directly or loaded from a REGISTRY resource, is cut into
 * tokens with its %NAME% replacements filled in, parsed into trees of entries, and only then
 * applied to the registry, so a syntax error leaves the registry untouched. Registration stops at
 * the first failure and undoes the script; unregistration goes on past failures and reports the
 * first. Replacements must be added before a script is run, because they are expanded while it is
 * tokenized.
 */
#include "ComRegistrar.h"

#include "ComModule.h"
#include "ComObject.h"
#include "ComOwners.h"

#include <oleauto.h>

#include <cstdio>
#include <vector>

namespace comkit {

namespace {

// Deeper nesting than any real script needs; it bounds the parser's
// recursion.
const int kMaxDepth = 32;

// One lexical unit of a script. The text is filled in for Word and Quoted; the punctuation kinds
// leave it empty. Word and Quoted stay apart because keywords are recognised in bare words alone.
struct CToken {
    enum Kind { Word, Quoted, Open, Close, Equals } m_eKind;
    std::wstring m_strText;
};

// One key or named value of the script, with its nested items. For a key, the data is its default
// value, and m_bHasData tells an explicit empty string from no default value at all.
struct CEntry {
    bool m_bValue = false;  // a 'val' item: a named value of the enclosing key
    bool m_bForceRemove = false;
    bool m_bNoRemove = false;
    std::wstring m_strName;
    bool m_bHasData = false;
    std::wstring m_strData;
    std::vector<CEntry> m_vChildren;
};

// One top-level block: a predefined root key, which is never closed here, and the keys listed
// under it.
struct CRoot {
    HKEY m_hRoot;
    std::vector<CEntry> m_vKeys;
};

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Compares without regard to case, so 'hkcr' and 'HKCR' name the same root and 'forceremove' works
// as a keyword.
bool SameWord(const std::wstring& a, const wchar_t* b)
{
    return lstrcmpiW(a.c_str(), b) == 0;
}

// Replaces %NAME% and %% in text; false for an unknown or unterminated name.
bool Expand(const std::wstring& strIn, const std::map<std::wstring, std::wstring>& mRepl, std::wstring& strOut)
{
    // Example: "a%MODULE%b" finds its first '%' at 1 and the closing one at 8, looks up the six
    // characters between them, and continues at 9 with 'b'. Inserted values are not scanned again,
    // so a '%' within a path stays as it is.
    strOut.clear();
    for (std::wstring::size_type i = 0; i < strIn.size(); ++i) {
        if (strIn[i] != L'%') {
            strOut += strIn[i];
            continue;
        }
        const std::wstring::size_type end = strIn.find(L'%', i + 1);
        if (end == std::wstring::npos)
            return false;
        // Two adjacent percent signs stand for one literal sign: "50%%" gives "50%".
        if (end == i + 1) {
            strOut += L'%';
        } else {
            const auto it = mRepl.find(strIn.substr(i + 1, end - i - 1));
            if (it == mRepl.end())
                return false;
            strOut += it->second;
        }
        // Moves to the closing '%'; the loop's increment then steps past it. Otherwise that sign
        // would be read as the start of another name.
        i = end;
    }
    return true;
}

// A braced GUID ("{8-4-4-4-12}" hex digits) starting at s[i]: a bare key
// name, not a block.
bool IsBracedGuidAt(const std::wstring& s, std::wstring::size_type i)
{
    static const wchar_t kPattern[] = L"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // 38 characters: the array size less its terminating zero. Tokenize relies on the same length
    // when it cuts out the GUID.
    const std::wstring::size_type n = sizeof kPattern / sizeof kPattern[0] - 1;
    // The caller passes an i below s.size(), so this unsigned subtraction cannot wrap.
    if (s.size() - i < n)
        return false;
    for (std::wstring::size_type k = 0; k < n; ++k) {
        const wchar_t c = s[i + k];
        if (kPattern[k] == L'X' ? !IsHexDigit(c) : c != kPattern[k])
            return false;
    }
    return true;
}

// Splits the script into tokens; false for an unclosed quote or a failed replacement. Replacements
// are expanded after a token's end has been found, so a value with blanks, quotes or braces
// remains part of one token and cannot alter the script's structure.
bool Tokenize(const std::wstring& s, const std::map<std::wstring, std::wstring>& mRepl, std::vector<CToken>& vOut)
{
    std::wstring::size_type i = 0;
    while (i < s.size()) {
        const wchar_t c = s[i];
        // The GUID test has to come before the test for a plain '{', or a CLSID used as a key name
        // would open a block.
        if (IsBlank(c)) {
            ++i;
        } else if (c == L'{' && IsBracedGuidAt(s, i)) {
            vOut.push_back({CToken::Word, s.substr(i, 38)});
            i += 38;
        } else if (c == L'{' || c == L'}' || c == L'=') {
            vOut.push_back({c == L'{' ? CToken::Open : c == L'}' ? CToken::Close : CToken::Equals, std::wstring()});
            ++i;
        } else if (c == L'\'') {
            std::wstring raw;
            ++i;
            for (;;) {
                if (i >= s.size())
                    return false;
                if (s[i] == L'\'') {
                    // A doubled quote inside quoted text is one literal quote: 'it''s' yields
                    // it's. A single one ends the token.
                    if (i + 1 < s.size() && s[i + 1] == L'\'') {
                        raw += L'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                raw += s[i++];
            }
            CToken t{CToken::Quoted, std::wstring()};
            if (!Expand(raw, mRepl, t.m_strText))
                return false;
            vOut.push_back(std::move(t));
        } else {
            // A bare word runs up to a blank, brace, equals sign or quote, so a name holding one
            // of these must be quoted, the braced GUID excepted.
            const std::wstring::size_type start = i;
            while (i < s.size() && !IsBlank(s[i]) && s[i] != L'{' && s[i] != L'}' && s[i] != L'=' && s[i] != L'\'')
                ++i;
            CToken t{CToken::Word, std::wstring()};
            if (!Expand(s.substr(start, i - start), mRepl, t.m_strText))
                return false;
            vOut.push_back(std::move(t));
        }
    }
    return true;
}

// Recursive-descent parser over the token list. It keeps a reference to the list, which must
// outlive it, and a position that moves forward only. After a false result the output may be half
// filled and is to be discarded.
class CParser {
public:
    explicit CParser(const std::vector<CToken>& vTokens) : m_vTokens(vTokens) {}

    // Reads blocks of the form: root key, '{', items, '}'. For example, HKCR { Foo = s 'bar' }
    // gives one root with one key Foo whose default value is bar. An empty script is valid and
    // yields no roots.
    bool Script(std::vector<CRoot>& vRoots)
    {
        while (m_uPos < m_vTokens.size()) {
            const CToken& t = m_vTokens[m_uPos++];
            CRoot root{nullptr, {}};
            if (t.m_eKind != CToken::Word || !RootKey(t.m_strText, root.m_hRoot))
                return false;
            if (!Take(CToken::Open))
                return false;
            // This loop also ends when the closing brace is missing: with no token left, Item
            // finds no name and returns false.
            while (!Take(CToken::Close)) {
                root.m_vKeys.emplace_back();
                if (!Item(root.m_vKeys.back(), false, 1))
                    return false;
            }
            vRoots.push_back(std::move(root));
        }
        return true;
    }

private:
    static bool RootKey(const std::wstring& s, HKEY& hOut)
    {
        if (SameWord(s, L"HKCR") || SameWord(s, L"HKEY_CLASSES_ROOT"))
            hOut = HKEY_CLASSES_ROOT;
        else if (SameWord(s, L"HKLM") || SameWord(s, L"HKEY_LOCAL_MACHINE"))
            hOut = HKEY_LOCAL_MACHINE;
        else if (SameWord(s, L"HKCU") || SameWord(s, L"HKEY_CURRENT_USER"))
            hOut = HKEY_CURRENT_USER;
        else
            return false;
        return true;
    }

    // Consumes the next token if it is of the wanted kind; otherwise the position stays put, so
    // callers can use it as a test.
    bool Take(CToken::Kind eKind)
    {
        if (m_uPos < m_vTokens.size() && m_vTokens[m_uPos].m_eKind == eKind) {
            ++m_uPos;
            return true;
        }
        return false;
    }

    const CToken* Peek() const { return m_uPos < m_vTokens.size() ? &m_vTokens[m_uPos] : nullptr; }

    // Looks without consuming. A quoted token never matches, which is how a script can name a key
    // 'val' or 'NoRemove'.
    bool IsKeyword(const wchar_t* psz) const
    {
        const CToken* t = Peek();
        return t && t->m_eKind == CToken::Word && SameWord(t->m_strText, psz);
    }

    // Accepts a bare or quoted name but not an empty one: an empty key name would address the
    // parent key itself, and an empty value name its default value.
    bool Name(std::wstring& strOut)
    {
        const CToken* t = Peek();
        if (!t || (t->m_eKind != CToken::Word && t->m_eKind != CToken::Quoted) || t->m_strText.empty())
            return false;
        strOut = t->m_strText;
        ++m_uPos;
        return true;
    }

    // L'=' L's' text
    bool Data(std::wstring& strOut)
    {
        if (!Take(CToken::Equals) || !IsKeyword(L"s"))
            return false;
        ++m_uPos;
        const CToken* t = Peek();
        // Unlike a name, the text may be empty: = s '' stores an empty string.
        if (!t || (t->m_eKind != CToken::Word && t->m_eKind != CToken::Quoted))
            return false;
        strOut = t->m_strText;
        ++m_uPos;
        return true;
    }

    // Reads one item into e: either val name = s text, or an optional ForceRemove or NoRemove, a
    // name, optional default data and an optional block of children. Items directly under a root
    // have depth 1, so 32 levels are accepted and the 33rd is a syntax error.
    bool Item(CEntry& e, bool bValuesAllowed, int iDepth)
    {
        if (iDepth > kMaxDepth)
            return false;
        if (IsKeyword(L"val")) {
            // A key of that name must be quoted; a root holds no values.
            if (!bValuesAllowed)
                return false;
            ++m_uPos;
            e.m_bValue = true;
            e.m_bHasData = true;
            return Name(e.m_strName) && Data(e.m_strData);
        }
        if (IsKeyword(L"ForceRemove")) {
            ++m_uPos;
            e.m_bForceRemove = true;
        } else if (IsKeyword(L"NoRemove")) {
            ++m_uPos;
            e.m_bNoRemove = true;
        }
        if (!Name(e.m_strName))
            return false;
        // A key's default data is optional, so Data is called only once an equals sign is in
        // sight; after that, malformed data is an error.
        const CToken* t = Peek();
        if (t && t->m_eKind == CToken::Equals) {
            e.m_bHasData = true;
            if (!Data(e.m_strData))
                return false;
        }
        if (Take(CToken::Open)) {
            while (!Take(CToken::Close)) {
                if (!Peek())
                    return false;
                // The child is built in place. The reference from back() stays valid during the
                // call, since deeper levels append to the child's own vector and not to this one.
                e.m_vChildren.emplace_back();
                if (!Item(e.m_vChildren.back(), true, iDepth + 1))
                    return false;
            }
        }
        return true;
    }

    const std::vector<CToken>& m_vTokens;
    std::size_t m_uPos = 0;
};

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

// Decodes UTF-8 text (the scripts' and the narrow calls' encoding); false
// for bytes that are no UTF-8.
bool FromUtf8(const std::string& strIn, std::wstring& strOut)
{
    strOut.clear();
    // MultiByteToWideChar fails on a length of zero, so empty text is answered here as a valid
    // empty result.
    if (strIn.empty())
        return true;
    // The API takes the length as an int; a larger size would not survive the cast below.
    if (strIn.size() > 0x7FFFFFFF)
        return false;
    const int cb = static_cast<int>(strIn.size());
    // The first call measures, the second converts. The length is passed explicitly, so no
    // terminating zero is counted or written.
    const int cch = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, strIn.data(), cb, nullptr, 0);
    if (cch <= 0)
        return false;
    std::wstring out(static_cast<std::wstring::size_type>(cch), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, strIn.data(), cb, &out[0], cch) != cch)
        return false;
    strOut.swap(out);
    return true;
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
    // Both strings are decoded before anything is stored, so a false result leaves the
    // replacements as they were.
    if (!FromUtf8(strName, name) || !FromUtf8(strValue, value))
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

// Common path of all the register and unregister calls: tokenize, parse the whole script, then
// apply it. ComGuard turns an exception, such as a failed allocation, into an HRESULT.
HRESULT CRegistrar::Run(const std::wstring& strScript, bool bRegister) noexcept
{
    return ComGuard([&]() -> HRESULT {
        std::vector<CToken> vTokens;
        if (!Tokenize(strScript, m_mReplacements, vTokens))
            return kScriptSyntaxError;
        std::vector<CRoot> vRoots;
        if (!CParser(vTokens).Script(vRoots))
            return kScriptSyntaxError;
        // The namespace must be spelled out: inside this class, a plain Unregister would find the
        // member functions and not the helper that takes parsed roots.
        if (!bRegister)
            return comkit::Unregister(vRoots);
        for (const CRoot& root : vRoots) {
            for (const CEntry& e : root.m_vKeys) {
                const HRESULT hr = RegisterKey(root.m_hRoot, e);
                if (FAILED(hr)) {
                    // The undo walks the whole script, not just the part that was reached; entries
                    // absent from the registry are ignored. Its own result is dropped so that the
                    // caller gets the error that stopped the registration.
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
        return FromUtf8(strScript, script) ? Run(script, bRegister) : kScriptSyntaxError;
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

// Loads a script resource of type REGISTRY as UTF-16. strOut is assigned only on success. The
// resource memory belongs to the module and is not freed here; the text is copied out of it.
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
        // Drops a UTF-8 byte order mark, which would otherwise become part of the first word and
        // spoil the root key's name. Text shorter than three bytes simply does not match.
        if (s.compare(0, 3, "\xEF\xBB\xBF") == 0)
            s.erase(0, 3);
        // The script ends at the first zero byte, so a terminator or padding in the resource does
        // not reach the tokenizer.
        const std::string::size_type nul = s.find('\0');
        if (nul != std::string::npos)
            s.resize(nul);
        std::wstring text;
        if (!FromUtf8(s, text))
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

std::string GuidText(REFGUID g)
{
    // The text has 38 characters, so with the terminating zero it takes 39 of the 40.
    char sz[40];
    std::snprintf(sz, sizeof sz, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return sz;
}

namespace {

// Loads the type library at the module's own path and also returns that path, which registration
// needs. REGKIND_NONE keeps the load from registering anything by itself, so unregistering does
// not first write the entries.
HRESULT LoadOwnTypeLib(std::wstring& strPath, CComPtr<ITypeLib>& spLib)
{
    strPath = CComModule::PathW();
    if (strPath.empty())
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    return ::LoadTypeLibEx(strPath.c_str(), REGKIND_NONE, spLib.Receive());
}

} // namespace

HRESULT RegisterModuleTypeLib() noexcept
{
    return ComGuard([&]() -> HRESULT {
        std::wstring path;
        CComPtr<ITypeLib> spLib;
        const HRESULT hr = LoadOwnTypeLib(path, spLib);
        if (FAILED(hr))
            return hr;
        // Makes a writable copy of the path for the call; the iterators leave out the string's
        // terminator, so it is added by hand.
        std::vector<OLECHAR> vPath(path.begin(), path.end());
        vPath.push_back(0);
        return ::RegisterTypeLib(spLib.Get(), vPath.data(), nullptr);
    });
}

// Removes the registration of the module's type library; if that version is not registered, the
// answer is S_OK, so the call can be repeated.
HRESULT UnregisterModuleTypeLib() noexcept
{
    return ComGuard([&]() -> HRESULT {
        std::wstring path;
        CComPtr<ITypeLib> spLib;
        HRESULT hr = LoadOwnTypeLib(path, spLib);
        if (FAILED(hr))
            return hr;
        TLIBATTR* pAttr = nullptr;
        hr = spLib->GetLibAttr(&pAttr);
        if (FAILED(hr))
            return hr;
        // Copied first, because the structure belongs to the library and must not be read after
        // ReleaseTLibAttr.
        const TLIBATTR attr = *pAttr;
        spLib->ReleaseTLibAttr(pAttr);
        char szVersion[16];
        // Type library versions are hexadecimal in the registry: version 1.10 has the key "1.a".
        // Two 16-bit numbers need at most nine characters and the zero.
        std::snprintf(szVersion, sizeof szVersion, "%x.%x", attr.wMajorVerNum, attr.wMinorVerNum);
        const std::string key = "TypeLib\\" + GuidText(attr.guid) + "\\" + szVersion;
        CRegKey probe;
        // Only a missing key ends here with success. After any other open error the call below
        // still runs and its result is returned.
        if (IsMissing(probe.Open(HKEY_CLASSES_ROOT, key.c_str())))
            return S_OK;
        probe.Close();
        return ::UnRegisterTypeLib(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid, attr.syskind);
    });
}

} // namespace comkit
