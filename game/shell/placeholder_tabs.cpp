#include "game/shell/placeholder_tabs.h"

#include "engine/core/code/script_helpers.h"
#include "game/console/console_names.h"
#include "game/editor/editor_names.h"
#include "game/lang/common_scripts.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/shell/ide_calls.h"

namespace shell {

namespace {

// Row 16 keeps the text clear of the IDE's top bar, which is 8 pixels high and is painted later,
// in Draw_73.
constexpr double kTextX = 8, kTextY = 16, kTextColour = 3;

// A placeholder's create event: single instance, then the four tab methods, in protocol order.
void CreatePlaceholder(const ScriptEntry& s, CompiledScriptFunction init, CompiledScriptFunction update,
                       CompiledScriptFunction draw, CompiledScriptFunction hud) {
    // Removes a surplus instance; the lines below still run for it and give it its methods.
    lang::CallScript(lang::twc_Script_singletoid, s, {});
    PLObjectBase* self = s.SelfObject();
    // The field names are the contract with the IDE, which finds a tab's methods by them. All four
    // parameters have the same type, so the compiler would not notice two swapped functions.
    lang::DefineGlobalFunction(self, lang::v_Init, init);
    lang::DefineGlobalFunction(self, editor::v_Update, update);
    lang::DefineGlobalFunction(self, console::v_Draw, draw);
    lang::DefineGlobalFunction(self, editor::v_Hud, hud);
}

} // namespace

// ---- The sprite editor's placeholder --------------------------------------------------------------

LANG_SCRIPT(twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_sprite_Create_0", self, other, result, argc, args);
    // The arguments go in the order Init, Update, Draw, Hud; the generated names do not tell the
    // roles apart, but the short notes above the definitions below do.
    CreatePlaceholder(
        s, twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_138132_twc_Object_obj_ide_editor_sprite_Create_0,
        twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_270133_twc_Object_obj_ide_editor_sprite_Create_0,
        twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_400134_twc_Object_obj_ide_editor_sprite_Create_0,
        twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_608135_twc_Object_obj_ide_editor_sprite_Create_0);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_sprite_PreCreate_0) {
    static const char* const kName = "twc_Object_obj_ide_editor_sprite_PreCreate_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Passes the event on to the parent object, as this tab adds nothing of its own before
    // creation.
    InheritedPreCreate(s, kName);
    return s.Return();
}

// Init
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_138132_twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_138132_twc_Object_obj_ide_editor_sprite_Create_0",
                  self, other, result, argc, args);
    // There is nothing to reset when the tab is activated, as the placeholder holds no data.
    return s.Return();
}

// Update
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_270133_twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_270133_twc_Object_obj_ide_editor_sprite_Create_0",
                  self, other, result, argc, args);
    // Called from the IDE's Step while this tab is active; it reads no input and changes nothing.
    return s.Return();
}

// Draw
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_400134_twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_400134_twc_Object_obj_ide_editor_sprite_Create_0",
                  self, other, result, argc, args);
    // The IDE has already opened the screen and closes it after this call, so the text is drawn
    // directly. It is sent again in every frame in which the tab is active.
    DrawText(s, kTextX, kTextY, kTextColour, ScriptValue("Sprite editor."));
    return s.Return();
}

// Hud
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_608135_twc_Object_obj_ide_editor_sprite_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_sprite_Create_0_608135_twc_Object_obj_ide_editor_sprite_Create_0",
                  self, other, result, argc, args);
    // Adds nothing to the bars; the IDE draws them and the tab icons itself around this call.
    return s.Return();
}

// ---- The map editor's placeholder -----------------------------------------------------------------

LANG_SCRIPT(twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_map_Create_0", self, other, result, argc, args);
    // Same order of roles as for the sprite tab: Init, Update, Draw, Hud. The map tab needs its
    // own functions because its Draw shows another text.
    CreatePlaceholder(s, twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_140140_twc_Object_obj_ide_editor_map_Create_0,
                      twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_272141_twc_Object_obj_ide_editor_map_Create_0,
                      twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_402142_twc_Object_obj_ide_editor_map_Create_0,
                      twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_607143_twc_Object_obj_ide_editor_map_Create_0);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_map_PreCreate_0) {
    static const char* const kName = "twc_Object_obj_ide_editor_map_PreCreate_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // As with the sprite tab, only the parent's handler runs here.
    InheritedPreCreate(s, kName);
    return s.Return();
}

// Init
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_140140_twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_140140_twc_Object_obj_ide_editor_map_Create_0",
                  self, other, result, argc, args);
    // Does nothing, so switching to this tab any number of times leaves it unchanged.
    return s.Return();
}

// Update
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_272141_twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_272141_twc_Object_obj_ide_editor_map_Create_0",
                  self, other, result, argc, args);
    // Keys and mouse have no effect on this tab; clicks on the icons are handled by the IDE in
    // Draw_73.
    return s.Return();
}

// Draw
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_402142_twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_402142_twc_Object_obj_ide_editor_map_Create_0",
                  self, other, result, argc, args);
    // Uses the same position and colour as the sprite tab, so only the words change when the user
    // switches between the two.
    DrawText(s, kTextX, kTextY, kTextColour, ScriptValue("Map editor."));
    return s.Return();
}

// Hud
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_607143_twc_Object_obj_ide_editor_map_Create_0) {
    ScriptEntry s("twc_Script_anon_twc_Object_obj_ide_editor_map_Create_0_607143_twc_Object_obj_ide_editor_map_Create_0",
                  self, other, result, argc, args);
    // With this empty, the bars stay plain apart from the icons the IDE adds afterwards.
    return s.Return();
}

} // namespace shell
