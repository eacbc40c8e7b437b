// Stream sends to a peer that stops reading, over 127.0.0.1, for a client socket and for a socket a
// server accepted: each send returns at once (a guard thread that starts reading for the peer after a
// bound would show a send that waited); what the system could not take waits and goes out once the peer
// reads again, so that the peer reads packet after packet, whole and in order; a peer that takes nothing
// for the stall time, or too little while its queue is full, loses its connection, and a send that
// finds the socket's or the process's budget used up is refused without touching what waits. A peer
// that reads at its own pace gets a large send and the sends after it whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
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
        Socket_SetSendQueueTotalLimit(0);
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

// A send is taken whole while the socket's queue holds less than its budget, however large the send
// (so the queue may end up above it), and refused whole once the queue holds that much: nothing of it
// goes out, what waits stays, and the connection goes on.
TEST_F(ReadingPeer, ASendIsTakenWholeBelowTheBudgetAndRefusedAtIt) {
    for (bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "a socket the server accepted" : "a client socket");
        int32_t ours = -1;
        int peer = -1;
        Connected(accepted, &ours, &peer);
        plSocket* socket = SocketTable_Used(ours)->socket;
        // Sends until the system is full and a little waits in the queue; the budget is set just above it.
        std::vector<uint8_t> expected;
        uint32_t k = 0;
        const auto send = [&](size_t size) {
            const std::vector<uint8_t> bytes = Numbered(k++, size);
            const double r = Real("network_send_raw", {double(ours), double(BufferOf(bytes)), double(size)});
            if (r > 0) expected.insert(expected.end(), bytes.begin(), bytes.end());
            return r;
        };
        while (socket->QueuedBytes() == 0) ASSERT_EQ(send(65536), 65536);
        Socket_SetSendQueueLimit(socket->QueuedBytes() + 1000);
        EXPECT_EQ(send(4 << 20), 4 << 20);
        EXPECT_GE(socket->QueuedBytes(), Socket_SendQueueLimit());
        EXPECT_EQ(send(1), -1);
        EXPECT_EQ(send(1000), -1);
        EXPECT_NE(socket->handle, -1);
        Socket_SetSendQueueLimit(kSendQueueLimit);
        EXPECT_EQ(send(1000), 1000);
        const std::vector<uint8_t> read = ReadAll(peer, expected.size(), 65536);
        EXPECT_TRUE(read == expected) << "the peer read " << read.size() << " of " << expected.size() << " bytes";
        EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
        Network_FreeAllSockets();
    }
}

// While all queues together hold the process-wide budget, a socket whose queue holds bytes takes no
// send, and one whose queue is empty takes a send of at most a block; below the budget again both take
// what they are given, and each peer gets its bytes whole and in order.
TEST_F(ReadingPeer, AtTheProcessWideBudgetOnlyAnEmptyQueueTakesASmallSend) {
    int32_t full = -1;
    int fullPeer = -1;
    Connected(false, &full, &fullPeer);
    int32_t empty = -1;
    int emptyPeer = -1;
    Connected(false, &empty, &emptyPeer);
    plSocket* fullSocket = SocketTable_Used(full)->socket;
    plSocket* emptySocket = SocketTable_Used(empty)->socket;
    // Fixed system buffers: what waits in the full socket's queue stays there until its peer reads.
    const int buffer = 65536;
    setsockopt(fullSocket->handle, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(fullPeer, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::map<int32_t, std::vector<uint8_t>> expected;
    uint32_t k = 0;
    const auto send = [&](int32_t id, size_t size) {
        const std::vector<uint8_t> bytes = Numbered(k++, size);
        const double r = Real("network_send_raw", {double(id), double(BufferOf(bytes)), double(size)});
        if (r > 0) expected[id].insert(expected[id].end(), bytes.begin(), bytes.end());
        return r;
    };
    while (fullSocket->QueuedBytes() < (1 << 20)) ASSERT_EQ(send(full, 65536), 65536);
    Socket_SetSendQueueTotalLimit(SendQueue_TotalBytes());
    struct Row {
        const char* name;
        int32_t id;
        size_t size;
        bool taken;
    };
    const Row rows[] = {
        {"a queue that holds bytes, one byte", full, 1, false},
        {"an empty queue, a block and a byte", empty, kSendBlockBytes + 1, false},
        {"an empty queue, a block", empty, kSendBlockBytes, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const plSocket* target = row.id == empty ? emptySocket : fullSocket;
        ASSERT_EQ(target->QueuedBytes() == 0, row.id == empty);
        EXPECT_EQ(send(row.id, row.size), row.taken ? double(row.size) : -1.0);
    }
    Socket_SetSendQueueTotalLimit(0);
    EXPECT_EQ(send(full, 1000), 1000);
    EXPECT_EQ(send(empty, kSendBlockBytes + 1), double(kSendBlockBytes + 1));
    for (const auto& [id, peer] : {std::pair{full, fullPeer}, std::pair{empty, emptyPeer}}) {
        const std::vector<uint8_t> read = ReadAll(peer, expected[id].size(), 65536);
        EXPECT_TRUE(read == expected[id]) << "the peer read " << read.size() << " of " << expected[id].size();
    }
}

// A peer that takes bytes, but slowly, on a fake clock: the game sends every second until its sends are
// refused (or up to its own pace), the peer takes its share each second. A peer that takes less than the
// floor in a minute while its queue has reached the budget loses its connection; one that takes more,
// or that keeps up with what the game sends, keeps it however long it goes on.
TEST_F(ReadingPeer, APeerThatTakesLessThanTheFloorWhileItsQueueIsFullLosesItsConnection) {
    constexpr int64_t kBudget = 1 << 20;
    struct Row {
        const char* name;
        size_t takenPerMinute;
        size_t sentPerMinute; // 0: as much as the budget lets through
        bool closed;
    };
    const Row rows[] = {
        {"64 KiB a minute behind a full queue", 64 << 10, 0, true},
        {"half the floor a minute behind a full queue", kSendDrainFloor / 2, 0, true},
        {"twice the floor a minute behind a full queue", 2 * kSendDrainFloor, 0, false},
        {"256 KiB a minute, as fast as the game sends", 256 << 10, 240 << 10, false},
        {"512 KiB a minute, a little behind the game", 512 << 10, 576 << 10, false},
    };
    constexpr int kSeconds = 300;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t ours = -1;
        int peer = -1;
        Connected(false, &ours, &peer);
        plSocket* socket = SocketTable_Used(ours)->socket;
        // Fixed system buffers on both sides, so that once they are full what the peer takes is what
        // leaves the queue.
        const int buffer = 65536;
        setsockopt(socket->handle, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        Socket_SetSendQueueLimit(kBudget);
        nettest::g_now = 1000000;
        Network_SetClock(nettest::FakeClock);
        const size_t takenPerSecond = row.takenPerMinute / 60;
        const size_t sentPerSecond = row.sentPerMinute / 60;
        std::vector<uint8_t> expected;
        std::vector<uint8_t> read;
        uint32_t k = 0;
        int closedAt = -1;
        for (int second = 0; second < kSeconds && closedAt < 0; ++second) {
            nettest::g_now += 1000000;
            for (size_t sent = 0; row.sentPerMinute == 0 || sent < sentPerSecond;) {
                const size_t size = row.sentPerMinute == 0 ? 4096 : std::min<size_t>(4096, sentPerSecond - sent);
                const std::vector<uint8_t> bytes = Numbered(k++, size);
                if (Real("network_send_raw", {double(ours), double(BufferOf(bytes)), double(size)}) < 0) break;
                expected.insert(expected.end(), bytes.begin(), bytes.end());
                sent += size;
            }
            Frame();
            const size_t want = read.size() + takenPerSecond;
            ASSERT_TRUE(test_support::WaitUntil([&] {
                uint8_t chunk[4096];
                pollfd wait{peer, POLLIN, 0};
                if (::poll(&wait, 1, 0) == 1) {
                    const ssize_t n = ::recv(peer, chunk, std::min(sizeof chunk, want - read.size()), 0);
                    if (n <= 0) return true;
                    read.insert(read.end(), chunk, chunk + n);
                } else {
                    Frame();
                }
                return read.size() >= want || socket->handle == -1 || read.size() == expected.size();
            }));
            if (socket->handle == -1) closedAt = second;
        }
        Network_SetClock(nullptr);
        EXPECT_EQ(closedAt >= 0, row.closed) << "closed at second " << closedAt;
        // Not before a minute of waiting has gone by, and within the next.
        if (row.closed) {
            EXPECT_TRUE(closedAt > 60 && closedAt <= 121) << closedAt;
        }
        EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin())) << "the bytes arrived out of order";
        Socket_SetSendQueueLimit(kSendQueueLimit);
        Network_FreeAllSockets();
    }
}

TEST(SendBudget, TheProcessWideBudgetIsAnEighthOfTheMemoryWithinItsBounds) {
    const struct {
        int64_t memory;
        int64_t budget;
    } rows[] = {
        {int64_t{24} << 30, kSendQueueTotalLimit},
        {int64_t{8} << 30, kSendQueueTotalLimit},
        {int64_t{4} << 30, int64_t{512} << 20},
        {int64_t{1} << 30, int64_t{128} << 20},
        {int64_t{256} << 20, kSendQueueLimit},
    };
    for (const auto& row : rows) EXPECT_EQ(Socket_SendQueueTotalLimitFor(row.memory), row.budget) << row.memory;
}

} // namespace
