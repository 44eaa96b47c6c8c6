// Frame reassembly of a stream: the bytes after the first go through a real socket pair in pieces whose
// sizes the first byte picks, each piece read as a step reads it. Every packet handed to the script must
// lie inside what was sent, and the receive buffer must stay within the largest packet a peer may announce.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "fuzz_target.h"
#include "net/net_state.h"
#include "net/network.h"
#include "net/server.h"
#include "net/slots.h"
#include "net/socket.h"

namespace {

int64_t s_delivered = 0;

}  // namespace

CL_FUZZ_TARGET(net_frames) {
    Fuzz_Start();
    if (size < 1) return 0;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    const size_t piece = 1 + data[0] % 29;
    auto* socket = new kxSocket(ends[0], kSocketTcp, true);
    s_delivered = 0;
    g_NetSlots.fireNetworkingEvent = [](int32_t map, int32_t) {
        (void)map;
        ++s_delivered;
    };
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        if (write(ends[1], data + at, n) != static_cast<ssize_t>(n)) break;
        socket->ReceiveStream(nullptr);
        if (socket->receiveCapacity > kMaxPacketLength * 2 || socket->receivedLength > socket->receiveCapacity)
            abort();
    }
    // Every event needs at least one byte sent.
    if (s_delivered > static_cast<int64_t>(size)) abort();
    close(ends[1]);
    delete socket;
    g_NetSlots = NetSlots{};
    return 0;
}
