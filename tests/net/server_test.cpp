// Servers and the connect handshake: Python clients that greet, lie, or come one too many; runtime
// clients of a server of the same process, blocking and per step; destroying inside events.
#include "net/net_fixture.h"

#include "net/server.h"
#include "net/socket.h"

using namespace nettest;

namespace {

// A Python client: connects to the port in argv[1], answers the greeting when told to.
constexpr const char* kClientPrelude = R"(
def client():
    s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s
def login(s):
    g = recv_exactly(s, 18)
    s.sendall(u32(0xCAFEBABE, 0xDEADB00B, 16, 0))
    return g, recv_exactly(s, 12)
)";

// Starts servers and plays their far end. Server opens a listener on a port the system picks,
// PortOf reads that port back from the socket table, and Client hands it to a Python script as
// argv[1]. Events gather in s_events while a test polls, and s_handler can answer one as it
// arrives, so it has to be set before the polling starts.
class Servers : public NetTest {
protected:
    // Port 0 asks the system for a free port, so tests need no fixed one. Type 0 gives a TCP
    // server and 1 a UDP server.
    int32_t Server(int32_t max = 4, bool raw = false, int32_t type = 0) {
        const int32_t id = static_cast<int32_t>(
            Num(raw ? "network_create_server_raw" : "network_create_server", {R(type), R(0), R(max)}));
        EXPECT_GE(id, 0);
        return id;
    }
    // Reads the port from the live listening socket, so call it before the server is destroyed.
    static std::string PortOf(int32_t server) {
        return std::to_string(g_Net.sockets.slots[server].server->listenSocket->port);
    }
    static PythonPeer Client(int32_t server, const std::string& body) {
        return PythonPeer(std::string(kClientPrelude) + body, {PortOf(server)});
    }
    // The result counts the packet header as well: 9 bytes of text give 21. Static, so that
    // handlers, which capture nothing, can call it.
    static int32_t Send(int32_t socket, const std::string& bytes) {
        return static_cast<int32_t>(
            Num("network_send_packet", {R(socket), R(Holding(bytes)), R(static_cast<double>(bytes.size()))}));
    }
};

TEST_F(Servers, AClientThatGreetsConnectsExchangesAndLeavesWithItsEvents) {
    const int32_t server = Server();
    // In a data event "id" is the client's socket, where the reply must go; in connect and
    // disconnect events "id" is the server and "socket" the client.
    s_handler = [](const Event& e) {
        if (e["type"] == "3") Send(std::stoi(e["id"]), "pong");
    };
    // The 16 bytes read back are a 12-byte header and the 4 of "pong". The script closes after it
    // has the reply, which fixes the order connect, data, disconnect.
    PythonPeer peer = Client(server, R"(
s = client(); g, a = login(s); print(g.hex()); print(a.hex())
s.sendall(frame(b'ping')); print(recv_exactly(s, 16).hex()); s.close()
)");
    ASSERT_TRUE(EventCount(3));
    // The greeting is 17 characters and a zero byte; the explicit length 18 keeps that zero in the
    // expected string.
    EXPECT_EQ(peer.Line(), Hex(std::string("CL:Morvel-Connect", 18)));
    // Three little-endian words: 0xDEAFBEAD, 0xF00DBEEB and 12, the size of this acknowledgement.
    // The client's reply likewise ends its first three words with its own size, 16.
    EXPECT_EQ(peer.Line(), "adbeafdeebbe0df00c000000");
    // A packet starts with 0xDEADC0DE, the header's length 12 and the payload's length 4, again
    // little-endian.
    EXPECT_EQ(peer.Line(), "dec0adde0c00000004000000" + Hex("pong"));
    const std::string port = PortOf(server);
    const Event& connect = s_events[0];
    EXPECT_EQ(connect["type"], "1");
    EXPECT_EQ(connect["id"], std::to_string(server));
    EXPECT_EQ(connect["socket"], "1");
    EXPECT_EQ(connect["port"], port);
    EXPECT_EQ(connect["ip"], "\"127.0.0.1\"");
    EXPECT_EQ(s_events[1]["type"], "3");
    EXPECT_EQ(s_events[1]["id"], "1");
    EXPECT_EQ(s_events[1]["port"], port);
    EXPECT_EQ(s_events[1].payload, Hex("ping"));
    EXPECT_EQ(s_events[2]["type"], "2");
    EXPECT_EQ(s_events[2]["socket"], "1");
    EXPECT_EQ(s_events[2]["id"], std::to_string(server));
    EXPECT_EQ(Network_Slot(1), nullptr) << "the departed client's entry is free";
    EXPECT_EQ(g_Net.sockets.slots[server].server->clientCount, 0);
}

TEST_F(Servers, AWrongReplyIsALoginFailureWithoutEvent) {
    const int32_t server = Server();
    cltest::DebugConsoleCapture log;
    // The second word is one too high. The greeting has been read by then, so b'' from the last
    // recv means the server closed without sending an acknowledgement.
    PythonPeer peer = Client(server, R"(
s = client(); recv_exactly(s, 18); s.sendall(u32(0xCAFEBABE, 0xDEADB00C, 16, 0)); print(repr(s.recv(10)))
)");
    // With no event to wait for, the console line is the sign that the server has judged the
    // reply.
    ASSERT_TRUE(PollUntil([&] { return log.text.find("ERROR: login failed\n") != std::string::npos; }));
    EXPECT_EQ(peer.Line(), "b''");
    // Polls a little longer so that a stray event would have time to show up.
    PollFor(20);
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(Network_Slot(1), nullptr);
    EXPECT_EQ(g_Net.sockets.slots[server].server->clientCount, 0);
}

TEST_F(Servers, TheClientBeyondTheMaximumHearsByeAndTheCountStays) {
    const int32_t server = Server(1);
    cltest::DebugConsoleCapture log;
    // The sleep keeps `a` connected, so it still fills the single place when `b` arrives. `b` asks
    // for 20 bytes and gets 6: the refusal comes in place of the greeting and the connection ends
    // after it.
    PythonPeer peer = Client(server, R"(
a = client(); login(a); print('first in')
b = client(); print(recv_exactly(b, 20)); time.sleep(0.5)
)");
    ASSERT_TRUE(EventCount(1));
    EXPECT_EQ(peer.Line(), "first in");
    ASSERT_TRUE(PollUntil([&] { return log.text.find("Client Refused: 127.0.0.1\n") != std::string::npos; }));
    EXPECT_EQ(peer.Line(), "b'CL:BYE'");
    EXPECT_EQ(g_Net.sockets.slots[server].server->clientCount, 1);
    EXPECT_EQ(s_events.size(), 1u);
}

TEST_F(Servers, ARawServerConnectsAtOnceAndPassesBytesThrough) {
    const int32_t server = Server(4, true);
    // The script sends without a login and reads 3 bare bytes, since raw traffic carries no
    // 12-byte header either way.
    PythonPeer peer = Client(server, R"(
s = client(); s.sendall(b'abc'); print(recv_exactly(s, 3)); s.close()
)");
    s_handler = [](const Event& e) {
        if (e["type"] == "3") Num("network_send_raw", {R(std::stoi(e["id"])), R(Holding("xyz")), R(3)});
    };
    ASSERT_TRUE(EventCount(3));
    EXPECT_EQ(s_events[0]["type"], "1");
    EXPECT_EQ(s_events[1].payload, Hex("abc"));
    EXPECT_EQ(s_events[2]["type"], "2");
    EXPECT_EQ(peer.Line(), "b'xyz'");
}

TEST_F(Servers, ARuntimeClientConnectsToAServerOfTheSameProcessBlockingOrPerStep) {
    for (const bool perStep : {false, true}) {
        SCOPED_TRACE(perStep ? "per step" : "blocking");
        Net_ResetState();
        s_events.clear();
        const int32_t server = Server();
        const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(0)}));
        // Option 1 selects the connect mode: 0 finishes the handshake inside network_connect, 1
        // lets it advance while the test polls.
        Num("network_set_config", {R(1), R(perStep ? 1 : 0)});
        // When blocking, 0 means connected; per step it means only that the attempt has begun, and
        // the outcome follows as an event of type 4.
        EXPECT_EQ(Num("network_connect", {R(client), S("localhost"), R(std::stoi(PortOf(server)))}), 0);
        if (perStep) {
            ASSERT_TRUE(PollUntil([] {
                for (const Event& e : s_events)
                    if (e["type"] == "4") return true;
                return false;
            }));
        }
        // The server's side of the handshake has fired its connect event (during the blocking wait, or a
        // step of the poll).
        ASSERT_TRUE(EventCount(perStep ? 2 : 1));
        std::string types;
        for (const Event& e : s_events) types += e["type"];
        // The server's connect (1) precedes the client's result (4), because the client waits for
        // the acknowledgement the server sends on accepting the login. A blocking connect reports
        // through its return value, so no 4 appears.
        EXPECT_EQ(types, perStep ? "14" : "1");
        if (perStep) {
            EXPECT_EQ(s_events[1]["succeeded"], "1");
        }
        // Both ends sit in the same socket table. This is the server's end, the one its data
        // events name, not `client`.
        const std::string accepted = s_events[0]["socket"];
        s_events.clear();
        EXPECT_EQ(Send(client, "to server"), 21);
        ASSERT_TRUE(EventCount(1));
        EXPECT_EQ(s_events[0]["id"], accepted);
        EXPECT_EQ(s_events[0].payload, Hex("to server"));
        s_events.clear();
        Num("network_destroy", {R(client)});
        ASSERT_TRUE(EventCount(1));
        EXPECT_EQ(s_events[0]["type"], "2");
        Num("network_set_config", {R(1), R(0)});
    }
}

TEST_F(Servers, AConnectWhereNothingListensFails) {
    // A port that was just free: a blocking connect answers -1, a per-step one raises a failed result
    // once its timeout passes.
    int port;
    {
        const int32_t probe = Server();
        port = std::stoi(PortOf(probe));
        Num("network_destroy", {R(probe)});
    }
    const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(0)}));
    EXPECT_EQ(Num("network_connect", {R(client), S("127.0.0.1"), R(port)}), -1);
    EXPECT_EQ(Num("network_connect_raw", {R(client), S("127.0.0.1"), R(port)}), -1);
    // A failed connect gives up the handle but keeps the table entry, so the same id can be tried
    // again below.
    EXPECT_EQ(g_Net.sockets.slots[client].socket->handle, -1);
    Num("network_set_config", {R(0), R(100)});
    Num("network_set_config", {R(1), R(1)});
    EXPECT_EQ(Num("network_connect", {R(client), S("127.0.0.1"), R(port)}), 0);
    ASSERT_TRUE(EventCount(1));
    EXPECT_EQ(s_events[0]["type"], "4");
    EXPECT_EQ(s_events[0]["succeeded"], "0");
    EXPECT_EQ(s_events[0]["socket"], std::to_string(client));
}

TEST_F(Servers, AClientHandshakeWithTheWrongGreetingOrAcknowledgementFails) {
    struct Case {
        const char* name;
        const char* serverDoes;  // Python statements, after accept
    };
    // The first greeting is right for 18 bytes but has two more; the second has the right length
    // and a wrong name; the third passes the greeting and fails on an acknowledgement of the right
    // 12 bytes' length.
    const Case cases[] = {
        {"twenty bytes of greeting", "c.sendall(b'CL:Morvel-Connect\\0xx')"},
        {"another greeting", "c.sendall(b'CL:Nobody-Connect\\0')"},
        {"a wrong acknowledgement", "c.sendall(b'CL:Morvel-Connect\\0'); recv_exactly(c, 16); c.sendall(u32(1, 2, 3))"},
    };
    for (const Case& c : cases) {
        for (const bool perStep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (perStep ? ", per step" : ", blocking"));
            Net_ResetState();
            s_events.clear();
            // serverDoes joins the accept line as further statements. The closing sleep holds the
            // connection open, so the failure comes from the bytes sent and not from a disconnect.
            PythonPeer peer(std::string(R"(
l = socket.socket(); l.bind(('127.0.0.1', 0)); l.listen(1); print(l.getsockname()[1])
c, _ = l.accept(); )") + c.serverDoes + R"(; time.sleep(0.2)
)");
            const int port = peer.Port();
            const int32_t client = static_cast<int32_t>(Num("network_create_socket", {R(0)}));
            Num("network_set_config", {R(1), R(perStep ? 1 : 0)});
            if (!perStep) {
                EXPECT_EQ(Num("network_connect", {R(client), S("127.0.0.1"), R(port)}), -1);
                EXPECT_TRUE(s_events.empty());
                continue;
            }
            EXPECT_EQ(Num("network_connect", {R(client), S("127.0.0.1"), R(port)}), 0);
            ASSERT_TRUE(EventCount(1));
            EXPECT_EQ(s_events[0]["type"], "4");
            EXPECT_EQ(s_events[0]["succeeded"], "0");
            EXPECT_EQ(g_Net.sockets.slots[client].socket->handle, -1);
        }
    }
    Num("network_set_config", {R(1), R(0)});
}

TEST_F(Servers, DestroyingInsideAnEventWaitsForThePollToEnd) {
    struct Case {
        const char* name;
        void (*handler)(const Event&);
    };
    // "id" names the client in the first handler and the server in the second. The third also
    // destroys ids that hold no socket, as one server and one client are in play.
    const Case cases[] = {
        {"the client in its data event",
         [](const Event& e) {
             if (e["type"] == "3") Num("network_destroy", {R(std::stoi(e["id"]))});
         }},
        {"the server in its connect event",
         [](const Event& e) {
             if (e["type"] == "1") Num("network_destroy", {R(std::stoi(e["id"]))});
         }},
        {"everything in a data event",
         [](const Event& e) {
             if (e["type"] == "3")
                 for (int i = 0; i < 4; ++i) Num("network_destroy", {R(i)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Net_ResetState();
        s_events.clear();
        const int32_t server = Server();
        s_handler = c.handler;
        // Two frames go out together, so the second may already have arrived when the first one's
        // event destroys its socket.
        PythonPeer peer = Client(server, R"(
s = client(); login(s); s.sendall(frame(b'a') + frame(b'b')); time.sleep(0.3); s.sendall(frame(b'c')); time.sleep(0.3)
)");
        ASSERT_TRUE(EventCount(1));
        // The script sleeps 600 ms in total; 700 ms of polling covers its late third frame too.
        // Getting through this without a crash is the main check.
        PollFor(700);
        s_handler = nullptr;
        peer.Finish();
        PollFor(20);
    }
}

TEST_F(Servers, ClientsOfADestroyedServerKeepTheirIdsAndGoOnReceiving) {
    const int32_t server = Server();
    PythonPeer peer = Client(server, R"(
s = client(); login(s); print('in'); time.sleep(0.3); s.sendall(frame(b'still here')); time.sleep(0.5)
)");
    ASSERT_TRUE(EventCount(1));
    const int32_t client = std::stoi(s_events[0]["socket"]);
    // Outside an event the destroy takes effect at once, as the next check shows. The script's 0.3
    // s pause leaves time for it before the data comes.
    Num("network_destroy", {R(server)});
    EXPECT_EQ(Network_Slot(server), nullptr);
    ASSERT_NE(Network_Slot(client), nullptr);
    EXPECT_FALSE(Network_Slot(client)->ownedByServer);
    ASSERT_TRUE(EventCount(2));
    EXPECT_EQ(s_events[1]["id"], std::to_string(client));
    EXPECT_EQ(s_events[1].payload, Hex("still here"));
}

TEST_F(Servers, AUdpServerDeliversEveryDatagramWithItsSender) {
    const int32_t server = Server(4, false, 1);
    // One datagram has a packet header, which is stripped, and one is bare and arrives unchanged.
    PythonPeer peer(R"(
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0))
to = ('127.0.0.1', int(sys.argv[1])); s.sendto(frame(b'one'), to); s.sendto(b'two', to); print(s.getsockname()[1])
)",
                    {PortOf(server)});
    const std::string from = peer.Line();
    ASSERT_TRUE(EventCount(2));
    EXPECT_EQ(s_events[0]["id"], std::to_string(server));
    EXPECT_EQ(s_events[0].payload, Hex("one"));
    EXPECT_EQ(s_events[1].payload, Hex("two"));
    // For a datagram "port" is the sender's, unlike the TCP events above, which carry the server's
    // own port.
    EXPECT_EQ(s_events[1]["port"], from);
}

}  // namespace
