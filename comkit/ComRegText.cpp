#include "ComRegText.h"

#include "ComOwners.h"

namespace comkit {

LONG ReadRegistryText(HKEY hRoot, const wchar_t* pszKey, const wchar_t* pszValue, REGSAM samView,
                      std::wstring& strText)
{
    CRegKey key;
    LONG l = key.Open(hRoot, pszKey, KEY_QUERY_VALUE | (samView & (KEY_WOW64_32KEY | KEY_WOW64_64KEY)));
    if (l != ERROR_SUCCESS)
        return l;
    std::wstring text;
    l = key.QueryString(pszValue, text);
    if (l != ERROR_SUCCESS)
        return l;
    const size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos)
        text.resize(zero);
    strText = std::move(text);
    return ERROR_SUCCESS;
}

} // namespace comkit
