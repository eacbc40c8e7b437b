// The texture built-ins over two texture groups read from a TGIN chunk made in the test, with their
// textures made on the recording back end: residency of single textures and of whole groups, the
// groups' lists, unknown groups, and the debug lines written when textures are unpacked or flushed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/resource_registration.h"
#include "engine/app/texture_groups.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/file_image.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using valuetext::Owned;

// Runs the texture built-ins by name against two groups and checks return values, uploads on the
// recording back end and captured console lines. SetUp starts the device and makes three small
// textures first, because their ids are written into the group lists of the file image. It then
// loads the groups from that image and registers the functions, which the tests reach through
// CallArgs. Groups, functions and the device are process-wide, so TearDown takes all of them down
// again.
class TextureGroupBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        const uint32_t pixels[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
        for (int i = 0; i < 3; ++i) textures.push_back(Texture_CreateFromPixels(2, 2, pixels, sizeof pixels));
        // "World": textures 0 and 1, sprites 4 and 2, font 1; "Menu": texture 2, tile set 3.
        const uint32_t world = file.Text("World"), menu = file.Text("Menu");
        // A list is a count followed by its entries, and the value kept is the list's offset in
        // the file image. With two textures the words are 2, first id, second id.
        const uint32_t worldPages = file.Words({2, uint32_t(textures[0]), uint32_t(textures[1])});
        const uint32_t menuPages = file.Words({1, uint32_t(textures[2])});
        const uint32_t sprites = file.Words({2, 4, 2}), font = file.Words({1, 1}), tiles = file.Words({1, 3});
        // One zero count serves as the list for each slot that has nothing.
        const uint32_t empty = file.Words({0});
        // Six offsets: name, textures, sprites, a slot left empty in both groups, fonts, tile
        // sets. The order decides which built-in returns which list.
        const uint32_t r1 = file.Words({world, worldPages, sprites, empty, font, empty});
        const uint32_t r2 = file.Words({menu, menuPages, empty, empty, empty, tiles});
        FileImage body;
        // Cleared so that the chunk body starts with its version word at byte 0.
        body.bytes.clear();
        // Version 1, two groups, then the record offsets, which count from the start of the file
        // image and not of this body.
        body.Words({1, 2, r1, r2});
        std::string error;
        ASSERT_TRUE(TextureGroups_Load(body.bytes.data(), static_cast<uint32_t>(body.bytes.size()),
                                       GameDataView{file.bytes.data(), file.bytes.size()}, &error))
            << error;
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(true);
        Resource_RegisterFunctions();
    }
    void TearDown() override {
        // Called through the function table, so it must run before that table is freed. It
        // switches the debug lines off for later tests.
        CallArgs("texture_debug_messages", {0});
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(false);
        TextureGroups_Reset();
        VertexBatch_Flush();
        TexturePages_FreeAll();
        // Last, because the batch flush and the freeing of textures above still belong to the
        // running device.
        GR_Shutdown();
    }
    static double Num(const char* name, std::initializer_list<Arg> args) {
        Owned r = CallArgs(name, args);
        // A result that is not a real becomes -12345, which none of the expected values 0, 1 and
        // -1 can match.
        return r.v.Kind() == VALUE_REAL ? r.v.real : -12345;
    }
    static std::string Text(const char* name, std::initializer_list<Arg> args) {
        Owned r = CallArgs(name, args);
        return valuetext::Text(r.get());
    }

    // A member, so it is still alive when TearDown shuts down the device that was given its
    // address.
    RecordingBackend backend;
    FileImage file;
    std::vector<int> textures;
};

TEST_F(TextureGroupBuiltinsTest, GroupListsInTheGroupsOrder) {
    struct Row {
        const char* builtin;
        const char* group;
        std::string expected;
    };
    // Ids are handed out at run time, so the expected text is built from them.
    const std::string worldTextures = "[ " + std::to_string(textures[0]) + "," + std::to_string(textures[1]) + " ]";
    const Row rows[] = {
        {"texturegroup_get_textures", "World", worldTextures},
        {"texturegroup_get_textures", "Menu", "[ " + std::to_string(textures[2]) + " ]"},
        {"texturegroup_get_sprites", "World", "[ 4,2 ]"},
        {"texturegroup_get_sprites", "Menu", "[  ]"},
        {"texturegroup_get_fonts", "World", "[ 1 ]"},
        {"texturegroup_get_tilesets", "Menu", "[ 3 ]"},
        {"texturegroup_get_tilesets", "Nowhere", "[  ]"},
    };
    // Sprites come back as 4,2, in file order and unsorted. An unknown group gives the same empty
    // array as a group whose list is empty.
    for (const Row& row : rows) EXPECT_EQ(Text(row.builtin, {row.group}), row.expected) << row.builtin << " " << row.group;
    // A surplus second argument is refused even though the first names a real group.
    EXPECT_EQ(builtincall::ErrorOfArgs("texturegroup_get_fonts", {"World", 1}),
              "texturegroup_get_fonts() - needs the name of the texture group");
}

// Prefetching a texture or a group makes each texture as a bind with stage 0's mip setting makes it, so
// binding it afterwards uploads nothing again.
TEST_F(TextureGroupBuiltinsTest, PrefetchFollowsTheMipSettingOfStageZero) {
    for (const uint32_t mips : {1u, 0u}) {
        SCOPED_TRACE(mips);
        // Drops what the previous round made, so the textures are created again under the new mip
        // setting. In the first round nothing is resident, and the result is still -1.
        EXPECT_EQ(Num("texture_flush", {"World"}), -1);
        GPU_State().SetSamplerState(0, 9, mips);
        GPU_State().Flush();
        EXPECT_EQ(Num("texture_prefetch", {textures[0]}), -1);
        // Texture 0 is already resident here, so the group call has only texture 1 left to make.
        EXPECT_EQ(Num("texture_prefetch", {"World"}), -1);
        for (int k : {0, 1}) {
            GRTexture* t = Texture_GetGRTexture(textures[static_cast<size_t>(k)]);
            ASSERT_NE(t->gpu, 0u);
            EXPECT_EQ(t->mipsBuilt, mips == 1) << k;
            // Counted just before the bind. A texture prefetched with the wrong mip setting would
            // be uploaded again and raise the count.
            const size_t uploads = backend.uploads.size();
            Texture_SetStage(0, t);
            EXPECT_EQ(backend.uploads.size(), uploads) << k;
            Texture_SetStage(0, nullptr);
        }
    }
    GPU_State().SetSamplerState(0, 9, 2);
    GPU_State().Flush();
}

TEST_F(TextureGroupBuiltinsTest, ResidencyOfTexturesAndGroups) {
    // The two captures are kept apart: unknown-group lines are looked up in this one, unpacked and
    // flushed lines in the ErrorConsole one.
    CapturingConsole debug;
    CapturingConsole errors(ErrorConsole);
    CallArgs("texture_debug_messages", {1});
    EXPECT_EQ(Num("texture_is_ready", {"World"}), 0);
    EXPECT_EQ(Num("texture_prefetch", {textures[0]}), -1);
    EXPECT_EQ(Num("texture_is_ready", {textures[0]}), 1);
    EXPECT_EQ(Num("texture_is_ready", {"World"}), 0); // one of its two is resident
    EXPECT_EQ(Num("texture_prefetch", {"World"}), -1);
    EXPECT_EQ(Num("texture_is_ready", {"World"}), 1);
    EXPECT_EQ(Num("texture_is_ready", {"Menu"}), 0);
    EXPECT_EQ(Num("texture_flush", {"World"}), -1);
    EXPECT_EQ(Num("texture_is_ready", {textures[1]}), 0);
    // An id that names no texture answers 0 and raises no error.
    EXPECT_EQ(Num("texture_is_ready", {9999}), 0);

    // For an unknown group, prefetch and flush return the same -1 as on success, so only the
    // console line tells the difference.
    for (const char* builtin : {"texture_prefetch", "texture_flush", "texture_is_ready"})
        EXPECT_EQ(Num(builtin, {"Nowhere"}), std::string(builtin) == "texture_is_ready" ? 0 : -1);
    const std::vector<std::string> debugLines = debug.Pieces();
    for (const char* builtin : {"texture_prefetch", "texture_flush", "texture_is_ready"}) {
        const std::string line = std::string(builtin) + "(): Texture group Nowhere not found\n";
        EXPECT_NE(std::find(debugLines.begin(), debugLines.end(), line), debugLines.end()) << line;
    }
    // Texture 0 was prefetched by its id alone, yet the line names the group that lists it.
    const std::string unpacked = "Texture unpacked - Group: \"World\", Texture ID: " + std::to_string(textures[0]) +
                                 ", Width: 2, Height 2\n";
    // Texture 1 was made and dropped only through calls on the whole group, so this covers the
    // group path.
    const std::string flushed = "Texture flushed - Group: \"World\", Texture ID: " + std::to_string(textures[1]) +
                                ", Width: 2, Height 2\n";
    const std::vector<std::string> lines = errors.Pieces();
    EXPECT_NE(std::find(lines.begin(), lines.end(), unpacked), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), flushed), lines.end());
}

} // namespace
