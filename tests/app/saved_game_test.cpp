// Saved games: a two-room game saved and loaded through the built-ins, byte-identical round trips,
// the load queue's rules and warnings, and damaged saves that leave the running game as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_variables.h"
#include "engine/app/saved_game.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/ref_string.h"
#include "engine/core/script_array.h"
#include "engine/input/virtual_keys.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/camera.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"
#include "tests/app/saved_game_world.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/frame_driver.h"
#include "tests/support/recording_console.h"

namespace {

using namespace savedgame;

// The bytes of a saved game (alignment 1) with the places of its sections and count fields, found by
// walking the format.
struct SaveMap {
    // One marked four-byte word of a save: a label, its offset from the first byte and, for a
    // count, the number read there. The damage tests overwrite or cut the save at these offsets.
    struct Field {
        std::string name;
        size_t at;
        int32_t value;
    };
    std::vector<Field> counts;   // every count field, in file order
    std::vector<Field> sections; // every section start (value unused)
    std::vector<size_t> texts;   // the position of every string's terminator
};

// Walks a save once from start to end with `at` as its cursor: each method expects it on the first
// byte of its part and leaves it just past the last. Payloads are stepped over by size, so a
// change to the saved layout needs the same change here. No padding is skipped, which is why only
// saves of alignment 1 can be walked.
class Walker {
public:
    // Holds a reference, so the bytes must outlive the walker.
    explicit Walker(const std::vector<uint8_t>& bytes) : b(bytes) {}

    // Meant to run once per walker, as neither the cursor nor the map is reset. Tests rely on the
    // section order: index 1 is the globals and the last one is the virtual keys.
    SaveMap Walk() {
        Section("game state");
        at += 8 * 4;
        Text();
        at += 2 * 4;
        Text();
        at += 8 + 4;
        Text();
        at += 3 * 4;
        Section("globals");
        for (int32_t k = Count("global count"); k > 0; --k) Value();
        // Count moves the cursor past its own field before the sum is made, because C++17
        // evaluates the right side of += first. With 3 marks the cursor moves 4 bytes for the
        // count and then 12 more.
        at += 4 * static_cast<size_t>(Count("global mark count"));
        Section("cameras");
        // Each slot starts with a word that is zero for an empty slot, with nothing after it;
        // otherwise 112 words (448 bytes) follow.
        for (int32_t k = Count("camera count"); k > 0; --k)
            if (S32() != 0) at += (1 + 96 + 9 + 1 + 3 + 2) * 4;
        Section("rooms");
        // Kept in a variable because two more words stand between the count and the first room
        // slot.
        const int32_t rooms = Count("room count");
        at += 2 * 4;
        for (int32_t k = 0; k < rooms; ++k)
            if (S32() != 0) Room();
        Section("virtual keys");
        at += 4;
        at += 44 * static_cast<size_t>(Count("virtual key count"));
        // A wrong size above usually shows up here, or as an out_of_range exception from b.at when
        // the cursor runs past the end.
        EXPECT_EQ(at, b.size()) << "the walk ends where the save does";
        return map;
    }

private:
    // Checks the last of the four bytes with at(), so a short save throws instead of being read
    // past its end, then steps back three to the first byte.
    int32_t S32() {
        int32_t v = 0;
        std::memcpy(&v, &b.at(at + 3) - 3, 4);
        at += 4;
        return v;
    }
    // The offset is taken before the read, so it points at the count itself and not at what it
    // counts.
    int32_t Count(const char* name) {
        const size_t from = at;
        const int32_t v = S32();
        map.counts.push_back({name, from, v});
        return v;
    }
    void Section(const char* name) { map.sections.push_back({name, at, 0}); }
    // Steps over a zero-terminated string. For "ab" at offset 20 it records 22, the terminator,
    // and leaves the cursor at 23.
    void Text() {
        while (b.at(at) != 0) ++at;
        map.texts.push_back(at);
        ++at;
    }
    // Steps over one value: a kind word, masked so that other bits in it do not matter, then a
    // payload whose size depends on the kind. Arrays recurse, so the length of a nested array
    // lands among the counts too. Kinds under default have no payload.
    void Value() {
        switch (static_cast<uint32_t>(S32()) & kKindMask) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_PTR:
        case VALUE_INT64: at += 8; break;
        case VALUE_STRING: Text(); break;
        case VALUE_ARRAY:
            for (int32_t k = Count("array length"); k > 0; --k) Value();
            break;
        case VALUE_INT32: at += 4; break;
        default: break;
        }
    }
    void Room() {
        Text();
        at += 6 * 4;
        Text();
        // 104 + 1 + 136 = 241 words, or 964 bytes, of fixed size whatever the room holds.
        at += (8 * 13 + 1 + 8 * 17) * 4;
        at += 14 * 4 * static_cast<size_t>(Count("tile count"));
        for (int32_t k = Count("layer count"); k > 0; --k) Layer();
        for (const char* list : {"active instance count", "deactivated instance count"})
            for (int32_t k = Count(list); k > 0; --k) Instance();
    }
    // Four lists close a layer: backgrounds, tilemaps, sprites, tiles. Tilemaps vary in size and
    // are walked one by one; the others are skipped as count times a fixed size.
    void Layer() {
        at += 4;
        Text();
        at += 10 * 4;
        at += 13 * 4 * static_cast<size_t>(Count("background element count"));
        for (int32_t k = Count("tilemap count"); k > 0; --k) {
            at += 4;
            Text();
            at += 2 * 4;
            // Multiplied in 64 bits so that two large sides cannot overflow. The data is one word
            // longer than the cell count: a 2 x 3 map is stepped over as 4 + 4 * 7 = 32 bytes.
            const int64_t cells = int64_t{Count("tilemap width")} * Count("tilemap height");
            at += 4 + 4 * static_cast<size_t>(cells + 1);
        }
        at += 10 * 4 * static_cast<size_t>(Count("sprite element count"));
        at += 13 * 4 * static_cast<size_t>(Count("tile element count"));
    }
    // The word after the first 43 tells whether a block of 13 more words is present. Each variable
    // then has a word of its own ahead of its value, which the globals do not have.
    void Instance() {
        at += 43 * 4;
        if (S32() != 0) at += 13 * 4;
        at += 4;
        for (int32_t k = Count("instance variable count"); k > 0; --k) {
            at += 4;
            Value();
        }
    }

    const std::vector<uint8_t>& b;
    size_t at = 0;
    SaveMap map;
};

// "" when the saves are the same bytes; else where they first differ (and in which section).
std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a == b) return "";
    // When one save is the beginning of the other, this ends at the shorter one's length.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::string section = "?";
    // Only the second save is walked, so callers pass the one known to be well formed as `b`.
    const SaveMap map = Walker(b).Walk();
    // Sections are in file order, so the last one starting at or before the difference is the one
    // that holds it.
    for (const SaveMap::Field& f : map.sections)
        if (f.at <= at) section = f.name;
    for (const SaveMap::Field& f : map.counts)
        if (f.at <= at) section += ", after the " + f.name + " at " + std::to_string(f.at);
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(at) + " in " + section;
}

// Overwrites four bytes in place, leaving the size and all later offsets as they were; at() throws
// when the word does not fit.
void PutS32(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(&bytes.at(at + 3) - 3, &v, 4); }

// Tests tell instances apart by their x, such as 10 and 20 in rm_keep and 30 in rm_play. The exact
// comparison works because small whole numbers are exact in a float. Deactivated instances are not
// searched.
CInstance* InstanceAt(float x) {
    for (PLObjectBase* i : Room_ActiveSnapshot())
        if (static_cast<CInstance*>(i)->x == x) return static_cast<CInstance*>(i);
    return nullptr;
}

// Releases what the slot held before copying over it. The caller still owns `value` and frees it
// itself.
void SetValue(PLObjectBase* holder, int32_t id, const RValue& value) {
    RValue* cell = holder->FindOrAddSlot(id);
    cell->Free();
    RValue_Copy(cell, &value);
}

// A missing caption and one without text both read as "".
std::string Caption(GameCaption which) {
    const RefString* caption = Game_GetCaption(which);
    return caption && caption->text ? caption->text : "";
}

// Gives each test a freshly started game and puts back the global state that the tests change:
// load queue, status, captions and virtual keys.
class SavedGame : public SaveAreaFixture {
protected:
    void SetUp() override {
        SaveAreaFixture::SetUp();
        std::string error;
        ASSERT_TRUE(LoadGame(&error)) << error;
        Run_Start();
        // Drops the events logged while the game started, so tests see only what they cause.
        g_log.clear();
    }
    void TearDown() override {
        // Goes first because a queued buffer load reads its buffer only when the queue is
        // processed, and the buffers are freed next.
        Game_ClearLoadQueue();
        for (int32_t index : m_buffers) Buffer_Free(index);
        EndGame();
        Game_Status() = GameStatus{};
        for (GameCaption c : {GameCaption::Score, GameCaption::Lives, GameCaption::Health}) Game_SetCaption(c, nullptr);
        IO_FreeVirtualKeys();
        SaveAreaFixture::TearDown();
    }

    // Runs a built-in by its script name with no calling instance. The argument pointers lead into
    // the caller's initializer list, which lives until the full call expression ends.
    static ScriptValue Call(const char* name, std::initializer_list<ScriptValue> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<RValue*> pointers;
        for (const ScriptValue& v : args) pointers.push_back(const_cast<RValue*>(&v.Raw()));
        ScriptValue out;
        Builtin_CallByIndex(nullptr, nullptr, out.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
        return out;
    }

    // Remembers the buffer so that TearDown frees it, even when a failed ASSERT ends the test
    // early.
    int32_t NewBuffer() {
        const int32_t index = Buffer_Create(1024, eBuffer_Grow, 1);
        m_buffers.push_back(index);
        return index;
    }
    int32_t BufferOf(const std::vector<uint8_t>& bytes) {
        const int32_t index = NewBuffer();
        IBuffer* buffer = Buffer_Get(index);
        buffer->Resize(static_cast<int32_t>(bytes.size()));
        // An empty save is a real case (the cut at offset 0), and an empty vector's data() may be
        // null, which memcpy must not be given.
        if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
        buffer->usedSize = static_cast<int32_t>(bytes.size());
        return index;
    }
    // The running game as a saved game's bytes.
    static std::vector<uint8_t> Snapshot() {
        IBuffer out(1024, eBuffer_Grow, 1);
        EXPECT_TRUE(Game_SaveBuffer(&out));
        // Takes the bytes up to the write position, not the whole allocation, which starts at
        // 1024.
        return {out.data, out.data + out.position};
    }

    // A state to save: rm_keep visited and kept with a variable on obj_a, then rm_play current with
    // obj_a moved and a deactivated obj_b made, the status, globals, a camera and a virtual key set.
    void MakeSavedState() {
        CInstance* a = InstanceAt(10);
        ASSERT_NE(a, nullptr);
        RefDynamicArrayOfRValue* array = Array_Create();
        array->Grow(2);
        array->items[0] = RValue_MakeReal(4);
        RValue_InitString(&array->items[1], "four");
        RValue value;
        value.arr = array;
        value.flags = 0;
        value.kind = VALUE_ARRAY;
        SetValue(a, kName, value);
        // Gives up this function's own hold on the array; the slot has its copy.
        value.Free();
        Command_RoomGoto(kPlayRoom);
        // The room change only takes effect during a frame, so a step is needed before rm_play can
        // be checked.
        driver.Step();
        ASSERT_EQ(Room_GetCurrentIndex(), kPlayRoom);
        CInstance* played = InstanceAt(30);
        ASSERT_NE(played, nullptr);
        played->x = 77;
        // x was written directly, so the bounds have to be marked as out of date by hand.
        played->flags |= kInstanceFlagBoundsStale;
        Room_GetCurrent()->views[1].viewX = 1e10f; // saved as a whole number: beyond their range
        Call("instance_create_depth", {200, 200, 0, kObjB});
        Call("instance_deactivate_object", {kObjB});
        // Applies the deactivation now; the count below depends on it.
        Run_ProcessPendingChanges();
        ASSERT_EQ(InstanceList_Count(InstanceListKind::RoomDeactivated), 1);
        played->alarm[3] = 9;
        ScriptValue coins(12), name("ann");
        SetValue(Variable_GetGlobalObject(), kCoins, coins.Raw());
        SetValue(Variable_GetGlobalObject(), kName, name.Raw());
        Game_Status().score = 11;
        Game_Status().lives = 3;
        Game_Status().health = 42.5;
        RefString* caption = RefString::Create("Points: ");
        Game_SetCaption(GameCaption::Score, caption);
        // Drops the creating reference, leaving the caption to the game.
        RefString_Release(caption);
        CCamera* camera = CameraManager().CreateCamera();
        camera->SetViewX(123);
        // The id, not the pointer, is kept: the camera is freed in ChangeEverything and found
        // again under the same id after a load.
        m_camera = camera->GetID();
        IO_CreateVirtualKeys();
        IO_AddVirtualKey()->key = 65;
    }

    // Everything MakeSavedState set, changed: rm_keep current again (rm_play's state gone), other
    // values everywhere.
    void ChangeEverything() {
        // Needs the camera and the virtual key to exist, so it runs after MakeSavedState, and a
        // second time only after a load has brought both back.
        Command_RoomGoto(kKeepRoom);
        driver.Step();
        ASSERT_EQ(Room_GetCurrentIndex(), kKeepRoom);
        ScriptValue zero(0);
        SetValue(Variable_GetGlobalObject(), kCoins, zero.Raw());
        Game_Status().score = 99;
        Game_Status().lives = 0;
        Game_SetCaption(GameCaption::Score, nullptr);
        CameraManager().FreeById(m_camera);
        IO_DeleteVirtualKey(0);
    }

    FrameDriver driver;
    int32_t m_camera = -1;

private:
    std::vector<int32_t> m_buffers;
};

TEST_F(SavedGame, ATwoRoomGameComesBackWithoutEvents) {
    MakeSavedState();
    const int32_t index = NewBuffer();
    EXPECT_TRUE(Call("game_save_buffer", {index}).Real() != 0);
    ChangeEverything();
    // The room change in ChangeEverything logs events of its own, which would hide whether the
    // load fires any.
    g_log.clear();

    EXPECT_TRUE(Call("game_load_buffer", {index}).Real() != 0);
    EXPECT_EQ(Room_GetCurrentIndex(), kKeepRoom) << "nothing changes until the next frame";
    driver.Step();

    EXPECT_EQ(g_log, std::vector<std::string>{}) << "no create or room-start events";
    EXPECT_EQ(Room_GetCurrentIndex(), kPlayRoom);
    CInstance* played = InstanceAt(77);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(Instance_GetObjectIndex(played), kObjA);
    EXPECT_EQ(played->alarm[3], 9);
    EXPECT_EQ(Room_ActiveSnapshot().size(), 1u);
    // The instance must also be reachable through its saved id, not just stand in the room's list.
    EXPECT_EQ(CInstance_Find(played->id), played);
    ASSERT_EQ(InstanceList_Count(InstanceListKind::RoomDeactivated), 1);
    const auto* asleep = static_cast<CInstance*>(InstanceList_At(InstanceListKind::RoomDeactivated, 0));
    EXPECT_EQ(Instance_GetObjectIndex(asleep), kObjB);
    EXPECT_EQ(asleep->x, 200);
    EXPECT_EQ(CInstance_Find(asleep->id), asleep);

    // The persistent room is kept with its instances and their variables; the never-visited room
    // is an empty slot.
    ASSERT_EQ(Room_StateCount(), 3);
    const CRoom* keep = Room_State(kKeepRoom);
    ASSERT_NE(keep, nullptr);
    ASSERT_EQ(keep->kept.size(), 2u);
    EXPECT_EQ(keep->kept[0]->x, 10);
    EXPECT_EQ(keep->kept[1]->x, 20);
    const RValue* kept = keep->kept[0]->FindSlot(kName);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->Kind(), VALUE_ARRAY);
    ASSERT_EQ(Array_GetLength(kept->arr), 2);
    EXPECT_EQ(kept->arr->items[0].real, 4);
    EXPECT_STREQ(RValue_GetCString(&kept->arr->items[1]), "four");
    EXPECT_EQ(keep->layerCount, 2);
    EXPECT_EQ(Room_State(kNeverRoom), nullptr);
    // 1e10 does not fit in 32 bits and comes back as -2147483648.
    EXPECT_EQ(Room_GetCurrent()->views[1].viewX, static_cast<float>(INT32_MIN));

    PLObjectBase* global = Variable_GetGlobalObject();
    EXPECT_EQ(RValue_ToReal(global->FindSlot(kCoins)), 12);
    EXPECT_STREQ(RValue_GetCString(global->FindSlot(kName)), "ann");
    EXPECT_EQ(Game_Status().score, 11);
    EXPECT_EQ(Game_Status().lives, 3);
    EXPECT_EQ(Game_Status().health, 42.5);
    EXPECT_EQ(Caption(GameCaption::Score), "Points: ");
    CCamera* camera = CameraManager().Find(m_camera);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetViewX(), 123);
    ASSERT_NE(IO_GetVirtualKey(0), nullptr);
    EXPECT_EQ(IO_GetVirtualKey(0)->key, 65);

    // Back in the kept room its instances are live again, without their create events.
    Command_RoomGoto(kKeepRoom);
    driver.Step();
    EXPECT_EQ(Room_ActiveSnapshot().size(), 2u);
    // Other events may be logged on entering the room; only create events are ruled out.
    for (const std::string& line : g_log) EXPECT_EQ(line.find("@create"), std::string::npos) << line;
}

// game_save's file, loaded by game_load and written again by game_save_buffer, gives the same bytes:
// at alignment 1 and, through the buffers, at alignment 8.
TEST_F(SavedGame, ASavedFileLoadsBackByteIdentical) {
    MakeSavedState();
    EXPECT_TRUE(Call("game_save", {"slot.sav"}).Real() != 0);
    const std::string file = Get(save + "slot.sav");
    ASSERT_NE(file, "<missing>");
    ChangeEverything();
    EXPECT_TRUE(Call("game_load", {"slot.sav"}).Real() != 0);
    // Processes the queue without running a frame, so no game step can change the state between
    // the load and the comparison.
    Game_ProcessLoadQueue();
    EXPECT_EQ(Difference(Snapshot(), std::vector<uint8_t>(file.begin(), file.end())), "");

    const int32_t aligned = Buffer_Create(64, eBuffer_Grow, 8);
    EXPECT_TRUE(Call("game_save_buffer", {aligned}).Real() != 0);
    // Taken at alignment 1 rather than from the aligned buffer, because Difference can walk only
    // that form.
    const std::vector<uint8_t> before = Snapshot();
    ChangeEverything();
    EXPECT_TRUE(Call("game_load_buffer", {aligned}).Real() != 0);
    Game_ProcessLoadQueue();
    EXPECT_EQ(Difference(Snapshot(), before), "");
    // Created without NewBuffer, so TearDown does not know about it.
    Buffer_Free(aligned);
}

// An instance whose saved depth is not its layer's (a damaged or hand-made save) takes the layer's
// depth when the room's layers are built, and then stands in the active list where that depth puts
// it: the list stays in depth order, and the loaded game saves to bytes that load back the same.
TEST_F(SavedGame, AnInstanceLoadedWithAnotherDepthThanItsLayersStandsByItsLayersDepth) {
    Call("instance_create_layer", {40, 40, 2, kObjB});
    CInstance* ground = InstanceAt(40);
    ASSERT_NE(ground, nullptr);
    ASSERT_EQ(ground->depth, 100);
    // Written straight to the field: the layer still has depth 100 while the save carries -50.
    ground->depth = -50;
    const int32_t index = NewBuffer();
    ASSERT_TRUE(Call("game_save_buffer", {index}).Real() != 0);

    ASSERT_TRUE(Call("game_load_buffer", {index}).Real() != 0);
    Game_ProcessLoadQueue();
    std::vector<float> depths;
    for (PLObjectBase* i : Room_ActiveSnapshot()) depths.push_back(static_cast<CInstance*>(i)->depth);
    // A loader that kept the saved depth would show -50 here.
    EXPECT_EQ(depths, (std::vector<float>{0, 0, 100}));
    const std::vector<uint8_t> loaded = Snapshot();
    ASSERT_TRUE(Call("game_load_buffer", {BufferOf(loaded)}).Real() != 0);
    Game_ProcessLoadQueue();
    EXPECT_EQ(Difference(Snapshot(), loaded), "");
}

TEST_F(SavedGame, TheLoadQueueTakesOneLoadAndReadsFromTheBufferStart) {
    MakeSavedState();
    EXPECT_TRUE(Call("game_save", {"first.sav"}).Real() != 0);
    // Holds score 11, while second.sav is written with 500, so the comparison below tells which
    // file was loaded.
    const std::vector<uint8_t> first = Snapshot();
    Game_Status().score = 500;
    EXPECT_TRUE(Call("game_save", {"second.sav"}).Real() != 0);
    ChangeEverything();

    CapturingConsole console;
    EXPECT_TRUE(Call("game_load", {"first.sav"}).Real() != 0);
    EXPECT_FALSE(Call("game_load", {"second.sav"}).Real() != 0);
    // The buffer is empty, yet the warning is the one for a queued load: the queue is checked
    // before the contents.
    EXPECT_FALSE(Call("game_load_buffer", {NewBuffer()}).Real() != 0);
    Game_ProcessLoadQueue();
    EXPECT_EQ(Difference(Snapshot(), first), "") << "the first queued file was loaded";
    EXPECT_FALSE(Game_IsLoadQueued());
    EXPECT_FALSE(Call("game_load_buffer", {777}).Real() != 0);
    EXPECT_FALSE(Call("game_load", {"missing.sav"}).Real() != 0);
    EXPECT_FALSE(Call("game_load", {ScriptValue()}).Real() != 0);
    // One line for each refused call, in call order; the accepted load and its processing print
    // nothing.
    EXPECT_EQ(console.pieces, (std::vector<std::string>{
                                  "WARNING: Load game being ignored due to load game already queued\n",
                                  "WARNING: Load game being ignored due to load game already queued\n",
                                  "WARNING: No buffer available for 777\n",
                                  "WARNING: Game load failed, " + save + "missing.sav not found\n",
                                  "WARNING: Game load failed, null filename passed\n",
                              }));

    // A buffer whose position is at its end is read from its start.
    const int32_t index = NewBuffer();
    EXPECT_TRUE(Call("game_save_buffer", {index}).Real() != 0);
    ASSERT_GT(Buffer_Get(index)->position, 0);
    ChangeEverything();
    EXPECT_TRUE(Call("game_load_buffer", {index}).Real() != 0);
    Game_ProcessLoadQueue();
    EXPECT_EQ(Difference(Snapshot(), first), "");
}

// A save and a load of the same name in one step: the file is whole before the load is queued.
TEST_F(SavedGame, SaveThenLoadInOneStepRestoresAtTheNextFrame) {
    MakeSavedState();
    const std::vector<uint8_t> saved = Snapshot();
    EXPECT_TRUE(Call("game_save", {"same.sav"}).Real() != 0);
    Game_Status().score = 1;
    EXPECT_TRUE(Call("game_load", {"same.sav"}).Real() != 0);
    // Queuing alone changes nothing; the saved score returns once the queue is processed.
    EXPECT_EQ(Game_Status().score, 1);
    Game_ProcessLoadQueue();
    EXPECT_EQ(Difference(Snapshot(), saved), "");
}

// Damaged saves, refused both when queued and, when the buffer is spoilt after it was queued, at the
// load: the running game stays exactly as it was (its saved form is the same bytes), a warning says why.
TEST_F(SavedGame, DamagedSavesLeaveTheGameAsItWas) {
    MakeSavedState();
    const std::vector<uint8_t> good = Snapshot();
    const SaveMap map = Walker(good).Walk();
    ChangeEverything();
    const std::vector<uint8_t> running = Snapshot();
    // If the two were equal, a damaged save that loaded anyway would go unnoticed.
    ASSERT_NE(running, good);

    struct Row {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Row> rows;
    for (const SaveMap::Field& f : map.counts) {
        // The largest value, a negative one and one that is merely far too big: a count of 2
        // becomes 65538.
        for (int32_t value : {INT32_MAX, -1, f.value + 0x10000}) {
            std::vector<uint8_t> bytes = good;
            PutS32(bytes, f.at, value);
            rows.push_back({f.name + " at " + std::to_string(f.at) + " set to " + std::to_string(value), bytes});
        }
    }
    for (const SaveMap::Field& f : map.counts) {
        if (f.name != "global count" && f.name != "room count") continue;
        std::vector<uint8_t> bytes = good;
        // Just one too many, so the value itself looks plausible, unlike those above.
        PutS32(bytes, f.at, f.value + 1);
        rows.push_back({f.name + " one more", bytes});
    }
    std::vector<size_t> cuts;
    for (const SaveMap::Field& f : map.sections) cuts.push_back(f.at);
    // Two bytes in, so the count field itself is cut in half.
    for (const SaveMap::Field& f : map.counts) cuts.push_back(f.at + 2);
    // Keeps the string's characters but loses its terminator.
    for (size_t t : map.texts) cuts.push_back(t);
    cuts.push_back(good.size() - 1);
    for (size_t cut : cuts)
        rows.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});
    {
        std::vector<uint8_t> bytes = good;
        PutS32(bytes, 0, 851);
        rows.push_back({"version 851", bytes});
        bytes = good;
        // The section's first word, which stands ahead of the key count.
        PutS32(bytes, map.sections.back().at, 853);
        rows.push_back({"virtual keys without their mark", bytes});
        // Loads read from the start of the buffer, so eight zero bytes are met where the save
        // should begin.
        bytes = std::vector<uint8_t>(8, 0);
        bytes.insert(bytes.end(), good.begin(), good.end());
        rows.push_back({"the save at buffer position 8", bytes});
        bytes = good;
        // The word at offset 8 is the index of the current room, and the slot of kNeverRoom holds
        // no room.
        PutS32(bytes, 8, kNeverRoom);
        rows.push_back({"the current room is an empty slot", bytes});
    }

    const int32_t queued = NewBuffer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CapturingConsole console;
        const int32_t index = BufferOf(row.bytes);
        EXPECT_FALSE(Call("game_load_buffer", {index}).Real() != 0);
        EXPECT_FALSE(Game_IsLoadQueued());
        // Spoilt after it was queued.
        IBuffer* buffer = Buffer_Get(queued);
        // Refilled with the good save for each row, since only a save that passes the first check
        // gets queued; the damaged bytes then replace it.
        buffer->Resize(static_cast<int32_t>(good.size()));
        std::memcpy(buffer->data, good.data(), good.size());
        ASSERT_TRUE(Call("game_load_buffer", {queued}).Real() != 0);
        buffer->Resize(static_cast<int32_t>(row.bytes.size()));
        if (!row.bytes.empty()) std::memcpy(buffer->data, row.bytes.data(), row.bytes.size());
        Game_ProcessLoadQueue();
        EXPECT_EQ(Difference(Snapshot(), running), "");
        // One warning from the refused call and one from the failed load.
        ASSERT_EQ(console.pieces.size(), 2u);
        for (const std::string& line : console.pieces) EXPECT_EQ(line.rfind("WARNING: Game load failed, ", 0), 0u) << line;
        Buffer_Free(index);
    }

    // The undamaged save still loads.
    EXPECT_TRUE(Call("game_load_buffer", {BufferOf(good)}).Real() != 0);
    Game_ProcessLoadQueue();
    EXPECT_EQ(Difference(Snapshot(), good), "");
}

TEST_F(SavedGame, AGameWithOtherGlobalsIsRefusedByTheGlobals) {
    std::vector<uint8_t> bytes = Snapshot();
    const SaveMap map = Walker(bytes).Walk();
    // The globals section opens with its count, so this offset is the count field.
    const size_t at = map.sections[1].at;
    PutS32(bytes, at, 3);
    std::string why;
    IBuffer buffer(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
    std::memcpy(buffer.data, bytes.data(), bytes.size());
    // Calls the check directly, without the queue, to get the reason as text.
    EXPECT_FALSE(Game_CheckSave(&buffer, &why));
    EXPECT_EQ(why, "Save game format has changed");
}

} // namespace
