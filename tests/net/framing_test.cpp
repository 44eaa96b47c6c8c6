// The stream and datagram framing against Python peers: the bytes a framed send puts on the wire, frames
// split and joined by the network, raw bytes, and peers that lie about lengths.
#include "net/net_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/server.h"
#include "net/socket.h"

using namespace nettest;

namespace {

// Drives the runtime's socket built-ins against peers whose exact bytes the tests choose, then
// checks the return values, the debug log and the events recorded in s_events. Most tests use a
// Python child that prints its port before accepting or receiving, so the port must be read before
// the runtime connects or sends. Tests that depend on what one poll sees call Network_Poll
// themselves; the others poll until a number of events has come. Payloads are compared as hex
// text, so that binary bytes stay readable in a failure.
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

// The 17 bytes are the header's 12 plus the 5 of "hello", and the send's return value counts both.
// The peer prints only after reading all 17, so a missing header would leave it waiting.
TEST_F(Framing, AFivePacketGoesOutBehindTheTwelveByteHeader) {
    PythonPeer peer(R"(
l = socket.socket(); l.bind(('127.0.0.1', 0)); l.listen(1); print(l.getsockname()[1])
c, _ = l.accept(); print(recv_exactly(c, 17).hex())
)");
    const int32_t id = ConnectTo(peer.Port());
    // Switched on after the connection is made, so the capture is compared with the send's dump
    // alone. That dump covers the payload and leaves the header out.
    g_Platform.switches.networkDebug = true;
    cltest::DebugConsoleCapture log;
    EXPECT_EQ(Num("network_send_packet", {R(id), R(Holding("hello")), R(5)}), 17);
    EXPECT_EQ(peer.Line(), "dec0adde0c00000005000000" + Hex("hello"));
    // The dump starts on the label's line.
    EXPECT_EQ(log.text, "WRI : 00000000 ::  68 65 6c 6c 6f\t h e l l o\n");
}

// The 20 raw bytes split into 16 and 4, so the second line starts at offset 0x10 and has no label.
// The space and the exclamation marks both appear as dots in the text column.
TEST_F(Framing, AReceivedPacketIsDumpedAfterItsLabelSixteenBytesALine) {
    PythonPeer peer(R"(
l = socket.socket(); l.bind(('127.0.0.1', 0)); l.listen(1); print(l.getsockname()[1])
c, _ = l.accept(); c.sendall(b'hello world!!xyz0123')
time.sleep(1)
)");
    g_Platform.switches.networkDebug = true;
    cltest::DebugConsoleCapture log;
    ConnectTo(peer.Port());
    ASSERT_TRUE(EventCount(1));
    EXPECT_EQ(log.text,
              "RCV : 00000000 ::  68 65 6c 6c 6f 20 77 6f 72 6c 64 21 21 78 79 7a\t h e l l o . w o r l d . . x y z\n"
              "00000010 ::  30 31 32 33\t 0 1 2 3\n");
}

// The frame of "three, split" is 24 bytes, 12 of header and 12 of payload. Its pieces carry 5
// bytes, then 9 that finish the header and bring two payload bytes, then the last 10. The empty
// frame after it must still raise an event, which makes four.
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

// A peer whose every write the runtime has seen before the test goes on: each piece is waited for on the
// runtime's own socket before the step reads it.
class SteppedPeer {
public:
    // Both ends run in this one thread: the kernel completes the connection from the listen
    // backlog, so accept can come after connect. Port 0 lets the system choose a free port, which
    // getsockname reads back.
    explicit SteppedPeer(int32_t (*connect)(int port)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        EXPECT_EQ(listen(m_listen, 1), 0);
        EXPECT_EQ(getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &length), 0);
        m_id = connect(ntohs(at.sin_port));
        m_peer = accept(m_listen, nullptr, nullptr);
        const int on = 1;
        // Without this, Nagle's algorithm could hold a small piece back until the previous one is
        // acknowledged.
        setsockopt(m_peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~SteppedPeer() {
        close(m_peer);
        close(m_listen);
    }
    // Sends the bytes, waits until the runtime's socket can read them, and runs one step's poll.
    void SendAndStep(const std::string& bytes) {
        ASSERT_EQ(send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        // The connect callback must return the runtime's slot index, because the handle to wait on
        // is looked up with it.
        pollfd readable{g_Net.sockets.slots[m_id].socket->handle, POLLIN, 0};
        ASSERT_EQ(poll(&readable, 1, 10000), 1);
        Network_Poll();
    }

private:
    int m_listen = -1, m_peer = -1;
    int32_t m_id = -1;
};

// Writes each word lowest byte first whatever the host's order: 0xDEADC0DE becomes DE C0 AD DE.
std::string Words(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((w >> (8 * i)) & 0xFF);
    }
    return out;
}

TEST_F(Framing, AHeaderCutAtAnyOfItsTwelveBytesWaitsForItsRest) {
    struct Case {
        const char* name;
        std::string packet;
        std::string payload;  // what the data event carries
    };
    // The third word counts differently in the two packets: here 5 is the payload alone, while the
    // debugger packet's 20 is its 12 header bytes plus the 8 of "command!".
    const std::string framed = Words({0xDEADC0DE, 12, 5}) + "split";
    // A debugger packet reaching a plain socket is handed on whole, its header included.
    const std::string debugger = Words({0xBE11C0DE, 44, 20}) + "command!";
    const Case cases[] = {{"framed packet", framed, "split"}, {"debugger packet", debugger, debugger}};
    for (const Case& c : cases) {
        // Cut 1 delivers a single byte of the first word and cut 11 all but the header's last
        // byte. With cut 5 the framed packet arrives as 5 bytes and then 12.
        for (size_t cut = 1; cut < 12; ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut after byte " + std::to_string(cut));
            // Each cut needs a new connection and an empty event list, since the checks below
            // count events from zero.
            Net_ResetState();
            s_events.clear();
            SteppedPeer peer([](int port) {
                const int32_t id = static_cast<int32_t>(Num("network_create_socket", {R(0)}));
                EXPECT_EQ(Num("network_connect_raw", {R(id), S("127.0.0.1"), R(port)}), 0);
                return id;
            });
            peer.SendAndStep(c.packet.substr(0, cut));
            EXPECT_TRUE(s_events.empty()) << "the start of a header went on as raw bytes";
            peer.SendAndStep(c.packet.substr(cut));
            ASSERT_EQ(s_events.size(), 1u);
            EXPECT_EQ(s_events[0].payload, Hex(c.payload));
        }
    }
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
    // The word "sent" comes through the child's output, not the socket, so its arrival does not
    // prove that the last bytes are readable yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A single poll must gather all 300 bytes of the three writes into one event.
    Network_Poll();
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].payload, Hex(std::string(100, 'a') + std::string(100, 'b') + std::string(100, 'c')));
}

// Each lie is a bare 12-byte header followed directly by a good frame. Only the header may be
// discarded: waiting for the announced bytes, or skipping that many, would swallow "after". Read
// as signed 32-bit numbers the first two lengths are -16 and the largest positive value, and 10 is
// less than the header that a debugger length includes.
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
        // Polls on after the expected event, so that a stray second one would be caught by the
        // count below.
        PollFor(50);
        ASSERT_EQ(s_events.size(), 1u);
        EXPECT_EQ(s_events[0].payload, Hex("after"));
        EXPECT_NE(log.text.find("Dropped a packet from 127.0.0.1"), std::string::npos) << log.text;
        Net_ResetState();
    }
}

// Five datagrams go out and four events come back. The first claims 100 bytes but holds 3, and
// unlike a stream it has no rest to wait for, so it is dropped. The empty datagram still counts as
// an event.
TEST_F(Framing, DatagramsAreDeliveredWholeAndOneClaimingMoreThanItHoldsIsDropped) {
    const int32_t id = static_cast<int32_t>(Num("network_create_socket_ext", {R(1), R(0)}));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // The socket was created with port 0, so the port the system gave it has to be read back and
    // passed to the script as its argument.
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

// The framed send returns 15, the header's 12 plus 3, and the raw one returns 3. Each recv takes
// one datagram, so the two cannot run together as stream writes could. The same buffer serves both
// sends, and the address is given once as a host name and once as a number.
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
