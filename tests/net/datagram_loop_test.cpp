// The datagram loops over 127.0.0.1: an empty datagram at the head of the queue, for each kind of
// receiver, and a flood of reliable packets from many ports, which one network update takes only a
// bounded part of.
#include <gtest/gtest.h>

#include "tests/net/net_test_support.h"

namespace {

using builtincall::Real;
using nettest::Event;
using nettest::g_events;

class DatagramLoops : public nettest::NetFixture {
protected:
    // The handle a server or socket slot reads datagrams from.
    static int HandleOf(int32_t id) {
        SocketSlot* slot = SocketTable_Used(id);
        return slot->socket ? slot->socket->handle : slot->server->MainSocket()->handle;
    }
    // One datagram from a plain socket to 127.0.0.1:port.
    static void SendDatagram(int fd, int32_t port, const std::vector<uint8_t>& bytes) {
        const sockaddr_in to = Loopback(port);
        ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
};

TEST_F(DatagramLoops, AnEmptyDatagramDoesNotStopTheDatagramsAfterIt) {
    struct Row {
        const char* name;
        bool server;
        bool reliable;
    };
    const Row rows[] = {
        {"datagram server", true, false},
        {"datagram socket", false, false},
        {"datagram socket with reliable UDP", false, true},
    };
    const int sender = Plain(SOCK_DGRAM);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_events.clear();
        const int32_t id = static_cast<int32_t>(row.server ? Real("network_create_server", {kSocketUdp, 0, 4})
                                                           : Real("network_create_socket_ext", {kSocketUdp, 0}));
        if (row.reliable) Real("network_set_config", {2, double(id)});
        const int32_t port = BoundPort(id);
        SendDatagram(sender, port, {});
        SendDatagram(sender, port, row.reliable ? nettest::Packet(kRelyReliable, 7, Text("after it")) : Framed(Text("after it")));
        // Frames run while the receiver's socket has something waiting; a receiver stuck on the empty
        // datagram never gets past it.
        for (int frame = 0; frame < 500 && EventsOfType(kNetworkData).empty(); ++frame) {
            pollfd wait{HandleOf(id), POLLIN, 0};
            ::poll(&wait, 1, 10);
            Frame();
        }
        EXPECT_EQ(EventsOfType(kNetworkData).size(), 1u);
        if (!EventsOfType(kNetworkData).empty()) {
            EXPECT_EQ(EventsOfType(kNetworkData)[0].payload, Text("after it"));
        }
        Real("network_destroy", {double(id)});
    }
}

TEST_F(DatagramLoops, AFloodFromManyPortsIsTakenABoundedPartPerUpdate) {
    const int32_t socket = static_cast<int32_t>(Real("network_create_socket_ext", {kSocketUdp, 0}));
    Real("network_set_config", {2, double(socket)});
    const int32_t port = BoundPort(socket);
    // Room in the system for the whole flood, so that none of it is dropped before it is read.
    const int room = 4 << 20;
    ASSERT_EQ(setsockopt(HandleOf(socket), SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
    constexpr int kPorts = 2000;
    for (int i = 0; i < kPorts; ++i) {
        // A socket of its own for each packet: a port of its own (the system may hand a closed one's port
        // out again, so the numbers differ as well).
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        SendDatagram(fd, port, nettest::Packet(kRelyReliable, static_cast<uint32_t>(i), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}));
        ::close(fd);
    }
    pollfd arrived{HandleOf(socket), POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, 10000), 1);
    Network_Update();
    const int32_t first = AsyncRequest_Count();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, kDatagramsPerPass);
    AsyncRequest_RunEvents();
    // The rest comes over the next updates; every packet is delivered once, and the peer table stays
    // within its bound.
    for (int frame = 0; frame < 1000 && EventsOfType(kNetworkData).size() < static_cast<size_t>(kPorts); ++frame) {
        pollfd wait{HandleOf(socket), POLLIN, 0};
        ::poll(&wait, 1, 10);
        Network_Update();
        EXPECT_LE(AsyncRequest_Count(), kDatagramsPerPass);
        AsyncRequest_RunEvents();
    }
    EXPECT_EQ(EventsOfType(kNetworkData).size(), static_cast<size_t>(kPorts));
    EXPECT_LE(Rely_PeerCount(), kRelyMaxPeers);
    std::vector<bool> seen(kPorts, false);
    for (const Event& e : EventsOfType(kNetworkData)) {
        ASSERT_EQ(e.payload.size(), 2u);
        seen[e.payload[0] | e.payload[1] << 8] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kPorts);
}

} // namespace
