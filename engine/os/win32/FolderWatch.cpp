// Folder change hints through a change-notification handle on the folder
// and everything below it, tested without waiting when asked. One handle
// on the folder alone: a handle open inside the child folder would keep a
// removed child from being made again until it is closed.
#include "../Platform.h"

#include <windows.h>

#include <atomic>

namespace tesvia {
namespace os {

struct CFolderWatch::CState {
    HANDLE m_hChange = INVALID_HANDLE_VALUE;
    // Set when the handle can no longer be re-armed. It stays open, as
    // Pending may be waiting on it at that moment; every look then counts as
    // a change.
    std::atomic<bool> m_bBroken{false};
};

CFolderWatch::CFolderWatch() : m_pState(nullptr) {}

CFolderWatch::~CFolderWatch()
{
    if (m_pState && m_pState->m_hChange != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(m_pState->m_hChange);
    delete m_pState;
}

bool CFolderWatch::Start(const std::string& folder, const std::string&)
{
    if (m_pState)
        return m_pState->m_hChange != INVALID_HANDLE_VALUE;
    m_pState = new CState;
    m_pState->m_hChange =
        FindFirstChangeNotificationA(folder.c_str(), TRUE, FILE_NOTIFY_CHANGE_DIR_NAME);
    return m_pState->m_hChange != INVALID_HANDLE_VALUE;
}

bool CFolderWatch::Pending() const
{
    if (!m_pState || m_pState->m_hChange == INVALID_HANDLE_VALUE || m_pState->m_bBroken)
        return true;
    // The handle stays signalled until Changed re-arms it.
    return WaitForSingleObject(m_pState->m_hChange, 0) != WAIT_TIMEOUT;
}

bool CFolderWatch::WaitPending()
{
    if (!m_pState || m_pState->m_hChange == INVALID_HANDLE_VALUE || m_pState->m_bBroken)
        return false;
    return WaitForSingleObject(m_pState->m_hChange, INFINITE) == WAIT_OBJECT_0 && !m_pState->m_bBroken;
}

bool CFolderWatch::Changed()
{
    if (!Pending())
        return false;
    // Re-armed before the caller looks, so a change after its look is
    // reported to the next call.
    if (!m_pState->m_bBroken && m_pState->m_hChange != INVALID_HANDLE_VALUE &&
        !FindNextChangeNotification(m_pState->m_hChange))
        m_pState->m_bBroken = true;
    return true;
}

} // namespace os
} // namespace tesvia
