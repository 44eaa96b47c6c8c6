// A virtual X display of a test's own: Xvfb picks a free display number and tells it through a pipe; the
// server ends with the object. Name() is empty when no server could be started. The server never resets: by
// default it does each time its last client leaves, and a client connecting then (a runner starting while a
// test's poll of the display has just ended) can find the connection broken.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace cltest {

class VirtualDisplay {
public:
    // `without` names a server extension to leave out ("GLX": an X server without OpenGL).
    explicit VirtualDisplay(const char* screen = "640x480x24", const char* without = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            if (without)
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                       "-noreset", "-extension", without, static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                       "-noreset", static_cast<char*>(nullptr));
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
    // The server's process, for a test that ends it under a client.
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// A display name no X server answers at: no socket and no lock of a server there.
inline std::string UnusedDisplayName() {
    for (int number = 91;; ++number) {
        const std::string n = std::to_string(number);
        if (access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) != 0 && access(("/tmp/.X" + n + "-lock").c_str(), F_OK) != 0)
            return ":" + n;
    }
}

// Whether a program is on the search path (tests that need one skip without it).
inline bool OnPath(const char* program) {
    int status = -1;
    RunCommand(std::string("command -v ") + program + " >/dev/null 2>&1", &status);
    return status == 0;
}

}  // namespace cltest
