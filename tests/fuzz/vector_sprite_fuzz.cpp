// Fuzz target for vector sprite payloads: the reader, and for what it accepts, the sprite's size and
// masks and every frame drawn (fringes off and on, wrapped frame numbers, tiled) on a back end that
// checks each buffer and texture call.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/sprite.h"
#include "engine/render/surfaces.h"
#include "engine/render/vector_sprite.h"
#include "tests/fuzz/fuzz_gpu_backend.h"

namespace {

FuzzGpuBackend g_gpu;
DummyConsole g_silent;

void SetFringe(bool on) {
    RValue result{}, arg{};
    RValue_SetReal(&arg, on ? 1.0 : 0.0);
    F_DrawEnableSwfAA(result, nullptr, nullptr, 1, &arg);
}

bool StartUp() {
    DebugConsole = &g_silent;
    ErrorConsole = &g_silent;
    GR_Init(&g_gpu, 64, 48, 0);
    Surface_SetSpriteCullBypass(1);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = StartUp();
    (void)started;
    {
        CSprite s;
        s.vectorFromChunk = size > 0 && (data[0] & 1) != 0;
        std::string why;
        if (s.ReadVectorData(data, size, 3, 4, &why)) {
            if (!why.empty()) std::abort();
            s.kind = kSpriteVector;
            for (int fringe = 0; fringe < 2; ++fringe) {
                SetFringe(fringe != 0);
                for (int32_t f = -1; f <= s.frameCount && f < 4; ++f) s.Draw(static_cast<float>(f), 10, 10, 1.5f, -2, 30, 0xFFFFFF, 0.5f);
                s.DrawTiled(0, 1, 2, 8, 8, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
            }
            SetFringe(false);
            VertexBatch_Flush();
        } else if (why.empty()) {
            std::abort(); // every failure says why
        }
    }
    TexturePages_FreeAll();
    return 0;
}
