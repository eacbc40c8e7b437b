// What a server's clients may hold of it, over 127.0.0.1: the bytes of incomplete packets and frames
// over all clients (over the limit, clients that hold part of a packet wait in their peers' systems
// while the one that holds the most finishes; one that stops sending then is disconnected), and the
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
    // Runs frames until what the peer sent has been taken in by our side: all of it acknowledged (or
    // the connection reset), and nothing left to read on its client (if still open), or on every client
    // of the server when no client is named.
    static void FramesUntilRead(int peer, plServer* server, const plSocket* client = nullptr) {
        EXPECT_TRUE(FramesUntil([&] {
            tcp_info info{};
            socklen_t length = sizeof info;
            getsockopt(peer, IPPROTO_TCP, TCP_INFO, &info, &length);
            int unacknowledged = 0;
            if (info.tcpi_state != TCP_CLOSE && ::ioctl(peer, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
                return false;
            }
            for (plSocket* socket : server->Clients().Slots()) {
                if (!socket || socket == server->MainSocket() || (client && socket != client)) continue;
                if (socket->Available() > 0) return false;
            }
            return true;
        }));
    }
    // Runs frames until the server is over the limit and stays there (what its clients hold is the same
    // after a frame as before it); what they hold then.
    static int64_t FramesUntilSettledOver(const plServer* server, int64_t limit) {
        int64_t last = -1;
        EXPECT_TRUE(FramesUntil([&] {
            const int64_t held = server->HeldBytes();
            const bool same = held == last;
            last = held;
            return same && held >= limit;
        }));
        return last;
    }
    // The upgrade of a plain client to a WebSocket server of ours.
    void Upgrade(int fd, int32_t port) {
        SendAll(fd, Text(WebSocket_RequestText("127.0.0.1", port, WebSocket_NewRequestKey())));
        EXPECT_EQ(ReadHead(fd).rfind("HTTP/1.1 101", 0), 0u);
    }
    // The start of one packet of `claimed` bytes, `sent` bytes long: a packet header, inside a frame for
    // WebSocket (unmasked, which servers take as well).
    static Bytes PacketStart(int kind, uint32_t claimed, size_t sent) {
        Bytes start;
        if (kind == kSocketWebSocket) {
            start = {0x82, 127, 0, 0, 0, 0, 0, 0, 0, 0};
            for (int i = 0; i < 8; ++i) start[2 + i] = static_cast<uint8_t>(uint64_t{claimed + 12} >> (56 - 8 * i));
        }
        Bytes header(kPacketHeaderSize);
        Packet_WriteHeader(header.data(), static_cast<int32_t>(claimed));
        start.insert(start.end(), header.begin(), header.end());
        start.resize(start.size() + sent - kPacketHeaderSize, 'h');
        return start;
    }
    // Plain clients of a raw server of ours, connected (upgraded for WebSocket), and their sockets on
    // our side, in the order they connected.
    void Clients(int kind, int32_t port, int count, std::vector<int>* peers, std::vector<plSocket*>* ours) {
        for (int i = 0; i < count; ++i) {
            peers->push_back(PlainClient(port));
            if (kind == kSocketWebSocket) Upgrade(peers->back(), port);
            ASSERT_TRUE(FramesUntil([&] { return EventsOfType(kNetworkConnect).size() == static_cast<size_t>(i + 1); }));
            ours->push_back(SocketTable_Used(static_cast<int32_t>(EventsOfType(kNetworkConnect)[i].Num("socket")))->socket);
        }
    }
};

// Three clients each send most of a packet; two fit in the server's limit, the third takes the server
// over it: that client is not read further (the rest of its bytes stay with its peer's system) and
// nobody is disconnected. When the packets are finished, every one arrives, and what the clients hold
// is their receive buffers, given back to their first size.
TEST_F(ServerLimits, OverTheHeldLimitAClientHoldingPartOfAPacketWaitsAndEveryPacketArrives) {
    constexpr int64_t kLimit = 1536 << 10;
    constexpr uint32_t kClaimed = 700 << 10; // each client's packet
    constexpr size_t kSent = 600 << 10;      // of which each sends this much at first
    for (int kind : {kSocketTcp, kSocketWebSocket}) {
        SCOPED_TRACE(kind);
        g_events.clear();
        const int32_t server = static_cast<int32_t>(Real("network_create_server_raw", {double(kind), 0, 8}));
        plServer* s = SocketTable_Used(server)->server;
        s->SetHeldBytesLimit(kLimit);
        std::vector<int> peers;
        std::vector<plSocket*> ours;
        Clients(kind, BoundPort(server), 3, &peers, &ours);
        const Bytes start = PacketStart(kind, kClaimed, kSent);
        for (int i = 0; i < 2; ++i) {
            SendAll(peers[i], start);
            FramesUntilRead(peers[i], s, ours[i]);
        }
        // (The next pass gives back the receive buffers the reads grew.)
        Frame();
        EXPECT_LT(s->HeldBytes(), kLimit);
        SendAll(peers[2], start);
        // The server reads the third client until it is over the limit and stays there.
        const int64_t last = FramesUntilSettledOver(s, kLimit);
        // The third client waits with part of its packet; the rest stays in the system.
        const int32_t waiting = ours[2]->Available();
        EXPECT_GT(waiting, 0);
        EXPECT_GT(ours[2]->KeptBytes(), 0);
        for (int i = 0; i < 4; ++i) Frame();
        EXPECT_EQ(ours[2]->Available(), waiting);
        EXPECT_EQ(s->HeldBytes(), last);
        EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
        // The packets are finished: every one arrives.
        for (int fd : peers) SendAll(fd, Bytes(kClaimed + kPacketHeaderSize - kSent, 't'));
        ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkData).size() == 3; }));
        for (const nettest::Event& e : EventsOfType(kNetworkData)) EXPECT_EQ(e.Num("size"), kClaimed);
        EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
        int64_t held = 0;
        for (const plSocket* client : ours) {
            EXPECT_EQ(client->KeptBytes(), 0);
            held += client->HeldBytes();
        }
        EXPECT_EQ(s->HeldBytes(), held);
        Real("network_destroy", {double(server)});
    }
}

// The receive buffers that large reads grew count among the bytes the clients hold; once the server is
// over its limit, they go back to their first size (and grow again as reads need).
TEST_F(ServerLimits, GrownReceiveBuffersCountAndGoBackOverTheLimit) {
    const int32_t server = static_cast<int32_t>(Real("network_create_server_raw", {kSocketTcp, 0, 4}));
    plServer* s = SocketTable_Used(server)->server;
    std::vector<int> peers;
    std::vector<plSocket*> ours;
    Clients(kSocketTcp, BoundPort(server), 3, &peers, &ours);
    const Bytes packet = Framed(Bytes(200 << 10, 'r'));
    for (int i = 0; i < 2; ++i) {
        SendAll(peers[i], packet);
        ASSERT_TRUE(FramesUntil([&] { return EventsOfType(kNetworkData).size() == static_cast<size_t>(i + 1); }));
        EXPECT_GT(ours[i]->ReceiveCapacity(), kClientReceiveSize);
    }
    EXPECT_EQ(s->HeldBytes(), ours[0]->ReceiveCapacity() + ours[1]->ReceiveCapacity() + kClientReceiveSize);
    // The third client's read takes the server over its limit.
    s->SetHeldBytesLimit(s->HeldBytes() + 1);
    SendAll(peers[2], packet);
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkData).size() == 3; }));
    // The idle clients' buffers went back; the third holds what its last read needed.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ours[i]->ReceiveCapacity(), kClientReceiveSize);
    EXPECT_EQ(s->HeldBytes(), 2 * kClientReceiveSize + ours[2]->ReceiveCapacity());
    EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
    Real("network_destroy", {double(server)});
}

// Three handshaken clients each send one packet of 48 MiB at once to a server at its usual limit: every
// packet arrives whole, nobody is disconnected, and what the clients hold never passes the limit by
// more than the packet the server reads to its end.
TEST_F(ServerLimits, ThreeClientsSendingA48MiBPacketEachAtOnceAreAllDelivered) {
    constexpr int32_t kPayload = 48 << 20;
    const int32_t server = static_cast<int32_t>(Real("network_create_server", {kSocketTcp, 0, 4}));
    plServer* s = SocketTable_Used(server)->server;
    const int32_t port = BoundPort(server);
    std::vector<int> peers;
    std::vector<Bytes> packets;
    for (int i = 0; i < 3; ++i) {
        const int fd = PlainClient(port);
        EXPECT_TRUE(Handshake_IsGreeting(ReadWhileFraming(fd, kHandshakeGreetingSize).data(), kHandshakeGreetingSize));
        Bytes answer(kHandshakeAnswerSize);
        Handshake_WriteAnswer(answer.data());
        SendAll(fd, answer);
        ASSERT_TRUE(FramesUntil([&] { return EventsOfType(kNetworkConnect).size() == static_cast<size_t>(i + 1); }));
        peers.push_back(fd);
        Bytes& packet = packets.emplace_back(kPacketHeaderSize + kPayload);
        Packet_WriteHeader(packet.data(), kPayload);
        // Blocks of 4 KiB, each its own pattern, so a block out of place shows.
        for (int32_t k = 0; k < kPayload; k += 4096) {
            std::memset(packet.data() + kPacketHeaderSize + k, (k >> 12) * (i + 3) + i, 4096);
        }
    }
    std::vector<size_t> sent(3, 0);
    int64_t mostHeld = 0;
    ASSERT_TRUE(FramesUntil([&] {
        for (int i = 0; i < 3; ++i) {
            while (sent[i] < packets[i].size()) {
                const ssize_t n = ::send(peers[i], packets[i].data() + sent[i], packets[i].size() - sent[i],
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n <= 0) break;
                sent[i] += static_cast<size_t>(n);
            }
        }
        mostHeld = std::max(mostHeld, s->HeldBytes());
        // Counted in place: the events hold the packets' copies.
        const auto count = [](int type) {
            return std::count_if(g_events.begin(), g_events.end(), [type](const nettest::Event& e) { return e.Type() == type; });
        };
        return count(kNetworkData) == 3 || count(kNetworkDisconnect) > 0;
    }));
    EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
    for (const nettest::Event& e : g_events) {
        if (e.Type() != kNetworkData) continue;
        const auto it = std::find_if(packets.begin(), packets.end(), [&](const Bytes& p) {
            return e.payload.size() + kPacketHeaderSize == p.size() &&
                   std::equal(e.payload.begin(), e.payload.end(), p.begin() + kPacketHeaderSize);
        });
        EXPECT_NE(it, packets.end()) << "a packet arrived broken";
    }
    EXPECT_LE(mostHeld, kServerHeldBytesLimit + kPayload + 4 * (kStreamReadPerPass + kStreamGrowStep));
    Real("network_destroy", {double(server)});
}

// Over the limit, the client that holds the most (its packet nearly whole) goes on being read while the
// others wait. One that stops sending is disconnected once it has sent nothing for the stall time,
// counted from its last bytes or from when the others began to wait; the client that waited then goes
// on and its packet arrives.
TEST_F(ServerLimits, ALeadThatStopsSendingWhileOthersWaitIsDisconnected) {
    constexpr int64_t kLimit = 1 << 20;
    struct Row {
        const char* name;
        int64_t moreAtSeconds; // when the lead sends a little more; -1: never
    };
    const Row rows[] = {{"the lead stops for good", -1}, {"the lead sends a little after 50 s, then stops", 50}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_events.clear();
        nettest::g_now = 1000000;
        Network_SetClock(nettest::FakeClock);
        const int32_t server = static_cast<int32_t>(Real("network_create_server_raw", {kSocketTcp, 0, 4}));
        plServer* s = SocketTable_Used(server)->server;
        s->SetHeldBytesLimit(kLimit);
        std::vector<int> peers;
        std::vector<plSocket*> ours;
        Clients(kSocketTcp, BoundPort(server), 2, &peers, &ours);
        // The lead: 800 KiB of a packet of 900 KiB. The other: a whole packet of 600 KiB, of which the
        // server reads a part before it is over the limit.
        SendAll(peers[0], PacketStart(kSocketTcp, 900 << 10, 800 << 10));
        FramesUntilRead(peers[0], s, ours[0]);
        SendAll(peers[1], Framed(Bytes(600 << 10, 'f')));
        // The server reads the other client until it is over the limit and stays there: the other waits.
        FramesUntilSettledOver(s, kLimit);
        ASSERT_GT(ours[1]->Available(), 0);
        const int64_t start = nettest::g_now;
        int64_t last = start;
        if (row.moreAtSeconds >= 0) {
            nettest::g_now = start + row.moreAtSeconds * 1000000;
            SendAll(peers[0], Bytes(1024, 'm'));
            FramesUntilRead(peers[0], s, ours[0]);
            last = nettest::g_now;
        }
        nettest::g_now = last + kServerLeadStallUs; // exactly the stall time: not yet past it
        Frame();
        EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
        EXPECT_TRUE(EventsOfType(kNetworkData).empty());
        nettest::g_now += 1;
        Frame();
        ASSERT_EQ(EventsOfType(kNetworkDisconnect).size(), 1u);
        EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("socket"), EventsOfType(kNetworkConnect)[0].Num("socket"));
        // The client that waited is read again.
        ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkData).size() == 1; }));
        EXPECT_EQ(EventsOfType(kNetworkData)[0].Num("size"), 600 << 10);
        EXPECT_EQ(EventsOfType(kNetworkDisconnect).size(), 1u);
        Network_SetClock(nullptr);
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
