// Fuzz target for the saved-game loader, on a running two-room game (tests/app/saved_game_world.h).
//
// The input's first byte picks the buffer's alignment (1, 2, 4 or 8); the rest is the buffer's bytes,
// queued with Game_LoadBuffer and loaded as a frame's start loads it. A refused buffer must leave the
// game exactly as it was (its saved form is the same bytes); a loaded one, saved and loaded again, must
// save the same bytes, and it runs a step. After each input the game goes back to its first state and
// what the loads replaced is collected.
//
// Seeds (tests/fuzz/saved_game_corpus) are saves of that game, written by running this program with
// SAVED_GAME_FUZZ_SEEDS=<folder>.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/saved_game.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/core/code/global_object.h"
#include "engine/core/object_base.h"
#include "engine/world/frame_loop.h"
#include "engine/world/room.h"
#include "tests/app/saved_game_world.h"
#include "tests/fuzz/fuzz_collect.h"

namespace {

// The game's save, written from the start of a buffer kept for the run (its bytes up to its position).
const IBuffer& Save() {
    static IBuffer* const out = new IBuffer(4096, eBuffer_Grow, 1);
    out->Seek(eBuffer_SeekStart, 0);
    Game_SaveBuffer(out);
    return *out;
}

std::vector<uint8_t> Snapshot() {
    const IBuffer& out = Save();
    return {out.data, out.data + out.position};
}

// Loads the bytes at that alignment; whether the load was queued.
bool Load(const uint8_t* bytes, size_t size, int32_t alignment) {
    const int32_t index = Buffer_Create(static_cast<int32_t>(size), eBuffer_Fixed, alignment);
    if (size > 0) std::memcpy(Buffer_Get(index)->data, bytes, size);
    const bool queued = Game_LoadBuffer(index);
    Game_ProcessLoadQueue();
    Buffer_Free(index);
    return queued;
}

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Fails when the game's save is not `expected`, telling where they part.
void ExpectSave(const std::vector<uint8_t>& expected, const char* what) {
    const IBuffer& save = Save();
    if (static_cast<size_t>(save.position) == expected.size() &&
        (expected.empty() || std::memcmp(save.data, expected.data(), expected.size()) == 0))
        return;
    const std::vector<uint8_t> now(save.data, save.data + save.position);
    size_t at = 0;
    while (at < now.size() && at < expected.size() && now[at] == expected[at]) ++at;
    std::fprintf(stderr, "sizes %zu and %zu, first difference at %zu\n", now.size(), expected.size(), at);
    if (const char* dump = std::getenv("SAVED_GAME_FUZZ_DUMP")) {
        std::ofstream(std::string(dump) + ".expected", std::ios::binary).write(reinterpret_cast<const char*>(expected.data()), static_cast<std::streamsize>(expected.size()));
        std::ofstream(std::string(dump) + ".now", std::ios::binary).write(reinterpret_cast<const char*>(now.data()), static_cast<std::streamsize>(now.size()));
    }
    Fail(what);
}

// The game started once; its first state as a save.
const std::vector<uint8_t>& FirstState() {
    static const std::vector<uint8_t> first = [] {
        std::string error;
        if (!savedgame::LoadGame(&error)) Fail(error.c_str());
        Run_Start();
        // No window and no GPU: the steps run without their draw.
        Run_SetDrawPass(nullptr);
        return Snapshot();
    }();
    return first;
}

void WriteSeeds(const char* folder) {
    const auto put = [folder](const char* name, uint8_t alignment, const std::vector<uint8_t>& bytes) {
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary | std::ios::trunc);
        out.put(static_cast<char>(alignment));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    put("first_room", 0, FirstState());
    // A variable on each instance of the persistent room and the globals set, then the other room.
    for (PLObjectBase* i : Room_ActiveSnapshot()) {
        RValue* cell = i->FindOrAddSlot(savedgame::kName);
        cell->Free();
        RValue_InitString(cell, "kept");
    }
    PLObjectBase* global = Variable_GetGlobalObject();
    RValue* coins = global->FindOrAddSlot(savedgame::kCoins);
    coins->Free();
    *coins = RValue_MakeReal(7);
    Room_Goto(savedgame::kPlayRoom);
    put("kept_room", 0, Snapshot());
    IBuffer aligned(64, eBuffer_Grow, 8);
    Game_SaveBuffer(&aligned);
    put("kept_room_aligned_8", 3, std::vector<uint8_t>(aligned.data, aligned.data + aligned.position));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FirstState();
    if (const char* folder = std::getenv("SAVED_GAME_FUZZ_SEEDS")) {
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::vector<uint8_t>& first = FirstState();
    // What the loads replaced (instances, their values) goes at the end, as a game collects between
    // frames.
    struct Collect {
        ~Collect() { FuzzCollect_Playing(); }
    } collect;
    const int32_t alignment = 1 << (data[0] & 3);
    // Every input starts from the first state (each one that loads ends by checking it came back).
    if (!Load(data + 1, size - 1, alignment)) {
        ExpectSave(first, "a refused save changed the game");
        return 0;
    }
    const std::vector<uint8_t> loaded = Snapshot();
    if (!Load(loaded.data(), loaded.size(), 1)) Fail("a written save was refused");
    ExpectSave(loaded, "a written save read back differs");
    // The loaded game runs a step.
    Run_Frame();
    Run_SetRoomChangeCode(kRoomChangeNone);
    if (!Load(first.data(), first.size(), 1)) Fail("the first state was refused");
    ExpectSave(first, "the first state did not come back");
    return 0;
}
