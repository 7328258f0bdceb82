// Folder change hints through inotify: a non-blocking descriptor that is
// read only when asked; WaitPending blocks in poll until it is readable.
#include "../Platform.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tesvia {
namespace os {

struct CFolderWatch::CState {
    int m_iFd = -1;
    int m_iFolder = -1;
    int m_iChild = -1; // -1 while the child folder is not watched
    std::string m_sChild;
    std::string m_sChildPath;

    void WatchChild()
    {
        m_iChild = inotify_add_watch(m_iFd, m_sChildPath.c_str(),
                                     IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_ONLYDIR);
    }
};

CFolderWatch::CFolderWatch() : m_pState(nullptr) {}

CFolderWatch::~CFolderWatch()
{
    if (m_pState && m_pState->m_iFd >= 0)
        close(m_pState->m_iFd);
    delete m_pState;
}

bool CFolderWatch::Start(const std::string& folder, const std::string& child)
{
    if (m_pState)
        return m_pState->m_iFd >= 0;
    m_pState = new CState;
    m_pState->m_sChild = child;
    m_pState->m_sChildPath = folder + '/' + child;
    m_pState->m_iFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_pState->m_iFd < 0)
        return false;
    m_pState->m_iFolder = inotify_add_watch(
        m_pState->m_iFd, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
    if (m_pState->m_iFolder < 0) {
        close(m_pState->m_iFd);
        m_pState->m_iFd = -1;
        return false;
    }
    m_pState->WatchChild();
    return true;
}

bool CFolderWatch::Pending() const
{
    if (!m_pState || m_pState->m_iFd < 0)
        return true;
    struct pollfd ready = {m_pState->m_iFd, POLLIN, 0};
    return poll(&ready, 1, 0) != 0;
}

bool CFolderWatch::WaitPending()
{
    if (!m_pState || m_pState->m_iFd < 0)
        return false;
    struct pollfd ready = {m_pState->m_iFd, POLLIN, 0};
    for (;;) {
        const int n = poll(&ready, 1, -1);
        if (n > 0)
            return (ready.revents & POLLIN) != 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool CFolderWatch::Changed()
{
    if (!m_pState || m_pState->m_iFd < 0)
        return true;
    bool changed = false;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(m_pState->m_iFd, buffer, sizeof buffer);
        if (n <= 0) {
            // EAGAIN: nothing (more) queued. An overflowed or failed queue
            // may have lost events, so it counts as a change.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                changed = true;
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const struct inotify_event* event =
                reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
            } else if (event->wd == m_pState->m_iChild && (event->mask & IN_IGNORED)) {
                // The child folder itself went away.
                m_pState->m_iChild = -1;
                changed = true;
            } else if (event->wd == m_pState->m_iFolder && (event->mask & IN_ISDIR) &&
                       event->len && m_pState->m_sChild == event->name) {
                // The child folder came (or went): watch what is there now.
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    m_pState->WatchChild();
                changed = true;
            } else if (event->wd == m_pState->m_iChild && (event->mask & IN_ISDIR)) {
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace os
} // namespace tesvia
