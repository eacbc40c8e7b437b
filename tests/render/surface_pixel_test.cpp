// Surfaces on a real GL context, read back exactly: drawing lands in the surface that is the target
// at the time (nested targets of different sizes included, with each one's viewport and view back
// after a reset), draw_surface puts one surface's pixels into another, read-backs reaching outside a
// surface read zeros there, surface_getpixel drops the alpha that surface_getpixel_ext keeps,
// surface_save and surface_save_part write PNG files that decode to the same pixels (and only inside
// the save area), surface_copy / surface_copy_part copy rectangles, a surface into itself too, and
// sprite_add_from_surface appends a surface's rectangle to a sprite as a frame.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/app/resource_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/surface_pixels.h"

namespace {

using builtincall::Arg;
using builtincall::Real;

// Read-back values (bytes red, green, blue, alpha in memory) of opaque engine colours.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGrey = 0xFF808080u, kYellow = 0xFF00FFFFu;

// What a surface should hold: a CPU picture drawn with the same rectangles.
struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
    Picture(int w, int h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y) * width + x] : 0u;
    }
    void Set(int x, int y, uint32_t value) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = value;
    }
    // Inclusive corners, as draw_rectangle fills them at whole coordinates.
    void Fill(int x1, int y1, int x2, int y2, uint32_t value) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                Set(x, y, value);
    }
    // The rectangle of the other picture at (sx, sy), w x h, put at (x, y); with insideOnly, only
    // the part that lies inside the other picture (rectangles are cut to 64 x 64).
    void Paste(const Picture& from, int x, int y, int sx, int sy, int w, int h, bool insideOnly = false) {
        const Picture copy = from;
        for (int j = 0; j < h && j < 64; ++j)
            for (int i = 0; i < w && i < 64; ++i) {
                const bool inside = sx + i >= 0 && sy + j >= 0 && sx + i < copy.width && sy + j < copy.height;
                if (inside || !insideOnly) Set(x + i, y + j, copy.At(sx + i, sy + j));
            }
    }
    // The w x h rectangle at (x, y), zeros outside the picture.
    std::vector<uint32_t> Cut(int x, int y, int w, int h) const {
        std::vector<uint32_t> out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                out.push_back(At(x + i, y + j));
        return out;
    }
};

// The save area for one test, usable from a fixture that is not a save-area fixture itself.
struct SaveArea : SaveAreaFixture {
    void Open() { SetUp(); }
    void Close() { TearDown(); }
    void TestBody() override {}
    using SaveAreaFixture::Exists;
    using SaveAreaFixture::Get;
    using SaveAreaFixture::root;
    using SaveAreaFixture::save;
};

class SurfacePixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        Surface_ResetAll();
        Draw_ResetState();
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        PlainDrawing();
        Graphics_SetViewport(0, 0, kWindowSize, kWindowSize);
        Graphics_SetViewArea(0, 0, kWindowSize, kWindowSize, 0);
        files.Open();
    }
    void TearDown() override {
        if (!IsSkipped()) {
            files.Close();
            VertexBatch_Flush();
            Surface_ResetAll();
            Code_Function_FreeAll();
            Draw_ResetState();
            PNGReader_Free();
        }
        GlContextTest::TearDown();
    }

    // The whole surface as read back.
    std::vector<uint32_t> Pixels(int32_t id) {
        return Grab(id, 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
    }
    std::vector<uint32_t> Grab(int32_t id, int x, int y, int w, int h) {
        std::unique_ptr<TBitmap> bitmap = Surface_GrabPixels(id, x, y, w, h);
        if (!bitmap) return {};
        EXPECT_EQ(bitmap->GetPixelFormat(), 7);
        EXPECT_EQ(bitmap->GetWidth(), w);
        EXPECT_EQ(bitmap->GetHeight(), h);
        return BitmapWords(*bitmap, w, h);
    }
    static void Call(const char* name, std::initializer_list<double> args) { builtincall::Call(name, args); }
    // Engine colour (red in the low byte) of a read-back value.
    static double Engine(uint32_t value) { return value & 0xFFFFFFu; }
    static void Rectangle(int x1, int y1, int x2, int y2, uint32_t value) {
        Call("draw_set_colour", {Engine(value)});
        Call("draw_rectangle", {double(x1), double(y1), double(x2), double(y2), 0});
    }
    // A 12 x 12 surface of four coloured quarters and a white pixel, and its picture.
    int32_t Pattern(Picture& picture) {
        const int32_t id = static_cast<int32_t>(Real("surface_create", {12, 12}));
        picture = Picture(12, 12, kGrey);
        Call("surface_set_target", {double(id)});
        Call("draw_clear", {Engine(kGrey)});
        const struct {
            int x1, y1, x2, y2;
            uint32_t value;
        } parts[] = {{0, 0, 5, 5, kRed}, {6, 0, 11, 5, kGreen}, {0, 6, 5, 11, kBlue}, {7, 8, 7, 8, kWhite}};
        for (const auto& p : parts) {
            Rectangle(p.x1, p.y1, p.x2, p.y2, p.value);
            picture.Fill(p.x1, p.y1, p.x2, p.y2, p.value);
        }
        Call("surface_reset_target", {});
        return id;
    }

    SaveArea files;
};

TEST_F(SurfacePixelTest, NestedTargetsLandInTheirOwnSurfaces) {
    const int32_t a = static_cast<int32_t>(Real("surface_create", {12, 12}));
    const int32_t b = static_cast<int32_t>(Real("surface_create", {6, 6}));
    Picture pa(12, 12, kRed), pb(6, 6, kGreen);
    Call("surface_set_target", {double(a)});
    Call("draw_clear", {Engine(kRed)});
    Call("surface_set_target", {double(b)});
    Call("draw_clear", {Engine(kGreen)});
    Rectangle(1, 1, 2, 2, kBlue);
    pb.Fill(1, 1, 2, 2, kBlue);
    Call("surface_reset_target", {});
    // Back in the larger surface with its own viewport and view.
    Rectangle(9, 9, 10, 10, kWhite);
    pa.Fill(9, 9, 10, 10, kWhite);
    Call("surface_reset_target", {});
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Pixels(a), pa.pixels);
    EXPECT_EQ(Pixels(b), pb.pixels);

    // draw_surface puts one surface into the other at whole coordinates, pixel for pixel.
    Call("surface_set_target", {double(a)});
    Call("draw_surface", {double(b), 3, 4});
    Call("surface_reset_target", {});
    pa.Paste(pb, 3, 4, 0, 0, 6, 6);
    EXPECT_EQ(Pixels(a), pa.pixels);
    // The window's target was never drawn into.
    EXPECT_EQ(RenderTarget_Level(), 0);
}

TEST_F(SurfacePixelTest, ReadBackOutsideTheSurfaceReadsZeros) {
    Picture picture(0, 0, 0);
    const int32_t id = Pattern(picture);
    const struct {
        int x, y, w, h;
    } table[] = {{0, 0, 12, 12}, {-5, -5, 10, 10}, {8, 8, 10, 10},
                 {-3, 2, 20, 4}, {100, 100, 2, 2}, {3, -7, 1, 9}};
    for (const auto& row : table) {
        EXPECT_EQ(Grab(id, row.x, row.y, row.w, row.h), picture.Cut(row.x, row.y, row.w, row.h))
            << row.x << "," << row.y << " " << row.w << "x" << row.h;
    }
}

TEST_F(SurfacePixelTest, GetpixelDropsTheAlphaThatGetpixelExtKeeps) {
    const int32_t id = static_cast<int32_t>(Real("surface_create", {4, 4}));
    Call("surface_set_target", {double(id)});
    Graphics_Clear(0x80336699u, 1.0f, 0, 7); // alpha byte 128
    Call("surface_reset_target", {});
    const struct {
        double x, y, plain, ext;
    } table[] = {{0, 0, 0x336699, double(0x80336699u)},
                 {3, 3, 0x336699, double(0x80336699u)},
                 {4, 0, 0, 0},
                 {0, -1, 0, 0}};
    for (const auto& row : table) {
        EXPECT_EQ(Real("surface_getpixel", {double(id), row.x, row.y}), row.plain) << row.x << "," << row.y;
        EXPECT_EQ(Real("surface_getpixel_ext", {double(id), row.x, row.y}), row.ext) << row.x << "," << row.y;
    }
}

TEST_F(SurfacePixelTest, SavedFilesDecodeToTheSurfacesPixels) {
    Picture picture(0, 0, 0);
    const int32_t id = Pattern(picture);
    const struct {
        const char* file;
        bool part;
        int x, y, w, h;
    } table[] = {{"shots/whole.png", false, 0, 0, 12, 12},
                 {"part.png", true, 4, 2, 5, 7},
                 {"edge.png", true, -2, 9, 6, 5}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.file);
        if (row.part) {
            builtincall::CallArgs("surface_save_part",
                                  {Arg(id), Arg(row.file), Arg(row.x), Arg(row.y), Arg(row.w), Arg(row.h)});
        } else {
            builtincall::CallArgs("surface_save", {Arg(id), Arg(row.file)});
        }
        const std::string bytes = SaveArea::Get(files.save + row.file);
        ASSERT_NE(bytes, "<missing>");
        uint32_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(PNG_DecodeToNewPixels(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false,
                                          &pixels, &w, &h));
        EXPECT_EQ(w, row.w);
        EXPECT_EQ(h, row.h);
        EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(w) * h),
                  picture.Cut(row.x, row.y, row.w, row.h));
        delete[] pixels;
    }
    // A size beyond what an image may hold is neither read back nor written.
    builtincall::CallArgs("surface_save_part",
                          {Arg(id), Arg("huge.png"), Arg(0), Arg(0), Arg(20000), Arg(20000)});
    EXPECT_FALSE(SaveArea::Exists(files.save + "huge.png"));
    EXPECT_EQ(Surface_GrabPixels(id, 0, 0, 16385, 1), nullptr);
    EXPECT_EQ(Surface_GrabPixels(id, 0, 0, 8193, 8193), nullptr);
    // A name outside the save area is not written.
    const std::string outside = files.root + "/outside.png";
    builtincall::CallArgs("surface_save", {Arg(id), Arg(outside)});
    builtincall::CallArgs("surface_save", {Arg(id), Arg("../../escape.png")});
    EXPECT_FALSE(SaveArea::Exists(outside));
    EXPECT_FALSE(SaveArea::Exists(files.root + "/escape.png"));
}

TEST_F(SurfacePixelTest, CopiesPutRectanglesInPlaceAndASurfaceCopiesIntoItself) {
    Picture pa(0, 0, 0);
    const int32_t a = Pattern(pa);
    const int32_t b = static_cast<int32_t>(Real("surface_create", {4, 3}));
    Picture pb(4, 3, kYellow);
    Call("surface_set_target", {double(b)});
    Call("draw_clear", {Engine(kYellow)});
    Rectangle(1, 1, 1, 1, kBlue);
    pb.Fill(1, 1, 1, 1, kBlue);
    Call("surface_reset_target", {});
    // Blending on with a half alpha: copies replace pixels all the same.
    GPU_State().SetRenderState(12, 1);
    Call("draw_set_alpha", {0.5});

    const struct {
        const char* name;
        bool self;
        std::vector<double> args; // after the destination: x, y, [source x, source y, width, height]
        int x, y, sx, sy, w, h;
    } table[] = {
        {"surface_copy", false, {2, 3}, 2, 3, 0, 0, 4, 3},
        {"surface_copy_part", false, {-1, 10, 0, 1, 3, 2}, -1, 10, 0, 1, 3, 2},
        {"surface_copy_part", true, {6, 6, 0, 0, 5, 4}, 6, 6, 0, 0, 5, 4},
        {"surface_copy", true, {3, 0}, 3, 0, 0, 0, 12, 12},
        // Into itself from a rectangle reaching far outside: only the part inside is copied.
        {"surface_copy_part", true, {2, 1, -3, -2, 100000, 100000}, 2, 1, -3, -2, 100000, 100000},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.name) + (row.self ? " into itself" : ""));
        std::vector<double> args = {double(a), row.args[0], row.args[1], double(row.self ? a : b)};
        args.insert(args.end(), row.args.begin() + 2, row.args.end());
        builtincall::CallReals(row.name, args);
        pa.Paste(row.self ? pa : pb, row.x, row.y, row.sx, row.sy, row.w, row.h, row.self);
        EXPECT_EQ(Pixels(a), pa.pixels);
        EXPECT_EQ(Surface_StackDepth(), 0);
        EXPECT_EQ(Surface_GetTarget(), -1);
    }
    EXPECT_EQ(Pixels(b), pb.pixels);
}

// sprite_add_from_surface appends the rectangle as a new frame, resized to the sprite's size by the
// nearest pixel; with remove background the colour of its bottom-left pixel becomes clear. Each frame
// is drawn back exactly (point sampling, whole positions).
TEST_F(SurfacePixelTest, SpriteAddFromSurfaceAppendsTheRectangleAsAFrame) {
    Resource_RegisterFunctions();
    GPU_SetTextureInterpolation(false);
    GPU_State().SetRenderState(12, 1); // blending on: clear texels leave what is under them
    struct Restore {
        ~Restore() {
            VertexBatch_Flush();
            Sprite_FreeAll();
            GPU_SetTextureInterpolation(true);
        }
    } restore;
    Picture picture(0, 0, 0);
    const int32_t surface = Pattern(picture);
    const double sprite = Real("sprite_create_from_surface", {double(surface), 0, 0, 6, 6, 0, 0, 0, 0});
    ASSERT_GE(sprite, 0);
    struct Added {
        std::vector<double> args; // after the sprite and the surface
        std::vector<uint32_t> frame;
    };
    // The 2 x 2 rectangle at (5, 5) spread over 6 x 6: each pixel three by three.
    std::vector<uint32_t> spread;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) spread.push_back(picture.At(5 + x / 3, 5 + y / 3));
    // The grey quarter with its white pixel, the grey (its bottom-left colour) cleared.
    std::vector<uint32_t> cleared = picture.Cut(6, 6, 6, 6);
    for (uint32_t& p : cleared) p = p == kWhite ? kWhite : 0u;
    const Added added[] = {
        {{6, 0, 6, 6, 0, 0}, picture.Cut(6, 0, 6, 6)},
        {{0, 6, 6, 6}, picture.Cut(0, 6, 6, 6)}, // remove background and smooth absent: 0
        {{5, 5, 2, 2, 0, 0}, spread},
        {{6, 6, 6, 6, 1, 0}, cleared},
    };
    for (const Added& a : added) {
        std::vector<double> all = {sprite, double(surface)};
        all.insert(all.end(), a.args.begin(), a.args.end());
        EXPECT_EQ(builtincall::ErrorOfReals("sprite_add_from_surface", all), "<no error>");
    }
    EXPECT_EQ(Real("sprite_get_number", {sprite}), 5);
    EXPECT_EQ(Real("sprite_get_width", {sprite}), 6);
    EXPECT_EQ(Real("sprite_get_height", {sprite}), 6);

    const int32_t shown = static_cast<int32_t>(Real("surface_create", {30, 6}));
    Call("surface_set_target", {double(shown)});
    Call("draw_clear_alpha", {0, 0});
    for (int f = 0; f < 5; ++f) Call("draw_sprite", {sprite, double(f), 6.0 * f, 0});
    Call("surface_reset_target", {});
    const std::vector<uint32_t> drawn = Pixels(shown);
    ASSERT_EQ(drawn.size(), 30u * 6u);
    for (int f = 0; f < 5; ++f) {
        const std::vector<uint32_t>& want = f == 0 ? picture.Cut(0, 0, 6, 6) : added[f - 1].frame;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(drawn[static_cast<size_t>(y * 30 + 6 * f + x)], want[static_cast<size_t>(y * 6 + x)])
                    << "frame " << f << " at " << x << "," << y;
    }
}

} // namespace
