// A back end that records what the graphics layer asks of it, for tests without a context.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/gpu/gpu_backend.h"

// Stands in for a real graphics back end and works purely in memory. Commands append a name to
// calls and keep their arguments in the matching list or map, so a test can check both the order
// of the calls and what they carried. Created objects take their handles from one shared counter,
// and 0 stays free to mean failure. Buffer writes are really stored, which lets Draw copy out the
// vertices it would have used, and texture uploads are kept so that ReadTexture can return them.
// Nothing is rasterised. Tests steer the outcome by setting the public fields before the call they
// want to influence.
class RecordingBackend : public GpuBackend {
  public:
    // Sizes and offsets are in texels, rowPitch is in bytes. Only the first source row is kept, at
    // its full pitch, so any padding after the texels is included.
    struct Upload {
        GpuTextureHandle texture;
        int level, x, y, width, height, rowPitch;
        std::vector<uint8_t> firstRow;
    };

    // CreateDevice copies this into device, so setting it to false makes the next creation fail.
    bool canCreate = true;
    // A test may set this directly to have a device without a CreateDevice line in calls.
    bool device = false;
    int width = 64, height = 48;
    int maxTextureSize = 16384;
    uint32_t multisampleSupport = 0;
    int devicesMade = 0;
    std::vector<std::string> calls; // one line per call, in order
    std::vector<GpuBlendDesc> blends;
    std::vector<GpuDepthStencilDesc> depthStencils;
    std::vector<GpuRasterDesc> rasters;
    std::vector<std::pair<int, GpuSamplerDesc>> samplers;
    std::map<GpuConstants, std::vector<uint8_t>> constants;
    std::map<GpuTextureHandle, GpuTextureDesc> textures;
    std::vector<Upload> uploads;
    GpuTextureHandle stages[8] = {};
    GpuTextureHandle colourTargets[4] = {}, depthTarget = 0;
    // Shared by textures, shaders, buffers and layouts, so a handle is unique across all four
    // kinds. DestroyDevice does not reset it, which means a handle from before a device loss never
    // matches an object made afterwards.
    GpuTextureHandle next = 1;

    // The vertices of every draw recorded so far, in order, read as Vertex records; the draws are
    // forgotten.
    template <typename Vertex>
    std::vector<Vertex> TakeVertices() {
        // The bytes are copied raw, so Vertex has to be trivially copyable and laid out exactly as
        // the code under test wrote it.
        std::vector<Vertex> out;
        for (const auto& d : draws) {
            // Whole records only: 50 recorded bytes read as a 24-byte vertex give 2 vertices, and
            // the last 2 bytes are dropped.
            const size_t n = d.vertices.size() / sizeof(Vertex);
            const size_t first = out.size();
            out.resize(first + n);
            std::memcpy(out.data() + first, d.vertices.data(), n * sizeof(Vertex));
        }
        // Only the draws go. The "Draw" lines in calls remain, so Count("Draw") still includes
        // them.
        draws.clear();
        return out;
    }

    bool CreateDevice() override {
        calls.push_back("CreateDevice");
        // A failed creation is still logged in calls, but devicesMade does not move.
        device = canCreate;
        if (device) ++devicesMade;
        return device;
    }
    // Forgets the objects that live on the device, while the logs, the bindings and contents stay
    // for a test to inspect after shutdown.
    void DestroyDevice() override {
        calls.push_back("DestroyDevice");
        device = false;
        textures.clear();
        shaders.clear();
        buffers.clear();
        layouts.clear();
    }
    bool HasDevice() const override { return device; }
    int BackBufferWidth() const override { return width; }
    int BackBufferHeight() const override { return height; }
    int MaxTextureSize() const override { return maxTextureSize; }
    uint32_t MultisampleSupport() const override { return multisampleSupport; }
    float triangleReach = 1.0f;
    // One-shot mark: Hint sets it, and the next Draw copies it into its record and clears it.
    bool insideNext = false;
    // Hints leave no line in calls, so they cannot upset a test that compares the call sequence.
    // Kinds other than InsideClipVolume are ignored.
    void Hint(GpuHint hint, GpuTextureHandle) override {
        if (hint == GpuHint::InsideClipVolume) insideNext = true;
    }
    float TriangleReach(int, int, int, int) const override { return triangleReach; }
    void ApplyBlend(const GpuBlendDesc& d) override { calls.push_back("Blend"), blends.push_back(d); }
    void ApplyDepthStencil(const GpuDepthStencilDesc& d) override {
        calls.push_back("DepthStencil"), depthStencils.push_back(d);
    }
    void ApplyRaster(const GpuRasterDesc& d) override { calls.push_back("Raster"), rasters.push_back(d); }
    // The stage number is part of the logged name, so Count("Sampler2") counts the changes of
    // stage 2 alone.
    void ApplySampler(int stage, const GpuSamplerDesc& d) override {
        calls.push_back("Sampler" + std::to_string(stage)), samplers.emplace_back(stage, d);
    }
    void UploadConstants(GpuConstants slot, const void* data, size_t size) override {
        calls.push_back("Constants" + std::to_string(static_cast<int>(slot)));
        // Replaces the earlier bytes of the slot. Only the latest upload can be read back, and its
        // size is the size of that upload.
        constants[slot].assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    GpuTextureHandle CreateTexture(const GpuTextureDesc& d) override {
        calls.push_back("CreateTexture");
        textures[next] = d;
        return next++;
    }
    void DestroyTexture(GpuTextureHandle t) override { calls.push_back("DestroyTexture"), textures.erase(t); }
    void UploadTexture(GpuTextureHandle t, int level, int x, int y, int w, int h, const void* pixels,
                       int rowPitch) override {
        calls.push_back("UploadTexture");
        const auto* p = static_cast<const uint8_t*>(pixels);
        // Reads rowPitch bytes from the source whatever w is, so the first row must be present at
        // its full pitch even for a narrow upload.
        uploads.push_back({t, level, x, y, w, h, rowPitch, std::vector<uint8_t>(p, p + rowPitch)});
        // Only level 0 of RGBA8 textures is mirrored, because Contents stores one 32-bit value per
        // texel. Testing count first keeps the lookup by index from adding an entry for an unknown
        // handle.
        if (level == 0 && textures.count(t) && textures[t].format == GpuFormat::RGBA8) {
            std::vector<uint32_t>& c = Contents(t);
            const int tw = textures[t].width;
            // Source rows are rowPitch bytes apart and destination rows tw texels apart. In a
            // texture 4 wide, an upload at (1, 2) starts at element 2 * 4 + 1 = 9. The rectangle
            // must lie within the texture, since it is not checked here.
            for (int r = 0; r < h; ++r)
                std::memcpy(c.data() + static_cast<size_t>(y + r) * tw + x, p + static_cast<size_t>(r) * rowPitch,
                            static_cast<size_t>(w) * 4);
        }
    }
    void ResolveTexture(GpuTextureHandle) override { calls.push_back("Resolve"); }
    void BindTexture(int stage, GpuTextureHandle t) override {
        calls.push_back("BindTexture" + std::to_string(stage));
        // A stage outside 0 to 7 is still logged by name but has no slot to be stored in.
        if (stage >= 0 && stage < 8) stages[stage] = t;
    }
    void SetRenderTargets(const GpuTextureHandle colour[4], GpuTextureHandle depth) override {
        calls.push_back("SetRenderTargets");
        // The size comes from the member array because the parameter is really a pointer. The
        // caller must therefore supply four handles, with unused ones filled in too.
        std::memcpy(colourTargets, colour, sizeof colourTargets);
        depthTarget = depth;
    }
    void SetViewport(int, int, int, int) override { calls.push_back("SetViewport"); }
    void SetScissor(int, int, int, int) override { calls.push_back("SetScissor"); }
    // The last clear of either kind: its rectangle (all -1 for a whole-target clear) and what it cleared.
    struct ClearCall {
        int x = -1, y = -1, width = -1, height = -1;
        bool colour = false, depth = false, stencil = false;
        float rgba[4] = {}, z = 0.0f;
        int s = 0;
    } lastClear;
    void Clear(bool colour, const float* rgba, bool depth, float z, bool stencil, int s) override {
        calls.push_back("Clear");
        // The colour starts as zeros and is overwritten only when rgba is given, so a clear
        // without a colour does not show the one from an earlier clear.
        lastClear = {-1, -1, -1, -1, colour, depth, stencil, {}, z, s};
        if (rgba) std::memcpy(lastClear.rgba, rgba, sizeof lastClear.rgba);
    }
    void ClearRect(int x, int y, int w, int h, bool colour, const float* rgba, bool depth, float z) override {
        calls.push_back("ClearRect");
        lastClear = {x, y, w, h, colour, depth, false, {}, z, 0};
        if (rgba) std::memcpy(lastClear.rgba, rgba, sizeof lastClear.rgba);
    }
    // There is no rendered image to read, so this reports failure and leaves the output untouched.
    bool ReadPixels(int, int, int, int, uint32_t*) override { return false; }
    std::vector<int> presents; // the sync interval of each Present
    void Present(int syncInterval) override { calls.push_back("Present"), presents.push_back(syncInterval); }

    // Drawing objects. A shader whose text contains "FAIL" fails to compile; a layout fails when the
    // vertex shader lists an input (in `inputs`, semantic + index like "TEXCOORD0") that no element feeds.
    struct Shader {
        GpuStage stage;
        std::string text;
        // Pairs of name and slot, copied from the description in its order.
        std::vector<std::pair<std::string, int>> blocks, samplers;
    };
    struct Buffer {
        GpuBufferKind kind;
        std::vector<uint8_t> bytes;
    };
    // Only writes that succeeded are listed; a refused one shows up just as a "WriteBuffer" line
    // in calls.
    struct Write {
        GpuBufferHandle buffer;
        size_t offset, bytes;
        bool discard;
    };
    struct LayoutElement {
        std::string semantic;
        uint32_t index;
        GpuElementFormat format;
        uint32_t offset;
    };
    struct Layout {
        GpuShaderHandle vertexShader;
        std::vector<LayoutElement> elements;
    };
    struct DrawCall {
        GpuTopology topology;
        int count;
        GpuBufferHandle buffer;
        int stride, offset;
        GpuLayoutHandle layout;
        GpuShaderHandle vs, ps;
        std::vector<uint8_t> vertices; // count * stride bytes from the buffer at offset
        bool inside = false;           // marked as lying inside the clip volume
    };
    std::map<GpuShaderHandle, Shader> shaders;
    // Filled in by the test, keyed by vertex shader, before the layout is created. A shader
    // without an entry accepts any layout.
    std::map<GpuShaderHandle, std::vector<std::string>> inputs;
    std::map<GpuBufferHandle, Buffer> buffers;
    std::map<GpuLayoutHandle, Layout> layouts;
    std::vector<Write> writes;
    std::vector<DrawCall> draws;
    std::map<std::pair<int, int>, GpuBufferHandle> constantBindings; // (stage, register) -> buffer
    bool failWrites = false;

    GpuShaderHandle CreateShader(const GpuShaderDesc& d, std::string* log) override {
        calls.push_back(d.stage == GpuStage::Vertex ? "CreateVertexShader" : "CreatePixelShader");
        // The explicit length means the text need not end in a zero byte, and a null text becomes
        // an empty string.
        std::string text(d.text ? d.text : "", d.text ? d.length : 0);
        // Fails before a handle is taken, so the next object gets the number this shader would
        // have had.
        if (text.find("FAIL") != std::string::npos) {
            if (log) *log = "compile error";
            return 0;
        }
        Shader s{d.stage, text, {}, {}};
        for (int i = 0; i < d.blockCount; ++i) s.blocks.emplace_back(d.blocks[i].name, d.blocks[i].slot);
        for (int i = 0; i < d.samplerCount; ++i) s.samplers.emplace_back(d.samplers[i].name, d.samplers[i].slot);
        shaders[next] = s;
        return next++;
    }
    void DestroyShader(GpuShaderHandle h) override { calls.push_back("DestroyShader"), shaders.erase(h); }
    GpuBufferHandle CreateBuffer(GpuBufferKind kind, size_t bytes) override {
        calls.push_back("CreateBuffer");
        buffers[next] = {kind, std::vector<uint8_t>(bytes, 0)};
        return next++;
    }
    void DestroyBuffer(GpuBufferHandle h) override { calls.push_back("DestroyBuffer"), buffers.erase(h); }
    bool WriteBuffer(GpuBufferHandle h, size_t offset, const void* data, size_t bytes, bool discard) override {
        calls.push_back("WriteBuffer");
        auto it = buffers.find(h);
        // A write may end exactly at the end of the buffer: in 64 bytes, 16 bytes at offset 48 fit
        // and 17 do not. A refused write changes neither the buffer nor writes.
        if (failWrites || it == buffers.end() || offset + bytes > it->second.bytes.size()) return false;
        std::memcpy(it->second.bytes.data() + offset, data, bytes);
        // The discard flag is recorded but not acted on: bytes outside the written range keep
        // their old values.
        writes.push_back({h, offset, bytes, discard});
        return true;
    }
    GpuLayoutHandle CreateInputLayout(const GpuInputElement* e, int count, GpuShaderHandle vs,
                                      std::string* log) override {
        calls.push_back("CreateInputLayout");
        Layout layout{vs, {}};
        for (int i = 0; i < count; ++i) layout.elements.push_back({e[i].semantic, e[i].index, e[i].format, e[i].offset});
        for (const std::string& input : inputs[vs]) {
            bool fed = false;
            // Semantic and index are joined before comparing, so "TEXCOORD" with index 0 feeds the
            // input "TEXCOORD0".
            for (const auto& el : layout.elements) fed = fed || el.semantic + std::to_string(el.index) == input;
            if (!fed) {
                if (log) *log = "unfed input " + input;
                // Stops at the first unfed input, so the log names that one only, and no handle is
                // used up.
                return 0;
            }
        }
        layouts[next] = layout;
        return next++;
    }
    void DestroyInputLayout(GpuLayoutHandle h) override { calls.push_back("DestroyInputLayout"), layouts.erase(h); }
    void BindConstantBuffer(GpuStage stage, int slot, GpuBufferHandle h) override {
        calls.push_back("BindConstantBuffer");
        constantBindings[{static_cast<int>(stage), slot}] = h;
    }
    void Draw(GpuTopology topology, int count, GpuBufferHandle buffer, int stride, int offset, GpuLayoutHandle layout,
              GpuShaderHandle vs, GpuShaderHandle ps) override {
        calls.push_back("Draw");
        DrawCall d{topology, count, buffer, stride, offset, layout, vs, ps, {}, insideNext};
        insideNext = false;
        auto it = buffers.find(buffer);
        // For 3 vertices of 24 bytes at offset 48 the range ends at 48 + 72 = 120. Each factor is
        // widened first so that the product is not computed in int.
        const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(count) * static_cast<size_t>(stride);
        // The vertices are copied at the time of the draw, so later writes to the same buffer do
        // not alter the record. A range past the end of the buffer leaves vertices empty, but the
        // draw is still recorded.
        if (it != buffers.end() && end <= it->second.bytes.size())
            d.vertices.assign(it->second.bytes.begin() + offset, it->second.bytes.begin() + static_cast<long>(end));
        draws.push_back(d);
    }

    // Level-0 contents of RGBA textures as uploads left them (width x height, rows top first).
    std::map<GpuTextureHandle, std::vector<uint32_t>> contents;
    bool failReads = false; // every texture read fails
    bool ReadTexture(GpuTextureHandle t, int x, int y, int w, int h, void* out, int rowPitch) override {
        calls.push_back("ReadTexture");
        auto it = textures.find(t);
        // Every refusal returns before out is touched. A rectangle that ends exactly on the right
        // or bottom edge is accepted, an empty one is not.
        if (failReads || it == textures.end() || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > it->second.width ||
            y + h > it->second.height)
            return false;
        const std::vector<uint32_t>& c = Contents(t);
        for (int r = 0; r < h; ++r)
            std::memcpy(static_cast<uint8_t*>(out) + static_cast<size_t>(r) * rowPitch,
                        c.data() + static_cast<size_t>(y + r) * it->second.width + x, static_cast<size_t>(w) * 4);
        return true;
    }
    // The first use sizes the store to width x height zeros; later calls keep what uploads wrote.
    // Pass only handles found in textures, because the lookup by index would add an empty
    // description for any other.
    std::vector<uint32_t>& Contents(GpuTextureHandle t) {
        const GpuTextureDesc& d = textures[t];
        std::vector<uint32_t>& c = contents[t];
        c.resize(static_cast<size_t>(d.width) * d.height);
        return c;
    }

    // Matches whole names, so "Sampler" does not count "Sampler0".
    int Count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
};
