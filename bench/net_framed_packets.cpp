// Framed packets over loopback TCP: 100,000 packets of 1 KB sent by a client socket of ours to a server
// of ours, each arriving as a data event (its map and buffer made, the event drained), against the same
// bytes through a bare pair of blocking sockets, one thread writing and one reading (the machine's
// limit). Prints messages per second for both and their ratio.
//
//   bench_net_framed_packets [packets]
//
// Ours runs as a game does, on one thread: each frame the client sends what the socket takes without
// waiting (up to a batch), then the frame's network service and event drain run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/library/network_builtins.h"
#include "engine/net/net_server.h"
#include "engine/net/net_socket.h"
#include "engine/net/socket_table.h"
#include "engine/storage/buffer_table.h"
#include "engine/world/async_event.h"

namespace {

constexpr int kPayload = 1024;
constexpr int kBatch = 48; // packets sent per frame at most

int64_t g_received = 0;
void CountData(int32_t subtype) {
    if (subtype == kAsyncNetworking) ++g_received;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Ours(int packets) {
    Code_Function_FreeAll();
    Network_RegisterBuiltins();
    AsyncRequest_SetEventPerformer(CountData);
    const int32_t serverId = SocketTable_AllocSlot();
    auto* server = new plServer(true);
    SocketTable_Slot(serverId)->server = server;
    if (server->Start(kSocketTcp, 0, 4, false) != 0) std::abort();
    server->SetId(serverId);
    const int32_t clientId = SocketTable_AllocSlot();
    auto* client = new plSocket(kSocketTcp);
    client->id = clientId;
    client->AllocReceiveBuffer(kSocketReceiveSize);
    SocketTable_Slot(clientId)->socket = client;
    if (client->ConnectWrap("127.0.0.1", server->MainSocket()->port, false) != 0) std::abort();
    while (server->ClientCount() == 0) Network_Update();
    AsyncRequest_RunEvents();
    g_received = 0;
    // The client sends without blocking, as a frame must not wait.
    const int flags = fcntl(client->handle, F_GETFL, 0);
    fcntl(client->handle, F_SETFL, flags | O_NONBLOCK);

    std::vector<uint8_t> payload(kPayload, 'p');
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    std::vector<uint8_t> partial; // the unsent tail of a packet the socket took only part of
    while (g_received < packets) {
        for (int i = 0; i < kBatch && sent < packets; ++i) {
            if (!partial.empty()) {
                const int r = client->Send(partial.data(), static_cast<int32_t>(partial.size()));
                if (r <= 0) break;
                partial.erase(partial.begin(), partial.begin() + r);
                if (!partial.empty()) break;
                continue;
            }
            const int r = client->SendFramed(payload.data(), kPayload);
            if (r <= 0) break;
            ++sent;
            if (r < kPayload + kPacketHeaderSize) {
                partial.assign(client->sendBuffer.begin() + r, client->sendBuffer.begin() + kPayload + kPacketHeaderSize);
                break;
            }
        }
        Network_Update();
        AsyncRequest_RunEvents();
    }
    const double seconds = Seconds(start);
    Network_FreeAllSockets();
    AsyncRequest_SetEventPerformer(nullptr);
    DS_FreeAll();
    Buffer_FreeAll();
    return packets / seconds;
}

double Bare(int packets) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int writer = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    const int reader = ::accept(listener, nullptr, nullptr);
    const size_t packet = kPayload + kPacketHeaderSize;
    const auto start = std::chrono::steady_clock::now();
    std::thread sending([&] {
        std::vector<uint8_t> bytes(packet, 'p');
        for (int i = 0; i < packets; ++i) {
            size_t done = 0;
            while (done < packet) done += static_cast<size_t>(::send(writer, bytes.data() + done, packet - done, MSG_NOSIGNAL));
        }
    });
    std::vector<uint8_t> in(65536);
    size_t total = 0;
    while (total < packet * static_cast<size_t>(packets)) {
        const ssize_t n = ::recv(reader, in.data(), in.size(), 0);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    const double seconds = Seconds(start);
    sending.join();
    ::close(writer);
    ::close(reader);
    ::close(listener);
    return packets / seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int packets = argc > 1 ? std::atoi(argv[1]) : 100000;
    DebugConsole = ReleaseConsole; // the connect's log lines
    const double bare = Bare(packets);
    const double ours = Ours(packets);
    std::printf("framed 1 KB packets over loopback TCP, %d each\n", packets);
    std::printf("  ours (client socket to server socket, data events): %12.0f messages/s\n", ours);
    std::printf("  bare blocking socket pair:                          %12.0f messages/s\n", bare);
    std::printf("  ratio: %.2f\n", ours / bare);
    return 0;
}
