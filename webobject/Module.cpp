// The module of TesviaBarX.dll: its entry point and the four exports of an
// in-process COM server (named plainly through TesviaBarX.def).
#include "ComModule.h"
#include "ComObject.h"
#include "ComRegistrar.h"
#include "TesviaJSFunc.h"
#include "resource.h"

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        comkit::CComModule::Init(hInstance);
        // DllMain acts on process attach and detach alone, so the loader can skip the notices for
        // each thread.
        DisableThreadLibraryCalls(hInstance);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        comkit::CComModule::Term();
    }
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    return comkit::CComModule::CanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return comkit::GetClassObject<CTesviaJSFunc>(rclsid, CLSID_TesviaJSFunc, riid, ppv);
}

STDAPI DllRegisterServer()
{
    // The type library is registered only after the script has succeeded; a failure here returns
    // at once.
    const HRESULT hr = comkit::UpdateRegistryFromResource(IDR_TESVIABARX, true);
    if (FAILED(hr))
        return hr;
    return comkit::RegisterModuleTypeLib();
}

STDAPI DllUnregisterServer()
{
    // Both halves are attempted even if the first fails, so one error does not keep the other from
    // being undone; if both fail, the script's error is returned.
    const HRESULT hrScript = comkit::UpdateRegistryFromResource(IDR_TESVIABARX, false);
    const HRESULT hrTypeLib = comkit::UnregisterModuleTypeLib();
    return FAILED(hrScript) ? hrScript : hrTypeLib;
}
