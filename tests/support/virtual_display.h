// A virtual X display of a test's own: Xvfb picks a free display number and tells it through a pipe; the
// server ends with the object. Name() is empty when no server could be started.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace cltest {

class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* screen = "640x480x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        size_t got = 0;
        while (m_pid > 0 && got < sizeof number - 1) {
            const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
            if (number[got - 1] == '\n') break;
        }
        close(fds[0]);
        if (got > 0 && number[got - 1] == '\n') m_name = ":" + std::string(number, got - 1);
    }
    ~VirtualDisplay() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// Whether a program is on the search path (tests that need one skip without it).
inline bool OnPath(const char* program) {
    int status = -1;
    RunCommand(std::string("command -v ") + program + " >/dev/null 2>&1", &status);
    return status == 0;
}

}  // namespace cltest
