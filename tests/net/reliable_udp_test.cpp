// Reliable UDP: the CRC word, what each packet type delivers, duplicates and the window of numbers,
// acknowledgements (batched, matched to their peer, themselves acknowledged) and resends on an injected
// clock through a stub of the send (what waits for resending, and in which order), the bound on peers,
// short datagrams, peers over loopback (a restart after a silence, ports that never acknowledge beside
// a faithful peer), a flood from many ports, and a Python peer that checks the CRC of a packet sent
// over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/crc32.h"
#include "tests/net/net_test_support.h"

namespace {

using builtincall::Real;
using nettest::g_events;
using Bytes = std::vector<uint8_t>;

struct Sent {
    int32_t socket;
    std::string address;
    int32_t port;
    Bytes bytes;
};
std::vector<Sent> g_sent;
int g_sendResult = 0; // 0: the datagram's size

int StubSend(int32_t socket, const char* address, int32_t port, const uint8_t* bytes, int32_t count) {
    g_sent.push_back({socket, address, port, Bytes(bytes, bytes + count)});
    return g_sendResult != 0 ? g_sendResult : count;
}

using nettest::Packet;
Bytes Acks(std::initializer_list<uint32_t> numbers) {
    Bytes list;
    for (uint32_t n : numbers) {
        uint8_t w[4];
        Net_WriteLE32(w, n);
        list.insert(list.end(), w, w + 4);
    }
    return list;
}
int32_t Parse(const Bytes& p, const char* address = "127.0.0.1", int32_t port = 9000, int32_t socket = 3) {
    return Rely_ParsePacket(socket, p.data(), static_cast<int32_t>(p.size()), address, port);
}
std::vector<uint32_t> NumbersOf(const Bytes& acks) {
    std::vector<uint32_t> out;
    for (size_t at = 12; at + 4 <= acks.size(); at += 4) out.push_back(Net_ReadLE32(acks.data() + at));
    return out;
}

class ReliableUdp : public nettest::NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        g_sent.clear();
        g_sendResult = 0;
        nettest::g_now = 10000000;
        Network_SetClock(nettest::FakeClock);
        Rely_SetSender(StubSend);
    }
};

TEST_F(ReliableUdp, TheCrcIsTheUninvertedCrc32OfEverythingAfterTheFirstWord) {
    const Bytes p = Packet(kRelyReliable, 7, {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
    EXPECT_EQ(Net_ReadLE32(p.data()), Crc32_Compute(p.data() + 4, static_cast<int32_t>(p.size() - 4)));
    EXPECT_EQ(Crc32_Compute("123456789", 9), 0x340BC6D9u);
}

TEST_F(ReliableUdp, WhatEachPacketDelivers) {
    struct Row {
        const char* name;
        Bytes packet;
        int32_t offset; // -1: nothing delivered
    };
    Bytes unreliable(8, 0);
    unreliable.push_back('u');
    Net_WriteLE32(unreliable.data(), Rely_Crc(unreliable.data(), 9));
    Bytes unknown = Packet(3, 1, {'x'});
    Bytes shortReliable(8, 0);
    shortReliable[4] = kRelyReliable;
    Net_WriteLE32(shortReliable.data(), Rely_Crc(shortReliable.data(), 8));
    const Row rows[] = {
        {"unreliable from byte 8", unreliable, 8},
        {"reliable from byte 12", Packet(kRelyReliable, 100, {'r'}), 12},
        {"wrong crc", Packet(kRelyReliable, 101, {'r'}, false), -1},
        {"acknowledgements deliver nothing", Packet(kRelyAcks, 102, Acks({1})), -1},
        {"unknown type", unknown, -1},
        {"shorter than a reliable header", shortReliable, -1},
        {"shorter than any header", Bytes{1, 2, 3, 4, 5, 6, 7}, -1},
        {"empty", Bytes{}, -1},
    };
    for (const Row& row : rows) EXPECT_EQ(Parse(row.packet), row.offset) << row.name;
    // A type-0 packet is neither recorded nor acknowledged; the reliable one is, and so is the
    // acknowledgement packet.
    nettest::g_now += kRelyAckIntervalUs + 1;
    Rely_Update();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(NumbersOf(g_sent[0].bytes), (std::vector<uint32_t>{100, 102}));
}

TEST_F(ReliableUdp, DuplicatesAreCountedPerPeer) {
    EXPECT_EQ(Parse(Packet(kRelyReliable, 0, {'a'})), 12); // a new peer's first number is new, even 0
    EXPECT_EQ(Parse(Packet(kRelyReliable, 0, {'a'})), -1);
    EXPECT_EQ(Parse(Packet(kRelyReliable, 0, {'a'}), "127.0.0.1", 9001), 12); // another port: another peer
    EXPECT_EQ(Parse(Packet(kRelyReliable, 0, {'a'}), "127.0.0.1", 9000, 4), 12); // another local socket
    // A number that is 0 after other numbers is new as well: no empty place of the ring matches it.
    EXPECT_EQ(Parse(Packet(kRelyReliable, 5, {}), "127.0.0.8"), 12);
    EXPECT_EQ(Parse(Packet(kRelyReliable, 0, {}), "127.0.0.8"), 12);
}

// The acknowledged numbers of every acknowledgement packet sent so far, in order.
std::vector<uint32_t> AcknowledgedSoFar() {
    std::vector<uint32_t> all;
    for (const Sent& sent : g_sent) {
        if (sent.bytes.size() >= 12 && sent.bytes[4] == kRelyAcks) {
            const std::vector<uint32_t> numbers = NumbersOf(sent.bytes);
            all.insert(all.end(), numbers.begin(), numbers.end());
        }
    }
    return all;
}

TEST_F(ReliableUdp, EveryPacketOfABurstIsAcknowledgedOnce) {
    for (uint32_t burst : {1u, 254u, 255u, 256u, 257u, 700u}) {
        SCOPED_TRACE(burst);
        Rely_Reset();
        g_sent.clear();
        std::vector<uint32_t> numbers;
        for (uint32_t k = 0; k < burst; ++k) {
            numbers.push_back(1000 + k);
            ASSERT_EQ(Parse(Packet(kRelyReliable, 1000 + k, {'x'})), 12);
        }
        nettest::g_now += kRelyAckIntervalUs + 1;
        for (int frame = 0; frame < 4; ++frame) Rely_Update();
        EXPECT_EQ(AcknowledgedSoFar(), numbers);
        for (const Sent& sent : g_sent) EXPECT_LE(sent.bytes.size(), 12u + 4u * kRelyAckBatch);
    }
    // A full batch does not wait for the interval.
    Rely_Reset();
    g_sent.clear();
    for (uint32_t k = 0; k < static_cast<uint32_t>(kRelyAckBatch); ++k) Parse(Packet(kRelyReliable, k, {}));
    Rely_Update();
    EXPECT_EQ(AcknowledgedSoFar().size(), static_cast<size_t>(kRelyAckBatch));
}

TEST_F(ReliableUdp, AcknowledgementsAreBatchedOncePerSecond) {
    Parse(Packet(kRelyReliable, 40, {}));
    Parse(Packet(kRelyReliable, 41, {}));
    Rely_Update();
    EXPECT_TRUE(g_sent.empty()); // not yet a second since the peer appeared
    nettest::g_now += kRelyAckIntervalUs + 1;
    Rely_Update();
    ASSERT_EQ(g_sent.size(), 1u);
    const Bytes& acks = g_sent[0].bytes;
    EXPECT_EQ(acks[4], kRelyAcks);
    EXPECT_EQ(Net_ReadLE32(acks.data()), Rely_Crc(acks.data(), static_cast<int32_t>(acks.size())));
    EXPECT_EQ(NumbersOf(acks), (std::vector<uint32_t>{40, 41}));
    EXPECT_EQ(g_sent[0].address, "127.0.0.1");
    EXPECT_EQ(g_sent[0].port, 9000);
    nettest::g_now += kRelyAckIntervalUs / 2;
    Rely_Update();
    EXPECT_EQ(g_sent.size(), 1u); // nothing new to acknowledge

    // A resent packet whose acknowledgement was lost is acknowledged again (and not delivered).
    EXPECT_EQ(Parse(Packet(kRelyReliable, 41, {})), -1);
    nettest::g_now += kRelyAckIntervalUs + 1;
    Rely_Update();
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(NumbersOf(g_sent[1].bytes), std::vector<uint32_t>{41});
}

TEST_F(ReliableUdp, APeerThatAcknowledgesAcknowledgementsIsAnsweredInKind) {
    // The peer 127.0.0.1:9000 numbers its packets from 500 on and, like us, acknowledges and resends
    // acknowledgement packets.
    const Bytes payload{'p'};
    Rely_SendReliable(3, "127.0.0.1", 9000, payload.data(), 1);
    const uint32_t ours = Net_ReadLE32(g_sent[0].bytes.data() + 8);
    EXPECT_EQ(Parse(Packet(kRelyReliable, 500, {'a'})), 12);
    EXPECT_EQ(Parse(Packet(kRelyAcks, 501, Acks({ours}))), -1);
    EXPECT_EQ(Rely_QueuedCount(), 0); // its acknowledgement freed our packet

    // Our acknowledgement names its packet and its acknowledgement packet, and is queued in its turn.
    nettest::g_now += kRelyAckIntervalUs + 1;
    Rely_Update();
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(NumbersOf(g_sent[1].bytes), (std::vector<uint32_t>{500, 501}));
    const uint32_t ourAck = Net_ReadLE32(g_sent[1].bytes.data() + 8);
    EXPECT_EQ(ourAck, ours + 1); // the peer's numbering goes on
    EXPECT_EQ(Rely_QueuedCount(), 1);

    // Our acknowledgement was lost: the peer resends its acknowledgement packet, which is not read
    // again but acknowledged again. The newer acknowledgement packet takes the older one's place in
    // the queue, and is resent after three seconds.
    EXPECT_EQ(Parse(Packet(kRelyAcks, 501, Acks({ours}))), -1);
    nettest::g_now += kRelyAckIntervalUs + 1;
    Rely_Update();
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(NumbersOf(g_sent[2].bytes), std::vector<uint32_t>{501});
    EXPECT_EQ(Rely_QueuedCount(), 1);
    nettest::g_now += kRelyResendIntervalUs + 1;
    Rely_Update();
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_EQ(g_sent[3].bytes, g_sent[2].bytes);

    // The peer acknowledges both of ours: nothing waits any more, and its packet is acknowledged.
    Parse(Packet(kRelyAcks, 502, Acks({ourAck, ourAck + 1})));
    EXPECT_EQ(Rely_QueuedCount(), 0);
    nettest::g_now += kRelyAckIntervalUs + 1;
    Rely_Update();
    ASSERT_EQ(g_sent.size(), 5u);
    EXPECT_EQ(NumbersOf(g_sent[4].bytes), std::vector<uint32_t>{502});

    // An acknowledgement packet the peer never acknowledges is resent a few times, then given up.
    for (int i = 0; i < kRelyAckResends + 3; ++i) {
        nettest::g_now += kRelyResendIntervalUs + 1;
        Rely_Update();
    }
    EXPECT_EQ(g_sent.size(), 5u + kRelyAckResends);
    EXPECT_EQ(Rely_QueuedCount(), 0);
}

TEST_F(ReliableUdp, AnAcknowledgementFreesOnlyWhatWentToThePeerItComesFrom) {
    struct Row {
        const char* name;
        int32_t socket;
        const char* address;
        int32_t port;
        bool frees;
    };
    const Row rows[] = {
        {"the peer itself", 3, "127.0.0.1", 9000, true},
        {"another address", 3, "127.0.0.2", 9000, false},
        {"another port", 3, "127.0.0.1", 9001, false},
        {"another local socket", 4, "127.0.0.1", 9000, false},
    };
    const Bytes payload{'p'};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rely_Reset();
        g_sent.clear();
        Rely_SendReliable(3, "127.0.0.1", 9000, payload.data(), 1);
        const uint32_t number = Net_ReadLE32(g_sent[0].bytes.data() + 8);
        Parse(Packet(kRelyAcks, 77, Acks({number})), row.address, row.port, row.socket);
        EXPECT_EQ(Rely_QueuedCount(), row.frees ? 0 : 1);
    }
    // Each peer numbers on its own: a packet to another peer takes none of this peer's numbers.
    Rely_Reset();
    g_sent.clear();
    const uint32_t first = Rely_NextSequence(3, "127.0.0.1", 9000);
    Rely_SendReliable(3, "127.0.0.1", 9000, payload.data(), 1);
    Rely_SendReliable(3, "127.0.0.2", 9000, payload.data(), 1);
    Rely_SendReliable(3, "127.0.0.1", 9000, payload.data(), 1);
    EXPECT_EQ(Net_ReadLE32(g_sent[0].bytes.data() + 8), first);
    EXPECT_EQ(Net_ReadLE32(g_sent[2].bytes.data() + 8), first + 1);
}

TEST_F(ReliableUdp, ResendsEveryThreeSecondsUntilAcknowledged) {
    const Bytes payload{'p', 'a', 'y'};
    const uint32_t first = Rely_NextSequence(2, "127.0.0.1", 5000);
    EXPECT_EQ(Rely_SendReliable(2, "127.0.0.1", 5000, payload.data(), 3), 3);
    nettest::g_now += 1;
    g_sendResult = -2; // a failed send is queued all the same
    EXPECT_EQ(Rely_SendReliable(2, "127.0.0.1", 5000, payload.data(), 3), -2);
    g_sendResult = 0;
    EXPECT_EQ(Rely_SendReliable(2, "127.0.0.1", 5000, payload.data(), 0), -4);
    EXPECT_EQ(Rely_QueuedCount(), 3);
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(Net_ReadLE32(g_sent[1].bytes.data() + 8), first + 1); // consecutive numbers

    nettest::g_now += kRelyResendIntervalUs - 1; // the first is exactly 3 s old: not yet
    Rely_Update();
    EXPECT_EQ(g_sent.size(), 3u);
    nettest::g_now += 1;
    Rely_Update();
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_EQ(g_sent[3].bytes, g_sent[0].bytes); // the oldest, the same bytes
    Rely_Update();
    EXPECT_EQ(g_sent.size(), 4u); // the others are not yet old enough
    nettest::g_now += 1;
    Rely_Update(); // every packet due goes in the same update
    EXPECT_EQ(g_sent.size(), 6u);
    EXPECT_EQ(g_sent[4].bytes, g_sent[1].bytes);

    // An acknowledgement list frees the packets it names; unknown numbers change nothing.
    EXPECT_EQ(Parse(Packet(kRelyAcks, 77, Acks({first, first + 1, 999})), "127.0.0.1", 5000, 2), -1);
    EXPECT_EQ(Rely_QueuedCount(), 1);
    // Our acknowledgement of the list goes out a second after the peer appeared, and waits in its turn.
    nettest::g_now += kRelyAckIntervalUs + 1;
    Rely_Update();
    EXPECT_EQ(Rely_QueuedCount(), 2);
    // A resend that fails drops the packet.
    g_sendResult = -2;
    nettest::g_now += 2 * kRelyResendIntervalUs;
    Rely_Update();
    EXPECT_EQ(Rely_QueuedCount(), 0);
}

TEST_F(ReliableUdp, OneAcknowledgementPacketWaitsPerPeerBehindThePayloads) {
    // A peer that sends a packet a second and never acknowledges: each new acknowledgement packet takes
    // the place of the one waiting, which is thus never resent.
    for (uint32_t second = 0; second < 30; ++second) {
        Parse(Packet(kRelyReliable, 100 + second, {}));
        nettest::g_now += kRelyAckIntervalUs + 1;
        Rely_Update();
        EXPECT_EQ(Rely_QueuedCount(), 1);
    }
    EXPECT_EQ(g_sent.size(), 30u);

    // A payload sent after it: when both are due, the payload goes first.
    const Bytes payload{'p'};
    nettest::g_now += kRelyAckIntervalUs / 2;
    Rely_SendReliable(3, "127.0.0.1", 9000, payload.data(), 1);
    const Bytes ack = g_sent[29].bytes;
    const Bytes sent = g_sent[30].bytes;
    nettest::g_now += kRelyResendIntervalUs + 1;
    Rely_Update();
    ASSERT_EQ(g_sent.size(), 33u);
    EXPECT_EQ(g_sent[31].bytes, sent);
    EXPECT_EQ(g_sent[32].bytes, ack);

    // The acknowledgement packet goes with the peer's record; the payload stays queued.
    for (int32_t port = 0; port < kRelyMaxPeers; ++port)
        Parse(Packet(kRelyReliable, 5, {}), "127.0.0.2", port);
    EXPECT_EQ(Rely_QueuedCount(), 1);
    nettest::g_now += kRelyResendIntervalUs + 1;
    g_sent.clear();
    Rely_Update();
    EXPECT_EQ(std::count_if(g_sent.begin(), g_sent.end(), [&](const Sent& s) { return s.bytes == sent; }), 1);
    EXPECT_EQ(std::count_if(g_sent.begin(), g_sent.end(), [&](const Sent& s) { return s.bytes == ack; }), 0);
}

TEST_F(ReliableUdp, ResendsOfADestroyedSocketAreDropped) {
    const int32_t socket = static_cast<int32_t>(builtincall::Real("network_create_socket", {kSocketUdp}));
    const Bytes payload{'x'};
    Rely_SendReliable(socket, "127.0.0.1", 5000, payload.data(), 1);
    Rely_SendReliable(socket + 1, "127.0.0.1", 5000, payload.data(), 1);
    builtincall::Real("network_destroy", {double(socket)});
    EXPECT_EQ(Rely_QueuedCount(), 1);
}

TEST_F(ReliableUdp, PeersAreBoundedByDroppingTheLeastRecentlyHeard) {
    for (int32_t port = 0; port < kRelyMaxPeers; ++port) {
        nettest::g_now += 1;
        Parse(Packet(kRelyReliable, 5, {}), "127.0.0.2", port);
    }
    nettest::g_now += 1;
    EXPECT_EQ(Parse(Packet(kRelyReliable, 5, {}), "127.0.0.2", 0), -1); // port 0 is heard again
    EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
    nettest::g_now += 1;
    Parse(Packet(kRelyReliable, 5, {}), "127.0.0.3", 1);
    EXPECT_EQ(Rely_PeerCount(), kRelyMaxPeers);
    EXPECT_EQ(Parse(Packet(kRelyReliable, 5, {}), "127.0.0.2", 0), -1); // kept
    EXPECT_EQ(Parse(Packet(kRelyReliable, 5, {}), "127.0.0.2", 1), 12);  // dropped, so new again
}

// A peer built to the protocol over 127.0.0.1: a plain datagram socket that numbers its packets from
// its own counter (which also counts what it sends to other peers, and starts again at 1 when it
// restarts) and reads our acknowledgements. A number is a duplicate only while it is among the last 255
// numbers that came from the peer, whatever their values; every number acknowledged was delivered.
class ReliableUdpPeer : public nettest::NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        nettest::g_now = 10000000;
        Network_SetClock(nettest::FakeClock);
    }

    // A socket of ours with reliable UDP on.
    static int32_t ReliableSocket() {
        const int32_t socket = static_cast<int32_t>(Real("network_create_socket_ext", {kSocketUdp, 0}));
        Real("network_set_config", {2, double(socket)});
        return socket;
    }

    // Sends reliable packets numbered as given, each carrying its number as text, from the plain socket
    // to ours, and returns the numbers delivered, in order. A few dozen go at a time, each run closed by
    // an unreliable mark, so that the socket's queue never overflows and every packet before the mark
    // has been read once the mark arrives.
    std::vector<uint32_t> SendAndCollect(int peer, int32_t socket, const std::vector<uint32_t>& numbers) {
        const sockaddr_in to = Loopback(BoundPort(socket));
        const auto send = [&](const Bytes& packet) {
            EXPECT_EQ(::sendto(peer, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                               sizeof to),
                      static_cast<ssize_t>(packet.size()));
        };
        const size_t first = g_events.size();
        const auto dataSince = [&] {
            std::vector<Bytes> payloads;
            for (size_t i = first; i < g_events.size(); ++i) {
                if (g_events[i].Type() == kNetworkData) payloads.push_back(g_events[i].payload);
            }
            return payloads;
        };
        size_t marks = 0;
        for (size_t at = 0; at < numbers.size(); at += 50) {
            for (size_t k = at; k < std::min(at + 50, numbers.size()); ++k) {
                send(Packet(kRelyReliable, numbers[k], Text(std::to_string(numbers[k]))));
            }
            Bytes mark(8, 0);
            mark.push_back('#');
            Net_WriteLE32(mark.data(), Rely_Crc(mark.data(), 9));
            send(mark);
            ++marks;
            EXPECT_TRUE(FramesUntil([&] {
                const std::vector<Bytes> payloads = dataSince();
                return static_cast<size_t>(std::count(payloads.begin(), payloads.end(), Text("#"))) == marks;
            }));
        }
        std::vector<uint32_t> delivered;
        for (const Bytes& payload : dataSince()) {
            if (payload != Text("#"))
                delivered.push_back(
                    static_cast<uint32_t>(std::stoul(std::string(payload.begin(), payload.end()))));
        }
        return delivered;
    }
};

std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> numbers;
    for (uint32_t n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}
std::vector<uint32_t> Joined(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(ReliableUdpPeer, ANumberIsADuplicateOnlyAmongTheLast255FromThePeer) {
    struct Row {
        const char* name;
        std::vector<uint32_t> sent;
        std::vector<uint32_t> delivered;
    };
    const Row rows[] = {
        {"a peer that talks to other peers skips numbers", {1, 5002, 2}, {1, 5002, 2}},
        {"a peer that restarts numbers from 1 again", {9000, 1, 2}, {9000, 1, 2}},
        {"a peer that restarts after 300 packets", Joined({Range(1, 300), {1, 2}}), Joined({Range(1, 300), {1, 2}})},
        {"a packet resent", {1, 2, 1}, {1, 2}},
        {"a packet resent after 254 newer ones", Joined({Range(1, 255), {1}}), Range(1, 255)},
        {"a packet resent after 255 newer ones", Joined({Range(1, 256), {1}}), Joined({Range(1, 256), {1}})},
        {"a resent packet takes no place of its own", Joined({Range(1, 255), {2, 1}}), Range(1, 255)},
        {"numbers that wrap around", {0xFFFFFFFFu, 0, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_events.clear();
        int32_t peerPort = 0;
        const int peer = PlainBound(SOCK_DGRAM, &peerPort);
        const int32_t socket = ReliableSocket();
        EXPECT_EQ(SendAndCollect(peer, socket, row.sent), row.delivered);

        // A second later the numbers are acknowledged: each number delivered, and nothing else.
        nettest::g_now += kRelyAckIntervalUs + 1;
        for (int frame = 0; frame < 4; ++frame) Frame();
        std::vector<uint32_t> acknowledged;
        uint8_t datagram[2048];
        ssize_t n;
        while ((n = ::recv(peer, datagram, sizeof datagram, MSG_DONTWAIT)) > 0) {
            ASSERT_GE(n, 12);
            ASSERT_EQ(Net_ReadLE32(datagram), Rely_Crc(datagram, static_cast<int32_t>(n)));
            ASSERT_EQ(datagram[4], kRelyAcks);
            const std::vector<uint32_t> numbers = NumbersOf(Bytes(datagram, datagram + n));
            acknowledged.insert(acknowledged.end(), numbers.begin(), numbers.end());
        }
        std::vector<uint32_t> sortedDelivered = row.delivered;
        std::sort(sortedDelivered.begin(), sortedDelivered.end());
        sortedDelivered.erase(std::unique(sortedDelivered.begin(), sortedDelivered.end()), sortedDelivered.end());
        std::sort(acknowledged.begin(), acknowledged.end());
        acknowledged.erase(std::unique(acknowledged.begin(), acknowledged.end()), acknowledged.end());
        EXPECT_EQ(acknowledged, sortedDelivered);
        Real("network_destroy", {double(socket)});
    }
}

TEST_F(ReliableUdpPeer, APeerSilentForLongerThanItsResendsWouldLeaveIsHeardAfresh) {
    // The peer numbers from 1 with one counter for the whole process, so after a restart on its port
    // it sends the numbers it sent before.
    constexpr int64_t kSecond = 1000000;
    struct Run {
        int64_t pauseBefore;
        std::vector<uint32_t> sent;
    };
    struct Row {
        const char* name;
        std::vector<Run> runs;
        std::vector<uint32_t> delivered;
    };
    const Row rows[] = {
        {"a peer that restarts after 90 s of silence",
         {{0, {1, 2, 3}}, {90 * kSecond, {1, 2, 3}}},
         {1, 2, 3, 1, 2, 3}},
        {"a resend within the silence is a duplicate",
         {{0, {1, 2, 3}}, {kRelyRingSilenceUs, {2}}},
         {1, 2, 3}},
        {"a resend held back past it is delivered again",
         {{0, {1, 2, 3}}, {kRelyRingSilenceUs + 1, {2}}},
         {1, 2, 3, 2}},
        {"the silence counts from the last packet",
         {{0, {1}}, {50 * kSecond, {2}}, {50 * kSecond, {3}}, {50 * kSecond, {1}}},
         {1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t peerPort = 0;
        const int peer = PlainBound(SOCK_DGRAM, &peerPort);
        const int32_t socket = ReliableSocket();
        std::vector<uint32_t> delivered;
        for (const Run& run : row.runs) {
            nettest::g_now += run.pauseBefore;
            const std::vector<uint32_t> more = SendAndCollect(peer, socket, run.sent);
            delivered.insert(delivered.end(), more.begin(), more.end());
        }
        EXPECT_EQ(delivered, row.delivered);
        Real("network_destroy", {double(socket)});
    }
}

// 200 ports that send a reliable packet a second and never acknowledge anything, and one peer that
// acknowledges what reaches it but lost the first copy of our packet: the resend reaches it about
// three seconds after the send, and what waits for resending stays one acknowledgement packet per
// peer beside the payload.
TEST_F(ReliableUdpPeer, ALostPacketIsResentOnTimeWhileManyPortsNeverAcknowledge) {
    constexpr int64_t kFrameUs = 250000;
    const int32_t socket = ReliableSocket();
    const sockaddr_in to = Loopback(BoundPort(socket));
    std::vector<int> silent;
    for (int k = 0; k < 200; ++k)
        silent.push_back(Plain(SOCK_DGRAM));
    int32_t faithfulPort = 0;
    const int faithful = PlainBound(SOCK_DGRAM, &faithfulPort);
    const int32_t payload = BufferOf(Text("important"));
    const auto sendTo = [&](int fd, const Bytes& packet) {
        ASSERT_EQ(
            ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(packet.size()));
    };
    int64_t sentAt = -1;
    int64_t resentAt = -1;
    int copies = 0;
    int32_t mostQueued = 0;
    for (int frame = 0; frame < 240; ++frame) { // a minute
        if (frame % 4 == 0) {
            for (int fd : silent)
                sendTo(fd, Packet(kRelyReliable, static_cast<uint32_t>(frame / 4 + 1), {'s'}));
        }
        if (frame == 120) {
            ASSERT_EQ(
                builtincall::CallArgs("network_send_udp", {socket, "127.0.0.1", faithfulPort, payload, 9})
                    .v.real,
                9);
            sentAt = nettest::g_now;
        }
        Frame();
        uint8_t datagram[2048];
        ssize_t n;
        while ((n = ::recv(faithful, datagram, sizeof datagram, MSG_DONTWAIT)) > 0) {
            if (n < 12 || datagram[4] != kRelyReliable) continue;
            if (++copies == 2) {
                resentAt = nettest::g_now;
                sendTo(faithful, Packet(kRelyAcks, 1, Acks({Net_ReadLE32(datagram + 8)})));
            }
        }
        mostQueued = std::max(mostQueued, Rely_QueuedCount());
        nettest::g_now += kFrameUs;
    }
    EXPECT_EQ(copies, 2);
    EXPECT_GT(resentAt - sentAt, kRelyResendIntervalUs);
    EXPECT_LE(resentAt - sentAt, kRelyResendIntervalUs + kFrameUs);
    // An acknowledgement packet for each of the 201 peers, and the payload until it was acknowledged.
    EXPECT_LE(mostQueued, 202);
    EXPECT_LE(Rely_QueuedCount(), 201);
}

// The Python interpreter that has the standard zlib module (every CPython).
std::string Python() {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import zlib' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return candidate;
    }
    return "";
}

TEST_F(ReliableUdp, APythonPeerChecksTheCrcOfAPacketSentOverLoopback) {
    const std::string python = Python();
    if (python.empty()) GTEST_SKIP() << "no python3";
    Rely_SetSender(nullptr);
    int32_t peerPort = 0;
    const int peer = PlainBound(SOCK_DGRAM, &peerPort);
    const int32_t socket = static_cast<int32_t>(builtincall::Real("network_create_socket_ext", {kSocketUdp, 0}));
    builtincall::Real("network_set_config", {2, double(socket)});
    const int32_t buffer = BufferOf(Text("checked by zlib"));
    EXPECT_EQ(builtincall::CallArgs("network_send_udp", {socket, "127.0.0.1", peerPort, buffer, 15}).v.real, 15);
    uint8_t datagram[256];
    const ssize_t n = ::recv(peer, datagram, sizeof datagram, 0);
    ASSERT_EQ(n, 27);
    std::string hex;
    char two[3];
    for (ssize_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", datagram[i]);
        hex += two;
    }
    const std::string script = "import sys,zlib,struct; b=bytes.fromhex('" + hex +
                               "'); c=struct.unpack('<I',b[:4])[0]; "
                               "sys.exit(0 if c==(zlib.crc32(b[4:])^0xFFFFFFFF) and b[4]==1 and b[12:]==b'checked by zlib' else 1)";
    EXPECT_EQ(std::system((python + " -c \"" + script + "\"").c_str()), 0);

    // And a packet made by Python is taken: its payload arrives as a data event.
    const std::string reply = python + " -c \"import socket,zlib,struct; body=bytes([1,0,0,0])+struct.pack('<I',5)+b'from python'; "
                              "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); "
                              "s.sendto(struct.pack('<I',zlib.crc32(body)^0xFFFFFFFF)+body,('127.0.0.1'," +
                              std::to_string(BoundPort(socket)) + "))\"";
    ASSERT_EQ(std::system(reply.c_str()), 0);
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkData).empty(); }));
    EXPECT_EQ(EventsOfType(kNetworkData)[0].payload, Text("from python"));
}

} // namespace
