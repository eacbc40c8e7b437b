#include "tests/game/shell/ide_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/view_mapping.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/script_array.h"
#include "engine/services/device_mouse_builtins.h"
#include "engine/world/instance_commands.h"
#include "game/console/console_names.h"
#include "game/console/drawing.h"
#include "game/editor/editor_names.h"
#include "game/game_code.h"
#include "game/lang/common_scripts.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/shell/shell_names.h"
#include "tests/support/morb_game.h"

namespace shelltest {

namespace {

FakeTabCalls g_calls;
std::map<int, double> g_pointer;
// Set by Run at each wait and read by the frame that follows, which therefore reads row g_wait -
// 1.
int g_wait = 0;
CompiledScriptFunction g_controlDrawEnd = nullptr;
const std::vector<InputRow>* g_rows = nullptr;

// The mouse of the row the running frame reads, in screen pixels (the last row's after the rows end).
const InputRow* CurrentRow() {
    // Wait 1 gives row 0. With 3 rows, wait 5 gives min(4, 2) = 2, so the pointer rests at its
    // last position.
    if (!g_rows || g_rows->empty() || g_wait < 1) return nullptr;
    const size_t row = std::min(static_cast<size_t>(g_wait - 1), g_rows->size() - 1);
    return &(*g_rows)[row];
}
int RowMouseX(int device) {
    const InputRow* row = CurrentRow();
    // Other devices, and a frame without a row, read 0.
    return device == 0 && row ? row->mouseX : 0;
}
int RowMouseY(int device) {
    const InputRow* row = CurrentRow();
    return device == 0 && row ? row->mouseY : 0;
}

void Rectangle(const ScriptEntry& s, double x1, double y1, double x2, double y2, double colour) {
    lang::CallScript(console::twc_Script_DrawRectangle, s, {x1, y1, x2, y2, colour, 0});
}

RValue& FakeInit(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("fake_code_tab_Init", self, other, result, argc, args);
    g_calls.order.push_back('I');
    return s.Return();
}

RValue& FakeUpdate(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("fake_code_tab_Update", self, other, result, argc, args);
    g_calls.order.push_back('U');
    return s.Return();
}

RValue& FakeDraw(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("fake_code_tab_Draw", self, other, result, argc, args);
    g_calls.order.push_back('D');
    // One pixel past each edge of the 128 x 128 screen, so no border of the earlier picture stays
    // visible.
    Rectangle(s, -1, -1, 129, 129, 12);
    return s.Return();
}

RValue& FakeHud(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("fake_code_tab_Hud", self, other, result, argc, args);
    g_calls.order.push_back('H');
    // Both corners are part of the rectangle: 2 to 3 is two pixels each way.
    Rectangle(s, 2, 2, 3, 3, 14);
    Rectangle(s, 2, 123, 3, 124, 14);
    return s.Return();
}

// Binds the four methods to the new instance, so the IDE calls the fakes by the same names as a
// real tab's.
RValue& FakeCreate(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("fake_code_tab_Create", self, other, result, argc, args);
    lang::CallScript(lang::twc_Script_singletoid, s, {});
    lang::DefineGlobalFunction(self, lang::v_Init, FakeInit);
    lang::DefineGlobalFunction(self, editor::v_Update, FakeUpdate);
    lang::DefineGlobalFunction(self, console::v_Draw, FakeDraw);
    lang::DefineGlobalFunction(self, editor::v_Hud, FakeHud);
    return s.Return();
}

RValue& NotingControlDrawEnd(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    const ScriptValue mouse = ScriptEntry::Get(self, editor::v_mouse.id);
    // Must be read before the real event runs. The key is the input row of this frame; -1 marks a
    // pointer that is no number.
    g_pointer[g_wait - 1] = mouse.Kind() == VALUE_REAL ? mouse.Real() : -1;
    g_controlDrawEnd(self, other, result, argc, args);
    // The controller puts the normal pointer back for the next frame (done here too, so that what
    // the next frame notes is that frame's alone).
    ScriptEntry::Set(self, editor::v_mouse.id, ScriptValue(10));
    return result;
}

// The stand-ins, swapped into the table for the life of an IdeGame.
struct Swap {
    const char* name;
    CompiledScriptFunction replacement;
    // Null while the swap is not in force; the destructor relies on this to restore only what was
    // replaced.
    CompiledScriptFunction original = nullptr;
};
// The order matters: the constructor takes the controller's original from index 1.
Swap g_swaps[] = {
    {"twc_Object_obj_ide_editor_code_Create_0", FakeCreate},
    {"twc_Object_Control_Draw_73", NotingControlDrawEnd},
};

} // namespace

int FakeTabCalls::Count(char call) const { return static_cast<int>(std::count(order.begin(), order.end(), call)); }

// The rows are copied into m_rows before they are moved into m_game, which holds because m_rows is
// declared first.
IdeGame::IdeGame(std::vector<InputRow> rows) : m_rows(rows), m_game(std::move(rows)) {
    // Results of an earlier game are dropped here and not in the destructor, as they live in
    // globals.
    g_calls = FakeTabCalls();
    g_pointer.clear();
    for (Swap& swap : g_swaps) {
        ScriptTableEntry* entry = MorbGame_ScriptEntry(swap.name);
        if (!entry) continue;
        swap.original = entry->function;
        entry->function = swap.replacement;
    }
    g_controlDrawEnd = g_swaps[1].original;
}

IdeGame::~IdeGame() {
    DeviceMouse_SetMapping(Window_DeviceMouseX, Window_DeviceMouseY);
    // The pointer leads into m_rows, which ends with this object.
    g_rows = nullptr;
    for (Swap& swap : g_swaps) {
        ScriptTableEntry* entry = MorbGame_ScriptEntry(swap.name);
        if (entry && swap.original) entry->function = swap.original;
        swap.original = nullptr;
    }
}

int IdeGame::Run(const Hook& hook, int maxWaits) {
    bool asked = false;
    return m_game.Run(
        [&](ShellGame&, int wait) {
            g_wait = wait;
            g_rows = &m_rows;
            DeviceMouse_SetMapping(RowMouseX, RowMouseY);
            if (!asked && ShellGame::Room() != kIdeRoom) ShellGame::GotoRoom(kIdeRoom);
            // Set at the first wait whatever the room was, so a test may leave the IDE room later
            // without being sent back.
            asked = true;
            // Done before the hook, so the hook and the next frame's picture find no cover.
            for (PLObjectBase* cover : ShellGame::Instances(kObjFadeOut)) Command_InstanceDestroy(cover);
            return hook(*this, wait);
        },
        maxWaits);
}

const FakeTabCalls& IdeGame::CodeTabCalls() const { return g_calls; }

const std::map<int, double>& IdeGame::PointerByRow() const { return g_pointer; }

PLObjectBase* IdeGame::Ide() { return ShellGame::First(kObjIdeHud); }

ScriptValue IdeGame::IdeField(const NameIdRef& var) {
    PLObjectBase* ide = Ide();
    return ide ? ShellGame::Field(ide, var) : ScriptValue();
}

std::vector<int32_t> IdeGame::Editors() {
    std::vector<int32_t> ids;
    ScriptValue editors = IdeField(shell::v_editor);
    // The array belongs to `editors`, which has to outlive the loop.
    const RefDynamicArrayOfRValue* array = RValue_GetArray(&editors.Raw());
    if (!array) return ids;
    for (int32_t i = 0; i < Array_GetLength(array); ++i)
        ids.push_back(RValue_ToInt32(RValue_ArrayIndex(&editors.Raw(), i)));
    return ids;
}

int IdeGame::Tab() {
    const ScriptValue tab = IdeField(editor::v_tab);
    return tab.Kind() == VALUE_REAL ? tab.Int() : -1;
}

int32_t IdeGame::Active() {
    const ScriptValue active = IdeField(shell::v_active);
    return active.Kind() == VALUE_UNDEFINED || active.Kind() == VALUE_UNSET ? -1 : active.Int();
}

int32_t IdeGame::ObjectOf(int32_t id) {
    PLObjectBase* instance = CInstance_Find(id);
    // An instance that is marked deleted can still be found by its id, and counts as none.
    return instance && !(Instance_GetFlags(instance) & kInstanceFlagDeleted) ? Instance_GetObjectIndex(instance) : -1;
}

uint32_t IdeGame::Colour(int paletteIndex) { return ShellGame::Pixel(ShellGame::PaletteColour(paletteIndex)); }

// The block must lie within the picture's width, since a column past the right edge would index
// into the next row.
std::string PictureMismatch(const std::vector<uint32_t>& picture, int x, int y, int w, int h,
                            const std::function<uint32_t(int dx, int dy)>& expected) {
    std::string out;
    int shown = 0;
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx) {
            const size_t at = static_cast<size_t>(y + dy) * kScreenSide + static_cast<size_t>(x + dx);
            const uint32_t want = expected(dx, dy);
            // A picture that is too short, such as an empty one, reads as 0 instead of past its
            // end.
            const uint32_t got = at < picture.size() ? picture[at] : 0;
            if (got == want) continue;
            // Counts every mismatch but prints the first 8: with 11 wrong pixels, 8 lines and then
            // "... 3 more".
            if (shown++ < 8) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d,%d): 0x%08x, expected 0x%08x\n", x + dx, y + dy, got, want);
                out += line;
            }
        }
    if (shown > 8) out += "... " + std::to_string(shown - 8) + " more\n";
    return out;
}

} // namespace shelltest
