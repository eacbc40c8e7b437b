// A debugger that speaks the link's protocol over 127.0.0.1, served on this thread between its steps:
// resuming the game brings its window to the front (pausing does not), and the frame rate of the
// status answer is, for a game file of version 1, the average over every frame since the last status,
// and for version 2 the first 128 frames' samples.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/profiler.h"
#include "engine/debug/debugger_requests.h"
#include "engine/net/debugger_link.h"
#include "engine/net/packet_framing.h"
#include "tests/support/debugger_client.h"
#include "tests/support/loopback_address.h"
#include "tests/support/wait_until.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The debugger's side: a plain socket whose every wait serves the link in between.
class Peer {
public:
    ~Peer() { Close(); }
    bool Connect() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in to = loopback::Address(Debugger_ServerPort());
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return false;
        if (!Handshake_IsGreeting(Read(kHandshakeGreetingSize).data(), kHandshakeGreetingSize)) return false;
        Bytes answer(kHandshakeAnswerSize);
        Handshake_WriteAnswer(answer.data());
        Write(answer);
        const Bytes confirmation = Read(kHandshakeConfirmSize);
        return Handshake_IsConfirmation(confirmation.data(), static_cast<int32_t>(confirmation.size()));
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // A command packet: {tag, 44, whole length, command} and the fields.
    void Send(uint32_t command, const dbg::Fields& fields = {}) {
        dbg::Fields packet;
        packet.U32(kDebugTag).U32(44).U32(static_cast<uint32_t>(16 + fields.bytes.size())).U32(command);
        packet.Raw(fields.bytes.data(), fields.bytes.size());
        Write(packet.bytes);
    }
    // Sends the request and reads its answer, positioned after {tag, length, request}.
    dbg::Answer Ask(uint32_t request, const dbg::Fields& fields = {}) {
        Send(request, fields);
        Bytes head = Read(8);
        uint32_t length = 0;
        if (head.size() == 8) std::memcpy(&length, head.data() + 4, 4);
        const Bytes rest = length >= 8 ? Read(length - 8) : Bytes();
        head.insert(head.end(), rest.begin(), rest.end());
        dbg::Answer answer(head);
        answer.pos = 12;
        return answer;
    }

private:
    void Write(const Bytes& bytes) { ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
    Bytes Read(size_t count) {
        Bytes bytes;
        EXPECT_TRUE(test_support::WaitUntil([&] {
            Debugger_ProcessServer();
            uint8_t chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, std::min(sizeof chunk, count - bytes.size()), MSG_DONTWAIT);
            if (n > 0) bytes.insert(bytes.end(), chunk, chunk + n);
            return bytes.size() >= count || n == 0;
        }));
        return bytes;
    }
    int m_fd = -1;
};

int g_raised = 0;
void Raise() { ++g_raised; }
float g_rate = 0;
float Rate() { return g_rate; }

class DebuggerPeer : public ::testing::Test {
protected:
    void SetUp() override {
        g_raised = 0;
        DebuggerRequests_Install();
        DebugLinkHooks hooks;
        hooks.raiseWindow = Raise;
        hooks.frameRate = Rate;
        Debugger_SetHooks(hooks);
        ASSERT_TRUE(Debugger_StartServer(0));
        ASSERT_TRUE(peer.Connect());
        ASSERT_TRUE(Debugger_IsConnected());
    }
    void TearDown() override {
        peer.Close();
        Debugger_StopServer();
        Debugger_SetHooks(DebugLinkHooks{});
        GameHeader_SetVersionTwoMode(false);
        Profiler_SetEnabled(false);
    }
    // The commands (a step into), and then a request whose answer shows that the link has run them.
    void Run(std::initializer_list<uint32_t> commands) {
        for (uint32_t command : commands) peer.Send(command, command == 6 ? dbg::Fields().S32(0) : dbg::Fields());
        peer.Ask(15);
    }
    Peer peer;
};

TEST_F(DebuggerPeer, ResumingBringsTheWindowToTheFront) {
    struct Row {
        const char* name;
        std::initializer_list<uint32_t> commands;
        int raised;
    };
    const Row rows[] = {
        {"pause", {3}, 0},
        {"resume", {4}, 1},
        {"pause, then restart", {3, 14}, 1},
        {"pause, then a step", {3, 6}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_raised = 0;
        Run(row.commands);
        EXPECT_EQ(g_raised, row.raised);
        Run({4});
    }
    // A debugger that leaves while the game is paused resumes it, and the window comes to the front.
    Run({3});
    g_raised = 0;
    peer.Close();
    ASSERT_TRUE(test_support::WaitUntil([] {
        Debugger_ProcessServer();
        return !Debugger_IsConnected();
    }));
    EXPECT_FALSE(Debugger_IsPaused());
    EXPECT_EQ(g_raised, 1);
}

TEST_F(DebuggerPeer, TheStatusCarriesTheFrameRateOfEveryFrameSinceTheLastOne) {
    // Version 1: the average of all the frames, however many.
    for (int frame = 0; frame < 300; ++frame) {
        g_rate = frame < 100 ? 30.0f : 60.0f;
        Debugger_Update();
    }
    dbg::Answer first = peer.Ask(1, dbg::Fields().U32(0).S32(0));
    first.U32();
    first.U32();
    EXPECT_EQ(first.S32(), 50);
    // Taken: the next status starts over.
    g_rate = 20.0f;
    for (int frame = 0; frame < 3; ++frame) Debugger_Update();
    dbg::Answer second = peer.Ask(1, dbg::Fields().U32(0).S32(0));
    second.U32();
    second.U32();
    EXPECT_EQ(second.S32(), 20);

    // Version 2: the samples of the first 128 frames.
    GameHeader_SetVersionTwoMode(true);
    for (int frame = 0; frame < 300; ++frame) {
        g_rate = static_cast<float>(frame);
        Debugger_Update();
    }
    dbg::Answer samples = peer.Ask(1, dbg::Fields().U32(0).S32(0));
    samples.U32();
    samples.U32();
    ASSERT_EQ(samples.U32(), static_cast<uint32_t>(kDebugFrameSamples));
    for (int k = 0; k < kDebugFrameSamples; ++k) EXPECT_EQ(samples.F32(), static_cast<float>(k));
    EXPECT_FALSE(samples.overrun);
}

} // namespace
