/*
 * Keeps two process-wide values for the module, its instance handle and an atomic lock count. The
 * paths derive from the handle, so Init must come first: with a null handle Windows names the
 * executable instead. The count alone decides whether the module may unload.
 */
#include "ComModule.h"

#include <vector>

namespace comkit {

HINSTANCE CComModule::m_hInstance = nullptr;
std::atomic<long> CComModule::m_lLocks{0};

void CComModule::Init(HINSTANCE hInstance) noexcept { m_hInstance = hInstance; }

void CComModule::Term() noexcept { m_hInstance = nullptr; }

HINSTANCE CComModule::Instance() noexcept { return m_hInstance; }

namespace {

// GetModuleFileName truncates silently when the buffer is short: grow until
// the answer is shorter than the buffer.
template <class Ch, class Fn>
std::basic_string<Ch> ModuleFileName(HMODULE hModule, Fn fnGet)
{
    std::vector<Ch> buf(MAX_PATH);
    for (;;) {
        const DWORD n = fnGet(hModule, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return std::basic_string<Ch>();
        // A truncated answer returns the full buffer size, so only a smaller n is complete.
        if (n < buf.size())
            return std::basic_string<Ch>(buf.data(), n);
        // Doubling from 260 ends at 33280, the last size tried.
        if (buf.size() >= 32768)
            return std::basic_string<Ch>();
        buf.resize(buf.size() * 2);
    }
}

} // namespace

std::wstring CComModule::PathW() { return ModuleFileName<wchar_t>(m_hInstance, ::GetModuleFileNameW); }

std::wstring CComModule::FolderW()
{
    std::wstring path = PathW();
    const std::wstring::size_type cut = path.rfind(L'\\');
    // The folder has no trailing backslash: "C:\kit\a.dll" gives "C:\kit".
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

long CComModule::Lock() noexcept { return ++m_lLocks; }

long CComModule::Unlock() noexcept { return --m_lLocks; }

long CComModule::LockCount() noexcept { return m_lLocks.load(); }

HRESULT CComModule::CanUnloadNow() noexcept { return m_lLocks.load() == 0 ? S_OK : S_FALSE; }

} // namespace comkit
