// Controller mapping strings: the parser's table of lines and values, the database (text of several
// lines, files, lookup by GUID) and the text form.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/gamepad.h"
#include "engine/input/gamepad_mapping.h"
#include "tests/storage/save_area_fixture.h"
#include "tests/support/recording_console.h"

namespace {

using MappingPtr = std::unique_ptr<GamepadMapping>;

// Feeds literal mapping lines to the parser and compares the resulting entries, platform and text
// form with values written out by hand. A mapping parsed alone belongs to the caller, hence the
// unique_ptr around the raw result. Mappings added from a text or a file go into one global list
// instead, which outlives a test, so the fixtures empty it before and after. The last test joins
// both worlds: a gamepad slot that takes its mapping from the list or holds one of its own.
MappingPtr Parse(const char* line) { return MappingPtr(GamepadMapping_FromString(line)); }

// The state one role's entry should be in. The mask matters for hats, where "h0.4" gives index 0
// and mask 4; buttons and axes leave it at -1. An entry that was never set has kind none, with
// index and mask both -1.
struct Expected {
    int32_t role;
    int32_t kind;
    int32_t index;
    int32_t mask;
    int32_t flags;
};

// Compares just the roles listed, so a role left out of the list may hold anything without
// failing. The role indexes both the entries and the name table unchecked and has to be one of the
// kRole values.
void ExpectEntries(const GamepadMapping& m, const std::vector<Expected>& expected, const std::string& label) {
    for (const Expected& e : expected) {
        const GamepadMappingEntry& got = m.entries[e.role];
        EXPECT_EQ(got.kind, e.kind) << label << " " << kGamepadRoleNames[e.role];
        EXPECT_EQ(got.index, e.index) << label << " " << kGamepadRoleNames[e.role];
        EXPECT_EQ(got.mask, e.mask) << label << " " << kGamepadRoleNames[e.role];
        EXPECT_EQ(got.flags, e.flags) << label << " " << kGamepadRoleNames[e.role];
    }
}

// Splits the built-in text at its line ends and drops them. The text must end with a newline,
// because the next start is taken from the newline found: for "ab\ncd\n" start goes 0, 3, 6, and 6
// equals the size and ends the loop with two lines.
std::vector<std::string> BuiltinLines() {
    std::vector<std::string> lines;
    const std::string text = kGamepadBuiltinMappings;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class GamepadMappingTest : public ::testing::Test {
protected:
    // Clearing here as well as afterwards keeps mappings added by tests outside this fixture from
    // appearing in the list walks and lookups.
    void SetUp() override { GamepadMapping_FreeAll(); }
    void TearDown() override { GamepadMapping_FreeAll(); }
};

TEST_F(GamepadMappingTest, TheBuiltInLinesParseIntoTheirEntries) {
    const std::vector<std::string> lines = BuiltinLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "# Windows - DINPUT");

    const MappingPtr acme = Parse(lines[1].c_str());
    ASSERT_TRUE(acme);
    EXPECT_EQ(acme->guid, "8f0e1200000000000000504944564944");
    EXPECT_EQ(acme->name, "Acme");
    EXPECT_EQ(acme->platform, kMappingPlatformWindows);
    // Parsing by itself does not put a mapping into the database, so the unique_ptr is its sole
    // owner.
    EXPECT_FALSE(acme->inDatabase);
    ExpectEntries(*acme,
                  {{kRoleX, kMappingButton, 2, -1, 0},
                   {kRoleBack, kMappingButton, 8, -1, 0},
                   {kRoleDpLeft, kMappingHat, 0, 8, 0},
                   {kRoleDpUp, kMappingHat, 0, 1, 0},
                   {kRoleLeftTrigger, kMappingButton, 5, -1, 0},
                   {kRoleRightX, kMappingAxis, 3, -1, 0},
                   {kRoleRightY, kMappingAxis, 2, -1, 0},
                   {kRoleGuide, kMappingNone, -1, -1, 0}},
                  "Acme");

    const MappingPtr ds4 = Parse(lines[2].c_str());
    ASSERT_TRUE(ds4);
    EXPECT_EQ(ds4->name, "Sony DualShock 4");
    // The left trigger is an axis here and a button on the Acme pad: the kind comes from the
    // value's letter, not from the role.
    ExpectEntries(*ds4,
                  {{kRoleA, kMappingButton, 1, -1, 0},
                   {kRoleGuide, kMappingButton, 12, -1, 0},
                   {kRoleBack, kMappingButton, 13, -1, 0},
                   {kRoleRightY, kMappingAxis, 5, -1, 0},
                   {kRoleLeftTrigger, kMappingAxis, 3, -1, 0},
                   {kRoleDpDown, kMappingHat, 0, 4, 0}},
                  "DS4");
}

// A missing platform and an unknown one such as "Plan 9" both count as Windows. When the field is
// given twice the later one wins, so Linux followed by Windows ends as Windows.
TEST_F(GamepadMappingTest, PlatformFieldsInAnyCase) {
    const struct {
        const char* line;
        int32_t platform;
    } cases[] = {
        {"g,n,platform:Windows,", kMappingPlatformWindows},
        {"g,n,platform:mac os x,", kMappingPlatformMac},
        {"g,n,PLATFORM:LINUX,", kMappingPlatformLinux},
        {"g,n,Platform:Android,", kMappingPlatformAndroid},
        {"g,n,platform:Plan 9,", kMappingPlatformWindows},
        {"g,n,a:b0,", kMappingPlatformWindows},
        {"g,n,platform:Linux,platform:Windows,", kMappingPlatformWindows},
    };
    for (const auto& c : cases) {
        const MappingPtr m = Parse(c.line);
        ASSERT_TRUE(m) << c.line;
        EXPECT_EQ(m->platform, c.platform) << c.line;
    }
}

// The sign and "~" set independent flags, so "-a1~" carries both. A number too large for int32
// stops at 2147483647, a letter without digits means index 0, and a hat without a dot gets mask 0
// rather than -1.
TEST_F(GamepadMappingTest, ValuesSignsInversionAndHats) {
    const struct {
        const char* value;
        int32_t kind, index, mask, flags;
    } cases[] = {
        {"a3", kMappingAxis, 3, -1, 0},
        {"+a3", kMappingAxis, 3, -1, kMappingPositiveHalf},
        {"-a2", kMappingAxis, 2, -1, kMappingNegativeHalf},
        {"a1~", kMappingAxis, 1, -1, kMappingInverted},
        {"-a1~", kMappingAxis, 1, -1, kMappingNegativeHalf | kMappingInverted},
        {"a12~", kMappingAxis, 12, -1, 0}, // "~" counts only after a one-digit number
        {"b7", kMappingButton, 7, -1, 0},
        {"b99999999999", kMappingButton, 2147483647, -1, 0},
        {"h0.4", kMappingHat, 0, 4, 0},
        {"h1.12", kMappingHat, 1, 12, 0},
        {"h2", kMappingHat, 2, 0, 0},
        {"a", kMappingAxis, 0, -1, 0},
    };
    for (const auto& c : cases) {
        // Builds the shortest line that holds the value: "+a3" becomes "g,n,leftx:+a3,". Buttons
        // and hats go through leftx too, as a role accepts any kind.
        const std::string line = std::string("g,n,leftx:") + c.value + ",";
        const MappingPtr m = Parse(line.c_str());
        ASSERT_TRUE(m) << c.value;
        ExpectEntries(*m, {{kRoleLeftX, c.kind, c.index, c.mask, c.flags}}, c.value);
    }
}

TEST_F(GamepadMappingTest, MalformedLinesAreRefusedAndBadFieldsIgnored) {
    // A line needs two commas, one closing the GUID and one closing the name. These have at most
    // one; ",," further down has both and is accepted although its GUID and name are empty.
    for (const char* line : {"", "no commas", "guid,name", "guid only,"})
        EXPECT_FALSE(Parse(line)) << '"' << line << '"';

    // Created after the refused lines, so that the count below covers the messages of the next
    // parse alone.
    CapturingConsole console;
    // A bad value leaves the entry as it was; unknown roles and empty values are ignored; a field
    // without ":" ends the fields; a role given twice keeps its last value.
    const MappingPtr m = Parse("g,n,a:b1,a:x5,b:,nosuchrole:b4,y:b3,a:b2,x:b9 rightx a0,leftx a1,dpup:h0.1,");
    ASSERT_TRUE(m);
    // Role a goes from button 1, past the bad x5, to button 2. The value "b9 rightx a0" still
    // gives button 9, as reading stops after the digits. "leftx a1" has no colon, so the valid
    // dpup field behind it is never reached.
    ExpectEntries(*m,
                  {{kRoleA, kMappingButton, 2, -1, 0},
                   {kRoleB, kMappingNone, -1, -1, 0},
                   {kRoleY, kMappingButton, 3, -1, 0},
                   {kRoleX, kMappingButton, 9, -1, 0},
                   {kRoleLeftX, kMappingNone, -1, -1, 0},
                   {kRoleDpUp, kMappingNone, -1, -1, 0}},
                  "malformed");
    // Only the unreadable value is reported; the empty value, the unknown role and the field
    // without a colon pass silently.
    ASSERT_EQ(console.pieces.size(), 1u);
    EXPECT_EQ(console.pieces[0], "Unable to parse gamepad mapping value - x5");
}

TEST_F(GamepadMappingTest, TextsOfSeveralLinesFillTheDatabaseNewestFirst) {
    CapturingConsole console;
    const std::string text =
        "# a comment, with, commas\r\n"
        "01,First,a:b0,\r\n\r\n"
        "broken line\n"
        "02,Second,platform:Linux,a:b1,\n"
        "01,Again,a:b5"; // the last line has no line end
    // Counts the mappings added: the comment, the blank line and the broken line add nothing, and
    // the broken line does not stop the ones after it.
    EXPECT_EQ(GamepadMapping_AddFromText(text.data(), text.size()), 3);
    std::vector<std::string> names;
    for (const GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) {
        names.push_back(m->name);
        EXPECT_TRUE(m->inDatabase);
    }
    // New mappings go in at the head, so the walk gives the reverse of the text's order. The two
    // lines with GUID 01 both stay; the later does not replace the earlier.
    EXPECT_EQ(names, (std::vector<std::string>{"Again", "Second", "First"}));
    ASSERT_EQ(console.pieces.size(), 1u);
    EXPECT_EQ(console.pieces[0], "Unable to parse mapping string - broken line\n");
}

TEST_F(GamepadMappingTest, LookupByGuidFindsTheLatestWindowsMappingInAnyCase) {
    // Old and New have the same GUID apart from letter case, so both match and the order of the
    // list decides. Elsewhere has exactly the GUID of the acme bytes below, which leaves its
    // platform as the one reason for not finding it.
    const std::string text = "4C05C405000000000000504944564944,Old,a:b0,\n"
                             "4c05c405000000000000504944564944,New,a:b1,\n"
                             "8f0e1200000000000000504944564944,Elsewhere,platform:linux,\n";
    GamepadMapping_AddFromText(text.data(), text.size());
    const uint8_t ds4[16] = {0x4c, 0x05, 0xc4, 0x05, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    const uint8_t acme[16] = {0x8f, 0x0e, 0x12, 0x00, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    // Two lowercase hex digits per byte, in array order: 0x4c 0x05 gives "4c05", and 'P' 'I' 'D'
    // gives "504944".
    EXPECT_EQ(GamepadMapping_GuidText(ds4), "4c05c405000000000000504944564944");
    const GamepadMapping* found = GamepadMapping_FindByGuid(ds4);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "New");
    EXPECT_EQ(GamepadMapping_FindByGuid(acme), nullptr); // a Linux line is never found here
}

TEST_F(GamepadMappingTest, TheTextFormDropsMarksAndFollowsTheRoleTable) {
    // The roles are deliberately out of order and carry signs and "~". The text form puts the
    // platform right after the name and loses the half and inversion flags, so parsing it again
    // would not restore this mapping.
    const MappingPtr m = Parse("abc,Pad,righty:-a5~,a:b0,dpup:h0.1,leftx:+a0,platform:linux,lefty:a1~,garbage");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ToString(), "abc,Pad,platform:linux,a:b0,dpup:h0.1,leftx:a0,lefty:a1,righty:a5,");
    const struct {
        const char* line;
        const char* text;
    } platforms[] = {
        {",,", ",,platform:Windows,"},
        {"g,n,platform:Mac OS X,", "g,n,platform:Mac OS X,"},
        {"g,n,platform:ANDROID,", "g,n,platform:android,"},
    };
    // The platform is written in a fixed spelling whatever the input's case, and also when the
    // line named none.
    for (const auto& p : platforms) EXPECT_EQ(Parse(p.line)->ToString(), p.text) << p.line;
}

class GamepadMappingFileTest : public SaveAreaFixture {
protected:
    // The base fixture is set up first and torn down last, so the list is emptied while the base's
    // set-up is still in place.
    void SetUp() override {
        SaveAreaFixture::SetUp();
        GamepadMapping_FreeAll();
    }
    void TearDown() override {
        GamepadMapping_FreeAll();
        SaveAreaFixture::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the next read. It does not create folders; the target folder must exist.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
};

TEST_F(GamepadMappingFileTest, FilesComeFromTheSaveAreaElseTheProgramFolder) {
    EXPECT_EQ(GamepadMapping_AddFromFile("gamecontrollerdb.txt"), 0);
    Write(program + "gamecontrollerdb.txt", "01,Program,a:b0,\n02,Program two,a:b0,\n");
    EXPECT_EQ(GamepadMapping_AddFromFile("gamecontrollerdb.txt"), 2);
    std::filesystem::create_directories(save);
    Write(save + "gamecontrollerdb.txt", "03,Saved,a:b0,");
    // One and not three: a file in the save area is read instead of the program folder's file, not
    // in addition to it.
    EXPECT_EQ(GamepadMapping_AddFromFile("gamecontrollerdb.txt"), 1);
    EXPECT_EQ(GamepadMapping_Head()->name, "Saved");
}

TEST_F(GamepadMappingTest, SlotsOwnTestedMappingsAndBorrowDatabaseOnes) {
    GamepadMapping_AddFromText(kGamepadBuiltinMappings, std::strlen(kGamepadBuiltinMappings));
    Gamepad pad(128, 40);
    const uint8_t ds4[16] = {0x4c, 0x05, 0xc4, 0x05, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    pad.SetGuid(ds4);
    EXPECT_EQ(pad.GetGuid(), "4c05c405000000000000504944564944");
    ASSERT_TRUE(pad.HasMapping());
    EXPECT_TRUE(pad.GetMapping()->inDatabase);
    // The slot now holds a mapping of its own, outside the database. Text that does not parse, as
    // below, leaves the slot with no mapping instead of keeping the previous one.
    pad.TestMapping("g,Tested,a:+a1~,");
    EXPECT_EQ(pad.GetMappingString(), "g,Tested,platform:Windows,a:a1,");
    EXPECT_FALSE(pad.GetMapping()->inDatabase);
    pad.TestMapping("not a mapping");
    EXPECT_FALSE(pad.HasMapping());
    // Takes the database's mapping again, so that the removal is tried on a borrowed mapping,
    // which it must not free.
    pad.SetGuid(ds4);
    pad.RemoveMapping();
    EXPECT_FALSE(pad.HasMapping());
    EXPECT_NE(GamepadMapping_Head(), nullptr); // the database keeps its own
}

} // namespace
