// The parser of the registry scripts: words and quoted strings with their
// replacements, then keys, values and roots, all read before anything is
// written.
#include "RegScript.h"

namespace comkit {
namespace regscript {

namespace {

// Deeper nesting than any real script needs; it bounds the parser's
// recursion.
const int kMaxDepth = 32;

struct CToken {
    enum Kind { Word, Quoted, Open, Close, Equals } m_eKind;
    std::wstring m_strText;
};

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

bool SameWord(const std::wstring& a, const wchar_t* b)
{
    return lstrcmpiW(a.c_str(), b) == 0;
}

// Replaces %NAME% and %% in text; false for an unknown or unterminated name.
bool Expand(const std::wstring& strIn, const std::map<std::wstring, std::wstring>& mRepl, std::wstring& strOut)
{
    strOut.clear();
    for (std::wstring::size_type i = 0; i < strIn.size(); ++i) {
        if (strIn[i] != L'%') {
            strOut += strIn[i];
            continue;
        }
        const std::wstring::size_type end = strIn.find(L'%', i + 1);
        if (end == std::wstring::npos)
            return false;
        if (end == i + 1) {
            strOut += L'%';
        } else {
            const auto it = mRepl.find(strIn.substr(i + 1, end - i - 1));
            if (it == mRepl.end())
                return false;
            strOut += it->second;
        }
        i = end;
    }
    return true;
}

// A braced GUID ("{8-4-4-4-12}" hex digits) starting at s[i]: a bare key
// name, not a block.
bool IsBracedGuidAt(const std::wstring& s, std::wstring::size_type i)
{
    static const wchar_t kPattern[] = L"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    const std::wstring::size_type n = sizeof kPattern / sizeof kPattern[0] - 1;
    if (s.size() - i < n)
        return false;
    for (std::wstring::size_type k = 0; k < n; ++k) {
        const wchar_t c = s[i + k];
        if (kPattern[k] == L'X' ? !IsHexDigit(c) : c != kPattern[k])
            return false;
    }
    return true;
}

bool Tokenize(const std::wstring& s, const std::map<std::wstring, std::wstring>& mRepl, std::vector<CToken>& vOut)
{
    std::wstring::size_type i = 0;
    while (i < s.size()) {
        const wchar_t c = s[i];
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

class CParser {
public:
    explicit CParser(const std::vector<CToken>& vTokens) : m_vTokens(vTokens) {}

    bool Script(std::vector<CRoot>& vRoots)
    {
        while (m_uPos < m_vTokens.size()) {
            const CToken& t = m_vTokens[m_uPos++];
            CRoot root{nullptr, {}};
            if (t.m_eKind != CToken::Word || !RootKey(t.m_strText, root.m_hRoot))
                return false;
            if (!Take(CToken::Open))
                return false;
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

    bool Take(CToken::Kind eKind)
    {
        if (m_uPos < m_vTokens.size() && m_vTokens[m_uPos].m_eKind == eKind) {
            ++m_uPos;
            return true;
        }
        return false;
    }

    const CToken* Peek() const { return m_uPos < m_vTokens.size() ? &m_vTokens[m_uPos] : nullptr; }

    bool IsKeyword(const wchar_t* psz) const
    {
        const CToken* t = Peek();
        return t && t->m_eKind == CToken::Word && SameWord(t->m_strText, psz);
    }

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
        if (!t || (t->m_eKind != CToken::Word && t->m_eKind != CToken::Quoted))
            return false;
        strOut = t->m_strText;
        ++m_uPos;
        return true;
    }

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

} // namespace

bool Parse(const std::wstring& script, const std::map<std::wstring, std::wstring>& replacements,
           std::vector<CRoot>& roots)
{
    std::vector<CToken> vTokens;
    return Tokenize(script, replacements, vTokens) && CParser(vTokens).Script(roots);
}

bool FromUtf8(const std::string& strIn, std::wstring& strOut)
{
    strOut.clear();
    if (strIn.empty())
        return true;
    if (strIn.size() > 0x7FFFFFFF)
        return false;
    const int cb = static_cast<int>(strIn.size());
    const int cch = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, strIn.data(), cb, nullptr, 0);
    if (cch <= 0)
        return false;
    std::wstring out(static_cast<std::wstring::size_type>(cch), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, strIn.data(), cb, &out[0], cch) != cch)
        return false;
    strOut.swap(out);
    return true;
}

} // namespace regscript
} // namespace comkit
