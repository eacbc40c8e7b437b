// What the code editor's benchmarks share: M-ORB's game started silently with every engine family (as
// the program starts it), the spare room made current (its Screen created), an obj_ide_editor_code
// made with the engine's instance creation and activated (Init), a page of the program replaced, and
// one step of the editor: the frame's input update, the frame's keyboard state written as a playback
// frame writes it, and the editor's Update.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/app/view_mapping.h"
#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/instance.h"
#include "engine/core/method_value.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/world/instance_commands.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/room.h"
#include "game/editor/code_source.h"
#include "game/editor/editor_names.h"
#include "game/game_start.h"
#include "game/lang/lang_names.h"

namespace editorbench {

inline constexpr int32_t kEditorObject = 2;

inline PLObjectBase* Global() { return Variable_GetGlobalObject(); }

// A built-in called by name with the global object as self.
inline ScriptValue CallBuiltin(const char* name, std::initializer_list<ScriptValue> args) {
    int32_t id = -1;
    ScriptValue out;
    if (!Code_Function_Find(name, &id) || id < 0) return out;
    std::vector<RValue*> pointers;
    for (const ScriptValue& a : args) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    Builtin_CallByIndex(Global(), Global(), out.Raw(), static_cast<int>(pointers.size()), id,
                        pointers.empty() ? nullptr : pointers.data());
    return out;
}

// Calls the method value an editor field holds, with the editor as self; nothing when it holds none.
inline void CallEditorMethod(PLObjectBase* editor, const NameIdRef& method) {
    const ScriptValue value = ScriptEntry::Get(editor, method.id);
    if (value.Kind() != VALUE_OBJECT || !value.Obj() || value.Obj()->objectType != OBJECT_TYPE_METHOD) return;
    ScriptValue out;
    Method_Call(editor, editor, out.Raw(), 0, &value.Raw(), nullptr);
}

// Starts the game and makes the editor (once per program); null when the game did not start.
inline PLObjectBase* StartEditor(std::string* error) {
    static DummyConsole silent;
    static std::string why;
    static PLObjectBase* const editor = []() -> PLObjectBase* {
        DebugConsole = &silent;
        ErrorConsole = &silent;
        ReleaseConsole = &silent;
        static ViewFrame frame;
        frame.clientWidth = frame.clientHeight = frame.baseWidth = frame.baseHeight = 128;
        frame.backBufferWidth = frame.backBufferHeight = 128;
        Window_SetViewFrameForTest(&frame);
        if (!Game_StartFileWithEngine(MORB_DATA_FILE, &why)) return nullptr;
        const int32_t room = Room_Find("room_spare");
        if (room < 0) {
            why = "the game has no spare room";
            return nullptr;
        }
        ObjectLists_Rebuild();
        Room_Start(room, true);
        PLObjectBase* made = Command_InstanceCreateDepth(kEditorObject, 0, 0, 0);
        if (!made) {
            why = "no editor was made";
            return nullptr;
        }
        CallEditorMethod(made, lang::v_Init);
        IO_ResetState();
        IO_Update();
        return made;
    }();
    if (!editor && error) *error = why;
    return editor;
}

// Page `tab` of the program takes these lines, in place, with one token array per line, and the
// program is rescanned; the caret goes to (x, y) with no selection.
inline void SetPage(PLObjectBase* editor, int tab, const std::vector<std::string>& lines, double x, double y) {
    ScriptValue page = ScriptValue::Copy(*RValue_ArrayIndex(
        &ScriptEntry::Global(editor::v_gSOURCE_TEXT_ARRAY).Raw(), tab));
    ScriptValue tokens = ScriptValue::Copy(*RValue_ArrayIndex(
        &ScriptEntry::Global(editor::v_gSOURCE_TOKENS_ARRAY).Raw(), tab));
    const int n = static_cast<int>(lines.size());
    CallBuiltin("array_resize", {page, n});
    CallBuiltin("array_resize", {tokens, n});
    for (int i = 0; i < n; ++i) {
        const ScriptValue line(lines[static_cast<size_t>(i)].c_str());
        Array_SetValue(&page.Raw(), &line.Raw(), editor, i);
    }
    ScriptValue out;
    editor::twc_Script_PageUpdateTokens(editor, editor, out.Raw(), 0, nullptr);
    const ScriptValue cursor = ScriptEntry::Get(editor, editor::v_cursor.id);
    if (PLObjectBase* c = cursor.Obj()) {
        for (const NameIdRef* f : {&editor::v_x, &editor::v_sx}) ScriptEntry::Set(c, f->id, x);
        for (const NameIdRef* f : {&editor::v_y, &editor::v_sy}) ScriptEntry::Set(c, f->id, y);
    }
}

// One frame's keyboard for the editor: the input update, then the keys and the typed character as a
// playback frame gives them (key `down` goes down with `character`, key `up` comes up; -1 for none).
inline void KeyboardStep(int down, int up, uint32_t character) {
    IO_Update();
    InputFrameState& frame = IO_FrameState();
    std::memset(frame.held, 0, sizeof frame.held);
    std::memset(frame.pressed, 0, sizeof frame.pressed);
    std::memset(frame.released, 0, sizeof frame.released);
    if (up >= 0) frame.released[up] = 1;
    if (down >= 0) frame.held[down] = frame.pressed[down] = 1;
    frame.currentKey = down >= 0 ? down : 0;
    if (down >= 0) frame.lastKey = down;
    frame.lastChar = static_cast<int32_t>(character);
}

// The virtual key of a printable ASCII character on a US keyboard (letters and digits; others share
// one key, which no editor command uses).
inline int KeyOf(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    if (c == ' ') return 32;
    return 226;
}

} // namespace editorbench
