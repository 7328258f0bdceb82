// What Explorer does with a context-menu handler, for tests and the
// demonstration: read the handler's CLSID from
// HKCR\*\shellex\ContextMenuHandlers\TesviaSysExt, create it through COM,
// initialise it with the shell's own data object for real files, let it add
// its items to a real popup menu, invoke one, ask for a command string.
//
// Threads: one client per thread; the thread must have entered a
// single-threaded apartment (OleInitialize) before Create and stay in it
// until the client is destroyed.
// Ownership: the client holds one reference on the handler until Reset or
// destruction. Menus passed in stay the caller's.
#pragma once

#include "ComOwners.h"

#include <windows.h>
#include <shobjidl.h>

#include <string>
#include <vector>

namespace shellclient {

const char* const kHandlerKey = "*\\shellex\\ContextMenuHandlers\\TesviaSysExt";

// One item of a menu as the menu itself reports it.
struct CMenuItem {
    UINT m_uPos;
    UINT m_uId;
    std::wstring m_strCaption;
    HBITMAP m_hbmpChecked;
    HBITMAP m_hbmpUnchecked;
};

// The CLSID named by the handler key's default value.
HRESULT ReadHandlerClsid(CLSID& clsid);

// Every item of hMenu, in position order.
std::vector<CMenuItem> ReadMenu(HMENU hMenu);

// UTF-8 text of a wide string (for printing).
std::string Utf8(const std::wstring& s);

class CShellClient {
public:
    // Creates the handler named by the handler key (CoCreateInstance, in
    // process).
    HRESULT Create();
    // Initialises it with the data object that the files' folder gives for
    // them (IShellFolder::GetUIObjectOf); all files must lie in one folder.
    HRESULT Initialize(const std::vector<std::wstring>& vFiles);
    // Initialize with a data object of the caller's.
    HRESULT InitializeWith(IDataObject* pDataObject);
    HRESULT QueryContextMenu(HMENU hMenu, UINT uIndexMenu, UINT uIdCmdFirst, UINT uIdCmdLast, UINT uFlags);
    // InvokeCommand with the command offset uOffset as verb.
    HRESULT InvokeOffset(UINT uOffset);
    // InvokeCommand with a text verb.
    HRESULT InvokeVerb(const char* pszVerb);
    HRESULT GetCommandString(UINT_PTR uIdCmd, UINT uType, char* pszBuffer, UINT uCchMax);

    IContextMenu* ContextMenu() const { return m_spMenu.Get(); }
    void Reset();

private:
    HRESULT Invoke(LPCSTR pszVerb);

    comkit::CComPtr<IShellExtInit> m_spInit;
    comkit::CComPtr<IContextMenu> m_spMenu;
};

} // namespace shellclient
