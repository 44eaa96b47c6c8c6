// The debug server over kxServer: loopback only, one client, packets answered by the command handler.
#include "services/debug_server.h"

#include "services/debugger_commands.h"
#include "services/debugger_link.h"
#include "services/debugger_packet.h"
#include "services/services_state.h"
#include "net/network.h"
#include "net/server.h"
#include "net/socket.h"
#include "platform/console.h"
#include "platform/platform_state.h"
#include "platform/state_setters.h"
#include "platform/timing.h"

namespace {

// Runs the link to the remote debugger over a local TCP server. Debugger_CreateServer hooks three
// callbacks into the server, DebugServer_Poll drives it, and Packet passes what arrives to
// Debug_ProcessPacket and sends back any answer. Beside it, a UDP socket pings a configured
// address until a debugger connects, and a fresh game can be held paused until one comes or the
// wait runs out. The state for all of this lives in g_Services.debugger.
DebuggerLinkState& Link() { return g_Services.debugger; }

constexpr char kPing[] = "CLA:Ping";
constexpr int64_t kPingIntervalMicroseconds = 500'000;

void Connected(kxSocket*) {
    DebuggerDestroyIPSocket();
    // Ends the timed hold but not the pause: DebugServer_ReleaseIfNoDebugger no longer acts, so
    // the game stays held until a debugger command or a disconnect lifts the pause.
    Link().waitingForDebugger = false;
    Debugger_SetConnected(true);
}

void Disconnected(kxSocket*) { Debugger_SetConnected(false); }

void Packet(kxSocket* client, const uint8_t* data, int32_t length) {
    DebugWriter answer;
    if (Debug_ProcessPacket(data, static_cast<size_t>(length), answer) && !answer.Bytes().empty())
        client->Send(answer.Bytes().data(), static_cast<int32_t>(answer.Bytes().size()));
}

}  // namespace

bool Debugger_CreateServer(int32_t port) {
    DebugConsole->Output("Creating Debugger server port:%d\n", port);
    auto* server = new kxServer(false);
    server->loopbackOnly = true;
    server->debugger = {Connected, Disconnected, Packet};
    // The link learns of the server only once it has started, so after a failed start
    // Link().server is not left pointing at the deleted object.
    if (server->Start(kSocketTcp, port, 1, true) != 0) {
        delete server;
        return false;
    }
    Link().server = server;
    Link().serverRunning = true;
    return true;
}

int32_t DebugServer_Port() {
    const kxServer* server = Link().server;
    return server && server->listenSocket ? server->listenSocket->port : -1;
}

void DebugServer_Poll() {
    if (kxServer* server = Link().server) server->Poll();
}

void DebugServer_HoldUntilDebugger() {
    Debugger_SetPaused(true);
    Link().waitingForDebugger = true;
    Link().waitSince = Timing_Microseconds();
    OutputConsole->Output("...Waiting for debugger to connect... (port %d on 127.0.0.1)\n", DebugServer_Port());
}

void DebugServer_ReleaseIfNoDebugger() {
    if (!Link().waitingForDebugger || Link().connected) return;
    // With waitSince at 2,000,000 the game is let go by the first call at or after 12,000,000
    // microseconds.
    if (Timing_Microseconds() - Link().waitSince < kDebuggerWaitMicroseconds) return;
    Link().waitingForDebugger = false;
    OutputConsole->Output("No debugger connected: the game starts\n");
    Debugger_SetPaused(false);
}

void DebuggerCreateIPSocket() {
    const RunnerSwitches& s = g_Platform.switches;
    if (!s.debugAddress || !*s.debugAddress || s.debugPort <= 0 || Link().pingSocket >= 0) return;
    OutputConsole->Output("DebuggerCreateIPSocket\n");
    Link().pingSocket = Network_CreateSocket(kSocketUdp, false, 0);
    // Zero means no ping has gone out yet, so the next PingIP sends at once instead of waiting out
    // the interval.
    Link().lastPing = 0;
}

void DebuggerDestroyIPSocket() {
    if (Link().pingSocket < 0) return;
    OutputConsole->Output("DebuggerDestroyIPSocket %d\n", Link().pingSocket);
    Network_DestroySocket(Link().pingSocket);
    Link().pingSocket = -1;
}

void PingIP() {
    if (Link().pingSocket < 0) return;
    const int64_t now = Timing_Microseconds();
    if (Link().lastPing && now - Link().lastPing < kPingIntervalMicroseconds) return;
    Link().lastPing = now;
    const RunnerSwitches& s = g_Platform.switches;
    OutputConsole->Output("PingIP %s Port:%d\n", s.debugAddress, s.debugPort);
    if (kxSocket* socket = Network_SlotSocket(Link().pingSocket)) {
        // The array holds 9 bytes with its terminator; 8 are sent, the text alone.
        const int sent = socket->SendUdp(s.debugAddress, s.debugPort, kPing, static_cast<int32_t>(sizeof kPing - 1), true);
        DebugConsole->Output("---sent= %d\n", sent);
    }
}

void DebugServer_Close() {
    DebuggerDestroyIPSocket();
    delete Link().server;
    Link().server = nullptr;
    Link().serverRunning = false;
    Link().waitingForDebugger = false;
    // The console stops streaming to a debugger that is gone, also in a game started after this one.
    Platform_SetDebugServerRunning(false);
}
