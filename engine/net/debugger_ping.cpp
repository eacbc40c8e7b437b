/*
 * Announces the game to one host and port over a UDP socket of its own. Starting fills the shared
 * state only once the socket's handle exists, so a set socket pointer is what marks the ping as
 * on.
 */
#include "engine/net/debugger_ping.h"

#include <memory>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/net/net_socket.h"
#include "engine/net/socket_table.h"

namespace {

// The ping's socket is the link's own, outside the socket table, so that no script is handed its id
// or can free it.
struct PingState {
    std::unique_ptr<plSocket> socket;
    std::string host;
    int32_t port = 0;
    int64_t last = 0;
};

PingState g_ping;

} // namespace

bool Debugger_StartPing(const char* host, int32_t port) {
    DebuggerDestroyIPSocket();
    if (!host) return false;
    auto socket = std::make_unique<plSocket>(kSocketUdp);
    if (!socket->CreateHandle()) return false;
    g_ping.socket = std::move(socket);
    g_ping.host = host;
    g_ping.port = port;
    // Zero makes the first ping due as soon as the clock itself has passed the interval.
    g_ping.last = 0;
    return true;
}

bool Debugger_IsPinging() { return g_ping.socket != nullptr; }

void Debugger_Ping() {
    if (!g_ping.socket) return;
    const int64_t now = Network_Now();
    if (now - g_ping.last <= kDebugPingInterval) return;
    // Stamped before the send, so a send that fails also waits a whole interval.
    g_ping.last = now;
    DebugConsole->Output("PingIP %s Port:%d\n", g_ping.host.c_str(), g_ping.port);
    const int sent = g_ping.socket->SendDatagram(g_ping.host.c_str(), g_ping.port, reinterpret_cast<const uint8_t*>(kDebugPingText),
                                                 static_cast<int32_t>(sizeof kDebugPingText - 1), true);
    DebugConsole->Output("---sent= %d\n", sent);
}

void DebuggerDestroyIPSocket() {
    // Logged first, because the assignment below destroys the socket.
    if (g_ping.socket) DebugConsole->Output("DebuggerDestroyIPSocket %d\n", g_ping.socket->handle);
    g_ping = PingState{};
}
