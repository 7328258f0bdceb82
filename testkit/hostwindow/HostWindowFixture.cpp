/*
 * Records what the host window receives and lets test threads read the records or wait for them.
 * HandleMessage runs on the window thread, stores callbacks and counts requests under m_mRecords,
 * then wakes the waiters through m_cvRecords. The readers take the same mutex and return copies.
 */
#include "HostWindowFixture.h"

#include <memory>

// Before C++17 the class needs this definition outside its body, because copying the default
// deadline binds a reference to the constant.
constexpr std::chrono::milliseconds CHostWindowFixture::kDeadline;

void CHostWindowFixture::SetMovie(MovieHook hook)
{
    std::lock_guard<std::mutex> guard(m_mRecords);
    m_fnMovie = std::move(hook);
}

std::vector<CHostWindowFixture::CCallback> CHostWindowFixture::Callbacks() const
{
    std::lock_guard<std::mutex> guard(m_mRecords);
    return m_vCallbacks;
}

bool CHostWindowFixture::WaitForCallbacks(size_t count, std::chrono::milliseconds deadline) const
{
    std::unique_lock<std::mutex> guard(m_mRecords);
    return m_cvRecords.wait_for(guard, deadline, [&] { return m_vCallbacks.size() >= count; });
}

size_t CHostWindowFixture::RequestCount() const
{
    std::lock_guard<std::mutex> guard(m_mRecords);
    return m_uiRequests;
}

bool CHostWindowFixture::WaitForRequests(size_t count, std::chrono::milliseconds deadline) const
{
    std::unique_lock<std::mutex> guard(m_mRecords);
    return m_cvRecords.wait_for(guard, deadline, [&] { return m_uiRequests >= count; });
}

void CHostWindowFixture::RunOnWindowThread(const std::function<void()>& work)
{
    // Passing the address of the caller's function works because the send returns only after the
    // window thread has run it.
    SendToWindow(kRunMessage, reinterpret_cast<uintptr_t>(&work), 0);
}

void CHostWindowFixture::HandleMessage(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == kRunMessage) {
        (*reinterpret_cast<const std::function<void()>*>(wParam))();
    } else if (msg == TESVIA_MSG_CALLBACK) {
        // Takes ownership, so the sender must allocate the string with new and not touch it
        // afterwards.
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(wParam));
        {
            std::lock_guard<std::mutex> guard(m_mRecords);
            m_vCallbacks.push_back(CCallback{*text, static_cast<int32_t>(lParam)});
        }
        m_cvRecords.notify_all();
    } else if (msg == TESVIA_MSG_ASREQUEST) {
        std::unique_ptr<std::string> document(reinterpret_cast<std::string*>(wParam));
        MovieHook movie;
        {
            std::lock_guard<std::mutex> guard(m_mRecords);
            movie = m_fnMovie;
        }
        // Outside the lock: the hook may answer inline, and the answer may
        // wake a thread that reads the records.
        if (movie)
            movie(*document, reinterpret_cast<CASResponse*>(lParam));
        {
            std::lock_guard<std::mutex> guard(m_mRecords);
            // Counted after the hook returned, so a successful WaitForRequests(1) means the first
            // request's hook has finished.
            ++m_uiRequests;
        }
        m_cvRecords.notify_all();
    }
}
