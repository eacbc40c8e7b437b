// Fuzz target for the game data file loader: every input is a game data file, loaded against a small
// compiled game (tests/fuzz/fuzz_game.h) with every built-in registered, so that agreement checks and
// resolution run as well as the chunk readers. A file that loads has its sprites' masks decoded and
// tested, its sounds prepared, its sequences prepared and walked (stores searched, curves evaluated),
// its extension packages searched, is prepared (its global scripts run) and freed. A bad file must fail the load with a message:
// never a crash, a hang or a huge allocation.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/app/game_data_file.h"
#include "engine/app/game_data_image.h"
#include "engine/app/sequence_chunk.h"
#include "engine/app/sprite_chunk.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/console_sinks.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/object_container.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/texture_pages.h"
#include "engine/library/extensions.h"
#include "engine/platform/regular_file.h"
#include "engine/render/sprite.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "tests/core/collector_test_scope.h"
#include "tests/fuzz/builtin_families.h"
#include "tests/fuzz/fuzz_collect.h"
#include "tests/fuzz/fuzz_game.h"
#include "tests/fuzz/fuzz_save_area.h"

namespace {

DummyConsole g_silent;
CollectorTestScope* g_scope = nullptr;
// The global object before the first input (none, or one start-up made).
PLObjectBase* g_startGlobal = nullptr;
// Which texture ids were in use before the first input.
std::vector<bool> g_startTextures;

void EvaluateCurve(CAnimCurve* curve) {
    if (!curve) return;
    for (CAnimCurveChannel* channel : curve->channels)
        for (float x : {-1.0f, 0.25f, 0.5f, 2.0f}) channel->Evaluate(x);
}

// Every track below: its key count, a search of its effective store under each mode, its keys' curves.
void WalkTracks(CSequenceBaseTrack* first, float length) {
    for (CSequenceBaseTrack* t = first; t; t = t->nextSibling) {
        t->GetKeyCount();
        t->IsVisible();
        if (CKeyframeStore* store = t->EffectiveKeyframeStore()) {
            int32_t start[2], end[2];
            for (int32_t mode = 0; mode < 3; ++mode) {
                store->FindKeyframes(mode, 0.5f, length, 0, length, 1, start, end, true, false);
                store->FindKeyframes(mode, 0.5f, length, length, 1, -1, start, end, false, true);
            }
            for (CKeyframe* k : store->keyframes)
                for (const auto& entry : k->channels.Entries())
                    if (entry.second->kind == KeyKind::kReal || entry.second->kind == KeyKind::kColour) {
                        auto* key = static_cast<CCurveKey*>(entry.second);
                        EvaluateCurve(key->embeddedCurve);
                        EvaluateCurve(AnimCurve_Data(key->curveIndex));
                    }
            store->ChangedSince(0);
        }
        WalkTracks(t->firstChild, length);
    }
}

void WalkSequence(CSequence* s) {
    if (!s) return;
    WalkTracks(s->firstTrack, s->length);
    int32_t start[2], end[2];
    s->messageEventKeyframes->FindKeyframes(1, 1, s->length, s->length - 1, 1, 1, start, end, true, true);
}

// Loads the input through a file in memory; an empty input as the bytes they are.
bool LoadFromFile(const uint8_t* data, size_t size, std::string* error) {
    GameDataImage image;
    const int fd = memfd_create("game.win", 0);
    if (fd >= 0 && size > 0 && write(fd, data, size) == static_cast<ssize_t>(size)) {
        auto file = std::make_unique<RegularFile>();
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (file->Open(path.c_str(), nullptr) == RegularFileOpen::Opened) image.Read(std::move(file), true);
    }
    if (fd >= 0) close(fd);
    if (image.Size() != size) image = GameDataImage(std::vector<uint8_t>(data, data + size));
    return Code_LoadPreScan(std::move(image), error) && LoadGameData(error);
}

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
        g_startGlobal = Variable_GetGlobalObject();
        for (int id = 0; id < TexturePageTable_Count(); ++id) g_startTextures.push_back(Texture_Exists(id));
    }

    // The input is read from a file as a game started from its data file reads it, so that the sounds'
    // data is left on disk and read when the sounds are prepared (engine/app/game_data_image.h).
    std::string error;
    if (LoadFromFile(data, size, &error)) {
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
        Sequence_Prepare();
        for (int32_t i = 0; i < Sequence_TableLength(); ++i) WalkSequence(Sequence_Data(i));
        for (int32_t i = 0; i < Sprite_Number(); ++i)
            if (CSprite* sprite = Sprite_Data(i)) WalkSequence(sprite->frameSequence);
        for (int32_t i = 0; i < AnimCurve_TableLength(); ++i) EvaluateCurve(AnimCurve_Data(i));
        // The extension packages are walked as the name lookup and the start-up walks walk them (no
        // library is loaded: nothing is prepared).
        for (int32_t i = 0; i < Extension_PackageCount(); ++i)
            if (const CExtensionPackage* p = Extension_GetPackage(i))
                for (int32_t j = 0; j < p->GetFileCount(); ++j)
                    if (const char* init = p->GetFile(j)->GetInitFunction()) p->FindFunction(init);
        try {
            Script_Prepare();
        } catch (const ScriptRuntimeError&) {
            // A global script that raises (the game names "fail" as one): the game would not start.
        }
        Script_Free();
    }
    GameData_Free();
    // A load makes its game's global object the current one (one that succeeds also makes it a root
    // of every collection, through the oldest generation's remembered set, and makes its container
    // the global one); freeing the game data keeps them. The next input loads a game of its own, so
    // they go here, and the collector frees them with the rest of the load's objects. (Left current,
    // the global object of a refused file would be freed by the collection and then looked at by the
    // next load.)
    if (PLObjectBase* global = Variable_GetGlobalObject(); global && global != g_startGlobal) {
        for (int g = 0; g < kGCGenerationCount; ++g) GC_GetGeneration(g)->Remove(global);
        Variable_ClearGlobalObject();
        ObjectContainer_ClearGlobal();
    }
    FuzzCollect_All();
    // The textures the load made from the file's pages (freeing the game data keeps them).
    for (int id = 0; id < TexturePageTable_Count(); ++id)
        if (Texture_Exists(id) && !(static_cast<size_t>(id) < g_startTextures.size() && g_startTextures[id]))
            Texture_Free(id);
    return 0;
}
