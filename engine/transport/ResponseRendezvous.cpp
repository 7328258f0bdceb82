// The response rendezvous: pairs answers from ActionScript with the threads
// that wait for them.
#include "TesviaTransport.h"

#include <condition_variable>
#include <iterator>
#include <mutex>
#include <new>

#include "../log/TesviaLog.h"
#include "QueueSync.h"

using tesvia::transport::kWaitSlice;

std::atomic<uint32_t> CFlexCallQueue::m_uiResponseCount(0);
std::list<CASResponse*> CFlexCallQueue::m_qFlexResponses;
CResponseLock CFlexCallQueue::m_hResponseMutex;
CResponseWakeups CFlexCallQueue::m_hResponseSem;

namespace {

// List nodes of records no longer listed, kept for the next registration:
// a record is listed and unlisted once per call into ActionScript, and
// moving a node between two lists allocates nothing. Guarded by the
// response mutex.
std::list<CASResponse*>& SpareNodes()
{
    static std::list<CASResponse*> spare;
    return spare;
}

// Unlists every entry of the record, keeping the nodes. Under the response
// mutex.
void Unlist(std::list<CASResponse*>& listed, const CASResponse* record)
{
    for (auto it = listed.begin(); it != listed.end();) {
        const auto next = std::next(it);
        if (*it == record)
            SpareNodes().splice(SpareNodes().begin(), listed, it);
        it = next;
    }
}

} // namespace

bool CFlexCallQueue::LockResponse()
{
    m_hResponseMutex.lock();
    return true;
}

bool CFlexCallQueue::UnlockResponse()
{
    m_hResponseMutex.unlock();
    return true;
}

void CFlexCallQueue::RegisterForResponse(CASResponse& response)
{
    LockResponse();
    std::unique_lock<std::mutex> lock(m_hResponseMutex, std::adopt_lock);
    std::list<CASResponse*>& spare = SpareNodes();
    if (spare.empty()) {
        m_qFlexResponses.push_front(&response);
    } else {
        m_qFlexResponses.splice(m_qFlexResponses.begin(), spare, spare.begin());
        m_qFlexResponses.front() = &response;
    }
    response.m_uiResponseID = m_uiResponseCount.fetch_add(1);
}

bool CFlexCallQueue::AddResponse(uint32_t responseID, const std::string& xml)
{
    // Copied before the lock and swapped in under it: every caller waiting
    // for an answer, and every answer, takes this one lock, and a heap
    // block made while holding it kept all of them waiting for the heap.
    std::string answer;
    try {
        answer = xml;
    } catch (const std::bad_alloc&) {
        return false;
    }
    {
        LockResponse();
        std::unique_lock<std::mutex> lock(m_hResponseMutex, std::adopt_lock);
        for (CASResponse* record : m_qFlexResponses) {
            if (record->m_uiResponseID != responseID)
                continue;
            // The record's old text goes with `answer`, after the lock.
            record->m_sXML.swap(answer);
            record->m_bReceived = true;
            // Woken after the lock is released, so the waiter does not wake
            // only to wait for the lock this thread still holds.
            CResponseWakeups::Wakeup* wakeups[4];
            const size_t count = m_hResponseSem.Find(record, wakeups, 4);
            if (count > 4) {
                m_hResponseSem.Wake(record);
                return true;
            }
            lock.unlock();
            for (size_t i = 0; i < count; ++i)
                wakeups[i]->notify_all();
            return true;
        }
    }
    CLogger::WriteLine("Ignoring AS Response");
    return false;
}

bool CFlexCallQueue::WaitForResponse(CASResponse& response)
{
    // This waiter's own wake-up: AddResponse for this record notifies it and
    // no other waiter, so answers in any order wake exactly their owners.
    LockResponse();
    std::unique_lock<std::mutex> lock(m_hResponseMutex, std::adopt_lock);
    CResponseWakeups::Wakeup* wakeup;
    try {
        wakeup = m_hResponseSem.Add(&response);
    } catch (...) {
        // Out of memory for the wake-up: the record must not stay listed
        // behind a caller that cannot wait for it.
        Unlist(m_qFlexResponses, &response);
        return false;
    }
    bool received = false;
    for (;;) {
        // Shutdown first, then the answer: a record answered during
        // shutdown is released unanswered, as the caller gives up anyway.
        if (m_bShutdown)
            break;
        if (response.m_bReceived) {
            received = true;
            break;
        }
        // Releases the response lock while asleep; Uninit wakes every
        // waiter after setting the flag, the slice bounds the rest.
        wakeup->wait_for(lock, kWaitSlice);
    }
    m_hResponseSem.Remove(&response, wakeup);
    Unlist(m_qFlexResponses, &response);
    return received;
}
