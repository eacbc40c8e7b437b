// A game running frames with the collector on and its thread freeing what the sweeps find dead: an
// instance's step event keeps a chain of structs (each with a string and an array) reachable from the
// instance and drops the older links and more garbage every frame, while the frame loop's collector
// step marks, sweeps and hands batches to the thread. Nothing reachable may be freed or changed.
// (The thread sanitizer run selects these tests by their suite name.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/gc_thread.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "engine/world/room.h"
#include "tests/support/frame_driver.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

constexpr int kKeptLinks = 16;     // links of the chain kept reachable
constexpr int kGarbagePerStep = 8; // structs and arrays dropped at once every step
constexpr int kItems = 4;          // items of each link's array

struct Fields {
    int32_t keep, tag, name, next, items;
};
Fields g_fields{};
int g_step = 0; // steps run so far; each step's new link carries it as its tag

std::string NameOf(int tag) { return "link " + std::to_string(tag); }

// Stores a value into a property the way compiled code does (the holder on the root stack, so the
// write barrier sees the store).
void Store(PLObjectBase* holder, int32_t id, const RValue& value) {
    RValue* cell = holder->FindOrAddSlot(id);
    RValue_FreeToUndefined(cell);
    GCRootScope root(holder);
    RValue_Copy(cell, &value);
}

// A link: {tag, name: "link <tag>", items: [tag, "link <tag>", tag + 1, "link <tag>"], next}.
PLObjectBase* NewLink(int tag) {
    PLObjectBase* link = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    Store(link, g_fields.tag, RValue_MakeReal(tag));
    RValue name = RValue_MakeUndefined();
    RValue_SetString(&name, NameOf(tag).c_str());
    Store(link, g_fields.name, name);
    RValue items = RValue_MakeUndefined();
    items.kind = VALUE_ARRAY;
    items.arr = Array_Create();
    items.arr->Grow(kItems);
    {
        GCRootScope root(items.arr);
        for (int k = 0; k < kItems; ++k) {
            const RValue real = RValue_MakeReal(tag + k / 2);
            RValue_Copy(&items.arr->items[k], k % 2 == 0 ? &real : &name);
        }
    }
    Store(link, g_fields.items, items);
    RValue_FreeToUndefined(&items);
    RValue_FreeToUndefined(&name);
    return link;
}

// The step event: a new link heads the chain kept by the instance, the link past the kept length is
// cut off (the rest becomes garbage), and more garbage is made and dropped.
RValue& Step(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    const int tag = ++g_step;
    PLObjectBase* head = NewLink(tag);
    if (RValue* old = self->PeekSlot(g_fields.keep); old && old->Kind() == VALUE_OBJECT) Store(head, g_fields.next, *old);
    Store(self, g_fields.keep, RValue_MakeObject(head));
    PLObjectBase* last = head;
    for (int k = 1; k < kKeptLinks && last; ++k) {
        RValue* next = last->PeekSlot(g_fields.next);
        last = next && next->Kind() == VALUE_OBJECT ? next->obj : nullptr;
    }
    if (last)
        if (RValue* cut = last->PeekSlot(g_fields.next)) RValue_FreeToUndefined(cut);
    for (int k = 0; k < kGarbagePerStep; ++k) {
        PLObjectBase* garbage = NewLink(-k);
        Store(garbage, g_fields.next, RValue_MakeObject(head)); // garbage may point at live objects
    }
    return result;
}

NameIdRef r_step{"step_code", 0};
ScriptTableEntry g_scripts[] = {{"step_code", Step, &r_step}};
NameIdRef v_keep{"keep", 100000};
NameIdRef* g_variables[] = {&v_keep, nullptr};
NameIdRef* g_functions[] = {nullptr};
ScriptStackFrame* g_stack = nullptr;

GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 1, 1, 1, g_variables, g_functions, g_scripts, &g_stack};
    return link;
}

gamedata::GameDataContents KeeperGame() {
    gamedata::GameDataContents g;
    g.header.roomOrder = {0};
    g.variables = {"keep"};
    g.codeNames = {"step_code"};
    gamedata::ObjectDef keeper;
    keeper.name = "obj_keeper";
    keeper.events = {{3, 0, 0}};
    g.objects = {keeper};
    gamedata::RoomDef room;
    room.name = "rm_keep";
    room.speed = 60;
    room.instances = {{0, 0, 0}};
    g.rooms = {room};
    return g;
}

class CollectorThreadFrames : public ::testing::Test {
protected:
    void SetUp() override {
        m_enabled = GCEnabled;
        m_threaded = GCMultithreaded;
        m_budget = GCTargetFrameTime;
        GC_StopThread(); // the load below must be what starts it
        GCEnabled = true;
        GCMultithreaded = true;
        g_step = 0;
        GameCodeLink_SetFillFunction(Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(KeeperGame());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        g_fields = {v_keep.id, Code_Variable_FindAllocSlot("link_tag"), Code_Variable_FindAllocSlot("link_name"),
                    Code_Variable_FindAllocSlot("link_next"), Code_Variable_FindAllocSlot("link_items")};
    }
    void TearDown() override {
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        GC_StopThread();
        GC_RunDecrefList();
        GCEnabled = m_enabled;
        GCMultithreaded = m_threaded;
        GCTargetFrameTime = m_budget;
    }

    // Walks the chain from the instance: the newest kKeptLinks links (fewer in the first steps), tags
    // counting down from the last step, each with its name and items intact. Empty when all is well.
    static std::string CheckChain(PLObjectBase* keeper) {
        RValue* cell = keeper->PeekSlot(g_fields.keep);
        if (!cell || cell->Kind() != VALUE_OBJECT) return "the instance keeps no chain";
        const int expected = g_step < kKeptLinks ? g_step : kKeptLinks;
        PLObjectBase* link = cell->obj;
        int count = 0;
        for (; link; ++count) {
            const int tag = g_step - count;
            const std::string at = "link " + std::to_string(count) + ": ";
            if (link->tableSlot < 0 || GCObjectTable::Get(link->tableSlot) != link) return at + "no longer registered";
            RValue* t = link->PeekSlot(g_fields.tag);
            if (!t || t->Kind() != VALUE_REAL || t->real != tag) return at + "wrong tag";
            RValue* n = link->PeekSlot(g_fields.name);
            const char* name = n ? RValue_GetCString(n) : nullptr;
            if (!name || name != NameOf(tag)) return at + "wrong name";
            RValue* items = link->PeekSlot(g_fields.items);
            if (!items || items->Kind() != VALUE_ARRAY || !items->arr || items->arr->length != kItems)
                return at + "wrong items";
            for (int k = 0; k < kItems; ++k) {
                const RValue& item = items->arr->items[k];
                const bool ok = k % 2 == 0 ? item.Kind() == VALUE_REAL && item.real == tag + k / 2
                                           : RValue_GetCString(&item) && RValue_GetCString(&item) == NameOf(tag);
                if (!ok) return at + "item " + std::to_string(k) + " changed";
            }
            RValue* next = link->PeekSlot(g_fields.next);
            link = next && next->Kind() == VALUE_OBJECT ? next->obj : nullptr;
            if (count > kKeptLinks) return "the chain was not cut";
        }
        return count == expected ? "" : "the chain holds " + std::to_string(count) + " links";
    }

    FrameDriver driver;

private:
    bool m_enabled = false;
    bool m_threaded = true;
    int64_t m_budget = 100;
};

TEST_F(CollectorThreadFrames, ReachableObjectsSurviveFramesWhileTheThreadFrees) {
    ASSERT_TRUE(GC_ThreadRunning()) << "loading the game with the collector on starts its thread";
    Run_Start();
    auto* keeper = static_cast<CInstance*>(Instance_FindFirst(nullptr, nullptr, 0));
    ASSERT_NE(keeper, nullptr);
    // Marking under no budget (a few entries per step), the usual budget, and whole collections.
    for (const int64_t budget : {int64_t{0}, int64_t{100}, int64_t{1} << 40}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        GCTargetFrameTime = budget;
        const uint32_t batchesBefore = GC_DoneCount();
        for (int frame = 0; frame < 120; ++frame) {
            ASSERT_EQ(driver.Step(1), 1);
            const std::string problem = CheckChain(keeper);
            ASSERT_EQ(problem, "") << "after step " << g_step;
        }
        GC_WaitForThread();
        EXPECT_GT(GC_DoneCount(), batchesBefore) << "the thread freed no batch";
    }
    // A full collection at the end keeps the chain too.
    GC_CollectAll();
    EXPECT_EQ(CheckChain(keeper), "");
}

} // namespace
