// The networking built-ins: argument checks, the socket table's slots and limits, the server limits, the
// connect settings, name resolution, and the sends' answers without a socket.
#include "net/net_fixture.h"

#include <sys/socket.h>

#include "net/server.h"
#include "net/socket.h"

using namespace nettest;

namespace {

class NetworkBuiltins : public NetTest {};

TEST_F(NetworkBuiltins, ArgumentsOfTheWrongCountOrKindAreScriptErrors) {
    // One row is one call: the built-in, its arguments, the text it must log once, and its answer
    // as Show prints it. The answers differ between built-ins: a bad socket index gives 0 from
    // network_connect but -1 from network_connect_raw.
    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* error;
        const char* result;
    };
    // A server for 1014 clients is accepted, as SlotsAreTakenLowestFirstAndReused shows, so the
    // row for the upper bound uses 1015; the one for the lower bound uses 0.
    const Case cases[] = {
        {"network_create_socket", {}, "Illegal argument count", "-1"},
        {"network_create_socket", {S("0")}, "Illegal argument type", "-1"},
        {"network_create_server", {R(0), R(0)}, "Illegal argument count", "-1"},
        {"network_connect", {R(0), R(1), R(2)}, "Illegal argument type", "0"},
        {"network_connect", {R(-1), S("localhost"), R(2)}, "Illegal socket index", "0"},
        {"network_connect_raw", {R(1024), S("localhost"), R(2)}, "Illegal socket index", "-1"},
        {"network_send_udp", {R(0), R(0), R(0), R(0), R(0)}, "Illegal argument type", "-1"},
        {"network_send_broadcast", {R(0), R(1), R(99), R(1)}, "Illegal Buffer ID", "-1"},
        {"network_receive_packet", {R(0), R(99), R(1)}, "Illegal Buffer ID", "0"},
        {"network_resolve", {R(1)}, "Illegal argument type", "string(null)"},
        {"network_set_config", {S("a"), S("b")}, "Illegal argument type", "0"},
        {"network_set_config", {R(7), R(1)}, "network_set_config : unknown parameter", "-1"},
        {"network_create_server", {R(0), R(0), R(1015)},
         "Maximum number of clients for server must be less than 1014 on this platform", "-1"},
        {"network_create_server_raw", {R(0), R(0), R(0)}, "Maximum number of clients for server cannot be less than 1",
         "-1"},
        {"network_create_socket", {R(2)}, "Error: Bluetooth not yet implemented", "0"},
    };
    for (const Case& c : cases) {
        // Emptied before the call because several rows expect the same text; an error left from an
        // earlier row would spoil this row's count.
        output.text.clear();
        std::vector<Val> args = c.args;
        EXPECT_EQ(Show(Call(c.name, args)), c.result) << c.name << " " << c.error;
        EXPECT_EQ(Errors(c.error), 1) << c.name << " " << c.error << "\n" << output.text;
    }
}

// Sockets and servers share one table. With slots 0, 1 and 2 taken, destroying 0 makes the next
// socket take 0, not 3; destroying 2 then gives 2 to the raw server.
TEST_F(NetworkBuiltins, SlotsAreTakenLowestFirstAndReused) {
    EXPECT_EQ(Num("network_create_socket", {R(0)}), 0);
    EXPECT_EQ(Num("network_create_socket", {R(1)}), 1);
    EXPECT_EQ(Num("network_create_server", {R(0), R(0), R(1014)}), 2);
    // The answer is -1 for a socket that exists, the same as for an empty index further down, so
    // only the reused slot proves that it was freed.
    EXPECT_EQ(Num("network_destroy", {R(0)}), -1);
    EXPECT_EQ(Num("network_create_socket", {R(0)}), 0);
    Num("network_destroy", {R(2)});
    EXPECT_EQ(Num("network_create_server_raw", {R(1), R(0), R(3)}), 2);
    // Destroying nothing does nothing.
    for (double id : {-1.0, 5.0, 1024.0}) EXPECT_EQ(Num("network_destroy", {R(id)}), -1);
}

TEST_F(NetworkBuiltins, AFullTableRefusesSocketsAndServers) {
    // The work is in the condition: each pass claims a slot from the allocator itself, not through
    // a built-in, until a negative answer says that none is left.
    while (Network_AllocSlot() >= 0) {
    }
    EXPECT_EQ(Num("network_create_socket", {R(0)}), -1);
    // The two messages differ by a space, "any more" for sockets and "anymore" for servers, so
    // each count is 1 although the log isn't emptied in between.
    EXPECT_EQ(Errors("Cannot allocate any more sockets"), 1);
    EXPECT_EQ(Num("network_create_server", {R(0), R(0), R(4)}), -1);
    EXPECT_EQ(Errors("Cannot allocate anymore sockets"), 1);
}

TEST_F(NetworkBuiltins, ResolvingGivesDottedTextOrATextlessString) {
    EXPECT_EQ(Show(Call("network_resolve", {S("localhost")})), "\"127.0.0.1\"");
    EXPECT_EQ(Show(Call("network_resolve", {S("10.1.2.3")})), "\"10.1.2.3\"");
    // The .invalid domain is reserved and doesn't resolve. The built-in then gives a string value
    // without text, while Socket_Resolve gives a null pointer.
    EXPECT_EQ(Show(Call("network_resolve", {S("no-such-host.invalid")})), "string(null)");
    EXPECT_EQ(Socket_Resolve("no-such-host.invalid"), nullptr);
    EXPECT_NE(Socket_LastError(), 0);
}

// Slots 3 and 0 are still empty for the first calls, so these lack a socket; the last send has
// one, but buffer 99 doesn't exist. The sends answer -1 either way, network_set_timeout answers 0,
// and no ERROR is written.
TEST_F(NetworkBuiltins, SendsWithoutASocketOrBufferKeepTheirFirstAnswer) {
    const int32_t buffer = Holding("abc");
    EXPECT_EQ(Num("network_send_packet", {R(3), R(buffer), R(3)}), -1);
    EXPECT_EQ(Num("network_send_raw", {R(0), R(buffer), R(3)}), -1);
    EXPECT_EQ(Num("network_send_udp_raw", {R(0), S("127.0.0.1"), R(9), R(buffer), R(3)}), -1);
    EXPECT_EQ(Num("network_set_timeout", {R(0), R(10), R(10)}), 0);
    const int32_t tcp = static_cast<int32_t>(Num("network_create_socket", {R(0)}));
    EXPECT_EQ(Num("network_send_packet", {R(tcp), R(99), R(3)}), -1) << "no such buffer";
    EXPECT_EQ(output.text.find("ERROR"), std::string::npos) << output.text;
}

TEST_F(NetworkBuiltins, TheFirstBroadcastMakesABroadcastHandleThatLaterOnesReuse) {
    const int32_t udp = static_cast<int32_t>(Num("network_create_socket", {R(1)}));
    const int32_t buffer = Holding("abc");
    kxSocket* socket = g_Net.sockets.slots[udp].socket;
    EXPECT_EQ(socket->broadcastHandle, -1);
    // Without a route to the broadcast address the send fails (-2); the handle is made all the same.
    const double first = Num("network_send_broadcast", {R(udp), R(9), R(buffer), R(3)});
    EXPECT_TRUE(first == 3 || first == -2) << first;
    const int handle = socket->broadcastHandle;
    ASSERT_NE(handle, -1);
    int on = 0;
    socklen_t length = sizeof on;
    ASSERT_EQ(getsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, &length), 0);
    EXPECT_EQ(on, 1);
    // The answer is ignored because it depends on the route again; what counts is that no second
    // handle replaces the first.
    Num("network_send_broadcast", {R(udp), R(9), R(buffer), R(3)});
    EXPECT_EQ(socket->broadcastHandle, handle);
}

TEST_F(NetworkBuiltins, ConfigSetsTheConnectTimeoutModeAndReliableUdp) {
    const int32_t udp = static_cast<int32_t>(Num("network_create_socket", {R(1)}));
    // The fraction is dropped, not rounded: 1234.9 becomes 1234.
    EXPECT_EQ(Num("network_set_config", {R(0), R(1234.9)}), 0);
    EXPECT_EQ(g_Net.sockets.connectTimeout, 1234);
    // 0.6 counts as true and 0.5 as false. The true value goes first so that the false one has
    // something to switch off.
    Num("network_set_config", {R(1), R(0.6)});
    EXPECT_TRUE(g_Net.sockets.nonBlockingConnect);
    Num("network_set_config", {R(1), R(0.5)});
    EXPECT_FALSE(g_Net.sockets.nonBlockingConnect);
    Num("network_set_config", {R(2), R(udp)});
    EXPECT_TRUE(g_Net.sockets.slots[udp].socket->reliable);
    Num("network_set_config", {R(3), R(udp)});
    EXPECT_FALSE(g_Net.sockets.slots[udp].socket->reliable);
    EXPECT_EQ(Num("network_set_config", {R(2), R(999)}), 0) << "an unused index changes nothing";
}

TEST(SocketErrors, SystemCodesLogTheTableMessages) {
    struct Case {
        int error;
        const char* message;
    };
    const Case cases[] = {
        {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
        {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
        {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
        {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
        {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Socket_ErrorMessage(c.error), c.message);
    EXPECT_EQ(Socket_ErrorMessage(ENOENT), nullptr);
    kxSocket none(0);
    EXPECT_EQ(none.Close(), -1);
}

TEST(SocketHexDump, SixteenBytesALineWithLettersAndDigitsBeside) {
    cltest::DebugConsoleCapture log;
    // The 18 bytes make a full line of 16 and a line of 2 at offset 16, hex 10. The escape \xff
    // ends at the dash because that is no hex digit; a letter from a to f there would become part
    // of it. The space, 0xff and the dash show as dots.
    const std::string bytes = std::string("Ab1 \xff-", 6) + std::string(12, 'z');
    Socket_HexDump(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(log.text,
              "00000000 ::  41 62 31 20 ff 2d 7a 7a 7a 7a 7a 7a 7a 7a 7a 7a\t A b 1 . . . z z z z z z z z z z\n"
              "00000010 ::  7a 7a\t z z\n");
}

}  // namespace
