// A graphics back end without a graphics API, for the fuzz programs: it has a device, hands out
// handles, and keeps only what it needs to check the calls the graphics layer makes — the size of
// every buffer and texture, and which shaders and layouts are alive. A call that names a dead object or
// reaches outside one (a write or a draw past the end of a buffer, an upload outside a texture) is a
// fault the real API would turn into a wild read or write: it aborts with the call in the message.
//
// Nothing is recorded beyond the live objects, so a fuzz run's memory stays flat.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/gpu/gpu_backend.h"

// Checks graphics calls against tables of live objects and draws nothing. A create call enters the
// new handle in the table for its kind, a destroy call takes it out, and calls that use an object
// look it up there first. All four kinds draw handles from one counter, so passing a buffer's
// handle where a texture is wanted fails the lookup instead of matching by chance. Pixels,
// vertices and shader text are never kept, which is why reads give zeros or report failure.
class FuzzGpuBackend : public GpuBackend {
  public:
    // Draw calls made so far (start-up checks that drawing reaches the back end).
    uint64_t draws = 0;

    bool CreateDevice() override {
        device_ = true;
        return true;
    }
    // Forgets all objects at once, so destroying one of them afterwards aborts. The handle counter
    // is not reset: a handle held over from the old device does not match an object made on the
    // next one.
    void DestroyDevice() override {
        device_ = false;
        textures_.clear();
        buffers_.clear();
        shaders_.clear();
        layouts_.clear();
    }
    bool HasDevice() const override { return device_; }
    int BackBufferWidth() const override { return 64; }
    int BackBufferHeight() const override { return 48; }
    int MaxTextureSize() const override { return 16384; }
    uint32_t MultisampleSupport() const override { return 2 | 4; }

    void ApplyBlend(const GpuBlendDesc&) override {}
    void ApplyDepthStencil(const GpuDepthStencilDesc&) override {}
    void ApplyRaster(const GpuRasterDesc&) override {}
    // Accepts stages 0 to 7, the same range as BindTexture.
    void ApplySampler(int stage, const GpuSamplerDesc&) override {
        if (stage < 0 || stage >= 8) Fail("ApplySampler: stage %d", stage);
    }
    void UploadConstants(GpuConstants, const void* data, size_t size) override {
        if (size > 0 && data == nullptr) Fail("UploadConstants: %zu bytes from null", size);
    }

    // Keeps the whole description, since later uploads and reads are checked against its width,
    // height and level count.
    GpuTextureHandle CreateTexture(const GpuTextureDesc& desc) override {
        if (desc.width <= 0 || desc.height <= 0 || desc.levels < 1) {
            Fail("CreateTexture: %d x %d, %d levels", desc.width, desc.height, desc.levels);
        }
        textures_[next_] = desc;
        return next_++;
    }
    void DestroyTexture(GpuTextureHandle texture) override {
        if (textures_.erase(texture) == 0) Fail("DestroyTexture: %u is not a texture", texture);
    }
    void UploadTexture(GpuTextureHandle texture, int level, int x, int y, int width, int height, const void* pixels,
                       int rowPitch) override {
        const GpuTextureDesc& d = Texture(texture, "UploadTexture");
        // Each level halves the size, but never below 1: a width of 64 gives 8 at level 3. Levels
        // outside 0 to 30 get size 0 here, because shifting an int by a negative count or by its
        // full width is undefined.
        const int w = level >= 0 && level < 31 ? std::max(1, d.width >> level) : 0;
        const int h = level >= 0 && level < 31 ? std::max(1, d.height >> level) : 0;
        // Negative sizes are ruled out first, and the width is subtracted from w, not added to x,
        // so large arguments cannot overflow. With w = 8, x = 4 and width = 5, 4 > 3 fails. An
        // empty rectangle may come with null pixels.
        if (level < 0 || level >= d.levels || x < 0 || y < 0 || width < 0 || height < 0 || x > w - width ||
            y > h - height || (width > 0 && height > 0 && (pixels == nullptr || rowPitch < width)))
            Fail("UploadTexture: level %d (%d, %d) %d x %d pitch %d into %d x %d", level, x, y, width, height, rowPitch,
                 w, h);
    }
    void ResolveTexture(GpuTextureHandle texture) override { Texture(texture, "ResolveTexture"); }
    void BindTexture(int stage, GpuTextureHandle texture) override {
        if (stage < 0 || stage >= 8) Fail("BindTexture: stage %d", stage);
        // Handle 0 means no texture and passes without a lookup.
        if (texture) Texture(texture, "BindTexture");
    }
    void SetRenderTargets(const GpuTextureHandle colour[4], GpuTextureHandle depth) override {
        for (int i = 0; i < 4; ++i)
            if (colour[i]) Texture(colour[i], "SetRenderTargets");
        if (depth) Texture(depth, "SetRenderTargets");
    }
    void SetViewport(int, int, int, int) override {}
    void SetScissor(int, int, int, int) override {}
    void Clear(bool, const float*, bool, float, bool, int) override {}
    void ClearRect(int, int, int, int, bool, const float*, bool, float) override {}
    // There is no picture to read, so the caller's array is left unwritten and false says so.
    bool ReadPixels(int, int, int, int, uint32_t*) override { return false; }
    void Present(int) override {}

    // Any text gets a handle, as nothing is compiled. The error string is left untouched.
    GpuShaderHandle CreateShader(const GpuShaderDesc& desc, std::string*) override {
        if (desc.length > 0 && desc.text == nullptr) Fail("CreateShader: %zu bytes from null", desc.length);
        shaders_.insert(next_);
        return next_++;
    }
    void DestroyShader(GpuShaderHandle shader) override {
        if (shaders_.erase(shader) == 0) Fail("DestroyShader: %u is not a shader", shader);
    }
    GpuBufferHandle CreateBuffer(GpuBufferKind, size_t bytes) override {
        buffers_[next_] = bytes;
        return next_++;
    }
    void DestroyBuffer(GpuBufferHandle buffer) override {
        if (buffers_.erase(buffer) == 0) Fail("DestroyBuffer: %u is not a buffer", buffer);
    }
    bool WriteBuffer(GpuBufferHandle buffer, size_t offset, const void* data, size_t bytes, bool) override {
        const size_t size = Buffer(buffer, "WriteBuffer");
        // Testing the offset first keeps size - offset from wrapping below zero. For a 100-byte
        // buffer, 20 bytes at 90 fail since only 10 remain, while 0 bytes at 100 pass.
        if (offset > size || bytes > size - offset || (bytes > 0 && data == nullptr))
            Fail("WriteBuffer: %zu bytes at %zu into %zu", bytes, offset, size);
        return true;
    }
    GpuLayoutHandle CreateInputLayout(const GpuInputElement* elements, int count, GpuShaderHandle vertexShader,
                                      std::string*) override {
        if (count < 0 || (count > 0 && elements == nullptr)) Fail("CreateInputLayout: %d elements", count);
        // The shader must be alive only at this moment; the layout keeps no tie to it, and Draw
        // checks its own shaders separately.
        if (shaders_.count(vertexShader) == 0) Fail("CreateInputLayout: %u is not a shader", vertexShader);
        layouts_.insert(next_);
        return next_++;
    }
    void DestroyInputLayout(GpuLayoutHandle layout) override {
        if (layouts_.erase(layout) == 0) Fail("DestroyInputLayout: %u is not a layout", layout);
    }
    void BindConstantBuffer(GpuStage, int slot, GpuBufferHandle buffer) override {
        if (slot < 0 || slot > 13) Fail("BindConstantBuffer: register %d", slot);
        if (buffer) Buffer(buffer, "BindConstantBuffer");
    }
    void Draw(GpuTopology, int count, GpuBufferHandle buffer, int stride, int offset, GpuLayoutHandle layout,
              GpuShaderHandle vertexShader, GpuShaderHandle pixelShader) override {
        const size_t size = Buffer(buffer, "Draw");
        // Negative values are refused before the casts, which would turn them into huge numbers.
        // The product is taken in 64 bits because two ints can overflow 32: 3 vertices of 20 bytes
        // at offset 16 need 76 bytes, so a 76-byte buffer just suffices.
        if (count < 0 || stride <= 0 || offset < 0 ||
            static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * static_cast<uint64_t>(stride) > size)
            Fail("Draw: %d vertices of %d bytes at %d from a buffer of %zu", count, stride, offset, size);
        if (layouts_.count(layout) == 0) Fail("Draw: %u is not a layout", layout);
        if (shaders_.count(vertexShader) == 0 || shaders_.count(pixelShader) == 0)
            Fail("Draw: shaders %u, %u", vertexShader, pixelShader);
        // Counts only draws that passed all the checks above.
        ++draws;
    }
    bool ReadTexture(GpuTextureHandle texture, int x, int y, int width, int height, void* out, int rowPitch) override {
        const GpuTextureDesc& d = Texture(texture, "ReadTexture");
        // An empty or outside rectangle is an ordinary failure here, not an abort, and is decided
        // before the output pointer is looked at. Bounds are those of level 0.
        if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > d.width - width || y > d.height - height) return false;
        if (out == nullptr || rowPitch < width * 4) Fail("ReadTexture: pitch %d for %d pixels", rowPitch, width);
        // Writes four zero bytes per pixel and leaves the padding between rows alone, so the last
        // row needs only width * 4 bytes.
        for (int r = 0; r < height; ++r)
            std::memset(static_cast<uint8_t*>(out) + static_cast<size_t>(r) * static_cast<size_t>(rowPitch), 0,
                        static_cast<size_t>(width) * 4);
        return true;
    }

  private:
    // Never returns, which lets Texture and Buffer use their iterator straight after the check.
    [[noreturn]] static void Fail(const char* format, ...) __attribute__((format(printf, 1, 2))) {
        va_list args;
        va_start(args, format);
        std::fputs("graphics back end: ", stderr);
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
        va_end(args);
        std::abort();
    }
    // The reference stays valid while other textures are added, but not once this one is
    // destroyed.
    const GpuTextureDesc& Texture(GpuTextureHandle texture, const char* call) const {
        const auto it = textures_.find(texture);
        if (it == textures_.end()) Fail("%s: %u is not a texture", call, texture);
        return it->second;
    }
    size_t Buffer(GpuBufferHandle buffer, const char* call) const {
        const auto it = buffers_.find(buffer);
        if (it == buffers_.end()) Fail("%s: %u is not a buffer", call, buffer);
        return it->second;
    }

    bool device_ = false;
    // Starts at 1 to leave 0 free as the "none" handle that the bind calls accept.
    uint32_t next_ = 1;
    std::unordered_map<GpuTextureHandle, GpuTextureDesc> textures_;
    std::unordered_map<GpuBufferHandle, size_t> buffers_;
    std::unordered_set<GpuShaderHandle> shaders_;
    std::unordered_set<GpuLayoutHandle> layouts_;
};
