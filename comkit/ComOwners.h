// Small owners of Windows handles, registry keys, BSTRs and COM pointers.
//
// Threads: an owner is used by one thread at a time; none of them locks.
// Ownership: each owner holds exactly one reference (handle, key, string or
// interface pointer) and gives it back when it is destroyed, reset or
// assigned over. Detach() hands the reference to the caller.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <string>
#include <utility>

namespace comkit {

// Owner of one handle whose traits say which values are empty and how to
// close it.
template <class T, class Traits>
class CUniqueHandle {
public:
    CUniqueHandle() noexcept = default;
    explicit CUniqueHandle(T h) noexcept : m_h(h) {}
    ~CUniqueHandle() { Reset(); }
    CUniqueHandle(CUniqueHandle&& o) noexcept : m_h(o.Detach()) {}
    CUniqueHandle& operator=(CUniqueHandle&& o) noexcept
    {
        if (this != &o)
            Reset(o.Detach());
        return *this;
    }
    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;

    T Get() const noexcept { return m_h; }
    explicit operator bool() const noexcept { return Traits::Valid(m_h); }
    // Address for an API that returns a new handle; the old one is closed.
    T* Receive() noexcept
    {
        Reset();
        return &m_h;
    }
    T Detach() noexcept
    {
        T h = m_h;
        m_h = Traits::Empty();
        return h;
    }
    void Reset(T h = Traits::Empty()) noexcept
    {
        if (Traits::Valid(m_h))
            Traits::Close(m_h);
        m_h = h;
    }

private:
    T m_h = Traits::Empty();
};

struct CKernelHandleTraits {
    static HANDLE Empty() noexcept { return nullptr; }
    static bool Valid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};
struct CModuleTraits {
    static HMODULE Empty() noexcept { return nullptr; }
    static bool Valid(HMODULE h) noexcept { return h != nullptr; }
    static void Close(HMODULE h) noexcept { ::FreeLibrary(h); }
};
template <class T>
struct CGdiObjectTraits {
    static T Empty() noexcept { return nullptr; }
    static bool Valid(T h) noexcept { return h != nullptr; }
    static void Close(T h) noexcept { ::DeleteObject(h); }
};

// Kernel object handle (process, thread, event, file).
using CHandle = CUniqueHandle<HANDLE, CKernelHandleTraits>;
// A module loaded with LoadLibrary.
using CModuleHandle = CUniqueHandle<HMODULE, CModuleTraits>;
// A bitmap made or loaded by this module.
using CBitmapHandle = CUniqueHandle<HBITMAP, CGdiObjectTraits<HBITMAP>>;

// An open registry key below a root or another key. The predefined roots
// (HKEY_CLASSES_ROOT and friends) are never held by a CRegKey.
class CRegKey {
public:
    CRegKey() noexcept = default;
    ~CRegKey() { Close(); }
    CRegKey(CRegKey&& o) noexcept : m_hKey(o.Detach()) {}
    CRegKey& operator=(CRegKey&& o) noexcept
    {
        if (this != &o) {
            Close();
            m_hKey = o.Detach();
        }
        return *this;
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    HKEY Get() const noexcept { return m_hKey; }
    explicit operator bool() const noexcept { return m_hKey != nullptr; }
    HKEY Detach() noexcept
    {
        HKEY h = m_hKey;
        m_hKey = nullptr;
        return h;
    }
    void Close() noexcept
    {
        if (m_hKey)
            ::RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }

    // Creates or opens hParent\pszSub. Returns the registry error code.
    LONG Create(HKEY hParent, const char* pszSub, REGSAM sam = KEY_READ | KEY_WRITE) noexcept
    {
        Close();
        return ::RegCreateKeyExA(hParent, pszSub, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr,
                                 &m_hKey, nullptr);
    }
    // Opens an existing hParent\pszSub. Returns the registry error code.
    LONG Open(HKEY hParent, const char* pszSub, REGSAM sam = KEY_READ) noexcept
    {
        Close();
        return ::RegOpenKeyExA(hParent, pszSub, 0, sam, &m_hKey);
    }
    // The same for a key name of any characters, such as a path.
    LONG Create(HKEY hParent, const wchar_t* pszSub, REGSAM sam = KEY_READ | KEY_WRITE) noexcept
    {
        Close();
        return ::RegCreateKeyExW(hParent, pszSub, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr,
                                 &m_hKey, nullptr);
    }
    LONG Open(HKEY hParent, const wchar_t* pszSub, REGSAM sam = KEY_READ) noexcept
    {
        Close();
        return ::RegOpenKeyExW(hParent, pszSub, 0, sam, &m_hKey);
    }
    // Writes a REG_SZ value (null name: the default value); the terminating
    // zero is counted in the data size.
    LONG SetString(const char* pszName, const char* pszText) noexcept
    {
        const DWORD cb = static_cast<DWORD>(lstrlenA(pszText) + 1);
        return ::RegSetValueExA(m_hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText), cb);
    }
    // The same for text of any characters: stored as written, never through
    // the ANSI code page.
    LONG SetString(const wchar_t* pszName, const wchar_t* pszText) noexcept
    {
        const DWORD cb = static_cast<DWORD>((lstrlenW(pszText) + 1) * sizeof(wchar_t));
        return ::RegSetValueExW(m_hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText), cb);
    }
    // Reads a REG_SZ value of any length as UTF-16; zeros at the end of the
    // stored data are dropped, a missing terminator is tolerated. Any other
    // type is ERROR_INVALID_DATATYPE.
    LONG QueryString(const wchar_t* pszName, std::wstring& strOut) const
    {
        DWORD dwType = 0, cb = 0;
        LONG l = ::RegQueryValueExW(m_hKey, pszName, nullptr, &dwType, nullptr, &cb);
        if (l != ERROR_SUCCESS)
            return l;
        if (dwType != REG_SZ)
            return ERROR_INVALID_DATATYPE;
        std::wstring buf(cb / sizeof(wchar_t) + 1, L'\0');
        cb = static_cast<DWORD>((buf.size() - 1) * sizeof(wchar_t));
        l = ::RegQueryValueExW(m_hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&buf[0]), &cb);
        if (l != ERROR_SUCCESS)
            return l;
        if (dwType != REG_SZ)
            return ERROR_INVALID_DATATYPE;
        buf.resize(cb / sizeof(wchar_t));
        while (!buf.empty() && buf.back() == L'\0')
            buf.pop_back();
        strOut = std::move(buf);
        return ERROR_SUCCESS;
    }
    // Reads a string value (REG_SZ or REG_EXPAND_SZ, unexpanded) of any
    // length. A missing terminator in the stored data is tolerated.
    LONG QueryString(const char* pszName, std::string& strOut) const
    {
        DWORD dwType = 0, cb = 0;
        LONG l = ::RegQueryValueExA(m_hKey, pszName, nullptr, &dwType, nullptr, &cb);
        if (l != ERROR_SUCCESS)
            return l;
        if (dwType != REG_SZ && dwType != REG_EXPAND_SZ)
            return ERROR_INVALID_DATATYPE;
        std::string buf(cb + 1, '\0');
        l = ::RegQueryValueExA(m_hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&buf[0]), &cb);
        if (l != ERROR_SUCCESS)
            return l;
        buf.resize(cb);
        while (!buf.empty() && buf.back() == '\0')
            buf.pop_back();
        strOut = std::move(buf);
        return ERROR_SUCCESS;
    }

private:
    HKEY m_hKey = nullptr;
};

// Owner of one BSTR.
class CBstr {
public:
    CBstr() noexcept = default;
    // Copies psz; Get() is null when the copy could not be allocated.
    explicit CBstr(const wchar_t* psz) noexcept : m_bstr(psz ? ::SysAllocString(psz) : nullptr) {}
    ~CBstr() { Reset(); }
    CBstr(CBstr&& o) noexcept : m_bstr(o.Detach()) {}
    CBstr& operator=(CBstr&& o) noexcept
    {
        if (this != &o)
            Reset(o.Detach());
        return *this;
    }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;

    BSTR Get() const noexcept { return m_bstr; }
    UINT Length() const noexcept { return ::SysStringLen(m_bstr); }
    BSTR* Receive() noexcept
    {
        Reset();
        return &m_bstr;
    }
    BSTR Detach() noexcept
    {
        BSTR b = m_bstr;
        m_bstr = nullptr;
        return b;
    }
    void Reset(BSTR b = nullptr) noexcept
    {
        if (m_bstr)
            ::SysFreeString(m_bstr);
        m_bstr = b;
    }

private:
    BSTR m_bstr = nullptr;
};

// Owner of one reference on a COM interface.
template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    // Takes a new reference on p.
    explicit CComPtr(T* p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ~CComPtr() { Reset(); }
    CComPtr(const CComPtr& o) noexcept : CComPtr(o.m_p) {}
    CComPtr(CComPtr&& o) noexcept : m_p(o.Detach()) {}
    CComPtr& operator=(const CComPtr& o) noexcept
    {
        if (o.m_p)
            o.m_p->AddRef();
        Reset(o.m_p);
        return *this;
    }
    CComPtr& operator=(CComPtr&& o) noexcept
    {
        if (this != &o)
            Reset(o.Detach());
        return *this;
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // Address for an API that hands out a new reference; the old one is
    // released first.
    T** Receive() noexcept
    {
        Reset();
        return &m_p;
    }
    void** ReceiveVoid() noexcept { return reinterpret_cast<void**>(Receive()); }
    // Takes over a reference the caller already owns.
    void Attach(T* p) noexcept { Reset(p); }
    T* Detach() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    void Reset(T* p = nullptr) noexcept
    {
        T* old = m_p;
        m_p = p;
        if (old)
            old->Release();
    }
    // Asks the held object for interface Q.
    template <class Q>
    HRESULT As(CComPtr<Q>& out) const noexcept
    {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(__uuidof(Q), out.ReceiveVoid());
    }

private:
    T* m_p = nullptr;
};

} // namespace comkit
