// Reliable-UDP datagrams: the input is a run of datagrams, each behind a one-byte length. Each is checked
// and recorded as a socket receives it; a payload must lie inside its datagram. Then the timers send the
// acknowledgements, and the records are freed.
#include <cstdlib>
#include <vector>

#include "fuzz_target.h"
#include "net/net_state.h"
#include "net/reliable_udp.h"

CL_FUZZ_TARGET(net_rely) {
    Fuzz_Start();
    Rely_Reset();
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
        // A copy of its own, so reading past its end is caught.
        std::vector<uint8_t> datagram(data + at + 1, data + at + 1 + n);
        const uint8_t* payload = Rely_Receive(0, datagram.data(), static_cast<int32_t>(n), "127.0.0.1", 9);
        if (payload && (payload < datagram.data() || payload > datagram.data() + n)) abort();
        at += n + 1;
    }
    if (g_Net.rely.peerCount > kRelyMaxPeers) abort();
    g_Net.rely.ackTime = 0;
    g_Net.rely.resendTime = 0;
    Rely_Timers();
    if (g_Net.rely.resendCount > kRelyMaxResends) abort();
    Rely_Reset();
    return 0;
}
