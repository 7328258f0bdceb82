#include "RegistrySnapshot.h"

#include "ComOwners.h"

#include <cwctype>

namespace regsnap {

namespace {

struct CKeyTraits {
    static HKEY Empty() noexcept { return nullptr; }
    static bool Valid(HKEY h) noexcept { return h != nullptr; }
    static void Close(HKEY h) noexcept { ::RegCloseKey(h); }
};
using COwnedKey = comkit::CUniqueHandle<HKEY, CKeyTraits>;

// Every key of a snapshot is opened in the same view: the flag holds for
// one open only, also below a key opened with it.
REGSAM KeyAccess(View view)
{
    return KEY_READ | (view == BOTH_VIEWS ? KEY_WOW64_64KEY : 0);
}

std::wstring Hex(const std::vector<BYTE>& bytes)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring out;
    for (BYTE b : bytes) {
        if (!out.empty())
            out += L',';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A key that only points at another (Windows links "Software\Wow6432Node\
// Classes" to "Software\Classes\Wow6432Node"): read whole, the registry
// holds its keys once, where they are stored.
bool IsLink(HKEY parent, const std::wstring& name)
{
    COwnedKey link;
    if (::RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | KEY_WOW64_64KEY, link.Receive())
        != ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    return ::RegQueryValueExW(link.Get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS
        && type == REG_LINK;
}

} // namespace

std::wstring CValue::Text() const
{
    std::wstring text(m_vData.size() / sizeof(wchar_t), L'\0');
    if (!text.empty())
        memcpy(&text[0], m_vData.data(), text.size() * sizeof(wchar_t));
    if (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

bool operator==(const CValue& a, const CValue& b)
{
    return a.m_dwType == b.m_dwType && a.m_vData == b.m_vData;
}

std::wstring Fold(const std::wstring& name)
{
    std::wstring out(name);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towupper(c));
    return out;
}

bool IsBelow(const std::wstring& path, const std::wstring& root)
{
    const std::wstring p = Fold(path), r = Fold(root);
    return p.size() >= r.size() && p.compare(0, r.size(), r) == 0 && (p.size() == r.size() || p[r.size()] == L'\\');
}

const wchar_t* const kWow64Node = L"Wow6432Node";

bool InWow64Node(const std::wstring& path)
{
    const std::wstring folded = Fold(path) + L"\\";
    return folded.find(L"\\" + Fold(kWow64Node) + L"\\") != std::wstring::npos;
}

bool CSnapshot::Add(HKEY root, const wchar_t* rootName, const wchar_t* subKey, LONG* error, View view)
{
    std::wstring path = rootName;
    // A predefined root is read through its own handle, never closed.
    if (!subKey || !*subKey)
        return AddTree(root, path, error, view);
    COwnedKey key;
    const LONG rc = ::RegOpenKeyExW(root, subKey, 0, KeyAccess(view), key.Receive());
    if (rc == ERROR_FILE_NOT_FOUND)
        return true;
    if (rc != ERROR_SUCCESS) {
        if (error)
            *error = rc;
        return false;
    }
    path += std::wstring(L"\\") + subKey;
    return AddTree(key.Get(), path, error, view);
}

bool CSnapshot::AddTree(HKEY key, const std::wstring& path, LONG* error, View view)
{
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxData = 0;
    LONG rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                                 &maxValueName, &maxData, nullptr, nullptr);
    // Keys that only front for performance data (Perflib\<language>) open
    // but hold nothing stored: nothing an installer or a registration writes.
    if (rc == ERROR_INVALID_HANDLE)
        return true;
    if (rc != ERROR_SUCCESS) {
        if (error)
            *error = rc;
        m_strFailedPath = path;
        return false;
    }
    CKey& entry = m_mKeys[Fold(path)];
    entry.m_strPath = path;
    std::vector<wchar_t> name(maxValueName + 2);
    std::vector<BYTE> data(maxData + 2);
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        rc = ::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            if (error)
                *error = rc;
            m_strFailedPath = path;
            return false;
        }
        CValue value;
        value.m_strName.assign(name.data(), nameLength);
        value.m_dwType = type;
        value.m_vData.assign(data.begin(), data.begin() + size);
        entry.m_mValues[Fold(value.m_strName)] = std::move(value);
    }
    std::vector<std::wstring> children;
    std::vector<wchar_t> child(maxSubKey + 2);
    for (DWORD i = 0; i < subKeys; ++i) {
        DWORD length = static_cast<DWORD>(child.size());
        rc = ::RegEnumKeyExW(key, i, child.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            if (error)
                *error = rc;
            m_strFailedPath = path;
            return false;
        }
        children.emplace_back(child.data(), length);
        if (view == OWN_VIEW && Fold(children.back()) == Fold(kWow64Node))
            children.pop_back();
        else if (view == BOTH_VIEWS && IsLink(key, children.back()))
            children.pop_back();
    }
    for (const std::wstring& c : children) {
        COwnedKey sub;
        rc = ::RegOpenKeyExW(key, c.c_str(), 0, KeyAccess(view), sub.Receive());
        // A key another process deleted meanwhile is simply not there.
        if (rc == ERROR_FILE_NOT_FOUND)
            continue;
        if (rc != ERROR_SUCCESS) {
            if (error)
                *error = rc;
            m_strFailedPath = path + L"\\" + c;
            return false;
        }
        if (!AddTree(sub.Get(), path + L"\\" + c, error, view))
            return false;
    }
    return true;
}

const CKey* CSnapshot::Find(const std::wstring& path) const
{
    auto it = m_mKeys.find(Fold(path));
    return it == m_mKeys.end() ? nullptr : &it->second;
}

bool TakeMachineAndUser(CSnapshot& out, LONG* error, View view)
{
    return out.Add(HKEY_LOCAL_MACHINE, L"HKLM", nullptr, error, view)
        && out.Add(HKEY_CURRENT_USER, L"HKCU", nullptr, error, view);
}

std::vector<CChange> Diff(const CSnapshot& before, const CSnapshot& after)
{
    std::vector<CChange> changes;
    const auto& a = before.Keys();
    const auto& b = after.Keys();
    auto ia = a.begin();
    auto ib = b.begin();
    // Both maps are ordered by folded path: one merge walk.
    while (ia != a.end() || ib != b.end()) {
        if (ib == b.end() || (ia != a.end() && ia->first < ib->first)) {
            changes.push_back({CChange::REMOVED_KEY, ia->second.m_strPath, {}, {}});
            for (const auto& v : ia->second.m_mValues)
                changes.push_back({CChange::REMOVED_VALUE, ia->second.m_strPath, v.second, {}});
            ++ia;
            continue;
        }
        if (ia == a.end() || ib->first < ia->first) {
            changes.push_back({CChange::ADDED_KEY, ib->second.m_strPath, {}, {}});
            for (const auto& v : ib->second.m_mValues)
                changes.push_back({CChange::ADDED_VALUE, ib->second.m_strPath, {}, v.second});
            ++ib;
            continue;
        }
        const auto& va = ia->second.m_mValues;
        const auto& vb = ib->second.m_mValues;
        for (const auto& v : va) {
            auto other = vb.find(v.first);
            if (other == vb.end())
                changes.push_back({CChange::REMOVED_VALUE, ib->second.m_strPath, v.second, {}});
            else if (other->second != v.second)
                changes.push_back({CChange::CHANGED_VALUE, ib->second.m_strPath, v.second, other->second});
        }
        for (const auto& v : vb)
            if (va.find(v.first) == va.end())
                changes.push_back({CChange::ADDED_VALUE, ib->second.m_strPath, {}, v.second});
        ++ia;
        ++ib;
    }
    return changes;
}

std::wstring DescribeValue(const CValue& value)
{
    std::wstring out = L"[" + (value.m_strName.empty() ? std::wstring(L"(default)") : value.m_strName) + L"] = ";
    switch (value.m_dwType) {
    case REG_SZ:
        return out + L"\"" + value.Text() + L"\"";
    case REG_EXPAND_SZ:
        return out + L"expand \"" + value.Text() + L"\"";
    case REG_DWORD:
        if (value.m_vData.size() == sizeof(DWORD)) {
            DWORD d = 0;
            memcpy(&d, value.m_vData.data(), sizeof d);
            return out + L"dword " + std::to_wstring(d);
        }
        break;
    default:
        break;
    }
    return out + L"type " + std::to_wstring(value.m_dwType) + L" hex " + Hex(value.m_vData);
}

std::wstring Describe(const CChange& change)
{
    switch (change.m_eKind) {
    case CChange::ADDED_KEY:
        return L"+ " + change.m_strKey;
    case CChange::REMOVED_KEY:
        return L"- " + change.m_strKey;
    case CChange::ADDED_VALUE:
        return L"+ " + change.m_strKey + L" " + DescribeValue(change.m_after);
    case CChange::REMOVED_VALUE:
        return L"- " + change.m_strKey + L" " + DescribeValue(change.m_before);
    case CChange::CHANGED_VALUE:
    default:
        return L"~ " + change.m_strKey + L" " + DescribeValue(change.m_before) + L" -> " + DescribeValue(change.m_after);
    }
}

} // namespace regsnap
