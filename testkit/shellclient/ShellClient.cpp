/*
 * Drives a context-menu handler through COM, one shell step per method. Create fills two interface
 * pointers to one handler object; Initialize or InitializeWith then hands it the selection, after
 * which a menu can be filled and a command invoked. Those pointers are the state shared between
 * calls, and a method that needs an empty one returns E_INVALIDARG.
 */
#include "ShellClient.h"

#include <shlobj.h>

#include <cstring>

namespace shellclient {

namespace {

// An item id list from the shell's allocator.
class CPidl {
public:
    CPidl() = default;
    ~CPidl() { ::CoTaskMemFree(m_p); }
    CPidl(const CPidl&) = delete;
    CPidl& operator=(const CPidl&) = delete;
    // Emptying the source keeps two destructors from freeing one list when a vector moves its
    // elements.
    CPidl(CPidl&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    // Overwrites the pointer without freeing it, so call this only on an empty object.
    PIDLIST_ABSOLUTE* Receive() { return &m_p; }
    PIDLIST_ABSOLUTE Get() const { return m_p; }

private:
    PIDLIST_ABSOLUTE m_p = nullptr;
};

} // namespace

HRESULT ReadHandlerClsid(CLSID& clsid)
{
    comkit::CRegKey key;
    LONG l = key.Open(HKEY_CLASSES_ROOT, kHandlerKey);
    if (l != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(l);
    std::string text;
    l = key.QueryString(nullptr, text);
    if (l != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(l);
    // Widening char by char is enough because CLSID text is plain ASCII.
    std::wstring wide(text.begin(), text.end());
    return ::CLSIDFromString(&wide[0], &clsid);
}

std::vector<CMenuItem> ReadMenu(HMENU hMenu)
{
    std::vector<CMenuItem> items;
    // A bad menu handle gives -1, so the loop is skipped and the result is empty.
    const int n = ::GetMenuItemCount(hMenu);
    for (int i = 0; i < n; ++i) {
        MENUITEMINFOW mii;
        std::memset(&mii, 0, sizeof mii);
        mii.cbSize = sizeof mii;
        mii.fMask = MIIM_ID | MIIM_STRING | MIIM_CHECKMARKS;
        if (!::GetMenuItemInfoW(hMenu, static_cast<UINT>(i), TRUE, &mii))
            continue;
        // The first call reported the length without the terminator: for "Open" cch is 4, the
        // buffer holds 5, and the second call sets cch back to 4 for the final resize.
        std::wstring caption(mii.cch + 1, L'\0');
        mii.dwTypeData = &caption[0];
        mii.cch += 1;
        ::GetMenuItemInfoW(hMenu, static_cast<UINT>(i), TRUE, &mii);
        caption.resize(mii.cch);
        items.push_back({static_cast<UINT>(i), mii.wID, caption, mii.hbmpChecked, mii.hbmpUnchecked});
    }
    return items;
}

std::string Utf8(const std::wstring& s)
{
    // WideCharToMultiByte treats a length of zero as an error.
    if (s.empty())
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
    return out;
}

HRESULT CShellClient::Create()
{
    // Drops an earlier handler first, so a failed creation leaves none behind.
    Reset();
    CLSID clsid;
    HRESULT hr = ReadHandlerClsid(clsid);
    if (FAILED(hr))
        return hr;
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit, m_spInit.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    return m_spInit.As(m_spMenu);
}

HRESULT CShellClient::Initialize(const std::vector<std::wstring>& vFiles)
{
    if (vFiles.empty() || !m_spInit)
        return E_INVALIDARG;
    std::vector<CPidl> vPidls;
    for (const std::wstring& f : vFiles) {
        CPidl pidl;
        HRESULT hr = ::SHParseDisplayName(f.c_str(), nullptr, pidl.Receive(), 0, nullptr);
        if (FAILED(hr))
            return hr;
        vPidls.push_back(std::move(pidl));
    }
    comkit::CComPtr<IShellFolder> spFolder;
    PCUITEMID_CHILD pFirstChild = nullptr;
    HRESULT hr = ::SHBindToParent(vPidls.front().Get(), IID_IShellFolder, spFolder.ReceiveVoid(), &pFirstChild);
    if (FAILED(hr))
        return hr;
    // These pointers lead into the lists owned by vPidls, which must outlive the GetUIObjectOf
    // call. Each is read relative to the first file's folder, hence the one-folder rule.
    std::vector<PCUITEMID_CHILD> vChildren;
    for (const CPidl& p : vPidls)
        vChildren.push_back(::ILFindLastID(p.Get()));
    comkit::CComPtr<IDataObject> spData;
    hr = spFolder->GetUIObjectOf(nullptr, static_cast<UINT>(vChildren.size()), vChildren.data(), IID_IDataObject,
                                 nullptr, spData.ReceiveVoid());
    if (FAILED(hr))
        return hr;
    // Explorer passes the folder's own id list as well.
    PIDLIST_ABSOLUTE pFolder = ::ILClone(vPidls.front().Get());
    // Cutting the last id turns the file's list into its folder's. If the clone failed, the
    // handler gets a null folder.
    if (pFolder)
        ::ILRemoveLastID(pFolder);
    hr = m_spInit->Initialize(pFolder, spData.Get(), nullptr);
    ::CoTaskMemFree(pFolder);
    return hr;
}

HRESULT CShellClient::InitializeWith(IDataObject* pDataObject)
{
    if (!m_spInit)
        return E_INVALIDARG;
    return m_spInit->Initialize(nullptr, pDataObject, nullptr);
}

HRESULT CShellClient::QueryContextMenu(HMENU hMenu, UINT uIndexMenu, UINT uIdCmdFirst, UINT uIdCmdLast,
                                       UINT uFlags)
{
    if (!m_spMenu)
        return E_INVALIDARG;
    return m_spMenu->QueryContextMenu(hMenu, uIndexMenu, uIdCmdFirst, uIdCmdLast, uFlags);
}

HRESULT CShellClient::Invoke(LPCSTR pszVerb)
{
    if (!m_spMenu)
        return E_INVALIDARG;
    CMINVOKECOMMANDINFO info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.lpVerb = pszVerb;
    info.nShow = SW_SHOWNORMAL;
    return m_spMenu->InvokeCommand(&info);
}

// The offset counts from uIdCmdFirst: with first 100, item id 102 is offset 2. It must fit in 16
// bits, since a zero high part is what tells it from a text pointer.
HRESULT CShellClient::InvokeOffset(UINT uOffset) { return Invoke(MAKEINTRESOURCEA(uOffset)); }

HRESULT CShellClient::InvokeVerb(const char* pszVerb) { return Invoke(pszVerb); }

HRESULT CShellClient::GetCommandString(UINT_PTR uIdCmd, UINT uType, char* pszBuffer, UINT uCchMax)
{
    if (!m_spMenu)
        return E_INVALIDARG;
    // For wide types such as GCS_VERBW the buffer receives UTF-16, and uCchMax counts characters,
    // not bytes.
    return m_spMenu->GetCommandString(uIdCmd, uType, nullptr, pszBuffer, uCchMax);
}

void CShellClient::Reset()
{
    m_spMenu.Reset();
    m_spInit.Reset();
}

} // namespace shellclient
