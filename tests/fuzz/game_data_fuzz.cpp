// Fuzz target for the game data file loader: every input is a game data file, loaded against a small
// compiled game (tests/fuzz/fuzz_game.h) with every built-in registered, so that agreement checks and
// resolution run as well as the chunk readers. A file that loads has its sprites' masks decoded and
// tested, its sounds prepared, is prepared (its global scripts run) and freed. A bad file must fail the load with a message:
// never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/app/game_data_file.h"
#include "engine/app/sprite_chunk.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/console_sinks.h"
#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/render/sprite.h"
#include "tests/core/collector_test_scope.h"
#include "tests/fuzz/builtin_families.h"
#include "tests/fuzz/fuzz_game.h"
#include "tests/fuzz/fuzz_save_area.h"

namespace {

DummyConsole g_silent;
CollectorTestScope* g_scope = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_scope) {
        DebugConsole = &g_silent;
        ErrorConsole = &g_silent;
        GCEnabled = true;
        GCMultithreaded = false;
        FuzzSaveArea_Make(); // the file built-ins are registered too
        Fuzz_RegisterEveryBuiltin();
        fuzzgame::FuzzGame_Install();
        g_scope = new CollectorTestScope();
    }

    std::string error;
    if (GameData_Load(data, size, &error)) {
        // The sprites' packed masks decode inside the file image.
        for (int32_t i = 0; i < Sprite_Number(); ++i) {
            CSprite* sprite = Sprite_Data(i);
            if (!sprite) continue;
            const SpriteRect box{0, 0, 3, 3};
            sprite->CollisionPoint(-1, box, 0, 0, 1, 1, 0, 1, 1);
            sprite->CollisionRectangle(0, box, 0, 0, 1, 1, 0, box);
        }
        // The sounds' audio is prepared for the mixer (WAV images parsed, Ogg bytes kept).
        Audio_PrepareAll();
        try {
            Script_Prepare();
        } catch (const ScriptRuntimeError&) {
            // A global script that raises (the game names "fail" as one): the game would not start.
        }
        Script_Free();
    }
    GameData_Free();
    // The global objects and method values of the load are freed by the collector.
    GC_CollectAll();
    return 0;
}
