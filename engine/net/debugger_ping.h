// The debugger link's ping: until a debugger connects, the game announces itself to a host and port
// with the datagram "TWS:Ping" (framed with the packet header), at most every 500000 microseconds of
// the network clock (Network_Now). It goes out from Debugger_Update, so only while the debug server
// exists. Nothing in the runtime switches it on: Debugger_StartPing does.
//
// Main thread (or the link's service thread while the main thread waits in a dialog).
#pragma once

#include <cstdint>

inline constexpr char kDebugPingText[] = "TWS:Ping";
inline constexpr int64_t kDebugPingInterval = 500000;

// Opens the ping's datagram socket (the link's own, outside the socket table) and switches the ping
// on; an earlier ping is stopped first. False, with the ping off, when no socket could be made.
bool Debugger_StartPing(const char* host, int32_t port);
bool Debugger_IsPinging();
// Sends the ping when more than 500000 microseconds have passed since the last one.
void Debugger_Ping();
// Stops pinging: the ping's socket is logged ("DebuggerDestroyIPSocket %d" with its handle) and closed.
void DebuggerDestroyIPSocket();
