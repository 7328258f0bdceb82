// Bridge protocol: one CFlexBridge per Flash movie whose ActionScript bridge
// has reported itself ready, the registries of bridges and Flash controls,
// calls into ActionScript and native functions that ActionScript calls back.
//
// How a host author meets these classes:
// - CBridgeManager::RegisterDefaultCallbacks, before the movies start, from
//   the host's own thread. The registry owns the work item from then on.
// - CBridgeManager::Cleanup, at the end, from the host's own thread after
//   CFlexCallQueue::Stop; refused while a handler runs.
// - A movie reports itself ready; a call-queue worker creates its bridge,
//   registers it, and runs clones of the matching default callbacks on that
//   worker. A callback reaches its bridge through CASWork::m_pBridge.
// - Native code calls the movie through a bridge (Root, Call, Create,
//   ClassRef, CallAS, CallASFunction) from any thread: a sent request waits
//   until the window thread has run it and the answer has been handed to
//   CFlexCallQueue::AddResponse. On the window's own thread the request is
//   handled inside the call, so the window must answer it before that
//   handling returns (else one line, and only another thread or Stop ends
//   the wait). A request no window takes is dropped with one line.
//   Calls through one bridge may come from several threads at once; the
//   bridge guards its tables itself.
// - Native functions handed to ActionScript run on call-queue workers, with
//   no engine lock held, and may call back into their movie.
//
// Ownership: the registry owns the bridges it holds (Cleanup deletes them;
// RemoveBridgePtr hands one back) and the default callbacks. A bridge owns
// its pending initialisation callbacks, its type proxies and its instance
// handles. Values holding handles (AS_INSTANCE) point into their bridge and
// must not be used after it is deleted. Native functions and Flash controls
// are never owned by the engine.
//
// The one cycle of the design, inside this folder: the registry knows
// bridges (AddBridgePtr clones the default callbacks into a new bridge and
// runs them through CFlexBridge::Initialized; Cleanup deletes bridges), and a
// bridge asks the registry for its own bridge id (GetIDBridgePtr) whenever it
// makes a handle (native functions, proxies, native-function values), while a
// value's call finds its bridge again from the handle's bridge id
// (GetBridgePtr). The id, not a pointer, is what a handle carries, so a
// handle of a removed bridge finds nothing instead of a dangling bridge (its
// call is dropped with a line on the engine log stream). Cleanup empties the
// list and ids start again at 0, so a handle kept past Cleanup may name a
// bridge registered afterwards: handles must not outlive Cleanup. Both
// classes live here; nothing below the bridge layer names either.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../TesviaEngineExport.h"
#include "../value/TesviaValue.h"
#include "../transport/TesviaTransport.h"

class TESVIA_ENGINE_API CFlexBridge {
public:
    // The "type" codes of the packed values the two sides exchange.
    static const int16_t TYPE_ASINSTANCE = 1; // ActionScript object, by instance id
    static const int16_t TYPE_ASFUNCTION = 2; // ActionScript function (not supported)
    static const int16_t TYPE_JSFUNCTION = 3; // native function, by native-function id
    static const int16_t TYPE_ANONYMOUS = 4;  // plain object carried by value

    // Registers nothing; the bridge entry handler hands the new bridge to
    // CBridgeManager::AddBridgePtr.
    CFlexBridge(const std::string& name, int32_t flashID);
    // Deletes the proxies, the instance handles and the pending callbacks
    // (without running them). Registered native functions are not touched.
    // No call through the bridge may be in progress.
    ~CFlexBridge();

    // Queues a callback; the bridge owns it from now on (null is ignored).
    // Any thread.
    void AddInitializationCallback(CASWork* work);
    // Runs the pending callbacks in order on the calling thread, deleting
    // each after it ran; callbacks added meanwhile run in the same pass. An
    // exception from a callback leaves here; the later ones stay pending.
    void Initialized();

    // Calls into ActionScript. Sent requests block until the answer has been
    // decoded into `result` (left unchanged when no single value comes back
    // or the call queue shuts down). The movie's own errors, and misuse
    // (unknown member, setter arguments, target not an object), are thrown
    // as CBridgeException.
    void Root(CASObject& result);
    // `name` is a method, or "get"/"set" + a property name, as the target's
    // type lists it. The form without a result posts a method call with
    // arguments and returns at once. The bool carries nothing; it is false.
    bool Call(const CASObject& target, const char* name, CASObject& result);
    bool Call(const CASObject& target, const char* name, const ASArray& args, CASObject& result);
    bool Call(const CASObject& target, const char* name, const ASArray& args);
    void CallAS(const std::string& name, CASObject& result);
    void CallAS(const std::string& name, const ASArray& args, CASObject& result);
    // Posts the call (args may be null) and returns at once. The CASResponse
    // the window receives with a posted request is the engine's and stays
    // readable for the rest of the process: one record per Flash id, shared
    // by every post to that control, never changed, with m_bReceived set
    // (nobody waits). Its response id is no waiting request's, so an answer
    // the window delivers for it is ignored.
    void CallASFunction(const std::string& name, const ASArray* args);
    CASObject Create(const char* className);
    CASObject ClassRef(const char* className);

    // Unpacks what ActionScript sent: envelopes, arrays of packed values,
    // primitives. Learns announced types and objects on the way.
    void Deserialize(const CASObject& packed, CASObject& result);

    // Registers a native function under a new process-wide id.
    CCPPInstance RegisterLocalFunction(ASNativeFunction function);
    // Runs the native function an incoming "FABridge__invokeJSFunction" names
    // ([id, packed arguments]) on the calling thread, with no lock held.
    void CallLocalFunction(const CASObject& call);

    std::string m_sName;
    // Type name -> member table; instance id text -> handle. Owned; guarded
    // by m_mtxTables. Read them directly only while no call is in progress.
    std::map<std::string, CASProxy*> m_mTypeCache;
    std::map<std::string, CASInstance*> m_mInstances;
    // Native-function id text -> function (not owned); guarded by the
    // process-wide native-function lock.
    std::map<std::string, ASNativeFunction> m_mLocalFunctions;
    // Pending initialisation callbacks, owned; guarded by m_mtxTables.
    std::vector<CASWork*> m_vInitCallbacks;
    int32_t m_iFlashID;

private:
    CFlexBridge(const CFlexBridge&) = delete;
    CFlexBridge& operator=(const CFlexBridge&) = delete;

    bool CallInternal(const CASObject& target, const char* name, const ASArray* args,
                      CASObject& result);
    void CallASFunction(const std::string& name, const ASArray* args, CASObject& result);

    // Type cache and instance table; each takes m_mtxTables for its step.
    void AddTypeDataToCache(const CASObject& newTypes);
    void CreateProxies(const CASObject& newRefs);
    void CreateProxy(const std::string& id, const CASObject& typeName);
    // The handle stays valid, unchanged, until the bridge is deleted.
    CASInstance* GetInstance(std::string id);
    void GetProxyName(const CASProxy* proxy, std::string& name);

    // The bridge's one lock: held only while the type cache, the instance
    // table or the callback list is read or changed; never while sending,
    // waiting for an answer or running a callback, and never together with
    // another engine lock.
    std::mutex m_mtxTables;
};

// The bridges, by bridge id (their position, handed out in order of adding),
// and the default callbacks. Static members only; any thread. One re-entrant
// registry lock guards both lists and is released before callbacks run.
class TESVIA_ENGINE_API CBridgeManager {
public:
    CBridgeManager();
    ~CBridgeManager();
    CBridgeManager& operator=(const CBridgeManager&);

    // Registers and brings up a bridge: the matching default callbacks are
    // cloned for it and run on the calling thread before this returns (what
    // they throw passes through; the bridge stays registered). The registry
    // owns the bridge. -1 for a null pointer or when the lock fails.
    static int32_t AddBridgePtr(void* bridge);
    // Empties the bridge's slot and hands it back to the caller; -1 if absent.
    static int32_t RemoveBridgePtr(void* bridge);
    // Null for an emptied slot or an id beyond the list.
    static void* GetBridgePtr(uint32_t id);
    static int32_t GetIDBridgePtr(void* bridge);
    // The registered bridge with the lowest id whose Flash id matches; null
    // when no registered bridge has that Flash id.
    static void* GetBridgePtrFlashID(int32_t flashID);
    // The registry owns `work` from now on; it is cloned for every bridge
    // added later whose id matches work->m_iBridgeID (-1: every bridge). A
    // bridgeID other than -1 is written into work->m_iBridgeID first. A null
    // work item is ignored.
    static void RegisterDefaultCallbacks(CASWork* work);
    static void RegisterDefaultCallbacks(CASWork* work, int32_t bridgeID);
    // Deletes every bridge and default callback; ids start again at 0. Only
    // when no call through a bridge is in progress (after CFlexCallQueue::Stop).
    // While a call-queue handler runs, or called from one, it is refused with
    // one line on the engine log stream and deletes nothing. Calls made
    // through a bridge from the host's own threads are the host's to end.
    static void Cleanup();

private:
    static std::vector<void*> m_vBridgePtrs;
    static std::vector<CASWork*> m_vDefaultCallbacks;
};

// The host's Flash controls, by Flash id (their position). Not owned. No
// lock: the host serialises its own use.
class TESVIA_ENGINE_API CFlashIDManager {
public:
    CFlashIDManager();
    ~CFlashIDManager();
    CFlashIDManager& operator=(const CFlashIDManager&);

    static int32_t AddFlashPtr(void* flash);
    static int32_t RemoveFlashPtr(void* flash);
    static void* GetFlashPtr(uint32_t id);
    static int32_t GetIDFlashPtr(void* flash);

private:
    static std::vector<void*> m_vFlashPtrs;
};
