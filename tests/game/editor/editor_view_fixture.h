// The code editor object in M-ORB's running game, headless: the game starts with the engine's every
// built-in family, its first room runs (with the screen and the controller) and moves on to the IDE's
// room, whose IDE makes the editor (an instance of obj_ide_editor_code) and activates it. Draw events
// are off (no graphics device); the tests call the editor's methods themselves.
//
// DrawRecording records the editor's drawing as calls, one text line each, in drawing order: the
// drawing functions DrawText and DrawSprite (the console's global function values, replaced by
// recording ones) and the built-in draw_sprite_ext (its table entry given a recording body). Numbers
// are written with %g, texts quoted: DrawText(1,15,5,"---Start of File---").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_commands.h"
#include "engine/world/room.h"
#include "game/console/console_names.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/game_start.h"
#include "game/lang/lang_names.h"
#include "tests/support/frame_driver.h"
#include "tests/support/morb_game.h"
#include "tests/support/script_calls.h"

namespace editortest {

inline std::vector<std::string> g_drawCalls;

inline std::string ValueText(const RValue& v) {
    if (v.Kind() == VALUE_STRING) return std::string("\"") + RValue_GetCString(&v) + "\"";
    if (v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_UNSET) return "undefined";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", RValue_ToReal(&v));
    return buffer;
}

inline void Record(const char* name, int argc, const RValue* const* args) {
    std::string call = std::string(name) + "(";
    for (int i = 0; i < argc; ++i) call += (i ? "," : "") + ValueText(*args[i]);
    g_drawCalls.push_back(call + ")");
}

inline RValue& RecordDrawText(PLObjectBase*, PLObjectBase*, RValue& result, int argc, RValue** args) {
    Record("DrawText", argc, args);
    return result;
}
inline RValue& RecordDrawSprite(PLObjectBase*, PLObjectBase*, RValue& result, int argc, RValue** args) {
    Record("DrawSprite", argc, args);
    return result;
}
inline void RecordSpriteExt(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    std::vector<const RValue*> pointers;
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    Record("draw_sprite_ext", argc, pointers.data());
}

// While it lives, the editor's drawing is recorded into g_drawCalls instead of drawn.
class DrawRecording {
public:
    DrawRecording() {
        g_drawCalls.clear();
        m_text = ScriptEntry::Global(console::v_DrawText);
        m_sprite = ScriptEntry::Global(console::v_DrawSprite);
        Replace(console::v_DrawText, RecordDrawText);
        Replace(console::v_DrawSprite, RecordDrawSprite);
        int32_t id = -1;
        if (Code_Function_Find("draw_sprite_ext", &id) && id >= 0 && id < kFirstScriptFunctionId)
            m_spriteExt = Code_Function_GetEntry(id)->function;
        Code_Function_Replace("draw_sprite_ext", RecordSpriteExt);
    }
    ~DrawRecording() {
        ScriptEntry::SetGlobal(console::v_DrawText, m_text);
        ScriptEntry::SetGlobal(console::v_DrawSprite, m_sprite);
        if (m_spriteExt) Code_Function_Replace("draw_sprite_ext", m_spriteExt);
    }
    DrawRecording(const DrawRecording&) = delete;
    DrawRecording& operator=(const DrawRecording&) = delete;

    // The calls recorded so far; the record starts afresh.
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(g_drawCalls);
        return out;
    }

private:
    static void Replace(const NameIdRef& var, CompiledScriptFunction fn) {
        ScriptValue method;
        RValue_MakeMethod(&method.Raw(), fn, Variable_GetGlobalObject());
        ScriptEntry::SetGlobal(var, method);
    }
    ScriptValue m_text, m_sprite;
    BuiltinFunctionPtr m_spriteExt = nullptr;
};

class EditorGame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(Game_StartFileWithEngine(MORB_DATA_FILE, &error)) << error;
        Run_SetDrawEnabled(false);
        Run_Start();
        // The first room moves on to the IDE's room, where the IDE has made the editor as one of its
        // tabs and activated it; without an IDE the test makes the editor as the IDE would.
        m_editor = static_cast<CInstance*>(Instance_FindFirst(nullptr, nullptr, editor::kEditorCodeObject));
        if (!m_editor) m_editor = Command_InstanceCreateDepth(editor::kEditorCodeObject, 0, 0, 0);
        ASSERT_NE(m_editor, nullptr);
    }
    void TearDown() override {
        Game_EndAll();
        Run_SetDrawEnabled(true);
        MorbGame_Free();
        Variable_BuiltIn_FreeAll();
    }

    CInstance* Editor() const { return m_editor; }
    ScriptValue Self() const { return ScriptValue::Object(m_editor); }
    ScriptValue Get(const NameIdRef& var) const { return ScriptEntry::Get(m_editor, var.id); }
    void Set(const NameIdRef& var, const ScriptValue& value) const { ScriptEntry::Set(m_editor, var.id, value); }
    static ScriptValue Global(const NameIdRef& var) { return ScriptEntry::Global(var); }
    static ScriptValue Field(const ScriptValue& target, const NameIdRef& var) {
        return ScriptEntry::Field(target, var);
    }

    // Calls a method value with `self` as self and other.
    static ScriptValue CallValue(PLObjectBase* self, const ScriptValue& function,
                                 std::initializer_list<ScriptValue> args) {
        return scriptcall::Method(self, function, args);
    }
    // One of the editor's methods (Init, Update, Draw, Hud), as the IDE calls it.
    ScriptValue Method(const NameIdRef& method) const { return CallValue(m_editor, Get(method), {}); }
    // A global function of the editor's script files, run with the editor as self.
    ScriptValue Run(CompiledScriptFunction fn, std::initializer_list<ScriptValue> args) const {
        return scriptcall::Script(fn, m_editor, args);
    }

    static int32_t Length(const ScriptValue& array) { return scriptcall::Length(array); }
    static ScriptValue At(const ScriptValue& array, int32_t i) { return scriptcall::At(array, i); }
    static const void* ArrayOf(const ScriptValue& v) { return RValue_GetArray(&v.Raw()); }
    static std::string Str(const ScriptValue& v) { return v.Text() ? v.Text() : "<not a string>"; }

    // A new script array of these values.
    static ScriptValue Array(std::initializer_list<ScriptValue> items) {
        return scriptcall::Builtin(lang::f_newArray.id, items);
    }
    // The lines of a page of the program.
    static std::vector<std::string> PageLines(int32_t page) {
        std::vector<std::string> out;
        const ScriptValue lines = At(Global(editor::v_gSOURCE_TEXT_ARRAY), page);
        for (int32_t i = 0; i < Length(lines); ++i) out.push_back(Str(At(lines, i)));
        return out;
    }

private:
    CInstance* m_editor = nullptr;
    FrameDriver m_driver;
};

} // namespace editortest
