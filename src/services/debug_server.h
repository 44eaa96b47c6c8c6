// The debug server: the TCP server on the loopback interface that the remote debugger connects to, with
// the greeting handshake, one client at most, and every debugger packet handed to the command handler.
#pragma once
#include <cstdint>

// How long a game started with the debug switch waits for a debugger before it enters its first room.
constexpr int64_t kDebuggerWaitMicroseconds = 10'000'000;

// Opens the server on 127.0.0.1 at the port (0: a free port the system picks); true when it listens.
// Logs "Creating Debugger server port:%d" with the port asked for.
bool Debugger_CreateServer(int32_t port);
// The port the server listens on, or -1 without a server.
int32_t DebugServer_Port();
// Reads and answers what the debugger sent (the debug server's poll).
void DebugServer_Poll();
// Holds a fresh game paused until a debugger releases it, for at most kDebuggerWaitMicroseconds.
void DebugServer_HoldUntilDebugger();
// A waiting game whose debugger did not come in time is let go, with a log line.
void DebugServer_ReleaseIfNoDebugger();
// With a debugger address and port configured (options.ini "debugIP"), a UDP socket that tells a waiting
// debugger where the game runs: "CLA:Ping" in a framed datagram at most twice a second until one connects.
void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();
void PingIP();
// Closes the server and its client.
void DebugServer_Close();
