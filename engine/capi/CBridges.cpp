// Bridges, default callbacks and calls into ActionScript through the C
// interface.
#include "CInterface.h"

#include "../bridge/BridgeInternal.h"
#include "../bridge/TesviaBridge.h"
#include "../transport/WorkerThreads.h"

using tesvia::capi::CValueTable;
using tesvia::capi::Fail;
using tesvia::capi::Guarded;
using tesvia::capi::Hand;
using tesvia::capi::NullArgument;

namespace {

// A default callback given as a C function with user data. The registry
// clones it for each bridge; the clone runs once on the bridge's worker.
class CCallbackWork : public CASWork {
public:
    CCallbackWork(TesviaBridgeCallback callback, void* userData)
        : m_pCallback(callback), m_pUserData(userData)
    {
    }
    void Execute() override { m_pCallback(static_cast<TesviaBridge>(m_pBridge), m_pUserData); }
    CASWork* Clone() override { return new CCallbackWork(*this); }

private:
    TesviaBridgeCallback m_pCallback;
    void* m_pUserData;
};

// The registered bridge behind a handle; null (status set) for a null or
// unregistered one.
CFlexBridge* BridgeOf(const char* function, TesviaBridge handle, TesviaStatus& status)
{
    if (!handle) {
        status = NullArgument(function, "bridge");
        return nullptr;
    }
    if (CBridgeManager::GetIDBridgePtr(handle) < 0) {
        status = Fail(TESVIA_E_BAD_HANDLE,
                      std::string(function) + ": bridge is not registered (removed, or cleaned up)");
        return nullptr;
    }
    return static_cast<CFlexBridge*>(static_cast<void*>(handle));
}

// The object handle behind a value and the bridge it belongs to.
CASObject* TargetOf(const char* function, TesviaValue handle, CFlexBridge*& bridge,
                    TesviaStatus& status)
{
    CASObject* target = CValueTable::Find(function, "target", handle, status);
    if (!target)
        return nullptr;
    const CASInstance* instance = target->GetInstance();
    if (!instance) {
        status = Fail(TESVIA_E_WRONG_KIND, std::string(function) + ": target is not an object handle");
        return nullptr;
    }
    bridge = static_cast<CFlexBridge*>(CBridgeManager::GetBridgePtr(instance->m_uiBridgeID));
    if (!bridge) {
        status = Fail(TESVIA_E_BAD_HANDLE,
                      std::string(function) + ": the bridge of target is gone");
        return nullptr;
    }
    return target;
}

// The common steps of a call on an object: target, member name, arguments.
class CObjectCall {
public:
    CObjectCall(const char* function) : m_szFunction(function) {}

    bool Read(TesviaValue target, const char* prefix, const char* name, size_t length,
              const TesviaValue* args, size_t count, TesviaStatus& status)
    {
        m_pTarget = TargetOf(m_szFunction, target, m_pBridge, status);
        if (!m_pTarget)
            return false;
        std::string member;
        if (!tesvia::capi::ReadName(m_szFunction, "name", name, length, member, status))
            return false;
        m_sMember = prefix + member;
        return tesvia::capi::ReadArgs(m_szFunction, args, count, m_vArgs, status);
    }

    const char* m_szFunction;
    CFlexBridge* m_pBridge = nullptr;
    CASObject* m_pTarget = nullptr;
    std::string m_sMember;
    ASArray m_vArgs;
};

// The common steps of a request through a bridge by name: the bridge, the
// name, the arguments.
class CBridgeRequest {
public:
    explicit CBridgeRequest(const char* function) : m_szFunction(function) {}

    bool Read(TesviaBridge handle, const char* name, size_t length, const TesviaValue* args,
              size_t count, TesviaStatus& status)
    {
        m_pBridge = BridgeOf(m_szFunction, handle, status);
        return m_pBridge &&
               tesvia::capi::ReadName(m_szFunction, "name", name, length, m_sName, status) &&
               tesvia::capi::ReadArgs(m_szFunction, args, count, m_vArgs, status);
    }

    const char* m_szFunction;
    CFlexBridge* m_pBridge = nullptr;
    std::string m_sName;
    ASArray m_vArgs;
};

// A request that names an ActionScript class ("create", "classRef").
TesviaStatus ByClassName(const char* function, TesviaBridge handle, const char* className,
                         size_t classNameLength, const char* outName,
                         CASObject (CFlexBridge::*request)(const char*), TesviaValue* out)
{
    CBridgeRequest call(function);
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        if (!call.Read(handle, className, classNameLength, nullptr, 0, status))
            return status;
        if (!out)
            return NullArgument(function, outName);
        return Hand((call.m_pBridge->*request)(call.m_sName.c_str()), out);
    });
}

} // namespace

extern "C" {

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeByFlashID(int32_t flashID, TesviaBridge* bridge)
{
    const char* const function = "TesviaBridgeByFlashID";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!bridge)
            return NullArgument(function, "bridge");
        void* found = CBridgeManager::GetBridgePtrFlashID(flashID);
        if (!found)
            return Fail(TESVIA_E_NOT_FOUND, std::string(function) + ": no bridge for Flash id " +
                                                std::to_string(flashID));
        *bridge = static_cast<TesviaBridge>(found);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeInfo(TesviaBridge bridge, int32_t* flashID,
                                                       uint32_t* bridgeID, const char** name,
                                                       size_t* nameLength)
{
    const char* const function = "TesviaBridgeInfo";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        CFlexBridge* found = BridgeOf(function, bridge, status);
        if (!found)
            return status;
        if (!flashID || !bridgeID || !name || !nameLength)
            return NullArgument(function, !flashID    ? "flashID"
                                          : !bridgeID ? "bridgeID"
                                          : !name     ? "name"
                                                      : "nameLength");
        const int32_t id = CBridgeManager::GetIDBridgePtr(found);
        if (id < 0)
            return Fail(TESVIA_E_BAD_HANDLE, std::string(function) + ": bridge is not registered");
        *flashID = found->m_iFlashID;
        *bridgeID = static_cast<uint32_t>(id);
        *name = found->m_sName.data();
        *nameLength = found->m_sName.size();
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeRemove(TesviaBridge bridge)
{
    const char* const function = "TesviaBridgeRemove";
    return Guarded(function, [&]() -> TesviaStatus {
        if (tesvia::transport::OnWorkerThread())
            return Fail(TESVIA_E_WRONG_THREAD,
                        std::string(function) + ": refused on a call-queue worker");
        if (!bridge)
            return NullArgument(function, "bridge");
        if (CBridgeManager::RemoveBridgePtr(bridge) < 0)
            return Fail(TESVIA_E_BAD_HANDLE,
                        std::string(function) + ": bridge is not registered (removed, or cleaned up)");
        // Handed back to us by the registry.
        delete static_cast<CFlexBridge*>(static_cast<void*>(bridge));
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeCleanup(void)
{
    const char* const function = "TesviaBridgeCleanup";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!tesvia::bridge::CleanupRegistry())
            return Fail(TESVIA_E_WRONG_THREAD,
                        std::string(function) + ": refused while a call-queue handler runs");
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaRegisterDefaultCallback(TesviaBridgeCallback callback,
                                                                    void* userData,
                                                                    int32_t bridgeID)
{
    const char* const function = "TesviaRegisterDefaultCallback";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!callback)
            return NullArgument(function, "callback");
        CBridgeManager::RegisterDefaultCallbacks(new CCallbackWork(callback, userData), bridgeID);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeRoot(TesviaBridge bridge, TesviaValue* root)
{
    const char* const function = "TesviaBridgeRoot";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        CFlexBridge* found = BridgeOf(function, bridge, status);
        if (!found)
            return status;
        if (!root)
            return NullArgument(function, "root");
        CASObject result;
        found->Root(result);
        return Hand(std::move(result), root);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueCall(TesviaValue target, const char* method,
                                                      size_t methodLength,
                                                      const TesviaValue* args, size_t count,
                                                      TesviaValue* result)
{
    CObjectCall call("TesviaValueCall");
    return Guarded(call.m_szFunction, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        if (!call.Read(target, "", method, methodLength, args, count, status))
            return status;
        if (!result)
            return NullArgument(call.m_szFunction, "result");
        CASObject answer;
        if (count == 0)
            call.m_pBridge->Call(*call.m_pTarget, call.m_sMember.c_str(), answer);
        else
            call.m_pBridge->Call(*call.m_pTarget, call.m_sMember.c_str(), call.m_vArgs, answer);
        return Hand(std::move(answer), result);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValuePost(TesviaValue target, const char* method,
                                                      size_t methodLength,
                                                      const TesviaValue* args, size_t count)
{
    CObjectCall call("TesviaValuePost");
    return Guarded(call.m_szFunction, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        if (!call.Read(target, "", method, methodLength, args, count, status))
            return status;
        call.m_pBridge->Call(*call.m_pTarget, call.m_sMember.c_str(), call.m_vArgs);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueGet(TesviaValue target, const char* property,
                                                     size_t propertyLength, TesviaValue* result)
{
    CObjectCall call("TesviaValueGet");
    return Guarded(call.m_szFunction, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        if (!call.Read(target, "get", property, propertyLength, nullptr, 0, status))
            return status;
        if (!result)
            return NullArgument(call.m_szFunction, "result");
        CASObject answer;
        call.m_pBridge->Call(*call.m_pTarget, call.m_sMember.c_str(), answer);
        return Hand(std::move(answer), result);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaValueSet(TesviaValue target, const char* property,
                                                     size_t propertyLength, TesviaValue item)
{
    CObjectCall call("TesviaValueSet");
    return Guarded(call.m_szFunction, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        if (!call.Read(target, "set", property, propertyLength, &item, 1, status))
            return status;
        CASObject answer;
        call.m_pBridge->Call(*call.m_pTarget, call.m_sMember.c_str(), call.m_vArgs, answer);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeCreate(TesviaBridge bridge, const char* className,
                                                         size_t classNameLength,
                                                         TesviaValue* object)
{
    return ByClassName("TesviaBridgeCreate", bridge, className, classNameLength, "object",
                       &CFlexBridge::Create, object);
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeClassRef(TesviaBridge bridge,
                                                           const char* className,
                                                           size_t classNameLength,
                                                           TesviaValue* reference)
{
    return ByClassName("TesviaBridgeClassRef", bridge, className, classNameLength, "reference",
                       &CFlexBridge::ClassRef, reference);
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgeCall(TesviaBridge bridge, const char* function,
                                                       size_t functionLength,
                                                       const TesviaValue* args, size_t count,
                                                       TesviaValue* result)
{
    CBridgeRequest call("TesviaBridgeCall");
    return Guarded(call.m_szFunction, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        if (!call.Read(bridge, function, functionLength, args, count, status))
            return status;
        if (!result)
            return NullArgument(call.m_szFunction, "result");
        CASObject answer;
        if (count == 0)
            call.m_pBridge->CallAS(call.m_sName, answer);
        else
            call.m_pBridge->CallAS(call.m_sName, call.m_vArgs, answer);
        return Hand(std::move(answer), result);
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBridgePost(TesviaBridge bridge, const char* function,
                                                       size_t functionLength,
                                                       const TesviaValue* args, size_t count)
{
    CBridgeRequest call("TesviaBridgePost");
    return Guarded(call.m_szFunction, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        if (!call.Read(bridge, function, functionLength, args, count, status))
            return status;
        call.m_pBridge->CallASFunction(call.m_sName, count == 0 ? nullptr : &call.m_vArgs);
        return TESVIA_OK;
    });
}

} // extern "C"
