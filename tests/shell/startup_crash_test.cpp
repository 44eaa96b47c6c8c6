// Under -headless a crash prints the fixed text on standard output and ends the process with exit code 1,
// whatever the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "shell/startup.h"

namespace {

struct CrashOutcome {
    int exitCode = -1;
    std::string output;
};

CrashOutcome CrashInChild(int signal) {
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        Runner_InstallHeadlessHandlers();
        raise(signal);
        _exit(99);  // the handler did not end the process
    }
    close(pipeEnds[1]);
    CrashOutcome outcome;
    char buffer[256];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(StartupCrash, HeadlessHandlersPrintTheTextAndExitWith1) {
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(signal);
        CrashOutcome outcome = CrashInChild(signal);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.output, "Exception detected during the unit tests!\n");
    }
}

}  // namespace
