// What a server's clients may hold of it, over 127.0.0.1: the bytes of incomplete packets and frames
// over all clients (the client whose read passes the limit is disconnected, the others go on), and the
// time a client may take for its handshake or upgrade (idle clients are dropped, so they cannot keep
// real ones out; one that has answered is connected however late the server's update comes).
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <string>

#include "tests/net/net_test_support.h"

namespace {

using builtincall::CallArgs;
using builtincall::Real;
using nettest::g_events;
using Bytes = std::vector<uint8_t>;

class ServerLimits : public nettest::NetFixture {
protected:
    // Runs frames until what the peer sent has been taken in by our side (its socket, if still open,
    // holds nothing more to read).
    static void FramesUntilRead(int peer, plServer* server) {
        EXPECT_TRUE(FramesUntil([&] {
            // The peer's bytes have all been acknowledged, or its connection has been reset.
            tcp_info info{};
            socklen_t length = sizeof info;
            getsockopt(peer, IPPROTO_TCP, TCP_INFO, &info, &length);
            int unacknowledged = 0;
            if (info.tcpi_state != TCP_CLOSE && ::ioctl(peer, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
                return false;
            }
            for (plSocket* socket : server->Clients().Slots()) {
                if (socket && socket != server->MainSocket() && socket->Available() > 0) return false;
            }
            return true;
        }));
    }
    // The upgrade of a plain client to a WebSocket server of ours.
    void Upgrade(int fd, int32_t port) {
        SendAll(fd, Text(WebSocket_RequestText("127.0.0.1", port, WebSocket_NewRequestKey())));
        EXPECT_EQ(ReadHead(fd).rfind("HTTP/1.1 101", 0), 0u);
    }
};

TEST_F(ServerLimits, TheClientWhoseBytesPassTheServersHeldLimitIsDisconnected) {
    // Two whole packets fit in the limit, three started ones do not.
    constexpr int64_t kLimit = 1536 << 10;
    constexpr uint32_t kClaimed = 700 << 10; // each client's packet
    constexpr size_t kSent = 600 << 10;      // of which each sends this much at first
    for (int kind : {kSocketTcp, kSocketWebSocket}) {
        SCOPED_TRACE(kind);
        g_events.clear();
        const int32_t server = static_cast<int32_t>(Real("network_create_server_raw", {double(kind), 0, 8}));
        plServer* s = SocketTable_Used(server)->server;
        s->SetHeldBytesLimit(kLimit);
        const int32_t port = BoundPort(server);
        // The start of one packet of kClaimed bytes: a packet header, in a frame for WebSocket.
        Bytes start;
        if (kind == kSocketWebSocket) {
            start = {0x82, 127, 0, 0, 0, 0, 0, 0, 0, 0}; // unmasked, which servers take as well
            for (int i = 0; i < 8; ++i) start[2 + i] = static_cast<uint8_t>(uint64_t{kClaimed + 12} >> (56 - 8 * i));
        }
        Bytes header(kPacketHeaderSize);
        Packet_WriteHeader(header.data(), static_cast<int32_t>(kClaimed));
        start.insert(start.end(), header.begin(), header.end());
        start.resize(start.size() + kSent - kPacketHeaderSize, 'h');
        std::vector<int> peers;
        for (int i = 0; i < 3; ++i) {
            peers.push_back(PlainClient(port));
            if (kind == kSocketWebSocket) Upgrade(peers.back(), port);
            ASSERT_TRUE(FramesUntil([&] { return EventsOfType(kNetworkConnect).size() == static_cast<size_t>(i + 1); }));
            SendAll(peers.back(), start);
            FramesUntilRead(peers.back(), s);
            EXPECT_LE(s->HeldBytes(), kLimit);
            // Two clients fit; the third passes the limit.
            EXPECT_EQ(EventsOfType(kNetworkDisconnect).size(), i < 2 ? 0u : 1u) << i;
        }
        ASSERT_EQ(EventsOfType(kNetworkDisconnect).size(), 1u);
        EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("socket"), EventsOfType(kNetworkConnect)[2].Num("socket"));
        EXPECT_EQ(s->ClientCount(), 2);
        // The two others finish their packets.
        for (int i = 0; i < 2; ++i) SendAll(peers[i], Bytes(kClaimed + kPacketHeaderSize - kSent, 't'));
        ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkData).size() == 2; }));
        for (const nettest::Event& e : EventsOfType(kNetworkData)) EXPECT_EQ(e.Num("size"), kClaimed);
        EXPECT_EQ(s->HeldBytes(), 0);
        Real("network_destroy", {double(server)});
    }
}

TEST_F(ServerLimits, ClientsThatDoNotFinishTheirHandshakeInTimeAreDroppedToMakeRoom) {
    for (int kind : {kSocketTcp, kSocketWebSocket}) {
        SCOPED_TRACE(kind);
        g_events.clear();
        nettest::g_now = 1000000;
        Network_SetClock(nettest::FakeClock);
        const int32_t server = static_cast<int32_t>(Real("network_create_server", {double(kind), 0, 2}));
        plServer* s = SocketTable_Used(server)->server;
        const int32_t port = BoundPort(server);
        // Two clients that connect and never finish (the second WebSocket one sends half a request).
        const int idle[2] = {PlainClient(port), PlainClient(port)};
        if (kind == kSocketWebSocket) SendAll(idle[1], Text("GET / HTTP/1.1\r\nUpgrade: websocket\r\n"));
        ASSERT_TRUE(FramesUntil([&] { return s->ClientCount() == 2; }));
        // They fill the server: the next client is turned away.
        EXPECT_EQ(ReadWhileFraming(PlainClient(port), 7), Text("TW:BYE"));
        nettest::g_now += int64_t{kServerHandshakeTimeoutMs} * 1000; // exactly the time-out: not yet past it
        Frame();
        EXPECT_EQ(s->ClientCount(), 2);
        nettest::g_now += 1;
        Frame();
        EXPECT_EQ(s->ClientCount(), 0);
        for (int fd : idle) {
            // Their connections have ended (after the greeting a plain server sends).
            const Bytes rest = ReadWhileFraming(fd, 64);
            EXPECT_LE(rest.size(), static_cast<size_t>(kHandshakeGreetingSize));
        }
        EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
        // A real client is taken now.
        Network_SetClock(nullptr);
        const int32_t client = static_cast<int32_t>(Real("network_create_socket", {double(kind)}));
        EXPECT_EQ(CallArgs("network_connect", {client, "127.0.0.1", port}).v.real, 0);
        EXPECT_TRUE(FramesUntil([] { return EventsOfType(kNetworkConnect).size() == 1; }));
        Real("network_destroy", {double(client)});
        Real("network_destroy", {double(server)});
    }
}

// The client's last handshake step has arrived when the server's next update comes more than the
// handshake time after the accept (a long step, a modal dialog): the update reads it first, so the
// client is connected; one that never answered is dropped by the same update.
TEST_F(ServerLimits, AClientThatHasAnsweredIsConnectedByAnUpdateThatComesLate) {
    struct Row {
        const char* name;
        int kind;
        bool raw;
        bool answers;
    };
    const Row rows[] = {
        {"the handshake answer", kSocketTcp, false, true},
        {"the upgrade request of a raw server", kSocketWebSocket, true, true},
        {"the handshake answer after an upgrade", kSocketWebSocket, false, true},
        {"no answer", kSocketTcp, false, false},
        {"no upgrade request", kSocketWebSocket, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_events.clear();
        nettest::g_now = 1000000;
        Network_SetClock(nettest::FakeClock);
        const int32_t server = static_cast<int32_t>(
            Real(row.raw ? "network_create_server_raw" : "network_create_server", {double(row.kind), 0, 4}));
        plServer* s = SocketTable_Used(server)->server;
        const int32_t port = BoundPort(server);
        const int fd = PlainClient(port);
        ASSERT_TRUE(FramesUntil([&] { return s->ClientCount() == 1; }));
        const std::string request = WebSocket_RequestText("127.0.0.1", port, WebSocket_NewRequestKey());
        Bytes last; // the client's last step, read by the late update
        if (row.kind == kSocketWebSocket && !row.raw) {
            SendAll(fd, Text(request));
            EXPECT_EQ(ReadHead(fd).rfind("HTTP/1.1 101", 0), 0u);
            // The greeting in an unmasked frame; the answer goes back masked.
            const Bytes greeting = ReadWhileFraming(fd, 2 + kHandshakeGreetingSize);
            ASSERT_EQ(greeting.size(), 2u + kHandshakeGreetingSize);
            EXPECT_TRUE(Handshake_IsGreeting(greeting.data() + 2, kHandshakeGreetingSize));
            uint8_t answer[kHandshakeAnswerSize];
            Handshake_WriteAnswer(answer);
            last.resize(static_cast<size_t>(WebSocket_HeaderSize(kHandshakeAnswerSize, true)) + kHandshakeAnswerSize);
            WebSocket_WriteFrame(last.data(), kWsBinary, nullptr, 0, answer, kHandshakeAnswerSize, true, 0x01020304u);
        } else if (row.kind == kSocketWebSocket) {
            last = Text(request);
        } else {
            EXPECT_TRUE(Handshake_IsGreeting(ReadWhileFraming(fd, kHandshakeGreetingSize).data(), kHandshakeGreetingSize));
            last.resize(kHandshakeAnswerSize);
            Handshake_WriteAnswer(last.data());
        }
        if (row.answers) {
            SendAll(fd, last);
            // Our side's system has the bytes; no update has read them yet.
            ASSERT_TRUE(test_support::WaitUntil([fd] {
                int unacknowledged = 0;
                return ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
            }));
        }
        nettest::g_now += int64_t{kServerHandshakeTimeoutMs} * 1000 + 1;
        Frame();
        EXPECT_EQ(EventsOfType(kNetworkConnect).size(), row.answers ? 1u : 0u);
        EXPECT_EQ(s->ClientCount(), row.answers ? 1 : 0);
        Network_SetClock(nullptr);
        Real("network_destroy", {double(server)});
    }
}

} // namespace
