// The response rendezvous: pairs answers from ActionScript with the threads
// that wait for them.
#include "TesviaTransport.h"

#include <condition_variable>
#include <mutex>
#include <new>

#include "../log/TesviaLog.h"
#include "QueueSync.h"

using tesvia::transport::kWaitSlice;

std::atomic<uint32_t> CFlexCallQueue::m_uiResponseCount(0);
std::list<CASResponse*> CFlexCallQueue::m_qFlexResponses;
CTimedMutex CFlexCallQueue::m_hResponseMutex;
CResponseWakeups CFlexCallQueue::m_hResponseSem;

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
    std::unique_lock<CTimedMutex> lock(m_hResponseMutex, std::adopt_lock);
    response.m_uiResponseID = m_uiResponseCount.fetch_add(1);
    m_qFlexResponses.push_front(&response);
}

bool CFlexCallQueue::AddResponse(uint32_t responseID, const std::string& xml)
{
    {
        LockResponse();
        std::unique_lock<CTimedMutex> lock(m_hResponseMutex, std::adopt_lock);
        for (CASResponse* record : m_qFlexResponses) {
            if (record->m_uiResponseID != responseID)
                continue;
            try {
                record->m_sXML = xml;
            } catch (const std::bad_alloc&) {
                return false;
            }
            record->m_bReceived = true;
            m_hResponseSem.Wake(record);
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
    std::condition_variable_any wakeup;
    LockResponse();
    std::unique_lock<CTimedMutex> lock(m_hResponseMutex, std::adopt_lock);
    try {
        m_hResponseSem.Add(&response, &wakeup);
    } catch (...) {
        // Out of memory for the wake-up: the record must not stay listed
        // behind a caller that cannot wait for it.
        m_qFlexResponses.remove(&response);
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
        wakeup.wait_for(lock, kWaitSlice);
    }
    m_hResponseSem.Remove(&response, &wakeup);
    m_qFlexResponses.remove(&response);
    return received;
}
