/*
 * Opens the type library inside the module's own file on every call and looks up one interface in
 * it; CDispatchImpl caches the result per object.
 */
#include "ComDispatch.h"

#include "ComModule.h"
#include "ComObject.h"

namespace comkit {

HRESULT LoadModuleTypeInfo(REFGUID iid, ITypeInfo** ppTypeInfo) noexcept
{
    if (!ppTypeInfo)
        return E_POINTER;
    *ppTypeInfo = nullptr;
    return ComGuard([&]() -> HRESULT {
        const std::wstring path = CComModule::PathW();
        if (path.empty())
            return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        CComPtr<ITypeLib> spLib;
        HRESULT hr = ::LoadTypeLib(path.c_str(), spLib.Receive());
        if (FAILED(hr))
            return hr;
        // The reference returned here belongs to the caller.
        return spLib->GetTypeInfoOfGuid(iid, ppTypeInfo);
    });
}

} // namespace comkit
