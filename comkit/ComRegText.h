// Reading a text value from the registry the way the registry tools show it.
//
// A REG_SZ value may hold zeros inside its data. The registry editor, reg.exe
// and every caller of the string APIs stop at the first one, so anything
// stored after it is invisible to whoever administers the value. Our servers
// read their settings through this one routine, which ends the text at its
// first zero, so what they act on is exactly what an administrator sees.
//
// Threads: any; nothing is shared.
#pragma once

#include <windows.h>

#include <string>

namespace comkit {

// Reads value pszValue of hRoot\pszKey as UTF-16 and ends it at its first
// zero (a missing terminator is tolerated). samView chooses the registry
// view: 0 for the process's own, KEY_WOW64_32KEY or KEY_WOW64_64KEY for the
// 32-bit or 64-bit one. Returns ERROR_SUCCESS, the registry's error for a
// missing key or value, or ERROR_INVALID_DATATYPE when the value is no
// REG_SZ; strText is changed only on success. May throw std::bad_alloc.
LONG ReadRegistryText(HKEY hRoot, const wchar_t* pszKey, const wchar_t* pszValue, REGSAM samView,
                      std::wstring& strText);

} // namespace comkit
