// Fuzz target for the WebSocket readers: the frame decoder over received bytes cut into reads, the
// server's reading of an upgrade request, and the client's check of an upgrade answer; then the same
// bytes inside the socket loop, on both sides of a connection.
//
// The input's first byte picks the cut; the whole input is also read as a request and as an answer.
// Messages handed out must be readable to their end; the decoder keeps no more than one frame's bytes.
//
// In the loop, the first byte's bits pick the side. A plain peer of one of our WebSocket servers (raw, or
// one that greets inside frames) sends a good upgrade request (or, when bit 5 says so, none: the input
// is the request) and then the input's reads, each followed by a network update; or our client socket
// connects to a plain peer that answers its request (well, or with the input as the answer when bit 5
// says so) and sends the input's reads as the server's frames, which our client takes as the greeting
// and confirmation of the connect handshake first when bit 7 says so. The script sends each read back
// as a packet; the peer reads only when bit 6 says so.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/net/packet_framing.h"
#include "engine/net/websocket.h"
#include "tests/fuzz/net_loop_rig.h"

namespace {
size_t g_pongBytes = 0;
void CountPong(void*, const uint8_t* payload, int32_t count) {
    for (int32_t i = 0; i < count; ++i) g_pongBytes += payload[i] != 0;
}
// Reads the plain peer's bytes up to the blank line of an HTTP head (updates run while it waits).
std::string ReadHead(int fd) {
    std::string head;
    for (int i = 0; i < 2000; ++i) {
        char c;
        while (::recv(fd, &c, 1, MSG_DONTWAIT) == 1) {
            head += c;
            if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return head;
        }
        netrig::Update(fd, i == 0 ? 0 : 1);
    }
    return head;
}

// Sends the input's reads from the peer, and packets back from our socket, with an update after each.
void Exchange(int fd, plSocket* (*ours)(), const uint8_t* data, size_t size, size_t step, bool peerReads,
              const plServer* server) {
    static const std::vector<uint8_t> answer(97 * 97, 'a');
    size_t reads = 0;
    for (size_t at = 1; at < size; ++reads) {
        const size_t end = netrig::ReadEnd(at, step, size, reads);
        const size_t n = end - at;
        netrig::Write(fd, data + at, n);
        plSocket* socket = ours();
        if (socket && socket->handle != -1 && (socket->state == kSocketConnected || !socket->owner)) {
            socket->SendWebSocketFrame(answer.data(), static_cast<int32_t>(std::min<size_t>(n, 97)) * 97, true);
        }
        netrig::Update(socket ? socket->handle : -1);
        if (server) netrig::CheckServer(server);
        if (peerReads) netrig::Drain(fd);
        at = end;
    }
}

plServer* g_server = nullptr;
plSocket* ServerClient() { return netrig::FirstClient(g_server); }

void OurServer(const uint8_t* data, size_t size, size_t step) {
    static plServer* const raw = netrig::MakeServer(kSocketWebSocket, true);
    static plServer* const greeting = netrig::MakeServer(kSocketWebSocket, false);
    g_server = data[0] & 0x80 ? greeting : raw;
    const int32_t port = g_server->MainSocket()->port;
    const int fd = netrig::Join(g_server);
    if (!(data[0] & 0x20)) {
        const std::string request = WebSocket_RequestText("127.0.0.1", port, "dGhlIHNhbXBsZSBub25jZQ==");
        netrig::Write(fd, reinterpret_cast<const uint8_t*>(request.data()), request.size());
        netrig::Update(fd);
        ReadHead(fd);
    }
    Exchange(fd, ServerClient, data, size, step, (data[0] & 0x40) != 0, g_server);
    netrig::Finish(fd, g_server);
}

plSocket* g_client = nullptr;
plSocket* Client() { return g_client; }

void OurClient(const uint8_t* data, size_t size, size_t step) {
    static int listener = -1;
    static int32_t port = 0;
    if (listener < 0) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = netrig::Loopback(0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) {
            std::abort();
        }
        port = netrig::PortOf(listener);
    }
    const int32_t slot = SocketTable_AllocSlot();
    g_client = new plSocket(kSocketWebSocket);
    g_client->id = slot;
    g_client->AllocReceiveBuffer(kSocketReceiveSize);
    SocketTable_Slot(slot)->socket = g_client;
    Network_SetAsyncConnect(true);
    if (g_client->ConnectWrap("127.0.0.1", port, (data[0] & 0x80) != 0) != 0) std::abort();
    Network_SetAsyncConnect(false);
    const int fd = netrig::Accept(listener);
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    const std::string request = ReadHead(fd);
    if (!(data[0] & 0x20)) {
        const size_t at = request.find("Sec-WebSocket-Key: ");
        const std::string key = at == std::string::npos ? "" : request.substr(at + 19, 24);
        const std::string answer = WebSocket_AnswerText(key);
        netrig::Write(fd, reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    }
    Exchange(fd, Client, data, size, step, (data[0] & 0x40) != 0, nullptr);
    ::close(fd);
    // The socket sees the end, or breaks off on its own; either way it is freed with its slot.
    for (int i = 0; i < 4; ++i) netrig::Update(g_client->handle);
    FreeSocket(slot);
    g_client = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (DebugConsole = ReleaseConsole, true); // the decoder's log lines go nowhere
    (void)quiet;
    if (size < 1) return 0;
    const size_t step = 1 + data[0] % 97;
    WebSocketDecoder decoder;
    decoder.SetPongSender(CountPong, nullptr);
    for (size_t at = 1; at < size; at += step) {
        const size_t n = at + step <= size ? step : size - at;
        std::vector<uint8_t> read(data + at, data + at + n);
        decoder.Feed(read.data(), read.size());
        const uint8_t* message;
        size_t count;
        while (decoder.Next(&message, &count) == WebSocketDecoder::kMessage) {
            if (count > static_cast<size_t>(kNetMaxPacketBytes)) std::abort();
            if (count > 0) {
                volatile uint8_t sink = message[0] ^ message[count - 1];
                (void)sink;
            }
        }
        if (decoder.PendingCount() > static_cast<size_t>(kNetMaxPacketBytes) + 14) std::abort();
    }
    const WebSocketRequest request = WebSocket_ReadRequest(data, static_cast<int32_t>(size));
    if (request.ok == (request.reason != nullptr)) std::abort();
    int32_t end = 0;
    if (WebSocket_CheckAnswer(data, static_cast<int32_t>(size), "dGhlIHNhbXBsZSBub25jZQ==", &end) &&
        (end < 0 || end > static_cast<int32_t>(size))) {
        std::abort();
    }
    if (data[0] & 0x10) OurClient(data, size, step);
    else OurServer(data, size, step);
    return 0;
}
