// The context-menu handler TesviaShlExt: receives the selection from
// Explorer, adds the items of the first file's class and starts the item's
// tool with every selected file that can be named to it safely.
//
// The selection is read as UTF-16. The tool reads its command line as ANSI
// bytes, where '#' starts an option, '|' separates paths and a quote ends
// the argument, and the system converts that line with look-alikes (a
// full-width '#' becomes a real one) and '?' for what the code page lacks.
// So a path goes to the tool only in a form that converts to the ANSI code
// page and back unchanged and holds none of those marks: the path itself,
// else its short (8.3) name; a file with neither is left out, and when no
// file is left nothing is started (the extension shows no messages).
//
// Threads: apartment model; Explorer calls an object on the thread that
// created it, so its members need no lock. The only shared state is the
// module's atomic object count.
// Ownership: the object owns its file list and its menu bitmap; the menu
// keeps only the bitmap's handle, so the menu must be gone (Explorer destroys
// it before releasing the handler) before the object is.
#pragma once

#include "ComKit.h"
#include "TesviaSystem_h.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

class CTesviaShlExt final : public comkit::CUnknownBase,
                            public comkit::CDispatchImpl<ITesviaShlExt>,
                            public IShellExtInit,
                            public IContextMenu {
public:
    static constexpr bool kAggregatable = true;

    explicit CTesviaShlExt(IUnknown* pOuter);
    COMKIT_DELEGATE_IUNKNOWN

    // IShellExtInit: only the data object is used.
    STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE pidlFolder, IDataObject* pDataObject, HKEY hkeyProgID) override;

    // IContextMenu
    STDMETHODIMP QueryContextMenu(HMENU hMenu, UINT uIndexMenu, UINT uIdCmdFirst, UINT uIdCmdLast,
                                  UINT uFlags) override;
    STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* pInfo) override;
    STDMETHODIMP GetCommandString(UINT_PTR uIdCmd, UINT uType, UINT* pReserved, CHAR* pszName,
                                  UINT uCchMax) override;

protected:
    void* FindInterface(REFIID riid) noexcept override;

private:
    ~CTesviaShlExt() override = default;

    HRESULT DoInitialize(IDataObject* pDataObject);
    HRESULT DoQueryContextMenu(HMENU hMenu, UINT uIndexMenu, UINT uIdCmdFirst, UINT uIdCmdLast, UINT uFlags);
    void DoInvokeCommand(const CMINVOKECOMMANDINFO& info);

    std::vector<std::wstring> m_vFiles;  // full paths, in Explorer's order
    comkit::CBitmapHandle m_bmpMenu;     // bitmap 201, the items' mark
};
