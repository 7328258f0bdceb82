#include "TesviaShlExt.h"

#include "MenuTables.h"
#include "resource.h"

#include <shellapi.h>

#include <cstring>

using tesvia::shell::CFileClass;

namespace {

// Releases the medium a data object handed out.
class CStgMedium {
public:
    CStgMedium() noexcept { std::memset(&m_stg, 0, sizeof m_stg); }
    ~CStgMedium() { ::ReleaseStgMedium(&m_stg); }
    CStgMedium(const CStgMedium&) = delete;
    CStgMedium& operator=(const CStgMedium&) = delete;
    STGMEDIUM* operator&() noexcept { return &m_stg; }
    const STGMEDIUM& Get() const noexcept { return m_stg; }

private:
    STGMEDIUM m_stg;
};

// The caption's text as a wide string: the captions are Traditional
// Chinese, which an ANSI string table read would turn into '?' wherever the
// system code page is not a Chinese one.
std::wstring Caption(unsigned uId)
{
    wchar_t sz[260] = {0};
    const int n = ::LoadStringW(comkit::CComModule::Instance(), uId, sz, 260);
    return std::wstring(sz, n > 0 ? static_cast<std::size_t>(n) : 0);
}

const char kCommandText[] = "TesviaSysExt";

} // namespace

CTesviaShlExt::CTesviaShlExt(IUnknown* pOuter)
    : CUnknownBase(pOuter),
      m_bmpMenu(::LoadBitmapA(comkit::CComModule::Instance(), MAKEINTRESOURCEA(IDB_MENUMARK)))
{
}

void* CTesviaShlExt::FindInterface(REFIID riid) noexcept
{
    if (IsEqualIID(riid, IID_ITesviaShlExt) || IsEqualIID(riid, IID_IDispatch))
        return static_cast<ITesviaShlExt*>(this);
    if (IsEqualIID(riid, IID_IShellExtInit))
        return static_cast<IShellExtInit*>(this);
    if (IsEqualIID(riid, IID_IContextMenu))
        return static_cast<IContextMenu*>(this);
    return nullptr;
}

STDMETHODIMP CTesviaShlExt::Initialize(PCIDLIST_ABSOLUTE, IDataObject* pDataObject, HKEY)
{
    return comkit::ComGuard([&] { return DoInitialize(pDataObject); });
}

HRESULT CTesviaShlExt::DoInitialize(IDataObject* pDataObject)
{
    if (!pDataObject)
        return E_FAIL;
    m_saFiles.clear();
    FORMATETC fmt = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    CStgMedium stg;
    if (FAILED(pDataObject->GetData(&fmt, &stg)))
        return E_FAIL;
    if (stg.Get().tymed != TYMED_HGLOBAL || !stg.Get().hGlobal)
        return E_FAIL;
    HDROP hDrop = static_cast<HDROP>(stg.Get().hGlobal);
    const UINT uCount = ::DragQueryFileA(hDrop, 0xFFFFFFFF, nullptr, 0);
    if (uCount != 0) {
        std::vector<std::string> saFiles(uCount);
        for (UINT i = 0; i < uCount; ++i) {
            // Read each path at its full length: a path cut at 259
            // characters would name some other file to the tool.
            const UINT uLen = ::DragQueryFileA(hDrop, i, nullptr, 0);
            if (uLen == 0)
                continue;
            std::vector<char> buf(uLen + 1, '\0');
            const UINT uGot = ::DragQueryFileA(hDrop, i, buf.data(), uLen + 1);
            if (uGot != 0)
                saFiles[i].assign(buf.data(), uGot);
        }
        saFiles.shrink_to_fit();
        m_saFiles.swap(saFiles);
    }
    return S_OK;
}

STDMETHODIMP CTesviaShlExt::QueryContextMenu(HMENU hMenu, UINT uIndexMenu, UINT uIdCmdFirst, UINT uIdCmdLast,
                                             UINT uFlags)
{
    return comkit::ComGuard([&] { return DoQueryContextMenu(hMenu, uIndexMenu, uIdCmdFirst, uIdCmdLast, uFlags); });
}

HRESULT CTesviaShlExt::DoQueryContextMenu(HMENU hMenu, UINT uIndexMenu, UINT uIdCmdFirst, UINT uIdCmdLast,
                                          UINT uFlags)
{
    const UINT uLow = uFlags & 0x0F;
    if (uLow != 0 && (uLow & (CMF_VERBSONLY | CMF_EXPLORE)) == 0)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    if (m_saFiles.empty())
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    const CFileClass* pClass = tesvia::shell::FindFileClass(tesvia::shell::ExtensionOf(m_saFiles.front()));
    if (!pClass)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);

    UINT uAdded = 0;
    for (std::size_t k = 0; k < pClass->m_uItemCount; ++k) {
        const UINT uId = uIdCmdFirst + static_cast<UINT>(k);
        // Ids past the range Explorer gave us belong to other handlers.
        if (uId > uIdCmdLast)
            break;
        const UINT uPos = uIndexMenu + 1 + static_cast<UINT>(k);
        const std::wstring caption = Caption(pClass->m_auItems[k]);
        if (!::InsertMenuW(hMenu, uPos, MF_BYPOSITION | MF_STRING, uId, caption.c_str()))
            break;
        // By command id: a position past the menu's end appends the item
        // at the end, so the position need not name it.
        ::SetMenuItemBitmaps(hMenu, uId, MF_BYCOMMAND, m_bmpMenu.Get(), m_bmpMenu.Get());
        ++uAdded;
    }
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, uAdded);
}

STDMETHODIMP CTesviaShlExt::InvokeCommand(CMINVOKECOMMANDINFO* pInfo)
{
    if (!pInfo)
        return E_INVALIDARG;
    comkit::ComGuard([&] {
        DoInvokeCommand(*pInfo);
        return S_OK;
    });
    return S_OK;
}

void CTesviaShlExt::DoInvokeCommand(const CMINVOKECOMMANDINFO& info)
{
    const UINT_PTR uVerb = reinterpret_cast<UINT_PTR>(info.lpVerb);
    if (HIWORD(uVerb) != 0)
        return;
    std::string cmd;
    if (!tesvia::shell::CommandLineForOffset(comkit::CComModule::FolderA(), m_saFiles,
                                             static_cast<unsigned>(LOWORD(uVerb)), cmd))
        return;
    std::vector<char> buf(cmd.begin(), cmd.end());
    buf.push_back('\0');
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    if (::CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                         &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
}

STDMETHODIMP CTesviaShlExt::GetCommandString(UINT_PTR, UINT uType, UINT*, CHAR* pszName, UINT uCchMax)
{
    if ((uType == GCS_VERBA || uType == GCS_HELPTEXTA) && pszName && uCchMax > 0) {
        const UINT uLen = static_cast<UINT>(sizeof kCommandText - 1);
        const UINT uCopy = uLen < uCchMax ? uLen : uCchMax - 1;
        std::memcpy(pszName, kCommandText, uCopy);
        pszName[uCopy] = '\0';
    }
    return S_OK;
}
