// The socket loops for the network fuzz targets: servers and sockets of ours on 127.0.0.1 that live for
// the whole run (made on first use), plain peers made for each input, and the network update that
// services them, so that an input's bytes reach the readers through the real receive passes: cut into
// reads as the input says, with empty datagrams, and with a peer that stops reading while sends pile up.
//
// Each input ends with its peers gone and every server empty again, so inputs do not leak into each
// other: a peer closes with a reset (no lingering connection), and the update runs until our side has
// let go of it. A client that is never let go of, a server whose count of held bytes is not what its
// clients hold, or a queue past its budget by more than one send, aborts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/net/net_server.h"
#include "engine/net/net_socket.h"
#include "engine/net/socket_table.h"
#include "engine/storage/buffer_table.h"
#include "tests/support/loopback_address.h"

namespace netrig {

// The held-bytes limit of the rig's servers, the send-queue limit of its sockets and the packets a
// receive pass hands out: small, so inputs reach them (a client's receive buffer alone takes its server
// over this limit, so every read is a small one or the lead's). The largest send the targets make.
inline constexpr int64_t kHeldLimit = 4 << 10;
inline constexpr int64_t kQueueLimit = 64 << 10;
inline constexpr int32_t kPacketsPerPass = 3;
inline constexpr int64_t kMostSend = 16 << 10;
// The reads an input is cut into for the loop, at most (the rest of a long input goes in the last one).
inline constexpr size_t kMostReads = 48;

// The end of the read that starts at `at`: a step on, or the end of the input for the last read.
inline size_t ReadEnd(size_t at, size_t step, size_t size, size_t reads) {
    if (reads + 1 >= kMostReads || at + step > size) return size;
    return at + step;
}

// Network events seen since the last Clear, by type.
inline int32_t g_events[5] = {};
inline void CountEvent(const NetworkEvent& event) {
    if (event.type >= 0 && event.type < 5) ++g_events[event.type];
    if (event.type == kNetworkData) Buffer_Free(event.buffer);
}
inline void ClearEvents() { std::memset(g_events, 0, sizeof g_events); }

// Once per process: quiet logs, the counting poster, the small limits.
inline void SetUp() {
    static const bool done = [] {
        DebugConsole = ReleaseConsole;
        Network_SetEventPoster(CountEvent);
        Socket_SetSendQueueLimit(kQueueLimit);
        Socket_SetStreamPacketsPerPass(kPacketsPerPass);
        return true;
    }();
    (void)done;
}

inline sockaddr_in Loopback(int32_t port) { return loopback::Address(port); }

// A server of ours in a table slot, listening (or receiving) on a free loopback port.
inline plServer* MakeServer(int32_t kind, bool raw) {
    SetUp();
    const int32_t slot = SocketTable_AllocSlot();
    if (slot < 0) std::abort();
    auto* server = new plServer(raw);
    server->SetBindAddress(htonl(INADDR_LOOPBACK));
    if (server->Start(kind, 0, 16, false) != 0) std::abort();
    server->SetId(slot);
    server->SetHeldBytesLimit(kHeldLimit);
    SocketTable_Slot(slot)->server = server;
    return server;
}

// A socket-API UDP socket of ours in a table slot, bound to a free loopback port.
inline plSocket* MakeUdpSocket(bool reliable) {
    SetUp();
    const int32_t slot = SocketTable_AllocSlot();
    if (slot < 0) std::abort();
    auto* socket = new plSocket(kSocketUdp);
    socket->id = slot;
    socket->AllocReceiveBuffer(kSocketReceiveSize);
    if (!socket->CreateHandle() || socket->Bind(htonl(INADDR_LOOPBACK), 0) != 0) std::abort();
    socket->reliableUdp = reliable;
    SocketTable_Slot(slot)->socket = socket;
    return socket;
}

inline int32_t PortOf(int handle) { return loopback::PortOf(handle); }

// A plain TCP peer connected to 127.0.0.1:port, with a small receive buffer (a peer that does not read
// fills it at once). It closes with a reset.
inline int Connect(int32_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) std::abort();
    const int small = 2048;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    const sockaddr_in to = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // The fuzzer's timer may cut the wait short: the connect then goes on by itself.
        if (errno != EINTR) std::abort();
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        while (::poll(&wait, 1, 10000) < 0 && errno == EINTR) {
        }
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) std::abort();
    }
    return fd;
}

// Accepts the next connection of a plain listener (again when the fuzzer's timer cuts the wait short).
inline int Accept(int listener) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) return fd;
        if (errno != EINTR) std::abort();
    }
}

// Sends what the system takes without waiting (the rest of a piece is dropped when our side does not
// read: the input goes on regardless).
inline void Write(int fd, const uint8_t* bytes, size_t count) {
    size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::send(fd, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// Reads and drops what waits for a plain peer.
inline void Drain(int fd) {
    uint8_t sink[4096];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

// One network update. Bytes sent over loopback have mostly arrived when the send returns; with a
// handle, the update first waits (at most `ms`) for something to arrive on it.
inline void Update(int handle = -1, int ms = 0) {
    if (handle >= 0 && ms > 0) {
        pollfd wait{handle, POLLIN, 0};
        ::poll(&wait, 1, ms);
    }
    Network_Update();
}

// Connects a plain peer to the server and runs updates until the server has accepted it.
inline int Join(plServer* server) {
    const int fd = Connect(server->MainSocket()->port);
    for (int i = 0; i < 1000 && server->ClientCount() == 0; ++i) Update(server->MainSocket()->handle, i == 0 ? 0 : 1);
    if (server->ClientCount() != 1) std::abort();
    return fd;
}

// The first client of a server (its main socket aside), or null.
inline plSocket* FirstClient(plServer* server) {
    for (plSocket* socket : server->Clients().Slots()) {
        if (socket && socket != server->MainSocket()) return socket;
    }
    return nullptr;
}

// Checks the server's bounds after an update.
inline void CheckServer(const plServer* server) {
    int64_t held = 0;
    for (plSocket* socket : server->Clients().Slots()) {
        if (!socket || socket == server->MainSocket()) continue;
        held += socket->HeldBytes();
        if (socket->QueuedBytes() > kQueueLimit + kMostSend) std::abort();
    }
    if (server->HeldBytes() != held) std::abort();
}

// Closes the peer and runs updates until the server has let go of all its clients.
inline void Finish(int fd, plServer* server) {
    ::close(fd);
    for (int i = 0; i < 2000 && server->ClientCount() > 0; ++i) {
        plSocket* client = FirstClient(server);
        Update(client ? client->handle : -1, i == 0 ? 0 : 1);
    }
    if (server->ClientCount() != 0 || server->HeldBytes() != 0) std::abort();
}

} // namespace netrig
