// Texture atlas text: both line styles, page and region values and their defaults, texture
// coordinates of rotated and whitespace-stripped regions, and lines that do not parse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/skeleton/skeleton_atlas.h"
#include "engine/skeleton/skeleton_data.h"

namespace {

skel::Atlas Read(const std::string& text) {
    skel::Atlas atlas;
    std::string error;
    EXPECT_TRUE(atlas.Read(text.data(), text.size(), &error)) << error;
    return atlas;
}

constexpr float kTol = 1e-5f;

TEST(SkeletonAtlas, TheNewerStyleReadsPagesAndRegions) {
    const skel::Atlas atlas = Read(
        "first.png\n"
        "\tsize: 640, 480\n"
        "\tformat: RGB565\n"
        "\tfilter: MipMapLinearLinear, Nearest\n"
        "\trepeat: xy\n"
        "\tpma: true\n"
        "\tscale: 0.5\n"
        "head\n"
        "\tbounds: 2, 21, 103, 81\n"
        "\trotate: 90\n"
        "\toffsets: 1, 2, 110, 90\n"
        "\tindex: 3\n"
        "\tsplit: 1, 2, 3, 4\n"
        "\tpad: 5, 6, 7, 8\n"
        "\tflags: 7, -1\n"
        "plain\n"
        "\tbounds: 0, 0, 4, 4\n"
        "\n"
        "second.png\n"
        "size: 32, 32\n"
        "tiny\n"
        "bounds: 1, 1, 2, 2\n");
    ASSERT_EQ(atlas.Pages().size(), 2u);
    const skel::AtlasPage& p = atlas.Pages()[0];
    EXPECT_EQ(p.name, "first.png");
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_EQ(p.format, skel::AtlasFormat::kRGB565);
    EXPECT_EQ(p.minFilter, skel::AtlasFilter::kMipMapLinearLinear);
    EXPECT_EQ(p.magFilter, skel::AtlasFilter::kNearest);
    EXPECT_TRUE(p.repeatX && p.repeatY);
    EXPECT_TRUE(p.pma);
    EXPECT_FLOAT_EQ(p.scale, 0.5f);
    ASSERT_EQ(atlas.Regions().size(), 3u);
    const skel::AtlasRegion& r = atlas.Regions()[0];
    EXPECT_EQ(r.name, "head");
    EXPECT_EQ(r.degrees, 90);
    EXPECT_EQ(r.offsetX, 1);
    EXPECT_EQ(r.offsetY, 2);
    EXPECT_EQ(r.originalWidth, 110);
    EXPECT_EQ(r.originalHeight, 90);
    EXPECT_EQ(r.index, 3);
    EXPECT_EQ(r.splits, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(r.pads, (std::vector<int32_t>{5, 6, 7, 8}));
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values[0].first, "flags");
    EXPECT_EQ(r.values[0].second, (std::vector<int32_t>{7, -1}));
    // A rotated region occupies h x w on the page: u2 = (2 + 81) / 640, v2 = (21 + 103) / 480.
    EXPECT_NEAR(r.u, 2 / 640.f, kTol);
    EXPECT_NEAR(r.v, 21 / 480.f, kTol);
    EXPECT_NEAR(r.u2, 83 / 640.f, kTol);
    EXPECT_NEAR(r.v2, 124 / 480.f, kTol);
    // Defaults of a region with bounds only, and of a page with a name and size only.
    const skel::AtlasRegion& plain = atlas.Regions()[1];
    EXPECT_EQ(plain.index, -1);
    EXPECT_EQ(plain.degrees, 0);
    EXPECT_EQ(plain.offsetX, 0);
    EXPECT_EQ(plain.originalWidth, 4);
    EXPECT_EQ(plain.originalHeight, 4);
    EXPECT_EQ(atlas.Regions()[2].page, 1);
    const skel::AtlasPage& q = atlas.Pages()[1];
    EXPECT_EQ(q.minFilter, skel::AtlasFilter::kNearest);
    EXPECT_FALSE(q.repeatX || q.repeatY || q.pma);
    EXPECT_EQ(atlas.FindRegion("tiny"), &atlas.Regions()[2]);
    EXPECT_EQ(atlas.FindRegion("none"), nullptr);
}

// The older style: a leading blank line, xy + size, orig + offset, rotate true, and every region
// listing each value; the same rectangle as the newer style gives the same coordinates.
TEST(SkeletonAtlas, TheOlderStyleGivesTheSameRegions) {
    const skel::Atlas atlas = Read(
        "\n"
        "first.png\n"
        "size: 640,480\n"
        "format: RGBA8888\n"
        "filter: Linear,Linear\n"
        "repeat: none\n"
        "head\n"
        "  rotate: true\n"
        "  xy: 2, 21\n"
        "  size: 103, 81\n"
        "  orig: 110, 90\n"
        "  offset: 1, 2\n"
        "  index: -1\n"
        "eye\n"
        "  rotate: false\n"
        "  xy: 519, 223\n"
        "  size: 17, 38\n"
        "  orig: 21, 42\n"
        "  offset: 2, 2\n"
        "  index: 0\n");
    ASSERT_EQ(atlas.Regions().size(), 2u);
    const skel::AtlasRegion& r = atlas.Regions()[0];
    EXPECT_EQ(r.degrees, 90);
    EXPECT_EQ(r.width, 103);
    EXPECT_EQ(r.height, 81);
    EXPECT_EQ(r.originalWidth, 110);
    EXPECT_NEAR(r.u2, 83 / 640.f, kTol);
    EXPECT_NEAR(r.v2, 124 / 480.f, kTol);
    const skel::AtlasRegion& eye = atlas.Regions()[1];
    EXPECT_EQ(eye.index, 0);
    EXPECT_EQ(eye.offsetX, 2);
    EXPECT_EQ(eye.originalHeight, 42);
    EXPECT_EQ(atlas.Pages()[0].minFilter, skel::AtlasFilter::kLinear);
}

// A whitespace-stripped region (17 x 38 packed of 21 x 42, 2 cut at the left and the bottom) drawn
// by a region attachment 21 x 42 at the origin: the quad spans -8.5..8.5 by -19..19, and its corners
// take the packed rectangle's texture coordinates; a rotated region turns them.
TEST(SkeletonAtlas, RegionAttachmentsDrawOnlyThePackedPart) {
    const skel::Atlas atlas = Read(
        "p.png\nsize: 1024, 512\n"
        "eye\nbounds: 519, 223, 17, 38\noffsets: 2, 2, 21, 42\n"
        "turned\nbounds: 0, 0, 10, 20\nrotate: 90\n");
    skel::RegionAttachment r;
    r.width = 21, r.height = 42;
    r.sequence.regions.push_back(&atlas.Regions()[0]);
    r.UpdateFrames();
    const float* o = r.frames[0].offset;
    const float corners[8] = {-8.5f, -19, -8.5f, 19, 8.5f, 19, 8.5f, -19}; // BL TL TR BR
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(o[i], corners[i], kTol) << i;
    const float* uv = r.frames[0].uvs;
    // Bottom left of the image is the page rectangle's bottom left (y down on the page).
    EXPECT_NEAR(uv[0], 519 / 1024.f, kTol);
    EXPECT_NEAR(uv[1], (223 + 38) / 512.f, kTol);
    EXPECT_NEAR(uv[4], (519 + 17) / 1024.f, kTol);
    EXPECT_NEAR(uv[5], 223 / 512.f, kTol);
    // Turned 90: the image's top left lies at the rectangle's bottom left, its top right at the top
    // left. The rectangle is 20 x 10 on the page.
    skel::RegionAttachment t;
    t.width = 10, t.height = 20;
    t.sequence.regions.push_back(&atlas.Regions()[1]);
    t.UpdateFrames();
    const float* tu = t.frames[0].uvs;
    EXPECT_NEAR(tu[2], 0, kTol); // top left -> (0, 10/512)
    EXPECT_NEAR(tu[3], 10 / 512.f, kTol);
    EXPECT_NEAR(tu[4], 0, kTol); // top right -> (0, 0)
    EXPECT_NEAR(tu[5], 0, kTol);
    EXPECT_NEAR(tu[6], 20 / 1024.f, kTol); // bottom right -> (20/1024, 0)
    EXPECT_NEAR(tu[7], 0, kTol);
    // Mesh coordinates within the image map the same way.
    float u = 0, v = 0;
    atlas.Regions()[1].ImageToPage(0, 0, atlas.Pages()[0], &u, &v);
    EXPECT_NEAR(u, 0, kTol);
    EXPECT_NEAR(v, 10 / 512.f, kTol);
}

// Regions may share a name (frames told apart by index): the look-up gives the first. Reading
// another text, or a text that fails, forgets the names of the one before.
TEST(SkeletonAtlas, LookUpsGiveTheFirstRegionOfANameOfTheTextLastRead) {
    skel::Atlas atlas;
    std::string error;
    const std::string first = "p.png\nsize: 8, 8\nwalk\nbounds: 0, 0, 1, 1\nindex: 0\nwalk\nbounds: 1, 0, 1, 1\nindex: 1\n";
    ASSERT_TRUE(atlas.Read(first.data(), first.size(), &error)) << error;
    EXPECT_EQ(atlas.FindRegion("walk"), &atlas.Regions()[0]);
    const std::string second = "q.png\nsize: 8, 8\nrun\nbounds: 0, 0, 1, 1\n";
    ASSERT_TRUE(atlas.Read(second.data(), second.size(), &error)) << error;
    EXPECT_EQ(atlas.FindRegion("walk"), nullptr);
    EXPECT_EQ(atlas.FindRegion("run"), &atlas.Regions()[0]);
    const std::string bad = "q.png\nrun\nbounds: 1\n";
    EXPECT_FALSE(atlas.Read(bad.data(), bad.size(), &error));
    EXPECT_EQ(atlas.FindRegion("run"), nullptr);
}

// Region numbers at the ends of the 32-bit range: the image-to-page mapping works them out as numbers,
// without wrapping. The image (1 x 0) lies 2147483647 above a packed part 2147483647 high, so its top
// edge maps to twice the part's height down from the part's top.
TEST(SkeletonAtlas, ExtremeRegionNumbersMapWithoutWrapping) {
    const skel::Atlas atlas = Read("p.png\nsize: 512, 512\nfar\nbounds: 0, 0, 1, 2147483647\noffsets: 0, 2147483647, 1, 0\n");
    const skel::AtlasRegion& far = atlas.Regions()[0];
    float u = 0, v = 0;
    far.ImageToPage(0, 0, atlas.Pages()[0], &u, &v);
    EXPECT_NEAR(u, 0, kTol);
    EXPECT_NEAR(v / (2 * far.v2), 1, 1e-5);
}

TEST(SkeletonAtlas, LinesThatDoNotParseAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } rows[] = {
        {"p.png\nsize: 10\n", "atlas line 2 has a bad size"},
        {"p.png\nsize: a, b\n", "atlas line 2 has a bad size"},
        {"p.png\nformat: RGB999\n", "atlas line 2 has a bad format"},
        {"p.png\nfilter: Linear, Fuzzy\n", "atlas line 2 has a bad filter"},
        {"p.png\nrepeat: z\n", "atlas line 2 has a bad repeat"},
        {"p.png\npma: maybe\n", "atlas line 2 has a bad pma"},
        {"p.png\nr\nbounds: 1, 2, 3\n", "atlas line 3 has bad bounds"},
        {"p.png\nr\nbounds: 1, 2, -3, 4\n", "atlas line 3 has bad bounds"},
        {"p.png\nr\nxy: 1, 99999999999\n", "atlas line 3 has a bad position"},
        {"p.png\nr\nrotate: 45\n", "atlas line 3 has a rotation that is not a multiple of 90 degrees"},
        {"p.png\nr\nrotate: sideways\n", "atlas line 3 has a bad rotation"},
        {"p.png\nr\nindex: one\n", "atlas line 3 has a bad index"},
        {"p.png\nr\nsplit: 1, 2\n", "atlas line 3 has bad nine-patch values"},
        {"p.png\nr\nextra: x\n", "atlas line 3 has a value that is not a number"},
        {"size: 1, 1\n", "atlas line 1 does not parse"},
        {"p.png\nr\n: 4\n", "atlas line 3 has no key"},
    };
    for (const auto& r : rows) {
        skel::Atlas atlas;
        std::string error;
        EXPECT_FALSE(atlas.Read(r.text, std::strlen(r.text), &error)) << r.text;
        EXPECT_EQ(error.rfind(r.message, 0), 0u) << r.text << " -> " << error;
        EXPECT_TRUE(atlas.Pages().empty() && atlas.Regions().empty()) << "nothing kept from a bad atlas";
    }
    // An empty text is an atlas without pages (a skeleton may show no images).
    skel::Atlas empty;
    std::string error;
    EXPECT_TRUE(empty.Read("", 0, &error));
    EXPECT_TRUE(empty.Pages().empty());
}

} // namespace
