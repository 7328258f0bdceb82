// TesviaSystem.dll: the COM module of the context-menu handler, its four
// exports and the registry entries Explorer needs.
//
// Threads: DllMain runs under the loader lock and only records the instance
// handle. The exports may be called from any thread; the object count they
// read is atomic.
#include "ComKit.h"
#include "TesviaShlExt.h"
#include "TesviaSystem_h.h"
#include "resource.h"

namespace {

const char kHandlerKey[] = "*\\shellex\\ContextMenuHandlers\\TesviaSysExt";
const char kApprovedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const char kApprovedText[] = "TesviaSysExt";

// Shell extensions are approved on the NT family only.
bool IsNtPlatform()
{
    OSVERSIONINFOA vi;
    ZeroMemory(&vi, sizeof vi);
    vi.dwOSVersionInfoSize = sizeof vi;
    return ::GetVersionExA(&vi) && vi.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// The two entries outside the script. Their failure does not fail the
// registration.
void RegisterHandlerEntries(const std::string& strClsid)
{
    comkit::CRegKey handler;
    if (handler.Create(HKEY_CLASSES_ROOT, kHandlerKey, KEY_WRITE) != ERROR_SUCCESS)
        return;
    handler.SetString(nullptr, strClsid.c_str());
    if (!IsNtPlatform())
        return;
    comkit::CRegKey approved;
    if (approved.Create(HKEY_LOCAL_MACHINE, kApprovedKey, KEY_WRITE) == ERROR_SUCCESS)
        approved.SetString(strClsid.c_str(), kApprovedText);
}

// The approved entry goes only when the handler key could be deleted.
void UnregisterHandlerEntries(const std::string& strClsid)
{
    if (::RegDeleteKeyA(HKEY_CLASSES_ROOT, kHandlerKey) != ERROR_SUCCESS)
        return;
    if (!IsNtPlatform())
        return;
    comkit::CRegKey approved;
    if (approved.Open(HKEY_LOCAL_MACHINE, kApprovedKey, KEY_SET_VALUE) == ERROR_SUCCESS)
        ::RegDeleteValueA(approved.Get(), strClsid.c_str());
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        comkit::CComModule::Init(hInstance);
        ::DisableThreadLibraryCalls(hInstance);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        comkit::CComModule::Term();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() { return comkit::CComModule::CanUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return comkit::GetClassObject<CTesviaShlExt>(rclsid, CLSID_TesviaShlExt, riid, ppv);
}

STDAPI DllRegisterServer()
{
    return comkit::ComGuard([]() -> HRESULT {
        RegisterHandlerEntries(comkit::GuidText(CLSID_TesviaShlExt));
        const HRESULT hr = comkit::UpdateRegistryFromResource(IDR_TESVIASHLEXT, true);
        return FAILED(hr) ? hr : comkit::RegisterModuleTypeLib();
    });
}

STDAPI DllUnregisterServer()
{
    return comkit::ComGuard([]() -> HRESULT {
        UnregisterHandlerEntries(comkit::GuidText(CLSID_TesviaShlExt));
        const HRESULT hrScript = comkit::UpdateRegistryFromResource(IDR_TESVIASHLEXT, false);
        const HRESULT hrTypeLib = comkit::UnregisterModuleTypeLib();
        return FAILED(hrScript) ? hrScript : hrTypeLib;
    });
}
