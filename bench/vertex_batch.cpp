// The vertex batch's CPU side: textured quads (six vertices of format 24 per request, as the quad
// writers ask) joined into draw calls and flushed into the ring, against a back end that does nothing.
// Items processed are quads; the texture changes every `run` quads, which sets how many join.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"

namespace {

// Measures how fast quads are batched by running the real graphics layer on a back end that
// discards its work. The back end reports success for creation and buffer writes and hands out
// handles, so the layer above proceeds as with a real device. TexturedQuads starts that layer,
// fills quads while alternating two textures, and flushes and ends a frame in each iteration. The
// back end must outlive the layer, and the textures are freed before shutdown.
class NullBackend : public GpuBackend {
  public:
    bool CreateDevice() override { return true; }
    void DestroyDevice() override {}
    bool HasDevice() const override { return true; }
    int BackBufferWidth() const override { return 640; }
    int BackBufferHeight() const override { return 480; }
    int MaxTextureSize() const override { return 4096; }
    uint32_t MultisampleSupport() const override { return 0; }
    void ApplyBlend(const GpuBlendDesc&) override {}
    void ApplyDepthStencil(const GpuDepthStencilDesc&) override {}
    void ApplyRaster(const GpuRasterDesc&) override {}
    void ApplySampler(int, const GpuSamplerDesc&) override {}
    void UploadConstants(GpuConstants, const void*, size_t) override {}
    // Textures, shaders, buffers and layouts draw from one counter that is raised before use, so
    // handles start at 1 and no two kinds share a number.
    GpuTextureHandle CreateTexture(const GpuTextureDesc&) override { return ++m_next; }
    void DestroyTexture(GpuTextureHandle) override {}
    void UploadTexture(GpuTextureHandle, int, int, int, int, int, const void*, int) override {}
    void ResolveTexture(GpuTextureHandle) override {}
    void BindTexture(int, GpuTextureHandle) override {}
    void SetRenderTargets(const GpuTextureHandle[4], GpuTextureHandle) override {}
    void SetViewport(int, int, int, int) override {}
    void SetScissor(int, int, int, int) override {}
    void Clear(bool, const float[4], bool, float, bool, int) override {}
    void ClearRect(int, int, int, int, bool, const float[4], bool, float) override {}
    bool ReadPixels(int, int, int, int, uint32_t*) override { return false; }
    void Present(int) override {}
    GpuShaderHandle CreateShader(const GpuShaderDesc&, std::string*) override { return ++m_next; }
    void DestroyShader(GpuShaderHandle) override {}
    GpuBufferHandle CreateBuffer(GpuBufferKind, size_t) override { return ++m_next; }
    void DestroyBuffer(GpuBufferHandle) override {}
    bool WriteBuffer(GpuBufferHandle, size_t, const void* data, size_t bytes, bool) override {
        // Marking the pointer and size as used keeps the compiler from dropping the work that
        // produced them, although nothing is copied.
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(bytes);
        return true;
    }
    GpuLayoutHandle CreateInputLayout(const GpuInputElement*, int, GpuShaderHandle, std::string*) override {
        return ++m_next;
    }
    void DestroyInputLayout(GpuLayoutHandle) override {}
    void BindConstantBuffer(GpuStage, int, GpuBufferHandle) override {}
    void Draw(GpuTopology, int, GpuBufferHandle, int, int, GpuLayoutHandle, GpuShaderHandle, GpuShaderHandle) override {}
    bool ReadTexture(GpuTextureHandle, int, int, int, int, void*, int) override { return false; }

  private:
    uint32_t m_next = 0;
};

void TexturedQuads(benchmark::State& state) {
    const int run = static_cast<int>(state.range(0));
    constexpr int kQuads = 4096;
    NullBackend backend;
    GR_Init(&backend, 640, 480, 0);
    // Two textures suffice, since only a change from one quad to the next matters.
    GRTexture* textures[2] = {GRTexture_Create(16, 16, 0, 0, 6), GRTexture_Create(16, 16, 0, 0, 6)};
    const float vertex[6] = {0, 0, 0, 1, 2, 0.5f};
    for (auto _ : state) {
        for (int q = 0; q < kQuads; ++q) {
            // Integer division groups the quads and the low bit picks the texture. With run 16,
            // quads 0 to 15 use the first, 16 to 31 the second, and 32 returns to the first. A run
            // of 0 would divide by zero.
            auto* v = static_cast<float*>(VertexBatch_Alloc(4, textures[(q / run) & 1], kVertexFormatTextured, 6));
            // The offset counts floats, six per vertex, so the last copy ends at float 36, filling
            // the six vertices requested.
            for (int i = 0; i < 6; ++i) std::memcpy(v + 6 * i, vertex, sizeof vertex);
        }
        // Flushing inside the loop charges the submission of the pending quads to the iteration
        // that wrote them.
        VertexBatch_Flush();
        VertexBatch_EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    for (GRTexture* t : textures) GRTexture_Free(t);
    GR_Shutdown();
}
// With 4096 quads per iteration, these give 4096, 256 and 1 runs of equal texture, from the least
// joining to the most.
BENCHMARK(TexturedQuads)->Arg(1)->Arg(16)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
