#include "TesviaBridge.h"

#include <system_error>

#include "../log/Diagnostics.h"
#include "../log/FaultRecord.h"
#include "../log/TesviaLog.h"
#include "BridgeInternal.h"

namespace {

// The native-function lock: guards CCPPInstance::m_uiCounter and the
// m_mLocalFunctions tables of every bridge. Held for one registration or one
// look-up, never while a native function runs, never with another lock.
std::mutex g_localFunctionLock;

} // namespace

CCPPInstance CFlexBridge::RegisterLocalFunction(ASNativeFunction function)
{
    // The registry lock is taken and released before the native-function lock.
    const int32_t bridgeID = CBridgeManager::GetIDBridgePtr(this);
    CCPPInstance handle;
    try {
        std::lock_guard<std::mutex> guard(g_localFunctionLock);
        const uint32_t id = CCPPInstance::m_uiCounter;
        const std::string idText = std::to_string(id);
        m_mLocalFunctions[idText] = function;
        ++CCPPInstance::m_uiCounter;
        handle.m_sID = idText;
    } catch (const std::system_error&) {
        CLogger::WriteLine("ERROR: Mutex lock failed!");
        return CCPPInstance();
    }
    handle.m_uiBridgeID = static_cast<uint32_t>(bridgeID);
    return handle;
}

void CFlexBridge::CallLocalFunction(const CASObject& call)
{
    const ASArray* elements = tesvia::bridge::ArrayOf(&call);
    ASNativeFunction function = nullptr;
    std::string id;
    const double* number = elements && elements->size() >= 2
                               ? tesvia::bridge::NumberOf(&(*elements)[0])
                               : nullptr;
    if (number && tesvia::bridge::IdTextOfNumber(*number, id)) {
        std::lock_guard<std::mutex> guard(g_localFunctionLock);
        auto it = m_mLocalFunctions.find(id);
        if (it != m_mLocalFunctions.end())
            function = it->second;
    }
    // A registered null function is as good as none: there is nothing to call.
    if (!function)
        throw CBridgeException("Cannot find registered CPP function");

    CASObject args;
    Deserialize((*elements)[1], args);
    if (tesvia::diag::TraceOn())
        tesvia::diag::Trace(tesvia::diag::CROSSING_NATIVE_FUNCTION, &m_iFlashID,
                            "function " + id + " of bridge " + m_sName, nullptr);
    // A hardware fault inside it that ends the process names it first.
    const tesvia::log::CFaultSite site = {tesvia::log::CFaultSite::NATIVE_FUNCTION, &m_sName, &id,
                                          m_iFlashID};
    const tesvia::log::CFaultScope marked(site);
    function(args, this);
}
