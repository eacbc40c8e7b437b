/*
 * Checks the table of named constants that scripts can use: the engine's own list, names added one
 * at a time, and names taken from the game options. Constants are kept in order of registration,
 * and two lookups read them: Find ignores case and returns the stored value, while Get needs the
 * exact name, asks the asset names first and copies the value out. Constants, asset names and
 * option lists are all global, so the fixture empties them before and after each test. Within a
 * test, the names must be registered before anything is looked up.
 */
#include "engine/core/code/constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/asset_lookup.h"
#include "engine/core/code/game_header.h"
#include "engine/app/game_options.h"
#include "engine/base/settings.h"
#include "engine/core/rvalue.h"

namespace {

class Constants : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedNoBoxes = g_Settings.noMessageBoxes;
        g_Settings.noMessageBoxes = true;
        Reset();
    }
    void TearDown() override {
        Reset();
        g_Settings.noMessageBoxes = m_savedNoBoxes;
    }
    // Also called in the middle of a test, when the constants have to be registered again under
    // another setting.
    static void Reset() {
        Code_Constant_FreeAll();
        Asset_ClearNames();
        g_OptionConstantNames.clear();
        g_OptionConstantValues.clear();
    }

    // The value Code_Constant_Get gives, as a real (NaN when it is no real), and its result.
    static std::pair<bool, double> Get(const char* name) {
        RValue value = RValue_MakeUndefined();
        const bool found = Code_Constant_Get(name, &value);
        // NaN equals nothing, itself included, so a value of another kind fails any comparison
        // with an expected pair.
        const double real = value.Kind() == VALUE_REAL ? value.real : std::nan("");
        // The copy may hold a string reference, which has to be given back.
        value.Free();
        return {found, real};
    }

private:
    bool m_savedNoBoxes = false;
};

TEST_F(Constants, EngineConstantsComeInTheirFixedOrder) {
    Code_Constant_RegisterAll();
    // Stops the test if the table is too short for the highest pin, 545.
    ASSERT_GE(Code_Constant_GetCount(), 546);
    // Some names are registered twice: audio_falloff_none at 58 and 449, audio_3d at 69 and 460.
    // Both copies count towards the order, so removing one would shift every later index.
    const struct {
        int32_t index;
        const char* name;
    } pins[] = {
        {0, "self"},           {5, "local"},          {8, "pi"},
        {15, "c_aqua"},        {33, "c_orange"},      {50, "bm_inv_dest_colour"},
        {58, "audio_falloff_none"}, {69, "audio_3d"}, {137, "gp_face1"},
        {156, "gp_axisrv"},    {157, "ev_create"},    {282, "ev_step_normal"},
        {285, "ev_gesture_tap"}, {298, "ev_global_gesture_tap"}, {311, "ev_async"},
        {356, "pt_shape_pixel"}, {401, "os_unknown"}, {423, "phy_joint_anchor_1_x"},
        {449, "audio_falloff_none"}, {460, "audio_3d"}, {461, "matrix_view"},
        {483, "ugc_query_RankedByVote"}, {530, "buffer_u8"}, {545, "buffer_seek_end"},
    };
    for (const auto& pin : pins) EXPECT_STREQ(Code_Constant_GetName(pin.index), pin.name) << pin.index;
}

TEST_F(Constants, EngineConstantValues) {
    Code_Constant_RegisterAll();
    // The comparison is exact. The value of pi is the single-precision one widened to double, so a
    // full double pi would not match. Colours keep red in the lowest byte, which makes c_red 255.
    // Event numbers may repeat: ev_clean_up and ev_gesture_rotate_end are both 12.
    const struct {
        const char* name;
        double value;
    } cases[] = {
        {"noone", -4},
        {"pi", 3.1415927410125732},
        {"c_red", 255},
        {"c_silver", 12632256},
        {"bm_dest_colour", 9},
        {"bm_inv_dest_colour", 10},
        {"vk_f1", 112},
        {"vk_f12", 123},
        {"vk_numpad0", 96},
        {"vk_numpad9", 105},
        {"gp_face1", 32769},
        {"gp_axisrv", 32788},
        {"ev_clean_up", 12},
        {"ev_joystick1_button1", 21},
        {"ev_joystick2_button8", 43},
        {"ev_user15", 25},
        {"ev_outside_view7", 47},
        {"ev_boundary_view0", 50},
        {"ev_gesture_rotate_end", 12},
        {"ev_global_gesture_tap", 64},
        {"ev_global_gesture_rotate_end", 76},
        {"ev_social", 70},
        {"cr_size_all", -22},
        {"pt_shape_snow", 13},
        {"ef_snow", 11},
        {"os_win32", 0},
        {"os_windows", 0},
        {"os_tvos", 20},
        {"phy_joint_angle", 8},
        {"audio_3d", 2},
        {"ugc_query_RankedByTextSearch", 11},
        {"ugc_sortorder_ForModeration", 6},
        {"ugc_list_Followed", 8},
        {"ugc_match_ControllerBindings", 11},
        {"buffer_u8", 1},
        {"buffer_text", 13},
        {"buffer_seek_end", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Get(c.name), std::make_pair(true, c.value)) << c.name;
    }
    // Only the British spelling exists for this one.
    EXPECT_FALSE(Get("bm_inv_dest_color").first);
}

// os_psp exists only outside version-2 mode, in both registrations; the systems after it move up.
TEST_F(Constants, OsPspOnlyOutsideVersionTwoMode) {
    // The header facts outlive the test, so the mode is saved here and put back at the end. The
    // checks in between are all EXPECT, which do not leave the test on failure, so the restore is
    // reached.
    const bool saved = GameHeader_Facts().versionTwo;
    for (const bool versionTwo : {false, true}) {
        SCOPED_TRACE(versionTwo);
        GameHeader_Facts().versionTwo = versionTwo;
        // The mode takes effect when constants are registered, so the table is emptied and filled
        // again after each change.
        Reset();
        Code_Constant_RegisterAll();
        EXPECT_EQ(Get("os_psp").first, !versionTwo);
        if (!versionTwo) EXPECT_EQ(Get("os_psp").second, 2.0);
        // Only the position depends on the mode. Without os_psp, os_ios moves into index 405 but
        // keeps the value 3, and the value 2 stays unused.
        EXPECT_STREQ(Code_Constant_GetName(405), versionTwo ? "os_ios" : "os_psp");
        EXPECT_EQ(Get("os_ios"), std::make_pair(true, 3.0));
    }
    GameHeader_Facts().versionTwo = saved;
}

TEST_F(Constants, FindIgnoresCaseGetDoesNot) {
    Code_Constant_RegisterAll();
    const RValue* found = Code_Constant_Find("C_RED");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->real, 255);
    // A failed Get still writes to its output: the real -1 replaces the undefined value that the
    // helper passed in.
    EXPECT_EQ(Get("C_RED"), std::make_pair(false, -1.0));
    EXPECT_EQ(Get("c_red"), std::make_pair(true, 255.0));
    EXPECT_EQ(Code_Constant_Find("no_such_constant"), nullptr);
    EXPECT_EQ(Code_Constant_Find(nullptr), nullptr);
}

TEST_F(Constants, TheLaterOfTwoEqualNamesHidesTheEarlier) {
    Code_Constant_AddReal("dup", 1);
    Code_Constant_AddReal("DUP", 2);
    Code_Constant_AddReal("other", 3);
    // Find takes the latest match in any case, so DUP with 2 wins. Get passes over DUP because its
    // case differs and reaches the older dup with 1.
    EXPECT_EQ(Code_Constant_Find("dup")->real, 2);
    EXPECT_EQ(Get("dup"), std::make_pair(true, 1.0));
    EXPECT_EQ(Get("DUP"), std::make_pair(true, 2.0));
    // A third entry with the exact spelling "dup" now hides the earlier ones from both lookups.
    Code_Constant_AddReal("dup", 4);
    EXPECT_EQ(Code_Constant_Find("Dup")->real, 4);
    EXPECT_EQ(Get("dup"), std::make_pair(true, 4.0));
}

TEST_F(Constants, AssetsComeBeforeConstants) {
    Code_Constant_AddReal("spr_player", 99);
    Code_Constant_AddReal("c_red", 255);
    Asset_RegisterName("spr_player", 1, 7);
    // The asset's 7 wins over the constant's 99, although the constant was added first.
    EXPECT_EQ(Get("spr_player"), std::make_pair(true, 7.0));
    EXPECT_EQ(Get("c_red"), std::make_pair(true, 255.0));
    EXPECT_EQ(Get("neither"), std::make_pair(false, -1.0));
}

TEST_F(Constants, StringValuesAreSharedWithReferences) {
    RValue text;
    RValue_InitString(&text, "hello");
    RefString* record = text.str;
    Code_Constant_Add("greeting", &text);
    // One reference belongs to text and one to the table: the string is shared, not duplicated.
    EXPECT_EQ(record->count, 2);

    RValue out;
    RValue_InitString(&out, "previous");
    RefString* previous = out.str;
    // Keeps the old string alive after Get has released it from out, so that the release shows as
    // a drop from 2 to 1.
    ++previous->count;
    EXPECT_TRUE(Code_Constant_Get("greeting", &out));
    EXPECT_EQ(previous->count, 1);
    ASSERT_EQ(out.Kind(), VALUE_STRING);
    EXPECT_EQ(out.str, record);
    // The holders are now text, the table and out.
    EXPECT_EQ(record->count, 3);
    out.Free();
    previous->Unref();

    Code_Constant_FreeAll();
    // Freeing out left two references, and emptying the table gives back its own, so only text
    // still holds the string.
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(Code_Constant_GetCount(), 0);
    text.Free();
}

TEST_F(Constants, ValidNames) {
    // A valid name starts with an ASCII letter or underscore and goes on with letters, digits or
    // underscores. The escaped bytes are a UTF-8 accented letter, refused both at the start and
    // later in a name. Empty and null names are refused too.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"c_red", true}, {"_", true},       {"A_9", true},  {"_9x", true},   {"", false},
        {"9lives", false}, {"a-b", false},  {"a b", false}, {" a", false},   {"caf\xc3\xa9", false},
        {"\xc3\xa9", false}, {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Code_Constant_IsValidName(c.text), c.valid) << (c.text ? c.text : "null");
}

TEST_F(Constants, DefineTrimsTheNameAndRefusesInvalidOnes) {
    testing::internal::CaptureStderr();
    // Blanks, tabs and line ends are cut from both sides before the name is checked and stored. A
    // constant defined this way gets the value 0.
    EXPECT_TRUE(Code_Constant_Define(" \t MAXHP\r\n"));
    EXPECT_FALSE(Code_Constant_Define("  9lives "));
    const std::string shown = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Code_Constant_GetCount(), 1);
    EXPECT_STREQ(Code_Constant_GetName(0), "MAXHP");
    EXPECT_EQ(Get("MAXHP"), std::make_pair(true, 0.0));
    // The message shows the trimmed name. Both spaces before "is" belong to the message, as the
    // text expected in the next test confirms for a name with no blank at its end.
    EXPECT_NE(shown.find("Constant name 9lives  is not valid."), std::string::npos) << shown;
}

TEST_F(Constants, PrepareStopsAtTheFirstInvalidNameKeepingThoseBefore) {
    // The third name has a blank inside, which trimming cannot remove. MAXHP and SPEED are already
    // stored by then and stay, while LATER is never reached.
    g_OptionConstantNames = {"MAXHP", " SPEED ", "bad name", "LATER"};
    g_OptionConstantValues = {"100", "3.5", "1", "2"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Code_Constant_Prepare());
    const std::string shown = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Code_Constant_GetCount(), 2);
    EXPECT_EQ(Get("MAXHP"), std::make_pair(true, 0.0)); // value texts are not read
    EXPECT_EQ(Get("SPEED"), std::make_pair(true, 0.0));
    EXPECT_FALSE(Get("LATER").first);
    EXPECT_NE(shown.find("Constant name bad name  is not valid."), std::string::npos) << shown;

    // Prepare adds to the table without emptying it, so the two names kept from the failed run and
    // these two make four. The value list still has its four texts, so it need not match the names
    // in length.
    g_OptionConstantNames = {"A", "B"};
    EXPECT_TRUE(Code_Constant_Prepare());
    EXPECT_EQ(Code_Constant_GetCount(), 4);
}

} // namespace
