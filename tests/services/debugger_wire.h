// A debugger on a real connection to the runtime's debug server on 127.0.0.1. The server only moves when the
// runtime polls it (the game held at a break, the frame's update, the keep-alive thread of a dialog), so
// the client side runs on a thread of its own wherever the test's thread is the one that polls.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "net/server.h"
#include "services/debug_server.h"
#include "services/debugger_link.h"
#include "support/free_port.h"

namespace debuggerwire {

class Client {
public:
    // Connects to the server on the port; the listen queue holds the connection until the server accepts.
    explicit Client(int port) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        // A runtime that stops answering fails the test instead of hanging it.
        timeval limit{10, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        where.sin_port = htons(static_cast<uint16_t>(port));
        m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    }
    ~Client() { close(m_socket); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The client's half of the login: the greeting, the reply, the acknowledgement.
    bool Handshake() {
        std::vector<uint8_t> greeting = Read(kGreetingLength);
        if (greeting.size() != static_cast<size_t>(kGreetingLength) || memcmp(greeting.data(), kGreeting, kGreetingLength) != 0)
            return false;
        uint8_t reply[16];
        memcpy(reply, kReplyWords, sizeof reply);
        if (!Write(reply, sizeof reply)) return false;
        std::vector<uint8_t> ack = Read(12);
        return ack.size() == 12 && memcmp(ack.data(), kAckWords, 12) == 0;
    }
    bool Send(const std::vector<uint8_t>& packet) { return Write(packet.data(), packet.size()); }
    // The next answer, its 12-byte header included; empty when none came.
    std::vector<uint8_t> Answer() {
        std::vector<uint8_t> header = Read(12);
        if (header.size() != 12) return {};
        uint32_t length = 0;
        memcpy(&length, header.data() + 4, 4);
        if (length < 12) return {};
        std::vector<uint8_t> body = Read(length - 12);
        if (body.size() != length - 12) return {};
        header.insert(header.end(), body.begin(), body.end());
        return header;
    }
    bool Connected() const { return m_connected; }

private:
    bool Write(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        while (n > 0) {
            ssize_t sent = send(m_socket, p, n, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            p += sent;
            n -= static_cast<size_t>(sent);
        }
        return true;
    }
    std::vector<uint8_t> Read(size_t n) {
        std::vector<uint8_t> bytes(n);
        size_t got = 0;
        while (got < n) {
            ssize_t r = recv(m_socket, bytes.data() + got, n - got, 0);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        bytes.resize(got);
        return bytes;
    }

    int m_socket = -1;
    bool m_connected = false;
};

// Polls the server on this thread until the client's login (run on its own thread) made the link
// connected; false when it never did.
inline bool PollUntilConnected() {
    for (int attempt = 0; attempt < 10000 && !Debugger_LinkConnected(); ++attempt) {
        DebugServer_Poll();
        if (!Debugger_LinkConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Debugger_LinkConnected();
}

// Starts the debug server on a free loopback port; the port, or -1.
inline int StartServer() {
    int port = cltest::FreePort();
    return Debugger_CreateServer(port) ? port : -1;
}

}  // namespace debuggerwire
