#include "game/shell/program_runner.h"

#include <initializer_list>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "engine/core/gc.h"
#include "game/console/palette.h"
#include "game/console/screen.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/console_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/shell/shell_names.h"

namespace shell {

namespace {

constexpr int32_t kConsoleRoom = 0;

// `MOUSE` of Control, written through the object's name: every Control instance takes it, and with
// none there is nothing to write.
void SetControlMouse(double value) {
    const ScriptValue v(value);
    Variable_SetByInstanceId(editor::kControlObject, v_MOUSE.id, kNoIndex, &v.Raw());
}

// `new constructor(args...)`, as compiled code makes a struct.
ScriptValue New(const ScriptEntry& s, const NameIdRef& constructor, std::initializer_list<ScriptValue> args) {
    std::vector<ScriptValue> all{ScriptValue(constructor.id)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<RValue*> pointers;
    for (const ScriptValue& a : all)
        pointers.push_back(const_cast<RValue*>(&a.Raw()));
    ScriptValue out;
    Builtin_CallByIndex(s.SelfObject(), s.OtherObject(), out.Raw(), static_cast<int>(pointers.size()),
                        lang::f_new.id, pointers.data());
    return out;
}

// Calls a method of a struct held in a value (the machine, the compiler).
ScriptValue CallOn(const ScriptEntry& s, const ScriptValue& target, const NameIdRef& method,
                   std::initializer_list<ScriptValue> args) {
    return s.CallMethod(target, ScriptEntry::Field(target, method), args);
}

// The two console lines of a start that fails, and the way to the console room.
void FailStart(const ScriptEntry& s, const char* script, const char* reason) {
    lang::CallScript(lang::twc_Script_console_print, s, {"Error at game"});
    lang::CallScript(lang::twc_Script_console_print, s, {reason});
    lang::Builtin(s, script, lang::b_room_goto, {kConsoleRoom});
}

// Sets up the call of the closure with no arguments; false when the machine refuses it (its function
// wants arguments). A refused call leaves no frame, and then there is nothing to run: the machine's
// run would raise an engine error for the missing frame and take the game down.
bool CallClosure(const ScriptEntry& s, const ScriptValue& vm, const ScriptValue& closure) {
    CallOn(s, vm, lang::v_push, {closure});
    return lang::Truth(CallOn(s, vm, lang::v_callValue, {closure, 0}));
}

// Runs the frames set up; a runtime error of the program is reported by the machine, which empties its
// stack and frames and returns, and the game goes on.
void Run(const ScriptEntry& s, const ScriptValue& vm) {
    CallOn(s, vm, lang::v_run, {});
}

} // namespace

LANG_SCRIPT(twc_Object_obj_game_Create_0) {
    static const char* const kName = "twc_Object_obj_game_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    SetControlMouse(0);
    s.SetSelf(lang::v_compiler, New(s, lang::f_Compiler, {}));
    s.SetSelf(lang::v_vm, New(s, lang::f_VirtualMachine, {}));
    const ScriptValue compiler = s.Self(lang::v_compiler);
    s.SetSelf(v_program,
              CallOn(s, compiler, lang::v_Compile, {ScriptEntry::Global(editor::v_gSOURCE_TOKENS_ARRAY)}));
    if (s.Self(v_program).Kind() == VALUE_UNDEFINED) {
        FailStart(s, kName, "> Compile failed.");
        return s.Return();
    }
    if (ScriptEntry::Field(compiler, lang::v_updateFunction).Kind() == VALUE_UNDEFINED) {
        FailStart(s, kName, "> Function \"update\" not defined.");
        return s.Return();
    }
    if (ScriptEntry::Field(compiler, lang::v_drawFunction).Kind() == VALUE_UNDEFINED) {
        FailStart(s, kName, "> Function \"draw\" not defined.");
        return s.Return();
    }
    lang::CallScript(console::twc_Script_PaletteChange, s, {0, 0});
    const ScriptValue main = New(s, lang::f_ObjClosure, {s.Self(v_program)});
    HeldValues held({&main});
    const ScriptValue vm = s.Self(lang::v_vm);
    CallOn(
        s, vm, lang::v_Init,
        {ScriptEntry::Field(compiler, lang::v_globals), ScriptEntry::Field(compiler, lang::v_globalNames)});
    const bool called = CallClosure(s, vm, main);
    s.SetSelf(v_GameUpdate,
              New(s, lang::f_ObjClosure, {ScriptEntry::Field(compiler, lang::v_updateFunction)}));
    s.SetSelf(v_GameDraw, New(s, lang::f_ObjClosure, {ScriptEntry::Field(compiler, lang::v_drawFunction)}));
    if (called) Run(s, vm);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_game_Step_0) {
    ScriptEntry s("twc_Object_obj_game_Step_0", self, other, result, argc, args);
    const ScriptValue vm = s.Self(lang::v_vm);
    if (CallClosure(s, vm, s.Self(v_GameUpdate))) Run(s, vm);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_game_Draw_0) {
    ScriptEntry s("twc_Object_obj_game_Draw_0", self, other, result, argc, args);
    const ScriptValue vm = s.Self(lang::v_vm);
    const bool called = CallClosure(s, vm, s.Self(v_GameDraw));
    console::Screen::Draw();
    if (called) Run(s, vm);
    console::Screen::End();
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_game_Other_5) {
    static const char* const kName = "twc_Object_obj_game_Other_5";
    ScriptEntry s(kName, self, other, result, argc, args);
    lang::Builtin(s, kName, lang::b_audio_stop_all, {});
    SetControlMouse(1);
    // What the run made goes with it at once: the machine lets go of the program's globals and
    // values, and the next step of the collector collects every generation the game collects while
    // it plays, by which time the room has taken this instance, its compiler and its closures along.
    const ScriptValue vm = s.Self(lang::v_vm);
    if (vm.Kind() == VALUE_OBJECT) CallOn(s, vm, lang::v_Clear, {});
    GC_RequestCollect();
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_game_PreCreate_0) {
    static const char* const kName = "twc_Object_obj_game_PreCreate_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    lang::Builtin(s, kName, lang::b_event_inherited, {});
    return s.Return();
}

} // namespace shell
