// Texture pages of a builder-made game data file become GPU textures: the TXTR reader makes one page
// per entry, the TPAG items name the texture ids, and the first use uploads the "RAW " pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"
#include "engine/app/texture_chunks.h"
#include "engine/app/texture_groups.h"
#include "engine/gpu/image_png_write.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "tests/gpu/recording_backend.h"
#include "tests/support/built_file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/game_data_builder/manifest.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testsupport::Chunk;
using testsupport::Get;

// A recording backend with empty texture tables; the chunks of a built file are read in the loader's
// order (header, items, pages).
class TexturePageLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.device = true;
        Gpu_SetBackend(&backend);
        TexturePageTable_Clear();
        TextureChunks_Reset();
    }
    void TearDown() override {
        Texture_SetStage(0, nullptr);
        TexturePages_FreeAll();
        TextureChunks_Reset();
        GameHeader_Reset();
        Gpu_SetBackend(nullptr);
    }
    void ReadHeaderAndItems(Bytes& bytes) {
        GameDataView view{bytes.data(), bytes.size()};
        std::string error;
        const auto [gen8, gen8Length] = Chunk(bytes, "GEN8");
        ASSERT_TRUE(GameHeader_ReadFirstPass(bytes.data() + gen8, gen8Length, view, &error)) << error;
        const auto [tpag, tpagLength] = Chunk(bytes, "TPAG");
        ASSERT_TRUE(TexturePageItems_Keep(bytes.data() + tpag, tpagLength, view, &error)) << error;
    }
    void ReadPages(Bytes& bytes) {
        GameDataView view{bytes.data(), bytes.size()};
        std::string error;
        const auto [txtr, txtrLength] = Chunk(bytes, "TXTR");
        ASSERT_TRUE(Texture_Load(bytes.data() + txtr, txtrLength, view, &error)) << error;
    }
    RecordingBackend backend;
};

TEST_F(TexturePageLoadTest, BuilderRawPagesBecomeTexturesNamedByTheItems) {
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(gamedata::BuildFromManifestFile(std::string(DOREVU_APP_TESTDATA) + "/fixture.manifest.json", &bytes,
                                                &error))
        << error;
    ReadHeaderAndItems(bytes);
    // A texture group read before the pages lists TXTR pages 1 and 5 (there are two pages).
    // Words: padding, the record at 4 (name 28, page list 32, four empty lists at 48), "tex" at 28,
    // the page list {2: 1, 5} at 32, the empty list at 48.
    const uint32_t group[] = {0, 28, 32, 48, 48, 48, 48, 0x00786574, 2, 1, 5, 0, 0};
    Bytes groupFile(sizeof group);
    std::memcpy(groupFile.data(), group, sizeof group);
    const uint32_t tgin[] = {1, 1, 4};
    GameDataView groupView{groupFile.data(), groupFile.size()};
    ASSERT_TRUE(TextureGroups_Load(reinterpret_cast<const uint8_t*>(tgin), sizeof tgin, groupView, &error)) << error;
    ReadPages(bytes);

    ASSERT_EQ(Texture_GetCount(), 2);
    // Item 0 shows part of page 1, item 1 part of page 0.
    TexturePageEntry items[2];
    std::memcpy(&items[0], TexturePageItems_Get(0), sizeof items[0]);
    std::memcpy(&items[1], TexturePageItems_Get(1), sizeof items[1]);
    EXPECT_EQ(items[0].texture, Texture_GetId(1));
    EXPECT_EQ(items[1].texture, Texture_GetId(0));
    EXPECT_EQ(items[0].sourceWidth, 2);
    EXPECT_EQ(items[1].boundingHeight, 2);
    const TextureGroup* g = TextureGroup_Find("tex");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->pages, (std::vector<int32_t>{Texture_GetId(1), 5})); // page 5 is no TXTR page: kept

    // Page 0: a generated 2 x 2 "RAW " block of one colour (0xFF0000FF: opaque red).
    ASSERT_TRUE(Texture_Exists(items[1].texture));
    const TexturePage* page = Texture_GetPage(items[1].texture);
    EXPECT_EQ(page->width, 2);
    EXPECT_EQ(page->height, 2);
    EXPECT_FLOAT_EQ(Texture_GetTexelWidth(items[1].texture), 1.0f);
    GRTexture* texture = page->texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, 6);
    EXPECT_EQ(texture->gpu, 0u); // made on first use
    Texture_SetStage(0, texture);
    ASSERT_NE(texture->gpu, 0u);
    EXPECT_EQ(backend.stages[0], texture->gpu);
    ASSERT_FALSE(backend.uploads.empty());
    const RecordingBackend::Upload& up = backend.uploads.back();
    EXPECT_EQ(up.width, 2);
    EXPECT_EQ(up.rowPitch, 8);
    EXPECT_EQ(std::memcmp(up.firstRow.data(), "\xff\x00\x00\xff\xff\x00\x00\xff", 8), 0);

}

// A PNG page (a file beside the manifest) becomes a texture of the PNG's size whose first use uploads
// the decoded pixels.
TEST_F(TexturePageLoadTest, BuilderPngPagesAreDecodedIntoTheirTextures) {
    TempDir folder;
    ASSERT_TRUE(folder.Make("png-page"));
    // 3 x 2 RGBA: red, green, blue / white, black, half-transparent grey.
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                              255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128};
    Bytes png;
    ASSERT_TRUE(PNG_EncodeToMemory(pixels, 3, 2, &png));
    std::ofstream(folder / "page.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    gamedata::GameDataContents contents;
    std::string error;
    ASSERT_TRUE(gamedata::ReadManifest(R"({"header": {"name": "Png"}, "texturePages": [{"image": "page.png"}],
        "textureItems": [{"page": 0, "source": [0, 0, 3, 2], "target": [0, 0, 3, 2], "bounds": [3, 2]}]})",
                                       folder.string(), &contents, &error))
        << error;
    Bytes bytes = gamedata::WriteGameData(contents);

    ReadHeaderAndItems(bytes);
    ReadPages(bytes);

    ASSERT_EQ(Texture_GetCount(), 1);
    TexturePageEntry item;
    std::memcpy(&item, TexturePageItems_Get(0), sizeof item);
    const TexturePage* page = Texture_GetPage(item.texture);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 3);
    EXPECT_EQ(page->height, 2);
    GRTexture* texture = page->texture;
    ASSERT_NE(texture, nullptr);
    Texture_SetStage(0, texture);
    ASSERT_FALSE(backend.uploads.empty());
    const RecordingBackend::Upload& up = backend.uploads.back();
    ASSERT_GE(up.firstRow.size(), 12u);
    EXPECT_EQ(std::memcmp(up.firstRow.data(), pixels, 12), 0);
}

// Handles of the kept items name their pages while the items are kept; when the item table is
// replaced or dropped with the file image, their handles go stale.
TEST_F(TexturePageLoadTest, ItemHandlesGoWithTheItemTable) {
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(gamedata::BuildFromManifestFile(std::string(DOREVU_APP_TESTDATA) + "/fixture.manifest.json", &bytes,
                                                &error))
        << error;
    const std::function<void()> drops[] = {
        [&] { ReadHeaderAndItems(bytes); }, // a new item table replaces the old one
        [] { TextureChunks_Reset(); },      // the game data goes
    };
    for (const auto& drop : drops) {
        ReadHeaderAndItems(bytes);
        ReadPages(bytes);
        ASSERT_GE(TexturePageItems_GetCount(), 2);
        const auto* item = reinterpret_cast<const TexturePageEntry*>(TexturePageItems_Get(0));
        const int64_t handle = TextureHandle_Of(item);
        ASSERT_EQ(TextureHandle_Find(handle), item);
        ASSERT_NE(Texture_FromScriptValue(handle), nullptr);
        EXPECT_EQ(Texture_FromScriptValue(handle), Texture_GetGRTexture(Texture_GetId(1)));
        drop();
        EXPECT_EQ(TextureHandle_Find(handle), nullptr);
        EXPECT_EQ(TextureHandle_Count(), 0);
        TexturePages_FreeAll();
    }
}

// The textures made from the file's pages go with the game data, and with a second page chunk that
// replaces the first: a game that loads data files one after another would keep every earlier file's
// textures to the end.
TEST_F(TexturePageLoadTest, PageTexturesGoWithTheGameData) {
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(gamedata::BuildFromManifestFile(std::string(DOREVU_APP_TESTDATA) + "/fixture.manifest.json", &bytes,
                                                &error))
        << error;
    const auto texturesInUse = [] {
        int32_t n = 0;
        for (int32_t id = 0; id < TexturePageTable_Count(); ++id) n += Texture_Exists(id) ? 1 : 0;
        return n;
    };
    struct Drop {
        std::function<void()> run;
        bool pagesRead; // the drop reads the pages again
    };
    const Drop drops[] = {
        {[&] { ReadPages(bytes); }, true},      // a second page chunk
        {[] { TextureChunks_Reset(); }, false}, // the game data goes
    };
    for (const Drop& drop : drops) {
        ReadHeaderAndItems(bytes);
        ReadPages(bytes);
        const int32_t pages = Texture_GetCount();
        ASSERT_GE(pages, 2);
        ASSERT_EQ(texturesInUse(), pages);
        drop.run();
        EXPECT_EQ(texturesInUse(), drop.pagesRead ? pages : 0);
        TexturePages_FreeAll();
    }
}

} // namespace
