// Reliable UDP against Python peers: the packet on the wire and its CRC, out-of-order, duplicate and
// damaged datagrams, acknowledgements, resending one overdue packet per step, and the bounded list.
#include "net/net_fixture.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/reliable_udp.h"
#include "net/server.h"
#include "net/socket.h"

using namespace nettest;

namespace {

// The tests drive the runtime through its script functions, but read and set g_Net.rely directly.
// That state is shared by all sockets of the runtime, including the packet numbers, which the
// tests expect to begin at 1.
class ReliableUdp : public NetTest {
protected:
    // A UDP socket of the table with reliable UDP on, bound to a free port.
    int32_t Reliable() {
        // Port 0 lets the system choose, so tests do not collide; PortOf finds out which port it
        // was.
        const int32_t id = static_cast<int32_t>(Num("network_create_socket_ext", {R(1), R(0)}));
        Num("network_set_config", {R(2), R(id)});
        return id;
    }
    // The id is used directly as an index into the socket table, so it must belong to an open
    // socket. The result is text because it goes to the Python peers as an argument.
    static std::string PortOf(int32_t id) {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        getsockname(g_Net.sockets.slots[id].socket->handle, reinterpret_cast<sockaddr*>(&bound), &length);
        return std::to_string(ntohs(bound.sin_port));
    }
    // Returns what the runtime reports as sent, which is the payload's size without the header: 10
    // for ten bytes, though 22 go on the wire.
    static int32_t SendTo(int32_t id, int port, const std::string& payload) {
        return static_cast<int32_t>(Num("network_send_udp", {R(id), S("127.0.0.1"), R(port), R(Holding(payload)),
                                                              R(static_cast<double>(payload.size()))}));
    }
    // The numbers of the packets still waiting for an acknowledgement, from the head of the list,
    // which is the oldest.
    static std::vector<uint32_t> Pending() {
        std::vector<uint32_t> out;
        for (SRelyResend* r = g_Net.rely.resendHead; r; r = r->next) out.push_back(r->sequence);
        return out;
    }
};

// A Python socket that prints its port, then the fields of each packet it receives until quiet.
constexpr const char* kListener = R"(
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])
s.settimeout(float(sys.argv[1]) if len(sys.argv) > 1 else 1.0)
try:
    while True:
        d = s.recv(2000)
        crc, kind, seq = struct.unpack('<IB3xI', d[:12])
        print(len(d), 'crc-ok' if crc == jam(d[4:]) else 'crc-bad', kind, seq, d[12:].hex())
except socket.timeout:
    print('quiet')
)";

TEST(RelyCrc, IsTheUninvertedCrc32) {
    const std::string packet = "CRC:123456789";
    // The first four bytes are the place of the checksum itself and are left out, so "CRC:" does
    // not count and only the nine digits do. The value is the bitwise complement of 0xCBF43926,
    // the usual CRC-32 of those digits.
    EXPECT_EQ(Rely_Crc(reinterpret_cast<const uint8_t*>(packet.data()), 13), 0x340BC6D9u);
    const std::vector<uint8_t> bytes = cltest::RandomBytes(1000, 7);
    const std::string python = cltest::RunPython(
        "import sys, zlib; print(zlib.crc32(bytes.fromhex(sys.argv[1])[4:]) ^ 0xFFFFFFFF)",
        {cltest::ToHex(bytes.data(), bytes.size())});
    // zlib inverts its result at the end, which the XOR in the script undoes. The last character
    // cut off is the newline of print.
    EXPECT_EQ(std::to_string(Rely_Crc(bytes.data(), 1000)), python.substr(0, python.size() - 1));
}

TEST_F(ReliableUdp, ATenBytePacketIsA22ByteDatagramAndStaysUntilAcknowledged) {
    PythonPeer peer(kListener);
    const int port = peer.Port();
    const int32_t id = Reliable();
    EXPECT_EQ(SendTo(id, port, "0123456789"), 10);
    // 22 is 4 bytes of checksum, 1 of kind, 3 of padding, 4 of sequence number and 10 of payload.
    // The fields after the checksum are kind 1 and number 1.
    EXPECT_EQ(peer.Line(), "22 crc-ok 1 1 " + Hex("0123456789"));
    EXPECT_EQ(Pending(), std::vector<uint32_t>{1});
    // The peer acknowledges it in a packet numbered 40: that record goes, and 40 waits for the runtime's
    // own acknowledgement.
    PythonPeer acker(R"(
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
body = bytes([2, 0, 0, 0]) + u32(40) + u32(1)
s.sendto(u32(jam(body)) + body, ('127.0.0.1', int(sys.argv[1])))
)",
                     {PortOf(id)});
    // Waits for the script to end, so the acknowledgement has been sent before polling starts.
    acker.Finish();
    ASSERT_TRUE(PollUntil([] { return Pending().empty(); }));
    // Must hold before the next line follows peerHead.
    ASSERT_EQ(g_Net.rely.peerCount, 1);
    EXPECT_EQ(g_Net.rely.peerHead->ring[0], 40u);
}

TEST_F(ReliableUdp, OutOfOrderDuplicateAndDamagedDatagrams) {
    const int32_t id = Reliable();
    cltest::DebugConsoleCapture log;
    PythonPeer peer(R"(
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0))
to = ('127.0.0.1', int(sys.argv[1]))
def packet(kind, seq, payload, crc=None):
    body = bytes([kind, 0, 0, 0]) + u32(seq) + payload
    return u32(jam(body) if crc is None else crc) + body
for d in (packet(1, 7, b'seven'), packet(1, 5, b'five'), packet(1, 6, b'six'), packet(1, 5, b'five again'),
          packet(1, 8, b'bad crc', crc=1), b'abc', packet(9, 9, b'unknown'), packet(1, 9, b'')[:10],
          u32(jam(b'\0\0\0\0raw!')) + b'\0\0\0\0raw!'):
    s.sendto(d, to)
print('sent')
s.settimeout(3)
d = s.recv(2000)
crc, kind, seq = struct.unpack('<IB3xI', d[:12])
print(kind, crc == jam(d[4:]), struct.unpack('<%dI' % ((len(d) - 12) // 4), d[12:]))
)",
                    {PortOf(id)});
    ASSERT_EQ(peer.Line(), "sent");
    ASSERT_TRUE(EventCount(4));
    // Keeps polling a little longer, so that a fifth event from a datagram that should be dropped
    // would be seen.
    PollFor(50);
    std::vector<std::string> payloads;
    for (const Event& e : s_events) payloads.push_back(e.payload);
    // Payloads are delivered as they arrive, not held back for their order: 7 comes before 5 and
    // 6. The second packet 5 is dropped though its payload differs. "raw!" is of kind 0 and has no
    // sequence number.
    EXPECT_EQ(payloads, (std::vector<std::string>{Hex("seven"), Hex("five"), Hex("six"), Hex("raw!")}));
    for (const char* line : {"Already received packet 5 from 127.0.0.1:", "does not match, discarding!",
                             "(unknown type).  discarding!", "RELY: short packet from 127.0.0.1:"})
        EXPECT_NE(log.text.find(line), std::string::npos) << line << "\n" << log.text;
    // Acknowledgements go once the acknowledgement time has passed, listing what arrived in order.
    g_Net.rely.ackTime = 0;
    Network_Poll();
    // Kind 2, with the number of each accepted reliable packet listed once; 8 is not there because
    // its checksum was wrong.
    EXPECT_EQ(peer.Line(), "2 True (7, 5, 6)");
}

TEST_F(ReliableUdp, OverduePacketsGoAgainOnePerStepOldestFirst) {
    PythonPeer peer(kListener, {"0.5"});
    const int port = peer.Port();
    const int32_t id = Reliable();
    SendTo(id, port, "a");
    SendTo(id, port, "b");
    g_Net.rely.resendTime = 0;
    // Lets the packets grow older than the limit of 0 even on a clock that counts milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Network_Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Network_Poll();
    std::string seen;
    for (std::string line = peer.Line(); line != "quiet" && !line.empty(); line = peer.Line()) seen += line + "\n";
    // Each poll sends one packet again, with its number unchanged. Were all overdue packets sent
    // at each poll, there would be six lines instead of four. 13 is the 12 bytes of header and one
    // of payload.
    EXPECT_EQ(seen, "13 crc-ok 1 1 61\n13 crc-ok 1 2 62\n13 crc-ok 1 1 61\n13 crc-ok 1 2 62\n");
}

TEST_F(ReliableUdp, TheResendListIsBounded) {
    // A peer that never answers.
    const int sink = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(sink, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    socklen_t length = sizeof where;
    getsockname(sink, reinterpret_cast<sockaddr*>(&where), &length);
    const int32_t id = Reliable();
    cltest::DebugConsoleCapture log;
    // Three more than fit, with no poll in between, so the list is cut as packets are added: 1, 2
    // and 3 are given up and 4 becomes the head.
    for (int i = 0; i < kRelyMaxResends + 3; ++i) SendTo(id, ntohs(where.sin_port), "x");
    EXPECT_EQ(g_Net.rely.resendCount, kRelyMaxResends);
    EXPECT_EQ(g_Net.rely.resendHead->sequence, 4u) << "the oldest went first";
    EXPECT_NE(log.text.find("giving up on packet 3"), std::string::npos);
    close(sink);
}

TEST_F(ReliableUdp, TwoSocketsOfOneRuntimeExchangeAndAcknowledge) {
    const int32_t a = Reliable();
    const int32_t b = Reliable();
    EXPECT_EQ(SendTo(a, std::stoi(PortOf(b)), "hello b"), 7);
    ASSERT_TRUE(EventCount(1));
    EXPECT_EQ(s_events[0]["id"], std::to_string(b));
    EXPECT_EQ(s_events[0].payload, Hex("hello b"));
    g_Net.rely.ackTime = 0;
    // b acknowledges 1 with packet 2; a takes 1 off its list and will acknowledge 2 in turn.
    ASSERT_TRUE(PollUntil([] {
        // The list is not expected to become empty: an acknowledgement is itself a numbered packet
        // that waits to be acknowledged. So the test waits until 1 is gone while something else is
        // pending.
        const std::vector<uint32_t> p = Pending();
        return std::find(p.begin(), p.end(), 1u) == p.end() && !p.empty();
    }));
    EXPECT_EQ(s_events.size(), 1u) << "acknowledgements deliver nothing";
}

}  // namespace
