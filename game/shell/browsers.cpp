/*
 * Shows two clickable lists, one of sounds and one of music, through shared code that a Browser
 * record adapts to each. The Create scripts pass their record to CreateBrowser, which stores the
 * entry names in an array on the instance and attaches four callbacks; the Draw callbacks do the
 * work, the other three just return. DrawBrowser takes the row texts from the instance but the
 * assets from a global array chosen by the record, so the two are paired purely by index. Create
 * has to run before Draw, which reads the array that Create stores.
 */
#include "game/shell/browsers.h"

#include <vector>

#include "engine/core/code/script_helpers.h"
#include "engine/core/script_array.h"
#include "game/console/console_names.h"
#include "game/console/sounds.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/common_scripts.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/shell/ide_calls.h"

namespace shell {

namespace {

// What tells the two browsers apart.
struct Browser {
    // The position is both the number shown in the row and the index into the asset array, so a
    // name inserted in the middle pairs the later rows with different assets unless that array
    // changes too.
    std::vector<const char*> names;
    std::vector<const char*> header; // the first line in colour 3, the others in colour 5
    // A pointer to the name id, not the array itself: the global is looked up at the moment of a
    // click, so the record can be built before the array is filled.
    const NameIdRef* assets;         // the global array of sound assets, entry i for entry i of `name`
    CompiledScriptFunction play;     // play_sound or play_music
    // Passed as the third argument of the play call.
    double gain;
    bool stopOnRelease;              // every voice stops while the left button is up
};

// Built on the first call and kept for the rest of the run, so callers may hold on to the
// reference.
const Browser& SoundBrowser() {
    static const Browser b{{"Beeb", "Explosion", "Rise", "Hurt", "Power", "Coin", "Ping", "Dom"},
                           {"Available sounds.", "Use with \"sound(index)\"."},
                           &console::v_gSOUNDS_ARRAY,
                           console::twc_Script_play_sound,
                           0.8,
                           false};
    return b;
}

// Three header lines against two for the sounds, so the first row lands at y 40 here and at y 32
// there.
const Browser& MusicBrowser() {
    static const Browser b{{"Empty", "Hope", "Circus", "Rag", "Seek"},
                           {"Available music.", "Use with \"music(index)\".", "Tracks loop. Empty stops."},
                           &console::v_gMUSICS_ARRAY,
                           console::twc_Script_play_music,
                           0.6,
                           true};
    return b;
}

constexpr double kFirstHeaderColour = 3, kHeaderColour = 5, kEntryColour = 3;
constexpr double kIconColour = 11, kIconHoverColour = 7;
// kIconSquare equals the row height of 8 used in DrawBrowser; a larger square would make the hit
// areas of neighbouring rows overlap, and one click could then play two entries.
constexpr double kIconFrame = 3, kIconSquare = 8, kTextOffsetX = 12, kTextOffsetY = 2;

// Sets up the instance from the record. The record itself is not stored, so the Draw callback has
// to name the same one again.
void CreateBrowser(const ScriptEntry& s, const Browser& b, CompiledScriptFunction init, CompiledScriptFunction update,
                   CompiledScriptFunction draw, CompiledScriptFunction hud) {
    lang::CallScript(lang::twc_Script_singletoid, s, {});
    ScriptValue names = s.Call(lang::f_newArray, {});
    for (size_t i = 0; i < b.names.size(); ++i) {
        const ScriptValue name(b.names[i]);
        // Indices go up from 0 without gaps, which makes the array's length equal the number of
        // names; DrawBrowser takes its row count from that length.
        Array_SetValue(&names.Raw(), &name.Raw(), s.SelfObject(), static_cast<int32_t>(i));
    }
    s.SetSelf(lang::v_name, names);
    PLObjectBase* self = s.SelfObject();
    // The four callbacks are defined with self, so the two browsers can use the same four names
    // for different functions.
    lang::DefineGlobalFunction(self, lang::v_Init, init);
    lang::DefineGlobalFunction(self, editor::v_Update, update);
    lang::DefineGlobalFunction(self, console::v_Draw, draw);
    lang::DefineGlobalFunction(self, editor::v_Hud, hud);
}

// The list, once per frame: the header lines, then per entry its icon and "i - name"; the icon under
// the mouse is highlighted, shows the clickable pointer and plays its entry when the left button goes
// down.
void DrawBrowser(const ScriptEntry& s, const char* script, const Browser& b) {
    const double x = 8, h = 8;
    // y is the top of the current line and moves down by h before each further line, so header and
    // rows share one running position.
    double y = 16;
    // Reads header[0] without a check: a record needs at least one header line.
    DrawText(s, x, y, kFirstHeaderColour, ScriptValue(b.header[0]));
    for (size_t k = 1; k < b.header.size(); ++k) {
        y += h;
        DrawText(s, x, y, kHeaderColour, ScriptValue(b.header[k]));
    }
    // The length is read from the instance again on each turn and compared with the language's own
    // Less, since i and the length are script values here.
    for (double i = 0; lang::Less(ScriptValue(i), s.Call(lang::f_array_length, {s.Self(lang::v_name)})); i += 1) {
        y += h;
        DrawSprite(s, kIconSprite, kIconFrame, x, y, kIconColour);
        ScriptValue names = s.Self(lang::v_name);
        // The result points into the array, so names stays in a local for as long as name is used.
        const RValue* name = RValue_ArrayIndex(&names.Raw(), static_cast<int32_t>(i));
        ScriptValue text = lang::Add(s.Call(lang::f_string, {i}), ScriptValue(" - "));
        // A lookup that finds nothing adds a default value instead of following a null pointer.
        text = lang::Add(text, name ? ScriptValue::Copy(*name) : ScriptValue());
        // Sound row 3 has its icon at (8, 56) and the text "3 - Hurt" at (20, 58).
        DrawText(s, x + kTextOffsetX, y + kTextOffsetY, kEntryColour, text);

        const MousePosition mouse = MouseAt(s, script);
        // Only the icon's 8 by 8 square reacts; the text beside it does not.
        if (!(InSpan(mouse.x, x, kIconSquare) && InSpan(mouse.y, y, kIconSquare))) continue;
        // Drawn at the same place after the normal icon, so the hover colour covers it.
        DrawSprite(s, kIconSprite, kIconFrame, x, y, kIconHoverColour);
        ShowClickablePointer();
        if (LeftPressed(s, script)) {
            ScriptValue assets = ScriptEntry::Global(*b.assets);
            const RValue* asset = RValue_ArrayIndex(&assets.Raw(), static_cast<int32_t>(i));
            // Without an asset at this index the click plays nothing, though the row is still
            // listed and highlighted.
            if (asset) lang::CallScript(b.play, s, {ScriptValue::Copy(*asset), 1, b.gain});
        }
    }
    // Tests the button's state and not a release event, so for music the stop is called on every
    // frame with the button up, wherever the mouse is, and it also silences voices started
    // elsewhere. A track is therefore heard only while the button is held.
    if (b.stopOnRelease && !LeftHeld(s, script)) Builtin(s, script, lang::b_audio_stop_all, {});
}

} // namespace

// ---- The sound browser ----------------------------------------------------------------------------

LANG_SCRIPT(twc_Object_obj_ide_editor_sound_Create_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_sound_Create_0", self, other, result, argc, args);
    CreateBrowser(s, SoundBrowser(), twc_Script_Init_twc_Object_obj_ide_editor_sound_Create_0,
                  twc_Script_Update_twc_Object_obj_ide_editor_sound_Create_0,
                  twc_Script_Draw_twc_Object_obj_ide_editor_sound_Create_0,
                  twc_Script_Hud_twc_Object_obj_ide_editor_sound_Create_0);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_sound_PreCreate_0) {
    static const char* const kName = "twc_Object_obj_ide_editor_sound_PreCreate_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    InheritedPreCreate(s, kName);
    return s.Return();
}

// Does nothing, but CreateBrowser needs a function for this slot.
LANG_SCRIPT(twc_Script_Init_twc_Object_obj_ide_editor_sound_Create_0) {
    ScriptEntry s("twc_Script_Init_twc_Object_obj_ide_editor_sound_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Update_twc_Object_obj_ide_editor_sound_Create_0) {
    ScriptEntry s("twc_Script_Update_twc_Object_obj_ide_editor_sound_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Draw_twc_Object_obj_ide_editor_sound_Create_0) {
    static const char* const kName = "twc_Script_Draw_twc_Object_obj_ide_editor_sound_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // Has to be the record used in Create, or the names on the instance would be paired with the
    // other browser's assets.
    DrawBrowser(s, kName, SoundBrowser());
    return s.Return();
}

LANG_SCRIPT(twc_Script_Hud_twc_Object_obj_ide_editor_sound_Create_0) {
    ScriptEntry s("twc_Script_Hud_twc_Object_obj_ide_editor_sound_Create_0", self, other, result, argc, args);
    return s.Return();
}

// ---- The music browser ----------------------------------------------------------------------------

LANG_SCRIPT(twc_Object_obj_ide_editor_music_Create_0) {
    ScriptEntry s("twc_Object_obj_ide_editor_music_Create_0", self, other, result, argc, args);
    CreateBrowser(s, MusicBrowser(), twc_Script_Init_twc_Object_obj_ide_editor_music_Create_0,
                  twc_Script_Update_twc_Object_obj_ide_editor_music_Create_0,
                  twc_Script_Draw_twc_Object_obj_ide_editor_music_Create_0,
                  twc_Script_Hud_twc_Object_obj_ide_editor_music_Create_0);
    return s.Return();
}

LANG_SCRIPT(twc_Object_obj_ide_editor_music_PreCreate_0) {
    static const char* const kName = "twc_Object_obj_ide_editor_music_PreCreate_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    InheritedPreCreate(s, kName);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Init_twc_Object_obj_ide_editor_music_Create_0) {
    ScriptEntry s("twc_Script_Init_twc_Object_obj_ide_editor_music_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Update_twc_Object_obj_ide_editor_music_Create_0) {
    ScriptEntry s("twc_Script_Update_twc_Object_obj_ide_editor_music_Create_0", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Draw_twc_Object_obj_ide_editor_music_Create_0) {
    static const char* const kName = "twc_Script_Draw_twc_Object_obj_ide_editor_music_Create_0";
    ScriptEntry s(kName, self, other, result, argc, args);
    // This record has stopOnRelease set, so drawing the list also ends the playback once the
    // button is up.
    DrawBrowser(s, kName, MusicBrowser());
    return s.Return();
}

LANG_SCRIPT(twc_Script_Hud_twc_Object_obj_ide_editor_music_Create_0) {
    ScriptEntry s("twc_Script_Hud_twc_Object_obj_ide_editor_music_Create_0", self, other, result, argc, args);
    return s.Return();
}

} // namespace shell
