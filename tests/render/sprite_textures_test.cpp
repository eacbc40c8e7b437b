// A sprite's textures and texture-page entries on the CPU (textures are made lazily, no GPU needed):
// one texture and one owned entry per frame bitmap, texture values for scripts from the handle table
// with frames wrapped, entries of the game data image left alone, and everything released by Free.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gpu/bitmap32.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/nine_slice.h"
#include "engine/render/sprite.h"
#include "engine/render/surfaces.h"
#include "tests/support/recording_console.h"

namespace {

class SpriteTextures : public ::testing::Test {
  protected:
    void TearDown() override { TexturePages_FreeAll(); }

    // Frames of w x h with frame f's pixels all opaque except a transparent border of f pixels.
    static std::unique_ptr<CSprite> Made(int w, int h, int frames) {
        auto s = std::make_unique<CSprite>();
        s->width = w;
        s->height = h;
        s->frameCount = frames;
        for (int f = 0; f < frames; ++f) {
            auto b = std::make_unique<CBitmap32>();
            b->InitFilled(w, h, 0);
            uint32_t* p = b->GetPixelBlock().second;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool border = x < f || y < f || x >= w - f || y >= h - f;
                    p[y * w + x] = border ? 0u : 0xFF00FF00u;
                }
            s->frameBitmaps.push_back(std::move(b));
        }
        s->CreateTextures();
        s->BuildTPEntries();
        return s;
    }
};

TEST_F(SpriteTextures, OneTextureAndOneOwnedEntryPerFrame) {
    auto s = Made(5, 3, 4);
    ASSERT_EQ(s->textureIds.size(), 4u);
    ASSERT_EQ(s->entries.size(), 4u);
    EXPECT_TRUE(s->ownsEntries);
    EXPECT_FALSE(s->HasForeignEntries());
    for (int f = 0; f < 4; ++f) {
        const TexturePageEntry* e = s->Entry(f);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(Texture_Exists(s->textureIds[f]));
        EXPECT_EQ(e->texture, s->textureIds[f]);
        const int16_t expected[10] = {0, 0, 5, 3, 0, 0, 5, 3, 5, 3};
        const int16_t actual[10] = {e->sourceX, e->sourceY, e->sourceWidth, e->sourceHeight, e->targetX,
                                    e->targetY, e->targetWidth, e->targetHeight, e->boundingWidth, e->boundingHeight};
        for (int k = 0; k < 10; ++k) EXPECT_EQ(actual[k], expected[k]) << "frame " << f << " field " << k;
    }
}

TEST_F(SpriteTextures, ScriptTextureValuesComeFromTheHandleTableAndWrap) {
    auto s = Made(4, 4, 4);
    const struct {
        int32_t frame, wraps;
    } cases[] = {{0, 0}, {3, 3}, {-1, 3}, {4, 0}, {-5, 3}, {9, 1}};
    for (const auto& c : cases) {
        const int32_t handle = s->GetTexture(c.frame);
        EXPECT_GE(handle, kTextureHandleBase) << c.frame;
        EXPECT_EQ(TextureHandle_Find(handle), s->Entry(c.wraps)) << c.frame;
        EXPECT_EQ(Texture_FromScriptValue(handle), Texture_GetGRTexture(s->textureIds[c.wraps])) << c.frame;
    }
    // The same entry keeps its handle; a vector sprite and a sprite without frames have none.
    EXPECT_EQ(s->GetTexture(1), s->GetTexture(5));
    CSprite none;
    EXPECT_EQ(none.GetTexture(0), -1);
    s->kind = kSpriteVector;
    EXPECT_EQ(s->GetTexture(0), -1);
}

TEST_F(SpriteTextures, FreeReleasesTexturesEntriesAndHandles) {
    auto s = Made(4, 4, 2);
    const int32_t handle = s->GetTexture(1);
    const std::vector<int32_t> ids = s->textureIds;
    auto* nine = new CNineSliceData();
    s->SetNineSlice(nine);
    ASSERT_NE(s->gcProxy, nullptr);
    s->Free();
    EXPECT_EQ(TextureHandle_Find(handle), nullptr) << "a freed entry's handle names nothing";
    for (int32_t id : ids) EXPECT_FALSE(Texture_Exists(id));
    EXPECT_TRUE(s->entries.empty());
    EXPECT_FALSE(s->ownsEntries);
    EXPECT_EQ(s->GetNineSlice(), nullptr);
    EXPECT_EQ(s->gcProxy, nullptr);
    // Rebuilding entries forgets the old handles too.
    auto t = Made(4, 4, 1);
    const int32_t first = t->GetTexture(0);
    t->BuildTPEntries();
    EXPECT_EQ(TextureHandle_Find(first), nullptr);
    EXPECT_NE(t->GetTexture(0), first);
}

TEST_F(SpriteTextures, EntriesOfTheGameDataImageAreNotTouched) {
    TexturePageEntry file[2] = {{1, 2, 3, 4, 0, 0, 3, 4, 3, 4, 7}, {5, 6, 3, 4, 0, 0, 3, 4, 3, 4, 7}};
    CSprite s;
    s.frameCount = 2;
    s.width = 3;
    s.height = 4;
    for (auto& e : file) s.entries.push_back(reinterpret_cast<const uint8_t*>(&e));
    s.CreateTextures();
    s.BuildTPEntries();
    EXPECT_TRUE(s.textureIds.empty());
    EXPECT_TRUE(s.HasForeignEntries());
    EXPECT_EQ(s.Entry(1), &file[1]);
    EXPECT_EQ(s.Entry(2), nullptr);
    EXPECT_EQ(TextureHandle_Find(s.GetTexture(-1)), &file[1]);
    s.Free();
    EXPECT_EQ(file[0].sourceX, 1) << "the file's entries stay as they are";
}

TEST_F(SpriteTextures, PreciseMasksTrimOwnedEntriesToTheirPixels) {
    // Frame 0 is opaque all over, frame 1 has a transparent border of one pixel, frame 2 of two (all
    // transparent in a 4 x 4 frame).
    auto s = Made(4, 4, 3);
    s->BuildCollisionMasks(true, 0, {}, 0, 0);
    const TexturePageEntry* e0 = s->Entry(0);
    const TexturePageEntry* e1 = s->Entry(1);
    const TexturePageEntry* e2 = s->Entry(2);
    EXPECT_EQ(e0->targetWidth, 4);
    EXPECT_EQ(e1->sourceX, 1);
    EXPECT_EQ(e1->targetX, 1);
    EXPECT_EQ(e1->targetWidth, 2);
    EXPECT_EQ(e1->sourceHeight, 2);
    EXPECT_EQ(e2->targetWidth, 1);
    EXPECT_EQ(e2->targetHeight, 1);
    EXPECT_EQ(e2->targetX, 0);
}

} // namespace

namespace {

// Drawing without a texture behind the frame: every path that draws reports the sprite by name once and
// carries on; vector and skeleton sprites draw nothing and report nothing (the four-corner form aside).
TEST(SpriteDrawFailures, MissingTexturesAreReportedAndOtherKindsDrawNothing) {
    TexturePageEntry file[1] = {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 999}};
    CSprite s;
    s.width = s.height = 4;
    s.frameCount = 1;
    s.name = "spr_gone";
    s.entries.push_back(reinterpret_cast<const uint8_t*>(&file[0]));
    Surface_SetSpriteCullBypass(1);
    const std::vector<std::function<void(CSprite&)>> paths = {
        [](CSprite& t) { t.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); },
        [](CSprite& t) { t.DrawSimple(0, 0, 0); },
        [](CSprite& t) { t.DrawStretched(0, 0, 0, 8, 8, 0xFFFFFF, 1); },
        [](CSprite& t) { t.DrawPart(0, 0, 0, 2, 2, 0, 0, 1, 1, 0xFFFFFF, 1); },
        [](CSprite& t) { t.DrawGeneral(0, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1); },
        [](CSprite& t) { t.DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1); },
        [](CSprite& t) { t.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 8, 8, 0xFFFFFF, 1); },
    };
    for (size_t k = 0; k < paths.size(); ++k) {
        CapturingConsole console;
        s.kind = kSpriteBitmap;
        paths[k](s);
        EXPECT_EQ(console.pieces, std::vector<std::string>{"Error attempting to draw sprite spr_gone\n"}) << k;
        // The four-corner form draws whatever entries a sprite has; its built-in refuses other kinds.
        if (k == 5) continue;
        for (int32_t kind : {kSpriteVector, kSpriteSkeleton}) {
            CapturingConsole quiet;
            s.kind = kind;
            paths[k](s);
            EXPECT_TRUE(quiet.pieces.empty()) << k << " kind " << kind;
        }
    }
    // A sprite without frames draws nothing either.
    CapturingConsole console;
    s.kind = kSpriteBitmap;
    s.frameCount = 0;
    for (const auto& path : paths) path(s);
    EXPECT_TRUE(console.pieces.empty());
    Surface_SetSpriteCullBypass(0);
}

} // namespace
