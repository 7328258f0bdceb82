// A web page's view of the installed web object:
//
//   PageSiteClient.exe <page address> <command>
//
// creates "TesviaBarX.TesviaJSFunc" through its registration, sites it in a
// fixture page at that address (a service provider that gives a web
// browser, as a browser sites a page's objects) and calls TesviaDownLoad
// with the command. Prints "TesviaDownLoad: 0x<HRESULT>". Exit code 0 when
// the call returned S_OK, 1 when it returned E_ACCESSDENIED, 2 for any
// other result, 3 when the object could not be created or sited.
#include "ComOwners.h"
#include "PageSites.h"
#include "TesviaBarX_h.h"

#include <windows.h>
#include <ocidl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3) {
        std::printf("usage: PageSiteClient.exe <page address> <command>\n");
        return 3;
    }
    const std::wstring page = argv[1];
    comkit::CBstr command(argv[2]);
    LocalFree(argv);

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 3;
    int exitCode = 3;
    {
        CLSID clsid = {};
        comkit::CComPtr<ITesviaJSFunc> func;
        comkit::CComPtr<IObjectWithSite> withSite;
        HRESULT hr = CLSIDFromProgID(L"TesviaBarX.TesviaJSFunc", &clsid);
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITesviaJSFunc, func.ReceiveVoid());
        if (SUCCEEDED(hr))
            hr = func->QueryInterface(IID_IObjectWithSite, withSite.ReceiveVoid());
        comkit::CComPtr<IUnknown> site;
        site.Attach(static_cast<IServiceProvider*>(
            new pagesite::CFixtureSite({pagesite::kNot, pagesite::kNot, pagesite::kNot, pagesite::Url(page.c_str())})));
        if (SUCCEEDED(hr))
            hr = withSite->SetSite(site.Get());
        if (FAILED(hr)) {
            std::printf("object not created or sited: 0x%08lX\n", static_cast<unsigned long>(hr));
        } else {
            hr = func->TesviaDownLoad(command.Get());
            std::printf("TesviaDownLoad: 0x%08lX\n", static_cast<unsigned long>(hr));
            exitCode = hr == S_OK ? 0 : hr == E_ACCESSDENIED ? 1 : 2;
            withSite->SetSite(nullptr);
        }
    }
    CoUninitialize();
    return exitCode;
}
