// The platform's named constants: every name, value and position, with os_psp only outside version-2
// mode and the on-screen keyboard constants only in it.
#include "engine/core/code/platform_constants.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "engine/core/code/constants.h"
#include "engine/core/code/game_header.h"
#include "engine/core/rvalue.h"

namespace {

// The tables below pair a name with its expected value. The values are whole numbers from -1 to
// 65543, which a double holds exactly, so the tests can compare them with plain equality.
struct Named {
    const char* name;
    double value;
};

// Row order is part of the expectation: a row's index in the joined list is the position its
// constant must have. Values may repeat, as os_win32 and os_windows both being 0 shows, so a value
// does not identify a constant.
constexpr Named kBefore[] = {{"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}};
// Kept in a table of its own because this row falls between os_macosx and os_ios and has to be
// left out in one mode.
constexpr Named kPsp[] = {{"os_psp", 2}};
// Expected in both modes, but at shifted positions: os_ios is at index 5 when os_psp precedes it
// and at 4 otherwise. A new row moves the rows after it, so it has to go where the registration
// puts the constant.
constexpr Named kAfter[] = {
    {"os_ios", 3}, {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13}, {"os_ps4", 14},
    {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18}, {"os_amazon", 19},
    {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538}, {"os_llvm_ios", 65539},
    {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542},
    {"os_llvm_winphone", 65543},
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1}, {"device_ios_ipad", 2},
    {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256}, {"device_tablet", 2},
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9}, {"browser_ie_mobile", 10},
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
    {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
    {"achievement_our_info", 1002}, {"achievement_friends_info", 1003}, {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005}, {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007}, {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009}, {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011}, {"achievement_stat_event", 1015},
    {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2}, {"achievement_filter_friends_alt", 3},
    {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
    {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
    {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
    {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
    {"ds_type_priority", 6},
};
// Joined after kAfter, so these rows do not move the shared constants.
constexpr Named kKeyboardView[] = {
    {"kbv_type_default", 0}, {"kbv_type_ascii", 1}, {"kbv_type_url", 2}, {"kbv_type_email", 3},
    {"kbv_type_numbers", 4}, {"kbv_type_phone", 5}, {"kbv_type_phone_name", 6},
    {"kbv_returnkey_default", 0}, {"kbv_returnkey_go", 1}, {"kbv_returnkey_google", 2}, {"kbv_returnkey_join", 3},
    {"kbv_returnkey_next", 4}, {"kbv_returnkey_route", 5}, {"kbv_returnkey_search", 6}, {"kbv_returnkey_send", 7},
    {"kbv_returnkey_yahoo", 8}, {"kbv_returnkey_done", 9}, {"kbv_returnkey_continue", 10},
    {"kbv_returnkey_emergency", 11}, {"kbv_autocapitalize_none", 0}, {"kbv_autocapitalize_words", 1},
    {"kbv_autocapitalize_sentences", 2}, {"kbv_autocapitalize_characters", 3},
};

// The bool parameter is the version-2 flag. It reaches tests written with TEST_P; a TEST_F on this
// class has to set the flag itself and must not call GetParam, which needs a parameterised test.
class PlatformConstants : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The flag and the constant table outlive a single test, so the flag is saved before a
        // body changes it, and the table is emptied so that positions count from 0.
        m_savedVersionTwo = GameHeader_Facts().versionTwo;
        Code_Constant_FreeAll();
    }
    void TearDown() override {
        // Runs even when an ASSERT ended the body early, so neither the constants nor the changed
        // flag reach the next test.
        Code_Constant_FreeAll();
        GameHeader_Facts().versionTwo = m_savedVersionTwo;
    }

private:
    bool m_savedVersionTwo = false;
};

TEST_P(PlatformConstants, EveryConstantInItsPlaceWithItsValue) {
    const bool versionTwo = GetParam();
    GameHeader_Facts().versionTwo = versionTwo;
    // The flag has to be set before this call, since the registration picks its constants by it.
    Code_Constant_RegisterPlatform();

    std::vector<Named> expected(std::begin(kBefore), std::end(kBefore));
    if (!versionTwo) expected.insert(expected.end(), std::begin(kPsp), std::end(kPsp));
    expected.insert(expected.end(), std::begin(kAfter), std::end(kAfter));
    if (versionTwo) expected.insert(expected.end(), std::begin(kKeyboardView), std::end(kKeyboardView));

    // Stops on a wrong count: the loop below would ask for positions past the end of a shorter
    // table, and would not notice extra constants at the end of a longer one.
    ASSERT_EQ(Code_Constant_GetCount(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Named& n = expected[i];
        EXPECT_STREQ(Code_Constant_GetName(static_cast<int32_t>(i)), n.name);
        // Starts undefined, so the kind check also catches a call that reports success without
        // filling the value.
        RValue value = RValue_MakeUndefined();
        ASSERT_TRUE(Code_Constant_Get(n.name, &value)) << n.name;
        EXPECT_EQ(value.Kind(), VALUE_REAL) << n.name;
        EXPECT_EQ(value.real, n.value) << n.name;
        value.Free();
    }
    // Checks presence and absence in both modes: version-2 mode must lack os_psp and have
    // kbv_type_url, the other mode the reverse.
    EXPECT_EQ(Code_Constant_Find("os_psp") != nullptr, !versionTwo);
    EXPECT_EQ(Code_Constant_Find("kbv_type_url") != nullptr, versionTwo);
}

INSTANTIATE_TEST_SUITE_P(VersionTwoMode, PlatformConstants, ::testing::Bool());

// The engine's own list defines os_psp whatever the mode; the platform's second registration of the
// shared names changes none of their values.
TEST_F(PlatformConstants, TheFullRegistrationKeepsTheSharedValues) {
    GameHeader_Facts().versionTwo = false; // as at the first start-up of a process
    Code_Constant_RegisterAll();
    // os_tvos is in none of the tables above, so finding it with 20 shows that the engine's own
    // list was registered as well.
    const Named shared[] = {{"os_win32", 0}, {"os_windows", 0}, {"os_psp", 2}, {"os_uwp", 18}, {"os_tvos", 20}};
    for (const Named& n : shared) {
        const RValue* value = Code_Constant_Find(n.name);
        // Ends the test on a missing name, because the next line dereferences the pointer.
        ASSERT_NE(value, nullptr) << n.name;
        EXPECT_EQ(value->real, n.value) << n.name;
    }
    EXPECT_EQ(Code_Constant_Find("kbv_type_default"), nullptr);
}

} // namespace
