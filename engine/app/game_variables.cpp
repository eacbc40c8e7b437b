/*
 * Supplies the getters and setters behind the game-wide built-in variables and enters them by name
 * in the built-in table through Variable_Game_Register. A getter fills the RValue it is given,
 * while a setter converts the assigned value and stores or forwards it; all return true except
 * SetRoomSpeed when it refuses a speed. Status values, captions, the working directory and the
 * date source are held here; rooms, input, timing, events and errors are reached through their own
 * modules. Other code shares the held state through the Game_ and Variable_ functions at the end.
 */
#include "engine/app/game_variables.h"

#include <cstring>
#include <string>

#include "engine/app/error_display.h"
#include "engine/app/paths.h"
#include "engine/app/room_view_variables.h"
#include "engine/app/view_mapping.h"
#include "engine/base/debug_console.h"
#include "engine/base/utf8.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_header.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance_selection.h"
#include "engine/core/number_conversion.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/input/input_state.h"
#include "engine/library/date_builtins.h"
#include "engine/platform/file_system.h"
#include "engine/platform/timing.h"
#include "engine/render/font_raster.h"
#include "engine/world/event_context.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_commands.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"

namespace {

// Event numbers sent with kEventOther when SetLives or SetHealth sees the value run out.
constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;
constexpr const char* kTransitionMessage =
    "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n";

// Game_Status hands this out by reference, so code elsewhere can change a value directly; the
// events for lost lives and health come only from the setters below.
GameStatus g_Status;
// Indexed by the GameCaption value, which must therefore stay within 0 to 2. A filled slot holds
// one counted reference to its record; null means no caption was set.
RefString* g_Captions[3] = {};
std::string g_WorkingDirectory;
// Separate from the text because a known working directory can be empty, when the game file's path
// has no folder part.
bool g_WorkingDirectoryKnown = false;
// While null, Calendar takes the time from Date_NowTm.
GameDateSource g_DateSource = nullptr;

// Returns true so that a getter can store its number and report success in a single return
// statement.
bool Real(RValue* out, double value) {
    RValue_SetReal(out, value);
    return true;
}

// The text of a string value (null for a string without text); null for any other kind.
const char* StringText(const RValue* value) {
    return value->Kind() == VALUE_STRING ? RValue_GetCString(value) : nullptr;
}

// ---- Room, transition and status -------------------------------------------------------------------

bool GetRoom(PLObjectBase*, int32_t, RValue* out) { return Real(out, Room_GetCurrentIndex()); }
bool SetRoom(PLObjectBase*, int32_t, const RValue* value) {
    // Transitions are gone: every change is a plain switch.
    Command_RoomGoto(BuiltinVariable_ReadRounded(value));
    return true;
}
bool GetRoomFirst(PLObjectBase*, int32_t, RValue* out) { return Real(out, Room_GetFirst()); }
bool GetRoomLast(PLObjectBase*, int32_t, RValue* out) { return Real(out, Room_GetLast()); }

bool GetTransitionKind(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_Status.transitionKind); }
// The assigned value is ignored: the kind goes back to 0 whatever was written, and the console
// says so.
bool SetTransitionKind(PLObjectBase*, int32_t, const RValue*) {
    // The message goes through "%s" so that nothing in it is taken for a format, and it brings its
    // own line break.
    DebugConsole->Output("%s", kTransitionMessage);
    g_Status.transitionKind = 0;
    return true;
}
bool GetTransitionSteps(PLObjectBase*, int32_t, RValue* out) { return Real(out, 0.0); }
// Accepts and drops the value, so an assignment succeeds while the variable goes on reading 0.
bool SetTransitionSteps(PLObjectBase*, int32_t, const RValue*) { return true; }

bool GetScore(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_Status.score); }
bool SetScore(PLObjectBase*, int32_t, const RValue* value) {
    g_Status.score = BuiltinVariable_ReadRounded(value);
    return true;
}

bool GetLives(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_Status.lives); }
// The event fires only on the step from above 0 to below 1: going from 3 to 0 fires it, going on
// from 0 to -1 does not.
bool SetLives(PLObjectBase*, int32_t, const RValue* value) {
    const int32_t before = g_Status.lives;
    g_Status.lives = BuiltinVariable_ReadRounded(value);
    // The new count is stored before the event runs, so handlers that read lives see it and
    // handlers that assign lives are not overwritten afterwards.
    if (before > 0 && g_Status.lives < 1) Event_PerformAll(kEventOther, kOtherNoMoreLives);
    return true;
}

bool GetHealth(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_Status.health); }
// Health keeps its fraction, unlike score and lives. Going from 10 to 0.4 raises no event, while
// going from 0.4 to 0 does; as with lives, the new value is in place before handlers run.
bool SetHealth(PLObjectBase*, int32_t, const RValue* value) {
    const double before = g_Status.health;
    g_Status.health = BuiltinVariable_ReadReal(value);
    if (before > 0 && g_Status.health <= 0) Event_PerformAll(kEventOther, kOtherNoMoreHealth);
    return true;
}

// ---- Game identity and folders ---------------------------------------------------------------------

bool GetGameId(PLObjectBase*, int32_t, RValue* out) {
    // The id passes through a signed 32-bit conversion, so an id of 0x80000000 or more reads as a
    // negative number.
    return Real(out, static_cast<int32_t>(GameHeader_GetGameId()));
}
// A missing name reads as the empty text, so a script gets a string either way; the project name
// below does the same.
bool GetGameDisplayName(PLObjectBase*, int32_t, RValue* out) {
    const char* name = GameHeader_GetDisplayName();
    RValue_SetString(out, name ? name : "");
    return true;
}
bool GetGameProjectName(PLObjectBase*, int32_t, RValue* out) {
    const char* name = GameHeader_GetGameName();
    RValue_SetString(out, name ? name : "");
    return true;
}
// This and the three folder variables below go through RValue_SetDirectoryString rather than
// RValue_SetString, so a change to how folder texts are handed out belongs in that one function.
bool GetGameSaveId(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetDirectoryString(out, GetSavePrePend().c_str());
    return true;
}
bool GetWorkingDirectory(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetDirectoryString(out, g_WorkingDirectory.c_str());
    return true;
}
bool GetTempDirectory(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetDirectoryString(out, Paths_GetTempDirectory().c_str());
    return true;
}
// Comes from the executable's path, whereas working_directory comes from the path of the game
// file; the two can differ.
bool GetProgramDirectory(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetDirectoryString(out, ExtractFilePath(GetExecutablePath(), true).c_str());
    return true;
}

// ---- Instance counting and room geometry -----------------------------------------------------------

bool GetInstanceCount(PLObjectBase*, int32_t, RValue* out) {
    // Without a current room the count reads -1, which tells that case apart from a room with no
    // active instances (0).
    return Real(out, Room_GetCurrent() ? InstanceList_Count(InstanceListKind::RoomActive) : -1);
}
// The one accessor here that uses its array index: the script's index picks the position in the
// instance list.
bool GetInstanceId(PLObjectBase*, int32_t arrayIndex, RValue* out) { return Real(out, Instance_IdAt(arrayIndex)); }

bool GetRoomWidth(PLObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Room_GetCurrent();
    return Real(out, room ? room->width : -1);
}
// Without a current room the assignment is silently dropped and still counts as a success. Height,
// caption and persistence behave the same way.
bool SetRoomWidth(PLObjectBase*, int32_t, const RValue* value) {
    if (CRoom* room = Room_GetCurrent()) room->width = BuiltinVariable_ReadRounded(value);
    return true;
}
bool GetRoomHeight(PLObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Room_GetCurrent();
    return Real(out, room ? room->height : -1);
}
bool SetRoomHeight(PLObjectBase*, int32_t, const RValue* value) {
    if (CRoom* room = Room_GetCurrent()) room->height = BuiltinVariable_ReadRounded(value);
    return true;
}

bool GetRoomCaption(PLObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Room_GetCurrent();
    RValue_SetString(out, room ? room->caption.c_str() : "");
    return true;
}
// A value that is not a string empties the caption, unlike the score, lives and health captions,
// which ignore such a value.
bool SetRoomCaption(PLObjectBase*, int32_t, const RValue* value) {
    CRoom* room = Room_GetCurrent();
    if (!room) return true;
    const char* text = StringText(value);
    room->caption = text ? text : "";
    return true;
}

// Version-2 games run at the game speed; older ones at the room's speed.
bool GetRoomSpeed(PLObjectBase*, int32_t, RValue* out) {
    if (GameHeader_IsVersionTwoMode()) return Real(out, GameSpeed_GetFPS());
    const CRoom* room = Room_GetCurrent();
    return Real(out, room ? room->speed : -1);
}
bool SetRoomSpeed(PLObjectBase*, int32_t, const RValue* value) {
    const double speed = BuiltinVariable_ReadReal(value);
    // Only the test uses the rounded speed, so 0.4 is refused because it rounds to 0. The check
    // comes before either store, so a refused speed leaves the current one as it was.
    if (BuiltinVariable_RoundReal(speed) < 1) {
        Error_Runtime("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (GameHeader_IsVersionTwoMode()) {
        // The game speed receives the unrounded value, while a room keeps whole numbers: 29.7
        // stays 29.7 here but becomes 29 in an older game's room.
        GameSpeed_Set(speed, Timing_Time());
    } else if (CRoom* room = Room_GetCurrent()) {
        room->speed = Real_TruncateToInt32(speed);
    }
    return true;
}

// Three results are possible: 1 or 0 for the current room, and -1 when there is none.
bool GetRoomPersistent(PLObjectBase*, int32_t, RValue* out) {
    const CRoom* room = Room_GetCurrent();
    return Real(out, room ? (room->persistent ? 1 : 0) : -1);
}
bool SetRoomPersistent(PLObjectBase*, int32_t, const RValue* value) {
    if (CRoom* room = Room_GetCurrent()) room->persistent = BuiltinVariable_ReadRoundsToOneOrMore(value);
    return true;
}

// ---- Input -----------------------------------------------------------------------------------------

bool GetMouseX(PLObjectBase*, int32_t, RValue* out) { return Real(out, Window_DeviceMouseX(0)); }
bool GetMouseY(PLObjectBase*, int32_t, RValue* out) { return Real(out, Window_DeviceMouseY(0)); }
bool GetMouseButton(PLObjectBase*, int32_t, RValue* out) { return Real(out, IO_GetMouseButton(0)); }
// Writes straight into the input state, so a script can change or clear the button that later
// reads see. Device 0 is used for all the mouse variables here.
bool SetMouseButton(PLObjectBase*, int32_t, const RValue* value) {
    IO_SetMouseButton(BuiltinVariable_ReadRounded(value), 0);
    return true;
}
bool GetMouseLastButton(PLObjectBase*, int32_t, RValue* out) { return Real(out, IO_GetMouseLastButton(0)); }
bool SetMouseLastButton(PLObjectBase*, int32_t, const RValue* value) {
    IO_SetMouseLastButton(BuiltinVariable_ReadRounded(value), 0);
    return true;
}
bool GetKeyboardKey(PLObjectBase*, int32_t, RValue* out) { return Real(out, IO_GetKeyboardKey()); }
bool SetKeyboardKey(PLObjectBase*, int32_t, const RValue* value) {
    IO_SetKeyboardKey(BuiltinVariable_ReadRounded(value));
    return true;
}
bool GetKeyboardLastKey(PLObjectBase*, int32_t, RValue* out) { return Real(out, IO_GetKeyboardLastKey()); }
bool SetKeyboardLastKey(PLObjectBase*, int32_t, const RValue* value) {
    IO_SetKeyboardLastKey(BuiltinVariable_ReadRounded(value));
    return true;
}

// The last character as UTF-8 (one code point; none reads as the empty text).
bool GetKeyboardLastChar(PLObjectBase*, int32_t, RValue* out) {
    // A code point takes at most 4 bytes in UTF-8, so the zero-filled buffer always keeps a
    // terminator: U+00E9 becomes C3 A9 followed by zeros.
    char text[8] = {};
    if (const uint32_t code = IO_GetKeyboardLastChar()) {
        // Utf8_Encode takes the address of a pointer, which an array name cannot provide, hence
        // the separate cursor.
        char* cursor = text;
        Utf8_Encode(&cursor, code);
    }
    RValue_SetString(out, text);
    return true;
}
// Only the first byte of the text is kept.
bool SetKeyboardLastChar(PLObjectBase*, int32_t, const RValue* value) {
    // The cast to unsigned char keeps bytes from 0x80 up from turning negative. An empty text
    // stores 0, which reads back as the empty text; values that are not strings change nothing.
    if (const char* text = StringText(value)) IO_SetKeyboardLastChar(static_cast<unsigned char>(text[0]));
    return true;
}
bool GetKeyboardString(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetString(out, IO_GetKeyboardString().c_str());
    return true;
}
// StringText gives null for a value that is not a string, and that null is passed on, so
// IO_SetKeyboardString has to cope with it.
bool SetKeyboardString(PLObjectBase*, int32_t, const RValue* value) {
    IO_SetKeyboardString(StringText(value));
    return true;
}

// ---- Cursor and status display ---------------------------------------------------------------------

bool GetCursorSprite(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_Status.cursorSprite); }
bool SetCursorSprite(PLObjectBase*, int32_t, const RValue* value) {
    g_Status.cursorSprite = BuiltinVariable_ReadRounded(value);
    return true;
}

bool GetShowScore(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_Status.showScore ? 1 : 0); }
bool SetShowScore(PLObjectBase*, int32_t, const RValue* value) {
    g_Status.showScore = BuiltinVariable_ReadRoundsToOneOrMore(value);
    // Set by every assignment, even one that turns the display off, so that a script's explicit
    // choice can be told from the default. Lives and health have no such mark.
    g_Status.scoreDisplaySet = true;
    return true;
}
bool GetShowLives(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_Status.showLives ? 1 : 0); }
bool SetShowLives(PLObjectBase*, int32_t, const RValue* value) {
    g_Status.showLives = BuiltinVariable_ReadRoundsToOneOrMore(value);
    return true;
}
bool GetShowHealth(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_Status.showHealth ? 1 : 0); }
bool SetShowHealth(PLObjectBase*, int32_t, const RValue* value) {
    g_Status.showHealth = BuiltinVariable_ReadRoundsToOneOrMore(value);
    return true;
}

// A caption shares the string's record; values of other kinds leave it as it is.
template <GameCaption kWhich>
bool GetCaption(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetStringFromRecord(out, Game_GetCaption(kWhich));
    return true;
}
template <GameCaption kWhich>
bool SetCaption(PLObjectBase*, int32_t, const RValue* value) {
    // The record is only borrowed from the value; Game_SetCaption takes a reference of its own, so
    // the caption outlives the script's value.
    if (value->Kind() == VALUE_STRING) Game_SetCaption(kWhich, value->str);
    return true;
}

// ---- Frame rate, date and time ---------------------------------------------------------------------

bool GetFps(PLObjectBase*, int32_t, RValue* out) { return Real(out, Run_GetFps()); }
bool GetFpsReal(PLObjectBase*, int32_t, RValue* out) { return Real(out, Run_GetFpsReal()); }
// Uses the same clock that SetRoomSpeed passes to GameSpeed_Set, divided by 1000.
bool GetCurrentTime(PLObjectBase*, int32_t, RValue* out) { return Real(out, static_cast<double>(Timing_Time() / 1000)); }

// Each date variable calls this afresh, so a script that reads several of them in a row can see
// the clock move on between two reads.
std::tm Calendar() {
    std::tm now{};
    if (g_DateSource) {
        // A source that fails may have filled part of the record, so it is cleared again. The
        // variables then read year 1900, month 1 and day 0.
        if (!g_DateSource(&now)) now = std::tm{};
    } else {
        Date_NowTm(&now);
    }
    return now;
}
// tm_year counts from 1900, so 124 reads as 2024.
bool GetCurrentYear(PLObjectBase*, int32_t, RValue* out) { return Real(out, Calendar().tm_year + 1900); }
// tm_mon counts from 0, so January reads as 1. The weekday below is passed on unchanged, with
// Sunday as 0.
bool GetCurrentMonth(PLObjectBase*, int32_t, RValue* out) { return Real(out, Calendar().tm_mon + 1); }
bool GetCurrentDay(PLObjectBase*, int32_t, RValue* out) { return Real(out, Calendar().tm_mday); }
bool GetCurrentWeekday(PLObjectBase*, int32_t, RValue* out) { return Real(out, Calendar().tm_wday); }
bool GetCurrentHour(PLObjectBase*, int32_t, RValue* out) { return Real(out, Calendar().tm_hour); }
bool GetCurrentMinute(PLObjectBase*, int32_t, RValue* out) { return Real(out, Calendar().tm_min); }
bool GetCurrentSecond(PLObjectBase*, int32_t, RValue* out) { return Real(out, Calendar().tm_sec); }

// ---- Event, error, surface and font ----------------------------------------------------------------

bool GetEventType(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_CurrentEventType); }
bool GetEventNumber(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_CurrentEventSubtype); }
bool GetEventObject(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_CurrentObjectIndex); }
// Handlers are compiled code without action lists: the dispatcher keeps no action index, so it is 0.
bool GetEventAction(PLObjectBase*, int32_t, RValue* out) { return Real(out, 0.0); }

bool GetErrorOccurred(PLObjectBase*, int32_t, RValue* out) { return Real(out, Error_GetOccurred() ? 1 : 0); }
bool SetErrorOccurred(PLObjectBase*, int32_t, const RValue* value) {
    // The real value is compared with 0.5 without being rounded first: 0.5 sets the mark, 0.49
    // clears it.
    Error_SetOccurred(BuiltinVariable_ReadReal(value) >= 0.5);
    return true;
}
bool GetErrorLast(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetStringFromRecord(out, Error_GetLastErrorRecord());
    return true;
}
bool SetErrorLast(PLObjectBase*, int32_t, const RValue* value) {
    // As with the captions, the string's record itself is handed over instead of a copied text,
    // and values of other kinds are ignored.
    if (value->Kind() == VALUE_STRING) Error_SetLastErrorRecord(value->str);
    return true;
}

// Null until Game_SetApplicationSurfaceReader installs a reader, which lets this code ask for the
// surface without depending on the drawing code.
int32_t (*g_applicationSurfaceReader)() = nullptr;

// The application surface's id; -1 while there is none (and without a draw pass).
bool GetApplicationSurface(PLObjectBase*, int32_t, RValue* out) {
    const int32_t id = g_applicationSurfaceReader ? g_applicationSurfaceReader() : -1;
    // Any negative id is turned into exactly -1, so scripts have a single value to test for.
    return Real(out, id >= 0 ? id : -1.0);
}

bool GetFontTexturePageSize(PLObjectBase*, int32_t, RValue* out) { return Real(out, g_Status.fontTexturePageSize); }
bool SetFontTexturePageSize(PLObjectBase*, int32_t, const RValue* value) {
    // Uses the argument reader on the value as if it were the first of an argument list, not the
    // rounding reader that the other whole-number setters use.
    g_Status.fontTexturePageSize = Arg_GetInt32(value, 0);
    return true;
}
// Exists for its initialiser, which runs during static initialisation and gives the font
// rasteriser a way to read the page size. The comma expression supplies the bool. The rasteriser
// gets a function instead of a number, so a later assignment to the variable is seen the next time
// it asks.
[[maybe_unused]] const bool s_fontPageSizeInstalled =
    (FontRaster_SetPageSizeReader([] { return g_Status.fontTexturePageSize; }), true);

} // namespace

// Passing null removes the reader, after which application_surface reads -1 again.
void Game_SetApplicationSurfaceReader(int32_t (*reader)()) { g_applicationSurfaceReader = reader; }

GameStatus& Game_Status() {
    return g_Status;
}

// The returned pointer is borrowed: the count is not raised, so a caller that keeps the record
// must add its own reference.
RefString* Game_GetCaption(GameCaption which) {
    return g_Captions[static_cast<int>(which)];
}

// The slot takes its own reference and the caller keeps the one it had. A null record empties the
// slot.
void Game_SetCaption(GameCaption which, RefString* record) {
    RefString*& slot = g_Captions[static_cast<int>(which)];
    // The new reference first: the record may be the one held now.
    if (record) ++record->count;
    // Setting the record already held, with a count of 1, goes to 2 and back to 1; releasing first
    // would bring it to 0 while it is still wanted. The slot is rewritten before the release, so
    // it never points at a record that is already gone.
    RefString* previous = slot;
    slot = record;
    RefString_Release(previous);
}

// The first path wins: later calls do nothing until Variable_BuiltIn_ForgetWorkingDirectory. A
// null path is ignored without using up that first call.
void Variable_BuiltIn_SetWorkingDirectory(const char* gameFilePath) {
    if (!gameFilePath || g_WorkingDirectoryKnown) return;
    g_WorkingDirectoryKnown = true;
    const char* separator = std::strrchr(gameFilePath, '/');
    // A backslash is looked for only when the path has no forward slash at all.
    if (!separator) separator = std::strrchr(gameFilePath, '\\');
    // The separator is kept: "games/demo/data.bin" gives "games/demo/". A bare file name gives an
    // empty folder, which still counts as known but is not logged.
    g_WorkingDirectory = separator ? std::string(gameFilePath, separator + 1) : std::string();
    if (g_WorkingDirectory.empty()) return;
    const std::string rule(73, '#');
    DebugConsole->Output("%s\n", rule.c_str());
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_WorkingDirectory.c_str());
    DebugConsole->Output("%s\n", rule.c_str());
}

// The pointer belongs to the stored string, so it must not be kept across a call that sets or
// forgets the directory.
const char* Variable_BuiltIn_GetWorkingDirectory() {
    return g_WorkingDirectory.c_str();
}

// Clears the flag along with the text; with the flag left on, the next game file's path would be
// ignored.
void Variable_BuiltIn_ForgetWorkingDirectory() {
    g_WorkingDirectory.clear();
    g_WorkingDirectoryKnown = false;
}

// Null goes back to the system's clock. The change shows at the next read, because no date is
// cached.
void Variable_Game_SetDateSource(GameDateSource source) {
    g_DateSource = source;
}

// Each name is the one scripts use. A null third argument marks a variable that has no setter
// here. The accessors are private to this file, so a new variable needs a line in this list to be
// reachable.
void Variable_Game_Register() {
    Variable_BuiltIn_Add("room", GetRoom, SetRoom);
    Variable_BuiltIn_Add("room_first", GetRoomFirst, nullptr);
    Variable_BuiltIn_Add("room_last", GetRoomLast, nullptr);
    Variable_BuiltIn_Add("transition_kind", GetTransitionKind, SetTransitionKind);
    Variable_BuiltIn_Add("transition_steps", GetTransitionSteps, SetTransitionSteps);
    Variable_BuiltIn_Add("score", GetScore, SetScore);
    Variable_BuiltIn_Add("lives", GetLives, SetLives);
    Variable_BuiltIn_Add("health", GetHealth, SetHealth);
    Variable_BuiltIn_Add("game_id", GetGameId, nullptr);
    Variable_BuiltIn_Add("game_display_name", GetGameDisplayName, nullptr);
    Variable_BuiltIn_Add("game_project_name", GetGameProjectName, nullptr);
    Variable_BuiltIn_Add("game_save_id", GetGameSaveId, nullptr);
    Variable_BuiltIn_Add("working_directory", GetWorkingDirectory, nullptr);
    Variable_BuiltIn_Add("temp_directory", GetTempDirectory, nullptr);
    Variable_BuiltIn_Add("program_directory", GetProgramDirectory, nullptr);
    Variable_BuiltIn_Add("instance_count", GetInstanceCount, nullptr);
    Variable_BuiltIn_Add("instance_id", GetInstanceId, nullptr);
    Variable_BuiltIn_Add("room_width", GetRoomWidth, SetRoomWidth);
    Variable_BuiltIn_Add("room_height", GetRoomHeight, SetRoomHeight);
    Variable_BuiltIn_Add("room_caption", GetRoomCaption, SetRoomCaption);
    Variable_BuiltIn_Add("room_speed", GetRoomSpeed, SetRoomSpeed);
    Variable_BuiltIn_Add("room_persistent", GetRoomPersistent, SetRoomPersistent);

    // The view variables have a module of their own; calling it here means that one call to this
    // function registers them too.
    Variable_RoomView_Register();

    Variable_BuiltIn_Add("mouse_x", GetMouseX, nullptr);
    Variable_BuiltIn_Add("mouse_y", GetMouseY, nullptr);
    Variable_BuiltIn_Add("mouse_button", GetMouseButton, SetMouseButton);
    Variable_BuiltIn_Add("mouse_lastbutton", GetMouseLastButton, SetMouseLastButton);
    Variable_BuiltIn_Add("keyboard_key", GetKeyboardKey, SetKeyboardKey);
    Variable_BuiltIn_Add("keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey);
    Variable_BuiltIn_Add("keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar);
    Variable_BuiltIn_Add("keyboard_string", GetKeyboardString, SetKeyboardString);
    Variable_BuiltIn_Add("cursor_sprite", GetCursorSprite, SetCursorSprite);
    Variable_BuiltIn_Add("show_score", GetShowScore, SetShowScore);
    Variable_BuiltIn_Add("show_lives", GetShowLives, SetShowLives);
    Variable_BuiltIn_Add("show_health", GetShowHealth, SetShowHealth);
    // An accessor is not told which variable it serves, so each caption gets its own instantiation
    // of the two templates.
    Variable_BuiltIn_Add("caption_score", GetCaption<GameCaption::Score>, SetCaption<GameCaption::Score>);
    Variable_BuiltIn_Add("caption_lives", GetCaption<GameCaption::Lives>, SetCaption<GameCaption::Lives>);
    Variable_BuiltIn_Add("caption_health", GetCaption<GameCaption::Health>, SetCaption<GameCaption::Health>);
    Variable_BuiltIn_Add("fps", GetFps, nullptr);
    Variable_BuiltIn_Add("fps_real", GetFpsReal, nullptr);
    Variable_BuiltIn_Add("current_time", GetCurrentTime, nullptr);
    Variable_BuiltIn_Add("current_year", GetCurrentYear, nullptr);
    Variable_BuiltIn_Add("current_month", GetCurrentMonth, nullptr);
    Variable_BuiltIn_Add("current_day", GetCurrentDay, nullptr);
    Variable_BuiltIn_Add("current_weekday", GetCurrentWeekday, nullptr);
    Variable_BuiltIn_Add("current_hour", GetCurrentHour, nullptr);
    Variable_BuiltIn_Add("current_minute", GetCurrentMinute, nullptr);
    Variable_BuiltIn_Add("current_second", GetCurrentSecond, nullptr);
    Variable_BuiltIn_Add("event_type", GetEventType, nullptr);
    Variable_BuiltIn_Add("event_number", GetEventNumber, nullptr);
    Variable_BuiltIn_Add("event_object", GetEventObject, nullptr);
    Variable_BuiltIn_Add("event_action", GetEventAction, nullptr);
    Variable_BuiltIn_Add("error_occurred", GetErrorOccurred, SetErrorOccurred);
    Variable_BuiltIn_Add("error_last", GetErrorLast, SetErrorLast);
    Variable_BuiltIn_Add("application_surface", GetApplicationSurface, nullptr);
    Variable_BuiltIn_Add("font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize);
}
