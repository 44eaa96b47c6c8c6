// Helpers of the process tests: waiting for a condition a started program brings about, and counting the
// children of this process (running, or ended but not reaped).
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace cltest {

// Polls until the condition holds or ten seconds have gone by (a deadline for a hung run, not a speed goal).
inline bool WaitUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Number of this process's children still in the process table. A child that ended stays there until it is
// reaped, so this falls to 0 only when every child has ended and been reaped.
inline int Children() {
    int children = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* f = fopen(path.c_str(), "r");
        if (!f) continue;
        char line[512] = {};
        size_t n = fread(line, 1, sizeof line - 1, f);
        fclose(f);
        line[n] = '\0';
        // "pid (name) state parent ...": the name may hold blanks and parentheses.
        const char* close = strrchr(line, ')');
        char state = 0;
        int parent = 0;
        if (close && sscanf(close + 1, " %c %d", &state, &parent) == 2 && parent == getpid()) ++children;
    }
    closedir(proc);
    return children;
}

}  // namespace cltest
