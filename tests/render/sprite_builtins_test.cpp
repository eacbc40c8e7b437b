// The sprite built-ins as script code calls them, on the recording back end: sprite_add of PNG, JPEG
// and GIF files made here (save area before program folder, refusals that leave the table as it was),
// the slots and names of run-time sprites, queries and setters, delete, duplicate (frames read back
// from texture pages, the page scale never dividing by zero), assign, merge, replace, saving, the
// texture queries through the handle table, and the errors of the drawing built-ins.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/app/resource_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/game_header.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/gpu/bitmap32.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/nine_slice.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/storage/save_area.h"
#include "engine/world/instance_state.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/environment_scope.h"
#include "tests/support/error_of.h"
#include "tests/support/image_encoders.h"

namespace {

namespace fs = std::filesystem;
using builtincall::Call;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::ErrorOfReals;
using builtincall::RealsOf;
using Bytes = std::vector<uint8_t>;
using testimg::EncodeGif;
using testimg::EncodeJpeg;
using testimg::EncodePngRgba;
using testimg::GifFrame;

// The text ErrorOfArgs and ErrorOfReals are expected to give when the built-in raised nothing.
// Because it is an ordinary string, a table row can hold either a message or this marker and both
// go through the same comparison.
const std::string kNoError = "<no error>";

// The sprite's nine-slice object as the script object it is.
const PLObjectBase* NineSliceOf(int32_t sprite) { return Sprite_Data(sprite)->GetNineSlice(); }

// A colour as four separate bytes in the order PNG pixel data uses. Word() packs it into the form
// that CSprite's frame bitmaps hold, so expected values are written once here and compared in
// either form.
struct Rgba {
    uint8_t r, g, b, a;
};

// width x height RGBA bytes: the left half one colour, the right half another (two frames side by side).
Bytes TwoHalves(int width, int height, Rgba left, Rgba right) {
    // Rows run from top to bottom with no padding, four bytes a pixel, so a 16 x 8 strip is 512
    // bytes. The split is at width / 2 rounded down; an odd width would give the spare column to
    // the right colour.
    Bytes p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = x < width / 2 ? left : right;
            p.insert(p.end(), {c.r, c.g, c.b, c.a});
        }
    return p;
}

// The engine word of a colour (red in the low byte).
uint32_t Word(Rgba c) { return uint32_t{c.a} << 24 | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r; }

// Each byte of two pixel words within the tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    // The channels are compared one at a time, since a difference of the whole words would weigh
    // the high bytes far above the low ones. Tolerance 0 means equality; with tolerance 4 a
    // channel of 200 matches 196 to 204.
    for (int shift = 0; shift < 32; shift += 8) {
        // Both bytes become signed before the subtraction. On unsigned values 40 - 44 would wrap
        // to a huge number instead of giving -4, and a channel slightly darker than expected would
        // be refused.
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// Gives each test an empty sprite table, freshly registered built-ins, a 64 x 48 device on the
// recording back end and file folders of its own. Tests count on the empty table: the first sprite
// added takes slot 0 and the name "__newsprite0". Helpers write an image file and then load it
// through the script call, so the whole path from disk to frames is exercised.
class SpriteBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders. Ids are reused, so whatever an earlier process left under the same name is
        // removed before the folders are made.
        m_dir = fs::temp_directory_path() / ("dorevu-sprites-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "program");
        fs::create_directories(m_dir / "data");
        // XDG_DATA_HOME is the base folder for a user's application data. It is pointed into the
        // temporary tree before the game name is set and before a test asks for the save path, so
        // saved files stay out of the real user's folder.
        m_environment.Set("XDG_DATA_HOME", (m_dir / "data").c_str());
        m_savedProgramFolder = SaveArea_GetProgramFolder();
        SaveArea_SetProgramFolder((m_dir / "program").string());
        SaveArea_SetGameName("sprite-builtins");
        // A fatal failure here ends SetUp and googletest skips the test body, but TearDown still
        // runs. Nothing below this line may therefore be taken as done by the clean-up.
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        Draw_ResetState();
        Sprite_Init();
        // The function table is emptied before the two registration calls fill it, so the
        // built-ins a test reaches by name come from this registration and not from an earlier
        // test's.
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(true);
        Graphic_RegisterFunctions();
        Resource_RegisterFunctions();
    }
    // Things go in order of dependence: sprites before the texture pages their frames use, and
    // queued vertices flushed while the device still exists. The back end is a member of the
    // fixture, so it is destroyed only after this function returns and outlives GR_Shutdown. The
    // mode, program folder and game name are settings outside the fixture and have to be put back
    // by hand.
    void TearDown() override {
        Code_Function_FreeAll();
        Sprite_FreeAll();
        VertexBatch_Flush();
        Draw_ResetState();
        TexturePages_FreeAll();
        GR_Shutdown();
        GameHeader_SetVersionTwoMode(false);
        SaveArea_SetProgramFolder(m_savedProgramFolder);
        SaveArea_SetGameName("");
        fs::remove_all(m_dir);
    }

    static void Write(const fs::path& path, const Bytes& bytes) {
        // SetUp makes only the program and data folders. The save folder below the data folder may
        // not exist yet, and opening a stream does not create folders, so without this the write
        // would be lost silently.
        fs::create_directories(path.parent_path());
        // Binary mode keeps the image bytes as they are. The stream is closed by its destructor
        // when the function returns, so the file is complete before a built-in opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteProgramFile(const std::string& name, const Bytes& bytes) { Write(m_dir / "program" / name, bytes); }
    // The prefix and the name are joined as plain strings, not as path parts, so the prefix has to
    // bring its own trailing separator. It is asked for at each call because it depends on the
    // settings made in SetUp.
    void WriteSaveFile(const std::string& name, const Bytes& bytes) { Write(SaveArea_GetSavePrePend() + name, bytes); }

    // sprite_add with six arguments (no remove background, no smoothing).
    double Add(const std::string& name, int frames, int xo = 0, int yo = 0) {
        // In the six-argument form the two zeros are the remove-background and smoothing flags,
        // and the origin follows them directly. The eight-argument form has its origin two places
        // later, so this helper cannot be stretched by just appending values.
        builtincall::Owned r = CallArgs("sprite_add", {name, frames, 0, 0, xo, yo});
        // -99 is neither a slot nor the -1 of a refused load, so a result of another kind fails
        // the caller's comparison instead of passing for one of them.
        return r.v.Kind() == VALUE_REAL ? r.v.real : -99;
    }
    double Real(const char* name, std::initializer_list<builtincall::Arg> args) {
        builtincall::Owned r = CallArgs(name, args);
        // A non-fatal check is needed here, because googletest's ASSERT macros return without a
        // value and so do not compile in a function that returns double. The -99 below then makes
        // the caller's comparison fail too.
        EXPECT_EQ(r.v.Kind(), VALUE_REAL) << name;
        return r.v.Kind() == VALUE_REAL ? r.v.real : -99;
    }
    // A loaded two-frame 8 x 8 sprite: frame 0 red, frame 1 blue.
    int32_t AddRedBlue() {
        // The strip is 16 pixels wide and is loaded as two frames, hence 8 x 8 each. Every call
        // rewrites the same file but adds another sprite, so a second call gives the next slot and
        // not the first one again.
        WriteProgramFile("redblue.png", EncodePngRgba(TwoHalves(16, 8, kRed, kBlue), 16, 8));
        return static_cast<int32_t>(Add("redblue.png", 2));
    }

    // The two colours are each other with red and blue exchanged. A loader or a copy that mixes up
    // the channel order would turn one into the other, and the pixel checks would see it.
    static constexpr Rgba kRed{200, 40, 40, 255};
    static constexpr Rgba kBlue{40, 40, 200, 255};

    RecordingBackend backend;
    fs::path m_dir;
    EnvironmentScope m_environment;
    // The program folder as it was before SetUp changed it; TearDown hands it back so that later
    // tests in the same process find their own setting.
    std::string m_savedProgramFolder;
};

// One table drives three decoders with the same expectations: a strip cut into two square frames,
// the origin passed on, and the run-time name given. PNG and GIF keep pixels exactly and have a
// clear right half; JPEG has no alpha, so its right half is blue and is compared with a tolerance.
TEST_F(SpriteBuiltinsTest, SpriteAddReadsPngJpegAndGifFiles) {
    const Rgba clear{0, 0, 0, 0};
    // JPEG keeps colour at half resolution and smooths it back: its frames are compared away from
    // their common edge.
    Bytes rgb;
    // The JPEG strip is 32 x 16 with three bytes a pixel, twice the size of the others. Its
    // 16-pixel frames leave enough columns to compare once the blended ones are set aside.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const Rgba c = x < 16 ? kRed : kBlue;
            rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
    GifFrame gifFrame;
    gifFrame.width = 16;
    gifFrame.height = 8;
    // Each pixel is an index into the colour map below: 0 is the red on the left, 2 the index
    // declared transparent on the right. Index 1, the blue, is not used by any pixel.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) gifFrame.indices.push_back(x < 8 ? 0 : 2);
    gifFrame.transparent = 2;
    // GIF colour tables have a power of two entries, so the map is filled up to four. Entry 2 is
    // black, and the expected clear pixel is therefore all zero, colour as well as alpha.
    const std::vector<GifColorType> map = {{200, 40, 40}, {40, 40, 200}, {0, 0, 0}, {0, 0, 0}};
    const struct {
        const char* name;
        Bytes bytes;
        int frameSize;
        Rgba right; // frame 1's colour
        int tolerance;
        int margin; // pixels next to the frames' common edge that a lossy format may blend
    } cases[] = {
        {"strip.png", EncodePngRgba(TwoHalves(16, 8, kRed, clear), 16, 8), 8, clear, 0, 0},
        {"strip.jpg", EncodeJpeg(rgb, 32, 16, 3), 16, kBlue, 4, 4},
        {"strip.gif", EncodeGif(16, 8, map, {gifFrame}), 8, clear, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        // The table is emptied for each format, so that every row can expect slot 0 and the name
        // "__newsprite0".
        Sprite_Init();
        WriteProgramFile(c.name, c.bytes);
        ASSERT_EQ(Add(c.name, 2, 3, 5), 0);
        const CSprite* s = Sprite_Data(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, c.frameSize);
        EXPECT_EQ(s->height, c.frameSize);
        EXPECT_EQ(s->frameCount, 2);
        EXPECT_EQ(s->xOrigin, 3);
        EXPECT_EQ(s->yOrigin, 5);
        EXPECT_FALSE(s->precise) << "six arguments: not precise";
        EXPECT_STREQ(Sprite_GetName(0), "__newsprite0");
        EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
        // Fatal on purpose: the loops below index both bitmaps, and going on with fewer would read
        // past the end of the list.
        ASSERT_EQ(s->frameBitmaps.size(), 2u);
        // The margin is taken off both sides of both frames, which covers their common edge: the
        // right side of frame 0 and the left side of frame 1. For the JPEG, with frames of 16 and
        // a margin of 4, columns 4 to 11 are compared; for the other two, all columns are.
        for (int y = 0; y < c.frameSize; ++y)
            for (int x = c.margin; x < c.frameSize - c.margin; ++x) {
                ASSERT_TRUE(Near(s->frameBitmaps[0]->Pixel(x, y), Word(kRed), c.tolerance))
                    << x << "," << y << " " << std::hex << s->frameBitmaps[0]->Pixel(x, y);
                ASSERT_TRUE(Near(s->frameBitmaps[1]->Pixel(x, y), Word(c.right), c.tolerance))
                    << x << "," << y << " " << std::hex << s->frameBitmaps[1]->Pixel(x, y);
            }
        // Frames made from pixels get textures and entries of their own, so scripts get handles.
        EXPECT_GE(s->GetTexture(1), 0);
    }
}

// The same name exists in both places with different colours, so a single pixel tells which file
// was read. Blue is the save area's copy.
TEST_F(SpriteBuiltinsTest, TheSaveAreaFileWinsOverTheProgramFolder) {
    WriteProgramFile("both.png", EncodePngRgba(TwoHalves(2, 2, kRed, kRed), 2, 2));
    WriteSaveFile("both.png", EncodePngRgba(TwoHalves(2, 2, kBlue, kBlue), 2, 2));
    ASSERT_EQ(Add("both.png", 1), 0);
    EXPECT_EQ(Sprite_Data(0)->frameBitmaps[0]->Pixel(0, 0), Word(kBlue));
}

// One good sprite is loaded first, so an add that fails halfway would show as a count of 2 or as
// the name "__newsprite1". The rows cover a file that does not exist, bytes that are not an image,
// a four-byte .pls file and two URLs.
TEST_F(SpriteBuiltinsTest, RefusedAddsLeaveTheTableAsItWas) {
    ASSERT_EQ(AddRedBlue(), 0);
    WriteProgramFile("junk.png", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    WriteProgramFile("shape.pls", Bytes{1, 2, 3, 4});
    const struct {
        const char* name;
        std::string error;
    } cases[] = {
        {"missing.png", kNoError},
        {"junk.png", kNoError},
        {"shape.pls", kNoError},
        {"http://example.invalid/a.png", kNoError}, // no URL loader here
        {"https://example.invalid/a.png", kNoError},
    };
    Sprite_SetUrlLoader(nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOfArgs("sprite_add", {c.name, 1, 0, 0, 0, 0}), c.error) << c.name;
        // The built-in runs twice for each row, first for the error text and then for the returned
        // value. The count and name checks after it thus cover two refused loads in a row.
        if (c.error == kNoError) {
            EXPECT_EQ(Add(c.name, 1), -1) << c.name;
        }
        EXPECT_EQ(Sprite_Number(), 1) << c.name;
        EXPECT_EQ(Sprite_Find("__newsprite1"), -1) << c.name;
    }
    // The next sprite that loads takes the next slot.
    EXPECT_EQ(AddRedBlue(), 1);
}

// The third argument changes its meaning with the number of arguments: it is "precise" in the long
// layout and "remove background" in the short one. The strip has two colours so that a removed
// background can be told from an untouched image.
TEST_F(SpriteBuiltinsTest, TheArgumentCountChoosesTheFlagLayout) {
    WriteProgramFile("a.png", EncodePngRgba(TwoHalves(4, 2, kRed, kBlue), 4, 2));
    // Eight arguments: name, frames, precise, remove background, smooth, fourth flag, origin.
    ASSERT_EQ(Real("sprite_add", {"a.png", 2, 1, 0, 0, 0, 1, 1}), 0);
    // The third argument, 1, was taken as "precise" and the seventh as the origin's x. The call
    // after this passes 0 for both, to show that the values are read and are not defaults.
    EXPECT_TRUE(Sprite_Data(0)->precise);
    EXPECT_EQ(Sprite_Data(0)->xOrigin, 1);
    ASSERT_EQ(Real("sprite_add", {"a.png", 2, 0, 0, 0, 0, 0, 0}), 1);
    EXPECT_FALSE(Sprite_Data(1)->precise);
    // Remove background: the bottom-left colour becomes transparent.
    ASSERT_EQ(Real("sprite_add", {"a.png", 1, 1, 0, 0, 0}), 2);
    // The alpha is the top byte of the word. The image is 4 x 2 with red on the left, so the
    // bottom-left pixel is red: all red becomes transparent, checked at (0, 0), while blue at (3,
    // 0) keeps its full alpha.
    EXPECT_EQ(Sprite_Data(2)->frameBitmaps[0]->Pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(Sprite_Data(2)->frameBitmaps[0]->Pixel(3, 0) >> 24, 0xFFu);
    // Seven arguments take the long layout; the origin's y, not passed, counts as 0.
    ASSERT_EQ(Real("sprite_add", {"a.png", 2, 1, 0, 0, 0, 1}), 3);
    // The third argument was read as "precise" and not as "remove background", which shows that
    // the long layout starts at seven arguments and not at eight.
    EXPECT_TRUE(Sprite_Data(3)->precise);
    EXPECT_EQ(Sprite_Data(3)->xOrigin, 1);
    EXPECT_EQ(Sprite_Data(3)->yOrigin, 0);
}

// Slots 0 to 4 stand for sprites that the game data file declares. Run-time sprites are appended
// after them even though those slots are empty, and their names carry the real slot number.
TEST_F(SpriteBuiltinsTest, RunTimeSlotsFollowTheSlotsOfTheFile) {
    Sprite_ResetSlots(5);
    EXPECT_EQ(AddRedBlue(), 5);
    EXPECT_EQ(Real("sprite_create_from_surface", {99, 0, 0, 4, 4, 0, 0, 0, 0}), 6)
        << "a missing surface still gives a new, empty sprite";
    EXPECT_STREQ(Sprite_GetName(5), "__newsprite5");
    EXPECT_STREQ(Sprite_GetName(6), "__newsprite6");
    EXPECT_EQ(Sprite_Find("__newsprite6"), 6);
    EXPECT_EQ(Sprite_Data(6)->frameCount, 0);
    // Only filled slots are counted: 5 and 6. The five reserved ones hold no sprite, so this
    // number is not the length of the table.
    EXPECT_EQ(Sprite_CountUsed(), 2);
}

// Follows one 8 x 8 sprite through its getters and then its setters; the steps build on each
// other. The manual box set here is the one that the mask at the end is built over, and the change
// of kind comes last because the sprite refuses the mask call afterwards.
TEST_F(SpriteBuiltinsTest, QueriesAndCollisionShapeSetters) {
    const int32_t s = AddRedBlue();
    ASSERT_EQ(s, 0);
    EXPECT_EQ(builtincall::Text("sprite_get_name", {0}), "__newsprite0");
    EXPECT_EQ(builtincall::Text("sprite_name", {7}), "<undefined>");
    // Slot 0 holds the sprite and slot 5 does not exist. Missing sprites answer -1 except for
    // sprite_exists, whose answer is a plain 0. Box edges are inclusive, so an 8-pixel frame runs
    // from 0 to 7.
    const struct {
        const char* name;
        double present, missing;
    } getters[] = {
        {"sprite_exists", 1, 0},          {"sprite_get_number", 2, -1},      {"sprite_get_width", 8, -1},
        {"sprite_get_height", 8, -1},     {"sprite_get_xoffset", 0, -1},     {"sprite_get_yoffset", 0, -1},
        {"sprite_get_bbox_mode", 0, -1},  {"sprite_get_bbox_left", 0, -1},   {"sprite_get_bbox_right", 7, -1},
        {"sprite_get_bbox_top", 0, -1},   {"sprite_get_bbox_bottom", 7, -1}, {"sprite_get_speed", 30, -1},
        {"sprite_get_speed_type", 0, -1},
    };
    for (const auto& g : getters) {
        EXPECT_EQ(Real(g.name, {0}), g.present) << g.name;
        EXPECT_EQ(Real(g.name, {5}), g.missing) << g.name;
    }
    Call("sprite_set_offset", {0, 4, 2});
    EXPECT_EQ(Real("sprite_get_xoffset", {0}), 4);
    EXPECT_EQ(Real("sprite_get_yoffset", {0}), 2);
    // The culling radius depends on where the origin lies in the frame, so moving the origin has
    // to recompute it. A stale radius would let a sprite be culled while part of it is still in
    // view.
    EXPECT_EQ(Sprite_Data(0)->cullRadius, CSprite::CullRadius(8, 8, 4, 2));
    Call("sprite_set_bbox", {0, 1, 1, 2, 2});
    EXPECT_EQ(Real("sprite_get_bbox_right", {0}), 7) << "a manual box is kept in mode 2 only";
    // 3 is not an accepted mode, and the sprite keeps the mode it had, 0. Mode 2 is set next,
    // after which the same box that was ignored above is taken.
    Call("sprite_set_bbox_mode", {0, 3});
    EXPECT_EQ(Real("sprite_get_bbox_mode", {0}), 0);
    Call("sprite_set_bbox_mode", {0, 2});
    Call("sprite_set_bbox", {0, 1, 1, 2, 2});
    EXPECT_EQ(Real("sprite_get_bbox_left", {0}), 1);
    EXPECT_EQ(Real("sprite_get_bbox_right", {0}), 2);
    Call("sprite_set_speed", {0, 12.5, 1});
    EXPECT_EQ(Real("sprite_get_speed", {0}), 12.5);
    EXPECT_EQ(Real("sprite_get_speed_type", {0}), 1);
    // Setters of a missing sprite do nothing and raise nothing.
    EXPECT_EQ(ErrorOfReals("sprite_set_offset", {5, 1, 1}), kNoError);
    EXPECT_EQ(ErrorOfReals("sprite_set_bbox", {5, 1, 1, 2, 2}), kNoError);

    // A rectangle mask over the manual box, tolerance in the alpha byte.
    Call("sprite_collision_mask", {0, 0, 2, 1, 1, 2, 2, 1, 0});
    const CSprite* sp = Sprite_Data(0);
    ASSERT_TRUE(sp->masksBuilt);
    ASSERT_EQ(sp->masks.size(), 2u);
    // Masks are stored row by row with one byte a pixel, so the pixel (x, y) is at y * 8 + x.
    // Index 9 is (1, 1), the first corner inside the box; index 0 is (0, 0), outside it.
    EXPECT_EQ(sp->masks[0][1 * 8 + 1], 1);
    EXPECT_EQ(sp->masks[0][0], 0);
    Sprite_Data(0)->kind = kSpriteVector;
    EXPECT_EQ(ErrorOfReals("sprite_collision_mask", {0, 0, 2, 1, 1, 2, 2, 1, 0}),
              "sprite_collision_mask: not supported for vector sprites");
}

// Deletion clears the slot and the name but does not move other sprites, so indices that scripts
// hold for later sprites stay valid. The second half checks the map from names to slots when two
// slots share a name or a slot is filled again.
TEST_F(SpriteBuiltinsTest, DeletingEmptiesTheSlotAndItsName) {
    ASSERT_EQ(AddRedBlue(), 0);
    ASSERT_EQ(AddRedBlue(), 1);
    EXPECT_EQ(Real("sprite_delete", {0}), 1);
    EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
    EXPECT_EQ(Sprite_Find("__newsprite0"), -1);
    EXPECT_EQ(Sprite_Number(), 2) << "the slot stays";
    // Deleting an empty slot gives -1 where the first delete gave 1, and it must not disturb the
    // neighbour, which is looked up right after.
    EXPECT_EQ(Real("sprite_delete", {0}), -1);
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);

    // Two slots of one name: the map names the later; deleting the earlier keeps it.
    Sprite_ResetSlots(3);
    Sprite_FillSlot(0, std::make_unique<CSprite>(), "spr_twin");
    Sprite_FillSlot(2, std::make_unique<CSprite>(), "spr_twin");
    EXPECT_EQ(Sprite_Find("spr_twin"), 2);
    // The map entry for "spr_twin" belongs to slot 2 by now. Deleting slot 0 may remove the entry
    // only if it still points at slot 0; removing it by name alone would make the sprite in slot 2
    // impossible to find.
    EXPECT_TRUE(Sprite_Delete(0));
    EXPECT_EQ(Sprite_Find("spr_twin"), 2);
    EXPECT_TRUE(Sprite_Delete(2));
    EXPECT_EQ(Sprite_Find("spr_twin"), -1);
    // A slot filled again under another name forgets its old one.
    Sprite_FillSlot(1, std::make_unique<CSprite>(), "spr_old");
    Sprite_FillSlot(1, std::make_unique<CSprite>(), "spr_new");
    EXPECT_EQ(Sprite_Find("spr_old"), -1);
    EXPECT_EQ(Sprite_Find("spr_new"), 1);
    // Both sides are C strings, so this compares addresses and not text: the sprite has to point
    // at the table's current string, not at one that belonged to the slot's former name.
    EXPECT_EQ(Sprite_Data(1)->name, Sprite_GetName(1));
}

// The frame counts build up through the test: 2 + 2 = 4 after the first merge, 4 + 4 = 8 after the
// merge with itself, and 8 in sprite 0 after the assignment. The error cases come last since they
// clear bitmaps and change kinds.
TEST_F(SpriteBuiltinsTest, DuplicateAssignAndMergeCopyFrames) {
    ASSERT_EQ(AddRedBlue(), 0);
    const double copy = Real("sprite_duplicate", {0});
    ASSERT_EQ(copy, 1);
    const CSprite* c = Sprite_Data(1);
    ASSERT_EQ(c->frameBitmaps.size(), 2u);
    EXPECT_EQ(c->frameBitmaps[1]->Pixel(3, 3), Word(kBlue));
    // Different addresses show that the bitmaps were copied and not shared; a later merge into the
    // copy must leave the original's frames alone.
    EXPECT_NE(c->frameBitmaps[0].get(), Sprite_Data(0)->frameBitmaps[0].get());
    EXPECT_NE(c->GetTexture(0), Sprite_Data(0)->GetTexture(0)) << "the copy owns its textures";
    EXPECT_STREQ(Sprite_GetName(1), "__newsprite1");

    // The first argument is the destination. The source's frames go behind the ones already there,
    // so the source's red frame 0 becomes frame 2.
    Call("sprite_merge", {1, 0});
    EXPECT_EQ(Sprite_Data(1)->frameCount, 4);
    EXPECT_EQ(Sprite_Data(1)->frameBitmaps[2]->Pixel(0, 0), Word(kRed));
    // Source and destination are the same list here. A loop that ran to the source's current count
    // while appending to it would not end, so the count has to be taken before frames are added.
    Call("sprite_merge", {1, 1});
    EXPECT_EQ(Sprite_Data(1)->frameCount, 8) << "merging a sprite with itself doubles its frames";

    // Frames come from sprite 1, but the name and index stay those of the slot written to. Copying
    // them as well would leave slot 0 claiming to be sprite 1.
    Call("sprite_assign", {0, 1});
    EXPECT_EQ(Sprite_Data(0)->frameCount, 8);
    EXPECT_STREQ(Sprite_Data(0)->name, "__newsprite0");
    EXPECT_EQ(Sprite_Data(0)->index, 0);

    // A sprite read from the game data file has no frame bitmaps until it is duplicated.
    Sprite_Data(1)->frameBitmaps.clear();
    EXPECT_EQ(ErrorOfReals("sprite_merge", {1, 0}), "sprite_merge() requires the destination sprite to have been duplicated");
    EXPECT_EQ(ErrorOfReals("sprite_merge", {0, 1}), "sprite_merge() requires the source sprite to have been duplicated");
    EXPECT_EQ(ErrorOfReals("sprite_add_from_surface", {1, 0, 0, 0, 4, 4, 0, 0}),
              "sprite_add_from_surface() requires the destination sprite to have been duplicated");
    EXPECT_EQ(ErrorOfReals("sprite_add_from_surface", {9, 0, 0, 0, 4, 4, 0, 0}), kNoError) << "a missing sprite";

    EXPECT_EQ(Real("sprite_duplicate", {9}), -1);
    EXPECT_EQ(ErrorOfReals("sprite_assign", {0, 9}), "Cannot assign to or from non-existing sprite");
    EXPECT_EQ(ErrorOfReals("sprite_merge", {9, 0}), "Cannot merge to or from non-existing sprite");
    // Setting the kinds directly is enough for the refusals, which are decided by kind. The table
    // then names the sprites by their role: 1 is the vector sprite and 0 the skeleton one.
    Sprite_Data(1)->kind = kSpriteVector;
    Sprite_Data(0)->kind = kSpriteSkeleton;
    const struct {
        const char* name;
        std::vector<double> args;
        const char* error;
    } refusals[] = {
        {"sprite_duplicate", {1}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {0}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_assign", {1, 0}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", {0, 1}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge", {0, 0},
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_set_alpha_from_sprite", {1, 0},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_add_from_surface", {1, 0, 0, 0, 4, 4, 0, 0}, "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_add_from_surface", {0, 0, 0, 0, 4, 4}, "sprite_add_from_surface: not supported with vector sprites"},
    };
    // The message differs by role, so the order of the arguments matters: assigning {1, 0}
    // complains about the destination and {0, 1} about the source. sprite_add_from_surface uses
    // the vector wording for the skeleton sprite as well.
    for (const auto& r : refusals) EXPECT_EQ(ErrorOfReals(r.name, r.args), r.error) << r.name;
}

// Frames of sprites read from the game data file live on texture pages; a duplicate reads them back
// and makes entries of its own, scaled by the page's scale (target over source width). A page that
// shows a frame smaller than its target, or a frame of zero width, never makes that a division by
// zero or a size of zero.
TEST_F(SpriteBuiltinsTest, DuplicateReadsFramesBackFromThePageScale) {
    std::vector<uint32_t> texels(16 * 16);
    // Each texel carries its own index in the low 24 bits under an opaque alpha. One pixel read
    // back therefore tells where on the page it came from: the frame at (2, 3) has to start with 3
    // * 16 + 2 = 50.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    const int page = Texture_CreateFromPixels(16, 16, texels.data(), texels.size() * 4);
    ASSERT_GE(page, 0);
    // An entry lists the source rectangle on the page, then the target rectangle, the bounding
    // size and the texture. The copy's size is source times scale: 4 texels at 8 / 4 = 2 give 8,
    // while 8 texels at 4 / 8 count as scale one and stay 8. The texture is 0 in the rows and
    // filled in by the loop.
    const struct {
        TexturePageEntry entry;
        int16_t copyWidth, copyHeight; // the copy's target and bounding size
        bool readBack;
    } cases[] = {
        // Unscaled: a 4 x 4 frame at (2, 3) of the page.
        {{2, 3, 4, 4, 0, 0, 4, 4, 4, 4, 0}, 4, 4, true},
        // A page kept at half size: 4 x 4 texels show an 8 x 8 frame.
        {{0, 0, 4, 4, 0, 0, 8, 8, 8, 8, 0}, 8, 8, true},
        // Larger on the page than its target (scale below one counts as one).
        {{0, 0, 8, 8, 0, 0, 4, 4, 8, 8, 0}, 8, 8, true},
        // No texels at all: nothing to read back; the copy shares the entry.
        {{0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 0}, 4, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.targetWidth);
        Sprite_ResetSlots(1);
        // The sprite keeps only a pointer to this entry, so the entry has to live as long as the
        // sprite is used. That is why it is a local of the loop body and the table is freed at the
        // end of each pass.
        TexturePageEntry entry = c.entry;
        entry.texture = static_cast<int16_t>(page);
        auto s = std::make_unique<CSprite>();
        s->width = entry.boundingWidth;
        s->height = entry.boundingHeight;
        s->frameCount = 1;
        s->entries.push_back(reinterpret_cast<const uint8_t*>(&entry));
        ASSERT_TRUE(Sprite_FillSlot(0, std::move(s), "spr_paged"));
        ASSERT_EQ(Real("sprite_duplicate", {0}), 1);
        const CSprite* copy = Sprite_Data(1);
        // A copy has bitmaps exactly when there were texels to read. The row without texels still
        // has to give a usable sprite, with an entry that the checks below can look at.
        ASSERT_EQ(copy->frameBitmaps.empty(), !c.readBack);
        const TexturePageEntry* e = copy->Entry(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->targetWidth, c.copyWidth);
        EXPECT_EQ(e->boundingWidth, c.copyWidth);
        EXPECT_EQ(e->targetHeight, c.copyHeight);
        EXPECT_EQ(e->boundingHeight, c.copyHeight);
        if (c.readBack) {
            EXPECT_TRUE(copy->ownsEntries);
            // The alpha byte is masked off, leaving the texel index. Comparing it with the source
            // corner proves that the read started at the frame's own place on the page and not at
            // the page's corner.
            EXPECT_EQ(copy->frameBitmaps[0]->Pixel(0, 0) & 0xFFFFFFu,
                      static_cast<uint32_t>(c.entry.sourceY * 16 + c.entry.sourceX));
        } else {
            EXPECT_EQ(e, &entry) << "the copy shares the file's entry";
        }
        Sprite_FreeAll();
    }
}

// The results fall into three groups: 1 for frames replaced, 0 for a load that did not give
// frames, and -1 for a call refused outright, by its argument count or a missing sprite. In the
// last two the old frames must still be there.
TEST_F(SpriteBuiltinsTest, ReplaceLoadsIntoTheSlotOrKeepsTheOldFrames) {
    ASSERT_EQ(AddRedBlue(), 0);
    WriteProgramFile("one.png", EncodePngRgba(TwoHalves(4, 4, kBlue, kBlue), 4, 4));
    EXPECT_EQ(Real("sprite_replace", {0, "missing.png", 1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(Sprite_Data(0)->frameCount, 2) << "a missing file keeps the old frames";
    EXPECT_EQ(Real("sprite_replace", {0, "one.png", 1, 0, 0, 0}), -1) << "seven or nine arguments";
    EXPECT_EQ(Real("sprite_replace", {9, "one.png", 1, 0, 0, 0, 0}), -1);
    // The last two of the seven arguments are the origin, (2, 1). The new image is one 4 x 4 frame
    // in place of two of 8 x 8, so every size has to be taken from the new file while the slot and
    // name stay.
    EXPECT_EQ(Real("sprite_replace", {0, "one.png", 1, 0, 0, 2, 1}), 1);
    const CSprite* s = Sprite_Data(0);
    EXPECT_EQ(s->frameCount, 1);
    EXPECT_EQ(s->width, 4);
    EXPECT_EQ(s->xOrigin, 2);
    EXPECT_TRUE(s->precise) << "seven arguments: precise";
    EXPECT_STREQ(s->name, "__newsprite0");
    EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
    // With nine arguments the fourth one is the precise flag. It is 0 here, so the sprite turns
    // from precise to not precise, which the seven-argument form cannot ask for.
    EXPECT_EQ(Real("sprite_replace", {0, "one.png", 1, 0, 0, 0, 0, 0, 0}), 1);
    EXPECT_FALSE(Sprite_Data(0)->precise);
    // A URL finishes later (or, without a URL loader, never): false at once, the frames as they were.
    Sprite_SetUrlLoader(nullptr);
    EXPECT_EQ(Real("sprite_replace", {0, "http://example.invalid/x.png", 1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(Sprite_Data(0)->frameCount, 1);
}

// Saves frame 1 alone and then the whole strip, reads both back from the save area and decodes
// them. Both images have to end in a blue pixel, since frame 1 is the last frame of the strip.
TEST_F(SpriteBuiltinsTest, SaveWritesFramesAsPng) {
    ASSERT_EQ(AddRedBlue(), 0);
    Call("sprite_set_offset", {0, 0, 0});
    CallArgs("sprite_save", {0, 1, "frame.png"});
    CallArgs("sprite_save_strip", {0, "strip.png"});
    // A single frame is 8 pixels wide and the strip is two of them side by side, 16. The height is
    // 8 for both.
    const struct {
        const char* file;
        int width;
    } files[] = {{"frame.png", 8}, {"strip.png", 16}};
    for (const auto& f : files) {
        int32_t size = 0;
        uint8_t* data = LoadSave_ReadSaveFile(f.file, &size);
        ASSERT_NE(data, nullptr) << f.file;
        int32_t w = 0, h = 0;
        const uint8_t* pixels = Texture_DecodePNG(data, static_cast<size_t>(size), &w, &h, false);
        ASSERT_NE(pixels, nullptr) << f.file;
        EXPECT_EQ(w, f.width);
        EXPECT_EQ(h, 8);
        uint32_t last = 0;
        // The offset is that of the bottom-right pixel: (8 * 8 - 1) * 4 = 252 for the frame and
        // (16 * 8 - 1) * 4 = 508 for the strip. The value is copied out of the byte buffer, which
        // need not be aligned for a 32-bit read, and before the decoder's memory is freed.
        std::memcpy(&last, pixels + (static_cast<size_t>(w) * 8 - 1) * 4, 4);
        EXPECT_EQ(last, Word(kBlue)) << f.file;
        // Two owners are involved: the decoded pixels go with the PNG reader, while the file's
        // bytes belong to the caller and go back to the memory manager. Neither may be used after
        // this.
        PNGReader_Free();
        MemoryManager_Free(data);
    }
    // A frame that lives only on a texture page has no bitmap to save.
    Sprite_Data(0)->frameBitmaps.clear();
    CallArgs("sprite_save", {0, 0, "none.png"});
    EXPECT_FALSE(LoadSave_SaveFileExists("none.png"));
    Sprite_Data(0)->kind = kSpriteVector;
    EXPECT_EQ(ErrorOfArgs("sprite_save", {0, 0, "x.png"}), "sprite_save: not supported for vector sprites");
}

// A script gets a pointer-like handle, not a texture number, and the handle table leads from it
// back to the frame's page entry. The test checks that link, then the texture coordinates, then
// the answers for a sprite without frames and the refusals.
TEST_F(SpriteBuiltinsTest, TextureQueriesGoThroughTheHandleTable) {
    ASSERT_EQ(AddRedBlue(), 0);
    builtincall::Owned texture = Call("sprite_get_texture", {0, 1});
    ASSERT_EQ(texture.v.Kind(), VALUE_PTR);
    // The pointer is turned into a signed integer, so that "no texture" can be compared as -1
    // further down.
    const int64_t value = reinterpret_cast<intptr_t>(texture.v.ptr);
    EXPECT_EQ(TextureHandle_Find(value), Sprite_Data(0)->Entry(1));
    builtincall::Owned last = Call("sprite_get_texture", {0, -1}); // no instance: frame 0
    EXPECT_EQ(TextureHandle_Find(reinterpret_cast<intptr_t>(last.v.ptr)), Sprite_Data(0)->Entry(0));

    const std::vector<double> uvs = RealsOf(Call("sprite_get_uvs", {0, 0}));
    ASSERT_EQ(uvs.size(), 8u);
    const TexturePage* page = Texture_GetPage(Sprite_Data(0)->Entry(0)->texture);
    ASSERT_NE(page, nullptr);
    // The frame begins at the corner of its texture, so its right edge is 8 pixels times the width
    // of one texel, whatever size the texture has. The zeros and ones in the later elements fit a
    // frame that is stored uncropped.
    EXPECT_FLOAT_EQ(uvs[2], 8 * page->texelWidth);
    EXPECT_FLOAT_EQ(uvs[3], 8 * page->texelHeight);
    EXPECT_EQ(uvs[0], 0);
    EXPECT_EQ(uvs[4], 0);
    EXPECT_EQ(uvs[6], 1);
    EXPECT_EQ(uvs[7], 1);

    // A sprite without frames answers the whole texture and no handle.
    Sprite_AddEmpty();
    // Frame 3 is asked for although the sprite has none. The answer still has all eight elements,
    // so scripts can index it without a check.
    EXPECT_EQ(RealsOf(Call("sprite_get_uvs", {1, 3})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(reinterpret_cast<intptr_t>(Call("sprite_get_texture", {1, 0}).v.ptr), -1);

    const struct {
        const char* name;
        double sprite;
        int kind;
        const char* error;
    } errors[] = {
        {"sprite_get_uvs", 7, kSpriteBitmap, "Trying to get texture from non-existing sprite."},
        {"sprite_get_texture", 7, kSpriteBitmap, "Trying to get texture from non-existing sprite."},
        {"sprite_get_uvs", 0, kSpriteSkeleton, "sprite_get_uvs: not supported for vector sprites"},
        {"sprite_get_texture", 0, kSpriteVector, "sprite_get_texture: not supported for vector sprites"},
        {"sprite_get_texture", 0, kSpriteSkeleton, "sprite_get_texture: not supported for skeleton based sprites"},
    };
    for (const auto& e : errors) {
        // Each row sets the kind it needs, so no row depends on the one before. The rows for
        // sprite 7 fail on the missing sprite, and the kind of sprite 0 plays no part in them.
        Sprite_Data(0)->kind = e.kind;
        EXPECT_EQ(ErrorOfReals(e.name, {e.sprite, 0}), e.error) << e.name;
    }
}

// Each drawing built-in is called first with a missing sprite and then with a present one, and
// only the first may raise. The second part changes the kind of the same sprite to reach the
// refusals of the forms that work on bitmap frames only.
TEST_F(SpriteBuiltinsTest, DrawingBuiltinsRefuseMissingSpritesAndOtherKinds) {
    ASSERT_EQ(AddRedBlue(), 0);
    const std::string missing = "Trying to draw non-existing sprite.";
    const struct {
        const char* name;
        int argc;
    } builtins[] = {{"draw_sprite", 4},           {"draw_sprite_ext", 9},          {"draw_sprite_general", 16},
                    {"draw_sprite_part", 8},      {"draw_sprite_part_ext", 12},    {"draw_sprite_pos", 11},
                    {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8}};
    for (const auto& b : builtins) {
        // All arguments are 1, which is a valid frame number and harmless as a position, scale or
        // alpha. Only the sprite index differs between the two calls, so the error can come from
        // nothing else.
        std::vector<double> args(static_cast<size_t>(b.argc), 1.0);
        args[0] = 5;
        EXPECT_EQ(ErrorOfReals(b.name, args), missing) << b.name;
        args[0] = 0;
        EXPECT_EQ(ErrorOfReals(b.name, args), kNoError) << b.name;
    }
    // Without a current room the tiled forms draw nothing and raise nothing, missing sprite or not.
    EXPECT_EQ(ErrorOfReals("draw_sprite_tiled", {5, 0, 0, 0}), kNoError);
    EXPECT_EQ(ErrorOfReals("draw_sprite_tiled_ext", {5, 0, 0, 0, 1, 1, 0, 1}), kNoError);

    for (const char* name : {"draw_sprite_general", "draw_sprite_part", "draw_sprite_part_ext", "draw_sprite_pos"}) {
        // Sixteen arguments are what the longest of the four takes. The shorter ones are given
        // more than they use, and their answer is still the refusal by kind.
        std::vector<double> args(16, 1.0);
        args[0] = 0;
        Sprite_Data(0)->kind = kSpriteVector;
        EXPECT_EQ(ErrorOfReals(name, args), std::string(name) + ": not supported for vector sprites");
        Sprite_Data(0)->kind = kSpriteSkeleton;
        EXPECT_EQ(ErrorOfReals(name, args), std::string(name) + ": not supported for skeleton based sprites");
    }
    Sprite_Data(0)->kind = kSpriteBitmap;
}

// Both built-ins answer 0 for a bitmap sprite. The kinds of refusal differ: a missing sprite gives
// prefetch 0, a skeleton sprite gives flush -1, and the multi form gives -1 for a number where it
// wants an array.
TEST_F(SpriteBuiltinsTest, PrefetchAndFlushReportWhatTheyCannotHandle) {
    ASSERT_EQ(AddRedBlue(), 0);
    EXPECT_EQ(Real("sprite_prefetch", {0}), 0);
    EXPECT_EQ(Real("sprite_flush", {0}), 0);
    EXPECT_EQ(Real("sprite_prefetch", {4}), 0) << "a missing sprite is logged and gives 0";
    Sprite_AddEmpty();
    Sprite_Data(1)->kind = kSpriteSkeleton;
    EXPECT_EQ(Real("sprite_flush", {1}), -1);
    EXPECT_EQ(Real("sprite_flush_multi", {0}), -1) << "not an array";
    EXPECT_EQ(Real("sprite_get_tpe", {0, 0}), 0);
}

// The sprite cache-size built-ins answer 0 and leave the sprite as it was, missing sprites too.
TEST_F(SpriteBuiltinsTest, CacheSizeBuiltinsAnswerZeroAndChangeNothing) {
    ASSERT_EQ(AddRedBlue(), 0);
    // The handle is taken before the calls so that it can be compared after each one. A built-in
    // that remade the textures would give another handle even if the pixels looked the same.
    const int64_t texture = Sprite_Data(0)->GetTexture(1);
    const struct {
        const char* name;
        std::vector<double> args;
    } calls[] = {
        {"sprite_set_cache_size", {0, 4}},     {"sprite_set_cache_size", {0, -1}},
        {"sprite_set_cache_size_ext", {0, 1, 4}}, {"sprite_set_cache_size", {9, 4}},
        {"sprite_set_cache_size_ext", {9, 0, 4}},
    };
    for (const auto& c : calls) {
        const builtincall::Owned r = builtincall::CallReals(c.name, c.args);
        ASSERT_EQ(r.v.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(r.v.real, 0) << c.name;
        // Sprite 0 is checked after the rows for sprite 9 as well: a call for a missing sprite
        // must not fall back on another one.
        const CSprite* s = Sprite_Data(0);
        EXPECT_EQ(s->frameCount, 2) << c.name;
        EXPECT_EQ(s->frameBitmaps[1]->Pixel(3, 3), Word(kBlue)) << c.name;
        EXPECT_EQ(s->GetTexture(1), texture) << c.name;
    }
}

// Prefetching makes a sprite's textures as a draw with stage 0's mip setting makes them, so the first
// draw after it uploads nothing again.
TEST_F(SpriteBuiltinsTest, PrefetchFollowsTheMipSettingOfStageZero) {
    ASSERT_EQ(AddRedBlue(), 0);
    const TexturePageEntry* entry = Sprite_Data(0)->Entry(0);
    ASSERT_NE(entry, nullptr);
    GRTexture* texture = Texture_GetGRTexture(entry->texture);
    ASSERT_NE(texture, nullptr);
    // Flushing at the start of each pass drops the textures, so each prefetch has to make them
    // anew under the setting of that pass. Without the flush the first pass's texture, with its
    // mips, would still be there for the others.
    for (const uint32_t mips : {1u, 0u, 2u}) {
        SCOPED_TRACE(mips);
        EXPECT_EQ(Real("sprite_flush", {0}), 0);
        GPU_State().SetSamplerState(0, 9, mips);
        EXPECT_EQ(Real("sprite_prefetch", {0}), 0);
        ASSERT_NE(texture->gpu, 0u);
        // Of the three settings only 1 builds mips; 0 and 2 do not.
        EXPECT_EQ(texture->mipsBuilt, mips == 1);
        // Counted after the prefetch, so its own uploads are left out. The draw is queued until
        // the flush, so the count is compared only after that. One more upload would mean that the
        // draw wanted a texture other than the one prefetched.
        const size_t uploads = backend.uploads.size();
        Call("draw_sprite", {0, 0, 0, 0});
        VertexBatch_Flush();
        EXPECT_EQ(backend.uploads.size(), uploads);
    }
    GPU_State().SetSamplerState(0, 9, 2);
}

// Asking for the nine-slice of a sprite that has none creates one and attaches it, which is why
// the object is null before the first call and the same on the second. Setting -1 detaches it; an
// object made on its own can then be attached.
TEST_F(SpriteBuiltinsTest, NineSliceObjectsAttachAndDetach) {
    ASSERT_EQ(AddRedBlue(), 0);
    EXPECT_EQ(NineSliceOf(0), nullptr);
    builtincall::Owned made = Call("sprite_get_nineslice", {0});
    ASSERT_EQ(made.v.Kind(), VALUE_OBJECT);
    EXPECT_EQ(made.v.obj, NineSliceOf(0));
    builtincall::Owned again = Call("sprite_get_nineslice", {0});
    EXPECT_EQ(again.v.obj, made.v.obj) << "the attached object is handed out again";
    Call("sprite_set_nineslice", {0, 5});
    EXPECT_EQ(NineSliceOf(0), made.v.obj) << "a number other than -1 changes nothing";
    Call("sprite_set_nineslice", {0, -1});
    EXPECT_EQ(NineSliceOf(0), nullptr);
    builtincall::Owned fresh = Call("sprite_nineslice_create", {});
    CallArgs("sprite_set_nineslice", {0, fresh});
    EXPECT_EQ(NineSliceOf(0), fresh.v.obj);
    EXPECT_EQ(ErrorOfReals("sprite_get_nineslice", {0, 1}),
              "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
}

// A script reads and writes a nine-slice object's settings through its properties, as compiled code
// reaches a struct's fields (`ns.left = 4`, `ns.tilemode[2]`): they reach the object the sprite draws
// with, not a property of the script's own, and each object keeps its own settings although the
// class's properties live on one shared prototype.
TEST_F(SpriteBuiltinsTest, ScriptsReachNineSliceSettingsThroughItsProperties) {
    // Two objects are needed: the sprite's own and a free one. They share a prototype, so a setter
    // that wrote to the prototype would show up in the free object, which has to keep its zeros.
    ASSERT_EQ(AddRedBlue(), 0);
    builtincall::Owned made = Call("sprite_get_nineslice", {0});
    builtincall::Owned madeOther = Call("sprite_nineslice_create", {});
    const ScriptValue ns = ScriptValue::Copy(made.v), other = ScriptValue::Copy(madeOther.v);
    auto* d = static_cast<CNineSliceData*>(ns.Obj());
    const auto* o = static_cast<const CNineSliceData*>(other.Obj());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->className, "NineSlice");
    ASSERT_NE(d->prototype, nullptr);
    EXPECT_STREQ(d->prototype->className, "NineSlicePrototype");
    EXPECT_EQ(d->prototype, o->prototype);
    // Turns a property name into the name and slot id pair that compiled code uses, so that reads
    // and writes take the same route as a script's field access.
    const auto field = [](const char* name) { return NameIdRef{name, Code_Variable_FindAllocSlot(name)}; };

    // Each row gives the value written, the value expected back and a way to read the member
    // directly. 4.7 is stored as the integer 4, and the script reads 4 as well. The four margins
    // mark the object dirty; "enabled" does not.
    const struct {
        const char* name;
        double written, read;
        int32_t (*stored)(const CNineSliceData&);
        bool dirties;
    } rows[] = {
        {"left", 4.7, 4, [](const CNineSliceData& n) { return n.left; }, true},
        {"top", 1, 1, [](const CNineSliceData& n) { return n.top; }, true},
        {"right", 3, 3, [](const CNineSliceData& n) { return n.right; }, true},
        {"bottom", 2, 2, [](const CNineSliceData& n) { return n.bottom; }, true},
        {"enabled", 1, 1, [](const CNineSliceData& n) { return int32_t{n.enabled}; }, false},
    };
    for (const auto& row : rows) {
        const NameIdRef ref = field(row.name);
        // The mark is cleared before each write. Otherwise the one left by "bottom" would still
        // stand when "enabled" is checked, which expects none.
        d->dirty = false;
        ScriptEntry::SetField(ns, ref, ScriptValue(row.written));
        EXPECT_EQ(row.stored(*d), row.read) << row.name;
        EXPECT_EQ(d->dirty, row.dirties) << row.name;
        EXPECT_EQ(row.stored(*o), 0) << row.name << " of the other object";
        EXPECT_EQ(ScriptEntry::Field(ns, ref).Real(), row.read) << row.name;
        // Finding no slot on the object proves that the write went through the class's property. A
        // slot of its own would hide that property: the script would read back its value while the
        // drawing code went on with the old one.
        EXPECT_EQ(d->FindSlot(ref.id), nullptr) << row.name << " became a property of its own";
    }
    // The last row set "enabled" to 1 on the sprite's own object, so the sprite itself has to
    // report it.
    EXPECT_TRUE(Sprite_Data(0)->NineSliceEnabled());

    // "tilemode" as a whole array, and element by element.
    const NameIdRef tilemode = field("tilemode");
    ScriptValue modes;
    // Five different values, one for each mode, so an element stored in the wrong place cannot
    // pass unnoticed.
    const double written[] = {1, 2, 0, 3, 4};
    Array_SetRealsResult(modes.Raw(), written, 5);
    ScriptEntry::SetField(ns, tilemode, modes);
    const ScriptValue all = ScriptEntry::Field(ns, tilemode);
    const RefDynamicArrayOfRValue* read = RValue_GetArray(&all.Raw());
    ASSERT_EQ(Array_GetLength(read), 5);
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(read->items[k].real, written[k]) << k;
    const ScriptValue three(3);
    // A single element is written by its index, which must reach the stored modes and leave the
    // rest alone. The centre, read next, still has the 4 that the whole-array write gave it.
    EXPECT_TRUE(Variable_SetOn(&ns.Raw(), tilemode.id, kNineSliceRight, &three.Raw()));
    EXPECT_EQ(d->tileModes[kNineSliceRight], 3);
    ScriptValue centre;
    EXPECT_TRUE(Variable_GetFrom(&ns.Raw(), tilemode.id, kNineSliceCentre, &centre.Raw(), false, false));
    EXPECT_EQ(centre.Real(), 4);

    ScriptValue out;
    EXPECT_EQ(ErrorOf([&] { Variable_GetFrom(&ns.Raw(), field("left").id, 0, &out.Raw(), false, false); }),
              "trying to index a property which is not an array");
    // The five modes have indices 0 to 4, so 5 is the first one out of range. It is refused with
    // an error and not read as some default.
    EXPECT_EQ(ErrorOf([&] { Variable_GetFrom(&ns.Raw(), tilemode.id, 5, &out.Raw(), false, false); }),
              "trying to access index 5 from an array with 5 elements");
}

// More frames than the strip has pixels across: frames of no width, which every later use survives.
TEST_F(SpriteBuiltinsTest, FramesNarrowerThanAPixelAreEmpty) {
    // A strip of 4 pixels cut into 100 frames gives 4 / 100 = 0 as the width in integers. The
    // sprite then passes through copying, merging, masks, drawing, saving and coordinates, each of
    // which could otherwise divide by the width or expect pixels.
    WriteProgramFile("thin.png", EncodePngRgba(TwoHalves(4, 2, kRed, kBlue), 4, 2));
    ASSERT_EQ(Add("thin.png", 100), 0);
    EXPECT_EQ(Sprite_Data(0)->width, 0);
    EXPECT_EQ(Sprite_Data(0)->frameCount, 100);
    EXPECT_EQ(Real("sprite_duplicate", {0}), 1);
    Call("sprite_merge", {1, 0});
    Call("sprite_collision_mask", {1, 1, 0, 0, 0, 0, 0, 0, 0});
    for (const char* name : {"draw_sprite", "draw_sprite_stretched"})
        EXPECT_EQ(ErrorOfReals(name, {1, 3, 0, 0, 8, 8}), kNoError) << name;
    CallArgs("sprite_save_strip", {1, "thin_strip.png"});
    CallArgs("sprite_save", {1, 0, "thin_frame.png"});
    EXPECT_EQ(RealsOf(Call("sprite_get_uvs", {1, 7})).size(), 8u);
}

// Frames no pixel wide are made only up to a bound: a count past it (a game's mistake, or a hostile
// one) fails at once instead of making billions of bitmaps, and sprite_replace keeps the old frames.
TEST_F(SpriteBuiltinsTest, ACountOfEmptyFramesPastTheBoundFailsTheLoad) {
    WriteProgramFile("thin.png", EncodePngRgba(TwoHalves(4, 2, kRed, kBlue), 4, 2));
    // The strip is 4 pixels wide, so 4 frames are one pixel each and the bound does not matter.
    // 4096 frames of no width are the last count that loads and 4097 the first that fails;
    // 2147483647 is the largest 32-bit signed integer.
    const struct {
        double frames;
        bool loads;
    } cases[] = {{4, true}, {4096, true}, {4097, false}, {2147483647.0, false}};
    for (const auto& c : cases) {
        // The table is emptied for every row, so a load that works takes slot 0 and one that fails
        // gives -1, whatever the row before did.
        Sprite_FreeAll();
        Sprite_Init();
        builtincall::Owned r = CallArgs("sprite_add", {"thin.png", c.frames, 0, 0, 0, 0});
        ASSERT_EQ(r.v.Kind(), VALUE_REAL) << c.frames;
        EXPECT_EQ(r.v.real, c.loads ? 0 : -1) << c.frames;
        if (c.loads) {
            EXPECT_EQ(Sprite_Data(0)->frameCount, static_cast<int32_t>(c.frames));
        }
    }
    // The last row of the table failed, so slot 0 is free again. Two frames of the 4-pixel strip
    // are 2 pixels wide each, and that width still has to be there after the refused replacement.
    ASSERT_EQ(Add("thin.png", 2), 0);
    EXPECT_EQ(Real("sprite_replace", {0, "thin.png", 2147483647.0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(Sprite_Data(0)->frameCount, 2) << "the old frames stay";
    EXPECT_EQ(Sprite_Data(0)->width, 2);
}

// Moving a sprite's collision shape marks the box of every instance of the room showing it, active or
// deactivated, and of no other.
TEST_F(SpriteBuiltinsTest, CollisionShapeSettersMarkTheInstancesShowingTheSprite) {
    // Three instances cover the cases: active and showing the sprite, active and showing another
    // one, and deactivated but showing it. The world is cleared at both ends, so instances of
    // other tests are not in it and these do not remain.
    ASSERT_EQ(AddRedBlue(), 0);
    World_Clear();
    World_AddObject(0, -1);
    struct Placed {
        int32_t sprite;
        InstanceListKind list;
        bool marked;
    } placed[] = {
        {0, InstanceListKind::RoomActive, true},
        {1, InstanceListKind::RoomActive, false},
        {0, InstanceListKind::RoomDeactivated, true},
    };
    std::vector<CInstance*> instances;
    int32_t id = 100000;
    for (const Placed& p : placed) {
        auto* instance = new CInstance(0, 0, id, 0, false);
        // The instance is registered under the id it was built with; the id goes up only
        // afterwards, so the three get 100000 to 100002.
        World_AddInstance(instance, id++, 0, p.list);
        instance->spriteIndex = p.sprite;
        // The mark is cleared once the instance is set up, so that a mark found later can come
        // only from a setter. The loop below clears it again before each one.
        instance->flags &= ~kInstanceFlagBoundsStale;
        instances.push_back(instance);
    }
    for (const char* setter : {"sprite_set_offset", "sprite_set_bbox_mode", "sprite_set_bbox"}) {
        for (CInstance* instance : instances) instance->flags &= ~kInstanceFlagBoundsStale;
        // All three setters take the same list and use as much of it as they need.
        // sprite_set_bbox_mode thus sets mode 1, and sprite_set_bbox then runs outside the manual
        // mode; it is expected to mark the instances even so.
        Call(setter, {0, 1, 1, 2, 2});
        for (size_t k = 0; k < instances.size(); ++k)
            EXPECT_EQ((instances[k]->flags & kInstanceFlagBoundsStale) != 0, placed[k].marked) << setter << " " << k;
    }
    World_Clear();
}

// An instance's box is computed over the sprite table's sprite: its own box, origin and collision kind
// as the setters leave them.
TEST_F(SpriteBuiltinsTest, AnInstanceBoxFollowsTheSpritesBoxOriginAndKind) {
    // An instance's edge is its position minus the sprite's origin plus the sprite's box edge. At
    // (10, 20) with origin (4, 2) the full box 0 to 7 gives left 10 - 4 = 6, top 20 - 2 = 18,
    // right 6 + 7 = 13 and bottom 18 + 7 = 25.
    ASSERT_EQ(AddRedBlue(), 0);
    CInstance instance(10, 20, 100000, 0, false);
    instance.spriteIndex = 0;
    // The steps build on each other and cannot be reordered: the manual box is accepted only
    // because the step before switched to mode 2. It moves the edges to 6 + 1 = 7, 18 + 1 = 19, 6
    // + 2 = 8 and 18 + 2 = 20.
    struct Step {
        const char* what;
        void (*set)();
        bool precise;
        InstanceBounds box;
    } steps[] = {
        {"origin moved to (4, 2)", [] { Call("sprite_set_offset", {0, 4, 2}); }, true, {6, 18, 13, 25}},
        {"manual mode keeps the full box", [] { Call("sprite_set_bbox_mode", {0, 2}); }, false, {6, 18, 13, 25}},
        {"manual box (1, 1)-(2, 2)", [] { Call("sprite_set_bbox", {0, 1, 1, 2, 2}); }, true, {7, 19, 8, 20}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.set();
        // The collision kind is set directly on the sprite and goes on, off and on again over the
        // steps. The instance's flag thus has to be cleared as well as set by the computation, not
        // just switched on once.
        Sprite_Data(0)->precise = step.precise;
        Instance_ComputeBoundingBox(&instance, false);
        EXPECT_EQ(instance.bbox.left, step.box.left);
        EXPECT_EQ(instance.bbox.top, step.box.top);
        EXPECT_EQ(instance.bbox.right, step.box.right);
        EXPECT_EQ(instance.bbox.bottom, step.box.bottom);
        EXPECT_EQ((instance.flags & kInstanceFlagPrecise) != 0, step.precise);
    }
}

} // namespace
