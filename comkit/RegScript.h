// The registry scripts of the COM servers, read into the keys and values
// they name: the grammar is ComRegistrar.h's. Internal to the COM kit; any
// thread (no shared state).
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace comkit {
namespace regscript {

struct CEntry {
    bool m_bValue = false;  // a 'val' item: a named value of the enclosing key
    bool m_bForceRemove = false;
    bool m_bNoRemove = false;
    std::wstring m_strName;
    bool m_bHasData = false;
    std::wstring m_strData;
    std::vector<CEntry> m_vChildren;
};

struct CRoot {
    HKEY m_hRoot;
    std::vector<CEntry> m_vKeys;
};

// Reads the whole script, %NAME% replaced from `replacements`; false, and
// nothing reliable in `roots`, for a script that does not follow the
// grammar.
bool Parse(const std::wstring& script, const std::map<std::wstring, std::wstring>& replacements,
           std::vector<CRoot>& roots);

// Decodes UTF-8 text (the scripts' and the narrow calls' encoding); false
// for bytes that are no UTF-8.
bool FromUtf8(const std::string& strIn, std::wstring& strOut);

} // namespace regscript
} // namespace comkit
