#include "TesviaBridge.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <system_error>

#include "../log/TesviaLog.h"
#include "BridgeInternal.h"
#include "../transport/WorkerThreads.h"

std::vector<void*> CBridgeManager::m_vBridgePtrs;
std::vector<CASWork*> CBridgeManager::m_vDefaultCallbacks;
std::vector<void*> CFlashIDManager::m_vFlashPtrs;

namespace {

// The registry lock: re-entrant, so a Clone that looks a bridge up while
// AddBridgePtr holds the lock does not block. Made on first use and kept
// until the module is unloaded.
std::recursive_mutex& RegistryMutex()
{
    static std::recursive_mutex lock;
    return lock;
}

// Holds the registry lock for one scope; Held() is false when taking it failed.
class CRegistryLock {
public:
    CRegistryLock() : m_bHeld(false)
    {
        try {
            RegistryMutex().lock();
            m_bHeld = true;
        } catch (const std::system_error&) {
        }
    }
    ~CRegistryLock() { Release(); }
    bool Held() const { return m_bHeld; }
    // Ends the hold before the scope does (for a log line outside the lock).
    void Release()
    {
        if (m_bHeld)
            RegistryMutex().unlock();
        m_bHeld = false;
    }

private:
    CRegistryLock(const CRegistryLock&) = delete;
    CRegistryLock& operator=(const CRegistryLock&) = delete;
    bool m_bHeld;
};

int32_t RemoveLast(std::vector<void*>& list, void* entry)
{
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] == entry) {
            list[i] = nullptr;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t FindFirst(const std::vector<void*>& list, void* entry)
{
    auto it = std::find(list.begin(), list.end(), entry);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

void* At(const std::vector<void*>& list, uint32_t id)
{
    return id < list.size() ? list[id] : nullptr;
}

int32_t FlashIDOf(void* bridge)
{
    // Set by the constructor and never changed: no bridge lock.
    return static_cast<CFlexBridge*>(bridge)->m_iFlashID;
}

// The bridge list's look-ups by pointer and by Flash id, kept beside it so
// that neither walks the list: every incoming native call finds its bridge
// by Flash id, and a movie that announces itself again adds a bridge each
// time, so the list only grows. Each holds, for its key, the ids of the
// slots that hold a bridge, in rising order. Changed together with the list
// and only under the registry lock.
class CRegistryIndex {
public:
    // Throws only std::bad_alloc, and then changes nothing.
    void Add(void* bridge, int32_t flashID, int32_t id)
    {
        std::vector<int32_t>& ids = m_mByPointer[bridge];
        try {
            ids.push_back(id);
            m_mByFlashID[flashID].insert(id);
        } catch (...) {
            Forget(bridge, flashID, id);
            throw;
        }
    }

    void Forget(void* bridge, int32_t flashID, int32_t id)
    {
        const auto pointer = m_mByPointer.find(bridge);
        if (pointer != m_mByPointer.end()) {
            std::vector<int32_t>& ids = pointer->second;
            ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
            if (ids.empty())
                m_mByPointer.erase(pointer);
        }
        const auto flash = m_mByFlashID.find(flashID);
        if (flash != m_mByFlashID.end()) {
            flash->second.erase(id);
            if (flash->second.empty())
                m_mByFlashID.erase(flash);
        }
    }

    // The lowest (First) or highest (Last) id holding the bridge; -1 if none.
    int32_t First(void* bridge) const
    {
        const auto it = m_mByPointer.find(bridge);
        return it == m_mByPointer.end() ? -1 : it->second.front();
    }
    int32_t Last(void* bridge) const
    {
        const auto it = m_mByPointer.find(bridge);
        return it == m_mByPointer.end() ? -1 : it->second.back();
    }
    // The lowest id of a bridge for the Flash id; -1 if none.
    int32_t FirstOfFlash(int32_t flashID) const
    {
        const auto it = m_mByFlashID.find(flashID);
        return it == m_mByFlashID.end() ? -1 : *it->second.begin();
    }

    void Clear()
    {
        m_mByPointer.clear();
        m_mByFlashID.clear();
    }

private:
    std::unordered_map<void*, std::vector<int32_t>> m_mByPointer;
    std::unordered_map<int32_t, std::set<int32_t>> m_mByFlashID;
};

// Made on first use, like the lock; guarded by the registry lock.
CRegistryIndex& Index()
{
    static CRegistryIndex index;
    return index;
}

} // namespace

CBridgeManager::CBridgeManager() {}
CBridgeManager::~CBridgeManager() {}
CBridgeManager& CBridgeManager::operator=(const CBridgeManager&) { return *this; }

int32_t CBridgeManager::AddBridgePtr(void* bridge)
{
    if (!bridge)
        return -1;
    CFlexBridge* target = static_cast<CFlexBridge*>(bridge);

    // Clones are made under the registry lock but handed to the bridge after
    // it is released: the bridge's own lock is never taken inside this one.
    std::vector<std::unique_ptr<CASWork>> clones;
    int32_t id;
    {
        CRegistryLock lock;
        if (!lock.Held())
            return -1;
        id = static_cast<int32_t>(m_vBridgePtrs.size());
        Index().Add(bridge, FlashIDOf(bridge), id);
        try {
            m_vBridgePtrs.push_back(bridge);
        } catch (...) {
            Index().Forget(bridge, FlashIDOf(bridge), id);
            throw;
        }
        for (CASWork* work : m_vDefaultCallbacks) {
            if (work->m_iBridgeID != -1 && work->m_iBridgeID != id)
                continue;
            std::unique_ptr<CASWork> copy(work->Clone());
            if (!copy)
                continue;
            copy->SetBridge(bridge);
            clones.push_back(std::move(copy));
        }
    }
    for (std::unique_ptr<CASWork>& copy : clones)
        target->AddInitializationCallback(copy.release());
    target->Initialized();
    return id;
}

int32_t CBridgeManager::RemoveBridgePtr(void* bridge)
{
    CRegistryLock lock;
    if (!lock.Held())
        return -1;
    // A null pointer matches an emptied slot, which the index does not hold.
    if (!bridge)
        return RemoveLast(m_vBridgePtrs, bridge);
    const int32_t id = Index().Last(bridge);
    if (id < 0)
        return -1;
    m_vBridgePtrs[static_cast<size_t>(id)] = nullptr;
    Index().Forget(bridge, FlashIDOf(bridge), id);
    return id;
}

void* CBridgeManager::GetBridgePtr(uint32_t id)
{
    CRegistryLock lock;
    return lock.Held() ? At(m_vBridgePtrs, id) : nullptr;
}

int32_t CBridgeManager::GetIDBridgePtr(void* bridge)
{
    CRegistryLock lock;
    if (!lock.Held())
        return -1;
    return bridge ? Index().First(bridge) : FindFirst(m_vBridgePtrs, bridge);
}

void* CBridgeManager::GetBridgePtrFlashID(int32_t flashID)
{
    CRegistryLock lock;
    if (!lock.Held())
        return nullptr;
    const int32_t id = Index().FirstOfFlash(flashID);
    return id < 0 ? nullptr : m_vBridgePtrs[static_cast<size_t>(id)];
}

void CBridgeManager::RegisterDefaultCallbacks(CASWork* work)
{
    RegisterDefaultCallbacks(work, -1);
}

void CBridgeManager::RegisterDefaultCallbacks(CASWork* work, int32_t bridgeID)
{
    if (!work)
        return;
    CRegistryLock lock;
    if (!lock.Held())
        return;
    if (bridgeID != -1)
        work->m_iBridgeID = bridgeID;
    m_vDefaultCallbacks.push_back(work);
}

namespace {

// Whether this thread's last Cleanup ran (false: refused, nothing deleted),
// for the C interface's status.
thread_local bool t_bCleanupRan = false;

} // namespace

bool tesvia::bridge::CleanupRegistry()
{
    CBridgeManager::Cleanup();
    return t_bCleanupRan;
}

void CBridgeManager::Cleanup()
{
    std::vector<void*> bridges;
    std::vector<CASWork*> callbacks;
    t_bCleanupRan = false;
    {
        CRegistryLock lock;
        if (!lock.Held())
            return;
        // A running handler may hold a bridge it looked up, or run inside
        // one (a native function, a start-up callback): deleting it would
        // pull the bridge from under it. Read under the registry lock, which
        // every handler takes to find a bridge, so one that starts after
        // this check finds the lists already empty.
        if (tesvia::transport::HandlersRunning() != 0) {
            lock.Release();
            CLogger::WriteLine("Cleanup() refused: a call-queue handler is running");
            return;
        }
        bridges.swap(m_vBridgePtrs);
        callbacks.swap(m_vDefaultCallbacks);
        Index().Clear();
    }
    // Deleted outside the lock: a destructor may use the registry again.
    for (void* bridge : bridges)
        delete static_cast<CFlexBridge*>(bridge);
    for (CASWork* work : callbacks)
        delete work;
    t_bCleanupRan = true;
}

CFlashIDManager::CFlashIDManager() {}
CFlashIDManager::~CFlashIDManager() {}
CFlashIDManager& CFlashIDManager::operator=(const CFlashIDManager&) { return *this; }

int32_t CFlashIDManager::AddFlashPtr(void* flash)
{
    const int32_t id = static_cast<int32_t>(m_vFlashPtrs.size());
    m_vFlashPtrs.push_back(flash);
    return id;
}

int32_t CFlashIDManager::RemoveFlashPtr(void* flash) { return RemoveLast(m_vFlashPtrs, flash); }

void* CFlashIDManager::GetFlashPtr(uint32_t id) { return At(m_vFlashPtrs, id); }

int32_t CFlashIDManager::GetIDFlashPtr(void* flash) { return FindFirst(m_vFlashPtrs, flash); }
