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
const wchar_t kCommandTextW[] = L"TesviaSysExt";

// Copies text into a caller's buffer of uCchMax characters, cut to fit and
// always terminated; nothing is written into a buffer of no characters.
template <class Ch, std::size_t N>
void CopyCommandText(const Ch (&text)[N], Ch* pszOut, UINT uCchMax)
{
    if (!pszOut || uCchMax == 0)
        return;
    const UINT uLen = static_cast<UINT>(N - 1);
    const UINT uCopy = uLen < uCchMax ? uLen : uCchMax - 1;
    std::memcpy(pszOut, text, uCopy * sizeof(Ch));
    pszOut[uCopy] = Ch(0);
}

// The bytes of text in the ANSI code page, when they convert back to text
// unchanged (no look-alike, no default character stands for anything).
bool ExactAnsi(const std::wstring& text, std::string& bytes)
{
    bytes.clear();
    if (text.empty() || text.size() > 32767)
        return false;
    const int cch = static_cast<int>(text.size());
    // Code pages such as UTF-8 refuse the no-best-fit flag; the round trip
    // below is the test that matters either way.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int cb = ::WideCharToMultiByte(CP_ACP, flags, text.data(), cch, nullptr, 0, nullptr, nullptr);
    if (cb <= 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        cb = ::WideCharToMultiByte(CP_ACP, flags, text.data(), cch, nullptr, 0, nullptr, nullptr);
    }
    if (cb <= 0)
        return false;
    std::string out(static_cast<std::size_t>(cb), '\0');
    if (::WideCharToMultiByte(CP_ACP, flags, text.data(), cch, &out[0], cb, nullptr, nullptr) != cb)
        return false;
    const int back = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out.data(), cb, nullptr, 0);
    if (back != cch)
        return false;
    std::wstring check(static_cast<std::size_t>(back), L'\0');
    if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out.data(), cb, &check[0], back) != back || check != text)
        return false;
    bytes.swap(out);
    return true;
}

// A path the system makes of `path` with one of its path calls
// (GetShortPathNameW, GetLongPathNameW), or empty when it gives none.
std::wstring SystemPath(DWORD(WINAPI* call)(LPCWSTR, LPWSTR, DWORD), const std::wstring& path)
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = call(path.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return std::wstring();
        if (n < buf.size())
            return std::wstring(buf.data(), n);
        if (buf.size() >= 32768)
            return std::wstring();
        buf.resize(n + 1);
    }
}

// The file's short (8.3) path, or empty when the volume gives none. Asked
// for in the "\\?\" form, so the system reads the picked name exactly as it
// is: through Win32's reading, "a.jpg." would give the short name of
// "a.jpg", another file.
std::wstring ShortPath(const std::wstring& path)
{
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
        const std::wstring alias = SystemPath(::GetShortPathNameW, L"\\\\?\\" + path);
        return alias.compare(0, 4, L"\\\\?\\") == 0 ? alias.substr(4) : std::wstring();
    }
    if (path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.') {
        // "\\server\share\..." is "\\?\UNC\server\share\...".
        const std::wstring alias = SystemPath(::GetShortPathNameW, L"\\\\?\\UNC" + path.substr(1));
        return alias.compare(0, 8, L"\\\\?\\UNC\\") == 0 ? L"\\" + alias.substr(7) : std::wstring();
    }
    return SystemPath(::GetShortPathNameW, path);
}

// A name the tool reads as exactly itself: one file, as Win32 opens it, in
// the ANSI bytes of the tool's command line, with none of its marks.
bool ReachesToolAsItself(const std::wstring& path)
{
    std::string bytes;
    return tesvia::shell::NamesItselfToWin32(path) && ExactAnsi(path, bytes) &&
           tesvia::shell::IsPassableToolPath(bytes);
}

// How the tool is told about one picked file: the path itself, or a short
// name of the same file, whichever first reaches the tool as exactly that
// file. The short name counts only when it leads back to the picked path
// (the system asks for it through Win32's reading of the picked name, which
// for "a.jpg." is "a.jpg", another file). False when neither does (the file
// is left out).
bool ToolPathFor(const std::wstring& picked, std::wstring& passed)
{
    if (ReachesToolAsItself(picked)) {
        passed = picked;
        return true;
    }
    const std::wstring alias = ShortPath(picked);
    if (!alias.empty() && ReachesToolAsItself(alias) &&
        ::CompareStringOrdinal(SystemPath(::GetLongPathNameW, alias).c_str(), -1, picked.c_str(), -1, TRUE) == CSTR_EQUAL) {
        passed = alias;
        return true;
    }
    return false;
}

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
    m_vFiles.clear();
    FORMATETC fmt = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    CStgMedium stg;
    if (FAILED(pDataObject->GetData(&fmt, &stg)))
        return E_FAIL;
    if (stg.Get().tymed != TYMED_HGLOBAL || !stg.Get().hGlobal)
        return E_FAIL;
    HDROP hDrop = static_cast<HDROP>(stg.Get().hGlobal);
    const UINT uCount = ::DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0);
    if (uCount != 0) {
        std::vector<std::wstring> vFiles(uCount);
        for (UINT i = 0; i < uCount; ++i) {
            // Read each path wide and at its full length: an ANSI or cut
            // path would name some other file to the tool.
            const UINT uLen = ::DragQueryFileW(hDrop, i, nullptr, 0);
            if (uLen == 0)
                continue;
            std::vector<wchar_t> buf(uLen + 1, L'\0');
            const UINT uGot = ::DragQueryFileW(hDrop, i, buf.data(), uLen + 1);
            if (uGot != 0)
                vFiles[i].assign(buf.data(), uGot);
        }
        m_vFiles.swap(vFiles);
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
    if (m_vFiles.empty())
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    const CFileClass* pClass = tesvia::shell::FindFileClass(tesvia::shell::ExtensionOf(m_vFiles.front()));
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
    // A verb is a menu offset only when every bit above the low word is
    // clear; on 64-bit a string whose address has bits 16-31 clear must not
    // be taken for one.
    if (!IS_INTRESOURCE(info.lpVerb) || m_vFiles.empty())
        return;
    const UINT_PTR uVerb = reinterpret_cast<UINT_PTR>(info.lpVerb);
    // The class, and so the tool, comes from the first picked file as the
    // menu showed it, whether or not that file can be passed.
    const tesvia::shell::CTool* pTool =
        tesvia::shell::ToolForOffset(tesvia::shell::ExtensionOf(m_vFiles.front()), static_cast<unsigned>(LOWORD(uVerb)));
    if (!pTool)
        return;
    std::vector<std::wstring> vPassed;
    for (const std::wstring& picked : m_vFiles) {
        std::wstring passed;
        if (ToolPathFor(picked, passed))
            vPassed.push_back(std::move(passed));
    }
    if (vPassed.empty())
        return;
    const std::wstring strFolder = comkit::CComModule::FolderW();
    if (strFolder.empty())
        return;
    const std::string file = pTool->m_pszFile;
    const std::wstring strTool = strFolder + L"\\" + std::wstring(file.begin(), file.end());
    // The names that fit the system's limit, whole and in order; none: no start.
    const std::wstring cmd = tesvia::shell::BuildCommandLine(strFolder, *pTool, vPassed);
    if (cmd.empty())
        return;
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(L'\0');
    STARTUPINFOW si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    if (::CreateProcessW(strTool.c_str(), buf.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                         nullptr, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
}

STDMETHODIMP CTesviaShlExt::GetCommandString(UINT_PTR, UINT uType, UINT*, CHAR* pszName, UINT uCchMax)
{
    // The wide requests pass a wide buffer of uCchMax characters in pszName.
    if (uType == GCS_VERBA || uType == GCS_HELPTEXTA)
        CopyCommandText(kCommandText, pszName, uCchMax);
    else if (uType == GCS_VERBW || uType == GCS_HELPTEXTW)
        CopyCommandText(kCommandTextW, reinterpret_cast<wchar_t*>(pszName), uCchMax);
    return S_OK;
}
