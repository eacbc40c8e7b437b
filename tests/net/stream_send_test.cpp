// Stream sends to a peer that stops reading, over 127.0.0.1, for a client socket and for a socket a
// server accepted: each send returns at once (a guard thread that starts reading for the peer after a
// bound would show a send that waited); what the system could not take waits and goes out once the peer
// reads again, so that the peer reads packet after packet, whole and in order; a peer that takes nothing
// for the stall time loses its connection, and a send that would pass the queue's total is refused
// without touching what waits. A peer that reads at its own pace gets a large send and the sends after
// it whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/net/net_test_support.h"

namespace {

using builtincall::CallArgs;
using builtincall::Real;
using nettest::g_events;

constexpr int32_t kPayload = 65536;
constexpr int kMostSends = 1000; // 64 MiB: far past what the system and the send queue hold

// Starts reading for the peer once the bound has passed, so that a send that waits for the peer ends;
// Rescued tells whether it had to.
class Rescue {
public:
    Rescue(int fd, std::chrono::seconds bound) : m_thread([this, fd, bound] { Run(fd, bound); }) {}
    ~Rescue() { Stop(); }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    bool Rescued() const { return m_rescued; }

private:
    void Run(int fd, std::chrono::seconds bound) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_for(lock, bound, [this] { return m_stop; })) return;
        }
        m_rescued = true;
        uint8_t sink[65536];
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop) return;
            }
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 10) == 1 && ::recv(fd, sink, sizeof sink, 0) <= 0) return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};

// The payload of packet i: its number, then bytes that depend on it and their place.
std::vector<uint8_t> PayloadOf(uint32_t i) {
    std::vector<uint8_t> payload(kPayload);
    Net_WriteLE32(payload.data(), i);
    for (int32_t k = 4; k < kPayload; ++k) payload[k] = static_cast<uint8_t>(k * 7 + i);
    return payload;
}

// Checks that the bytes are packets 0, 1, 2, ... whole and in order, the last one possibly cut short;
// the number of whole packets.
int WholePackets(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    uint32_t next = 0;
    while (at < bytes.size()) {
        std::vector<uint8_t> expected(kPacketHeaderSize);
        Packet_WriteHeader(expected.data(), kPayload);
        const std::vector<uint8_t> payload = PayloadOf(next);
        expected.insert(expected.end(), payload.begin(), payload.end());
        const size_t n = std::min(expected.size(), bytes.size() - at);
        if (!std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
            ADD_FAILURE() << "packet " << next << " is broken at byte " << at;
            return -1;
        }
        at += n;
        if (n == expected.size()) ++next;
    }
    return static_cast<int>(next);
}

class NeverReadingPeer : public nettest::NetFixture {
protected:
    // A plain socket with a small receive buffer (set before it connects or listens, so it holds).
    int Small(int32_t* port, bool listening) {
        const int fd = Plain(SOCK_STREAM);
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        if (listening) {
            const sockaddr_in address = Loopback(0);
            EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            EXPECT_EQ(::listen(fd, 1), 0);
            sockaddr_in bound{};
            socklen_t length = sizeof bound;
            getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
            *port = ntohs(bound.sin_port);
        }
        return fd;
    }
    // One row: our client socket, or a socket our server accepted.
    void Run(bool accepted) {
        g_events.clear();
        int32_t ours = -1;
        int peer = -1;
        int32_t server = -1;
        if (accepted) {
            server = static_cast<int32_t>(Real("network_create_server_raw", {kSocketTcp, 0, 4}));
            int32_t unused = 0;
            peer = Small(&unused, false);
            const sockaddr_in to = Loopback(BoundPort(server));
            ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
            ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
            ours = static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket"));
        } else {
            int32_t port = 0;
            const int listener = Small(&port, true);
            ours = static_cast<int32_t>(Real("network_create_socket", {kSocketTcp}));
            ASSERT_EQ(CallArgs("network_connect_raw", {ours, "127.0.0.1", port}).v.real, 0);
            peer = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(peer, 0);
        }
        Rescue rescue(peer, std::chrono::seconds(10));
        plSocket* socket = SocketTable_Used(ours)->socket;
        const auto send = [&](int i) {
            return Real("network_send_packet", {double(ours), double(BufferOf(PayloadOf(i))), kPayload});
        };
        // The system fills up; then a megabyte waits in the send queue.
        int sent = 0;
        for (; sent < kMostSends && socket->QueuedBytes() < (1 << 20); ++sent) {
            ASSERT_EQ(send(sent), kPayload + kPacketHeaderSize);
            Frame();
        }
        EXPECT_LT(sent, kMostSends);
        // The peer reads again: the rest goes out as the frames run, and every packet arrives whole.
        std::vector<uint8_t> read;
        ASSERT_TRUE(test_support::WaitUntil([&] {
            uint8_t chunk[65536];
            pollfd wait{peer, POLLIN, 0};
            while (::poll(&wait, 1, 0) == 1) {
                const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
                if (n <= 0) return true;
                read.insert(read.end(), chunk, chunk + n);
            }
            Frame();
            return read.size() == static_cast<size_t>(sent) * (kPayload + kPacketHeaderSize);
        }));
        EXPECT_EQ(WholePackets(read), sent);
        EXPECT_EQ(socket->QueuedBytes(), 0);

        // The peer stops reading for good: what waits stays, sends go on being taken, until the peer has
        // taken nothing for the stall time; then the connection is closed.
        nettest::g_now = 1000000;
        Network_SetClock(nettest::FakeClock);
        int more = 0;
        for (; more < kMostSends && socket->QueuedBytes() < (1 << 20); ++more) {
            ASSERT_EQ(send(more), kPayload + kPacketHeaderSize);
            Frame();
        }
        EXPECT_LT(more, kMostSends);
        // The stall is timed from the last byte the peer's side took. On a busy machine the kernel now
        // and then takes a little more well after the sends stopped being taken (the peer's receive
        // queue packed tighter): the time then starts again, and so does the round.
        const auto closed = [&] { return accepted ? !EventsOfType(kNetworkDisconnect).empty() : socket->handle == -1; };
        for (int round = 0; round < 20 && !closed(); ++round) {
            const size_t before = socket->QueuedBytes();
            nettest::g_now += kSendStallTimeoutUs; // exactly the stall time: not yet past it
            Frame();
            ASSERT_FALSE(closed()) << "closed at the stall time, not past it";
            EXPECT_EQ(send(more), kPayload + kPacketHeaderSize);
            nettest::g_now += 1;
            Frame();
            Frame();
            if (!closed()) {
                ASSERT_LT(socket->QueuedBytes(), before + kPayload + kPacketHeaderSize)
                    << "open past the stall time though the peer took nothing";
            }
        }
        ASSERT_TRUE(closed());
        rescue.Stop();
        EXPECT_FALSE(rescue.Rescued()) << "a send waited for the peer";
        Network_SetClock(nullptr);
        if (accepted) {
            // The server's client went through its disconnect.
            ASSERT_EQ(EventsOfType(kNetworkDisconnect).size(), 1u);
            EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("socket"), ours);
            EXPECT_EQ(SocketTable_Used(server)->server->ClientCount(), 0);
            Real("network_destroy", {double(server)});
        } else {
            EXPECT_EQ(socket->handle, -1);
            EXPECT_LT(send(0), 0);
            EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
            Real("network_destroy", {double(ours)});
            ::close(peer);
        }
    }
};

TEST_F(NeverReadingPeer, SendsReturnAtOnceKeepPacketsWholeAndCloseWhenThePeerStalls) {
    for (bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "a socket the server accepted" : "a client socket");
        Run(accepted);
    }
}

// The bytes of send k of a run: its number in each byte's place, so a byte out of order shows.
std::vector<uint8_t> Numbered(uint32_t k, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + k * 101 + (i >> 16));
    return bytes;
}

class ReadingPeer : public nettest::NetFixture {
protected:
    void TearDown() override {
        Socket_SetSendQueueLimit(kSendQueueLimit);
        NetFixture::TearDown();
    }
    // Our socket connected to a plain peer: a client socket, or one our raw server accepted.
    void Connected(bool accepted, int32_t* ours, int* peer) {
        g_events.clear();
        if (accepted) {
            const int32_t server = static_cast<int32_t>(Real("network_create_server_raw", {kSocketTcp, 0, 4}));
            *peer = PlainClient(BoundPort(server));
            ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
            *ours = static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket"));
        } else {
            int32_t port = 0;
            const int listener = PlainBound(SOCK_STREAM, &port);
            ASSERT_EQ(::listen(listener, 1), 0);
            *ours = static_cast<int32_t>(Real("network_create_socket", {kSocketTcp}));
            ASSERT_EQ(CallArgs("network_connect_raw", {*ours, "127.0.0.1", port}).v.real, 0);
            *peer = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(*peer, 0);
            Adopt(*peer);
        }
    }
    // Reads what the peer gets, a frame after each read, until `count` bytes came or the connection ended.
    static std::vector<uint8_t> ReadAll(int peer, size_t count, size_t chunk) {
        std::vector<uint8_t> read;
        std::vector<uint8_t> piece(chunk);
        EXPECT_TRUE(test_support::WaitUntil([&] {
            pollfd wait{peer, POLLIN, 0};
            if (::poll(&wait, 1, 0) == 1) {
                const ssize_t n = ::recv(peer, piece.data(), piece.size(), 0);
                if (n <= 0) return true;
                read.insert(read.end(), piece.begin(), piece.begin() + n);
            }
            Frame();
            return read.size() >= count;
        }));
        return read;
    }
};

// A game sends a level of 16 MiB and a byte one frame later to a peer that reads as a link of about
// 100 Mbit/s would (a few hundred kilobytes a frame): both are taken, and the peer gets every byte.
TEST_F(ReadingPeer, ALargeSendAndTheSendsAfterItReachAPeerThatReadsAtItsOwnPace) {
    constexpr size_t kLevel = 16 << 20;
    for (bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "a socket the server accepted" : "a client socket");
        int32_t ours = -1;
        int peer = -1;
        Connected(accepted, &ours, &peer);
        const std::vector<uint8_t> level = Numbered(1, kLevel);
        EXPECT_EQ(Real("network_send_raw", {double(ours), double(BufferOf(level)), double(kLevel)}), kLevel);
        Frame();
        EXPECT_EQ(Real("network_send_raw", {double(ours), double(BufferOf({0x5A})), 1}), 1);
        std::vector<uint8_t> expected = level;
        expected.push_back(0x5A);
        const std::vector<uint8_t> read = ReadAll(peer, expected.size(), 200 << 10);
        EXPECT_TRUE(read == expected) << "the peer read " << read.size() << " of " << expected.size() << " bytes";
        ASSERT_NE(SocketTable_Used(ours), nullptr);
        EXPECT_EQ(SocketTable_Used(ours)->socket->QueuedBytes(), 0);
        EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
        Network_FreeAllSockets();
    }
}

// A send that would pass the queue's total is refused whole: nothing of it goes out, what waits stays,
// and the connection goes on.
TEST_F(ReadingPeer, ASendThatWouldPassTheTotalIsRefusedAndWhatWaitsStays) {
    for (bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "a socket the server accepted" : "a client socket");
        int32_t ours = -1;
        int peer = -1;
        Connected(accepted, &ours, &peer);
        plSocket* socket = SocketTable_Used(ours)->socket;
        // Sends until the system is full and a little waits in the queue; the total is set just above it.
        std::vector<uint8_t> expected;
        uint32_t k = 0;
        while (socket->QueuedBytes() == 0) {
            const std::vector<uint8_t> bytes = Numbered(k++, 65536);
            ASSERT_EQ(Real("network_send_raw", {double(ours), double(BufferOf(bytes)), 65536}), 65536);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        Socket_SetSendQueueLimit(socket->QueuedBytes() + 1000);
        EXPECT_EQ(Real("network_send_raw", {double(ours), double(BufferOf(Numbered(k, 4 << 20))), 4 << 20}), -1);
        EXPECT_NE(socket->handle, -1);
        const std::vector<uint8_t> small = Numbered(k + 1, 1000);
        EXPECT_EQ(Real("network_send_raw", {double(ours), double(BufferOf(small)), 1000}), 1000);
        expected.insert(expected.end(), small.begin(), small.end());
        Socket_SetSendQueueLimit(kSendQueueLimit);
        const std::vector<uint8_t> read = ReadAll(peer, expected.size(), 65536);
        EXPECT_TRUE(read == expected) << "the peer read " << read.size() << " of " << expected.size() << " bytes";
        EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
        Network_FreeAllSockets();
    }
}

} // namespace
