// A TCP port on the loopback interface that nothing listens on right now, for tests that start servers.
#pragma once
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cltest {

inline int FreePort() {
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
