// The EMBI and TGIN readers over small file images made in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/texture_groups.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "tests/support/file_image.h"

namespace {

// A file image that also holds texture-page entries (22 bytes, the texture at 20).
struct Image : FileImage {
    // Appends a zeroed entry with only its texture number set and returns the entry's offset,
    // which is how a chunk refers to it. The offset is taken before the resize. memcpy is used
    // because the position need not be aligned.
    uint32_t Entry(int16_t texture) {
        const auto at = static_cast<uint32_t>(bytes.size());
        bytes.resize(bytes.size() + 22);
        std::memcpy(bytes.data() + at + 20, &texture, 2);
        return at;
    }
};

// Packs the words in host byte order, four bytes each, into a buffer sized up front: eight words
// make 32 bytes.
std::vector<uint8_t> Body(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b(words.size() * 4);
    size_t i = 0;
    for (uint32_t w : words) std::memcpy(b.data() + 4 * i++, &w, 4);
    return b;
}

class TextureGroupsTest : public ::testing::Test {
  protected:
    // The loaded tables are global, and the reset drops embedded images as well as groups, so no
    // test sees another's entries.
    void TearDown() override { TextureGroups_Reset(); }
    std::string error;
};

TEST_F(TextureGroupsTest, EmbeddedImagesByExactAndPartialName) {
    Image file;
    // The second name contains the third and comes before it in the chunk, which is what makes
    // exact and partial search differ below.
    const uint32_t a = file.Text("pt_shape_disk"), b = file.Text("pt_shape_pixel_big"), c = file.Text("pt_shape_pixel");
    const uint32_t e0 = file.Entry(3), e1 = file.Entry(4), e2 = file.Entry(5);
    // Version 1, count 3, then one pair per image: name offset, entry offset.
    const std::vector<uint8_t> body = Body({1, 3, a, e0, b, e1, c, e2});
    ASSERT_TRUE(EmbeddedImages_Load(body.data(), static_cast<uint32_t>(body.size()), file.View(), &error)) << error;
    ASSERT_EQ(EmbeddedImages_Count(), 3);
    const EmbeddedImage* exact = EmbeddedImage_Find("pt_shape_pixel", false);
    ASSERT_NE(exact, nullptr);
    // The exact search has to go past "pt_shape_pixel_big" and reach the third image, texture 5.
    EXPECT_EQ(exact->entry->texture, 5);
    const EmbeddedImage* partial = EmbeddedImage_Find("pt_shape_pixel", true);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->entry->texture, 4); // the first in chunk order that contains it
    EXPECT_EQ(EmbeddedImage_Find("pixel", false), nullptr);
    // A null name finds nothing, even in partial mode.
    EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
}

TEST_F(TextureGroupsTest, BadChunksAreRefusedOrPassedOver) {
    Image file;
    const uint32_t name = file.Text("x"), entry = file.Entry(0);
    // Taken after the name and the entry are appended, so it is the first offset past the end of
    // the file.
    const auto size = static_cast<uint32_t>(file.bytes.size());
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        bool embedded; // EMBI, else TGIN
        bool ok;
    };
    // Version 2 bodies succeed without being read further, even with the wild offset 12345. In
    // version 1, a count of 5 would need ten words where two follow. An entry at size - 4 starts
    // inside the file, but only 4 of its 22 bytes fit.
    const Case cases[] = {
        {"embedded images of version 2 are passed over", Body({2, 1, name, entry}), true, true},
        {"embedded count past the chunk", Body({1, 5, name, entry}), true, false},
        {"embedded name past the file", Body({1, 1, size + 40, entry}), true, false},
        {"embedded entry running past the file", Body({1, 1, name, size - 4}), true, false},
        {"texture groups of version 2 are passed over", Body({2, 1, 12345}), false, true},
        {"group record past the file", Body({1, 1, size}), false, false},
        {"group count past the chunk", Body({1, 3, 8}), false, false},
        {"short chunk", Body({1}), false, false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, as the message of a refused chunk would otherwise still be there
        // when the next one succeeds.
        error.clear();
        const bool ok = c.embedded
                            ? EmbeddedImages_Load(c.body.data(), static_cast<uint32_t>(c.body.size()), file.View(), &error)
                            : TextureGroups_Load(c.body.data(), static_cast<uint32_t>(c.body.size()), file.View(), &error);
        EXPECT_EQ(ok, c.ok) << c.what;
        // A message is set exactly when the chunk is refused. A version that is passed over leaves
        // it empty.
        EXPECT_EQ(error.empty(), c.ok) << c.what;
    }
    // Neither refused nor passed-over chunks may leave entries behind.
    EXPECT_EQ(EmbeddedImages_Count(), 0);
    EXPECT_EQ(TextureGroups_Count(), 0);
}

TEST_F(TextureGroupsTest, GroupsWithTheirListsAndPageLookUps) {
    Image file;
    const uint32_t name = file.Text("Default"), other = file.Text("Menu");
    // Count first: {2, 0, 3} lists pages 0 and 3, and {1, 7} lists sprite 7. The single zero is an
    // empty list that both records share.
    const uint32_t pages = file.Words({2, 0, 3}), sprites = file.Words({1, 7}), empty = file.Words({0});
    const uint32_t record = file.Words({name, pages, sprites, empty, empty, empty});
    // A group whose lists are all empty is still valid and can be found by name.
    const uint32_t record2 = file.Words({other, empty, empty, empty, empty, empty});
    const std::vector<uint8_t> body = Body({1, 2, record, record2});
    ASSERT_TRUE(TextureGroups_Load(body.data(), static_cast<uint32_t>(body.size()), file.View(), &error)) << error;
    const TextureGroup* g = TextureGroup_Find("Default");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->pages, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(g->spriteCount, 1);
    // Names are matched with case.
    EXPECT_EQ(TextureGroup_Find("default"), nullptr);
    // The look-up goes from a page number back to the group that lists it and returns the same
    // object as the search by name. Page 9 is in neither group, so the result is null.
    EXPECT_EQ(TextureGroup_FindByPage(3), g);
    EXPECT_EQ(TextureGroup_FindByPage(9), nullptr);
    ASSERT_NE(TextureGroup_Find("Menu"), nullptr);
    EXPECT_TRUE(TextureGroup_Find("Menu")->pages.empty());
}

// Handles of embedded images' entries go stale when the images are replaced or dropped.
TEST_F(TextureGroupsTest, EmbeddedImageHandlesGoWithTheImages) {
    Image file;
    const uint32_t name = file.Text("pt_shape_disk");
    const uint32_t entry = file.Entry(3);
    const std::vector<uint8_t> body = Body({1, 1, name, entry});
    // The first round replaces the images by a second load, the second round drops them with a
    // reset.
    for (bool reset : {false, true}) {
        ASSERT_TRUE(EmbeddedImages_Load(body.data(), static_cast<uint32_t>(body.size()), file.View(), &error)) << error;
        const EmbeddedImage* image = EmbeddedImage_Find("pt_shape_disk", false);
        ASSERT_NE(image, nullptr);
        const int64_t handle = TextureHandle_Of(image->entry);
        // While the images are loaded, the handle leads back to the very same entry, so the null
        // below comes from the step in between.
        ASSERT_EQ(TextureHandle_Find(handle), image->entry);
        if (reset)
            TextureGroups_Reset();
        else
            ASSERT_TRUE(EmbeddedImages_Load(body.data(), static_cast<uint32_t>(body.size()), file.View(), &error));
        // The replacing load reads the same bytes again, so an old handle must go stale even when
        // the new images are identical.
        EXPECT_EQ(TextureHandle_Find(handle), nullptr) << (reset ? "reset" : "replaced");
    }
}

} // namespace
