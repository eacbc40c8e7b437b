// Framed packets over loopback TCP: 100,000 packets of 1 KB sent by a client socket of ours to a server
// of ours, each arriving as a data event (its map and buffer made, the event drained), against the same
// bytes through a bare pair of blocking sockets, one thread writing and one reading (the machine's
// limit). Prints messages per second for both and their ratio.
//
//   bench_net_framed_packets [packets]
//
// Ours runs as two games do: the client's socket sends from a process of its own (forked once the
// server has accepted it), as fast as its blocking socket takes the packets, while the server's process
// runs frames without waiting: each frame the network service reads what came and the event drain
// performs every data event. The time runs from the start signal to the last packet's event.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

int64_t g_received = 0;
void CountData(int32_t subtype) {
    if (subtype == kAsyncNetworking) ++g_received;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The client's process: sends the packets once the start byte comes, waiting whenever the socket's
// send queue holds what the system could not take yet, and closes when the end byte comes (the socket
// closes hard, dropping what is not yet read).
[[noreturn]] void SendPackets(plSocket* client, int start, int packets) {
    char go = 0;
    if (::read(start, &go, 1) != 1) _exit(2);
    std::vector<uint8_t> payload(kPayload, 'p');
    for (int i = 0; i < packets; ++i) {
        if (client->SendFramed(payload.data(), kPayload) < 0) _exit(3);
        while (client->QueuedBytes() > 0) {
            pollfd writable{client->handle, POLLOUT, 0};
            ::poll(&writable, 1, -1);
            if (!client->FlushOutgoing()) _exit(3);
        }
    }
    if (::read(start, &go, 1) != 1) _exit(2);
    _exit(0);
}

double Ours(int packets) {
    Code_Function_FreeAll();
    Network_RegisterBuiltins();
    AsyncRequest_SetEventPerformer(CountData);
    const int32_t serverId = SocketTable_AllocSlot();
    // The two connect with the handshake, as games that send framed packets do (the connect waits for
    // it, serving the server meanwhile).
    auto* server = new plServer(false);
    SocketTable_Slot(serverId)->server = server;
    if (server->Start(kSocketTcp, 0, 4, false) != 0) std::abort();
    server->SetId(serverId);
    auto* client = new plSocket(kSocketTcp);
    if (client->ConnectWrap("127.0.0.1", server->MainSocket()->port, true) != 0) std::abort();
    while (server->ClientCount() == 0) Network_Update();
    AsyncRequest_RunEvents();
    g_received = 0;

    int start[2];
    if (::pipe(start) != 0) std::abort();
    const pid_t sender = ::fork();
    if (sender < 0) std::abort();
    if (sender == 0) SendPackets(client, start[0], packets);
    ::close(client->handle); // the client's socket belongs to its process now
    client->handle = -1;
    delete client;

    const auto begin = std::chrono::steady_clock::now();
    if (::write(start[1], "s", 1) != 1) std::abort();
    while (g_received < packets) {
        Network_Update();
        AsyncRequest_RunEvents();
    }
    const double seconds = Seconds(begin);
    if (::write(start[1], "e", 1) != 1) std::abort();
    int status = 0;
    ::waitpid(sender, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    ::close(start[0]);
    ::close(start[1]);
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
