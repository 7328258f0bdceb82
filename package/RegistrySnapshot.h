// A copy of registry trees taken at one moment, and what changed between
// two of them. The package build uses it to learn what a server's
// registration writes; the package tests use it to see what an installer
// wrote, and that an uninstall took all of it back.
//
// Key paths are full: "HKLM\Software\Classes\CLSID\{...}". Names compare as
// the registry compares them, without regard to case; the spelling of the
// later snapshot is what a change reports.
//
// Threads: a snapshot is built and read by one thread at a time.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace regsnap {

struct CValue
{
    std::wstring m_strName;            // empty for the default value
    DWORD m_dwType = REG_NONE;
    std::vector<BYTE> m_vData;         // as stored, terminating zero included

    // REG_SZ and REG_EXPAND_SZ data as text, one trailing zero dropped.
    std::wstring Text() const;
};

bool operator==(const CValue& a, const CValue& b);
inline bool operator!=(const CValue& a, const CValue& b) { return !(a == b); }

struct CKey
{
    std::wstring m_strPath;
    std::map<std::wstring, CValue> m_mValues;   // by folded name
};

// Upper-case fold used for every comparison of names.
std::wstring Fold(const std::wstring& name);

// Which keys a snapshot reads. On 64-bit Windows the registry holds two
// views: the 64-bit one, and the 32-bit one that 32-bit programs see as
// theirs, stored below the keys named "Wow6432Node".
//   OWN_VIEW    the calling program's view. Keys named Wow6432Node are left
//               out: for a 64-bit program they hold the other view, and to
//               a 32-bit one Wine still lists "Classes\Wow6432Node", its
//               own keys a second time under another name.
//   BOTH_VIEWS  every key where it is stored: the 64-bit view, with the
//               32-bit one below its Wow6432Node keys. Read through the
//               64-bit view, which a 32-bit program can ask for too.
// On 32-bit Windows there is one view, and both read all of it.
enum View { OWN_VIEW, BOTH_VIEWS };

class CSnapshot
{
public:
    // Copies root\subKey and everything below it; the paths start with
    // rootName ("HKLM"). A missing subKey adds nothing. False (with the
    // error in *error) when a key that exists could not be read.
    bool Add(HKEY root, const wchar_t* rootName, const wchar_t* subKey, LONG* error = nullptr, View view = OWN_VIEW);

    // The key whose reading failed last.
    const std::wstring& FailedPath() const { return m_strFailedPath; }

    const CKey* Find(const std::wstring& path) const;
    const std::map<std::wstring, CKey>& Keys() const { return m_mKeys; }   // by folded path

private:
    bool AddTree(HKEY key, const std::wstring& path, LONG* error, View view);

    std::map<std::wstring, CKey> m_mKeys;
    std::wstring m_strFailedPath;
};

// HKLM and HKCU whole: every place a registration or an installer can write.
bool TakeMachineAndUser(CSnapshot& out, LONG* error = nullptr, View view = OWN_VIEW);

// The name of the keys that hold the 32-bit view; true when path passes
// through one.
extern const wchar_t* const kWow64Node;
bool InWow64Node(const std::wstring& path);

struct CChange
{
    enum Kind { ADDED_KEY, REMOVED_KEY, ADDED_VALUE, REMOVED_VALUE, CHANGED_VALUE };
    Kind m_eKind;
    std::wstring m_strKey;
    CValue m_before;   // REMOVED_VALUE, CHANGED_VALUE
    CValue m_after;    // ADDED_VALUE, CHANGED_VALUE
};

// What turns before into after: keys first, in path order, each followed
// by its values in name order.
std::vector<CChange> Diff(const CSnapshot& before, const CSnapshot& after);

// One line per change, for failure messages ("+ key", "- key",
// "+ key [name] = data", ...).
std::wstring Describe(const CChange& change);
std::wstring DescribeValue(const CValue& value);

// True when path is root or lies below it.
bool IsBelow(const std::wstring& path, const std::wstring& root);

} // namespace regsnap
