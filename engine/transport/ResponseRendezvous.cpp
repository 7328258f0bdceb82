// The response rendezvous: pairs answers from ActionScript with the threads
// that wait for them.
#include "TesviaTransport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <new>

#include "../log/Diagnostics.h"
#include "../log/TesviaLog.h"
#include "../os/Platform.h"
#include "QueueSync.h"
#include "ResponseRelease.h"

using tesvia::transport::kWaitSlice;

std::atomic<uint32_t> CFlexCallQueue::m_uiResponseCount(0);
std::atomic<uint32_t> CFlexCallQueue::m_uiUnansweredWarning(10000);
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
    bool found = false;
    int32_t flashID = 0;
    {
        LockResponse();
        std::unique_lock<std::mutex> lock(m_hResponseMutex, std::adopt_lock);
        for (CASResponse* record : m_qFlexResponses) {
            if (record->m_uiResponseID != responseID)
                continue;
            found = true;
            flashID = record->m_iFlashID;
            // The record's old text goes with `answer`, after the lock.
            record->m_sXML.swap(answer);
            record->m_bReceived = true;
            // Woken after the lock is released, so the waiter does not wake
            // only to wait for the lock this thread still holds.
            CResponseWakeups::Wakeup* wakeups[4];
            const size_t count = m_hResponseSem.Find(record, wakeups, 4);
            if (count > 4) {
                m_hResponseSem.Wake(record);
                break;
            }
            lock.unlock();
            for (size_t i = 0; i < count; ++i)
                wakeups[i]->notify_all();
            break;
        }
    }
    // Traced outside the response lock: the trace lock is a leaf of its own.
    if (tesvia::diag::TraceOn())
        tesvia::diag::Trace(tesvia::diag::CROSSING_ANSWER_IN, found ? &flashID : nullptr,
                            "response " + std::to_string(responseID) + (found ? "" : " (nobody waits)"),
                            &xml);
    if (found)
        return true;
    CLogger::WriteLine("Ignoring AS Response");
    return false;
}

void CResponseRelease::Untaken(CASResponse& record)
{
    {
        CFlexCallQueue::LockResponse();
        std::lock_guard<std::mutex> lock(CFlexCallQueue::m_hResponseMutex, std::adopt_lock);
        Unlist(CFlexCallQueue::m_qFlexResponses, &record);
    }
    if (tesvia::diag::TraceOn())
        tesvia::diag::Trace(tesvia::diag::CROSSING_ANSWER_IN, &record.m_iFlashID,
                            "response " + std::to_string(record.m_uiResponseID) +
                                " (released by the engine: no window took the request)",
                            nullptr);
}

void CFlexCallQueue::SetUnansweredWarning(uint32_t milliseconds)
{
    m_uiUnansweredWarning = milliseconds;
}

bool CFlexCallQueue::WaitForResponse(CASResponse& response)
{
    return WaitForResponse(response, std::string());
}

bool CFlexCallQueue::WaitForResponse(CASResponse& response, const std::string& request)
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
    // On the window's own thread the request was handled inside the send:
    // with no answer stored by then, only another thread or Stop can end
    // this wait, as the window cannot handle anything while it lasts. Asked
    // only then, so an answered request costs no look at the window.
    if (!response.m_bReceived && !m_bShutdown) {
        lock.unlock();
        if (tesvia::os::OnHostWindowThread(CFlexCall::m_pDlg))
            CLogger::WriteLine("Warning: request " + (request.empty() ? "" : request + " ") +
                               "to Flash id " + std::to_string(response.m_iFlashID) +
                               " (response id " + std::to_string(response.m_uiResponseID) +
                               ") was made on the host window's own thread, whose handling of "
                               "message 1126 returned without an answer: the wait ends only "
                               "with an answer from another thread or with CFlexCallQueue::Stop");
        lock.lock();
    }
    bool received = false;
    // The warning's moment is one more deadline of the same wait, not a
    // timer of its own: the waiter wakes for it once, writes the line and
    // goes on waiting in slices.
    const uint32_t warnAfter = m_uiUnansweredWarning;
    bool warned = warnAfter == 0;
    const std::chrono::steady_clock::time_point warnAt =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(warnAfter);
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
        if (warned) {
            wakeup->wait_for(lock, kWaitSlice);
            continue;
        }
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (now < warnAt) {
            wakeup->wait_until(lock, std::min(warnAt, now + kWaitSlice));
            continue;
        }
        warned = true;
        const std::string line = "Warning: request " + (request.empty() ? "" : request + " ") +
                                 "to Flash id " + std::to_string(response.m_iFlashID) +
                                 " (response id " + std::to_string(response.m_uiResponseID) +
                                 ") is still unanswered after " + std::to_string(warnAfter) +
                                 " ms; its caller keeps waiting";
        // Written without the response lock; the record stays listed, and
        // an answer stored meanwhile is seen at the top of the loop.
        lock.unlock();
        CLogger::WriteLine(line);
        lock.lock();
    }
    m_hResponseSem.Remove(&response, wakeup);
    Unlist(m_qFlexResponses, &response);
    return received;
}
