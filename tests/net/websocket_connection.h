// A WebSocket connection over 127.0.0.1 between a plain peer and one of our sockets, on either side: a
// client of our raw WebSocket server, or our client socket connected to a plain listener. The peer
// speaks the frames itself (masked when it is the client), and reads our frames back.
#pragma once

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <vector>

#include "tests/net/net_test_support.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// One frame as a peer sends it; without FIN when asked.
inline Bytes WsFrame(uint8_t opcode, const Bytes& payload, bool masked, bool fin = true) {
    Bytes out(static_cast<size_t>(WebSocket_HeaderSize(payload.size(), masked)) + payload.size());
    WebSocket_WriteFrame(out.data(), opcode, nullptr, 0, payload.data(), static_cast<int32_t>(payload.size()),
                         masked, 0x5A6B7C8Du);
    if (!fin) out[0] &= 0x7F;
    return out;
}

// A frame read back whole: its opcode and its payload, unmasked.
struct WsReadFrame {
    uint8_t opcode = 0;
    Bytes payload;
};
// Takes the whole frames off the front of the bytes (what is left is an incomplete frame).
inline std::vector<WsReadFrame> TakeFrames(Bytes* bytes) {
    std::vector<WsReadFrame> frames;
    size_t at = 0;
    for (;;) {
        const size_t left = bytes->size() - at;
        if (left < 2) break;
        const uint8_t* p = bytes->data() + at;
        uint64_t length = p[1] & 0x7F;
        size_t header = length == 126 ? 4 : length == 127 ? 10 : 2;
        if (left < header) break;
        if (header == 4) length = static_cast<uint64_t>(p[2]) << 8 | p[3];
        if (header == 10) {
            length = 0;
            for (int i = 0; i < 8; ++i) length = length << 8 | p[2 + i];
        }
        const bool masked = (p[1] & 0x80) != 0;
        const size_t key = header;
        if (masked) header += 4;
        if (left < header + length) break;
        WsReadFrame frame;
        frame.opcode = p[0] & 0x0F;
        frame.payload.assign(p + header, p + header + length);
        if (masked) {
            for (size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= p[key + (i & 3)];
        }
        frames.push_back(std::move(frame));
        at += header + length;
    }
    bytes->erase(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(at));
    return frames;
}

// Reads our frames at a plain peer, running network frames while nothing is waiting, until the
// predicate holds for the frames read so far; a cut frame is left unread.
template <typename Predicate> std::vector<WsReadFrame> ReadWsFrames(int peer, Predicate enough) {
    std::vector<WsReadFrame> frames;
    Bytes stream;
    EXPECT_TRUE(test_support::WaitUntil([&] {
        pollfd wait{peer, POLLIN, 0};
        if (::poll(&wait, 1, 0) == 1) {
            uint8_t chunk[65536];
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0) return true;
            stream.insert(stream.end(), chunk, chunk + n);
        } else {
            Network_Update();
            AsyncRequest_RunEvents();
        }
        for (WsReadFrame& f : TakeFrames(&stream))
            frames.push_back(std::move(f));
        return enough(frames);
    }));
    EXPECT_TRUE(stream.empty());
    return frames;
}

class WebSocketConnection : public NetFixture {
  protected:
    struct Connection {
        int32_t ours = -1;  // our socket's id
        int32_t owner = -1; // the id to destroy: the server, or our client socket
        int peer = -1;
        bool peerMasks = false; // the peer is the client
    };
    // A connected pair, its upgrade done, the connect events drained. Asynchronous connects are off
    // again afterwards.
    Connection Open(bool serverSide) {
        Connection c;
        Network_SetAsyncConnect(false);
        if (serverSide) {
            c.owner = static_cast<int32_t>(
                builtincall::Real("network_create_server_raw", {kSocketWebSocket, 0, 4}));
            const int32_t port = BoundPort(c.owner);
            c.peer = PlainClient(port);
            SendAll(c.peer, Text(WebSocket_RequestText("127.0.0.1", port, WebSocket_NewRequestKey())));
            ReadHead(c.peer);
            EXPECT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
            c.ours = static_cast<int32_t>(EventsOfType(kNetworkConnect).back().Num("socket"));
            c.peerMasks = true;
        } else {
            int32_t port = 0;
            const int listener = PlainBound(SOCK_STREAM, &port);
            EXPECT_EQ(::listen(listener, 1), 0);
            Network_SetAsyncConnect(true);
            c.ours = static_cast<int32_t>(builtincall::Real("network_create_socket", {kSocketWebSocket}));
            EXPECT_EQ(builtincall::CallArgs("network_connect_raw_async", {c.ours, "127.0.0.1", port}).v.real,
                      c.ours);
            c.peer = ::accept(listener, nullptr, nullptr);
            EXPECT_GE(c.peer, 0);
            Adopt(c.peer);
            SendAll(c.peer, Text(WebSocket_AnswerText(KeyOf(ReadHead(c.peer)))));
            // "succeeded" 1 when the connect started, and again once the upgrade is done.
            EXPECT_TRUE(FramesUntil([] { return EventsOfType(kNetworkConnectResult).size() == 2; }));
            EXPECT_EQ(EventsOfType(kNetworkConnectResult).back().Num("succeeded"), 1);
            Network_SetAsyncConnect(false);
            c.owner = c.ours;
        }
        return c;
    }
    static plSocket* Ours(const Connection& c) { return SocketTable_Used(c.ours)->socket; }
    // Runs frames until our side has read everything the peer sent.
    static void UntilRead(const Connection& c) {
        EXPECT_TRUE(FramesUntil([&c] {
            int unacknowledged = 0, waiting = 0;
            if (::ioctl(c.peer, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) return false;
            plSocket* ours = SocketTable_Used(c.ours) ? Ours(c) : nullptr;
            return !ours || ours->handle == -1 || ::ioctl(ours->handle, FIONREAD, &waiting) != 0 ||
                   waiting == 0;
        }));
    }
    // Everything the peer reads until the connection ends, running frames while it waits.
    static Bytes ReadToEnd(int fd) {
        Bytes bytes;
        EXPECT_TRUE(test_support::WaitUntil([&] {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 0) != 1) {
                Frame();
                return false;
            }
            uint8_t chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return true;
            bytes.insert(bytes.end(), chunk, chunk + n);
            return false;
        }));
        return bytes;
    }
};

} // namespace nettest
