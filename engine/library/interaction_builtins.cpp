/*
 * Implements the script functions for splash settings, dialogs, the drawn high-score table,
 * keyboard and mouse, and enters them by name in the function table. A built-in reads its
 * arguments, passes the work to the dialog, input or file modules and, where it has an answer,
 * writes it into result. Modal dialogs block inside a ModalDialogFrame and are followed by
 * IO_Clear, while asynchronous ones only queue a request and return its id, the answer coming
 * later as a dialog event. The splash setters and the show_ functions share one settings record,
 * which other modules read through Interaction_GetSplashSettings. Interaction_RegisterFunctions
 * consults the game header, so the header must be loaded before it runs.
 */
#include "engine/library/interaction_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "engine/base/debug_console.h"
#include "engine/base/hash_newlines.h"
#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"
#include "engine/input/input_clear.h"
#include "engine/input/input_state.h"
#include "engine/input/mouse_buttons.h"
#include "engine/library/file_dialogs.h"
#include "engine/library/gesture_builtins.h"
#include "engine/library/hiscore.h"
#include "engine/library/input_query.h"
#include "engine/net/debugger_link.h"
#include "engine/net/debugger_service_thread.h"
#include "engine/platform/dialog_caption.h"
#include "engine/platform/game_message_box.h"
#include "engine/platform/keyboard_direct.h"
#include "engine/platform/window_messages.h"
#include "engine/render/text.h"
#include "engine/storage/save_area.h"

namespace {

// Written by the splash_set_ and show_ built-ins and handed out read-only by
// Interaction_GetSplashSettings. The values persist from call to call.
SplashSettings g_Splash;
bool g_MouseDoubleClickEnabled = false; // stored for device_mouse_dbclick_enable; nothing reads it

// Gives a built-in the signature the function table stores. The two object parameters stay unnamed
// because no function here uses them, and the rest are marked so that a body may ignore them
// without a warning.
#define DOREVU_BUILTIN(name)                                                                               \
    void name([[maybe_unused]] RValue& result, PLObjectBase*, PLObjectBase*, [[maybe_unused]] int argc,        \
              [[maybe_unused]] RValue* args)

// A value's text form with the dialogs' newline rule applied, in a block from the memory manager.
class DialogText {
public:
    // The block starts at 16 bytes. RValue_ToText gets the addresses of both the block pointer and
    // the capacity, so it can put a larger block in place for a long text. The newline rule must
    // run last, on m_start as it stands then, since position or an earlier copy of the pointer may
    // be stale.
    explicit DialogText(const RValue* value)
        : m_start(static_cast<char*>(MemoryManager_Alloc(kInitialSize, __FILE__, __LINE__, true))),
          m_capacity(m_start ? kInitialSize : 0) {
        char* position = m_start;
        RValue_ToText(&position, &m_start, &m_capacity, value);
        ConvertHashNewlines(m_start);
    }
    // Frees the block m_start points to at the end, which need not be the one the constructor
    // allocated.
    ~DialogText() { MemoryManager_Free(m_start); }
    // A copy would hold the same block, and both destructors would free it.
    DialogText(const DialogText&) = delete;
    DialogText& operator=(const DialogText&) = delete;

    // The pointer is valid only while this object lives, so callers keep the DialogText in a local
    // until the dialog call returns. The asynchronous dialogs copy their texts into the request,
    // so the local may go once they have queued it.
    const char* Text() const { return m_start ? m_start : ""; }

private:
    static constexpr int32_t kInitialSize = 16;
    // Must stay declared before m_capacity: members are initialised in declaration order, and the
    // capacity's initialiser tests this pointer.
    char* m_start;
    int32_t m_capacity;
};

// While a debugger is connected, a modal dialog logs "Show modal dialog" when asked to (version-2
// games whose debugger log is active), and the debugger's service thread keeps the link answering
// for as long as the dialog is shown.
class ModalDialogFrame {
public:
    // The connection is sampled once, here. Without a debugger both constructor and destructor do
    // nothing.
    explicit ModalDialogFrame(bool logLine) : m_serviced(Debugger_IsConnected()) {
        if (!m_serviced) return;
        if (logLine && GameHeader_IsVersionTwoMode() && GameHeader_GetDebugByte() == 0)
            Debugger_LogMessage(1, "Show modal dialog");
        Debugger_StartServiceThread();
    }
    ~ModalDialogFrame() {
        if (m_serviced) Debugger_StopServiceThread();
    }
    ModalDialogFrame(const ModalDialogFrame&) = delete;
    ModalDialogFrame& operator=(const ModalDialogFrame&) = delete;

private:
    // Whether this frame started the service thread. The destructor goes by this and not by a
    // fresh connection test, so a debugger that connects or drops during the dialog cannot
    // unbalance start and stop.
    bool m_serviced;
};

// No text is passed on as a null pointer, while an empty text that was confirmed with OK is passed
// as a pointer to "", so the two reach RValue_SetString as different arguments.
void SetOptionalString(RValue& result, const std::optional<std::string>& text) {
    RValue_SetString(&result, text ? text->c_str() : nullptr);
}

// ---- Splash and media ----------------------------------------------------------------------------

DOREVU_BUILTIN(F_SplashSetCaption) { g_Splash.caption = Arg_GetString(args, 0); }
DOREVU_BUILTIN(F_SplashSetFullscreen) { g_Splash.fullScreen = Arg_GetBool(args, 0); }
DOREVU_BUILTIN(F_SplashSetBorder) { g_Splash.border = Arg_GetBool(args, 0); }
DOREVU_BUILTIN(F_SplashSetSize) {
    g_Splash.width = Arg_GetInt32(args, 0);
    g_Splash.height = Arg_GetInt32(args, 1);
}
DOREVU_BUILTIN(F_SplashSetAdapt) { g_Splash.adapt = Arg_GetBool(args, 0); }
DOREVU_BUILTIN(F_SplashSetTop) { g_Splash.top = Arg_GetBool(args, 0); }
DOREVU_BUILTIN(F_SplashSetColor) { g_Splash.colour = Arg_GetInt32(args, 0); }
DOREVU_BUILTIN(F_SplashSetMain) { g_Splash.main = Arg_GetBool(args, 0); }
DOREVU_BUILTIN(F_SplashSetScale) { g_Splash.scale = Arg_GetReal(args, 0); }
DOREVU_BUILTIN(F_SplashSetCursor) { g_Splash.cursor = Arg_GetBool(args, 0); }
DOREVU_BUILTIN(F_SplashSetInterrupt) { g_Splash.interrupt = Arg_GetBool(args, 0); }
DOREVU_BUILTIN(F_SplashSetStopKey) { g_Splash.stopKey = Arg_GetBool(args, 0); }
DOREVU_BUILTIN(F_SplashSetStopMouse) { g_Splash.stopMouse = Arg_GetBool(args, 0); }

// This platform displays no splash media; the display reports success.
bool Media_ShowImage(const char*, int32_t) { return true; }
bool Media_ShowVideo(const char*, bool) { return true; }
bool Media_ShowText(const char*, int32_t) { return true; }

DOREVU_BUILTIN(F_SplashShowVideo) {
    const char* file = Arg_GetString(args, 0);
    Media_ShowVideo(file, Arg_GetBool(args, 1));
    // Runs although nothing was displayed, so the call resets input just as the dialogs do.
    IO_Clear();
}
DOREVU_BUILTIN(F_SplashShowImage) {
    const char* file = Arg_GetString(args, 0);
    Media_ShowImage(file, Arg_GetInt32(args, 1));
    IO_Clear();
}
DOREVU_BUILTIN(F_SplashShowText) {
    const char* file = Arg_GetString(args, 0);
    Media_ShowText(file, Arg_GetInt32(args, 1));
    IO_Clear();
}

// The show_ forms set the full-screen flag and its opposite as the main flag.
void SetFullScreen(bool fullScreen) {
    // Both flags outlast the call and replace what splash_set_fullscreen and splash_set_main
    // stored: show_image with a true second argument leaves fullScreen true and main false.
    g_Splash.fullScreen = fullScreen;
    g_Splash.main = !fullScreen;
}

DOREVU_BUILTIN(F_ShowImage) {
    const char* file = Arg_GetString(args, 0);
    SetFullScreen(Arg_GetBool(args, 1));
    Media_ShowImage(file, Arg_GetInt32(args, 2));
    IO_Clear();
}
DOREVU_BUILTIN(F_ShowVideo) {
    const char* file = Arg_GetString(args, 0);
    SetFullScreen(Arg_GetBool(args, 1));
    Media_ShowVideo(file, Arg_GetBool(args, 2));
    IO_Clear();
}
DOREVU_BUILTIN(F_ShowText) {
    const char* file = Arg_GetString(args, 0);
    SetFullScreen(Arg_GetBool(args, 1));
    // The colour is kept as well, exactly as if splash_set_color had been called.
    g_Splash.colour = Arg_GetInt32(args, 2);
    Media_ShowText(file, Arg_GetInt32(args, 3));
    IO_Clear();
}

// ---- Dialogs -------------------------------------------------------------------------------------

DOREVU_BUILTIN(F_ShowMessage) {
    // Converts the value itself instead of reading a string argument, so a number is shown in its
    // text form.
    DialogText text(&args[0]);
    {
        // The inner block ends the frame as soon as the box closes, so the service thread is
        // stopped before the input state is cleared.
        const ModalDialogFrame frame(true);
        ShowMessageBox(text.Text());
    }
    IO_Clear();
}

DOREVU_BUILTIN(F_ShowQuestion) {
    DialogText text(&args[0]);
    bool yes;
    {
        const ModalDialogFrame frame(true);
        // False also comes back when no dialog could be shown, so a result of 0 does not prove
        // that the player chose No.
        yes = InputQuery_ShowQuestion(DialogCaption_Get(), text.Text());
    }
    IO_Clear();
    RValue_SetReal(&result, yes ? 1.0 : 0.0);
}

DOREVU_BUILTIN(F_ShowMessageAsync) {
    DialogText text(&args[0]);
    // No ModalDialogFrame here, because the call queues the dialog and returns without waiting.
    // Even a request answered at once, as happens without a display, reaches the script only
    // through the later dialog event carrying this id.
    const int32_t id = InputQuery_ShowMessageAsync(DialogCaption_Get(), text.Text());
    RValue_SetReal(&result, id);
    IO_Clear();
}

DOREVU_BUILTIN(F_ShowQuestionAsync) {
    DialogText text(&args[0]);
    // The event's "status" is 1 for Yes and 0 for No.
    const int32_t id = InputQuery_ShowQuestionAsync(DialogCaption_Get(), text.Text());
    RValue_SetReal(&result, id);
    IO_Clear();
}

DOREVU_BUILTIN(F_ShowError) {
    const char* text = Arg_GetString(args, 0);
    (void)Arg_GetBool(args, 1); // the abort flag has no further effect
    // The text goes in as an argument and not as the format, so a percent sign in a script's
    // message is printed as it stands.
    Error_Runtime("%s", text);
}

DOREVU_BUILTIN(F_ShowInfo) {
    DebugConsole->Output("show_info(str) not supported\n");
    IO_Clear();
}

DOREVU_BUILTIN(F_LoadInfo) {
    DebugConsole->Output("load_info(str) not supported\n");
    RValue_SetReal(&result, 0);
}

// ---- High scores ---------------------------------------------------------------------------------

// The table in ten rows from y1, (y2 - y1) / 10 apart: each name at x1, each score ending at x2, in the
// current font, colour and alignment.
DOREVU_BUILTIN(F_DrawHighscore) {
    // In 64 bits: the corners may be any integers, and their differences and sums must not overflow.
    const int64_t x1 = Arg_GetInt32(args, 0), y1 = Arg_GetInt32(args, 1);
    const int64_t x2 = Arg_GetInt32(args, 2), y2 = Arg_GetInt32(args, 3);
    // Whole-number division drops the remainder: y1 100 and y2 305 give a step of 20, so the rows
    // stand at 100, 120 and so on to 280. With y2 above y1 the step is negative and the rows run
    // upwards.
    const int64_t step = (y2 - y1) / kHighScoreEntries;
    int64_t y = y1;
    // Ranks count from 1, not 0.
    for (int rank = 1; rank <= kHighScoreEntries; ++rank, y += step) {
        Text_Draw(static_cast<float>(x1), static_cast<float>(y), HighScore_Name(rank), -1, -1);
        char score[256];
        std::snprintf(score, sizeof score, "%d", HighScore_Value(rank));
        // Measured with the same trailing arguments as the drawing call below, so that the width
        // matches what is drawn. With x2 300 and a width of 40 the score starts at 260, which
        // lines up the last digits while text is left-aligned.
        const int64_t scoreWidth = Text_StringWidth(score, -1, -1);
        Text_Draw(static_cast<float>(x2 - scoreWidth), static_cast<float>(y), score, -1, -1);
    }
}

// ---- Input dialogs -------------------------------------------------------------------------------

// The modal input dialog of get_string and get_integer; the entered text, or nothing for Cancel.
std::optional<std::string> AskForString(RValue* args) {
    // Only the default answer goes through the newline rule here; the prompt is passed on as read.
    DialogText defaultText(&args[1]);
    const char* prompt = Arg_GetString(args, 0);
    // Passes false, so no "Show modal dialog" line is logged. The frame ends on return, before the
    // callers run IO_Clear.
    const ModalDialogFrame frame(false);
    std::string entered;
    // Only Cancel gives false. Where no dialog can be shown, the default text comes back as if it
    // had been confirmed.
    if (!InputQuery_GetString(DialogCaption_Get(), prompt, defaultText.Text(), &entered)) return std::nullopt;
    return entered;
}

DOREVU_BUILTIN(F_GetString) {
    const std::optional<std::string> entered = AskForString(args);
    IO_Clear();
    SetOptionalString(result, entered);
}

DOREVU_BUILTIN(F_GetInteger) {
    const std::optional<std::string> entered = AskForString(args);
    // atof reads the leading number and keeps fractions: "2.5" gives 2.5, "12abc" gives 12 and
    // "abc" gives 0. After Cancel the result is not written and stays as the caller set it.
    if (entered) RValue_SetReal(&result, std::atof(entered->c_str()));
    IO_Clear();
}

// get_string_async and get_integer_async.
DOREVU_BUILTIN(F_GetStringAsync) {
    DialogText defaultText(&args[1]);
    const char* prompt = Arg_GetString(args, 0);
    // One function can serve both names because the dialog event carries the entry twice, as text
    // under "result" and as a number under "value".
    RValue_SetReal(&result, InputQuery_GetStringAsync(DialogCaption_Get(), prompt, defaultText.Text()));
}

DOREVU_BUILTIN(F_GetLoginAsync) {
    // User name and password skip DialogText, whose newline rule could change a '#' in them.
    const char* user = Arg_GetString(args, 0);
    const char* password = Arg_GetString(args, 1);
    RValue_SetReal(&result, InputQuery_GetLoginAsync(user, password));
}

// A chosen name is allowed (as exactly that name) for reading (open) or writing (save).
void FileDialogResult(RValue& result, const std::optional<std::string>& chosen, AllowList list) {
    // Cancel adds nothing. The two lists are separate, so a name picked in an open dialog is not
    // thereby allowed for writing.
    if (chosen) StringList_Add(list, chosen->c_str(), false);
    SetOptionalString(result, chosen);
    IO_Clear();
}

DOREVU_BUILTIN(F_GetOpenFilename) {
    const char* filter = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    // This form takes no folder or caption from the script, so both are passed as null; the _ext
    // form supplies them.
    FileDialogResult(result, File_GetOpenFilename(filter, name, nullptr, nullptr), AllowList::Read);
}

DOREVU_BUILTIN(F_GetSaveFilename) {
    const char* filter = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    FileDialogResult(result, File_GetSaveFilename(filter, name, nullptr, nullptr), AllowList::Write);
}

DOREVU_BUILTIN(F_GetOpenFilenameExt) {
    const char* filter = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    const char* folder = Arg_GetString(args, 2);
    const char* caption = Arg_GetString(args, 3);
    FileDialogResult(result, File_GetOpenFilename(filter, name, folder, caption), AllowList::Read);
}

DOREVU_BUILTIN(F_GetSaveFilenameExt) {
    const char* filter = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    const char* folder = Arg_GetString(args, 2);
    const char* caption = Arg_GetString(args, 3);
    FileDialogResult(result, File_GetSaveFilename(filter, name, folder, caption), AllowList::Write);
}

// ---- Keyboard and mouse --------------------------------------------------------------------------

// The keyboard at this moment, not the frame's state: keys and NumLock as they are now, and key events
// posted to our own window (seen, like real keys, from the next frame on).
DOREVU_BUILTIN(F_KeyboardCheckDirect) {
    RValue_SetReal(&result, Keyboard_IsDownNow(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
DOREVU_BUILTIN(F_KeyboardGetNumlock) { RValue_SetReal(&result, Keyboard_NumLockOn() ? 1.0 : 0.0); }
DOREVU_BUILTIN(F_KeyboardSetNumlock) { Keyboard_SetNumLock(Arg_GetBool(args, 0)); }
// Posts the press alone; the matching release has to come from keyboard_key_release.
DOREVU_BUILTIN(F_KeyboardKeyPress) { Keyboard_PostKey(Arg_GetInt32(args, 0), true); }
DOREVU_BUILTIN(F_KeyboardKeyRelease) { Keyboard_PostKey(Arg_GetInt32(args, 0), false); }
// This platform has no on-screen keyboard: the keyboard_virtual_* built-ins do nothing.
DOREVU_BUILTIN(F_KeyboardVirtualNothing) {}

// The key test of one kind (held, pressed or released this frame): key 0 asks whether no key is in
// that state, key 1 whether some key is.
bool KeyTest(int32_t key, bool (*state)(int)) {
    // Codes 0 and 1 are questions about the whole keyboard. The scan stops at the first key in the
    // state: with none held, key 0 gives true and key 1 false; with one held, the reverse.
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < kInputKeyCount && !any; ++k) any = state(k);
        return key == 0 ? !any : any;
    }
    return state(key);
}

DOREVU_BUILTIN(F_KeyboardCheck) { RValue_SetReal(&result, Keyboard_CheckKey(Arg_GetInt32(args, 0)) ? 1.0 : 0.0); }
DOREVU_BUILTIN(F_KeyboardCheckPressed) {
    // The pressed and released tests differ from keyboard_check only in the state function handed
    // to KeyTest, so 0 and 1 mean the same in all three.
    RValue_SetReal(&result, KeyTest(Arg_GetInt32(args, 0), IO_KeyPressed) ? 1.0 : 0.0);
}
DOREVU_BUILTIN(F_KeyboardCheckReleased) {
    RValue_SetReal(&result, KeyTest(Arg_GetInt32(args, 0), IO_KeyReleased) ? 1.0 : 0.0);
}

DOREVU_BUILTIN(F_KeyboardSetMap) { IO_SetKeyMap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
DOREVU_BUILTIN(F_KeyboardGetMap) { RValue_SetReal(&result, IO_GetKeyMap(Arg_GetInt32(args, 0))); }
DOREVU_BUILTIN(F_KeyboardUnsetMap) { IO_UnsetKeyMap(); }

// The button helpers receive result and fill it themselves, unlike the wheel functions, whose
// answer is converted here.
DOREVU_BUILTIN(F_MouseCheckButton) { IO_CheckMouseButton(result, Arg_GetInt32(args, 0), 0); }
DOREVU_BUILTIN(F_MouseCheckButtonPressed) { IO_CheckMouseButtonPressed(result, Arg_GetInt32(args, 0), 0); }
DOREVU_BUILTIN(F_MouseCheckButtonReleased) { IO_CheckMouseButtonReleased(result, Arg_GetInt32(args, 0), 0); }
DOREVU_BUILTIN(F_MouseWheelUp) { RValue_SetReal(&result, IO_WheelUp(0) ? 1.0 : 0.0); }
DOREVU_BUILTIN(F_MouseWheelDown) { RValue_SetReal(&result, IO_WheelDown(0) ? 1.0 : 0.0); }

DOREVU_BUILTIN(F_KeyboardClear) {
    // Waiting window events are taken in first. Otherwise a key event already queued before this
    // call would arrive after the clear and set the key again.
    ProcessMessages();
    IO_ClearKeyboard(Arg_GetInt32(args, 0));
}

DOREVU_BUILTIN(F_MouseClear) {
    ProcessMessages();
    const int32_t button = Arg_GetInt32(args, 0);
    // -1 stands for all buttons and clears 1, 2 and 3 in turn; another value is passed on
    // unchanged.
    if (button == -1) {
        for (int b = 1; b <= 3; ++b) IO_ClearMouse(b, 0);
    } else {
        IO_ClearMouse(button, 0);
    }
}

DOREVU_BUILTIN(F_IoClear) {
    // Pumped before clearing for the same reason as in F_KeyboardClear.
    ProcessMessages();
    IO_Clear();
}

// Registered with no arguments, so a call may pass none.
DOREVU_BUILTIN(F_DeviceMouseDbclickEnable) {
    // args[0] may be read only when an argument was passed; a call without one leaves the flag as
    // it was.
    if (argc > 0) g_MouseDoubleClickEnabled = Arg_GetBool(args, 0);
}

// Accepts the call and changes nothing.
DOREVU_BUILTIN(F_BrowserInputCapture) {}

#undef DOREVU_BUILTIN

// One row of the registration lists. The built-ins index args mostly without looking at argc, so
// argumentCount has to cover the highest index read: show_text reads args[3] and is listed with 4.
struct Entry {
    const char* name;
    BuiltinFunctionPtr function;
    int32_t argumentCount;
};

void AddAll(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) Code_Function_Add(e.name, e.function, e.argumentCount);
}

} // namespace

// Gives engine code the same test as the script's keyboard_check, including the special meaning of
// keys 0 and 1.
bool Keyboard_CheckKey(int32_t key) {
    return KeyTest(key, IO_KeyHeld);
}

// Asks for the key's present state and not the frame's, and adds no special handling of keys 0 and
// 1.
bool Keyboard_CheckDirect(int32_t key) {
    return Keyboard_IsDownNow(key);
}

// Refers to the live record, so later splash_set_ calls show through it; copy it to keep a
// snapshot.
const SplashSettings& Interaction_GetSplashSettings() {
    return g_Splash;
}

void Interaction_RegisterFunctions() {
    // Registering again puts the default caption back, dropping one set in between.
    DialogCaption_Set(kDialogCaptionDefault);
    AddAll({
        {"splash_set_caption", F_SplashSetCaption, 1},
        {"splash_set_fullscreen", F_SplashSetFullscreen, 1},
        {"splash_set_border", F_SplashSetBorder, 1},
        {"splash_set_size", F_SplashSetSize, 2},
        {"splash_set_adapt", F_SplashSetAdapt, 1},
        {"splash_set_top", F_SplashSetTop, 1},
        {"splash_set_color", F_SplashSetColor, 1},
        {"splash_set_main", F_SplashSetMain, 1},
        {"splash_set_scale", F_SplashSetScale, 1},
        {"splash_set_cursor", F_SplashSetCursor, 1},
        {"splash_set_interrupt", F_SplashSetInterrupt, 1},
        {"splash_set_stop_key", F_SplashSetStopKey, 1},
        {"splash_set_stop_mouse", F_SplashSetStopMouse, 1},
        {"splash_show_video", F_SplashShowVideo, 2},
        {"splash_show_image", F_SplashShowImage, 2},
        {"splash_show_text", F_SplashShowText, 2},
        {"show_image", F_ShowImage, 3},
        {"show_video", F_ShowVideo, 3},
        {"show_text", F_ShowText, 4},
        {"show_message", F_ShowMessage, 1},
        {"show_question", F_ShowQuestion, 1},
        {"show_message_async", F_ShowMessageAsync, 1},
        {"show_question_async", F_ShowQuestionAsync, 1},
        {"show_error", F_ShowError, 2},
        {"show_info", F_ShowInfo, 0},
        {"load_info", F_LoadInfo, 1},
        {"highscore_clear", F_HighscoreClear, 0},
        {"highscore_add", F_HighscoreAdd, 2},
        {"highscore_value", F_HighscoreValue, 1},
        {"highscore_name", F_HighscoreName, 1},
        {"draw_highscore", F_DrawHighscore, 4},
        {"get_integer", F_GetInteger, 2},
        {"get_integer_async", F_GetStringAsync, 2},
        {"get_string", F_GetString, 2},
        {"get_string_async", F_GetStringAsync, 2},
        {"get_login_async", F_GetLoginAsync, 2},
        {"get_open_filename", F_GetOpenFilename, 2},
        {"get_save_filename", F_GetSaveFilename, 2},
        {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
        {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
        {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
        {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
        {"keyboard_key_press", F_KeyboardKeyPress, 1},
        {"keyboard_key_release", F_KeyboardKeyRelease, 1},
        {"keyboard_set_map", F_KeyboardSetMap, 2},
        {"keyboard_get_map", F_KeyboardGetMap, 1},
        {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
        {"keyboard_check", F_KeyboardCheck, 1},
        {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
        {"keyboard_check_released", F_KeyboardCheckReleased, 1},
        {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
        {"mouse_check_button", F_MouseCheckButton, 1},
        {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
        {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
        {"mouse_wheel_up", F_MouseWheelUp, 0},
        {"mouse_wheel_down", F_MouseWheelDown, 0},
    });
    // In other games these names are not registered here at all. All four share one empty
    // function, which leaves the result untouched.
    if (GameHeader_IsVersionTwoMode()) {
        AddAll({
            {"keyboard_virtual_show", F_KeyboardVirtualNothing, 4},
            {"keyboard_virtual_hide", F_KeyboardVirtualNothing, 0},
            {"keyboard_virtual_status", F_KeyboardVirtualNothing, 0},
            {"keyboard_virtual_height", F_KeyboardVirtualNothing, 0},
        });
    }
    AddAll({
        {"keyboard_clear", F_KeyboardClear, 1},
        {"mouse_clear", F_MouseClear, 1},
        {"io_clear", F_IoClear, 0},
        {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
        {"browser_input_capture", F_BrowserInputCapture, 1},
    });
    if (GameHeader_IsVersionTwoMode()) Gesture_RegisterFunctions();
}
