// The debugger link's services beside its commands: the ping that announces the game until a
// debugger connects, the service thread that keeps the link answering while a modal dialog blocks the
// main thread, and picking the instance under the mouse while the game is paused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/debug/debug_pick.h"
#include "engine/debug/debugger_requests.h"
#include "engine/input/input_state.h"
#include "engine/library/input_query.h"
#include "engine/library/interaction_builtins.h"
#include "engine/net/debugger_link.h"
#include "engine/net/debugger_ping.h"
#include "engine/net/debugger_service_thread.h"
#include "engine/net/socket_table.h"
#include "engine/world/instance_state.h"
#include "engine/world/sprite_skeleton_hooks.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/debugger_client.h"
#include "tests/support/recording_console.h"
#include "tests/support/wait_until.h"
#include "tests/world/instance_test_world.h"

namespace {

using dbg::Answer;
using dbg::Client;
using dbg::Fields;

// ---- The ping ------------------------------------------------------------------------------------------

int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

// A datagram socket on 127.0.0.1 that the ping is sent to.
class PingListener {
public:
    PingListener() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        socklen_t size = sizeof at;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
    }
    ~PingListener() { ::close(m_fd); }
    // The datagram waiting, or empty when none is. A datagram on the loopback is queued by the time
    // its send returns.
    std::string Take() {
        char bytes[256];
        const ssize_t n = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
        return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
    }
    int32_t port = 0;

private:
    int m_fd = -1;
};

class DebuggerPing : public ::testing::Test {
protected:
    void SetUp() override {
        Network_SetClock(FakeNow);
        g_now = 10'000'000;
        DebuggerRequests_Install();
        ASSERT_TRUE(Debugger_StartServer(0));
    }
    void TearDown() override {
        Debugger_StopServer();
        Network_SetClock(nullptr);
    }
};

TEST_F(DebuggerPing, AnnouncesTheGameEveryHalfSecondUntilADebuggerConnects) {
    PingListener listener;
    CapturingConsole console;
    ASSERT_TRUE(Debugger_StartPing("127.0.0.1", listener.port));
    // The payload after the 12-byte packet header.
    const std::string ping = "TWS:Ping";
    struct Row {
        const char* name;
        int64_t advance;
        bool sent;
    };
    const Row rows[] = {
        {"the first pass", 0, true},
        {"at once again", 0, false},
        {"half a second later", 500000, false},
        {"just over half a second", 1, true},
        {"a long while later", 7000000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_now += row.advance;
        Debugger_Update();
        const std::string datagram = listener.Take();
        if (!row.sent) {
            EXPECT_TRUE(datagram.empty());
            continue;
        }
        ASSERT_EQ(datagram.size(), 12 + ping.size());
        EXPECT_EQ(datagram.substr(12), ping);
    }
    // A debugger that connects ends the ping.
    dbg::Converse([](Client& c) { EXPECT_EQ(c.Ask(15).S32(), -1); });
    EXPECT_FALSE(Debugger_IsPinging());
    const std::vector<std::string> pieces = console.Pieces();
    const std::string where = "PingIP 127.0.0.1 Port:" + std::to_string(listener.port) + "\n";
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), where), 3);
    EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(), [](const std::string& p) { return p.rfind("DebuggerDestroyIPSocket ", 0) == 0; }), 1);
    g_now += 7000000;
    Debugger_Update();
    EXPECT_TRUE(listener.Take().empty());
}

// ---- The service thread during a modal dialog -------------------------------------------------------------

std::atomic<bool> g_inDialog{false};
std::atomic<bool> g_releaseDialog{false};
std::atomic<bool> g_threadRanDuringDialog{false};

// show_question's dialog: holds the main thread until the test releases it.
bool BlockingQuestion(const char*, const char*) {
    g_threadRanDuringDialog = Debugger_ServiceThreadRunning();
    g_inDialog = true;
    EXPECT_TRUE(test_support::WaitUntil([] { return g_releaseDialog.load(); }));
    return true;
}

class DebuggerServiceThread : public ::testing::Test {
protected:
    void SetUp() override {
        m_settings = g_Settings;
        g_Settings.headless = true;
        Code_Function_FreeAll();
        Interaction_RegisterFunctions();
        InputQueryResponder responder;
        responder.showQuestion = BlockingQuestion;
        InputQuery_SetResponder(responder);
        g_inDialog = false;
        g_releaseDialog = false;
        g_threadRanDuringDialog = false;
        DebuggerRequests_Install();
        ASSERT_TRUE(Debugger_StartServer(0));
    }
    void TearDown() override {
        Debugger_StopServer();
        InputQuery_SetResponder({});
        Code_Function_FreeAll();
        g_Settings = m_settings;
    }

private:
    StartupSettings m_settings;
};

TEST_F(DebuggerServiceThread, AnswersTheDebuggerWhileShowQuestionHoldsTheMainThread) {
    double answer = -1;
    dbg::Converse(
        [](Client& c) {
            ASSERT_TRUE(test_support::WaitUntil([] { return g_inDialog.load(); }));
            // The main thread is in the dialog: the service thread answers.
            Answer status = c.Ask(1, Fields().U32(0x5151).S32(0));
            EXPECT_EQ(status.U32(), 0u);
            EXPECT_EQ(status.U32(), 0x5151u);
            Answer list = c.Ask(19, Fields().S32(1).S32(15));
            EXPECT_EQ(list.U32(), 1u);
            EXPECT_EQ(list.U32(), 15u);
            EXPECT_EQ(list.S32(), -1);
            g_releaseDialog = true;
        },
        [&](const std::function<bool()>& done) {
            dbg::ServeUntil([] { return Debugger_IsConnected(); });
            answer = builtincall::Real("show_question", {1});
            EXPECT_FALSE(Debugger_ServiceThreadRunning());
            dbg::ServeUntil(done);
        });
    EXPECT_EQ(answer, 1.0);
    EXPECT_TRUE(g_threadRanDuringDialog);
}

TEST_F(DebuggerServiceThread, NoThreadWithoutADebugger) {
    g_releaseDialog = true;
    EXPECT_EQ(builtincall::Real("show_question", {1}), 1.0);
    EXPECT_FALSE(g_threadRanDuringDialog);
    EXPECT_FALSE(Debugger_ServiceThreadRunning());
}

// ---- Picking -----------------------------------------------------------------------------------------

constexpr int32_t kBoxSprite = 10, kPreciseSprite = 12;

bool Sprites(int32_t sprite, SpriteFacts* out) {
    switch (sprite) {
    case kBoxSprite: *out = SpriteFacts{16, 16, 0, 0, 1, false, 0, 0, 15, 15, false, false}; return true;
    case kPreciseSprite: *out = SpriteFacts{16, 16, 0, 0, 1, false, 0, 0, 15, 15, true, false}; return true;
    default: return false;
    }
}

// The precise sprite's mask: the two leftmost columns of the placed box.
bool LeftColumns(int32_t, int32_t, const InstanceBounds& box, int32_t, int32_t, float, float, float, int32_t px, int32_t) {
    return px <= box.left + 1;
}

// Window pixels are twice the room's.
void HalfScale(int wx, int wy, int& rx, int& ry) {
    rx = wx / 2;
    ry = wy / 2;
}

class DebuggerPick : public instance_test::InstanceWorld {
protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        Sprite_SetFactsProvider(Sprites);
        Sprite_SetMaskPointTest(LeftColumns);
        IO_ResetState();
        Debug_ResetPick();
        Debugger_SetPickedInstance(-1);
        AddObject();
        // In list order: a deleted box, a deactivated box, the precise sprite, a box.
        deleted = Placed(kBoxSprite, kInstanceFlagDeleted);
        deactivated = Placed(kBoxSprite, kInstanceFlagDeactivated);
        precise = Placed(kPreciseSprite, 0);
        box = Placed(kBoxSprite, 0);
    }
    void TearDown() override {
        Sprite_SetMaskPointTest(nullptr);
        IO_ResetState();
        Debug_ResetPick();
        Debugger_SetPickedInstance(-1);
        InstanceWorld::TearDown();
    }
    CInstance* Placed(int32_t sprite, uint32_t flags) {
        CInstance* i = NewInstance(0, true);
        i->spriteIndex = sprite;
        i->flags |= kInstanceFlagBoundsStale | flags;
        return i;
    }
    CInstance* deleted = nullptr;
    CInstance* deactivated = nullptr;
    CInstance* precise = nullptr;
    CInstance* box = nullptr;
};

TEST_F(DebuggerPick, APressPicksTheFirstLiveInstanceWhoseShapeHoldsThePoint) {
    struct Row {
        const char* name;
        int wx, wy;   // the press in window pixels (room = window / 2)
        int expected; // 0 none, 1 the precise one, 2 the box
    };
    const Row rows[] = {
        {"in the precise mask: the first live one", 2, 10, 1},
        {"in the box but outside the mask: the next", 16, 10, 2},
        {"outside every shape", 80, 80, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IO_OnMouseDown(1, row.wx, row.wy);
        Debug_PickInstance(HalfScale);
        const int32_t expected = row.expected == 1 ? precise->id : row.expected == 2 ? box->id : -1;
        EXPECT_EQ(Debugger_PickedInstance(), expected);
        // Held, then released: no new pick.
        Debugger_SetPickedInstance(12345);
        Debug_PickInstance(HalfScale);
        IO_OnMouseUp(1, row.wx, row.wy);
        Debug_PickInstance(HalfScale);
        EXPECT_EQ(Debugger_PickedInstance(), 12345);
    }
}

TEST_F(DebuggerPick, TheDebuggerReadsThePickMadeWhilePaused) {
    DebuggerRequests_Install();
    DebugLinkHooks hooks;
    hooks.pick = [] { Debug_PickInstance(HalfScale); };
    Debugger_SetHooks(hooks);
    ASSERT_TRUE(Debugger_StartServer(0));
    // Pressed over the box before the pause: nothing is picked while the game runs.
    IO_OnMouseDown(1, 20, 20);
    Debugger_Update();
    EXPECT_EQ(Debugger_PickedInstance(), -1);
    const int32_t boxId = box->id;
    dbg::Converse([boxId](Client& c) {
        c.Send(3);
        // The pick runs in the pass after the pause.
        int32_t picked = -1;
        EXPECT_TRUE(test_support::WaitUntil([&] { return (picked = c.Ask(15).S32()) != -1; }));
        EXPECT_EQ(picked, boxId);
    });
    Debugger_StopServer();
    Debugger_SetHooks(DebugLinkHooks{});
}

} // namespace
