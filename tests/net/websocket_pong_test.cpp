// Pongs over 127.0.0.1, on both sides of a WebSocket connection (a client of our server and our client
// socket): a peer that reads nothing while our socket has bytes waiting for it, and pings, leaves one
// pong held (the answer to its last ping), not one per ping; once the peer reads, the held pong follows
// the waiting bytes. With nothing waiting a ping is answered at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/net/websocket_connection.h"

namespace {

using builtincall::Real;
using nettest::Bytes;
using nettest::TakeFrames;
using nettest::WsFrame;
using nettest::WsReadFrame;

class WebSocketPongs : public nettest::WebSocketConnection {};

TEST_F(WebSocketPongs, BehindWaitingBytesOnlyTheLastPingsPongIsHeldAndFollowsThem) {
    for (bool serverSide : {true, false}) {
        SCOPED_TRACE(serverSide ? "a client of our server" : "our client socket");
        nettest::g_events.clear();
        const Connection c = Open(serverSide);
        plSocket* ours = Ours(c);
        // The game sends until more waits in the send queue than the systems of both ends can take
        // (the peer's receive buffer small, and it reads nothing), so bytes wait there all along.
        const int small = 65536;
        ASSERT_EQ(setsockopt(c.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
        Bytes packet(1 << 20);
        for (size_t i = 0; i < packet.size(); ++i)
            packet[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        const int32_t buffer = BufferOf(packet);
        int sent = 0;
        while (ours->QueuedBytes() < (8 << 20) && sent < 64) {
            ASSERT_EQ(Real("network_send_raw", {double(c.ours), double(buffer), double(packet.size())}),
                      static_cast<double>(packet.size() + 10 + (serverSide ? 0 : 4)));
            ++sent;
        }
        ASSERT_GE(ours->QueuedBytes(), 8 << 20);
        const int64_t queued = ours->QueuedBytes();

        // 64 pings of 125 bytes, each with its number.
        Bytes pings;
        Bytes last;
        for (int i = 0; i < 64; ++i) {
            last.assign(125, static_cast<uint8_t>('a' + i % 26));
            last[0] = static_cast<uint8_t>(i);
            const Bytes ping = WsFrame(kWsPing, last, c.peerMasks);
            pings.insert(pings.end(), ping.begin(), ping.end());
        }
        SendAll(c.peer, pings);
        UntilRead(c);
        EXPECT_LE(ours->QueuedBytes(), queued);
        Bytes held = ours->heldPong;
        const std::vector<WsReadFrame> heldFrames = TakeFrames(&held);
        ASSERT_EQ(heldFrames.size(), 1u);
        EXPECT_EQ(heldFrames[0].opcode, kWsPong);
        EXPECT_EQ(heldFrames[0].payload, last);

        // The peer reads: the game's frames whole and in order, then the one pong.
        const auto pongs = [](const std::vector<WsReadFrame>& frames) {
            return std::count_if(frames.begin(), frames.end(),
                                 [](const WsReadFrame& f) { return f.opcode == kWsPong; });
        };
        std::vector<WsReadFrame> frames =
            nettest::ReadWsFrames(c.peer, [&](const std::vector<WsReadFrame>& f) { return pongs(f) > 0; });
        // Nothing more will come once our side holds nothing and the system has nothing unsent.
        EXPECT_TRUE(FramesUntil([&] {
            int unsent = 0;
            return ours->QueuedBytes() == 0 && ours->heldPong.empty() &&
                   ::ioctl(ours->handle, SIOCOUTQ, &unsent) == 0 && unsent == 0;
        }));
        int waiting = 0;
        EXPECT_EQ(::ioctl(c.peer, FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, 0);
        ASSERT_EQ(frames.size(), static_cast<size_t>(sent + 1));
        for (int i = 0; i < sent; ++i) {
            EXPECT_EQ(frames[static_cast<size_t>(i)].opcode, kWsBinary);
            EXPECT_TRUE(frames[static_cast<size_t>(i)].payload == packet) << i;
        }
        EXPECT_EQ(frames.back().opcode, kWsPong);
        EXPECT_EQ(frames.back().payload, last);

        // With nothing waiting, a ping is answered at once.
        SendAll(c.peer, WsFrame(kWsPing, Text("now"), c.peerMasks));
        frames = nettest::ReadWsFrames(c.peer, [](const std::vector<WsReadFrame>& f) { return !f.empty(); });
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].opcode, kWsPong);
        EXPECT_EQ(frames[0].payload, Text("now"));
        Real("network_destroy", {double(c.owner)});
    }
}

} // namespace
