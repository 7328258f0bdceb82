// The native window: a thread with a message queue behind IHostWindow.
#include "../HostWindowFixture.h"

#include <deque>

struct CHostWindowFixture::CPlatform {
    // What a sender waits on: its own condition variable, so finishing one
    // message wakes its sender only, not every thread that is sending.
    struct CSent {
        bool m_bDone = false; // guarded by m_mQueue
        std::condition_variable m_cvDone;
    };
    struct CItem {
        unsigned m_uiMsg;
        uintptr_t m_wParam;
        intptr_t m_lParam;
        CSent* m_pSent; // for sent messages; the sender waits on it
    };
    std::mutex m_mQueue;
    std::condition_variable m_cvQueue;
    std::deque<CItem> m_qItems; // guarded by m_mQueue
    bool m_bClosing = false;    // guarded by m_mQueue
};

CHostWindowFixture::CHostWindowFixture() : m_uiRequests(0), m_pPlatform(new CPlatform)
{
    m_hThread = std::thread([this] {
        CPlatform& queue = *m_pPlatform;
        for (;;) {
            std::unique_lock<std::mutex> guard(queue.m_mQueue);
            queue.m_cvQueue.wait(guard, [&] { return !queue.m_qItems.empty() || queue.m_bClosing; });
            // Closing ends the loop only once everything queued was handled.
            if (queue.m_qItems.empty())
                return;
            CPlatform::CItem item = queue.m_qItems.front();
            queue.m_qItems.pop_front();
            guard.unlock();
            HandleMessage(item.m_uiMsg, item.m_wParam, item.m_lParam);
            if (item.m_pSent) {
                guard.lock();
                item.m_pSent->m_bDone = true;
                // Notified under the lock: the sender's record is a local of
                // Send, gone as soon as the sender sees m_bDone.
                item.m_pSent->m_cvDone.notify_one();
            }
        }
    });
    m_idWindowThread = m_hThread.get_id();
}

CHostWindowFixture::~CHostWindowFixture()
{
    {
        std::lock_guard<std::mutex> guard(m_pPlatform->m_mQueue);
        m_pPlatform->m_bClosing = true;
    }
    m_pPlatform->m_cvQueue.notify_all();
    m_hThread.join();
    delete m_pPlatform;
}

void* CHostWindowFixture::Handle() { return static_cast<IHostWindow*>(this); }

intptr_t CHostWindowFixture::Send(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // As SendMessage does on the window's own thread: handled at once.
    if (std::this_thread::get_id() == m_idWindowThread) {
        HandleMessage(msg, wParam, lParam);
        return 0;
    }
    CPlatform& queue = *m_pPlatform;
    CPlatform::CSent sent;
    std::unique_lock<std::mutex> guard(queue.m_mQueue);
    queue.m_qItems.push_back(CPlatform::CItem{msg, wParam, lParam, &sent});
    // The window's thread is the queue's only waiter.
    queue.m_cvQueue.notify_one();
    sent.m_cvDone.wait(guard, [&] { return sent.m_bDone; });
    return 0;
}

bool CHostWindowFixture::Post(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    CPlatform& queue = *m_pPlatform;
    {
        std::lock_guard<std::mutex> guard(queue.m_mQueue);
        if (queue.m_bClosing)
            return false;
        queue.m_qItems.push_back(CPlatform::CItem{msg, wParam, lParam, nullptr});
    }
    queue.m_cvQueue.notify_all();
    return true;
}

bool CHostWindowFixture::IsWindowThread() const
{
    return std::this_thread::get_id() == m_idWindowThread;
}

void CHostWindowFixture::SendToWindow(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    Send(msg, wParam, lParam);
}

bool CHostWindowFixture::PostToWindow(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    return Post(msg, wParam, lParam);
}
