// Assets by name and by tag: the LANG and TAGS chunk readers on hand-made chunk bodies (well formed,
// and with counts or offsets that run outside), the order in which asset_get_type asks the kinds, the
// named-constant fallback of asset_get_index, and the tag built-ins with mixed tag arrays, unknown tags
// and assets named or given by index.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/asset_tags.h"
#include "engine/app/game_data_file.h"
#include "engine/app/game_data_bytes.h"
#include "engine/app/language_chunk.h"
#include "engine/app/resource_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/constants.h"
#include "engine/core/code/scripts.h"
#include "engine/core/gc.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "engine/world/timelines.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/game_data_writer.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using valuetext::Owned;

// A file image: texts first, then chunk bodies appended as u32 words; offsets are file offsets.
struct Image {
    std::vector<uint8_t> bytes{0, 0, 0, 0}; // offset 0 is "no text"
    // Copies the text with its terminating zero and returns the offset of its first byte. In a
    // fresh image "red" lands at 4, behind the four zero bytes, and a following "big" at 8.
    uint32_t Text(const char* text) {
        const uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return at;
    }
    uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }
    void Word(uint32_t w) {
        // Lowest byte first, whatever the byte order of the machine that runs the tests.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    // Points into `bytes`, so it must be taken anew after Text or Word, which may move the
    // storage.
    GameDataView View() { return GameDataView{bytes.data(), bytes.size()}; }
};

// A TAGS chunk: tags "red", "big", "old"; sprite 3 carries red and big, object 5 carries big, room 1
// carries old.
struct TagsFixture {
    Image image;
    uint32_t body = 0;
    // An entry is an id word, a tag count and the offsets of the tag names. The id holds the
    // asset's index in the low bits and its kind in the top byte: sprite 3 is 3 | 1 << 24 =
    // 0x01000003.
    TagsFixture(uint32_t version = 1) {
        const uint32_t red = image.Text("red"), big = image.Text("big"), old = image.Text("old");
        const uint32_t entries[3] = {image.Here(), 0, 0};
        image.Word(3 | 1u << 24); image.Word(2); image.Word(red); image.Word(big);
        const uint32_t second = image.Here();
        image.Word(5); image.Word(1); image.Word(big);
        const uint32_t third = image.Here();
        image.Word(1 | 3u << 24); image.Word(1); image.Word(old);
        // The body is nine words: version (word 0), tag count (1), three name offsets (2 to 4),
        // asset count (5) and three entry offsets (6 to 8). The patches in the rows of bad bodies
        // count words from here.
        body = image.Here();
        image.Word(version); image.Word(3); image.Word(red); image.Word(big); image.Word(old);
        image.Word(3); image.Word(entries[0]); image.Word(second); image.Word(third);
    }
    bool Load(uint32_t cut = 0, std::string* error = nullptr) {
        // `cut` shortens only the length passed for the chunk; the view still covers the whole
        // image, so offsets into the file stay good.
        return Tags_Load(image.bytes.data() + body, image.Here() - body - cut, image.View(), error);
    }
};

// Copies the tags into strings so that comparisons go by content and not by pointer. A null list
// becomes an empty one, so a check for "no entry" must test the pointer itself.
std::vector<std::string> Texts(const std::vector<const char*>* list) {
    std::vector<std::string> out;
    if (list)
        for (const char* t : *list) out.push_back(t);
    return out;
}

TEST(TagsChunkTest, LoadsEntriesAndRefusesBadBodies) {
    TagsFixture good;
    std::string error;
    ASSERT_TRUE(good.Load(0, &error)) << error;
    EXPECT_EQ(Texts(Tags_Get(3, 1)), (std::vector<std::string>{"red", "big"}));
    EXPECT_EQ(Texts(Tags_Get(5, 0)), (std::vector<std::string>{"big"}));
    // Kind -1 asks for every kind, so both sprite 3 and object 5 count; kind 1 below leaves only
    // the sprite.
    EXPECT_EQ(Tags_AssetIds({"big"}, -1).size(), 2u);
    EXPECT_EQ(Tags_AssetIds({"big"}, 1), (std::vector<int32_t>{3}));
    EXPECT_EQ(Tags_AssetIds({"never"}, -1).size(), 0u);

    struct Row {
        uint32_t version;
        uint32_t cut;     // bytes cut from the end of the body
        int patchWord;    // body word to overwrite (-1: none)
        uint32_t patch;
        const char* message;
    };
    // In the first row the cut leaves two entry offsets, 8 bytes, for a count of three. In the
    // second the count times 4 is 2^32, which would wrap to 0 in 32 bits and pass a careless
    // bounds check. Words 6 and 2 are the first entry offset and the first name offset.
    const Row rows[] = {
        {1, 4, -1, 0, "the asset count runs past the end of the chunk"},
        {1, 0, 1, 0x40000000u, "the tag-name count runs past the end of the chunk"},
        {1, 0, 6, 0xFFFFFF00u, "an asset entry lies outside the file"},
        {1, 0, 2, 0xFFFFFFF0u, "a tag name lies outside the file"},
    };
    for (const Row& row : rows) {
        TagsFixture bad(row.version);
        // Overwrites one body word in the image before the load; a fresh fixture for each row
        // keeps the patches from adding up.
        if (row.patchWord >= 0) std::memcpy(&bad.image.bytes[bad.body + 4 * row.patchWord], &row.patch, 4);
        std::string message;
        EXPECT_FALSE(bad.Load(row.cut, &message)) << row.message;
        EXPECT_NE(message.find(row.message), std::string::npos) << message;
        // The good load above had given sprite 3 tags, so a null here shows that a refused body
        // also drops the earlier table.
        EXPECT_EQ(Tags_Get(3, 1), nullptr) << row.message;
    }

    // Another version is no error: it is logged, and every asset is left without tags.
    ASSERT_TRUE(good.Load());
    // The good body was loaded again just before, so the missing tags below come from this load
    // and not from an empty start.
    TagsFixture other(2);
    CapturingConsole errors(ErrorConsole);
    std::string message;
    EXPECT_TRUE(other.Load(0, &message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(errors.pieces, std::vector<std::string>{"unknown TAGS_VERSION:2 expected:1\n"});
    EXPECT_EQ(Tags_Get(3, 1), nullptr);
    EXPECT_EQ(Tags_AssetIds({"big"}, -1).size(), 0u);
}

TEST(TagsTableTest, NameTableGrowsPastSixtyPercent) {
    Tags_Reset();
    std::vector<std::string> names;
    // All names are made before any pointer is taken, because a growing vector moves its strings
    // and short ones carry their characters with them.
    for (int i = 0; i < 78; ++i) names.push_back("t" + std::to_string(i));
    for (int i = 0; i < 77; ++i) Tags_Add(0, 1, {names[static_cast<size_t>(i)].c_str()});
    // 60 percent of 128 is 76.8. The 77th name leaves the capacity alone, and the 78th add doubles
    // it.
    EXPECT_EQ(Tags_NameCapacity(), 128);
    Tags_Add(0, 1, {names[77].c_str()});
    EXPECT_EQ(Tags_NameCapacity(), 256);
    EXPECT_EQ(Tags_Get(0, 1)->size(), 78u);
    EXPECT_TRUE(Tags_Has(0, 1, {"t0", "t77"}, true)); // still found after the rehash
    Tags_Reset();
}

TEST(LanguageChunkTest, ReadsLanguagesAndRefusesCountsPastTheChunk) {
    Image image;
    const uint32_t k[3] = {image.Text("hello"), image.Text("bye"), image.Text("yes")};
    const uint32_t en = image.Text("English"), de = image.Text("Deutsch"), region = image.Text("DE");
    const uint32_t texts[3] = {image.Text("Hallo"), image.Text("Tschuess"), image.Text("Ja")};
    const uint32_t body = image.Here();
    // A zero word, the language count and the entry count, then the keys. Each language follows
    // with its name, its region and one text per key, which makes 3 + 3 + 2 x 5 = 16 words, or 64
    // bytes.
    image.Word(0); image.Word(2); image.Word(3);
    for (uint32_t key : k) image.Word(key);
    // Region 0 is the "no text" offset. English reuses the key offsets as its texts, so its texts
    // equal the keys.
    image.Word(en); image.Word(0);
    for (uint32_t key : k) image.Word(key);
    image.Word(de); image.Word(region);
    for (uint32_t t : texts) image.Word(t);
    const uint32_t length = image.Here() - body;
    std::string error;
    ASSERT_TRUE(Language_Load(image.bytes.data() + body, length, image.View(), &error)) << error;
    const LanguageTable& table = Language_Table();
    EXPECT_EQ(table.current, 0);
    ASSERT_EQ(table.languages.size(), 2u);
    EXPECT_STREQ(table.languages[1].name, "Deutsch");
    EXPECT_STREQ(table.languages[1].region, "DE");
    EXPECT_STREQ(table.languages[1].texts[1], "Tschuess");
    EXPECT_STREQ(table.keys[2], "yes");

    struct Row {
        uint32_t languages;
        uint32_t entries;
        uint32_t length;
        bool loads;
        int32_t current;
    };
    // The huge counts must be refused before they are used in a size: 0x40000000 languages of 20
    // bytes each come to a multiple of 2^32, which would wrap to 0.
    const Row rows[] = {
        {1, 0, length, true, -1},          // no entries: empty table
        {2, 3, length - 4, false, -1},     // the last text cut off
        {0x40000000u, 3, length, false, -1},
        {2, 0xFFFFFFFFu, length, false, -1},
    };
    for (const Row& row : rows) {
        // Both counts are written for every row, so nothing carries over from the row before; they
        // are words 1 and 2 of the body.
        std::memcpy(&image.bytes[body + 4], &row.languages, 4);
        std::memcpy(&image.bytes[body + 8], &row.entries, 4);
        std::string message;
        EXPECT_EQ(Language_Load(image.bytes.data() + body, row.length, image.View(), &message), row.loads)
            << row.languages << " " << row.entries;
        // Current is -1 after the empty load as well as after the refused ones, so the languages
        // loaded at the start are gone in either case.
        EXPECT_EQ(Language_Table().current, row.current);
        EXPECT_TRUE(Language_Table().languages.empty());
    }
    Language_Reset();
}

// Both chunks through the game data loader, written by the test's file writer.
TEST(LangTagsGameDataTest, FixtureLoads) {
    const std::vector<uint8_t> bytes =
        GameDataWriter()
            .Header(17)
            .Languages({"greeting", "farewell"},
                       {{"English", "GB", {"Hello", "Bye"}}, {"Francais", "FR", {"Bonjour", "Au revoir"}}})
            .Tags({"hero", "boss"}, {{2 | 1u << 24, {"hero"}}, {4 | 1u << 24, {"boss", "hero"}}})
            .Build();
    std::string error;
    ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(Language_Table().current, 0);
    ASSERT_EQ(Language_Table().languages.size(), 2u);
    EXPECT_STREQ(Language_Table().languages[1].texts[1], "Au revoir");
    // Sprites 2 and 4 both carry "hero", though it is the second tag in the list of sprite 4.
    EXPECT_EQ(Tags_AssetIds({"hero"}, 1).size(), 2u);
    EXPECT_EQ(Texts(Tags_Get(4, 1)), (std::vector<std::string>{"boss", "hero"}));
    GameData_Free();
    Tags_Reset();
    Language_Reset();
}

// Gives each test empty asset tables and a fresh set of built-ins. The tables are shared by the
// whole test program, so they are cleared on the way out too, and slot numbers can be expected to
// start at 0.
class AssetBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_FreeAll();
        Resource_RegisterFunctions();
        Object_Init();
        Sprite_Init();
        Room_FreeAll();
        Script_Init();
        Tags_Reset();
    }
    void TearDown() override {
        Tags_Reset();
        Script_Init();
        Room_FreeAll();
        Sprite_FreeAll();
        Object_Init();
        Code_Function_FreeAll();
    }
    static void NameObject(const char* name) { Object_Find(Object_Add())->name = name; }
    // Returns the slot, which the tag tests need to name the sprite by index.
    static int32_t NameSprite(const char* name) {
        const int32_t i = Sprite_AddEmpty();
        Sprite_FillSlot(i, std::make_unique<CSprite>(), name);
        return i;
    }
    static void NameRoom(const char* name) { Room_Data(Room_Add())->name = name; }
    static double Num(const char* name, std::initializer_list<Arg> args) {
        Owned r = CallArgs(name, args);
        // A result that is not a real becomes -12345, which no test expects, so a wrong result
        // type shows up as a failed comparison.
        return r.v.Kind() == VALUE_REAL ? r.v.real : -12345;
    }
    static std::string ArrayText(const char* name, std::initializer_list<Arg> args) {
        Owned r = CallArgs(name, args);
        return valuetext::Text(r.get());
    }
};

TEST_F(AssetBuiltinsTest, LookupOrderAndConstantFallback) {
    NameObject("shared");
    NameSprite("shared");
    NameRoom("place");
    Script_AddName("place");
    NameSprite("only_sprite");
    struct Row {
        const char* name;
        double type;
    };
    // Names held by two kinds show which is asked first. "shared" is an object and a sprite and
    // gives 0, the object; "place" is a room and a script and gives 6, the script.
    const Row rows[] = {{"shared", 0}, {"place", 6}, {"only_sprite", 1}, {"nothing", -1}};
    for (const Row& row : rows) EXPECT_EQ(Num("asset_get_type", {row.name}), row.type) << row.name;
    // The sprite named "shared" took slot 0, so this one is in slot 1.
    EXPECT_EQ(Num("asset_get_index", {"only_sprite"}), 1);

    Code_Constant_AddReal("c_red", 255);
    EXPECT_EQ(Num("asset_get_index", {"c_red"}), 255);
    EXPECT_EQ(Num("asset_get_index", {"C_RED"}), -1); // the constant search is case-sensitive
    EXPECT_EQ(Num("asset_get_index", {"nothing"}), -1);
    // The fixture does not clear constants, so the test removes its own.
    Code_Constant_FreeAll();
}

TEST_F(AssetBuiltinsTest, TagBuiltins) {
    const int32_t hero = NameSprite("spr_hero");
    NameSprite("spr_enemy");
    NameObject("obj_hero");
    // Starts capturing before the first call, so the message looked for at the end is among the
    // pieces.
    CapturingConsole console;

    // Only "hot" and "cold" should be stored: the empty string, the number and the second "hot"
    // are dropped, and the call still reports 1.
    Owned mixed = valuetext::Array({});
    valuetext::SetItem(mixed, 0, valuetext::Str("hot"));
    valuetext::SetItem(mixed, 1, valuetext::Str(""));
    valuetext::SetItem(mixed, 2, valuetext::Real(7));
    valuetext::SetItem(mixed, 3, valuetext::Str("cold"));
    valuetext::SetItem(mixed, 4, valuetext::Str("hot"));
    EXPECT_EQ(Num("asset_add_tags", {"spr_hero", Arg(mixed)}), 1);
    EXPECT_EQ(ArrayText("asset_get_tags", {"spr_hero"}), "[ \"hot\",\"cold\" ]");
    // The sprite already has this tag, so nothing is added and the answer is 0.
    EXPECT_EQ(Num("asset_add_tags", {"spr_hero", "hot"}), 0);
    EXPECT_EQ(Num("asset_add_tags", {0, "hot", 0}), 1); // obj_hero by index and kind

    struct Row {
        const char* builtin;
        const char* tag;
        double expected;
    };
    // "never" and "warm" were not added to any asset. asset_has_tags does not count such names
    // against an asset that has an entry, so it gives 1, while asset_has_any_tag needs a real
    // match and gives 0.
    const Row rows[] = {
        {"asset_has_tags", "hot", 1},       {"asset_has_any_tag", "hot", 1},
        {"asset_has_tags", "never", 1},     {"asset_has_any_tag", "never", 0},
        {"asset_has_tags", "warm", 1},      {"asset_has_any_tag", "warm", 0},
    };
    for (const Row& row : rows) EXPECT_EQ(Num(row.builtin, {"spr_hero", row.tag}), row.expected) << row.builtin << " " << row.tag;
    EXPECT_EQ(Num("asset_has_tags", {"spr_enemy", "never"}), 0); // no entry at all

    EXPECT_EQ(ArrayText("tag_get_asset_ids", {"hot", -1}).size() > 0, true);
    // Kind 1 leaves out obj_hero, which carries "hot" as well.
    EXPECT_EQ(ArrayText("tag_get_asset_ids", {"hot", 1}), "[ " + std::to_string(hero) + " ]");
    EXPECT_EQ(ArrayText("tag_get_assets", {"cold"}), "[ \"spr_hero\" ]");
    EXPECT_EQ(ArrayText("tag_get_asset_ids", {"never", -1}), "[  ]");

    EXPECT_EQ(Num("asset_remove_tags", {"spr_hero", "hot"}), 1);
    EXPECT_EQ(ArrayText("asset_get_tags", {"spr_hero"}), "[ \"cold\" ]");
    EXPECT_EQ(Num("asset_clear_tags", {"spr_hero"}), 1);
    EXPECT_EQ(ArrayText("asset_get_tags", {"spr_hero"}), "[  ]");
    EXPECT_EQ(Num("asset_has_tags", {"spr_hero", "never"}), 1); // the emptied entry stays
    // An asset that was never tagged has no entry to clear, hence 0, unlike the 1 for spr_hero
    // above.
    EXPECT_EQ(Num("asset_clear_tags", {"spr_enemy"}), 0);

    // An index alone does not say which table it belongs to, so an asset given by number needs its
    // kind as a third argument; a name does not.
    EXPECT_EQ(ErrorOfArgs("asset_add_tags", {0, "hot"}), "asset_add_tags() - asset type argument is required");
    // The message says asset_has_tag, without the final s of the built-in's name, and is compared
    // exactly.
    EXPECT_EQ(ErrorOfArgs("asset_has_tags", {0, "hot"}), "asset_has_tag() - asset type argument is required");
    EXPECT_EQ(ErrorOfArgs("tag_get_assets", {"a", "b"}), "tag_get_assets() - wrong number of arguments");
    // A tag argument of the wrong type raises no error: the call gives 0 and writes a console
    // line, which the loop below looks for among everything captured since the start.
    EXPECT_EQ(Num("asset_add_tags", {"spr_hero", 12}), 0);
    bool logged = false;
    for (const std::string& piece : console.Pieces())
        logged |= piece == "asset_add_tags: parameter 2 should be string or array of strings\n";
    EXPECT_TRUE(logged);
}


TEST_F(AssetBuiltinsTest, TimelinesSequencesAndCurvesAreFoundByName) {
    // Timelines are not part of the fixture's SetUp or TearDown, so the test sets them up and
    // frees them itself.
    TimeLine_Init();
    const int32_t timeline = TimeLine_Add(); // named "__newtimeline<index>"
    CSequence* sequence = Sequence_Create();
    sequence->name = SequenceText_Copy("intro");
    CAnimCurve* curve = AnimCurve_Create();
    curve->name = SequenceText_Copy("ease");
    const std::string timelineName = "__newtimeline" + std::to_string(timeline);
    struct Row {
        std::string name;
        double type, index;
    };
    // The expected indices are read from the created objects, so the rows do not depend on which
    // numbers were handed out; only the kinds 8, 11 and 12 are fixed.
    const Row rows[] = {{timelineName, 8, double(timeline)},
                        {"intro", 11, double(sequence->index)},
                        {"ease", 12, double(curve->index)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Num("asset_get_type", {row.name.c_str()}), row.type);
        EXPECT_EQ(Num("asset_get_index", {row.name.c_str()}), row.index);
    }
    Sequence_FreeAll(); // the sequence and the curve are left to the collector
    // Comes after Sequence_FreeAll, so that what it let go can be collected here and not during a
    // later test.
    GC_CollectAll();
    TimeLine_FreeAll();
}

} // namespace
