// A debug server over a small bytecode world for tests that talk to it through the socket client
// (debugger_client.h): the fixture, and the client's side of finding script addresses and setting
// breakpoints.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/code/vm_debug.h"
#include "engine/debug/debugger_requests.h"
#include "engine/library/ds_engine.h"
#include "engine/net/debugger_link.h"
#include "engine/storage/buffer_table.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/support/debugger_client.h"

namespace dbg {

// The bytecode test world with the request handlers installed and a debug server on a free port.
class SessionTest : public vmtest::VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        Breakpoints_Clear();
        DS_FreeAll();
        Buffer_FreeAll();
        DebuggerRequests_Install();
        ASSERT_TRUE(Debugger_StartServer(0));
        ASSERT_GT(Debugger_ServerPort(), 0);
    }
    void TearDown() override {
        Debugger_StopServer();
        DS_FreeAll();
        Buffer_FreeAll();
        VMTest::TearDown();
    }
};

// The scripts' code addresses from the game data answer, by name.
inline std::map<std::string, uint64_t> ScriptAddresses(Client& c) {
    std::map<std::string, uint64_t> addresses;
    Answer a = c.Ask(2);
    EXPECT_EQ(a.U32(), 0x5645525Fu);
    EXPECT_EQ(a.U32(), 13u);
    a.U32();
    EXPECT_EQ(a.U32(), 0x434F4445u);
    const uint32_t codes = a.U32();
    for (uint32_t k = 0; k < codes; ++k) {
        a.U32();
        a.String();
    }
    EXPECT_EQ(a.U32(), 0x4F424A5Fu);
    a.U32();
    EXPECT_EQ(a.U32(), 0x53435254u);
    const uint32_t scripts = a.U32();
    for (uint32_t k = 0; k < scripts && !a.overrun; ++k) {
        uint64_t start = 0;
        if (a.U32() != 0xFFFFFFFFu) {
            start = a.U64();
            a.U64();
        }
        addresses[a.String()] = start;
    }
    EXPECT_FALSE(a.overrun);
    return addresses;
}

// One entry of the breakpoint command: the code address, the on flag, and the condition (watch code;
// none when empty).
struct BreakpointEntry {
    BreakpointEntry(uint64_t a, bool o = true, std::vector<uint8_t> c = {})
        : address(a), on(o), condition(std::move(c)) {}
    uint64_t address;
    bool on;
    std::vector<uint8_t> condition;
};

// The breakpoint command's fields: the count, then per entry the address and the on flag, and in
// version-2 mode the condition's size and bytes (games of the other mode take no conditions).
inline Fields BreakpointFields(const std::vector<BreakpointEntry>& entries, bool versionTwo) {
    Fields f;
    f.U32(static_cast<uint32_t>(entries.size()));
    for (const BreakpointEntry& e : entries) {
        f.U64(e.address).U32(e.on ? 1 : 0);
        if (versionTwo) f.U32(static_cast<uint32_t>(e.condition.size())).Raw(e.condition.data(), e.condition.size());
    }
    return f;
}

// Sets or clears breakpoints at the addresses, in the form of the running game's mode.
inline void Breakpoints(Client& c, const std::vector<uint64_t>& addresses, bool on,
                        bool versionTwo = GameHeader_IsVersionTwoMode()) {
    std::vector<BreakpointEntry> entries;
    for (uint64_t address : addresses) entries.push_back({address, on, {}});
    c.Send(9, BreakpointFields(entries, versionTwo));
}

} // namespace dbg
