// The game, room, input, background and view built-in variables, read and written through the
// built-in variable table over a two-room game written by the game-data builder.
#include "engine/app/game_variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/builtin_variable_families.h"
#include "engine/app/error_display.h"
#include "engine/app/game_data_file.h"
#include "engine/app/paths.h"
#include "engine/base/settings.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/game_header.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/input/input_state.h"
#include "engine/platform/matrix_identity.h"
#include "engine/platform/timing.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/world/event_context.h"
#include "engine/world/frame_loop.h"
#include "engine/world/object_names.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"
#include "tests/gpu/recording_backend.h"
#include "tests/support/environment_scope.h"
#include "tests/support/frame_driver.h"
#include "tests/support/recording_console.h"
#include "tests/support/error_of.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// The compiled game: one handler that logs "<object>@<type>/<subtype>" and runs g_hook.

std::vector<std::string> g_log;
// Run by Handler after it has logged, so a test can read variables while an event is in progress.
// A test's lambda may capture its locals by reference, and those are gone by the time TearDown
// runs. That is why both TearDown functions clear the hook before they do anything else.
std::function<void()> g_hook;

// The compiled function behind the single code name "handler". It tells its events apart by the
// current event globals, so an obj_a losing its last life logs "obj_a@7/6" and one losing its
// health logs "obj_a@7/9". The entry is pushed before the hook runs, so it is in the log even if
// the hook throws. The result is handed back untouched.
RValue& Handler(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    g_log.push_back(std::string(Object_GetName(Instance_GetObjectIndex(self))) + "@" + std::to_string(g_CurrentEventType) + "/" +
                    std::to_string(g_CurrentEventSubtype));
    if (g_hook) g_hook();
    return result;
}

NameIdRef r_handler{"handler", 0};
ScriptTableEntry g_scripts[] = {{"handler", Handler, &r_handler}};
NameIdRef* g_variables[] = {nullptr};
NameIdRef* g_functions[] = {nullptr};
ScriptStackFrame* g_stack = nullptr;

// Overwrites the whole structure, so nothing the caller left in it survives. The pointers refer to
// the file-level arrays above, which live as long as the program and so outlast any loaded game.
GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 0, 0, 1, g_variables, g_functions, g_scripts, &g_stack};
    return link;
}

// These are positions in the objects list built by Game(), where obj_a comes first. Reordering
// that list without changing these constants would give the room's instances the wrong objects.
constexpr int32_t kObjA = 0, kObjB = 1;
constexpr int32_t kOtherNoMoreLives = 6, kOtherNoMoreHealth = 9;

// obj_a handles no more lives and no more health; obj_b neither. The first room holds two obj_a and
// one obj_b and shows two views.
gamedata::GameDataContents Game() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0, 1};
    g.header.gameId = 4321;
    g.header.gameName = "dungeon_project";
    g.header.displayName = "Dungeon";
    g.codeNames = {"handler"};
    ObjectDef a;
    a.name = "obj_a";
    // The first two numbers of an event are its type and subtype, the same pair Handler logs after
    // the "@".
    a.events = {{7, kOtherNoMoreLives, 0}, {7, kOtherNoMoreHealth, 0}};
    ObjectDef b;
    b.name = "obj_b";
    g.objects = {a, b};
    RoomDef first;
    first.name = "rm_first";
    first.caption = "First";
    first.width = 320;
    first.height = 240;
    first.speed = 45;
    first.colour = 0x102030;
    first.enableViews = true;
    RoomViewDef view0;
    view0.x = 5;
    RoomViewDef view3;
    view3.x = 300;
    // Four views are given for a room with eight slots. The x values 5 and 300 differ from the
    // default, so a test can tell slot 0 from slot 3, while slot 7 has no definition and reads 0.
    first.views = {view0, RoomViewDef{}, RoomViewDef{}, view3};
    // Two obj_a with an obj_b between them: an event sent to every instance shows up as exactly
    // two log entries, and the active list holds three instances.
    first.instances = {{10, 10, kObjA, 0, -1, -1}, {20, 20, kObjB, 0, -1, -1}, {30, 30, kObjA, 0, -1, -1}};
    RoomDef second;
    second.name = "rm_second";
    g.rooms = {first, second};
    return g;
}

// Keeps three outcomes apart: real text, an empty string, which comes back as "", and a value that
// is no string or has no characters at all, which comes back as "<no text>". A test expecting ""
// therefore fails when the variable yields a null string.
std::string Text(const RValue& value) {
    const char* text = value.Kind() == VALUE_STRING ? RValue_GetCString(&value) : nullptr;
    return text ? text : "<no text>";
}

// The built-in variables with the families installed; no game loaded and no room.
class GameVariables : public ::testing::Test {
protected:
    // The families are installed before the table is initialised, and the status is put back to
    // its defaults because score, lives and health live in a global that outlasts a single test.
    // The message box setting is remembered here and restored in TearDown.
    void SetUp() override {
        m_savedNoBoxes = g_Settings.noMessageBoxes;
        g_Settings.noMessageBoxes = true;
        BuiltinVariables_InstallFamilies();
        Variable_BuiltIn_Init();
        Game_Status() = GameStatus{};
        g_log.clear();
        g_hook = nullptr;
    }
    void TearDown() override {
        g_hook = nullptr;
        Variable_BuiltIn_FreeAll();
        g_Settings.noMessageBoxes = m_savedNoBoxes;
    }

    // Uses EXPECT rather than ASSERT because the fatal macros can only return from a void
    // function. After an unknown name the failure is recorded and the negative index is still
    // passed on.
    static int32_t Index(const char* name) {
        const int32_t index = Variable_BuiltIn_Find(name);
        EXPECT_GE(index, 0) << name;
        return index;
    }
    // The value read; the caller frees it.
    static RValue Get(const char* name, int32_t arrayIndex = kNoIndex) {
        // Starts as undefined so that the getter receives an initialised value that owns nothing.
        RValue out = RValue_MakeUndefined();
        EXPECT_TRUE(Variable_BuiltIn_Get(nullptr, Index(name), arrayIndex, &out)) << name;
        return out;
    }
    // Checks the kind before the number is used, so a variable that yields a string is reported by
    // name. The number is copied out before the value is freed.
    static double GetReal(const char* name, int32_t arrayIndex = kNoIndex) {
        RValue out = Get(name, arrayIndex);
        EXPECT_EQ(out.Kind(), VALUE_REAL) << name;
        const double real = out.real;
        out.Free();
        return real;
    }
    static std::string GetText(const char* name) {
        RValue out = Get(name);
        const std::string text = Text(out);
        out.Free();
        return text;
    }
    static bool Set(const char* name, const RValue& value, int32_t arrayIndex = kNoIndex) {
        return Variable_BuiltIn_Set(nullptr, Index(name), arrayIndex, &value);
    }
    static bool Set(const char* name, double value, int32_t arrayIndex = kNoIndex) {
        return Set(name, RValue_MakeReal(value), arrayIndex);
    }
    // The temporary string is freed as soon as the write returns, so a variable that keeps the
    // text must have taken its own reference or copy by then.
    static bool SetText(const char* name, const char* text) {
        RValue value = RValue_MakeUndefined();
        RValue_SetString(&value, text);
        const bool result = Set(name, value);
        value.Free();
        return result;
    }
    // Swapping with an empty vector hands over the entries and clears the log in one step, so the
    // next call returns just what was logged since this one.
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(g_log);
        return out;
    }

private:
    bool m_savedNoBoxes = false;
};

// The same with the game loaded and its first room running.
class GameVariablesInRoom : public GameVariables {
protected:
    // The link function has to be in place before the data is loaded and the game started, because
    // the loaded code name is bound to Handler through it. A failed ASSERT here makes the
    // framework skip the test body, but TearDown still runs. Whatever the start of the game logged
    // is thrown away at the end, so tests begin with an empty log.
    void SetUp() override {
        GameVariables::SetUp();
        GameCodeLink_SetFillFunction(Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(Game());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        Run_Start();
        ASSERT_EQ(Room_GetCurrentIndex(), 0);
        TakeLog();
    }
    // Undoes SetUp in reverse. The pending room change is dropped first, since a test may have
    // written "room" without stepping a frame. The game ends before its data is freed, and the
    // link function goes after that. The base class comes last because it frees the variable
    // table.
    void TearDown() override {
        g_hook = nullptr;
        Run_SetRoomChangeCode(kRoomChangeNone);
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        GameVariables::TearDown();
    }

    // A fixture member is constructed before SetUp and destroyed after TearDown, so the driver is
    // present for the whole life of the running game.
    FrameDriver driver;
};

// ---------------------------------------------------------------------------------------------------
// The table

TEST_F(GameVariables, TheFamiliesFollowTheConstantsInTheirOrder) {
    // The order of the rows is itself under test: row i must sit at index first + i, so "room" is
    // at first and "room_first" at first + 1. A variable added to a family needs a row at the same
    // place here, or every later row fails.
    struct Row {
        const char* name;
        bool writable;
    };
    const Row rows[] = {
        {"room", true}, {"room_first", false}, {"room_last", false}, {"transition_kind", true},
        {"transition_steps", true}, {"score", true}, {"lives", true}, {"health", true}, {"game_id", false},
        {"game_display_name", false}, {"game_project_name", false}, {"game_save_id", false},
        {"working_directory", false}, {"temp_directory", false}, {"program_directory", false},
        {"instance_count", false}, {"instance_id", false}, {"room_width", true}, {"room_height", true},
        {"room_caption", true}, {"room_speed", true}, {"room_persistent", true},
        {"background_color", true}, {"background_showcolor", true}, {"background_colour", true},
        {"background_showcolour", true}, {"background_visible", true}, {"background_foreground", true},
        {"background_index", true}, {"background_x", true}, {"background_y", true},
        {"background_width", false}, {"background_height", false}, {"background_htiled", true},
        {"background_vtiled", true}, {"background_xscale", true}, {"background_yscale", true},
        {"background_hspeed", true}, {"background_vspeed", true}, {"background_blend", true},
        {"background_alpha", true}, {"view_enabled", true}, {"view_current", false}, {"view_visible", true},
        {"view_xview", true}, {"view_yview", true}, {"view_wview", true}, {"view_hview", true},
        {"view_xport", true}, {"view_yport", true}, {"view_wport", true}, {"view_hport", true},
        {"view_angle", true}, {"view_hborder", true}, {"view_vborder", true}, {"view_hspeed", true},
        {"view_vspeed", true}, {"view_object", true}, {"view_surface_id", true}, {"view_camera", true},
        {"mouse_x", false}, {"mouse_y", false}, {"mouse_button", true}, {"mouse_lastbutton", true},
        {"keyboard_key", true}, {"keyboard_lastkey", true}, {"keyboard_lastchar", true},
        {"keyboard_string", true}, {"cursor_sprite", true}, {"show_score", true}, {"show_lives", true},
        {"show_health", true}, {"caption_score", true}, {"caption_lives", true}, {"caption_health", true},
        {"fps", false}, {"fps_real", false}, {"current_time", false}, {"current_year", false},
        {"current_month", false}, {"current_day", false}, {"current_weekday", false}, {"current_hour", false},
        {"current_minute", false}, {"current_second", false}, {"event_type", false}, {"event_number", false},
        {"event_object", false}, {"event_action", false}, {"error_occurred", true}, {"error_last", true},
        {"application_surface", false}, {"font_texture_page_size", true},
    };
    // Find gives -1 for an unknown name, which would make this 0, and the ASSERT below catches
    // that before the loop runs on meaningless indices.
    const int32_t first = Variable_BuiltIn_Find("infinity") + 1;
    ASSERT_GT(first, 0);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const int32_t index = first + static_cast<int32_t>(i);
        EXPECT_STREQ(Variable_BuiltIn_GetName(index), rows[i].name) << i;
        // Looks the name up in both directions. Two spellings of one setting, such as
        // background_color and background_colour, are separate entries and must each find their
        // own index.
        EXPECT_EQ(Variable_BuiltIn_Find(rows[i].name), index) << rows[i].name;
        ASSERT_NE(Variable_BuiltIn_Data(index), nullptr);
        EXPECT_EQ(Variable_BuiltIn_Data(index)->writable, rows[i].writable ? 1 : 0) << rows[i].name;
    }
    // The platform's variables, when registered, come next from their own family.
    const int32_t os = Variable_BuiltIn_Find("os_type");
    EXPECT_TRUE(os == -1 || os == first + static_cast<int32_t>(std::size(rows))) << os;
}

// ---------------------------------------------------------------------------------------------------
// Values as they are stored

TEST_F(GameVariablesInRoom, WrittenValuesReadBackRoundedOrTestedAsTheirFieldsAre) {
    struct Case {
        const char* name;
        int32_t index;
        double written;
        double read;
    };
    // Most integer fields round a half to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 4.5
    // gives 4. Flags that go through the same rounding turn 0.5 into 0, whereas error_occurred
    // compares with 0.5 and so becomes 1. The colour written as -1 has all 32 bits set and reads
    // back as 4294967295.
    const Case cases[] = {
        {"score", kNoIndex, 2.5, 2},
        {"score", kNoIndex, 3.5, 4},
        {"score", kNoIndex, -2.5, -2},
        {"cursor_sprite", kNoIndex, 4.5, 4},
        {"show_lives", kNoIndex, 0.5, 0},       // rounds to 0
        {"show_lives", kNoIndex, 1.4, 1},
        {"show_health", kNoIndex, 0.7, 1},
        {"error_occurred", kNoIndex, 0.5, 1},   // 0.5 or more
        {"error_occurred", kNoIndex, 0.49, 0},
        {"room_width", kNoIndex, 100.5, 100},
        {"room_height", kNoIndex, 101.5, 102},
        {"room_persistent", kNoIndex, 0.5, 0},
        {"room_persistent", kNoIndex, 0.7, 1},
        {"background_visible", 3, 0.5, 0},
        {"background_visible", 3, 0.7, 1},
        {"background_index", 2, 6.5, 6},
        {"background_x", 1, 12.25, 12.25},      // a real field keeps the fraction
        {"background_alpha", 7, 0.5, 0.5},
        {"background_blend", 0, 255.5, 256},
        {"background_color", kNoIndex, 16777215, 16777215},
        {"background_color", kNoIndex, -1, 4294967295.0}, // the colour reads unsigned
        {"background_colour", kNoIndex, -16777216, 4278190080.0},
        {"background_showcolour", kNoIndex, 0.5, 0},
        {"view_enabled", kNoIndex, 0.5, 0},
        {"view_visible", 4, 1.4, 1},
        {"view_xport", 1, 10.5, 10},
        {"view_xport", 1, 11.5, 12},
        {"view_hborder", 2, -0.5, 0},
        {"view_xview", 5, 7.75, 7.75},
        {"view_angle", 6, 30.5, 30.5},
        {"view_object", 0, 2.5, 2},
        {"view_surface_id", 0, 3.5, 4},
        {"view_camera", 7, 1.5, 2},
        {"font_texture_page_size", kNoIndex, 512.9, 512}, // read as an int32: truncated
        {"font_texture_page_size", kNoIndex, -3.7, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.written));
        EXPECT_TRUE(Set(c.name, c.written, c.index));
        // Exact comparison is sound here because the fractions expected back, such as 12.25, 7.75
        // and 30.5, are exact in binary, even in a single-precision field.
        EXPECT_EQ(GetReal(c.name, c.index), c.read);
    }
}

TEST_F(GameVariablesInRoom, IndicesOutsideTheEightSlotsReachSlotZero) {
    CRoom* room = Room_GetCurrent();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->views[0].viewX, 5);
    EXPECT_EQ(room->views[3].viewX, 300);
    for (int32_t index : {0, 8, -1, kNoIndex, 1000}) EXPECT_EQ(GetReal("view_xview", index), 5) << index;
    EXPECT_EQ(GetReal("view_xview", 3), 300);
    EXPECT_EQ(GetReal("view_xview", 7), 0);

    // Incremented before each write, so the three writes carry 41, 42 and 43. A write that missed
    // slot 0 would leave the previous number there and fail the check.
    float written = 40;
    for (int32_t index : {9, -2, kNoIndex}) {
        Set("view_yview", ++written, index);
        EXPECT_EQ(room->views[0].viewY, written) << index;
    }
    Set("background_y", 17, 8);
    EXPECT_EQ(room->backgrounds[0].y, 17);
    // Makes sure the stray writes touched slot 0 alone. The game data gives no y to any view, so a
    // value other than 0 in slots 1 to 7 could only come from the writes above.
    for (int i = 1; i < kRoomSlots; ++i) {
        EXPECT_EQ(room->views[i].viewY, 0) << i;
        EXPECT_EQ(room->backgrounds[i].y, 0) << i;
    }
}

// Background (tile set) slots: 0 is 24 x 16, 1 is empty, 2 is 40 x 8; emptied again at the end.
class TileSets {
public:
    // Fills the global tile set table with three slots, leaving slot 1 empty on purpose so that a
    // valid index without a tile set can be tested.
    TileSets() {
        Background_ResetSlots(3);
        Background_FillSlot(0, Sized(24, 16), "ts_small");
        Background_FillSlot(2, Sized(40, 8), "ts_wide");
    }
    ~TileSets() { Background_Init(); }
    // A copy would empty the global table when it was destroyed, while the original still relied
    // on it.
    TileSets(const TileSets&) = delete;
    TileSets& operator=(const TileSets&) = delete;

private:
    static std::unique_ptr<CBackground> Sized(int32_t width, int32_t height) {
        auto background = std::make_unique<CBackground>();
        background->width = width;
        background->height = height;
        return background;
    }
};

TEST_F(GameVariablesInRoom, BackgroundSizeIsThatOfTheTileSetTheIndexNames) {
    TileSets tileSets;
    // Here slot is the room's background slot that is written and read, and index is the tile set
    // number stored in it. The two differ in every row, so mixing them up gives a wrong size.
    struct Case {
        const char* what;
        int32_t slot, index;
        double width, height;
    };
    const Case cases[] = {
        {"a tile set", 1, 0, 24, 16},
        {"another tile set", 7, 2, 40, 8},
        {"no tile set", 3, -1, 0, 0},
        {"an empty slot", 4, 1, 0, 0},
        {"just past the table", 5, 3, 0, 0},
        {"far past the table", 6, 1000, 0, 0},
        {"below the table", 2, -5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Set("background_index", static_cast<double>(c.index), c.slot));
        EXPECT_EQ(GetReal("background_width", c.slot), c.width);
        EXPECT_EQ(GetReal("background_height", c.slot), c.height);
    }
    // Each slot reads its own index; one outside the eight reads slot 0.
    ASSERT_TRUE(Set("background_index", 2, 0));
    EXPECT_EQ(GetReal("background_width", 1), 24);
    EXPECT_EQ(GetReal("background_width", 9), 40);
    EXPECT_EQ(GetReal("background_height", kNoIndex), 8);
}

TEST_F(GameVariables, WithoutARoomRoomValuesReadMinusOneAndWritesStoreNothing) {
    ASSERT_EQ(Room_GetCurrent(), nullptr);
    TileSets tileSets; // background sizes read 0 although tile sets exist
    // In version 2 mode room_speed is the game speed and does not depend on a room, so the older
    // mode is needed for it to read -1 below.
    GameHeader_SetVersionTwoMode(false);
    EXPECT_EQ(GetReal("room"), -1);
    EXPECT_EQ(GetReal("instance_count"), -1);
    const char* const minusOne[] = {
        "room_width", "room_height", "room_persistent", "room_speed", "background_color", "background_showcolor",
        "background_visible", "background_x", "background_alpha", "view_enabled", "view_visible", "view_xview",
        "view_xport", "view_angle", "view_object", "view_surface_id", "view_camera",
    };
    for (const char* name : minusOne) {
        SCOPED_TRACE(name);
        // The write reports success although there is no room to hold the value. Reading -1
        // afterwards, and not 12, shows that nothing was stored.
        EXPECT_TRUE(Set(name, 12, 2));
        EXPECT_EQ(GetReal(name, 2), -1);
    }
    EXPECT_EQ(GetReal("background_width", 0), 0);
    EXPECT_EQ(GetReal("background_height", 0), 0);
    // -4 is the id that stands for no instance, so a lookup without a room differs from the -1 the
    // other variables give.
    EXPECT_EQ(GetReal("instance_id", 0), -4);
    EXPECT_TRUE(SetText("room_caption", "ignored"));
    EXPECT_EQ(GetText("room_caption"), "");
}

// The view's room rectangle, port and angle mark the view bounds stale after every write, with or
// without a room; its borders, speeds and object do not.
TEST_F(GameVariables, ViewGeometryWritesMarkTheViewBoundsStale) {
    struct Case {
        const char* name;
        bool invalidates;
    };
    const Case cases[] = {
        {"view_xview", true},  {"view_yview", true},   {"view_wview", true},  {"view_hview", true},
        {"view_xport", true},  {"view_yport", true},   {"view_wport", true},  {"view_hport", true},
        {"view_angle", true},  {"view_hborder", false}, {"view_vspeed", false}, {"view_object", false},
        {"view_visible", false},
    };
    // The bounds are the view rectangle taken back through the world matrix, here the identity.
    RecordingBackend backend;
    Graphics_ResetScreenGeometry();
    GR_Init(&backend, 640, 480, 0);
    float identity[16];
    Matrix_Identity(identity);
    Matrix_Set(kMatrixWorld, identity);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip rectangle changes without marking the bounds stale: the bounds follow it only
        // when something else does.
        Graphics_SetViewClipBounds(0, 0, 10, 10, 0);
        // Forces the bounds to be worked out from the 10 x 10 rectangle, which also clears any
        // stale mark left by the previous case.
        Graphics_InvalidateViewBounds();
        Graphics_UpdateViewBounds();
        Graphics_SetViewClipBounds(0, 0, 200, 100, 0);
        // The rectangle is already 200 x 100, but nothing has marked the bounds stale, so this
        // still returns those of the 10 x 10 one. The second call after the write returns
        // something different only if the write set the mark. No room exists in this fixture, so
        // the mark cannot depend on a value being stored.
        const ViewBounds before = Graphics_UpdateViewBounds();
        Set(c.name, 1);
        const ViewBounds after = Graphics_UpdateViewBounds();
        EXPECT_EQ(after != before, c.invalidates);
    }
    // Texture pages are released while the device is still up, before the shutdown below.
    TexturePages_FreeAll();
    GR_Shutdown();
    Graphics_ResetScreenGeometry();
}

// ---------------------------------------------------------------------------------------------------
// Status

TEST_F(GameVariablesInRoom, LivesAndHealthRunTheirEventOnceWhenTheyRunOut) {
    // The event belongs to the step from above zero to zero or less, judged on the stored value.
    // Lives going from 3 to -2 fires it, while 0 to -1 does not because they had already run out.
    // Lives are rounded first, so 0.4 counts as 0 and fires, but health keeps 0.1 and does not.
    struct Case {
        const char* name;
        double before, after;
        int32_t subtype; // -1: no event
    };
    const Case cases[] = {
        {"lives", 1, 0, kOtherNoMoreLives},
        {"lives", 3, -2, kOtherNoMoreLives},
        {"lives", 1, 0.4, kOtherNoMoreLives},  // rounds to 0
        {"lives", 0, -1, -1},
        {"lives", 2, 1, -1},
        {"lives", 1, 0.6, -1},                 // rounds to 1
        {"health", 10, 0, kOtherNoMoreHealth},
        {"health", 0.5, -3, kOtherNoMoreHealth},
        {"health", 0, -5, -1},
        {"health", 10, 0.1, -1},               // health keeps its fraction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.before) + " -> " + std::to_string(c.after));
        Set(c.name, c.before);
        // Drops anything the starting value may have logged, so that just the second write is
        // judged.
        TakeLog();
        Set(c.name, c.after);
        const std::string event = "@7/" + std::to_string(c.subtype);
        const std::vector<std::string> expected =
            c.subtype < 0 ? std::vector<std::string>{} : std::vector<std::string>{"obj_a" + event, "obj_a" + event};
        EXPECT_EQ(TakeLog(), expected);
    }
    // The last case leaves 0.1 behind. It equals the double literal exactly, so health cannot be
    // passing through an integer or single-precision field.
    EXPECT_EQ(GetReal("health"), 0.1);
    EXPECT_EQ(Game_Status().health, 0.1);
}

TEST_F(GameVariablesInRoom, TheEventVariablesNameTheRunningHandler) {
    std::vector<double> seen;
    // Runs inside the handler, the moment at which these variables describe an event. The two
    // obj_a instances each add four numbers, which makes the eight expected below; obj_b has no
    // such event and adds none.
    g_hook = [&] {
        for (const char* name : {"event_type", "event_number", "event_object", "event_action"})
            seen.push_back(GetReal(name));
    };
    // Health has to be above zero first, or the write of 0 would not count as running out.
    Set("health", 5);
    Set("health", 0);
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen, (std::vector<double>{7, kOtherNoMoreHealth, kObjA, 0, 7, kOtherNoMoreHealth, kObjA, 0}));
}

TEST_F(GameVariables, ShowScoreMarksTheScoreDisplayAsSetByTheGame) {
    EXPECT_FALSE(Game_Status().scoreDisplaySet);
    EXPECT_EQ(GetReal("show_score"), 1);
    Set("show_score", 0.5);
    EXPECT_EQ(GetReal("show_score"), 0);
    EXPECT_TRUE(Game_Status().scoreDisplaySet);
    // Cleared by hand so that the next two writes start from false. If show_lives or show_health
    // also set the flag, the last check would see it.
    Game_Status().scoreDisplaySet = false;
    Set("show_lives", 1);
    Set("show_health", 1);
    EXPECT_FALSE(Game_Status().scoreDisplaySet);
}

TEST_F(GameVariables, TransitionKindStaysZeroAndSaysSo) {
    CapturingConsole console;
    EXPECT_TRUE(Set("transition_kind", 3));
    EXPECT_EQ(GetReal("transition_kind"), 0);
    // Exactly one piece of output is expected, so the message comes from the write and the read
    // above adds nothing to it.
    EXPECT_EQ(console.pieces,
              std::vector<std::string>{
                  "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n"});
    EXPECT_TRUE(Set("transition_steps", 20));
    EXPECT_EQ(GetReal("transition_steps"), 0);
}

// Captions and the last error share the string's record; other kinds leave them as they are.
TEST_F(GameVariables, CaptionsAndTheLastErrorShareTheStringWritten) {
    const char* const names[] = {"caption_score", "caption_lives", "caption_health", "error_last"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        RValue value = RValue_MakeUndefined();
        RValue_SetString(&value, "Gold: ");
        // A plain pointer that holds no reference. It stays valid because either value or the
        // variable keeps the record alive throughout the loop body.
        RefString* record = value.str;
        EXPECT_TRUE(Set(name, value));
        // One reference belongs to value and one to the variable. A copy of the text would have
        // left the count at 1.
        EXPECT_EQ(record->count, 2);
        EXPECT_TRUE(Set(name, 12));
        RValue read = Get(name);
        // Comparing the pointers shows that the write of 12 above neither replaced the text nor
        // converted it, and that reading hands out the same record.
        EXPECT_EQ(read.str, record);
        EXPECT_EQ(Text(read), "Gold: ");
        read.Free();
        value.Free();
        EXPECT_EQ(record->count, 1); // the holder's own reference
        // Writing a record over itself is the delicate case: releasing the old one before taking
        // the new could free it, and taking a reference without releasing one would leak. The
        // count must be back at 1 once again is freed.
        RValue again = RValue_MakeUndefined();
        RValue_SetStringFromRecord(&again, record);
        EXPECT_TRUE(Set(name, again)); // the record it already holds
        again.Free();
        EXPECT_EQ(record->count, 1);
        EXPECT_EQ(GetText(name), "Gold: ");
    }
    for (GameCaption which : {GameCaption::Score, GameCaption::Lives, GameCaption::Health}) Game_SetCaption(which, nullptr);
    Error_SetLastErrorRecord(nullptr);
    // With no caption set the variable is still a string, but one with a null character pointer.
    // That is not the same as an empty caption, so it is checked directly and not through GetText.
    RValue none = Get("caption_score");
    EXPECT_EQ(none.Kind(), VALUE_STRING);
    EXPECT_EQ(RValue_GetCString(&none), nullptr);
    none.Free();
}

// ---------------------------------------------------------------------------------------------------
// Rooms

TEST_F(GameVariablesInRoom, RoomValuesComeFromTheRunningRoom) {
    EXPECT_EQ(GetReal("room"), 0);
    EXPECT_EQ(GetReal("room_first"), 0);
    EXPECT_EQ(GetReal("room_last"), 1);
    EXPECT_EQ(GetReal("room_width"), 320);
    EXPECT_EQ(GetText("room_caption"), "First");
    EXPECT_EQ(GetReal("background_color"), 0x102030);
    EXPECT_EQ(GetReal("view_enabled"), 1);

    EXPECT_TRUE(SetText("room_caption", "Renamed"));
    EXPECT_EQ(Room_GetCurrent()->caption, "Renamed");
    // Unlike the score, lives and health captions, which ignore a number, the room caption is
    // emptied by one.
    EXPECT_TRUE(Set("room_caption", 5));
    EXPECT_EQ(Room_GetCurrent()->caption, "");

    // 1.4 rounds to room 1. The write just records the request as the room change code, and the
    // room really changes during the next frame step. The second room defines no instances, hence
    // the count of 0.
    EXPECT_TRUE(Set("room", 1.4));
    EXPECT_EQ(Run_GetRoomChangeCode(), 1);
    driver.Step();
    EXPECT_EQ(GetReal("room"), 1);
    EXPECT_EQ(GetReal("instance_count"), 0);
}

TEST_F(GameVariablesInRoom, RoomToAMissingRoomIsReported) {
    // The game has rooms 0 and 1, so the write raises a runtime error at once, without waiting for
    // the end of the frame.
    EXPECT_EQ(ErrorOf([] { Set("room", 7); }), "Unexisting room number: 7");
}

TEST_F(GameVariablesInRoom, InstanceIdWalksTheActiveListAndGivesNoOneOutsideIt) {
    const int32_t count = InstanceList_Count(InstanceListKind::RoomActive);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(GetReal("instance_count"), count);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(GetReal("instance_id", i), Instance_GetId(InstanceList_At(InstanceListKind::RoomActive, i))) << i;
    // The count itself is the first position past the end. A missing index is outside the list
    // too, and does not fall back to position 0 as the view and background slots do.
    for (int32_t index : {count, -1, kNoIndex}) EXPECT_EQ(GetReal("instance_id", index), -4) << index;
}

TEST_F(GameVariablesInRoom, RoomSpeedBelowOneIsAnErrorAndOtherwiseSetsTheGameOrRoomSpeed) {
    struct Case {
        bool versionTwo;
        double written;
        const char* error; // null: accepted
        double gameSpeed;  // afterwards (version 2)
        int32_t roomSpeed; // afterwards (older games)
    };
    // The limit is tested on the rounded speed, but the speed itself is stored unrounded in
    // version 2 mode and truncated in older games. So 0.5 rounds to 0 and is refused, while 0.6
    // rounds to 1 and is accepted, ending up as 0.6 in the one and 0 in the other. A refused write
    // leaves both the 20 and the 45 alone.
    const Case cases[] = {
        {true, 0.6, nullptr, 0.6, 45},
        {true, 72.5, nullptr, 72.5, 45},
        {true, 0.4, "Trying to set the room speed to a value <= 0.", 20, 45},
        {true, -3, "Trying to set the room speed to a value <= 0.", 20, 45},
        {false, 50.9, nullptr, 20, 50},
        {false, 0.6, nullptr, 20, 0}, // truncated toward zero
        {false, 0.5, "Trying to set the room speed to a value <= 0.", 20, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.written) + (c.versionTwo ? " (version 2)" : ""));
        GameHeader_SetVersionTwoMode(c.versionTwo);
        // Both speeds are reset for each case, so a write that changed the wrong one, or a refused
        // write that changed either, shows up.
        GameSpeed_Set(20, 0);
        Room_GetCurrent()->speed = 45;
        const std::string error = ErrorOf([&] { Set("room_speed", c.written); });
        EXPECT_EQ(error, c.error ? c.error : "<no error>");
        EXPECT_EQ(GameSpeed_GetSpeed(), c.gameSpeed);
        EXPECT_EQ(Room_GetCurrent()->speed, c.roomSpeed);
        EXPECT_EQ(GetReal("room_speed"), c.versionTwo ? GameSpeed_GetFPS() : c.roomSpeed);
    }
    // The mode and the game speed are global and would otherwise carry over from the last case
    // into later tests.
    GameHeader_SetVersionTwoMode(true);
    GameSpeed_Set(0, 0);
}

// ---------------------------------------------------------------------------------------------------
// Input

TEST_F(GameVariables, KeyboardCharactersAndTextGoThroughUtf8) {
    IO_ResetState();
    IO_SetKeyboardLastChar(0xE9); // é
    EXPECT_EQ(GetText("keyboard_lastchar"), "\xC3\xA9");
    IO_SetKeyboardLastChar(0x1F600);
    EXPECT_EQ(GetText("keyboard_lastchar"), "\xF0\x9F\x98\x80");
    IO_SetKeyboardLastChar(0);
    EXPECT_EQ(GetText("keyboard_lastchar"), "");

    struct Case {
        const char* text; // null: a real
        uint32_t code;
    };
    // Reading turns the stored code point into UTF-8, but writing takes the first byte of the
    // text, not its first character. A string starting with é therefore stores 0xC3 and not 0xE9.
    // An empty string stores 0.
    const Case cases[] = {{"\xC3\xA9t\xC3\xA9", 0xC3}, {"A", 'A'}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        // 7 is a marker: if it is still there after the write, the write was ignored, which is
        // what happens with a real number.
        IO_SetKeyboardLastChar(7);
        if (c.text) {
            SetText("keyboard_lastchar", c.text);
        } else {
            Set("keyboard_lastchar", 65);
        }
        EXPECT_EQ(IO_GetKeyboardLastChar(), c.text ? c.code : 7u) << (c.text ? c.text : "real");
    }

    SetText("keyboard_string", "h\xC3\xA9llo");
    EXPECT_EQ(IO_GetKeyboardString(), "h\xC3\xA9llo");
    EXPECT_EQ(GetText("keyboard_string"), "h\xC3\xA9llo");
    // A number empties the typed text, whereas the same kind of write leaves keyboard_lastchar
    // unchanged.
    Set("keyboard_string", 5);
    EXPECT_EQ(GetText("keyboard_string"), "");
    IO_ResetState();
}

TEST_F(GameVariables, KeysAndButtonsAreThoseOfTheInputState) {
    IO_ResetState();
    struct Case {
        const char* name;
        double written;
        std::function<int()> stored;
    };
    const Case cases[] = {
        {"keyboard_key", 65.5, [] { return IO_GetKeyboardKey(); }},
        {"keyboard_lastkey", 38, [] { return IO_GetKeyboardLastKey(); }},
        {"mouse_button", 2.4, [] { return IO_GetMouseButton(0); }},
        {"mouse_lastbutton", 3, [] { return IO_GetMouseLastButton(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.name, c.written);
        // nearbyint rounds a half to the even neighbour in the default rounding mode, as the
        // variables do, so the key written as 65.5 is expected to be 66.
        EXPECT_EQ(c.stored(), std::nearbyint(c.written));
        EXPECT_EQ(GetReal(c.name), std::nearbyint(c.written));
    }
    // The variables act on the first mouse, so the second one still has no button.
    EXPECT_EQ(IO_GetMouseButton(1), 0);
    // The last key is stored as it is given; the held key only from 0 to 255.
    Set("keyboard_lastkey", 300);
    EXPECT_EQ(GetReal("keyboard_lastkey"), 300);
    Set("keyboard_key", 300);
    // 300 is out of range and the write is dropped, leaving the 66 stored in the loop above.
    EXPECT_EQ(GetReal("keyboard_key"), 66);
    // A button is 1 to 3: 0 (no button) and other values cannot be stored.
    for (const double written : {0.0, 4.0, -1.0}) {
        // The 2 and 3 expected below were stored in the first loop. Being different, they also
        // show that the two variables do not share a field.
        Set("mouse_button", written);
        Set("mouse_lastbutton", written);
        EXPECT_EQ(IO_GetMouseButton(0), 2) << written;
        EXPECT_EQ(IO_GetMouseLastButton(0), 3) << written;
    }
    IO_ResetState();
}

// ---------------------------------------------------------------------------------------------------
// Game identity, folders, time

TEST_F(GameVariablesInRoom, TheGameIsNamedByItsHeader) {
    EXPECT_EQ(GetReal("game_id"), 4321);
    EXPECT_EQ(GetText("game_display_name"), "Dungeon");
    EXPECT_EQ(GetText("game_project_name"), "dungeon_project");
}

// A '/' is added only when the path does not already end in '/' or '\', so a Windows path keeps
// its own separator. Empty and null paths both give an empty string; adding a separator to them
// would turn them into the root folder.
TEST(DirectoryStrings, AFolderEndsInASeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"/games/dungeon", "/games/dungeon/"}, {"/games/dungeon/", "/games/dungeon/"},
        {"C:\\games\\", "C:\\games\\"},         {"relative", "relative/"},
        {"/", "/"},                             {"", ""},
        {nullptr, ""},
    };
    for (const auto& [path, expected] : cases) {
        // Begins as a number so that the kind check proves the call replaces the value's type as
        // well as its contents.
        RValue value = RValue_MakeReal(1);
        RValue_SetDirectoryString(&value, path);
        ASSERT_EQ(value.Kind(), VALUE_STRING);
        EXPECT_STREQ(RValue_GetCString(&value), expected) << (path ? path : "null");
        // The stored length has to count the added separator, since code that trusts it would
        // otherwise cut the separator off.
        EXPECT_EQ(value.str->length, static_cast<int32_t>(std::strlen(expected)));
        value.Free();
    }
}

TEST_F(GameVariables, FolderVariablesAreDirectoryStrings) {
    EnvironmentScope environment;
    environment.Set("TMPDIR", "/scratch/here");
    // The temporary folder is determined by this call, so it must follow the change to the
    // environment.
    Paths_InitTempDirectory();
    EXPECT_EQ(GetText("temp_directory"), "/scratch/here/");
    const std::string program = GetExecutablePath();
    // Everything up to and including the last '/', so the expected text ends in the separator as
    // the variable does.
    EXPECT_EQ(GetText("program_directory"), program.substr(0, program.rfind('/') + 1));
    const std::string save = GetText("game_save_id");
    // Fatal, because calling back() on an empty string is undefined.
    ASSERT_FALSE(save.empty());
    EXPECT_EQ(save.back(), '/');
    Paths_InitTempDirectory();
}

TEST_F(GameVariables, TheWorkingDirectoryIsTakenOnceFromTheGameFilesPath) {
    struct Case {
        const char* path;
        const char* directory;
    };
    const Case cases[] = {
        {"/games/dungeon/data.win", "/games/dungeon/"},
        {"C:\\games\\data.win", "C:\\games\\"},
        {"mixed/dir\\data.win", "mixed/"}, // the last '/' wins over a later '\'
        {"data.win", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The directory is kept after the first call, so it has to be forgotten before each case
        // or the second case would still see the first one's folder.
        Variable_BuiltIn_ForgetWorkingDirectory();
        CapturingConsole console;
        Variable_BuiltIn_SetWorkingDirectory(c.path);
        Variable_BuiltIn_SetWorkingDirectory("/elsewhere/other.win"); // only the first call counts
        EXPECT_STREQ(Variable_BuiltIn_GetWorkingDirectory(), c.directory);
        EXPECT_EQ(GetText("working_directory"), c.directory);
        const std::string rule(73, '#');
        // The banner is three separate writes, and it appears once although the setter is called
        // twice. A path without a folder prints nothing.
        const std::vector<std::string> banner =
            *c.directory ? std::vector<std::string>{rule + "\n", std::string("####!!!!$$$$$$ pwd - ") + c.directory + "\n",
                                                    rule + "\n"}
                         : std::vector<std::string>{};
        EXPECT_EQ(console.pieces, banner);
    }
    Variable_BuiltIn_ForgetWorkingDirectory();
}

// A global, because the date source is a plain function and cannot carry captured state.
std::tm g_calendar{};
bool FixedCalendar(std::tm* out) {
    *out = g_calendar;
    return true;
}

TEST_F(GameVariables, TheDateVariablesCountMonthsFromOneAndWeekdaysFromSunday) {
    // std::tm counts years from 1900 and months from 0, so 123 and 0 stand for January 2023. The
    // variables add those offsets back, but the weekday is passed on unchanged with Sunday as 0.
    g_calendar = std::tm{};
    g_calendar.tm_year = 2023 - 1900;
    g_calendar.tm_mon = 0;
    g_calendar.tm_mday = 1;
    g_calendar.tm_wday = 0;
    g_calendar.tm_hour = 23;
    g_calendar.tm_min = 59;
    g_calendar.tm_sec = 58;
    Variable_Game_SetDateSource(FixedCalendar);
    const std::pair<const char*, double> cases[] = {
        {"current_year", 2023}, {"current_month", 1},   {"current_day", 1},     {"current_weekday", 0},
        {"current_hour", 23},   {"current_minute", 59}, {"current_second", 58},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(GetReal(name), expected) << name;
    // The fixed date must not stay installed for the tests that follow.
    Variable_Game_SetDateSource(nullptr);
}

// fps_real is measured every iteration from the time the previous frame's work took (from its start,
// after its wait, to the next iteration): 1,000,000 / microseconds as a single-precision value, a frame
// shorter than the clock's microsecond counting as one. fps counts whole seconds and stays 0 meanwhile.
TEST_F(GameVariablesInRoom, FpsRealIsMeasuredFromEachFramesTime) {
    EXPECT_EQ(GetReal("fps_real"), 0); // nothing measured since the main loop was entered
    const struct {
        int64_t work; // microseconds the frame takes
        double fpsReal;
    } kRows[] = {
        {4000, 250},
        {20000, 50},
        {16667, static_cast<double>(1000000.0f / 16667.0f)},
        {3, static_cast<double>(1000000.0f / 3.0f)},
        {0, 1000000},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.work);
        // The clock moves first, then the step begins a new iteration and measures the time since
        // the previous frame. The five rows add up to about 41 milliseconds, so no whole second
        // passes and fps stays 0.
        FrameDriver::Advance(row.work);
        driver.Step();
        EXPECT_EQ(GetReal("fps_real"), row.fpsReal);
        EXPECT_EQ(GetReal("fps"), 0);
    }
}

TEST_F(GameVariables, CurrentTimeCountsMillisecondsOfTheMonotonicClock) {
    // The clock counts microseconds. Reading it before and after the variable gives limits that
    // hold however long the calls take, and the integer division matches the whole milliseconds
    // checked at the end.
    const int64_t before = Timing_Time() / 1000;
    const double now = GetReal("current_time");
    const int64_t after = Timing_Time() / 1000;
    EXPECT_GE(now, static_cast<double>(before));
    EXPECT_LE(now, static_cast<double>(after));
    EXPECT_EQ(now, std::floor(now));
}

} // namespace
