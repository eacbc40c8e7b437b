// A back end that models what drawing does to each target without drawing: every texture and the back
// buffer hold one 64-bit value standing for their pixels, and each call mixes into its target's value
// everything the call reads (the target's own value, the sampled textures, the vertices, the state, the
// constants). Two runs that leave the same values drew the same pixels as far as any reader can tell;
// a call left out, run twice or run on stale inputs changes a value. A draw into the back buffer that
// samples a texture of the back buffer's size at stage 0 copies that texture's value, as the final
// copy of the frame
// does, so a frame drawn straight into the back buffer models the same as one drawn through the frame
// texture. The back buffer's value after a swap is undefined: it takes a value no drawing gives.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "engine/gpu/gpu_backend.h"

class ModelBackend : public GpuBackend {
  public:
    int width = 64, height = 48;
    std::map<GpuTextureHandle, uint64_t> value;        // texture -> its pixels' stand-in
    std::map<GpuTextureHandle, GpuTextureDesc> descs;
    uint64_t window = 0;
    std::vector<uint64_t> presented; // the back buffer at each swap
    int draws = 0, clears = 0, uploads = 0;
    int passes = 0; // runs of clears and draws into one set of targets (a swap ends one)
    std::vector<bool> insideDraws; // per draw: marked as lying inside the clip volume
    void Hint(GpuHint hint, GpuTextureHandle) override {
        if (hint == GpuHint::InsideClipVolume) insideNext = true;
    }

    bool CreateDevice() override { return device = true; }
    void DestroyDevice() override { device = false; }
    bool HasDevice() const override { return device; }
    int BackBufferWidth() const override { return width; }
    int BackBufferHeight() const override { return height; }
    int MaxTextureSize() const override { return 16384; }
    uint32_t MultisampleSupport() const override { return 0; }
    bool BackBufferIsRGB8() const override { return true; }

    void ApplyBlend(const GpuBlendDesc& d) override { blend = d; }
    void ApplyDepthStencil(const GpuDepthStencilDesc& d) override { depthStencil = d; }
    void ApplyRaster(const GpuRasterDesc& d) override { raster = d; }
    void ApplySampler(int stage, const GpuSamplerDesc& d) override { samplers[stage & 7] = d; }
    void UploadConstants(GpuConstants slot, const void* data, size_t size) override {
        constants[static_cast<int>(slot) & 3] = Hash(data, size);
    }
    GpuTextureHandle CreateTexture(const GpuTextureDesc& d) override {
        descs[next] = d;
        value[next] = 0x1000 + next;
        return next++;
    }
    void DestroyTexture(GpuTextureHandle t) override { descs.erase(t), value.erase(t); }
    void UploadTexture(GpuTextureHandle t, int level, int x, int y, int w, int h, const void* pixels,
                       int rowPitch) override {
        ++uploads;
        uint64_t& v = value[t];
        const uint64_t data = Mix(Hash(pixels, static_cast<size_t>(rowPitch) * (h - 1) + static_cast<size_t>(w) * 4),
                                  Mix(level, Mix(x, Mix(y, Mix(w, h)))));
        // The whole top level replaced, or a part of it changed.
        const GpuTextureDesc& d = descs[t];
        v = level == 0 && x == 0 && y == 0 && w == d.width && h == d.height ? data : Mix(v, data);
    }
    void ResolveTexture(GpuTextureHandle t) override { value[t] = Mix(value[t], 0x5E50); }
    void BindTexture(int stage, GpuTextureHandle t) override { stages[stage & 7] = t; }
    void SetRenderTargets(const GpuTextureHandle colour[4], GpuTextureHandle depth) override {
        std::memcpy(targets, colour, sizeof targets);
        depthTarget = depth;
    }
    void SetViewport(int x, int y, int w, int h) override { viewport = Mix(x, Mix(y, Mix(w, h))); }
    void SetScissor(int x, int y, int w, int h) override { scissor = Mix(x, Mix(y, Mix(w, h))); }
    void Clear(bool colour, const float rgba[4], bool depth, float z, bool stencil, int s) override {
        ++clears;
        Pass();
        const uint64_t c = Mix(rgba ? Hash(rgba, 16) : 0, 0xC1EA);
        if (colour) Targets([&](uint64_t& v) { v = c; });
        if (depthTarget && depth) depthValue[depthTarget] = Mix(Hash(&z, 4), 0xDE);
        if (depthTarget && stencil) stencilValue[depthTarget] = Mix(s, 0x57);
    }
    void ClearRect(int x, int y, int w, int h, bool colour, const float rgba[4], bool depth, float z) override {
        ++clears;
        Pass();
        const uint64_t c = Mix(Hash(rgba, 16), Mix(x, Mix(y, Mix(w, h))));
        if (colour) Targets([&](uint64_t& v) { v = Mix(v, c); });
        if (depthTarget && depth) depthValue[depthTarget] = Mix(depthValue[depthTarget], Hash(&z, 4));
    }
    bool ReadPixels(int, int, int, int, uint32_t* out) override {
        uint64_t v = window;
        if (targets[0]) v = value[targets[0]];
        out[0] = static_cast<uint32_t>(v), out[1] = static_cast<uint32_t>(v >> 32);
        return true;
    }
    void Present(int) override {
        passTargets.clear();
        presented.push_back(window);
        window = Mix(0xDEAD, presented.size()); // undefined after the swap
    }
    GpuShaderHandle CreateShader(const GpuShaderDesc&, std::string*) override { return next++; }
    void DestroyShader(GpuShaderHandle) override {}
    GpuBufferHandle CreateBuffer(GpuBufferKind, size_t bytes) override {
        buffers[next].assign(bytes, 0);
        return next++;
    }
    void DestroyBuffer(GpuBufferHandle b) override { buffers.erase(b); }
    bool WriteBuffer(GpuBufferHandle b, size_t offset, const void* data, size_t bytes, bool) override {
        auto it = buffers.find(b);
        if (it == buffers.end() || offset + bytes > it->second.size()) return false;
        std::memcpy(it->second.data() + offset, data, bytes);
        return true;
    }
    GpuLayoutHandle CreateInputLayout(const GpuInputElement*, int, GpuShaderHandle, std::string*) override {
        return next++;
    }
    void DestroyInputLayout(GpuLayoutHandle) override {}
    void BindConstantBuffer(GpuStage stage, int slot, GpuBufferHandle b) override {
        constantBuffers[static_cast<int>(stage) * 16 + (slot & 15)] = b;
    }
    void Draw(GpuTopology topology, int count, GpuBufferHandle buffer, int stride, int offset, GpuLayoutHandle layout,
              GpuShaderHandle vs, GpuShaderHandle ps) override {
        ++draws;
        insideDraws.push_back(insideNext);
        insideNext = false;
        Pass();
        const bool window = !targets[0] && !targets[1] && !targets[2] && !targets[3];
        auto sampled = descs.find(stages[0]);
        if (window && sampled != descs.end() && sampled->second.width == width &&
            sampled->second.height == height) { // the copy of the frame texture onto the back buffer
            this->window = value[stages[0]];
            return;
        }
        uint64_t in = Mix(static_cast<uint64_t>(topology), Mix(count, Mix(layout, Mix(vs, ps))));
        const std::vector<uint8_t>& bytes = buffers[buffer];
        const size_t from = static_cast<size_t>(offset), n = static_cast<size_t>(count) * static_cast<size_t>(stride);
        if (from + n <= bytes.size()) in = Mix(in, Hash(bytes.data() + from, n));
        for (int i = 0; i < 8; ++i) {
            if (stages[i]) in = Mix(in, Mix(i, value[stages[i]]));
            in = Mix(in, Of(samplers[i]));
        }
        for (uint64_t c : constants) in = Mix(in, c);
        for (const auto& [slot, b] : constantBuffers)
            if (b) in = Mix(in, Mix(slot, Hash(buffers[b].data(), buffers[b].size())));
        in = Mix(in, Mix(Of(blend), Mix(Mix(raster.wireframe, raster.cull), Mix(viewport, scissor))));
        in = Mix(in, Of(depthStencil));
        if (depthTarget && depthStencil.depthEnable) in = Mix(in, depthValue[depthTarget]);
        if (depthTarget && depthStencil.stencilEnable) in = Mix(in, stencilValue[depthTarget]);
        Targets([&](uint64_t& v) { v = Mix(v, in); });
        if (depthTarget && depthStencil.depthEnable && depthStencil.depthWrite)
            depthValue[depthTarget] = Mix(depthValue[depthTarget], in);
        if (depthTarget && depthStencil.stencilEnable) stencilValue[depthTarget] = Mix(stencilValue[depthTarget], in);
    }
    bool ReadTexture(GpuTextureHandle t, int, int, int, int, void* out, int) override {
        auto it = value.find(t);
        if (it == value.end()) return false;
        std::memcpy(out, &it->second, 8);
        return true;
    }

    static uint64_t Mix(uint64_t a, uint64_t b) {
        uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 32);
    }
    static uint64_t Hash(const void* data, size_t n) {
        uint64_t h = 0xCBF29CE484222325ull;
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
        return h;
    }

  private:
    // Field by field: the structures' padding holds nothing.
    static uint64_t Of(const GpuBlendDesc& b) {
        return Mix(b.enable, Mix(b.srcColour, Mix(b.dstColour, Mix(b.srcAlpha, Mix(b.dstAlpha, b.writeMask)))));
    }
    static uint64_t Of(const GpuDepthStencilDesc& d) {
        uint64_t h = Mix(d.depthEnable, Mix(d.depthWrite, Mix(d.depthFunc, d.stencilEnable)));
        h = Mix(h, Mix(d.readMask, Mix(d.writeMask, Mix(d.failOp, d.depthFailOp))));
        return Mix(h, Mix(d.passOp, Mix(d.stencilFunc, static_cast<uint64_t>(d.reference))));
    }
    static uint64_t Of(const GpuSamplerDesc& s) {
        uint64_t h = Mix(s.anisotropic, Mix(s.minLinear, Mix(s.magLinear, Mix(s.mipLinear, Mix(s.clampU, s.clampV)))));
        return Mix(h, Mix(Hash(&s.minLod, 4), Mix(Hash(&s.maxLod, 4), Mix(Hash(&s.lodBias, 4), s.maxAnisotropy))));
    }
    void Pass() {
        std::vector<GpuTextureHandle> now(targets, targets + 4);
        now.push_back(depthTarget);
        if (now != passTargets) ++passes;
        passTargets = now;
    }
    template <typename F>
    void Targets(F&& f) {
        bool any = false;
        for (GpuTextureHandle t : targets)
            if (t) f(value[t]), any = true;
        if (!any) f(window);
    }

    bool device = false;
    GpuTextureHandle next = 1;
    GpuBlendDesc blend;
    GpuDepthStencilDesc depthStencil;
    GpuRasterDesc raster;
    GpuSamplerDesc samplers[8];
    uint64_t constants[4] = {};
    GpuTextureHandle stages[8] = {};
    GpuTextureHandle targets[4] = {}, depthTarget = 0;
    uint64_t viewport = 0, scissor = 0;
    std::map<GpuTextureHandle, uint64_t> depthValue, stencilValue; // by the depth target
    std::vector<GpuTextureHandle> passTargets; // of the last clear or draw since the last swap
    bool insideNext = false;
    std::map<GpuBufferHandle, std::vector<uint8_t>> buffers;
    std::map<int, GpuBufferHandle> constantBuffers;
};
