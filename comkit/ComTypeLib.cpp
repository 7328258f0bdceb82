// Registration of the module's own type library (type library 1 of the
// server's resources), and the text of a GUID for the registry.
#include "ComRegistrar.h"

#include "ComModule.h"
#include "ComObject.h"
#include "ComOwners.h"

#include <oleauto.h>

#include <cstdio>
#include <vector>

namespace comkit {

std::string GuidText(REFGUID g)
{
    char sz[40];
    std::snprintf(sz, sizeof sz, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return sz;
}

namespace {

HRESULT LoadOwnTypeLib(std::wstring& strPath, CComPtr<ITypeLib>& spLib)
{
    strPath = CComModule::PathW();
    if (strPath.empty())
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    return ::LoadTypeLibEx(strPath.c_str(), REGKIND_NONE, spLib.Receive());
}

} // namespace

HRESULT RegisterModuleTypeLib() noexcept
{
    return ComGuard([&]() -> HRESULT {
        std::wstring path;
        CComPtr<ITypeLib> spLib;
        const HRESULT hr = LoadOwnTypeLib(path, spLib);
        if (FAILED(hr))
            return hr;
        std::vector<OLECHAR> vPath(path.begin(), path.end());
        vPath.push_back(0);
        return ::RegisterTypeLib(spLib.Get(), vPath.data(), nullptr);
    });
}

HRESULT UnregisterModuleTypeLib() noexcept
{
    return ComGuard([&]() -> HRESULT {
        std::wstring path;
        CComPtr<ITypeLib> spLib;
        HRESULT hr = LoadOwnTypeLib(path, spLib);
        if (FAILED(hr))
            return hr;
        TLIBATTR* pAttr = nullptr;
        hr = spLib->GetLibAttr(&pAttr);
        if (FAILED(hr))
            return hr;
        const TLIBATTR attr = *pAttr;
        spLib->ReleaseTLibAttr(pAttr);
        char szVersion[16];
        std::snprintf(szVersion, sizeof szVersion, "%x.%x", attr.wMajorVerNum, attr.wMinorVerNum);
        const std::string key = "TypeLib\\" + GuidText(attr.guid) + "\\" + szVersion;
        CRegKey probe;
        const LONG opened = probe.Open(HKEY_CLASSES_ROOT, key.c_str());
        if (opened == ERROR_FILE_NOT_FOUND || opened == ERROR_PATH_NOT_FOUND)
            return S_OK;
        probe.Close();
        return ::UnRegisterTypeLib(attr.guid, attr.wMajorVerNum, attr.wMinorVerNum, attr.lcid, attr.syskind);
    });
}

} // namespace comkit
