// The texture handle table: handles of live entries resolve to them, forgotten and made-up values
// resolve to nothing, slots never hand out an old handle again; and what a script texture value names.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "tests/gpu/recording_backend.h"

namespace {

class TextureHandlesTest : public ::testing::Test {
  protected:
    void SetUp() override { TextureHandle_ForgetAll(); }
    void TearDown() override { TextureHandle_ForgetAll(); }
};

TexturePageEntry EntryOn(int16_t texture) { return {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, texture}; }

TEST_F(TextureHandlesTest, EachEntryHasOneHandleInItsOwnRange) {
    TexturePageEntry a = EntryOn(0), b = EntryOn(0);
    const int32_t ha = TextureHandle_Of(&a);
    const int32_t hb = TextureHandle_Of(&b);
    EXPECT_GE(ha, kTextureHandleBase);
    EXPECT_GE(hb, kTextureHandleBase);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(TextureHandle_Of(&a), ha) << "asking again gives the same handle";
    EXPECT_EQ(TextureHandle_Count(), 2);
    EXPECT_EQ(TextureHandle_Find(ha), &a);
    EXPECT_EQ(TextureHandle_Find(hb), &b);
    EXPECT_EQ(TextureHandle_Of(nullptr), -1);
    EXPECT_EQ(TextureHandle_Count(), 2);
}

// Values that are not a live handle find nothing, however close to one they are.
TEST_F(TextureHandlesTest, MadeUpValuesFindNothing) {
    TexturePageEntry e = EntryOn(0);
    const int64_t h = TextureHandle_Of(&e);
    ASSERT_NE(TextureHandle_Find(h), nullptr);
    constexpr int64_t kGeneration = int64_t{1} << kTextureHandleSlotBits;
    const struct {
        int64_t value;
        const char* what;
    } cases[] = {
        {0, "0"},
        {-1, "-1"},
        {16384, "16384"},
        {16385, "16385"},
        {TexturePageTable_Count(), "the page count"},
        {kTextureHandleBase - 1, "just below the range"},
        {h + 1, "the next slot"},
        {h - 1, "the slot before"},
        {h + kGeneration, "the slot's next generation"},
        {h - kGeneration, "the slot's previous generation"},
        {h + (int64_t{1} << 31), "the handle plus 2^31"},
        {h + (int64_t{1} << 32), "the handle plus 2^32"},
        {h - (int64_t{1} << 32), "the handle minus 2^32"},
        {-h, "the handle negated"},
        {2 * kTextureHandleBase, "just past the range"},
        {std::numeric_limits<int32_t>::max(), "INT32_MAX"},
        {std::numeric_limits<int32_t>::min(), "INT32_MIN"},
        {std::numeric_limits<int64_t>::max(), "INT64_MAX"},
        {std::numeric_limits<int64_t>::min(), "INT64_MIN"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextureHandle_Find(c.value), nullptr) << c.what;
}

TEST_F(TextureHandlesTest, ForgottenHandlesGoStale) {
    TexturePageEntry a = EntryOn(0), b = EntryOn(0);
    const int32_t ha = TextureHandle_Of(&a);
    const int32_t hb = TextureHandle_Of(&b);
    TextureHandle_Forget(&a);
    EXPECT_EQ(TextureHandle_Find(ha), nullptr);
    EXPECT_EQ(TextureHandle_Find(hb), &b) << "the other entry keeps its handle";
    TextureHandle_Forget(&a); // a second time: nothing
    EXPECT_EQ(TextureHandle_Count(), 1);

    // The same entry (or another in the freed slot) gets a new handle; the old one stays stale.
    TexturePageEntry c = EntryOn(0);
    const int32_t hc = TextureHandle_Of(&c);
    const int32_t ha2 = TextureHandle_Of(&a);
    EXPECT_NE(hc, ha);
    EXPECT_NE(ha2, ha);
    EXPECT_EQ(TextureHandle_Find(ha), nullptr);
    EXPECT_EQ(TextureHandle_Find(hc), &c);
    EXPECT_EQ(TextureHandle_Find(ha2), &a);

    TextureHandle_ForgetAll();
    EXPECT_EQ(TextureHandle_Count(), 0);
    for (int32_t h : {ha, hb, hc, ha2}) EXPECT_EQ(TextureHandle_Find(h), nullptr) << h;
    // Forgetting all does not start the generations over.
    const int32_t hb2 = TextureHandle_Of(&b);
    for (int32_t h : {ha, hb, hc, ha2}) EXPECT_NE(hb2, h);
}

TEST_F(TextureHandlesTest, ManyEntries) {
    constexpr int kCount = 20000;
    std::vector<TexturePageEntry> entries(kCount, EntryOn(0));
    std::vector<int32_t> handles;
    std::set<int32_t> seen;
    for (auto& e : entries) {
        handles.push_back(TextureHandle_Of(&e));
        seen.insert(handles.back());
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; i += 2) TextureHandle_Forget(&entries[static_cast<size_t>(i)]);
    for (int i = 0; i < kCount; ++i) {
        const TexturePageEntry* want = i % 2 ? &entries[static_cast<size_t>(i)] : nullptr;
        ASSERT_EQ(TextureHandle_Find(handles[static_cast<size_t>(i)]), want) << i;
    }
    // Registered again, the forgotten half gets handles none of the first ones.
    for (int i = 0; i < kCount; i += 2) {
        const int32_t h = TextureHandle_Of(&entries[static_cast<size_t>(i)]);
        ASSERT_TRUE(seen.insert(h).second) << i;
        ASSERT_EQ(TextureHandle_Find(h), &entries[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(TextureHandle_Count(), kCount);
}

// One slot handed out again and again: every handle differs from every earlier one, also past the
// last generation (the slot is then given up), and none of them finds the entry once it is forgotten.
TEST_F(TextureHandlesTest, GenerationsNeverWrapAround) {
    TexturePageEntry e = EntryOn(0);
    std::set<int32_t> seen;
    const uint32_t rounds = 2 * kTextureHandleGenerations + 3;
    for (uint32_t i = 0; i < rounds; ++i) {
        const int32_t h = TextureHandle_Of(&e);
        ASSERT_TRUE(seen.insert(h).second) << "round " << i << " gave an earlier handle again";
        ASSERT_EQ(TextureHandle_Find(h), &e);
        TextureHandle_Forget(&e);
    }
    for (int32_t h : seen) ASSERT_EQ(TextureHandle_Find(h), nullptr) << h;
}

// With every slot live or given up there is no handle to give: -1, until one is forgotten.
TEST_F(TextureHandlesTest, FullTableGivesNoHandle) {
    std::vector<TexturePageEntry> entries(kTextureHandleSlots + 1, EntryOn(0));
    size_t given = 0;
    int32_t last = -1;
    for (; given < entries.size(); ++given) {
        const int32_t h = TextureHandle_Of(&entries[given]);
        if (h == -1) break;
        last = h;
    }
    ASSERT_LT(given, entries.size());
    EXPECT_GT(given, kTextureHandleSlots - 10) << "only a few slots were given up by earlier tests";
    EXPECT_EQ(TextureHandle_Of(&entries[given]), -1);
    EXPECT_EQ(TextureHandle_Find(last), &entries[given - 1]);
    TextureHandle_Forget(&entries[0]);
    const int32_t h = TextureHandle_Of(&entries[given]);
    ASSERT_NE(h, -1);
    EXPECT_EQ(TextureHandle_Find(h), &entries[given]);
}

// What a script texture value names.
class ScriptTextureValueTest : public TextureHandlesTest {
  protected:
    void SetUp() override {
        TextureHandlesTest::SetUp();
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        std::vector<uint32_t> pixels(8 * 8, 0xFFFFFFFFu);
        for (int& id : ids) id = Texture_CreateFromPixels(8, 8, pixels.data(), pixels.size() * 4);
        ASSERT_EQ(ids[0], 0);
        ASSERT_EQ(ids[2], 2);
    }
    void TearDown() override {
        TexturePages_FreeAll();
        GR_Shutdown();
        TextureHandlesTest::TearDown();
    }
    RecordingBackend backend;
    int ids[3] = {};
};

TEST_F(ScriptTextureValueTest, IdsNoneAndHandles) {
    Texture_Free(ids[1]); // slot 1 is out of use: count 3, ids 0 and 2 live
    TexturePageEntry onPage2 = EntryOn(2), onFreed = EntryOn(1), onNothing = EntryOn(77), forgotten = EntryOn(0);
    const int64_t h2 = TextureHandle_Of(&onPage2);
    const int64_t hFreed = TextureHandle_Of(&onFreed);
    const int64_t hNothing = TextureHandle_Of(&onNothing);
    const int64_t hForgotten = TextureHandle_Of(&forgotten);
    TextureHandle_Forget(&forgotten);
    GRTexture* page0 = Texture_GetGRTexture(0);
    GRTexture* page2 = Texture_GetGRTexture(2);
    ASSERT_NE(page0, nullptr);
    ASSERT_NE(page2, nullptr);

    const struct {
        int64_t value;
        GRTexture* texture;
        const char* what;
    } cases[] = {
        {0, page0, "texture id 0"},
        {2, page2, "texture id 2"},
        {1, nullptr, "a freed texture id"},
        {-1, nullptr, "-1"},
        {-2, nullptr, "-2"},
        {3, nullptr, "the page count"},
        {16384, nullptr, "16384"},
        {h2, page2, "a handle of an entry on page 2"},
        {hFreed, nullptr, "a handle of an entry on a freed page"},
        {hNothing, nullptr, "a handle of an entry on no page"},
        {hForgotten, nullptr, "a forgotten handle"},
        {kTextureHandleBase + kTextureHandleSlots - 1, nullptr, "a value of the handle range naming no entry"},
        {h2 + (int64_t{1} << 32), nullptr, "a live handle plus 2^32"},
        {std::numeric_limits<int64_t>::max(), nullptr, "INT64_MAX"},
        {std::numeric_limits<int64_t>::min(), nullptr, "INT64_MIN"},
    };
    for (const auto& c : cases) EXPECT_EQ(Texture_FromScriptValue(c.value), c.texture) << c.what;

    // Pages freed at shutdown take every handle with them.
    TexturePages_FreeAll();
    EXPECT_EQ(TextureHandle_Count(), 0);
    EXPECT_EQ(TextureHandle_Find(h2), nullptr);
}

} // namespace
