// Secure map files and buffers: the stored layout, round trips, and the refusal of changed or short data.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/base/base64.h"
#include "engine/core/code/game_header.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_list_builtins.h"
#include "engine/library/ds_map_builtins.h"
#include "engine/library/ds_secure.h"
#include "engine/platform/machine_id.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/library/file_builtin_fixture.h"

namespace {

// Structures and buffers live in global tables. They are emptied around each test, so the tests
// need not destroy their maps and buffers, and an index they never created is not live.
class DsSecure : public FileBuiltinFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so its state is there while the
        // tables are filled and emptied.
        FileBuiltinFixture::SetUp();
        DS_FreeAll();
        DsList_RegisterFunctions();
        DsMap_RegisterFunctions();
    }
    void TearDown() override {
        Buffer_FreeAll();
        DS_FreeAll();
        FileBuiltinFixture::TearDown();
    }
    // A map with keys of several kinds.
    static double FilledMap() {
        const double m = Num("ds_map_create", {});
        Num("ds_map_add", {m, "name", "Ada"});
        Num("ds_map_add", {m, 7, 1.5});
        // The quotes and the line break need escaping in JSON, so this value shows whether a text
        // survives saving and loading unchanged.
        Num("ds_map_add", {m, "text", "a \"quoted\" / line\n"});
        return m;
    }
    // Two maps are compared by their JSON text, because a loaded map has an index of its own.
    static std::string Json(double map) { return Str("json_encode", {map}); }
};

TEST_F(DsSecure, TagIsStableHexOfEightyDigits) {
    const std::string tag = DsSecure_MakeTag(OS_GetMachineIdFor(""));
    ASSERT_EQ(tag.size(), 80u);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The same id must give the same tag each time, or a saved file could not be loaded later.
    EXPECT_EQ(tag, DsSecure_MakeTag(OS_GetMachineIdFor("")));
    std::set<std::string> tags;
    for (const char* id : {"NOT SUPPORTED", "a", "ab", "3d1219c7c4c5404aaa1f6d2a48adfda4",
                           "3d1219c7c4c5404aaa1f6d2a48adfda5"})
        tags.insert(DsSecure_MakeTag(id));
    // The set drops duplicates, so a size of 5 means five distinct tags, even for two ids that
    // differ only in their last character.
    EXPECT_EQ(tags.size(), 5u);
    EXPECT_TRUE(DsSecure_CheckTag(tag.c_str()));
}

TEST_F(DsSecure, FileRoundTripAndLayout) {
    const double m = FilledMap();
    EXPECT_EQ(Num("ds_map_secure_save", {m, "maps/one.dat"}), 0);
    const std::string stored = Get(save + "maps/one.dat");
    ASSERT_GT(stored.size(), 80u);
    EXPECT_EQ(stored.substr(0, 80), DsSecure_MakeTag(OS_GetMachineIdFor("")));
    const std::string json = Json(m);
    // The JSON is encoded with its terminating zero, and every started group of 3 bytes becomes 4
    // characters. A JSON of 10 characters has 11 bytes, which gives 4 groups and 16 characters.
    EXPECT_EQ(stored.size() - 80, 4 * ((json.size() + 1 + 2) / 3));
    std::string decoded(stored.size(), '\0');
    // Decoded data is shorter than its Base64 form, so the stored size is room enough. The string
    // is then cut to the length the decoder returns.
    decoded.resize(Base64Decode(stored.c_str() + 80, decoded.data(), decoded.size(), false));
    EXPECT_EQ(decoded, json + std::string(1, '\0'));

    const double loaded = Num("ds_map_secure_load", {"maps/one.dat"});
    ASSERT_GE(loaded, 0);
    // Loading creates a new map and leaves the saved one alone.
    EXPECT_NE(loaded, m);
    EXPECT_EQ(Json(loaded), json);
}

// The tag is made of the game's own form of the machine id: no file holds a tag of the machine id
// itself, and one game's files (and buffers) do not load in another game.
TEST_F(DsSecure, TagsAreTheGamesOwn) {
    auto asGame = [](const char* name) {
        GameHeader_Facts().gameName = name;
        GameHeader_Facts().hasGameName = true;
    };
    const double m = FilledMap();
    asGame("Space Game");
    EXPECT_EQ(Num("ds_map_secure_save", {m, "space.dat"}), 0);
    // The 16 bytes cannot hold even the 80-digit tag, so saving also relies on the buffer growing.
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    EXPECT_EQ(Num("ds_map_secure_save_buffer", {m, buffer}), 0);
    const std::string stored = Get(save + "space.dat");
    EXPECT_EQ(stored.substr(0, 80), DsSecure_MakeTag(OS_GetMachineIdFor("Space Game")));
    // The checks that tell the games apart run only where the machine has an id.
    if (OS_GetMachineId() != "NOT SUPPORTED") {
        EXPECT_NE(stored.substr(0, 80), DsSecure_MakeTag(OS_GetMachineId()));
        asGame("Other Game");
        EXPECT_EQ(Num("ds_map_secure_load", {"space.dat"}), -1);
        // Saving and loading both move the buffer position, so it goes back to the start before
        // each load.
        Buffer_Get(buffer)->Seek(eBuffer_SeekStart, 0);
        EXPECT_EQ(Num("ds_map_secure_load_buffer", {buffer}), -1);
    }
    asGame("Space Game");
    EXPECT_GE(Num("ds_map_secure_load", {"space.dat"}), 0);
    Buffer_Get(buffer)->Seek(eBuffer_SeekStart, 0);
    EXPECT_GE(Num("ds_map_secure_load_buffer", {buffer}), 0);
    // The game name is global, and the other tests expect tags made for the empty name.
    GameHeader_Reset();
}

TEST_F(DsSecure, RefusesChangedOrShortFiles) {
    const double m = FilledMap();
    Num("ds_map_secure_save", {m, "good.dat"});
    const std::string stored = Get(save + "good.dat");
    std::string changed = stored;
    // Swaps one digit for another, so length and alphabet stay right and only the value of the tag
    // is wrong.
    changed[5] = changed[5] == '0' ? '1' : '0';
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"changed.dat", changed},
        {"short.dat", stored.substr(0, 40)},
        {"tag_only.dat", stored.substr(0, 80)},
        {"zero_in_tag.dat", stored.substr(0, 10) + std::string(1, '\0') + stored.substr(11)},
        {"bad_base64.dat", stored.substr(0, 80) + "!!!!"},
        {"bad_json.dat", stored.substr(0, 80) + "eyBicm9rZW4="}, // "{ broken"
    };
    // The files tag_only, bad_base64 and bad_json carry the correct tag, so what fails there is
    // the part after it.
    for (const auto& f : files) {
        Put(save + f.name, f.bytes);
        EXPECT_EQ(Num("ds_map_secure_load", {f.name}), -1) << f.name;
    }
    EXPECT_EQ(Num("ds_map_secure_load", {"missing.dat"}), -1);
}

TEST_F(DsSecure, DeadMapStoresAnEmptyObject) {
    // SetUp emptied the tables, so no map has index 42. Saving still succeeds.
    EXPECT_EQ(Num("ds_map_secure_save", {42, "dead.dat"}), 0);
    const std::string stored = Get(save + "dead.dat");
    std::string encoded(16, '\0');
    // The length 4 is the three characters of the empty object plus the terminator. It encodes to
    // 8 characters, well within the 16 reserved.
    encoded.resize(Base64Encode("{ }", 4, encoded.data()));
    EXPECT_EQ(stored.substr(80), encoded);
    const double loaded = Num("ds_map_secure_load", {"dead.dat"});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Num("ds_map_size", {loaded}), 0);
}

TEST_F(DsSecure, FailedWriteIsReported) {
    // A folder where the file should be: the write cannot succeed.
    std::filesystem::create_directories(save + "taken.dat");
    EXPECT_EQ(Num("ds_map_secure_save", {FilledMap(), "taken.dat"}), -1);
}

TEST_F(DsSecure, BufferRoundTrip) {
    const double m = FilledMap();
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    EXPECT_EQ(Num("ds_map_secure_save_buffer", {m, buffer}), 0);
    IBuffer* b = Buffer_Get(buffer);
    b->Seek(eBuffer_SeekStart, 0);
    const double loaded = Num("ds_map_secure_load_buffer", {buffer});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Json(loaded), Json(m));

    // A changed tag in the buffer is refused.
    b->data[0] = b->data[0] == 'a' ? 'b' : 'a';
    b->Seek(eBuffer_SeekStart, 0);
    EXPECT_EQ(Num("ds_map_secure_load_buffer", {buffer}), -1);
    // A missing buffer is an ordinary failure when loading, but saving to one raises an error with
    // the index in its message.
    EXPECT_EQ(Num("ds_map_secure_load_buffer", {buffer + 100}), -1);
    EXPECT_EQ(Err("ds_map_secure_save_buffer", {m, buffer + 100}),
              "Illegal Buffer Index " + std::to_string(buffer + 100));

    // Too short for a tag.
    const int32_t tiny = Buffer_Create(10, eBuffer_Fixed, 1);
    EXPECT_EQ(Num("ds_map_secure_load_buffer", {tiny}), -1);
}

} // namespace
