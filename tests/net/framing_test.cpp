// The stream and datagram framing against Python peers: the bytes a framed send puts on the wire, frames
// split and joined by the network, raw bytes, and peers that lie about lengths.
#include "net/net_fixture.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "net/server.h"
#include "net/socket.h"

using namespace nettest;

namespace {

class Framing : public NetTest {
protected:
    // A TCP socket of the table connected without the handshake to a Python server.
    int32_t ConnectTo(int port) {
        const int32_t id = static_cast<int32_t>(Num("network_create_socket", {R(0)}));
        EXPECT_EQ(Num("network_connect_raw", {R(id), S("127.0.0.1"), R(port)}), 0);
        return id;
    }
    static std::vector<std::string> Payloads() {
        std::vector<std::string> out;
        for (const Event& e : s_events) out.push_back(e.payload);
        return out;
    }
};

TEST_F(Framing, AFivePacketGoesOutBehindTheTwelveByteHeader) {
    PythonPeer peer(R"(
l = socket.socket(); l.bind(('127.0.0.1', 0)); l.listen(1); print(l.getsockname()[1])
c, _ = l.accept(); print(recv_exactly(c, 17).hex())
)");
    const int32_t id = ConnectTo(peer.Port());
    g_Platform.switches.networkDebug = true;
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(Num("network_send_packet", {R(id), R(Holding("hello")), R(5)}), 17);
    EXPECT_EQ(peer.Line(), "dec0adde0c00000005000000" + Hex("hello"));
    EXPECT_EQ(log.text, "WRI : \n00000000 ::  68 65 6c 6c 6f\t h e l l o\n");
}

TEST_F(Framing, FramesSplitAndJoinedByTheNetworkArriveOneEventEach) {
    // Two frames in one write, then one in three pieces whose first piece cuts its header.
    PythonPeer peer(R"(
l = socket.socket(); l.bind(('127.0.0.1', 0)); l.listen(1); print(l.getsockname()[1])
c, _ = l.accept(); c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
c.sendall(frame(b'one') + frame(b'two'))
f = frame(b'three, split'); 
for piece in (f[:5], f[5:14], f[14:]):
    time.sleep(0.1); c.sendall(piece)
c.sendall(frame(b''))
time.sleep(1)
)");
    ConnectTo(peer.Port());
    ASSERT_TRUE(EventCount(4));
    EXPECT_EQ(Payloads(), (std::vector<std::string>{Hex("one"), Hex("two"), Hex("three, split"), ""}));
    EXPECT_EQ(s_events[0]["type"], "3");
    EXPECT_EQ(s_events[0]["size"], "3");
    EXPECT_EQ(s_events[0]["ip"], "\"127.0.0.1\"");
    // One map serves every event, holding the keys of the event alone.
    EXPECT_EQ(s_events[1]["map"], s_events[0]["map"]);
    EXPECT_EQ(s_events[1]["count"], "6");
    // Each buffer lived for its event only.
    for (const Event& e : s_events) EXPECT_EQ(Buffer_Get(std::stoi(e["buffer"])), nullptr);
}

TEST_F(Framing, RawBytesWaitingAtTheStepArriveAsOneEvent) {
    PythonPeer peer(R"(
l = socket.socket(); l.bind(('127.0.0.1', 0)); l.listen(1); print(l.getsockname()[1])
c, _ = l.accept(); c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
for b in (b'a', b'b', b'c'):
    c.sendall(b * 100); time.sleep(0.05)
print('sent'); time.sleep(1)
)");
    ConnectTo(peer.Port());
    ASSERT_EQ(peer.Line(), "sent");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Network_Poll();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].payload, Hex(std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c')));
}

TEST_F(Framing, AHeaderThatLiesIsDroppedAndTheStreamGoesOn) {
    struct Case {
        const char* name;
        const char* lie;  // Python expression for the lying header
    };
    const Case cases[] = {
        {"announces four gigabytes", "u32(0xDEADC0DE, 12, 0xFFFFFFF0)"},
        {"announces more than the cap", "u32(0xDEADC0DE, 12, 0x7FFFFFFF)"},
        {"debugger packet shorter than its header", "u32(0xBE11C0DE, 44, 10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_events.clear();
        cltest::DebugConsoleCapture log;
        PythonPeer peer(std::string(R"(
l = socket.socket(); l.bind(('127.0.0.1', 0)); l.listen(1); print(l.getsockname()[1])
c, _ = l.accept(); c.sendall()") + c.lie + R"( + frame(b'after')); time.sleep(1)
)");
        ConnectTo(peer.Port());
        ASSERT_TRUE(EventCount(1));
        PollFor(50);
        ASSERT_EQ(s_events.size(), 1u);
        EXPECT_EQ(s_events[0].payload, Hex("after"));
        EXPECT_NE(log.text.find("Dropped a packet from 127.0.0.1"), std::string::npos) << log.text;
        Net_ResetState();
    }
}

TEST_F(Framing, DatagramsAreDeliveredWholeAndOneClaimingMoreThanItHoldsIsDropped) {
    const int32_t id = static_cast<int32_t>(Num("network_create_socket_ext", {R(1), R(0)}));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(g_Net.sockets.slots[id].socket->handle, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    cltest::DebugConsoleCapture log;
    PythonPeer peer(R"(
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); to = ('127.0.0.1', int(sys.argv[1]))
s.sendto(u32(0xDEADC0DE, 12, 100) + b'abc', to)
s.sendto(frame(b'framed'), to)
s.sendto(b'plain', to)
s.sendto(b'', to)
s.sendto(frame(b'last'), to)
print('sent')
)",
                    {std::to_string(ntohs(bound.sin_port))});
    ASSERT_EQ(peer.Line(), "sent");
    ASSERT_TRUE(EventCount(4));
    PollFor(50);
    EXPECT_EQ(Payloads(), (std::vector<std::string>{Hex("framed"), Hex("plain"), "", Hex("last")}));
    EXPECT_NE(log.text.find("shorter than it claims"), std::string::npos);
    EXPECT_EQ(s_events[0]["id"], std::to_string(id));
    EXPECT_EQ(s_events[0]["ip"], "\"127.0.0.1\"");
}

TEST_F(Framing, UdpSendsFramedAndRawDatagrams) {
    PythonPeer peer(R"(
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])
print(s.recv(100).hex()); print(s.recv(100).hex())
)");
    const int port = peer.Port();
    const int32_t id = static_cast<int32_t>(Num("network_create_socket", {R(1)}));
    const int32_t buffer = Holding("hey");
    EXPECT_EQ(Num("network_send_udp", {R(id), S("localhost"), R(port), R(buffer), R(3)}), 15);
    EXPECT_EQ(Num("network_send_udp_raw", {R(id), S("127.0.0.1"), R(port), R(buffer), R(3)}), 3);
    EXPECT_EQ(peer.Line(), "dec0adde0c00000003000000" + Hex("hey"));
    EXPECT_EQ(peer.Line(), Hex("hey"));
}

}  // namespace
