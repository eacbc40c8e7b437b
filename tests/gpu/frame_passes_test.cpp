// The shortened pass list against the full one, on a model of what each call does to its target
// (tests/gpu/model_backend.h): a frame as the game gives it (a small picture drawn, shown through a
// palette pass in the application surface, the picture cleared, the surface stretched over the frame
// texture, the frame texture copied onto the back buffer) runs for a dozen frames straight into the
// model and through FramePassBackend into another; in every row one thing changes from one frame on,
// and the back buffer at each swap and every texture read in the frame must be the same both ways,
// while the unchanged frames before are skipped or drawn straight into the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/gpu/frame_passes.h"
#include "tests/gpu/model_backend.h"

namespace {

constexpr int kBack = 576, kBackHeight = 512;

// What one frame draws; each row's change edits it from the changed frame on.
struct Scene {
    uint8_t vertex = 1;
    float palette = 0.25f;
    GpuBlendDesc blend{true, 5, 6, 2, 6, 15};
    int viewport = 128, scissor = 128;
    bool pictureLinear = false;
    bool pixelShader2 = false;
    GpuDepthStencilDesc depthStencil;
    bool clearPicture = true;      // the picture cleared at the end of the frame
    bool clearFrame = true;        // the frame texture cleared before the surface is stretched over it
    bool extraTarget = false;      // a second picture drawn and sampled by the palette pass
    bool pingPong = false;         // the picture drawn from the application surface of the frame before
    bool readFrame = false;        // the frame texture read back mid-frame, before it is drawn
    bool readBetween = false;      // the frame texture read back before the frame's first call
    bool readSurface = false;      // the application surface read back after it is drawn
    uint32_t font = 0xFFFFFFFF;    // the font's pixels, uploaded every frame
    uint8_t constants = 0x42;      // the palette's constant buffer's bytes, written every frame
    bool sampleFrame = false;      // the palette pass samples the frame texture too
    bool bigger = false;           // the window grows (the frame texture keeps its size)
    bool depth = false;            // the picture and the surface drawn with their depth buffers, which
                                   // their clears clear too
    bool insidePicture = false;    // the picture's draw marked as lying inside the clip volume
};

struct Objects {
    GpuTextureHandle picture = 0, surface = 0, frame = 0, font = 0, extra = 0;
    GpuBufferHandle ring = 0, palette = 0;
    GpuShaderHandle vs = 0, ps = 0, ps2 = 0;
    GpuLayoutHandle layout = 0;
};

Objects Make(GpuBackend& b) {
    Objects o;
    GpuTextureDesc target;
    target.renderTarget = true;
    target.width = target.height = 128;
    o.picture = b.CreateTexture(target);
    o.extra = b.CreateTexture(target);
    target.width = 144;
    o.surface = b.CreateTexture(target);
    target.width = kBack, target.height = kBackHeight;
    o.frame = b.CreateTexture(target);
    GpuTextureDesc font;
    font.width = font.height = 8;
    o.font = b.CreateTexture(font);
    o.ring = b.CreateBuffer(GpuBufferKind::DynamicVertex, 1 << 16);
    o.palette = b.CreateBuffer(GpuBufferKind::Constant, 192);
    o.vs = b.CreateShader(GpuShaderDesc{}, nullptr);
    o.ps = b.CreateShader(GpuShaderDesc{}, nullptr);
    o.ps2 = b.CreateShader(GpuShaderDesc{}, nullptr);
    o.layout = b.CreateInputLayout(nullptr, 0, o.vs, nullptr);
    return o;
}

void Bind(GpuBackend& b, GpuTextureHandle t, bool depth = false) {
    const GpuTextureHandle colour[4] = {t, 0, 0, 0};
    b.SetRenderTargets(colour, depth ? t : 0);
}

// A whole clear of the bound targets, their depth buffer too when asked.
void ClearAll(GpuBackend& b, const float rgba[4], bool depth) { b.Clear(true, rgba, depth, 1.0f, depth, 0); }

// Six vertices of 24 bytes written at the ring's next place (which moves every frame, as the vertex
// batch's ring does) and drawn.
void Quad(GpuBackend& b, const Objects& o, size_t* at, uint8_t fill, GpuShaderHandle ps) {
    std::vector<uint8_t> v(6 * 24, fill);
    if (*at + v.size() > (1u << 16)) *at = 0;
    b.WriteBuffer(o.ring, *at, v.data(), v.size(), *at == 0);
    b.Draw(GpuTopology::TriangleList, 6, o.ring, 24, static_cast<int>(*at), o.layout, o.vs, ps);
    *at += v.size();
}

// One frame as the game draws it; what the frame read back is appended to `reads`.
void Frame(GpuBackend& b, const Objects& o, const Scene& s, size_t* at, std::vector<uint64_t>* reads) {
    const float clearColour[4] = {0.1f, 0.2f, 0.3f, 1.0f}, transparent[4] = {0.1f, 0.2f, 0.3f, 0.0f};
    GpuSamplerDesc nearest;
    nearest.minLinear = nearest.magLinear = nearest.mipLinear = false;
    GpuSamplerDesc linear;

    if (s.readBetween) {
        uint64_t v = 0;
        EXPECT_TRUE(b.ReadTexture(o.frame, 0, 0, 1, 1, &v, 8));
        reads->push_back(v);
    }
    // The picture: text in the font, blended over what the last frame's clear left.
    Bind(b, o.picture, s.depth);
    b.SetViewport(0, 0, s.viewport, 128);
    b.SetScissor(0, 0, s.scissor, 128);
    const std::vector<uint32_t> pixels(64, s.font);
    b.UploadTexture(o.font, 0, 0, 0, 8, 8, pixels.data(), 32);
    b.BindTexture(0, s.pingPong ? o.surface : o.font);
    b.ApplySampler(0, s.pictureLinear ? linear : nearest);
    b.ApplyBlend(s.blend);
    b.ApplyDepthStencil(s.depthStencil);
    if (s.insidePicture) b.Hint(GpuHint::InsideClipVolume, 0);
    Quad(b, o, at, s.vertex, o.ps);
    if (s.readFrame) { // what the last frame left in it
        uint64_t v = 0;
        EXPECT_TRUE(b.ReadTexture(o.frame, 0, 0, 1, 1, &v, 8));
        reads->push_back(v);
    }
    if (s.extraTarget) {
        Bind(b, o.extra);
        b.Clear(true, clearColour, false, 1.0f, false, 0);
        Quad(b, o, at, 9, o.ps);
    }
    // The palette pass into the application surface.
    Bind(b, o.surface, s.depth);
    b.SetViewport(0, 0, 144, 128);
    b.SetScissor(0, 0, 144, 128);
    ClearAll(b, clearColour, s.depth);
    const float palette[4] = {s.palette, 0, 0, 0};
    b.UploadConstants(GpuConstants::PixelFogAlpha, palette, sizeof palette);
    const std::vector<uint8_t> bytes(192, s.constants);
    b.WriteBuffer(o.palette, 0, bytes.data(), bytes.size(), true);
    b.BindConstantBuffer(GpuStage::Pixel, 4, o.palette);
    b.BindTexture(0, o.picture);
    b.BindTexture(1, s.extraTarget ? o.extra : s.sampleFrame ? o.frame : 0);
    Quad(b, o, at, 2, s.pixelShader2 ? o.ps2 : o.ps);
    b.BindTexture(1, 0);
    if (s.readSurface) {
        uint64_t v = 0;
        EXPECT_TRUE(b.ReadTexture(o.surface, 0, 0, 1, 1, &v, 8));
        reads->push_back(v);
    }
    // The picture cleared for the next frame.
    if (s.clearPicture) {
        Bind(b, o.picture, s.depth);
        ClearAll(b, transparent, s.depth);
    }
    // The surface stretched over the frame texture, four times its size.
    Bind(b, o.frame);
    b.SetViewport(0, 0, kBack, kBackHeight);
    b.SetScissor(0, 0, kBack, kBackHeight);
    if (s.clearFrame) b.Clear(true, clearColour, false, 1.0f, false, 0);
    b.ApplyBlend(GpuBlendDesc{});
    b.ApplyDepthStencil(GpuDepthStencilDesc{});
    b.Hint(GpuHint::AlignedCopyBegin, 0);
    b.BindTexture(0, o.surface);
    b.ApplySampler(0, nearest);
    Quad(b, o, at, 3, o.ps);
    b.Hint(GpuHint::AlignedCopyEnd, 0);
    // The frame texture onto the back buffer.
    b.Hint(GpuHint::FrameBlitBegin, o.frame);
    Bind(b, 0);
    b.BindTexture(0, o.frame);
    Quad(b, o, at, 4, o.ps);
    b.Hint(GpuHint::FrameBlitEnd, 0);
    Bind(b, o.frame);
    b.Present(0);
}

struct Outcome {
    std::vector<uint64_t> presented, reads;
    std::vector<char> modes; // per frame: 'f' full, 'd' direct, 's' skipped (shortened run only)
};

constexpr int kFrames = 12, kChanged = 5;

Outcome Drive(const std::function<void(Scene&, int)>& change, bool shortened) {
    ModelBackend model;
    model.width = kBack, model.height = kBackHeight;
    FramePassBackend passes(&model);
    GpuBackend& b = shortened ? static_cast<GpuBackend&>(passes) : model;
    b.CreateDevice();
    const Objects o = Make(b);
    Outcome run;
    size_t at = 0;
    for (int f = 0; f < kFrames; ++f) {
        Scene s;
        if (f >= kChanged) change(s, f);
        if (s.bigger) model.width = kBack + 64;
        const FramePassCounts before = passes.Counts();
        Frame(b, o, s, &at, &run.reads);
        const FramePassCounts& after = passes.Counts();
        run.modes.push_back(after.skipped > before.skipped ? 's' : after.direct > before.direct ? 'd' : 'f');
    }
    run.presented = model.presented;
    return run;
}

struct Row {
    const char* name;
    std::function<void(Scene&, int)> change;
    bool settles;     // frames after the change come to be skipped again
    bool runs = true; // the changed frame runs (is not skipped)
};

const Row kRows[] = {
    {"the picture's vertices", [](Scene& s, int) { s.vertex = 7; }, true},
    {"the picture's vertices every frame", [](Scene& s, int f) { s.vertex = static_cast<uint8_t>(f); }, false},
    {"the font's pixels", [](Scene& s, int) { s.font = 0xFF00FF00; }, true},
    {"the palette's constants", [](Scene& s, int) { s.palette = 0.5f; }, true},
    {"a constant buffer's bytes", [](Scene& s, int) { s.constants = 0x17; }, true},
    {"the viewport", [](Scene& s, int) { s.viewport = 64; }, true},
    {"the scissor rectangle", [](Scene& s, int) { s.scissor = 32; }, true},
    {"the blend state", [](Scene& s, int) { s.blend.dstColour = 2; }, true},
    {"the picture's sampler", [](Scene& s, int) { s.pictureLinear = true; }, true},
    {"the palette pass's shader", [](Scene& s, int) { s.pixelShader2 = true; }, true},
    {"the depth-stencil state", [](Scene& s, int) { s.depthStencil.stencilEnable = true; }, true},
    {"a second target drawn and sampled", [](Scene& s, int) { s.extraTarget = true; }, true},
    {"the picture never cleared", [](Scene& s, int) { s.clearPicture = false; }, false},
    {"the picture drawn from the last surface", [](Scene& s, int) { s.pingPong = true; }, false},
    {"the frame texture read before it is drawn", [](Scene& s, int f) { s.readFrame = f == kChanged || f == 8; },
     true},
    {"the frame texture read between frames", [](Scene& s, int f) { s.readBetween = f == kChanged || f == 8; },
     true, false},
    {"the application surface read back", [](Scene& s, int f) { s.readSurface = f == kChanged || f == 8; }, true},
    {"the frame texture not cleared first", [](Scene& s, int) { s.clearFrame = false; }, false},
    {"the frame texture sampled by a pass", [](Scene& s, int) { s.sampleFrame = true; }, false},
    {"the window grows", [](Scene& s, int) { s.bigger = true; }, true},
    {"the targets with their depth buffers", [](Scene& s, int) { s.depth = true; }, true},
    {"depth buffers tested and written",
     [](Scene& s, int) {
         s.depth = true;
         s.depthStencil.depthEnable = s.depthStencil.depthWrite = true;
     },
     true},
};

TEST(FramePasses, EveryChangeShowsAndReadsTheFullPassListsPixels) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const Outcome full = Drive(row.change, false);
        const Outcome shortened = Drive(row.change, true);
        ASSERT_EQ(full.presented.size(), static_cast<size_t>(kFrames));
        EXPECT_EQ(shortened.presented, full.presented);
        EXPECT_EQ(shortened.reads, full.reads);
        const std::string modes(shortened.modes.begin(), shortened.modes.end());
        // Unchanged: drawn straight into the back buffer, then skipped from the third frame with the same
        // calls (the first frame starts on other targets than the next ones).
        EXPECT_EQ(modes.substr(0, kChanged), "dddss") << modes;
        if (row.runs) {
            EXPECT_NE(modes[kChanged], 's') << modes;
        }
        if (row.settles) {
            EXPECT_EQ(modes.back(), 's') << modes;
        } else {
            EXPECT_EQ(modes.find('s', kChanged), std::string::npos) << modes;
        }
    }
}

// The model behind FramePassBackend, with the game's objects made, for tests that draw frames through
// the shortened passes alone.
struct Shortened {
    ModelBackend model;
    FramePassBackend passes{&model};
    Objects o;
    size_t at = 0;
    std::vector<uint64_t> reads;
    Shortened() {
        model.width = kBack, model.height = kBackHeight;
        passes.CreateDevice();
        o = Make(passes);
    }
    void Draw(const Scene& s) { Frame(passes, o, s, &at, &reads); }
};

// A skipped frame still presents: the back buffer gets the picture again, from one copy.
TEST(FramePasses, ASkippedFrameDrawsOnlyIntoTheBackBuffer) {
    Shortened run;
    const ModelBackend& model = run.model;
    for (int f = 0; f < 5; ++f) run.Draw(Scene{});
    const int draws = model.draws, clears = model.clears;
    run.Draw(Scene{});
    EXPECT_EQ(run.passes.Counts().skipped, 3u);
    // The frame texture is stale (the frames went straight to the back buffer): its clear and copy.
    EXPECT_EQ(model.draws - draws, 1);
    EXPECT_EQ(model.clears - clears, 1);
    EXPECT_EQ(model.presented.size(), 6u);
    EXPECT_EQ(model.presented[5], model.presented[1]);
}

// A clear waits for its targets' next drawing and joins it, depth buffer or not: a frame drawn straight
// into the back buffer is three passes (the picture with last frame's clear of it, the palette pass, the
// back buffer), not one more for the clear at its end.
TEST(FramePasses, AClearJoinsTheNextDrawingOfItsTargets) {
    for (bool depth : {false, true}) {
        SCOPED_TRACE(depth ? "with depth buffers" : "colour only");
        Shortened run;
        Scene s;
        s.depth = depth;
        run.Draw(s);
        const int before = run.model.passes;
        run.Draw(s);
        EXPECT_EQ(run.passes.Counts().direct, 2u);
        EXPECT_EQ(run.model.passes - before, 3);
    }
}

// Clears kept back and run later leave what the clears run at once leave: sequences of calls on two
// targets, A and B, each with its depth buffer, given straight to the model and through
// FramePassBackend; what is read back at the end must be the same.
TEST(FramePasses, KeptClearsLeaveWhatTheClearsLeave) {
    struct Step {
        const char* name;
        std::function<void(GpuBackend&, GpuTextureHandle a, GpuTextureHandle b, GpuTextureHandle sampled,
                           const std::function<void(uint8_t)>& draw)>
            run;
    };
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    const auto bind = [](GpuBackend& g, GpuTextureHandle c0, GpuTextureHandle c1, GpuTextureHandle depth) {
        const GpuTextureHandle colour[4] = {c0, c1, 0, 0};
        g.SetRenderTargets(colour, depth);
    };
    const Step steps[] = {
        {"colour, then depth only, of the same targets",
         [&](GpuBackend& g, GpuTextureHandle a, GpuTextureHandle, GpuTextureHandle, auto& draw) {
             bind(g, a, 0, a);
             g.Clear(true, red, false, 1.0f, false, 0);
             g.Clear(false, nullptr, true, 0.5f, true, 3);
             draw(1);
         }},
        {"the texture alone, then with its depth buffer",
         [&](GpuBackend& g, GpuTextureHandle a, GpuTextureHandle, GpuTextureHandle, auto& draw) {
             bind(g, a, 0, 0);
             g.Clear(true, red, false, 1.0f, false, 0);
             bind(g, a, 0, a);
             g.Clear(false, nullptr, true, 0.25f, true, 1);
             draw(2);
         }},
        {"with the depth buffer, then the texture alone in another colour",
         [&](GpuBackend& g, GpuTextureHandle a, GpuTextureHandle, GpuTextureHandle, auto& draw) {
             bind(g, a, 0, a);
             g.Clear(true, red, true, 0.25f, true, 1);
             bind(g, a, 0, 0);
             g.Clear(true, green, false, 1.0f, false, 0);
             bind(g, a, 0, a);
             draw(3);
         }},
        {"two targets, one of them then destroyed",
         [&](GpuBackend& g, GpuTextureHandle a, GpuTextureHandle b, GpuTextureHandle, auto&) {
             bind(g, a, b, 0);
             g.Clear(true, green, false, 1.0f, false, 0);
             bind(g, 0, 0, 0);
             g.DestroyTexture(a);
         }},
        {"one target, then both",
         [&](GpuBackend& g, GpuTextureHandle a, GpuTextureHandle b, GpuTextureHandle, auto&) {
             bind(g, b, 0, 0);
             g.Clear(true, red, false, 1.0f, false, 0);
             bind(g, a, b, 0);
             g.Clear(true, green, false, 1.0f, false, 0);
         }},
        {"two targets, one of them then drawn into alone",
         [&](GpuBackend& g, GpuTextureHandle a, GpuTextureHandle b, GpuTextureHandle, auto& draw) {
             bind(g, a, b, a);
             g.Clear(true, green, true, 0.75f, true, 2);
             bind(g, b, 0, 0);
             draw(4);
         }},
        {"a target cleared, then sampled into the other",
         [&](GpuBackend& g, GpuTextureHandle a, GpuTextureHandle b, GpuTextureHandle sampled, auto& draw) {
             bind(g, a, 0, a);
             g.Clear(true, red, true, 0.5f, true, 0);
             bind(g, b, 0, 0);
             g.BindTexture(0, a);
             draw(5);
             g.BindTexture(0, sampled);
         }},
        {"cleared twice, the second time over what the first left",
         [&](GpuBackend& g, GpuTextureHandle a, GpuTextureHandle, GpuTextureHandle, auto& draw) {
             bind(g, a, 0, a);
             g.Clear(true, red, true, 0.5f, true, 0);
             g.Clear(true, green, false, 1.0f, false, 0);
             draw(6);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::vector<uint64_t> reads[2];
        for (int shortened = 0; shortened < 2; ++shortened) {
            ModelBackend model;
            FramePassBackend passes(&model);
            GpuBackend& g = shortened ? static_cast<GpuBackend&>(passes) : model;
            g.CreateDevice();
            GpuTextureDesc target;
            target.renderTarget = true;
            target.width = target.height = 16;
            const GpuTextureHandle a = g.CreateTexture(target), b = g.CreateTexture(target);
            const GpuTextureHandle sampled = g.CreateTexture(target);
            const GpuBufferHandle ring = g.CreateBuffer(GpuBufferKind::DynamicVertex, 1024);
            const GpuShaderHandle vs = g.CreateShader(GpuShaderDesc{}, nullptr);
            const GpuLayoutHandle layout = g.CreateInputLayout(nullptr, 0, vs, nullptr);
            // Draws test and write depth and stencil, so what the depth clears left shows in the colour.
            GpuDepthStencilDesc ds;
            ds.depthEnable = ds.depthWrite = ds.stencilEnable = true;
            g.ApplyDepthStencil(ds);
            g.BindTexture(0, sampled);
            const auto draw = [&](uint8_t fill) {
                const std::vector<uint8_t> v(3 * 16, fill);
                g.WriteBuffer(ring, 0, v.data(), v.size(), true);
                g.Draw(GpuTopology::TriangleList, 3, ring, 16, 0, layout, vs, vs);
            };
            step.run(g, a, b, sampled, draw);
            // Each target read, then drawn into with its depth buffer and read again.
            for (GpuTextureHandle t : {a, b}) {
                uint64_t v = 0;
                reads[shortened].push_back(g.ReadTexture(t, 0, 0, 1, 1, &v, 8) ? v : 0);
                bind(g, t, 0, t);
                draw(9);
                reads[shortened].push_back(g.ReadTexture(t, 0, 0, 1, 1, &v, 8) ? v : 0);
            }
        }
        EXPECT_EQ(reads[1], reads[0]);
    }
}

// A draw marked as lying inside the clip volume reaches the back end marked when it runs, and the mark
// goes with it alone: in a skipped frame, where the marked draw does not run, the back buffer's draw
// that runs after it is not marked.
TEST(FramePasses, TheInsideMarkGoesWithItsDrawAlone) {
    Shortened run;
    const ModelBackend& model = run.model;
    Scene s;
    s.insidePicture = true;
    std::string modes;
    for (int f = 0; f < 6; ++f) {
        const size_t from = model.insideDraws.size();
        const FramePassCounts before = run.passes.Counts();
        run.Draw(s);
        const bool skipped = run.passes.Counts().skipped > before.skipped;
        modes += skipped ? 's' : 'd';
        const std::vector<bool> marks(model.insideDraws.begin() + static_cast<std::ptrdiff_t>(from),
                                      model.insideDraws.end());
        ASSERT_FALSE(marks.empty());
        // Run: the picture's draw first, marked, and no other; skipped: nothing marked.
        EXPECT_EQ(marks[0], !skipped) << "frame " << f;
        for (size_t i = 1; i < marks.size(); ++i) EXPECT_FALSE(marks[i]) << "frame " << f << ", draw " << i;
    }
    EXPECT_EQ(modes, "dddsss");
}

TEST(FramePasses, TheEnvironmentForcesTheFullPassList) {
    const char* kept = std::getenv("DOREVU_FULL_PASSES");
    const std::string saved = kept ? kept : "";
    const struct {
        const char* value; // null: unset
        bool wanted;
    } rows[] = {{nullptr, true}, {"", true}, {"0", true}, {"1", false}, {"yes", false}};
    for (const auto& r : rows) {
        if (r.value) setenv("DOREVU_FULL_PASSES", r.value, 1);
        else unsetenv("DOREVU_FULL_PASSES");
        EXPECT_EQ(FramePasses_Wanted(), r.wanted) << (r.value ? r.value : "unset");
    }
    if (kept) setenv("DOREVU_FULL_PASSES", saved.c_str(), 1);
    else unsetenv("DOREVU_FULL_PASSES");
}

} // namespace
