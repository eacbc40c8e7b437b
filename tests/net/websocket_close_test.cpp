// WebSocket connections that a close frame, a refused frame or a refused packet header inside a message
// ends, over 127.0.0.1, on both sides: a client of our server and our client socket. The frame before
// it is delivered; the connection is answered with a close frame naming the reason and closed; nothing
// the peer sends afterwards is read.
// A server's client goes through its disconnect (one event with the server's id); our client socket
// gets no event, as a socket whose peer closed the connection gets none.
#include <gtest/gtest.h>

#include <functional>

#include "tests/net/net_test_support.h"
#include "tests/net/packet_header_bytes.h"

namespace {

using builtincall::CallArgs;
using builtincall::Real;
using nettest::g_events;
using Bytes = std::vector<uint8_t>;

Bytes WsFrame(uint8_t opcode, const Bytes& payload, bool masked) {
    Bytes out(static_cast<size_t>(WebSocket_HeaderSize(payload.size(), masked)) + payload.size());
    WebSocket_WriteFrame(out.data(), opcode, nullptr, 0, payload.data(), static_cast<int32_t>(payload.size()), masked,
                         0x5A6B7C8Du);
    return out;
}

Bytes Header(uint32_t tag, uint32_t size, uint32_t length) { return nettest::HeaderBytes(tag, size, length); }

struct StopRow {
    const char* name;
    std::function<Bytes(bool masked)> stop;
    int32_t answer; // the status code of our close frame
};

class WebSocketClosing : public nettest::NetFixture {
protected:
    // One row on one side of the connection.
    void Run(const StopRow& row, bool serverSide) {
        g_events.clear();
        Network_SetAsyncConnect(false);
        int32_t ours = -1;
        int32_t owner = -1;
        int peer = -1;
        if (serverSide) {
            owner = static_cast<int32_t>(Real("network_create_server_raw", {kSocketWebSocket, 0, 4}));
            const int32_t port = BoundPort(owner);
            peer = PlainClient(port);
            SendAll(peer, Text(WebSocket_RequestText("127.0.0.1", port, WebSocket_NewRequestKey())));
            ReadHead(peer);
            ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
            ours = static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket"));
        } else {
            int32_t port = 0;
            const int listener = PlainBound(SOCK_STREAM, &port);
            ASSERT_EQ(::listen(listener, 1), 0);
            Network_SetAsyncConnect(true);
            ours = static_cast<int32_t>(Real("network_create_socket", {kSocketWebSocket}));
            ASSERT_EQ(CallArgs("network_connect_raw_async", {ours, "127.0.0.1", port}).v.real, ours);
            peer = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(peer, 0);
            SendAll(peer, Text(WebSocket_AnswerText(KeyOf(ReadHead(peer)))));
            // "succeeded" 1 when the connect started, and again once the upgrade is done.
            ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkConnectResult).size() == 2; }));
            ASSERT_EQ(EventsOfType(kNetworkConnectResult)[1].Num("succeeded"), 1);
            Network_SetAsyncConnect(false);
            owner = ours;
        }
        // Clients mask their frames, servers do not.
        const bool masked = serverSide;
        Bytes before = WsFrame(kWsBinary, Text("before"), masked);
        const Bytes stop = row.stop(masked);
        before.insert(before.end(), stop.begin(), stop.end());
        SendAll(peer, before);
        // Our close frame, then the end of the connection.
        const Bytes back = ReadToEnd(peer);
        WebSocketDecoder decoder;
        Bytes readable = back;
        decoder.Feed(readable.data(), readable.size());
        const uint8_t* message;
        size_t length;
        EXPECT_EQ(decoder.Next(&message, &length), WebSocketDecoder::kStopped);
        EXPECT_TRUE(decoder.Closed());
        EXPECT_EQ(decoder.CloseCode(), row.answer);
        // Bytes the peer sends now are not read.
        const Bytes after = WsFrame(kWsBinary, Text("after"), masked);
        ::send(peer, after.data(), after.size(), MSG_NOSIGNAL);
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_EQ(EventsOfType(kNetworkData).size(), 1u);
        EXPECT_EQ(EventsOfType(kNetworkData)[0].payload, Text("before"));
        if (serverSide) {
            ASSERT_EQ(EventsOfType(kNetworkDisconnect).size(), 1u);
            EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("id"), owner);
            EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("socket"), ours);
        } else {
            EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
            EXPECT_EQ(SocketTable_Used(ours)->socket->handle, -1);
            ::close(peer);
        }
        Real("network_destroy", {double(owner)});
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

TEST_F(WebSocketClosing, ACloseOrRefusedFrameEndsTheConnectionAndNothingAfterItIsRead) {
    const StopRow rows[] = {
        {"close with a code", [](bool masked) { return WsFrame(kWsClose, Bytes{0x03, 0xE9}, masked); }, 1001},
        {"close without a code", [](bool masked) { return WsFrame(kWsClose, Bytes{}, masked); }, 1000},
        {"unknown opcode", [](bool masked) { return WsFrame(3, Bytes{1, 2, 3}, masked); }, 1002},
        {"a packet header claiming too much inside a message",
         [](bool masked) { return WsFrame(kWsBinary, Header(kPacketTag, kPacketHeaderSize, (64u << 20) + 1), masked); }, 1009},
        {"a packet header with a negative length inside a message",
         [](bool masked) { return WsFrame(kWsBinary, Header(kPacketTag, kPacketHeaderSize, 0xFFFFFFF0u), masked); }, 1002},
        {"oversize frame",
         [](bool masked) {
             return Bytes{0x82, static_cast<uint8_t>((masked ? 0x80 : 0) | 127), 0, 0, 0, 0, 0x04, 0, 0, 1, 1, 2, 3, 4};
         },
         1009},
    };
    for (const StopRow& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool serverSide : {true, false}) {
            SCOPED_TRACE(serverSide ? "a client of our server" : "our client socket");
            Run(row, serverSide);
        }
    }
}

} // namespace
