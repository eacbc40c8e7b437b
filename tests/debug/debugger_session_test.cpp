// A debugger client speaks the link's protocol over 127.0.0.1 to the debug server: reads of the game's
// state, cell writes, pausing, breakpoints and stepping through hand-assembled bytecode, and the
// refusal of ids and addresses the link never handed out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/debug_symbols.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_debug.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_base.h"
#include "engine/core/profiler.h"
#include "engine/debug/debugger_requests.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_tables.h"
#include "engine/net/debugger_link.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/support/debugger_client.h"
#include "tests/support/debugger_session.h"
#include "tests/support/watch_code.h"

namespace {

using namespace vm;
using dbg::Answer;
using dbg::Client;
using dbg::Fields;

using DebuggerSession = dbg::SessionTest;

template <typename T>
int32_t Store(DsIndexTable<T>& table, T* structure) {
    const int32_t index = table.NewIndex();
    table.Store(index, structure);
    return index;
}

// A list of the reals 0 to n - 1.
int32_t ListOfReals(int32_t n) {
    const int32_t list = Store(g_DsListTable, new CDS_List());
    for (int32_t k = 0; k < n; ++k) {
        const RValue v = RValue_MakeReal(k);
        g_DsListTable.Get(list)->Add(&v);
    }
    return list;
}

TEST_F(DebuggerSession, StatusListsAndUnknownRequests) {
    Debugger_LogMessage(1, "before the status");
    dbg::Converse([](Client& c) {
        Answer status = c.Ask(1, Fields().U32(0x1234).S32(0));
        EXPECT_EQ(status.U32(), 0u); // running
        EXPECT_EQ(status.U32(), 0x1234u);
        EXPECT_FALSE(status.overrun);
        // A list answers each of its requests after its number.
        Answer list = c.Ask(19, Fields().S32(2).S32(15).S32(1).U32(7).S32(0));
        EXPECT_EQ(list.U32(), 2u);
        EXPECT_EQ(list.U32(), 15u);
        EXPECT_EQ(list.S32(), -1); // no picked instance
        EXPECT_EQ(list.U32(), 1u);
        EXPECT_EQ(list.U32(), 0u);
        EXPECT_EQ(list.U32(), 7u);
        // A listed request without an answer of its own: its number alone.
        Answer unknown = c.Ask(19, Fields().S32(1).S32(5));
        EXPECT_EQ(unknown.U32(), 1u);
        EXPECT_EQ(unknown.U32(), 5u);
        EXPECT_EQ(unknown.Left(), 0u);
        // Commands that are none are ignored; the link answers the next request.
        c.Send(5);
        c.Send(22);
        Answer after = c.Ask(15);
        EXPECT_EQ(after.S32(), -1);
    });
    EXPECT_FALSE(Debugger_IsConnected());
}

// Command 21 sends the debug-symbol file loaded beside the game whole after {tag, length}, with no
// command word; without one, a u32 0.
TEST_F(DebuggerSession, TheDebugSymbolFileIsSentWhole) {
    const std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 8, 0, 0, 0, 'S', 'K', 'I', 'P', 0, 0, 0, 0};
    for (const bool loaded : {false, true}) {
        if (loaded) DebugSymbols_Load(file.data(), file.size());
        dbg::Converse([&](Client& c) {
            ASSERT_TRUE(c.Send(21));
            const std::vector<uint8_t> answer = c.Receive();
            const std::vector<uint8_t> body = loaded ? file : std::vector<uint8_t>{0, 0, 0, 0};
            ASSERT_EQ(answer.size(), 8 + body.size()) << loaded;
            EXPECT_TRUE(std::equal(body.begin(), body.end(), answer.begin() + 8)) << loaded;
        });
    }
    DebugSymbols_Free();
}

TEST_F(DebuggerSession, DataStructuresTravelInRunsOfFifty) {
    const int32_t list = ListOfReals(120);
    const int32_t small = Store(g_DsGridTable, new CDS_Grid(10, 10));
    const int32_t large = Store(g_DsGridTable, new CDS_Grid(30, 30));
    struct Row {
        const char* name;
        uint32_t kind;
        uint32_t index;
        int32_t start;
        std::vector<uint32_t> head; // the words after kind, index and start
        int32_t values;             // values that follow the head
        double firstValue;
    };
    const std::vector<Row> rows = {
        {"a long list without a start", 0, static_cast<uint32_t>(list), -1, {120, 0}, 0, 0},
        {"the first run", 0, static_cast<uint32_t>(list), 0, {120, 50}, 50, 0},
        {"the last run", 0, static_cast<uint32_t>(list), 100, {120, 20}, 20, 100},
        {"a small grid whole", 5, static_cast<uint32_t>(small), -1, {10, 10, 10}, 100, 0},
        {"a large grid without a start", 5, static_cast<uint32_t>(large), -1, {30, 30, 0}, 0, 0},
        {"one column of a large grid", 5, static_cast<uint32_t>(large), 29, {30, 30, 1}, 30, 0},
        {"a missing list", 0, 999, 0, {0xFFFFFFFFu}, 0, 0},
        {"an unknown kind", 9, 0, 0, {0xFFFFFFFFu}, 0, 0},
    };
    dbg::Converse([&](Client& c) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Answer a = c.Ask(13, Fields().U32(1).U32(row.kind).U32(row.index).S32(row.start));
            EXPECT_EQ(a.U32(), 1u);
            EXPECT_EQ(a.U32(), row.kind);
            EXPECT_EQ(a.U32(), row.index);
            EXPECT_EQ(a.U32(), static_cast<uint32_t>(std::max(0, row.start)));
            for (uint32_t word : row.head) EXPECT_EQ(a.U32(), word);
            for (int32_t k = 0; k < row.values; ++k) {
                EXPECT_EQ(a.U32(), static_cast<uint32_t>(VALUE_REAL));
                const double v = a.F64();
                if (k == 0) {
                    EXPECT_EQ(v, row.firstValue);
                }
            }
            EXPECT_EQ(a.Left(), 0u);
            EXPECT_FALSE(a.overrun);
        }
    });
}

TEST_F(DebuggerSession, BuffersTravelIn1024BytePages) {
    const int32_t buffer = Buffer_Create(3000, eBuffer_Fixed, 1);
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    for (int32_t k = 0; k < 3000; ++k) b->data[k] = static_cast<uint8_t>(k * 7);
    struct Row {
        const char* name;
        int32_t index;
        uint32_t page;
        uint32_t offset;
        uint32_t count;
    };
    const std::vector<Row> rows = {
        {"the first page", buffer, 0, 0, 1024},
        {"the last page", buffer, 2, 2048, 952},
        {"a page past the end gives the last", buffer, 5, 2048, 952},
        {"a missing buffer", buffer + 1, 0, 0, 0},
        {"a negative index", -1, 0, 0, 0},
    };
    dbg::Converse([&](Client& c) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Answer a = c.Ask(16, Fields().S32(1).S32(row.index).U32(row.page));
            EXPECT_EQ(a.U32(), 1u);
            EXPECT_EQ(a.S32(), row.index);
            if (row.count == 0) {
                EXPECT_EQ(a.U32(), 0xFFFFFFFFu);
                continue;
            }
            EXPECT_EQ(a.U32(), 3000u);
            EXPECT_EQ(a.U32(), static_cast<uint32_t>(eBuffer_Fixed));
            EXPECT_EQ(a.U32(), 1u);
            a.U32(); // position
            EXPECT_EQ(a.U32(), row.offset);
            EXPECT_EQ(a.U32(), row.count);
            const std::vector<uint8_t> bytes = a.Bytes(row.count);
            ASSERT_EQ(bytes.size(), row.count);
            EXPECT_EQ(bytes.front(), static_cast<uint8_t>(row.offset * 7));
            EXPECT_EQ(bytes.back(), static_cast<uint8_t>((row.offset + row.count - 1) * 7));
            EXPECT_EQ(a.Left(), 0u);
        }
    });
}

TEST_F(DebuggerSession, CellsAreSetOnlyInsideTheirStructure) {
    const int32_t list = ListOfReals(3);
    auto* queue = new CDS_Queue();
    auto* stack = new CDS_Stack();
    for (int32_t k = 1; k <= 3; ++k) {
        const RValue v = RValue_MakeReal(k);
        queue->Enqueue(&v);
        stack->Push(&v);
    }
    const int32_t q = Store(g_DsQueueTable, queue);
    const int32_t s = Store(g_DsStackTable, stack);
    const int32_t grid = Store(g_DsGridTable, new CDS_Grid(2, 2));
    struct Row {
        const char* name;
        uint32_t kind;
        int32_t index;
        int32_t position;
        int32_t second;
        uint32_t set;
    };
    const std::vector<Row> rows = {
        {"a list item", 0, list, 1, 0, 1},          {"past the list's end", 0, list, 3, 0, 0},
        {"a negative position", 0, list, -1, 0, 0}, {"the queue's head", 3, q, 0, 0, 1},
        {"the queue's tail", 3, q, 2, 0, 1},        {"past the queue", 3, q, 3, 0, 0},
        {"the stack's top", 2, s, 0, 0, 1},         {"a grid cell", 5, grid, 1, 1, 1},
        {"a grid row outside", 5, grid, 0, 2, 0},   {"a missing list", 0, 77, 0, 0, 0},
        {"an unknown kind", 8, list, 0, 0, 0},
    };
    dbg::Converse([&](Client& c) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Answer a = c.Ask(17, Fields().U32(row.kind).S32(row.index).S32(row.position).S32(row.second).U32(0).F64(42));
            EXPECT_EQ(a.U32(), row.set);
        }
        Answer text = c.Ask(17, Fields().U32(5).S32(grid).S32(0).S32(0).U32(VALUE_STRING).String("cell"));
        EXPECT_EQ(text.U32(), 1u);
    });
    const CDS_List* l = g_DsListTable.Get(list);
    EXPECT_EQ(l->items[1].real, 42.0);
    EXPECT_EQ(l->items[0].real, 0.0);
    EXPECT_EQ(l->items[2].real, 2.0);
    EXPECT_EQ(queue->data[queue->head].real, 42.0);
    EXPECT_EQ(queue->data[queue->head + 1].real, 2.0);
    EXPECT_EQ(queue->data[queue->head + 2].real, 42.0);
    EXPECT_EQ(stack->Top()->real, 42.0);
    EXPECT_EQ(vmtest::Describe(*g_DsGridTable.Get(grid)->Cell(1, 1)), "real 42");
    EXPECT_EQ(vmtest::Describe(*g_DsGridTable.Get(grid)->Cell(0, 0)), "string cell");
}

TEST_F(DebuggerSession, PauseAndResume) {
    dbg::Converse([](Client& c) {
        c.Send(3);
        EXPECT_EQ(c.Ask(1, Fields().U32(0).S32(0)).U32(), 1u);
        c.Send(4);
        EXPECT_EQ(c.Ask(1, Fields().U32(0).S32(0)).U32(), 0u);
        // Paused again when the debugger goes away: the game is resumed.
        c.Send(3);
        EXPECT_EQ(c.Ask(1, Fields().U32(0).S32(0)).U32(), 1u);
    });
    EXPECT_FALSE(Debugger_IsPaused());
}

using dbg::Breakpoints;
using dbg::ScriptAddresses;

TEST_F(DebuggerSession, BreakpointsAndTheThreeStepModesThroughTheLink) {
    bc::Assembler callee;
    callee.Line(100).PushI(7).PopZ(kTypeInt32);
    callee.Line(101).PushI(8).Ret(kTypeInt32);
    const int32_t calleeId = bc::AddScript("callee", callee);
    bc::Assembler mainCode;
    mainCode.Line(10).Call(calleeId, 0).PopZ(kTypeValue);
    mainCode.Line(11).PushI(2).PopZ(kTypeInt32);
    mainCode.Line(12).PushI(3).Ret(kTypeInt32);
    const int32_t mainId = bc::AddScript("main", mainCode);
    CCode* main = Script_Data(mainId - 100000)->GetCode();
    const std::vector<uint8_t> before(main->vmBuffer->code, main->vmBuffer->code + main->vmBuffer->length);

    // Where each stop was: the code's id in the link's table and the offset.
    std::vector<uint64_t> stops;
    uint64_t mainAddress = 0;
    uint64_t calleeAddress = 0;
    std::string result;
    dbg::Converse(
        [&](Client& c) {
            const auto addresses = ScriptAddresses(c);
            mainAddress = addresses.at("main");
            calleeAddress = addresses.at("callee");
            // Addresses the link never handed out, and offsets that are no instruction: refused.
            Breakpoints(c, {mainAddress, (uint64_t{999} << 32), mainAddress + 2, mainAddress + 0x1000, calleeAddress + 2}, true);
            for (const uint32_t step : {0u, 1u, 2u, 99u}) {
                Answer a = c.WaitPaused();
                a.U32(); // memory figures
                a.U64();
                const uint64_t code = a.U64();
                stops.push_back(code + a.U32()); // the code's address and the pc
                // 99: not a mode: ignored, so resume.
                if (step == 99) c.Send(4);
                else c.Send(6, Fields().S32(static_cast<int32_t>(step)));
            }
            // Cleared while the run goes on to its end.
            Breakpoints(c, {mainAddress}, false);
            EXPECT_EQ(c.Ask(1, Fields().U32(0).S32(0)).U32(), 0u);
        },
        [&](const std::function<bool()>& done) {
            dbg::ServeUntil([] { return Debugger_BreakpointsReceived(); });
            EXPECT_EQ(Breakpoints_Count(), 1);
            result = vmtest::Outcome(main);
            dbg::ServeUntil(done);
        });
    EXPECT_EQ(result, "int32 3");
    const uint64_t calleeCode = calleeAddress & ~0xFFFFFFFFull;
    const uint64_t mainCode32 = mainAddress & ~0xFFFFFFFFull;
    // The breakpoint; into the callee; over its first line; out to main's pop after the call.
    EXPECT_EQ(stops, (std::vector<uint64_t>{mainAddress, calleeCode | 0, calleeCode | 8, mainCode32 | 8}));
    EXPECT_EQ(Breakpoints_Count(), 0);
    EXPECT_EQ(std::memcmp(before.data(), main->vmBuffer->code, before.size()), 0);
}

// The breakpoint command in both forms: entries of games in version-2 mode carry a condition, those of
// other games none. Each row is sent over the link on its own, in its game's mode, and the table it
// leaves is read on the main thread while the debugger is still attached.
TEST_F(DebuggerSession, TheBreakpointCommandReadsConditionsInVersionTwoModeOnly) {
    bc::Assembler code;
    code.Line(10).PushI(2).PopZ(kTypeInt32);
    code.Line(11).PushI(3).Ret(kTypeInt32);
    bc::AddScript("main", code);
    bc::Assembler truth;
    truth.PushI(1).Ret(kTypeInt32);
    const std::vector<uint8_t> condition = dbg::Watch(truth.Bytes());
    // A and B: the first instruction of each line.
    using Entries = std::vector<dbg::BreakpointEntry>;
    using Build = std::function<Fields(uint64_t a, uint64_t b)>;
    struct Row {
        const char* name;
        bool versionTwo;
        Build fields;
        std::string table; // the addresses in the table afterwards
    };
    const std::vector<Row> rows = {
        {"two entries without conditions", false,
         [](uint64_t a, uint64_t b) { return dbg::BreakpointFields(Entries{{a}, {b}}, false); }, "AB"},
        {"set and cleared without conditions", false,
         [](uint64_t a, uint64_t b) { return dbg::BreakpointFields(Entries{{a}, {b}, {a, false}}, false); }, "B"},
        {"two entries, the first with a condition", true,
         [&](uint64_t a, uint64_t b) { return dbg::BreakpointFields(Entries{{a, true, condition}, {b}}, true); }, "AB"},
        {"set and cleared with empty conditions", true,
         [](uint64_t a, uint64_t b) { return dbg::BreakpointFields(Entries{{a}, {b}, {a, false}}, true); }, "B"},
        {"a condition longer than the packet ends it", true,
         [](uint64_t a, uint64_t b) {
             Fields f = dbg::BreakpointFields(Entries{{a}}, true);
             f.bytes[0] = 2; // the count
             f.U64(b).U32(1).U32(1000).U32(0);
             return f;
         },
         "A"},
        {"a count above the entries sent", false,
         [](uint64_t a, uint64_t b) {
             Fields f = dbg::BreakpointFields(Entries{{a}, {b}}, false);
             f.bytes[0] = 3;
             return f;
         },
         "AB"},
        {"an entry cut after its address", false,
         [](uint64_t a, uint64_t b) {
             Fields f = dbg::BreakpointFields(Entries{{a}}, false);
             f.bytes[0] = 2;
             f.U64(b);
             return f;
         },
         "A"},
    };
    std::vector<std::string> tables(rows.size());
    std::atomic<uint64_t> mainAddress{0};
    std::atomic<size_t> sent{0}, seen{0};
    GameHeader_Facts().versionTwo = rows[0].versionTwo;
    dbg::Converse(
        [&](Client& c) {
            const uint64_t a = ScriptAddresses(c).at("main");
            mainAddress = a;
            for (size_t k = 0; k < rows.size(); ++k) {
                while (seen.load() < k) std::this_thread::yield();
                c.Send(9, rows[k].fields(a, a + 8));
                c.Ask(15); // answered once the command has been taken
                ++sent;
            }
            while (seen.load() < rows.size()) std::this_thread::yield();
        },
        [&](const std::function<bool()>& done) {
            while (!done()) {
                Debugger_Update();
                const size_t k = seen.load();
                if (k < sent.load()) {
                    const uint64_t a = mainAddress.load();
                    for (const auto& [name, address] : {std::pair{"A", a}, std::pair{"B", a + 8}})
                        if (Breakpoints_Contains(DebugLink_ResolveCodeAddress(address))) tables[k] += name;
                    Breakpoints_RemoveAll();
                    if (k + 1 < rows.size()) GameHeader_Facts().versionTwo = rows[k + 1].versionTwo;
                    ++seen;
                }
                Debugger_WaitForActivity(1);
            }
        });
    GameHeader_Facts().versionTwo = false;
    for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(tables[k], rows[k].table) << rows[k].name;
}

} // namespace

namespace {

std::vector<uint8_t> g_sent;

void Capture(void*, const uint8_t* bytes, size_t count) { g_sent.assign(bytes, bytes + count); }

// The status answer of the link with the flags, run without a connection.
Answer Status(int32_t flags) {
    Fields packet;
    packet.U32(kDebugTag).U32(44).U32(24).U32(1).U32(0).S32(flags);
    ProcessDebugPacket(packet.bytes.data(), packet.bytes.size(), Capture, nullptr);
    Answer a(g_sent);
    a.pos = 12;
    return a;
}

TEST(DebuggerStatus, SwitchesTheProfilerAndCarriesItsData) {
    DebuggerRequests_Install();
    Profiler_Start(nullptr, 0);
    Status(1); // on
    for (int k = 0; k < 2; ++k) {
        Profiler_FrameBegin();
        Profiler_StepBegin();
        Profiler_StepEnd();
        Profiler_FrameEnd();
    }
    Answer a = Status(0); // the data, then off
    a.U32();               // paused
    a.U32();               // echo
    a.S32();               // average frame rate
    a.U32();               // memory figures
    a.U64();
    a.String();            // captured output
    EXPECT_EQ(a.S32(), 2); // frames
    a.F32();
    a.F32();
    a.F32();
    EXPECT_EQ(a.S32(), 2); // root and the step
    EXPECT_EQ(a.U32(), 0u);
    a.Bytes(16);
    EXPECT_EQ(a.U32(), 600021u);
    EXPECT_EQ(a.U32(), 2u);
    a.Bytes(12);
    EXPECT_EQ(a.U32(), 1u);              // the samples: per frame three words and three per node
    EXPECT_EQ(a.Left(), 2u * 9u * 4u);
    EXPECT_FALSE(a.overrun);
    Profiler_FrameBegin();
    EXPECT_FALSE(Profiler_Active()); // switched off by the second status
    Profiler_Free();
}

// The status answer's memory figures: the memory manager's heap bytes in use, and the bytes of its
// pools: the cells its size classes have handed out and the free cells of the value-cell pool. Each
// row holds some memory while a second status is asked; the figures move by what it holds.
TEST(DebuggerStatus, CarriesTheHeapBytesAndThePoolBytes) {
    DebuggerRequests_Install();
    const auto figures = [] {
        Answer a = Status(0);
        a.U32(); // paused
        a.U32(); // echo
        a.S32(); // average frame rate
        const int64_t heap = a.U32();
        const int64_t pools = static_cast<int64_t>(a.U64());
        EXPECT_FALSE(a.overrun);
        EXPECT_EQ(static_cast<uint64_t>(pools), MemoryManager_PoolBytesInUse() + MemoryManager_CellBytes());
        return std::pair{heap, pools};
    };
    const bool pools = MemoryManager_PoolsEnabled();
    // A value cell taken and given back: the pool has a free cell for the row to take.
    ValueCell_Free(ValueCell_Alloc());
    struct Row {
        const char* name;
        std::function<std::function<void()>()> hold; // holds the memory, and gives the release
        int64_t heap, pools;
    };
    const Row rows[] = {
        {"a thousand 64-byte blocks",
         [] {
             auto blocks = std::make_shared<std::vector<void*>>();
             for (int k = 0; k < 1000; ++k) blocks->push_back(MemoryManager_Alloc(64, __FILE__, __LINE__, false));
             return [blocks] {
                 for (void* b : *blocks) MemoryManager_Free(b);
             };
         },
         pools ? 0 : 64000, pools ? 64000 : 0},
        {"a heap block of 100000 bytes",
         [] {
             void* block = MemoryManager_Alloc(100000, __FILE__, __LINE__, false);
             return [block] { MemoryManager_Free(block); };
         },
         100000, 0},
        {"a value cell",
         [] {
             RValue* cell = ValueCell_Alloc();
             return [cell] { ValueCell_Free(cell); };
         },
         0, pools ? -16 : 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = figures();
        const std::function<void()> release = row.hold();
        const auto during = figures();
        release();
        EXPECT_EQ(during.first - before.first, row.heap);
        EXPECT_EQ(during.second - before.second, row.pools);
    }
    if (pools) {
        EXPECT_GT(figures().second, 0);
    }
}

} // namespace
