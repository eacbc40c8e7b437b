// The sprite table read from builder-made game data files: classic and extended records, frames,
// origins, bounding boxes, packed masks, and corrupted records that must fail the load.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"
#include "engine/app/sprite_chunk.h"
#include "engine/core/code/game_header.h"
#include "engine/render/nine_slice.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/world/sprite_skeleton_hooks.h"
#include "engine/gpu/textures.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/built_file_bytes.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gamedata::GameDataContents;
using gamedata::SpriteDef;

using testsupport::Chunk;
using testsupport::Get;
using testsupport::Set;

// The tests change only the fields they are about. Left alone, the definition is an extended
// record of a 1 x 1 sprite with no frames and no masks.
SpriteDef Def(const std::string& name) {
    SpriteDef d;
    d.name = name;
    return d;
}

// A game with three texture items on one page and the given sprites.
GameDataContents Game(std::vector<std::optional<SpriteDef>> sprites) {
    GameDataContents g;
    g.texturePages.push_back({0, 0, {'R', 'A', 'W', ' '}});
    for (int16_t k = 0; k < 3; ++k) {
        gamedata::TextureItem item;
        // Gives the items different contents: x is 0, 10 and 20.
        item.fields[0] = static_cast<int16_t>(10 * k);
        g.textureItems.push_back(item);
    }
    g.sprites = std::move(sprites);
    return g;
}

class SpriteTableTest : public ::testing::Test {
protected:
    // The sprite table and the game header are global and outlive the fixture. Resetting them
    // here, while the file bytes still exist, keeps one test's sprites and header mode out of the
    // next.
    void TearDown() override {
        Sprite_Init();
        GameHeader_Reset();
    }
    // Builds the file and reads its header (first pass) and sprite chunk; `patch` may corrupt it first.
    bool Load(const GameDataContents& g, const std::function<void(Bytes&, size_t sprt)>& patch = nullptr,
              bool readHeader = true) {
        // Checks the definition before any patch, so a load that fails later is due to the patched
        // bytes and not to a bad definition.
        EXPECT_EQ(gamedata::CheckGameData(g), "");
        bytes = gamedata::WriteGameData(g);
        // The view holds the buffer's address and size, so a patch may overwrite bytes but must
        // not resize the vector.
        GameDataView view{bytes.data(), bytes.size()};
        error.clear();
        // The header pass sets the mode that decides how extended records are read, so it must
        // come before the sprite chunk. A test passes false to see the reader without it.
        if (readHeader) {
            const auto [gen8, gen8Length] = Chunk(bytes, "GEN8");
            EXPECT_TRUE(GameHeader_ReadFirstPass(bytes.data() + gen8, gen8Length, view, &error)) << error;
        }
        const auto [sprt, length] = Chunk(bytes, "SPRT");
        sprtAt = sprt;
        // Patches run after the header was read and the chunk was found, so they affect just the
        // sprite load.
        if (patch) patch(bytes, sprt);
        return Sprite_Load(bytes.data() + sprt, length, view, &error);
    }
    // The file address of texture item k.
    const uint8_t* Item(int k) {
        const auto [tpag, length] = Chunk(bytes, "TPAG");
        (void)length;
        // The chunk holds a count and then one file offset per item: the offset of item 2 lies at
        // tpag + 4 + 8.
        return bytes.data() + Get(bytes, tpag + 4 + 4 * k);
    }
    // Loaded sprites point into this buffer for their frame items, so it must stay in place while
    // they are in use. Another Load replaces it, and sprite pointers taken before that must not be
    // used again.
    Bytes bytes;
    size_t sprtAt = 0;
    std::string error;
};

// Loads classic and extended records from one file, with an empty slot between them, and follows
// their fields into the table, the name lookup, the mask test and the facts given to instances.
TEST_F(SpriteTableTest, RecordsOfBothLayouts) {
    SpriteDef classic = Def("spr_classic");
    classic.extended = false;
    classic.width = 10;
    classic.height = 10;
    classic.bboxLeft = 1, classic.bboxRight = 8, classic.bboxBottom = 9, classic.bboxTop = 2;
    classic.removeBack = true;
    classic.bboxMode = 2;
    // Kind 1 must come back as precise and kind 2, on the next sprite, as a rotated rectangle.
    classic.collisionKind = 1;
    // The -1 is a frame without a texture item. It keeps its place in the list and loads as a null
    // entry.
    classic.frames = {2, -1, 0};
    classic.maskCount = 1;
    // Mask rows are padded to whole bytes: 10 pixels take 2 bytes, times 10 rows.
    classic.masks.assign(10 * 2, 0xFF);
    SpriteDef extended = Def("spr_extended");
    extended.width = 3;
    extended.height = 4;
    extended.xOrigin = 1, extended.yOrigin = 1;
    extended.collisionKind = 2;
    extended.smooth = extended.preload = true;
    extended.playbackSpeed = 12.5f;
    extended.playbackSpeedType = 1;
    extended.frames = {1};
    SpriteDef nine = Def("spr_nine");
    nine.recordVersion = 3;
    // Four edges, the enabled word, then five tile modes. Here the modes are 0 to 4, so each
    // equals its own index.
    nine.nineSlice = std::vector<int32_t>{1, 2, 3, 4, 1, 0, 1, 2, 3, 4};
    nine.frames = {0, 1};
    nine.width = 9;
    nine.height = 1;
    nine.maskCount = 2;
    // Two masks of one row, 2 bytes each for 9 pixels. The highest bit is the leftmost pixel: the
    // first mask sets pixels 0 and 8, the second only pixel 8.
    nine.masks = {0x80, 0x80, 0x00, 0x80};
    SpriteDef noFrames = Def("spr_empty");
    noFrames.extended = false;
    SpriteDef sequence = Def("spr_sequence");
    sequence.recordVersion = 2;
    sequence.frames = {0};
    ASSERT_TRUE(Load(Game({classic, extended, std::nullopt, nine, noFrames, sequence}))) << error;

    // The number counts slots, the empty one included; the used count leaves it out.
    ASSERT_EQ(Sprite_Number(), 6);
    EXPECT_EQ(Sprite_CountUsed(), 5);
    struct Expect {
        int32_t index;
        const char* name;
        // The radii fit the distance from the origin to the farthest corner, rounded up. A 10 x 10
        // sprite gives 14.14, so 15; 3 x 4 with origin (1, 1) reaches (2, 3), which is 3.61, so 4.
        int32_t frames, w, h, ox, oy, radius;
        bool precise, rotated, removeBack, smooth, preload;
        int32_t maskCount;
        // Expected false for the classic sprite, whose one mask serves three frames.
        bool separate;
    };
    const Expect expects[] = {
        {0, "spr_classic", 3, 10, 10, 0, 0, 15, true, false, true, false, false, 1, false},
        {1, "spr_extended", 1, 3, 4, 1, 1, 4, false, true, false, true, true, 0, true},
        {3, "spr_nine", 2, 9, 1, 0, 0, 10, false, false, false, false, false, 2, true},
        {4, "spr_empty", 0, 1, 1, 0, 0, 2, false, false, false, false, false, 0, true},
        {5, "spr_sequence", 1, 1, 1, 0, 0, 2, false, false, false, false, false, 0, true},
    };
    for (const Expect& e : expects) {
        const CSprite* s = Sprite_Data(e.index);
        ASSERT_NE(s, nullptr) << e.name;
        EXPECT_STREQ(s->name, e.name);
        EXPECT_EQ(s->index, e.index) << e.name;
        EXPECT_EQ(Sprite_Find(e.name), e.index);
        EXPECT_STREQ(Sprite_GetName(e.index), e.name);
        EXPECT_EQ(s->kind, kSpriteBitmap) << e.name;
        EXPECT_EQ(s->frameCount, e.frames) << e.name;
        EXPECT_EQ(s->entries.size(), static_cast<size_t>(e.frames)) << e.name;
        EXPECT_EQ(s->width, e.w) << e.name;
        EXPECT_EQ(s->height, e.h) << e.name;
        EXPECT_EQ(s->xOrigin, e.ox) << e.name;
        EXPECT_EQ(s->yOrigin, e.oy) << e.name;
        EXPECT_EQ(s->cullRadius, e.radius) << e.name;
        EXPECT_EQ(s->precise, e.precise) << e.name;
        EXPECT_EQ(s->rotatedRectangle, e.rotated) << e.name;
        EXPECT_EQ(s->removeBack, e.removeBack) << e.name;
        EXPECT_EQ(s->smooth, e.smooth) << e.name;
        EXPECT_EQ(s->preload, e.preload) << e.name;
        EXPECT_EQ(s->chunkMaskCount, e.maskCount) << e.name;
        EXPECT_EQ(s->chunkMaskBits != nullptr, e.maskCount > 0) << e.name;
        EXPECT_EQ(s->separateMasks, e.separate) << e.name;
    }
    const CSprite* c = Sprite_Data(0);
    // Entries are addresses of the item records inside the file's bytes, so the pointers
    // themselves are compared.
    EXPECT_EQ(c->entries[0], Item(2));
    EXPECT_EQ(c->entries[1], nullptr);
    EXPECT_EQ(c->entries[2], Item(0));
    EXPECT_EQ(c->bbox.left, 1);
    EXPECT_EQ(c->bbox.top, 2);
    EXPECT_EQ(c->bbox.right, 8);
    EXPECT_EQ(c->bbox.bottom, 9);
    EXPECT_EQ(c->bboxMode, 2);
    const CSprite* x = Sprite_Data(1);
    EXPECT_EQ(x->entries[0], Item(1));
    EXPECT_EQ(x->playbackSpeed, 12.5f);
    EXPECT_EQ(x->playbackSpeedType, 1);
    // A classic record stores no playback speed, so the sprite keeps the default of 30.
    EXPECT_EQ(Sprite_Data(0)->playbackSpeed, 30.0f);
    const CSprite* n = Sprite_Data(3);
    ASSERT_TRUE(n->hasNineSlice);
    EXPECT_EQ(n->nineSlice.left, 1);
    EXPECT_EQ(n->nineSlice.bottom, 4);
    EXPECT_TRUE(n->nineSlice.enabled);
    EXPECT_EQ(n->nineSlice.tileModes[4], 4);
    EXPECT_FALSE(Sprite_Data(1)->hasNineSlice);
    // The words become the nine-slice object drawing reads.
    ASSERT_NE(n->GetNineSlice(), nullptr);
    EXPECT_TRUE(n->NineSliceEnabled());
    EXPECT_EQ(n->GetNineSlice()->right, 3);
    EXPECT_EQ(n->GetNineSlice()->tileModes[2], 2);
    EXPECT_EQ(Sprite_Data(1)->GetNineSlice(), nullptr);

    // The packed masks decode on the first test: width 9 puts pixel 8 in the second byte's top bit.
    CSprite* m = Sprite_Data(3);
    // The right edge is inclusive, so pixel 8 is inside the box and the mask alone decides the
    // result.
    const SpriteRect box{0, 0, 8, 0};
    // The first argument is the frame and the last two are the tested point. Pixel 0 is set in
    // frame 0 but not in frame 1, which shows that each frame uses its own mask.
    EXPECT_TRUE(m->CollisionPoint(0, box, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_TRUE(m->CollisionPoint(0, box, 0, 0, 1, 1, 0, 8, 0));
    EXPECT_FALSE(m->CollisionPoint(0, box, 0, 0, 1, 1, 0, 1, 0));
    EXPECT_FALSE(m->CollisionPoint(1, box, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_TRUE(m->CollisionPoint(1, box, 0, 0, 1, 1, 0, 8, 0));

    // Empty and out-of-range slots.
    for (int32_t bad : {2, -1, 6}) {
        // Slot 2 is empty, -1 and 6 lie just outside the six slots. The name lookup still returns
        // a printable text for them, not null.
        EXPECT_EQ(Sprite_Data(bad), nullptr) << bad;
        EXPECT_FALSE(Sprite_Exists(bad)) << bad;
        EXPECT_STREQ(Sprite_GetName(bad), "<undefined>") << bad;
    }
    EXPECT_EQ(Sprite_Find("spr_missing"), -1);

    // Instances see the sprites' facts.
    SpriteFacts facts;
    ASSERT_TRUE(Sprite_GetFacts(1, &facts));
    EXPECT_EQ(facts.width, 3);
    EXPECT_EQ(facts.yOrigin, 1);
    EXPECT_EQ(facts.frameCount, 1);
    EXPECT_FALSE(Sprite_GetFacts(2, &facts));

    // Freeing must clear the name lookup along with the slots, or a name would lead to a sprite
    // that is gone.
    Sprite_FreeAll();
    EXPECT_EQ(Sprite_Number(), 0);
    EXPECT_EQ(Sprite_Find("spr_classic"), -1);
}

// Both sprites named spr_a stay in the table, but a name leads to one slot: 2 wins over 0.
TEST_F(SpriteTableTest, EqualNamesFindTheLaterSlot) {
    ASSERT_TRUE(Load(Game({Def("spr_a"), Def("spr_b"), Def("spr_a")}))) << error;
    EXPECT_EQ(Sprite_Find("spr_a"), 2);
    EXPECT_EQ(Sprite_Find("spr_b"), 1);
}

TEST_F(SpriteTableTest, ExtendedRecordWithoutVersionTwoModeHasNoFrames) {
    SpriteDef d = Def("spr");
    d.frames = {0, 1};
    // Zero matters here, because the speed's bits are read as the mask count. A speed of 1.0 would
    // be 0x3F800000, more than a thousand million masks.
    d.playbackSpeed = 0;
    // This relies on the header having been reset by the previous test's TearDown; a mode left
    // over from another file would make the frames readable.
    ASSERT_TRUE(Load(Game({d}), nullptr, /*readHeader=*/false)) << error;
    // Nothing after the kind word is read as a playback field: the data starts at 68, where the speed
    // word (0) is taken as the mask count.
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 0);
    EXPECT_TRUE(s->entries.empty());
    EXPECT_EQ(s->playbackSpeed, 30.0f);
}

TEST_F(SpriteTableTest, CorruptedRecordsFailTheLoad) {
    SpriteDef d = Def("spr_bad");
    d.width = 16;
    d.height = 2;
    d.frames = {0, 1};
    d.maskCount = 1;
    // Rows of 16 pixels take 2 bytes, so the mask fills 4 bytes and the nine-slice words follow at
    // once. The offsets listed below depend on this size, on the two frames and on record version
    // 3; changing any of them moves the words the cases patch.
    d.masks.assign(4, 0xF0);
    d.recordVersion = 3;
    d.nineSlice = std::vector<int32_t>(10, 0);
    // Record words (from the record's start): 56 -1, 60 R, 64 kind, 68 speed, 72 type, 76 sequence,
    // 80 nine-slice, 84 F, 88 and 92 frames, 96 M, 100 the masks, 104 the nine-slice words.
    struct Case {
        const char* what;
        // Gets the file offsets of the record and of the chunk's data, as some cases patch the
        // sprite count or the offset table and others the record.
        std::function<void(Bytes&, size_t record, size_t sprt)> patch;
    };
    // Positive as a signed number, so a check for negative counts alone does not stop it, and four
    // times it no longer fits in 32 bits.
    const uint32_t huge = 0x7FFFFFF0u;
    // Word 56 is -1 in an extended record, so writing -2 there turns it into a classic one with a
    // negative count. Offsets near the end start inside the file but leave too little room: 20
    // bytes cannot hold the ten nine-slice words. With a width of 0 the masks take no bytes, so
    // the file's size does not limit their count and it has to be refused in another way.
    const Case cases[] = {
        {"sprite count past the chunk", [&](Bytes& b, size_t, size_t s) { Set(b, s, huge); }},
        {"record offset past the file", [&](Bytes& b, size_t, size_t s) { Set(b, s + 4, static_cast<uint32_t>(b.size() - 8)); }},
        {"name outside the file", [&](Bytes& b, size_t r, size_t) { Set(b, r, huge); }},
        {"frame count past the file", [&](Bytes& b, size_t r, size_t) { Set(b, r + 84, huge); }},
        {"negative frame count", [&](Bytes& b, size_t r, size_t) { Set(b, r + 84, 0xFFFFFFFEu); }},
        {"negative classic frame count", [&](Bytes& b, size_t r, size_t) { Set(b, r + 56, 0xFFFFFFFEu); }},
        {"frame item outside the file", [&](Bytes& b, size_t r, size_t) { Set(b, r + 92, static_cast<uint32_t>(b.size() - 10)); }},
        {"mask count past the file", [&](Bytes& b, size_t r, size_t) { Set(b, r + 96, huge); }},
        {"masks of a huge width", [&](Bytes& b, size_t r, size_t) { Set(b, r + 4, huge); }},
        {"masks of a negative height", [&](Bytes& b, size_t r, size_t) { Set(b, r + 8, 0xFFFFFFFFu); }},
        {"many empty masks", [&](Bytes& b, size_t r, size_t) { Set(b, r + 4, 0); Set(b, r + 96, huge); }},
        {"nine-slice outside the file", [&](Bytes& b, size_t r, size_t) { Set(b, r + 80, static_cast<uint32_t>(b.size() - 20)); }},
        {"sequence outside the file", [&](Bytes& b, size_t r, size_t) { Set(b, r + 76, huge); }},
        {"unknown kind", [&](Bytes& b, size_t r, size_t) { Set(b, r + 64, 9); }},
    };
    for (const Case& c : cases) {
        // Each case builds the file anew, so patches do not add up. The word after the sprite
        // count is the offset of the first record.
        const bool loaded = Load(Game({d}), [&](Bytes& b, size_t sprt) { c.patch(b, Get(b, sprt + 4), sprt); });
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_NE(error.find("Sprite"), std::string::npos) << c.what << ": " << error;
        // A failed load leaves the table empty, with no half-read sprite in it.
        EXPECT_EQ(Sprite_Number(), 0) << c.what;
    }
    // The record unpatched loads.
    ASSERT_TRUE(Load(Game({d}))) << error;
    EXPECT_EQ(Sprite_Data(0)->chunkMaskCount, 1);
}

TEST_F(SpriteTableTest, SkeletonRecordsLoadAsEmptySprites) {
    SpriteDef d = Def("spr_kind");
    d.frames = {0};
    // Only the kind word changes; what follows is still a bitmap's data and no valid skeleton. The
    // load must succeed all the same and give a sprite without entries.
    ASSERT_TRUE(Load(Game({d}), [&](Bytes& b, size_t sprt) { Set(b, Get(b, sprt + 4) + 64, kSpriteSkeleton); }))
        << error;
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, kSpriteSkeleton);
    // A skeleton's frame count is a fixed constant and does not come from the record's one frame.
    EXPECT_EQ(s->frameCount, kSkeletonFrameCount);
    EXPECT_FALSE(s->vectorFromChunk);
    EXPECT_TRUE(s->entries.empty());
}

// Skeleton data that the runtime cannot load (here: empty texts) is counted for the start-up report,
// which shows the last failure's report line; the next load counts afresh.
TEST_F(SpriteTableTest, SkeletonsThatFailToLoadAreCountedForTheStartUpReport) {
    std::vector<std::optional<SpriteDef>> sprites;
    for (const char* name : {"spr_bones", "spr_wings"}) {
        SpriteDef d = Def(name);
        d.frames = {0, 1};
        sprites.push_back(d);
    }
    // Unreadable skeleton data does not fail the load: both sprites exist as skeletons, and the
    // failures show only in the count and the last message.
    ASSERT_TRUE(Load(Game(sprites), [](Bytes& b, size_t sprt) {
        for (size_t k = 0; k < 2; ++k) testsupport::MakeEmptySkeletonRecord(b, Get(b, sprt + 4 + 4 * k));
    })) << error;
    EXPECT_EQ(Sprite_Data(1)->kind, kSpriteSkeleton);
    EXPECT_EQ(Spine_ErrorCount(), 2);
    // Slots load in order, so the second sprite's message replaces the first one's.
    EXPECT_STREQ(Spine_LastError(), "Spine Error Detected: spr_wings - the skeleton text is empty\n");
    ASSERT_TRUE(Load(Game({Def("spr_plain")}))) << error;
    EXPECT_EQ(Spine_ErrorCount(), 0);
    EXPECT_STREQ(Spine_LastError(), "");
}

// Skeleton payloads as the writer lays them out, read by the program's own runtime: one page image
// (versions 0 and 1) or page records (version 2; an atlas of one page takes the first), and a payload
// whose atlas lacks a region the JSON names, reported with the reader's message.
TEST_F(SpriteTableTest, SkeletonPayloadsLoadThroughTheProgramsRuntime) {
    // The default skin gives slot "s" the attachment "dot", so the atlas must hold a region of
    // that name. The last row calls its region "other" to provoke the report.
    constexpr char kJson[] = R"({"skeleton": {"spine": "4.1.10"}, "bones": [{"name": "root"}],
        "slots": [{"name": "s", "bone": "root", "attachment": "dot"}],
        "skins": [{"name": "default", "attachments": {"s": {"dot": {"width": 2, "height": 2}}}}],
        "animations": {"idle": {}}})";
    const struct Row {
        uint32_t version;
        int pages;
        const char* atlas;
        const char* report; // null: loads
    } rows[] = {
        {0, 1, "p.png\nsize: 4, 4\ndot\n  bounds: 0, 0, 2, 2\n", nullptr},
        {1, 1, "p.png\nsize: 4, 4\ndot\n  bounds: 0, 0, 2, 2\n", nullptr},
        {2, 2, "p.png\nsize: 4, 4\ndot\n  bounds: 0, 0, 2, 2\n", nullptr},
        {2, 1, "p.png\nsize: 4, 4\nother\n  bounds: 0, 0, 2, 2\n",
         "Spine Error Detected: spr_rig - attachment \"dot\": region \"dot\" is missing from the atlas\n"},
    };
    for (const Row& row : rows) {
        // Adds the row's version and page count to the message of any check that fails inside the
        // loop.
        SCOPED_TRACE("version " + std::to_string(row.version) + ", " + std::to_string(row.pages) + " pages");
        SpriteDef d = Def("spr_rig");
        gamedata::SkeletonPayloadDef payload;
        payload.version = row.version;
        payload.json = kJson;
        payload.atlas = row.atlas;
        // The page images have the 4 x 4 size that the atlas text states.
        for (int p = 0; p < row.pages; ++p) payload.pages.push_back({4, 4, buildersprites::RawImage(4, 4)});
        d.skeleton = payload;
        // Holds for the failing row too, since a missing region is reported and does not stop the
        // table from loading.
        ASSERT_TRUE(Load(Game({d}))) << error;
        const CSprite* s = Sprite_Data(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, kSpriteSkeleton);
        EXPECT_EQ(s->frameCount, kSkeletonFrameCount);
        const CSkeletonSprite* data = Skeleton_SpriteData(s);
        if (row.report) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(Spine_ErrorCount(), 1);
            EXPECT_STREQ(Spine_LastError(), row.report);
            // Without skeleton data the checks below would read through a null pointer.
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(Spine_ErrorCount(), 0);
        // The payload with two pages also ends up with one, because the atlas text names a single
        // page.
        EXPECT_EQ(data->GetAtlasPageCount(), 1);
        EXPECT_TRUE(Texture_Exists(data->GetAtlasPageTexture(0)));
        EXPECT_EQ(data->model->Animations(), (std::vector<std::string>{"idle"}));
    }
}

// A vector record: the kind word at 64 patched to 1; the version word then reads the frame count word
// (1, below 8: no entries) and the vector data starts at 88, written over the frame item, the mask
// count and the room of a 32 x 32 mask.
TEST_F(SpriteTableTest, VectorRecordsReadTheirVectorData) {
    SpriteDef d = Def("spr_vector");
    d.frames = {0};
    d.width = 32;
    d.height = 32;
    d.maskCount = 1;
    // The mask is there for its room. From 88 on, the frame item, the mask count and 128 mask
    // bytes give 136 bytes, and the vector words written over them take 21 * 4 = 84.
    d.masks.assign(4 * 32, 0);
    // Version 3 adds the nine-slice word at 80, which puts the frame count at 84 and the first
    // frame item at 88, where the patch starts.
    d.recordVersion = 3;
    // Builds the vector data with the given frame count in its fourth word. Two groups of five
    // zero words follow whatever the count says, so 2 matches the data and a larger count claims
    // more than is there.
    auto vector = [](uint32_t frames) {
        std::vector<uint32_t> w = {0, 0, 0, frames};
        for (float f : {0.0f, 200.0f, 0.0f, 100.0f}) {
            uint32_t v = 0;
            // Copies the float's bits, as the file stores them in a 32-bit word; a plain
            // conversion would store the integer 200 instead.
            std::memcpy(&v, &f, 4);
            w.push_back(v);
        }
        w.insert(w.end(), {0, 0, 0});
        for (uint32_t k = 0; k < 2; ++k) w.insert(w.end(), {0, 0, 0, 0, 0});
        return w;
    };
    auto patch = [&](const std::vector<uint32_t>& words) {
        // The returned function keeps its own copy of the words, so it does not depend on the
        // argument passed to patch, which is a temporary in the calls below.
        return [&, words](Bytes& b, size_t sprt) {
            const size_t r = Get(b, sprt + 4);
            Set(b, r + 64, kSpriteVector);
            for (size_t k = 0; k < words.size(); ++k) Set(b, r + 88 + 4 * k, words[k]);
        };
    };
    ASSERT_TRUE(Load(Game({d}), patch(vector(2)))) << error;
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, kSpriteVector);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_TRUE(s->vectorFromChunk);
    EXPECT_TRUE(s->entries.empty());
    ASSERT_NE(s->vector, nullptr);
    // The size comes from the vector data and replaces the record's 32 x 32. The extents 200 and
    // 100 are divided by 20, giving 10 and 5.
    EXPECT_EQ(s->width, 10);
    EXPECT_EQ(s->height, 5);

    // A frame count that runs past the file fails the load with the reader's message.
    EXPECT_FALSE(Load(Game({d}), patch(vector(0x10000000u))));
    EXPECT_NE(error.find("Sprite 0: Vector sprite data: the frames run past the end"), std::string::npos) << error;
    EXPECT_EQ(Sprite_Number(), 0);
}

} // namespace
