// Asynchronous buffer saves and loads and buffer groups, through the built-in table, with the request
// queue drained by a fake event performer and files in a temporary save area.
#include "engine/library/buffer_async.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/code/builtin_table.h"
#include "engine/library/buffer_builtins.h"
#include "engine/library/ds_engine.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/library/async_events_support.h"
#include "tests/library/builtin_call_support.h"
#include "tests/storage/save_area_fixture.h"

namespace {

namespace fs = std::filesystem;
using asyncevents::g_performed;
using builtincall::Arg;

// The tests run buffer saves and loads that are queued by built-ins and carried out when the test
// drains the request queue. A call outside a group returns a request id; calls between group begin
// and group end return -1, and the end returns one id for them all. Draining performs the file
// work and hands a single event per request to the fake performer, whose record the tests read.
// Buffers, the open group, the queue and the built-in table are global, so the fixture resets them
// around each test.
class BufferAsync : public SaveAreaFixture {
protected:
    // The save area comes first because it provides the folders. The performer is installed last,
    // over a queue and tables that are already empty.
    void SetUp() override {
        SaveAreaFixture::SetUp();
        DS_FreeAll();
        Buffer_FreeAll();
        BufferAsync_Reset();
        Code_Function_FreeAll();
        Buffer_RegisterBuiltins();
        events = new asyncevents::FakePerformerScope();
    }
    // The pending group is reset before the buffers are freed, because its loads still hold
    // references to them. The save area goes last, after everything that may use its files.
    void TearDown() override {
        delete events;
        BufferAsync_Reset();
        Code_Function_FreeAll();
        Buffer_FreeAll();
        DS_FreeAll();
        SaveAreaFixture::TearDown();
    }
    // A result that is not a real becomes -12345, which cannot be confused with the -1 of a
    // refusal or with a request id.
    static double Num(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned r = builtincall::CallArgs(name, args);
        return r.v.Kind() == VALUE_REAL ? r.v.real : -12345.0;
    }
    static std::string Err(const char* name, std::initializer_list<Arg> args) {
        return builtincall::ErrorOfArgs(name, args);
    }
    // A buffer of `size` bytes 0, 1, 2, ... (fixed kind).
    static int32_t Counting(int32_t size) {
        const int32_t index = Buffer_Create(size, eBuffer_Fixed, 1);
        IBuffer* b = Buffer_Get(index);
        // The cast wraps, so byte 256 would be 0 again; the tests stay far below that, and each
        // byte equals its offset.
        for (int32_t i = 0; i < size; ++i) b->data[i] = static_cast<uint8_t>(i);
        return index;
    }
    // True when the event's map has the id and status (and error 0).
    static bool Reports(const asyncevents::Performed& event, double id, int status) {
        // Map numbers are written with a decimal, so id 3 with status 1 is looked for as "id": 3.0
        // and "status": 1.0.
        return event.subtype == kAsyncSaveLoad &&
               event.text.find("\"id\": " + std::to_string(static_cast<int>(id)) + ".0") != std::string::npos &&
               event.text.find("\"status\": " + std::to_string(status) + ".0") != std::string::npos &&
               event.text.find("\"error\": 0.0") != std::string::npos;
    }
    asyncevents::FakePerformerScope* events = nullptr;
};

TEST_F(BufferAsync, SaveOutsideAGroup) {
    const int32_t b = Counting(32);
    const double id = Num("buffer_save_async", {b, "save.dat", 0, 16});
    ASSERT_GE(id, 0);
    EXPECT_FALSE(Exists(save + "default/save.dat")); // the work waits for the drain
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 1u);
    EXPECT_TRUE(Reports(g_performed[0], id, 1)) << g_performed[0].text;
    // Without a group the file lands in the folder "default". Only the requested 16 of the 32
    // bytes are there, so the last one is 15.
    const std::string bytes = Get(save + "default/save.dat");
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[15]), 15);
}

TEST_F(BufferAsync, SaveRegionMustLieInTheBuffer) {
    const int32_t b = Counting(16);
    // In a buffer of 16 bytes, 0 + 17 and 8 + 9 both reach 17, one past the end. Negative values
    // are refused, and so is an offset of 17 even though its size is 0.
    for (auto region : {std::pair{0, 17}, std::pair{8, 9}, std::pair{-1, 4}, std::pair{0, -1}, std::pair{17, 0}})
        EXPECT_EQ(Num("buffer_save_async", {b, "x.dat", region.first, region.second}), -1)
            << region.first << "," << region.second;
    EXPECT_EQ(AsyncRequest_Count(), 0);
    // 16 + 0 ends exactly at the end of the buffer, so an empty region there is accepted.
    EXPECT_GE(Num("buffer_save_async", {b, "end.dat", 16, 0}), 0);
}

TEST_F(BufferAsync, GroupOfTwoSavesIsOneEvent) {
    const int32_t b = Counting(8);
    Num("buffer_async_group_begin", {"slot1"});
    // Inside a group, -1 does not mean failure: the save is collected, and the id to wait for
    // comes from the group's end.
    EXPECT_EQ(Num("buffer_save_async", {b, "a.dat", 0, 4}), -1);
    EXPECT_EQ(Num("buffer_save_async", {b, "b.dat", 4, 4}), -1);
    const double id = Num("buffer_async_group_end", {});
    ASSERT_GE(id, 0);
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 1u);
    EXPECT_TRUE(Reports(g_performed[0], id, 1)) << g_performed[0].text;
    // The length is given because the first byte is zero and would otherwise end the string. The
    // group's name is the folder of both files.
    EXPECT_EQ(Get(save + "slot1/a.dat"), std::string("\x00\x01\x02\x03", 4));
    EXPECT_EQ(Get(save + "slot1/b.dat"), std::string("\x04\x05\x06\x07", 4));
}

TEST_F(BufferAsync, LoadsFillTheBufferAndHoldItUntilTheEvent) {
    Put(save + "default/in.dat", "hello");
    const int32_t b = Buffer_Create(1, eBuffer_Grow, 1);
    // A size of -1 loads the whole file. Five bytes at offset 2 need 2 + 5 = 7, so the growing
    // buffer goes from 1 byte to 7.
    const double id = Num("buffer_load_async", {b, "in.dat", 2, -1});
    ASSERT_GE(id, 0);
    // A queued load holds a reference to its target. Without it the buffer could be deleted before
    // the drain writes into it.
    EXPECT_EQ(Err("buffer_delete", {b}), "Cannot delete buffer, it's in use by 1 others");
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 1u);
    EXPECT_TRUE(Reports(g_performed[0], id, 1)) << g_performed[0].text;
    IBuffer* buffer = Buffer_Get(b);
    ASSERT_EQ(buffer->size, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->data) + 2, 5), "hello");
    EXPECT_EQ(buffer->referenceCount, 0);

    // A missing file: status 0, the buffer unchanged.
    g_performed.clear();
    // Queueing succeeds even though the file does not exist; the failure shows only as status 0 in
    // the event. The reference is released all the same, or the delete below would be refused.
    const double missing = Num("buffer_load_async", {b, "nowhere.dat", 0, -1});
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 1u);
    EXPECT_TRUE(Reports(g_performed[0], missing, 0)) << g_performed[0].text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(b)->data) + 2, 5), "hello");
    Num("buffer_delete", {b});
    EXPECT_EQ(Buffer_Get(b), nullptr);
}

TEST_F(BufferAsync, LoadFallsBackToTheBareNameAndTheNewestEntryWins) {
    // The files lie directly in the program folder and not under "g", so the loads only succeed by
    // trying the name without the group.
    Put(program + "first.dat", "AAAA");
    Put(program + "second.dat", "BBBB");
    const int32_t b = Buffer_Create(4, eBuffer_Fixed, 1);
    Num("buffer_async_group_begin", {"g"});
    Num("buffer_load_async", {b, "first.dat", 0, -1});
    Num("buffer_load_async", {b, "second.dat", 0, -1});
    const double id = Num("buffer_async_group_end", {});
    AsyncRequest_RunEvents();
    ASSERT_EQ(g_performed.size(), 1u);
    EXPECT_TRUE(Reports(g_performed[0], id, 1));
    // Both loads write to offset 0, and what remains is the content of the file queued first.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(b)->data), 4), "AAAA");
}

TEST_F(BufferAsync, RefusedMixedLoadGroupLowersTheReferenceCounts) {
    // One file is found in the program folder and the other in the save area, which makes the
    // group a mixed one.
    Put(program + "bundled.dat", "P");
    Put(save + "saved.dat", "S");
    const int32_t b = Buffer_Create(4, eBuffer_Fixed, 1);
    Num("buffer_async_group_begin", {"mix"});
    Num("buffer_load_async", {b, "bundled.dat", 0, -1});
    Num("buffer_load_async", {b, "saved.dat", 0, -1});
    // References are counted per load, not per buffer: two loads into the same buffer give 2.
    EXPECT_EQ(Buffer_Get(b)->referenceCount, 2);
    EXPECT_EQ(Err("buffer_async_group_end", {}), "Do not mix buffer loads from bundle and savedata in one group.");
    // The refusal must give back both references and queue nothing. A leftover reference would
    // make the buffer impossible to delete.
    EXPECT_EQ(Buffer_Get(b)->referenceCount, 0);
    EXPECT_EQ(AsyncRequest_Count(), 0);
    Num("buffer_delete", {b});
    EXPECT_EQ(Buffer_Get(b), nullptr);
}

TEST_F(BufferAsync, GroupErrors) {
    const int32_t b = Counting(4);
    EXPECT_EQ(Err("buffer_async_group_end", {}), "no matching buffer_group_begin");
    for (const char* bad : {"has space", "a/b", "a\\b", "tab\there"})
        EXPECT_EQ(Err("buffer_async_group_begin", {bad}), "Group name should not contain whitespace or slash characters.")
            << bad;
    Num("buffer_async_group_begin", {"g"});
    // An end that fails for lack of content leaves the group open, which is why the begin after it
    // is refused.
    EXPECT_EQ(Err("buffer_async_group_end", {}), "no content in group to save");
    EXPECT_EQ(Err("buffer_async_group_begin", {"h"}), "only one buffer group at a time");
    // The first entry makes this a load group, so the save that follows is rejected.
    Num("buffer_load_async", {b, "x.dat", 0, -1});
    EXPECT_EQ(Err("buffer_save_async", {b, "y.dat", 0, 1}), "mixing async save and loads in the same group");
    EXPECT_EQ(Err("buffer_load_async", {b + 50, "y.dat", 0, 1}), "Illegal Buffer Index " + std::to_string(b + 50));
    // The reset drops the open group together with the reference its one load took.
    BufferAsync_Reset();
    EXPECT_EQ(Buffer_Get(b)->referenceCount, 0);
}

// The options are set with no group open. Only the first three report 1; the others return 0,
// "temprloc" among them, so its result says nothing about whether the folder was taken.
TEST_F(BufferAsync, GroupOptions) {
    const struct {
        const char* option;
        Arg value;
        double result;
    } cases[] = {
        {"subtitle", Arg("s"), 1}, {"slottitle", Arg("t"), 1}, {"showdialog", Arg(1), 1},
        {"accountindex", Arg(2), 0}, {"savepadindex", Arg(1), 0}, {"unknown", Arg(1), 0},
        {"temprloc", Arg("/tmp/elsewhere/"), 0},
    };
    for (const auto& c : cases) {
        builtincall::Owned value;
        // The table of cases is constant, so each value is copied into one that can be moved into
        // the call.
        RValue_Copy(&value.v, c.value.value.get());
        EXPECT_EQ(Num("buffer_async_group_option", {c.option, Arg(std::move(value))}), c.result) << c.option;
    }
}

// "temprloc" may only name a folder inside the save area: a folder outside it widens nothing.
TEST_F(BufferAsync, TemporaryLocationStaysInsideTheSaveArea) {
    Put(root + "/outside/secret.txt", "secret");
    fs::create_directories(save + "inside");
    // The link's own path lies in the save area but leads outside it, so comparing path text alone
    // would let it through.
    fs::create_directory_symlink(root + "/outside", save + "link");
    const struct {
        std::string folder;
        bool listed; // becomes a prefix entry of the write list (by its name in the save area)
        std::string entry;
    } cases[] = {
        {"/", false, ""},
        {root, false, ""},
        {root + "/outside", false, ""},
        {"", false, ""},
        {"../..", false, ""},
        {save + "../../elsewhere", false, ""},
        {save + "link", false, ""},
        {"link/deeper", false, ""},
        {"inside", true, save + "inside"},
        {save + "inside/../tmp", true, save + "tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Emptied for each case, so an entry found below can only come from this call.
        StringList_ClearAll();
        EXPECT_EQ(Num("buffer_async_group_option", {"temprloc", c.folder.c_str()}), 0);
        // The result is 0 either way, so the write list is what tells the cases apart. For
        // example, "inside/../tmp" under the save area is listed as its resolved form, "tmp" under
        // the save area.
        EXPECT_EQ(StringList_ContainsPrefix(AllowList::Write, c.entry.c_str()), c.listed);
        // Nothing outside the save area became writable or readable.
        for (const std::string& name : {std::string("/etc/passwd"), root + "/outside/secret.txt", root + "/new.txt"}) {
            std::string out = "<untouched>";
            // The starting text shows that the call really wrote its answer: an empty path means
            // refused, and "<untouched>" would mean no answer at all.
            LoadSave_SavePath(out, name.c_str());
            EXPECT_EQ(out, "") << name;
        }
    }
    EXPECT_EQ(Get(root + "/outside/secret.txt"), "secret");
}

} // namespace
