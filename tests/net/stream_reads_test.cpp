// How a stream's reads become packets, over 127.0.0.1, each read reaching our side and read there
// before the next is sent: on a raw connection every read is delivered as it is, a short one too (a
// whole packet header still cuts its packet out); on a connection made with the handshake a header cut
// by the stream is gathered across reads, and nothing of what is gathered is lost. A packet header
// that claims a negative length or more than the packet limit ends the connection: what came before it
// is delivered, nothing after it is read. A flood of small packets is handed out a budget a pass.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include "tests/net/net_test_support.h"
#include "tests/net/packet_header_bytes.h"

namespace {

using builtincall::CallArgs;
using builtincall::Real;
using nettest::g_events;
using Bytes = std::vector<uint8_t>;

Bytes Header(uint32_t tag, uint32_t size, uint32_t length) { return nettest::HeaderBytes(tag, size, length); }
Bytes Part(const Bytes& bytes, size_t from, size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

class StreamReads : public nettest::NetFixture {
protected:
    // A plain client of one of our servers (raw, or one that wants the handshake first, which the
    // client answers); the server's id and the client's descriptor.
    void ClientOf(bool raw, int32_t* server, int* fd) {
        *server = static_cast<int32_t>(Real(raw ? "network_create_server_raw" : "network_create_server", {kSocketTcp, 0, 4}));
        *fd = PlainClient(BoundPort(*server));
        if (!raw) {
            EXPECT_TRUE(Handshake_IsGreeting(ReadWhileFraming(*fd, kHandshakeGreetingSize).data(), kHandshakeGreetingSize));
            Bytes answer(kHandshakeAnswerSize);
            Handshake_WriteAnswer(answer.data());
            SendAll(*fd, answer);
        }
        ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
    }
    // Sends one read, waits until our side's system has it (or has ended the connection), and runs a
    // frame that reads it.
    static void Read(int fd, const Bytes& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(test_support::WaitUntil([fd] {
            tcp_info info{};
            socklen_t length = sizeof info;
            getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length);
            int unacknowledged = 0;
            return info.tcpi_state == TCP_CLOSE || ::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0;
        }));
        Frame();
    }
    static std::vector<Bytes> Payloads() {
        std::vector<Bytes> payloads;
        for (const nettest::Event& e : EventsOfType(kNetworkData)) payloads.push_back(e.payload);
        return payloads;
    }
};

TEST_F(StreamReads, NoByteOfAReadIsLostHoweverTheStreamCutsIt) {
    const Bytes packet = Framed(Text("abcdef"));
    const Bytes debuggerStart = {0xDE, 0xC0, 0x11, 0xBE, 0x2C, 0x00, 0x00, 0x00};
    struct Row {
        const char* name;
        bool raw;
        std::vector<Bytes> reads;
        std::vector<Bytes> delivered;
    };
    const Row rows[] = {
        // Raw: a read is a packet as it is.
        {"raw: a debugger packet's first two words, then text", true, {debuggerStart, Text("hello")},
         {debuggerStart, Text("hello")}},
        {"raw: a packet tag's first byte, then text", true, {{0xDE}, Text("next")}, {{0xDE}, Text("next")}},
        {"raw: a header cut in two", true, {Part(packet, 0, 5), Part(packet, 5, packet.size())},
         {Part(packet, 0, 5), Part(packet, 5, packet.size())}},
        {"raw: a whole packet", true, {packet}, {Text("abcdef")}},
        {"raw: a payload cut in two", true, {Part(packet, 0, 14), Part(packet, 14, packet.size())}, {Text("abcdef")}},
        // With the handshake: a header cut by the stream is gathered.
        {"handshake: a header cut in two", false, {Part(packet, 0, 5), Part(packet, 5, packet.size())}, {Text("abcdef")}},
        {"handshake: a header cut byte by byte", false,
         {Part(packet, 0, 1), Part(packet, 1, 2), Part(packet, 2, 9), Part(packet, 9, packet.size())}, {Text("abcdef")}},
        {"handshake: a packet tag's first byte, then text", false, {{0xDE}, Text("next")}, {{0xDE, 'n', 'e', 'x', 't'}}},
        {"handshake: short text", false, {Text("hi")}, {Text("hi")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_events.clear();
        int32_t server = -1;
        int fd = -1;
        ClientOf(row.raw, &server, &fd);
        for (const Bytes& read : row.reads) Read(fd, read);
        Frame();
        EXPECT_EQ(Payloads(), row.delivered);
        EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
        Real("network_destroy", {double(server)});
    }
}

TEST_F(StreamReads, AHeaderClaimingTooMuchEndsTheConnection) {
    struct Row {
        const char* name;
        Bytes header;
    };
    const Row rows[] = {
        {"a packet of 64 MiB and a byte", Header(kPacketTag, kPacketHeaderSize, (64u << 20) + 1)},
        {"a negative length", Header(kPacketTag, kPacketHeaderSize, 0xFFFFFFF0u)},
        {"a debugger packet of 64 MiB and a byte", Header(kDebugPacketTag, kDebugPacketHeaderSize, (64u << 20) + 1)},
    };
    enum Side { kRawServer, kHandshakeServer, kOurClient };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (Side side : {kRawServer, kHandshakeServer, kOurClient}) {
            SCOPED_TRACE(side == kRawServer ? "a raw server's client" : side == kHandshakeServer ? "a server's client" : "our client socket");
            g_events.clear();
            int32_t owner = -1;
            int32_t ours = -1;
            int fd = -1;
            if (side == kOurClient) {
                int32_t port = 0;
                const int listener = PlainBound(SOCK_STREAM, &port);
                ASSERT_EQ(::listen(listener, 1), 0);
                owner = ours = static_cast<int32_t>(Real("network_create_socket", {kSocketTcp}));
                ASSERT_EQ(CallArgs("network_connect_raw", {ours, "127.0.0.1", port}).v.real, 0);
                fd = ::accept(listener, nullptr, nullptr);
                ASSERT_GE(fd, 0);
                Adopt(fd);
            } else {
                ClientOf(side == kRawServer, &owner, &fd);
                ours = static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket"));
            }
            // A packet, the header, and (in a later read) what it claims to carry.
            Bytes first = Framed(Text("before"));
            first.insert(first.end(), row.header.begin(), row.header.end());
            Read(fd, first);
            Read(fd, Framed(Text("inside")));
            Read(fd, Bytes(65536, 'p'));
            for (int i = 0; i < 3; ++i) Frame();
            EXPECT_EQ(Payloads(), std::vector<Bytes>{Text("before")});
            // The connection has ended for the peer.
            EXPECT_TRUE(test_support::WaitUntil([fd] {
                uint8_t sink[4096];
                const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
                return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            }));
            if (side == kOurClient) {
                // A socket whose peer broke the stream gets no event, as one whose peer closed.
                EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
                EXPECT_EQ(SocketTable_Used(ours)->socket->handle, -1);
            } else {
                ASSERT_EQ(EventsOfType(kNetworkDisconnect).size(), 1u);
                EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("id"), owner);
                EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("socket"), ours);
                EXPECT_EQ(SocketTable_Used(owner)->server->ClientCount(), 0);
            }
            Real("network_destroy", {double(owner)});
        }
    }
}

// A peer floods its connection with small packets (empty ones are 12 bytes each): one pass hands out at
// most its budget of packets and reads nothing more until they are out, so what our side holds stays
// within one read and the rest waits in the system; every packet arrives, in order, and a server
// reports the peer's close after the last of them.
TEST_F(StreamReads, AFloodOfSmallPacketsIsHandedOutABudgetAPass) {
    enum Side { kHandshakeServer, kWebSocketServer, kOurClient };
    struct Row {
        const char* name;
        Side side;
        bool numbered;   // a 4-byte number in each packet, else empty packets
        bool oneMessage; // WebSocket: every packet in one message, else a message each
    };
    const Row rows[] = {
        {"empty packets to a server's client", kHandshakeServer, false, false},
        {"numbered packets to a server's client", kHandshakeServer, true, false},
        {"a message a packet to a WebSocket server's client", kWebSocketServer, true, false},
        {"every packet in one message to a WebSocket server's client", kWebSocketServer, true, true},
        {"numbered packets from a server's client to our client socket", kOurClient, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One read's worth and a pass's budget more.
        const uint32_t packets = kStreamReadPerPass / (kPacketHeaderSize + (row.numbered ? 4 : 0)) + kStreamPacketsPerPass;
        g_events.clear();
        // The packets' streams are framed (connected with the handshake) or come in whole WebSocket
        // messages, so that the packets are the same however the stream is cut.
        int32_t owner = -1;
        int fd = -1;
        int32_t sender = -1;
        if (row.side == kOurClient) {
            const int32_t server = static_cast<int32_t>(Real("network_create_server", {kSocketTcp, 0, 4}));
            owner = static_cast<int32_t>(Real("network_create_socket", {kSocketTcp}));
            ASSERT_EQ(CallArgs("network_connect", {owner, "127.0.0.1", BoundPort(server)}).v.real, 0);
            ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
            sender = static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket"));
        } else if (row.side == kWebSocketServer) {
            owner = static_cast<int32_t>(Real("network_create_server_raw", {kSocketWebSocket, 0, 4}));
            const int32_t port = BoundPort(owner);
            fd = PlainClient(port);
            SendAll(fd, Text(WebSocket_RequestText("127.0.0.1", port, WebSocket_NewRequestKey())));
            EXPECT_EQ(ReadHead(fd).rfind("HTTP/1.1 101", 0), 0u);
            ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
        } else {
            ClientOf(false, &owner, &fd);
        }
        const int32_t ours = row.side == kOurClient ? owner : static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket"));
        plSocket* socket = SocketTable_Used(ours)->socket;
        Bytes flood;
        for (uint32_t i = 0; i < packets; ++i) {
            Bytes payload;
            if (row.numbered) {
                payload.resize(4);
                Net_WriteLE32(payload.data(), i);
            }
            Bytes packet = Framed(payload);
            if (row.side == kWebSocketServer && !row.oneMessage) packet.insert(packet.begin(), {0x82, static_cast<uint8_t>(packet.size())});
            flood.insert(flood.end(), packet.begin(), packet.end());
        }
        if (row.oneMessage) {
            Bytes frame = {0x82, 127, 0, 0, 0, 0, 0, 0, 0, 0};
            for (int i = 0; i < 8; ++i) frame[2 + i] = static_cast<uint8_t>(uint64_t{flood.size()} >> (56 - 8 * i));
            flood.insert(flood.begin(), frame.begin(), frame.end());
        }
        if (sender >= 0) {
            EXPECT_EQ(Real("network_send_raw", {double(sender), double(BufferOf(flood)), double(flood.size())}), flood.size());
        } else {
            SendAll(fd, flood);
            ::shutdown(fd, SHUT_WR);
        }
        size_t seen = 0;
        size_t counted = 0; // the events looked at so far
        int frames = 0;
        ASSERT_TRUE(FramesUntil([&] {
            size_t now = seen;
            for (; counted < g_events.size(); ++counted) now += g_events[counted].Type() == kNetworkData;
            EXPECT_LE(now - seen, static_cast<size_t>(kStreamPacketsPerPass)) << "in frame " << frames;
            seen = now;
            ++frames;
            // A message is gathered whole; packets beyond one read are not read ahead.
            if (!row.oneMessage && SocketTable_Used(ours)) {
                EXPECT_LE(socket->KeptBytes(), kStreamReadPerPass + kPacketHeaderSize) << "in frame " << frames;
            }
            return now == packets;
        }));
        EXPECT_GE(frames, static_cast<int>(packets / kStreamPacketsPerPass));
        const std::vector<nettest::Event> data = EventsOfType(kNetworkData);
        for (uint32_t i = 0; i < data.size() && row.numbered; ++i) {
            ASSERT_EQ(data[i].payload.size(), 4u);
            ASSERT_EQ(Net_ReadLE32(data[i].payload.data()), i);
        }
        if (row.side != kOurClient) {
            ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkDisconnect).empty(); }));
            EXPECT_EQ(g_events.back().Type(), kNetworkDisconnect);
        }
        Network_FreeAllSockets();
    }
}

} // namespace
