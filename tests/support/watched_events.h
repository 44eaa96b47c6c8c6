// What the kernel reports of a file or folder while a test watches it (inotify).
#pragma once
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cltest {

// The name of each entry a folder's event concerns, "." for the watched file itself, from the watch's start.
class WatchedEvents {
public:
    WatchedEvents(const std::string& path, uint32_t mask) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && inotify_add_watch(m_fd, path.c_str(), mask) < 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~WatchedEvents() {
        if (m_fd >= 0) close(m_fd);
    }
    WatchedEvents(const WatchedEvents&) = delete;
    WatchedEvents& operator=(const WatchedEvents&) = delete;
    bool Watching() const { return m_fd >= 0; }
    std::vector<std::string> Take() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names.push_back(event->len ? event->name : ".");
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

}  // namespace cltest
