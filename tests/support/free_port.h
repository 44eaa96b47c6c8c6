// A TCP port on the loopback interface that nothing listens on right now, for tests that start servers.
#pragma once
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace cltest {

// The port is drawn below the system's range of ephemeral ports (32768 and up on Linux), which outgoing
// connections take their local ports from: a port the system handed out and took back could be taken by any
// connection of a test running beside this one before the server binds it.
inline int FreePort() {
    static std::mt19937 draw{std::random_device{}()};
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = std::uniform_int_distribution<int>(20000, 32000)(draw);
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        where.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
        close(s);
        if (free) return port;
    }
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where);
    socklen_t length = sizeof where;
    getsockname(s, reinterpret_cast<sockaddr*>(&where), &length);
    close(s);
    return ntohs(where.sin_port);
}

}  // namespace cltest
