// Nine-slice settings on the CPU: the script properties with their index errors and the tile-mode
// array checks, which writes mark the cached geometry dirty, and the cached tile geometry (mirrored
// tiles, hidden cells, frames cropped on their page, insets that fill the frame), and the sprite's
// collector proxy that keeps an attached object alive.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/native_property.h"
#include "engine/core/script_array.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/nine_slice.h"
#include "engine/render/sprite.h"
#include "tests/core/collector_test_scope.h"

namespace {

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}

double RealOf(CNineSliceData& d, int32_t property, int32_t index = kNoArrayIndex) {
    RValue v = RValue_MakeUndefined();
    EXPECT_TRUE(d.GetProperty(property, index, &v));
    const double r = v.real;
    v.Free();
    return r;
}

TEST(NineSliceProperties, InsetsAndEnabledReadBackAsReals) {
    auto* d = new CNineSliceData();
    const int32_t props[] = {CNineSliceData::kLeft, CNineSliceData::kTop, CNineSliceData::kRight,
                             CNineSliceData::kBottom};
    for (int k = 0; k < 4; ++k) {
        d->dirty = false;
        RValue v = RValue_MakeReal(3.7 + k);
        ASSERT_TRUE(d->SetProperty(props[k], kNoArrayIndex, &v));
        EXPECT_EQ(RealOf(*d, props[k]), 3 + k) << CNineSliceData::PropertyName(props[k]);
        EXPECT_TRUE(d->dirty) << "an inset marks the cache dirty";
    }
    d->dirty = false;
    RValue on = RValue_MakeReal(1);
    ASSERT_TRUE(d->SetProperty(CNineSliceData::kEnabled, kNoArrayIndex, &on));
    EXPECT_EQ(RealOf(*d, CNineSliceData::kEnabled), 1.0);
    EXPECT_FALSE(d->dirty) << "enabled leaves the cache alone";
    EXPECT_STREQ(CNineSliceData::PropertyName(CNineSliceData::kTileMode), "tilemode");
}

TEST(NineSliceProperties, IndexErrors) {
    auto* d = new CNineSliceData();
    RValue out = RValue_MakeUndefined();
    RValue one = RValue_MakeReal(1);
    struct Case {
        std::function<void()> access;
        const char* error;
    } cases[] = {
        {[&] { d->GetProperty(CNineSliceData::kLeft, 0, &out); }, "trying to index a property which is not an array"},
        {[&] { d->SetProperty(CNineSliceData::kEnabled, 2, &one); }, "trying to index a property which is not an array"},
        {[&] { d->GetProperty(CNineSliceData::kTileMode, 5, &out); }, "trying to access index 5 from an array with 5 elements"},
        {[&] { d->GetProperty(CNineSliceData::kTileMode, -1, &out); }, "trying to access index -1 from an array with 5 elements"},
        {[&] { d->SetProperty(CNineSliceData::kTileMode, 7, &one); }, "trying to access index 7 from an array with 5 elements"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.access), c.error);
    // An indexed write stores the mode as given.
    RValue nine = RValue_MakeReal(9);
    ASSERT_TRUE(d->SetProperty(CNineSliceData::kTileMode, 3, &nine));
    EXPECT_EQ(RealOf(*d, CNineSliceData::kTileMode, 3), 9.0);
}

RValue ArrayOf(const std::vector<double>& values) {
    RValue v = RValue_MakeUndefined();
    Array_SetRealsResult(v, values.data(), static_cast<int32_t>(values.size()));
    return v;
}

TEST(NineSliceProperties, TileModeArrays) {
    auto* d = new CNineSliceData();
    RValue modes = ArrayOf({0, 1, 2, 7, 4});
    d->dirty = false;
    ASSERT_TRUE(d->SetProperty(CNineSliceData::kTileMode, kNoArrayIndex, &modes));
    EXPECT_TRUE(d->dirty);
    RValue back = RValue_MakeUndefined();
    ASSERT_TRUE(d->GetProperty(CNineSliceData::kTileMode, kNoArrayIndex, &back));
    RefDynamicArrayOfRValue* a = RValue_GetArray(&back);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(Array_GetLength(a), 5);
    const double expected[] = {0, 1, 2, 0, 4};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(a->items[k].real, expected[k]) << k;
    back.Free();
    modes.Free();

    RValue small = ArrayOf({1, 1, 1});
    EXPECT_EQ(ErrorOf([&] { d->SetProperty(CNineSliceData::kTileMode, kNoArrayIndex, &small); }),
              "Array passed to tilemode property is too small - should have 5 elements");
    small.Free();
    // A value that is no array is ignored.
    RValue number = RValue_MakeReal(2);
    d->dirty = false;
    EXPECT_TRUE(d->SetProperty(CNineSliceData::kTileMode, kNoArrayIndex, &number));
    EXPECT_FALSE(d->dirty);
    EXPECT_EQ(d->tileModes[1], 1);
}

// A sprite of one w x h frame whose single owned entry covers its texture (no GPU needed: textures
// are made lazily).
std::unique_ptr<CSprite> SpriteWithPage(int w, int h, TexturePageEntry* entry) {
    auto s = std::make_unique<CSprite>();
    s->width = w;
    s->height = h;
    s->frameCount = 1;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
    const int id = Texture_CreateFromPixels(w, h, pixels.data(), pixels.size() * 4);
    *entry = {0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h), 0, 0, static_cast<int16_t>(w),
              static_cast<int16_t>(h), static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<int16_t>(id)};
    s->entries.push_back(reinterpret_cast<const uint8_t*>(entry));
    return s;
}

struct Quad {
    float x0, y0, x1, y1;
};

std::vector<Quad> QuadsOf(const CNineSliceData& d) {
    std::vector<Quad> quads;
    for (size_t k = 0; k + 5 < d.positions.size(); k += 6)
        quads.push_back({d.positions[k].x, d.positions[k].y, d.positions[k + 5].x, d.positions[k + 5].y});
    return quads;
}

class NineSliceGeometry : public ::testing::Test {
  protected:
    void TearDown() override { TexturePages_FreeAll(); }
    TexturePageEntry entry{};
};

TEST_F(NineSliceGeometry, MirrorModeFlipsEveryOddTile) {
    // A 9 x 3 frame with insets 3 left and right: the top edge is 3 pixels wide. Drawn 15 wide, the
    // edge cell is 9 pixels: three tiles, the middle one mirrored (texture coordinates right to left).
    auto s = SpriteWithPage(9, 3, &entry);
    auto* d = new CNineSliceData();
    // The top row takes the whole height, so its edge cell holds the frame's middle columns.
    d->SetTileMode(kNineSliceTop, kNineSliceMirror);
    d->SetInsets(3, 3, 3, 0);
    d->BuildTiledGeometry(15, 3, 0, s.get());
    const float texel = 1.0f / 16.0f; // the 9 x 3 page lives in a 16 x 4 texture
    std::vector<std::pair<float, float>> topEdge;
    std::vector<Quad> edgeQuads;
    for (size_t k = 0; k + 5 < d->positions.size(); k += 6) {
        const float x0 = d->positions[k].x, x1 = d->positions[k + 5].x;
        if (x0 >= 3 && x1 <= 12) {
            topEdge.push_back({d->uvs[k].x / texel, d->uvs[k + 5].x / texel});
            edgeQuads.push_back({x0, d->positions[k].y, x1, d->positions[k + 5].y});
        }
    }
    ASSERT_EQ(topEdge.size(), 3u);
    EXPECT_FLOAT_EQ(edgeQuads[0].x0, 3);
    EXPECT_FLOAT_EQ(edgeQuads[1].x0, 6);
    EXPECT_FLOAT_EQ(edgeQuads[2].x0, 9);
    EXPECT_FLOAT_EQ(topEdge[0].first, 3);
    EXPECT_FLOAT_EQ(topEdge[0].second, 6);
    EXPECT_FLOAT_EQ(topEdge[1].first, 6) << "the middle tile runs right to left";
    EXPECT_FLOAT_EQ(topEdge[1].second, 3);
    EXPECT_FLOAT_EQ(topEdge[2].first, 3);
}

TEST_F(NineSliceGeometry, HiddenCentreAndCutTiles) {
    // 6 x 6 frame, insets 2: centre 2 x 2. Drawn 9 x 9, the centre cell is 5 x 5.
    auto s = SpriteWithPage(6, 6, &entry);
    auto* d = new CNineSliceData();
    d->SetInsets(2, 2, 2, 2);
    d->SetTileMode(kNineSliceCentre, kNineSliceHide);
    d->SetTileMode(kNineSliceTop, kNineSliceStretch);
    d->BuildTiledGeometry(9, 9, 0, s.get());
    for (const Quad& q : QuadsOf(*d)) {
        const bool inCentre = q.x0 >= 2 && q.x1 <= 7 && q.y0 >= 2 && q.y1 <= 7;
        EXPECT_FALSE(inCentre) << "a quad in the hidden centre at " << q.x0 << "," << q.y0;
    }
    // Repeat in the centre: tiles of 2 at 2, 4, 6; the last one cut at 7 with its texture cut alike.
    d->SetTileMode(kNineSliceCentre, kNineSliceRepeat);
    d->BuildTiledGeometry(9, 9, 0, s.get());
    int centreQuads = 0;
    const float texel = 1.0f / 8.0f;
    for (size_t k = 0; k + 5 < d->positions.size(); k += 6) {
        const float x0 = d->positions[k].x, y0 = d->positions[k].y, x1 = d->positions[k + 5].x;
        if (x0 >= 2 && x1 <= 7 && y0 >= 2 && d->positions[k + 5].y <= 7) {
            ++centreQuads;
            if (x0 == 6) {
                EXPECT_FLOAT_EQ(x1, 7);
                EXPECT_FLOAT_EQ(d->uvs[k].x / texel, 2);
                EXPECT_FLOAT_EQ(d->uvs[k + 5].x / texel, 3);
            }
        }
    }
    EXPECT_EQ(centreQuads, 9);
}

TEST_F(NineSliceGeometry, InsetsThatFillTheFrameStayFinite) {
    auto s = SpriteWithPage(6, 6, &entry);
    auto* d = new CNineSliceData();
    d->SetInsets(3, 3, 3, 3);
    d->SetTileMode(kNineSliceCentre, kNineSliceRepeat);
    d->SetTileMode(kNineSliceTop, kNineSliceMirror);
    for (float size : {4.0f, 6.0f, 20.0f}) {
        d->BuildTiledGeometry(size, size, 0, s.get());
        EXPECT_TRUE(std::isfinite(d->scaledOriginX) && std::isfinite(d->scaledOriginY));
        ASSERT_FALSE(d->positions.empty());
        for (const auto& p : d->positions) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << size;
        for (const auto& t : d->uvs) EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y)) << size;
        // Only the four corners, each at its size.
        const std::vector<Quad> quads = QuadsOf(*d);
        EXPECT_EQ(quads.size(), 4u) << size;
        for (const Quad& q : quads) {
            EXPECT_FLOAT_EQ(q.x1 - q.x0, 3);
            EXPECT_FLOAT_EQ(q.y1 - q.y0, 3);
        }
    }
}

TEST_F(NineSliceGeometry, CroppedFrameStartsAtItsOffset) {
    // The frame's pixels start 4 columns in (crop x offset 4); with left inset 2 the left column has
    // no pixels and draws nothing.
    auto s = SpriteWithPage(10, 4, &entry);
    entry.targetX = 4;
    entry.targetWidth = 6;
    entry.sourceWidth = 6;
    auto* d = new CNineSliceData();
    d->SetInsets(2, 0, 2, 0);
    d->SetTileMode(kNineSliceLeft, kNineSliceRepeat);
    d->BuildTiledGeometry(10, 4, 0, s.get());
    for (const Quad& q : QuadsOf(*d)) EXPECT_GE(q.x0, 4) << "a quad left of the cropped area";
    EXPECT_FALSE(d->positions.empty());
}

TEST_F(NineSliceGeometry, CacheFollowsItsKey) {
    auto s = SpriteWithPage(6, 6, &entry);
    auto* d = new CNineSliceData();
    d->SetInsets(2, 2, 2, 2);
    d->SetTileMode(kNineSliceCentre, kNineSliceRepeat);
    d->BuildTiledGeometry(12, 12, 0, s.get());
    EXPECT_FALSE(d->dirty);
    const size_t built = d->positions.size();
    RValue on = RValue_MakeReal(1);
    d->SetProperty(CNineSliceData::kEnabled, kNoArrayIndex, &on);
    EXPECT_FALSE(d->dirty);
    RValue three = RValue_MakeReal(3);
    d->SetProperty(CNineSliceData::kLeft, kNoArrayIndex, &three);
    EXPECT_TRUE(d->dirty);
    EXPECT_EQ(d->positions.size(), built);
}

} // namespace

namespace {

class NineSliceCollector : public ::testing::Test {
  protected:
    void SetUp() override {
        m_enabled = GCEnabled;
        m_threaded = GCMultithreaded;
        GCEnabled = true;
        GCMultithreaded = false;
        scope = new CollectorTestScope();
    }
    void TearDown() override {
        delete scope;
        GCEnabled = m_enabled;
        GCMultithreaded = m_threaded;
    }
    CollectorTestScope* scope = nullptr;

  private:
    bool m_enabled = false, m_threaded = false;
};

// The sprite's proxy keeps its nine-slice object alive through collections; detaching (or freeing the
// sprite) lets both go, and a second object replaces the first under the same proxy.
TEST_F(NineSliceCollector, TheSpritesProxyKeepsItsObjectAlive) {
    auto sprite = std::make_unique<CSprite>();
    auto* first = new CNineSliceData();
    sprite->SetNineSlice(first);
    Sprite_GCProxy* proxy = sprite->gcProxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->objectType, OBJECT_TYPE_CONTAINER);
    GC_CollectAll();
    GC_CollectGenerations(4);
    EXPECT_TRUE(CollectorTestScope::Alive(first));
    EXPECT_TRUE(CollectorTestScope::Alive(proxy));

    auto* second = new CNineSliceData();
    sprite->SetNineSlice(second);
    EXPECT_EQ(sprite->gcProxy, proxy);
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(first));
    EXPECT_TRUE(CollectorTestScope::Alive(second));

    sprite->Free();
    EXPECT_EQ(sprite->gcProxy, nullptr);
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(second));
    EXPECT_FALSE(CollectorTestScope::Alive(proxy));
}

} // namespace

// Scripts read and write a nine-slice's properties by name through its native class: the variable
// access finds the property object on its prototype and calls its getter or setter.
TEST(NineSliceProperties, ScriptsReadAndWriteThroughTheNativeClass) {
    CollectorTestScope scope;
    auto* d = new CNineSliceData();
    scope.Root(d);
    const int32_t left = Code_Variable_Find("left"), enabled = Code_Variable_Find("enabled");
    ASSERT_GE(left, 0);
    ASSERT_GE(enabled, 0);
    const RValue seven = RValue_MakeReal(7.9), on = RValue_MakeReal(1);
    ASSERT_TRUE(Variable_SetOnObject(d, left, kNoIndex, &seven));
    ASSERT_TRUE(Variable_SetOnObject(d, enabled, kNoIndex, &on));
    EXPECT_EQ(RealOf(*d, CNineSliceData::kLeft), 7.0);
    EXPECT_TRUE(d->enabled);
    RValue out = RValue_MakeUndefined();
    ASSERT_TRUE(Variable_GetInstanceValue(d, left, kNoIndex, &out, false, false));
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.real, 7.0);
    RValue_FreeToUndefined(&out);
    // The object itself holds no property of that name: the value lives in the native fields.
    EXPECT_FALSE(d->HasProperty("left"));
}
