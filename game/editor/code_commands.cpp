#include "game/editor/code_commands.h"

#include <cmath>

#include "engine/core/instance_selection.h"
#include "game/editor/code_clipboard.h"
#include "game/editor/code_editing.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

constexpr const char* kScript = "editor_code_move";

// The IDE object whose bars frame the text area, and its bars' heights when it is not there.
constexpr int32_t kIdeHudObject = 11;
constexpr double kDefaultTop = 8, kDefaultBottom = 7;

// Key codes (virtual-key codes) and the left mouse button.
constexpr int kKeyBackspace = 8, kKeyEnter = 13, kKeyControl = 17, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39,
              kKeyDown = 40, kKeyDelete = 46, kKeyC = 67, kKeyN = 78, kKeyO = 79, kKeyS = 83, kKeyV = 86,
              kKeyY = 89, kKeyZ = 90;
constexpr int kMouseLeft = 1;

ScriptValue Builtin(const ScriptEntry& s, const lang::BuiltinRef& builtin, std::initializer_list<ScriptValue> args) {
    return lang::Builtin(s, kScript, builtin, args);
}

// A field of the IDE object (its bar heights), or the fallback when no IDE object exists.
double IdeField(const NameIdRef& field, double fallback) {
    PLObjectBase* hud = Instance_FindFirst(nullptr, nullptr, kIdeHudObject);
    return hud ? ScriptEntry::Get(hud, field.id).Real() : fallback;
}

double MouseY(const ScriptEntry& s) { return Builtin(s, lang::b_device_mouse_y, {0}).Real(); }

// The left button held inside the text area places the caret under the mouse.
void PlaceWithMouse(const ScriptEntry& s, const CodeEdit& e) {
    if (!lang::Truth(Builtin(s, lang::b_device_mouse_check_button, {0, kMouseLeft}))) return;
    if (!(MouseY(s) > IdeField(v_top, kDefaultTop))) return;
    if (!(MouseY(s) < ScreenWidth() - IdeField(v_bottom, kDefaultBottom))) return;
    ScriptEntry::SetField(e.cursor, v_blinking, ScriptValue(0));
    const double mouseX = Builtin(s, lang::b_device_mouse_x, {0}).Real();
    const double column = std::floor((mouseX - s.Self(v_x).Real()) / s.Self(v_wSep).Real());
    e.SetX(ScriptValue(column));
    const double mouseY = MouseY(s);
    const double row = std::floor((mouseY - s.Self(v_y).Real()) / s.Self(v_hSep).Real());
    e.SetY(lang::Add(ScriptValue(row), s.Self(v_yScroll)));
    e.CursorCall(v_Clamp, {e.page});
}

// Up and Down: the caret moves a row, and with Ctrl the view scrolls the same way.
void MoveRow(const ScriptEntry& s, const CodeEdit& e, double step, double ctrl) {
    e.CursorCall(v_Move, {e.page, 0, step});
    s.SetSelf(v_yScroll, lang::Add(s.Self(v_yScroll), ScriptValue(step * ctrl)));
}

// The command of the key, with the step's Ctrl flag; false when the key is not in the table.
bool RunCommand(const ScriptEntry& s, const CodeEdit& e, int key, bool ctrl) {
    switch (key) {
    case kKeyLeft:
        if (ctrl) e.CursorCall(v_Jump, {e.page, e.tokens, -1});
        else e.CursorCall(v_Move, {e.page, -1, 0});
        return true;
    case kKeyRight:
        if (ctrl) e.CursorCall(v_Jump, {e.page, e.tokens, 1});
        else e.CursorCall(v_Move, {e.page, 1, 0});
        return true;
    case kKeyUp: MoveRow(s, e, -1, ctrl ? 1 : 0); return true;
    case kKeyDown: MoveRow(s, e, 1, ctrl ? 1 : 0); return true;
    case kKeyBackspace: EditBackspace(e); return true;
    case kKeyDelete: EditDelete(e); return true;
    case kKeyEnter: EditEnter(e); return true;
    default: break;
    }
    if (!ctrl) return false;
    switch (key) {
    case kKeyC: ClipboardCopy(e); return true;
    case kKeyV: ClipboardPaste(e); return true;
    case kKeyZ:
    case kKeyY: SwallowLetter(e); return true;
    case kKeyN: ProgramNew(e); return true;
    case kKeyS: ProgramExport(e); return true;
    case kKeyO: ProgramImport(e); return true;
    default: return false;
    }
}

// The table's keys in its order; the first equal to the step's key (with the value comparison) names
// the command.
constexpr int kCommandKeys[] = {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyBackspace, kKeyDelete, kKeyEnter,
                                kKeyC,    kKeyV,     kKeyZ,  kKeyY,    kKeyN,         kKeyS,      kKeyO};

} // namespace

LANG_SCRIPT(twc_Script_editor_code_move) {
    ScriptEntry s("twc_Script_editor_code_move", self, other, result, argc, args);
    const CodeEdit e(s);
    e.CursorCall(v_Animate, {});
    const bool ctrl = lang::Truth(Builtin(s, lang::b_keyboard_check, {kKeyControl}));

    PlaceWithMouse(s, e);
    if (lang::Truth(Builtin(s, lang::b_device_mouse_check_button_pressed, {0, kMouseLeft}))) e.SelectReset();

    const ScriptValue typer = s.Self(v_typer);
    if (!lang::Truth(ScriptEntry::Field(typer, v_press))) return s.Return();
    const ScriptValue key = ScriptEntry::Field(typer, v_key);
    for (int code : kCommandKeys) {
        if (lang::Equal(key, ScriptValue(code))) {
            RunCommand(s, e, code, ctrl);
            break;
        }
    }
    return s.Return();
}

} // namespace editor
