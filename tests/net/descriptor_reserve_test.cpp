// Descriptors, over 127.0.0.1: start-up raises the soft limit towards the hard one, and a server whose
// clients would leave the game fewer than the reserve turns new clients away ("TW:BYE"), so the game
// can still open files and sockets; once clients have gone, new ones are taken again.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/platform/descriptor_limit.h"
#include "tests/net/net_test_support.h"

namespace {

using builtincall::Real;
using nettest::g_events;

class Descriptors : public nettest::NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &m_saved), 0);
    }
    void TearDown() override {
        NetFixture::TearDown();
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    static void SetSoftLimit(rlim_t soft) {
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        limit.rlim_cur = soft;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    static rlim_t SoftLimit() {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        return limit.rlim_cur;
    }

    rlimit m_saved{};
};

TEST_F(Descriptors, StartUpRaisesTheSoftLimitTowardsTheHardOne) {
    const rlim_t hard = m_saved.rlim_max;
    const rlim_t target = hard < static_cast<rlim_t>(kDescriptorSoftTarget) ? hard : kDescriptorSoftTarget;
    ASSERT_GT(target, 256u);
    struct Row {
        const char* name;
        rlim_t soft;
        rlim_t after;
    };
    const Row rows[] = {
        {"the usual desktop limit", 1024, target},
        {"a low limit", 256, target},
        {"already at the target", target, target},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSoftLimit(row.soft);
        EXPECT_EQ(Descriptors_RaiseLimit(), static_cast<int64_t>(row.after));
        EXPECT_EQ(SoftLimit(), row.after);
    }
    // What is free follows what is open.
    const int64_t free = Descriptors_Free();
    FILE* file = std::fopen("/proc/self/status", "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Descriptors_Free(), free - 1);
    std::fclose(file);
    EXPECT_EQ(Descriptors_Free(), free);
    SetSoftLimit(SoftLimit() - 10);
    EXPECT_EQ(Descriptors_Free(), free - 10);
}

TEST_F(Descriptors, AServerKeepsAReserveOfDescriptorsForTheGame) {
    const int32_t server = static_cast<int32_t>(Real("network_create_server_raw", {kSocketTcp, 0, 100}));
    plServer* s = SocketTable_Used(server)->server;
    const int32_t port = BoundPort(server);
    // Room for a few clients above the reserve (each takes two descriptors here: ours and its peer's).
    SetSoftLimit(static_cast<rlim_t>(SoftLimit() - Descriptors_Free() + kServerDescriptorReserve + 9));
    std::vector<int> peers;
    std::vector<uint8_t> refusal;
    for (int i = 0; i < 20 && refusal.empty(); ++i) {
        const int fd = PlainClient(port);
        ASSERT_GE(fd, 0);
        peers.push_back(fd);
        ASSERT_TRUE(FramesUntil([&] {
            pollfd wait{fd, POLLIN, 0};
            return s->ClientCount() == i + 1 || ::poll(&wait, 1, 0) == 1;
        }));
        if (s->ClientCount() == i) refusal = ReadWhileFraming(fd, 7);
    }
    EXPECT_EQ(refusal, Text("TW:BYE"));
    EXPECT_GE(s->ClientCount(), 2);
    EXPECT_EQ(static_cast<int>(EventsOfType(kNetworkConnect).size()), s->ClientCount());
    // The game still opens a file and makes a socket.
    FILE* file = std::fopen("/proc/self/status", "r");
    EXPECT_NE(file, nullptr);
    if (file) std::fclose(file);
    const double socket = Real("network_create_socket", {kSocketTcp});
    EXPECT_GE(socket, 0);
    Real("network_destroy", {socket});
    // Clients go (their descriptors on our side with them): a new one is taken again.
    const int before = s->ClientCount();
    for (int i = 0; i < 3; ++i) ::shutdown(peers[i], SHUT_RDWR);
    ASSERT_TRUE(FramesUntil([&] { return s->ClientCount() == before - 3; }));
    PlainClient(port);
    EXPECT_TRUE(FramesUntil([&] { return s->ClientCount() == before - 2; }));
    Real("network_destroy", {double(server)});
}

} // namespace
