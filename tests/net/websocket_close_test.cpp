// WebSocket connections that a close frame, a refused frame (an unknown opcode, an oversize frame, a
// control frame over 125 bytes or in fragments) or a refused packet header inside a message ends, over
// 127.0.0.1, on both sides: a client of our server and our client socket. The frame before it is
// delivered; the connection is answered with a close frame naming the reason (the peer's own code only
// when a close frame may carry it) and closed; nothing the peer sends afterwards is read.
// A server's client goes through its disconnect (one event with the server's id); our client socket
// gets no event, as a socket whose peer closed the connection gets none.
#include <gtest/gtest.h>

#include <functional>

#include "tests/net/packet_header_bytes.h"
#include "tests/net/websocket_connection.h"

namespace {

using builtincall::Real;
using nettest::Bytes;
using nettest::g_events;
using nettest::WsFrame;

Bytes Header(uint32_t tag, uint32_t size, uint32_t length) { return nettest::HeaderBytes(tag, size, length); }
Bytes Status(int32_t code) { return Bytes{static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)}; }

struct StopRow {
    const char* name;
    std::function<Bytes(bool masked)> stop;
    int32_t answer; // the status code of our close frame
};

class WebSocketClosing : public nettest::WebSocketConnection {
protected:
    // One row on one side of the connection.
    void Run(const StopRow& row, bool serverSide) {
        g_events.clear();
        const Connection c = Open(serverSide);
        const int peer = c.peer;
        const bool masked = c.peerMasks;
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
            EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("id"), c.owner);
            EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("socket"), c.ours);
        } else {
            EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
            EXPECT_EQ(Ours(c)->handle, -1);
        }
        Real("network_destroy", {double(c.owner)});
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
        // Control frames: at most 125 bytes, never in fragments. One of 125 bytes is answered.
        {"ping over 125 bytes", [](bool masked) { return WsFrame(kWsPing, Bytes(126, 'p'), masked); }, 1002},
        {"pong over 125 bytes", [](bool masked) { return WsFrame(kWsPong, Bytes(200, 'q'), masked); }, 1002},
        {"close over 125 bytes",
         [](bool masked) {
             Bytes payload = Status(1000);
             payload.resize(126, 'r');
             return WsFrame(kWsClose, payload, masked);
         },
         1002},
        {"a ping claiming 4 GiB, its payload never sent",
         [](bool masked) {
             return Bytes{0x89, static_cast<uint8_t>((masked ? 0x80 : 0) | 127), 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};
         },
         1002},
        {"fragmented ping", [](bool masked) { return WsFrame(kWsPing, Text("ping"), masked, false); }, 1002},
        {"fragmented close", [](bool masked) { return WsFrame(kWsClose, Status(1000), masked, false); }, 1002},
        {"a ping of 125 bytes, then a close",
         [](bool masked) {
             Bytes both = WsFrame(kWsPing, Bytes(125, 'p'), masked);
             const Bytes close = WsFrame(kWsClose, Status(1001), masked);
             both.insert(both.end(), close.begin(), close.end());
             return both;
         },
         1001},
        // A status of one byte carries no code.
        {"close with a one-byte status", [](bool masked) { return WsFrame(kWsClose, Bytes{0x03}, masked); }, 1002},
    };
    for (const StopRow& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool serverSide : {true, false}) {
            SCOPED_TRACE(serverSide ? "a client of our server" : "our client socket");
            Run(row, serverSide);
        }
    }
}

// Our close frame echoes the peer's status code when a close frame may carry it, else it says 1002.
TEST_F(WebSocketClosing, TheAnswerEchoesOnlyCodesACloseFrameMayCarry) {
    struct CodeRow {
        int32_t code;
        bool echoed;
    };
    const CodeRow codes[] = {
        {1000, true},  {1003, true},  {1007, true},  {1011, true},  {1014, true},  {3000, true},  {4999, true},
        {0, false},    {999, false},  {1004, false}, {1005, false}, {1006, false}, {1015, false}, {1016, false},
        {2999, false}, {5000, false}, {65535, false},
    };
    for (const CodeRow& row : codes) {
        SCOPED_TRACE(row.code);
        const int32_t code = row.code;
        const StopRow stop{"close", [code](bool masked) { return WsFrame(kWsClose, Status(code), masked); },
                           row.echoed ? row.code : 1002};
        for (bool serverSide : {true, false}) {
            SCOPED_TRACE(serverSide ? "a client of our server" : "our client socket");
            Run(stop, serverSide);
        }
    }
}

} // namespace
