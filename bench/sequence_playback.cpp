// Sequence playback: one frame's sequence update and sequence drawing of a room with 1,000 sequence
// elements, each playing a looping sequence of 8 graphic tracks (a 16x16 sprite each, moved by its own
// position track), started at different heads. The update advances every head, evaluates every track
// and its position channels and builds every node's transform; the draw puts 8,000 sprites into a
// 1024x768 render target on a real GL 3.3 core context (Mesa's llvmpipe on SDL's offscreen driver),
// flushes the batch and reads one pixel back, which waits until the GPU has drawn the frame.
//
//     bench_sequence_playback [--shapes N] [Google Benchmark flags]
//
// --shapes is the number of sequence elements (default 1000).
#include <benchmark/benchmark.h>

#include "bench/support/gl_target.h"

#include <cstdio>
#include <vector>

#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/sequence_draw.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/sequence/track_eval.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/sequence_playback.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kTracks = 8;
int g_elements = 1000;
bench::GlTarget g_gl;
CLayer* g_layer = nullptr;

void AddKey(CSequenceBaseTrack* track, float frame, float length, std::initializer_list<CTrackKeyBase*> keys) {
    KeyChannelMap map;
    int32_t channel = 0;
    for (CTrackKeyBase* key : keys) {
        key->channel = channel;
        map.Set(channel++, key);
    }
    track->GetKeyframeStore()->AddKeyframe(frame, length, false, false, map);
}

CRealTrackKey* Real(float v) {
    auto* key = new CRealTrackKey();
    key->value = v;
    return key;
}

// A 60-frame looping sequence of 8 graphic tracks, track k moving its sprite along a line of its own.
CSequence* MakeSequence(int32_t sprite) {
    CSequence* sequence = Sequence_Create();
    sequence->length = 60;
    sequence->loopmode = 1;
    for (int k = 0; k < kTracks; ++k) {
        CSequenceBaseTrack* track = SequenceTrack_Create(kTrackGraphic);
        auto* graphic = new CGraphicTrackKey();
        graphic->spriteIndex = sprite;
        AddKey(track, 0, 60, {graphic});
        auto* position = static_cast<CSequenceParameterTrack*>(SequenceTrack_Create(kTrackReal));
        position->subType = kParamPosition;
        position->interpolation = 1;
        AddKey(position, 0, 1, {Real(0), Real(static_cast<float>(4 * k))});
        AddKey(position, 30, 1, {Real(40), Real(static_cast<float>(4 * k + 20))});
        AddKey(position, 59, 1, {Real(0), Real(static_cast<float>(4 * k))});
        track->AddChildFront(position);
        sequence->AddTrackFront(track);
    }
    return sequence;
}

bool StartScene() {
    if (!g_gl.Start(kWidth, kHeight, false)) return false;
    Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
    const int32_t sprite = Sprite_AddEmpty();
    std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
    if (!Sprite_Data(sprite)->LoadFromPixels(pixels.data(), 16, 16, 1, false, false, false, 0, 0, true)) return false;
    Room_InitGlobals();
    Room_SetOrder({Room_Add()});
    Game_StartFirstRoom();
    CRoom* room = Room_GetCurrent();
    if (!room) return false;
    g_layer = Layer_Create(room, 0, "Sequences");
    const CSequence* sequence = MakeSequence(sprite);
    for (int i = 0; i < g_elements; ++i) {
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequence = sequence->index;
        element->x = static_cast<float>((i * 37) % (kWidth - 64));
        element->y = static_cast<float>((i * 53) % (kHeight - 64));
        element->headPosition = static_cast<float>(i % 60);
        Layer_AddElement(room, g_layer, element, true);
    }
    SequenceManager_UpdateRoom(room); // the first update makes nothing here, but marks them started
    return true;
}

void DrawAll() {
    Graphics_Clear(0xFF000000u, 1, 0);
    for (CLayerElement* e = g_layer->elements.first; e; e = e->next)
        Render_DrawSequenceElement(nullptr, *g_layer, *static_cast<CLayerSequenceElement*>(e), nullptr);
    VertexBatch_Flush();
    benchmark::DoNotOptimize(g_gl.ReadOnePixel());
}

void BM_SequenceUpdate(benchmark::State& state) {
    for (auto _ : state) SequenceManager_UpdateRoom(Room_GetCurrent());
    state.counters["tracks/s"] = benchmark::Counter(static_cast<double>(g_elements) * kTracks * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SequenceUpdate)->Unit(benchmark::kMillisecond);

void BM_SequenceDraw(benchmark::State& state) {
    for (auto _ : state) DrawAll();
    state.counters["sprites/s"] = benchmark::Counter(static_cast<double>(g_elements) * kTracks * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SequenceDraw)->Unit(benchmark::kMillisecond);

void BM_SequenceUpdateAndDraw(benchmark::State& state) {
    for (auto _ : state) {
        SequenceManager_UpdateRoom(Room_GetCurrent());
        DrawAll();
    }
}
BENCHMARK(BM_SequenceUpdateAndDraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!bench::ReadOptions(argc, argv, {{"--shapes", &g_elements}})) return 1;
    if (!StartScene()) {
        std::fprintf(stderr, "no scene: %s\n", g_gl.error.c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_gl.Stop();
    return 0;
}
