/*
 * Drives one live code editor through a test: it starts the game data, feeds the editor input step
 * by step, and reads back its program, caret and picture. Press, Type, Hold, Click and Steps build
 * a StepInput; Step adds the releases implied by what was down before, ApplyInput writes the
 * result into the engine's input frame state, and the editor's Update then runs on it. m_held and
 * m_heldButtons carry what is down from one step to the next, so the result of a step depends on
 * those before it. The program accessors read the script globals and the editor's fields directly.
 * Frame and ScreenIndices need a session started with GL.
 */
#include "tests/game/editor/editor_session.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/app/game_data_file.h"
#include "engine/app/view_mapping.h"
#include "engine/base/debug_console.h"
#include "engine/base/utf8.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_base.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/platform/clipboard.h"
#include "engine/platform/key_codes.h"
#include "engine/render/draw_state.h"
#include "engine/render/surfaces.h"
#include "engine/render/text.h"
#include "engine/world/instance_commands.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "game/console/console_names.h"
#include "game/console/screen.h"
#include "game/editor/code_source.h"
#include "game/editor/editor_names.h"
#include "game/game_start.h"
#include "game/lang/lang_names.h"
#include "tests/support/morb_game.h"
#include "tests/support/script_calls.h"
#include "tests/support/surface_pixels.h"

namespace editortest {

namespace {

constexpr int32_t kEditorObject = 2;
constexpr const char* kSpareRoom = "room_spare";

bool IsMethod(const ScriptValue& v) {
    return v.Kind() == VALUE_OBJECT && v.Obj() && v.Obj()->objectType == OBJECT_TYPE_METHOD;
}

// Looks the built-in up by name on each call. An unknown name fails the test with a message and
// gives an empty value, so the test goes on instead of calling a bad id.
ScriptValue CallBuiltin(const char* name, std::initializer_list<ScriptValue> args) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id) || id < 0) {
        ADD_FAILURE() << "the built-in " << name << " is not registered";
        return ScriptValue();
    }
    return scriptcall::Builtin(id, args);
}

using scriptcall::Length;

// Out-of-range indices give an empty value, which lets lookups be chained: an unknown tab or row
// ends as an empty list in Lexemes and TokenTypes.
ScriptValue At(const ScriptValue& array, int32_t i) {
    if (i < 0 || i >= Length(array)) return ScriptValue();
    return scriptcall::At(array, i);
}

// Building a std::string from a null pointer is undefined, so a value without text becomes a
// marker that stands out in a failed comparison.
std::string Text(const ScriptValue& v) { return v.Text() ? v.Text() : "<not a string>"; }

void AddAll(std::set<int>& to, const std::vector<int>& keys) { to.insert(keys.begin(), keys.end()); }
bool Has(const std::vector<int>& keys, int k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); }

// The US layout: the key of a character and whether Shift goes with it; kVkOther for characters
// without a key of their own.
struct KeyOf {
    int vk;
    bool shift;
};

// The position is the digit: '%' is at 5, so it belongs to the key '5' with Shift. KeyOfCharacter
// searches the string and KeyCharacter indexes it, so the order must not change.
constexpr const char* kShiftedDigits = ")!@#$%^&*(";
struct Punctuation {
    int vk;
    char plain, shifted;
};
// Read in both directions: KeyOfCharacter goes from a character to its key and Shift, KeyCharacter
// from the key and Shift to the character. For example ':' gives key 186 with Shift, and key 186
// without Shift gives ';'.
constexpr Punctuation kPunctuation[] = {{186, ';', ':'}, {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'},
                                        {190, '.', '>'}, {191, '/', '?'}, {192, '`', '~'}, {219, '[', '{'},
                                        {220, '\\', '|'}, {221, ']', '}'}, {222, '\'', '"'}};

// Letter and digit keys have the code of their upper-case or digit character, so 'a' becomes 65
// without Shift and 'A' 65 with it. Line feed and carriage return both map to Enter.
KeyOf KeyOfCharacter(uint32_t c) {
    if (c >= 'a' && c <= 'z') return {static_cast<int>(c - 'a' + 'A'), false};
    if (c >= 'A' && c <= 'Z') return {static_cast<int>(c), true};
    if (c >= '0' && c <= '9') return {static_cast<int>(c), false};
    if (c == ' ') return {kVkSpace, false};
    if (c == '\n' || c == '\r') return {kVkEnter, false};
    if (c == '\t') return {kVkTab, false};
    if (c == '\b') return {kVkBackspace, false};
    for (int d = 0; d < 10; ++d)
        if (c == static_cast<uint32_t>(kShiftedDigits[d])) return {'0' + d, true};
    for (const Punctuation& p : kPunctuation) {
        if (c == static_cast<uint32_t>(p.plain)) return {p.vk, false};
        if (c == static_cast<uint32_t>(p.shifted)) return {p.vk, true};
    }
    return {kVkOther, false};
}

} // namespace

// ---- Start and stop ----------------------------------------------------------------------------------

bool EditorSession::StartSession(bool withGl, std::string* error) {
    m_gl = withGl;
    m_savedConsole = ErrorConsole;
    ErrorConsole = &debugLines;
    // Set before anything below can fail, so StopSession also cleans up after a start that
    // returned false halfway.
    m_started = true;
    IO_ResetRecording();
    IO_ResetState();
    // Window pixels are screen pixels: a 128 x 128 client area showing the 128 x 128 room.
    static const ViewFrame kFrame = [] {
        ViewFrame f;
        f.clientWidth = f.clientHeight = kScreenSide;
        f.baseWidth = f.baseHeight = kScreenSide;
        f.backBufferWidth = f.backBufferHeight = kScreenSide;
        return f;
    }();
    // The frame is static, so the address passed here stays valid after this function returns.
    // StopSession passes null to take it away again.
    Window_SetViewFrameForTest(&kFrame);
    if (!Game_StartFileWithEngine(MORB_DATA_FILE, error)) return false;
    const int32_t room = Room_Find(kSpareRoom);
    if (room < 0) {
        *error = std::string("the game has no room ") + kSpareRoom;
        return false;
    }
    ObjectLists_Rebuild();
    Room_Start(room, true);
    // Starting the room has to bring the Screen along; the editor, in contrast, is made by hand
    // below.
    m_screen = Instance_FindFirst(nullptr, nullptr, console::kScreenObject);
    if (!m_screen) {
        *error = "the room made no Screen";
        return false;
    }
    m_editor = MakeInstance(kEditorObject);
    if (!m_editor) {
        *error = "no obj_ide_editor_code was made";
        return false;
    }
    // The IDE activates the editor's tab.
    CallMethod(lang::v_Init);
    // Drops what the start and Init wrote to the console, so a test sees only the output of its
    // own steps.
    debugLines.pieces.clear();
    return true;
}

// Does nothing without a started session, so a second call does no harm. The order matters: the
// instances end while the game data exists, and the GL state goes before the data is freed.
void EditorSession::StopSession() {
    if (!m_started) return;
    m_started = false;
    // SDL's keyboard state belongs to the process, not to the session, so keys left set here would
    // still look held in the next test.
    SetDirectKeys({});
    // A start that failed early has no current room, and then there is no running game to end.
    if (Room_GetCurrent()) Game_EndAll();
    if (m_gl) {
        // Flushed first, so no batched vertices are left over when the surfaces go.
        VertexBatch_Flush();
        Surface_ResetAll();
        Draw_ResetState();
        Text_Free();
    }
    MorbGame_Free();
    Variable_BuiltIn_FreeAll();
    Window_SetViewFrameForTest(nullptr);
    IO_ResetState();
    // Restored after the clean-up calls, so what they write still goes to debugLines.
    ErrorConsole = m_savedConsole;
    // The instances are gone by now; null makes Field, SetField, CallMethod and ScreenIndices take
    // their early way out instead of following a dangling pointer.
    m_editor = m_screen = nullptr;
}

void EditorDrawTest::SetUp() {
    GlContextTest::SetUp();
    // A skip in the base SetUp only returns to this point, so it has to be tested before the GL
    // calls below.
    if (IsSkipped()) return;
    Surface_ResetAll();
    Draw_ResetState();
    PlainDrawing();
    Graphics_SetViewport(0, 0, kWindowSize, kWindowSize);
    Graphics_SetViewArea(0, 0, kWindowSize, kWindowSize, 0);
    std::string error;
    ASSERT_TRUE(StartSession(true, &error)) << error;
}

void EditorDrawTest::TearDown() {
    // The session flushes and resets GL objects, so it has to stop while the base class still has
    // its context.
    StopSession();
    GlContextTest::TearDown();
}

// ---- Input -------------------------------------------------------------------------------------------

std::vector<int> EditorSession::ModKeys(unsigned mods) {
    // Each modifier goes down under two codes, the general one and that of its side, as a real key
    // press reports it. AltGr counts as left Ctrl with right Alt, so it adds four codes.
    std::vector<int> keys;
    if (mods & kModShift) keys.insert(keys.end(), {kVkShift, kVkLeftShift});
    if (mods & (kModCtrl | kModAltGr)) keys.insert(keys.end(), {kVkControl, kVkLeftControl});
    if (mods & kModAlt) keys.insert(keys.end(), {kVkAlt, kVkLeftAlt});
    if (mods & kModAltGr) keys.insert(keys.end(), {kVkAlt, kVkRightAlt});
    return keys;
}

// The character that comes with a key press, or 0 for none. Alt and AltGr suppress it whatever
// else is down. Ctrl with a letter gives its control code: 'C' is 67 - 65 + 1 = 3. Without Ctrl,
// 'C' gives 'c', or 'C' with Shift.
uint32_t EditorSession::KeyCharacter(int vk, unsigned mods) {
    const bool shift = mods & kModShift, ctrl = mods & kModCtrl, alt = mods & (kModAlt | kModAltGr);
    if (alt) return 0;
    if (vk >= 'A' && vk <= 'Z') return ctrl ? static_cast<uint32_t>(vk - 'A' + 1) : static_cast<uint32_t>(shift ? vk : vk - 'A' + 'a');
    if (ctrl) {
        // Ctrl changes two of the control keys: Backspace sends 127 instead of 8, and Enter sends
        // 10 instead of 13.
        if (vk == kVkBackspace) return 127;
        if (vk == kVkEnter) return 10;
        return vk == kVkSpace ? ' ' : 0;
    }
    if (vk >= '0' && vk <= '9') return static_cast<uint32_t>(shift ? kShiftedDigits[vk - '0'] : vk);
    if (vk == kVkSpace || vk == kVkBackspace || vk == kVkTab || vk == kVkEnter || vk == kVkEscape)
        return static_cast<uint32_t>(vk);
    for (const Punctuation& p : kPunctuation)
        if (p.vk == vk) return static_cast<uint32_t>(static_cast<unsigned char>(shift ? p.shifted : p.plain));
    return 0;
}

// A key or button down after the step before comes up on this step unless this step holds it on; one
// pressed again comes up before it goes down again.
void EditorSession::ReleaseDropped(StepInput& input) const {
    // Only the input is changed here; m_held still describes the step before until ApplyInput
    // replaces it. The empty Step in Type works through this: it names no held key, so the typed
    // key is added to the released ones.
    for (const int k : m_held) {
        const bool continued = Has(input.held, k) && !Has(input.pressed, k);
        if (!continued && !Has(input.released, k)) input.released.push_back(k);
    }
    for (const int b : m_heldButtons) {
        const bool continued = Has(input.buttonsHeld, b) && !Has(input.buttonsPressed, b);
        if (!continued && !Has(input.buttonsReleased, b)) input.buttonsReleased.push_back(b);
    }
}

void EditorSession::SetDirectKeys(const std::set<int>& keys) {
    // keyboard_check_direct reads SDL's keyboard state after a pump of the event queue; the session
    // stands in for the keyboard by writing that state (no key event reaches the queue, so a pump
    // leaves it as written).
    int length = 0;
    auto* state = const_cast<Uint8*>(SDL_GetKeyboardState(&length));
    if (!state) return;
    // Clears just the scancodes that the last call wrote, and leaves the rest of SDL's state
    // alone.
    for (const int scancode : m_directScancodes)
        if (scancode >= 0 && scancode < length) state[scancode] = 0;
    m_directScancodes.clear();
    for (const int key : keys) {
        int scancodes[4];
        // A key code without a scancode is skipped. Of a code with several, only the first is set,
        // so it looks like one physical key being down.
        if (Key_Scancodes(key, scancodes, 4) > 0 && scancodes[0] < length) {
            state[scancodes[0]] = 1;
            m_directScancodes.push_back(scancodes[0]);
        }
    }
}

void EditorSession::ApplyInput(const StepInput& in) {
    if (in.mouseX != kMouseKeep) m_mouseX = in.mouseX;
    if (in.mouseY != kMouseKeep) m_mouseY = in.mouseY;
    // The frame's input update: the edges cleared and the window's messages moved in, which publishes
    // the mouse position to the device positions.
    IO_OnMouseMove(m_mouseX, m_mouseY);
    IO_Update();

    // The keyboard, as the key messages between the steps leave it: a released key that was down
    // comes up first, then the pressed keys go down in order, then a key that went down and up within
    // the step comes up.
    auto up = [this](int k) {
        // Releasing the current key falls back to the one pressed before it if that is still down,
        // else to 0. With Left and then Up down, releasing Up makes Left current again; releasing
        // Left first leaves Up current, and Up's own release then gives 0.
        if (m_currentKey == k) m_currentKey = (m_previousKey != k && m_held.count(m_previousKey)) ? m_previousKey : 0;
        m_held.erase(k);
    };
    std::vector<int> upAfter;
    // A key in both lists depends on its state before the step: one that was down comes up here
    // and goes down again below, and so stays down; one that was up is tapped, and goes to upAfter
    // to end the step up.
    for (const int k : in.released) {
        if (m_held.count(k)) up(k);
        else if (Has(in.pressed, k)) upAfter.push_back(k);
    }
    for (const int k : in.pressed) {
        m_previousKey = m_currentKey;
        m_lastKey = m_currentKey = k;
        m_held.insert(k);
    }
    for (const int k : upAfter) up(k);
    // Keys the step names as held are held (without an edge of their own), and the pressed keys that
    // stay down.
    std::set<int> held(in.held.begin(), in.held.end());
    for (const int k : in.pressed)
        if (!Has(upAfter, k)) held.insert(k);
    // Replaces the set instead of adding to it, so a key that the step neither holds nor presses
    // is no longer down. ReleaseDropped has already given such a key its release edge.
    m_held = held;
    // Lets a step force the current key; a negative key leaves the one worked out above.
    if (in.key >= 0) m_currentKey = in.key;

    // Filled only after IO_Update, which would clear these edges again if it ran later. The arrays
    // are rewritten whole, so nothing from the step before remains.
    InputFrameState& frame = IO_FrameState();
    frame.lastChar = static_cast<int32_t>(in.character);
    frame.currentKey = m_currentKey;
    frame.lastKey = m_lastKey;
    std::memset(frame.held, 0, sizeof frame.held);
    std::memset(frame.pressed, 0, sizeof frame.pressed);
    std::memset(frame.released, 0, sizeof frame.released);
    // Codes outside the arrays are dropped from the frame state instead of being written past its
    // end.
    auto inRange = [](int k) { return k >= 0 && k < kInputKeyCount; };
    for (const int k : held)
        if (inRange(k)) frame.held[k] = 1;
    for (const int k : in.pressed)
        if (inRange(k)) frame.pressed[k] = 1;
    for (const int k : in.released)
        if (inRange(k)) frame.released[k] = 1;

    // Mouse device 0.
    std::set<int> buttons(in.buttonsHeld.begin(), in.buttonsHeld.end());
    for (const int b : in.buttonsPressed)
        if (!Has(in.buttonsReleased, b)) buttons.insert(b);
    // Buttons count from 1 and the arrays from 0, so button 1 is at index 0.
    for (int b = 1; b <= kInputMouseButtons; ++b) {
        frame.mouseHeld[b - 1] = buttons.count(b) ? 1 : 0;
        frame.mousePressed[b - 1] = Has(in.buttonsPressed, b) ? 1 : 0;
        frame.mouseReleased[b - 1] = Has(in.buttonsReleased, b) ? 1 : 0;
    }
    if (!in.buttonsPressed.empty()) frame.mouseLastButton[0] = in.buttonsPressed.back();
    // The current button is the last one pressed while it stays down, otherwise the
    // lowest-numbered one still down (the set is sorted), and 0 when none is.
    frame.mouseButton[0] = buttons.empty() ? 0 : (buttons.count(frame.mouseLastButton[0]) ? frame.mouseLastButton[0] : *buttons.begin());
    m_heldButtons = buttons;
    frame.wheelUp[0] = in.wheelUp ? 1 : 0;
    frame.wheelDown[0] = in.wheelDown ? 1 : 0;

    // Keys in in.direct reach only SDL's state, not the frame arrays, so a test can make the
    // direct check see a key that the ordinary key checks do not.
    std::set<int> direct = held;
    AddAll(direct, in.direct);
    SetDirectKeys(direct);
}

// Works on a copy, since ReleaseDropped adds to the input. It has to run before ApplyInput, which
// overwrites the held sets that it reads.
void EditorSession::Step(const StepInput& input) {
    StepInput in = input;
    ReleaseDropped(in);
    ApplyInput(in);
    CallMethod(editor::v_Update);
}

void EditorSession::Steps(int n, const StepInput& input) {
    // After the first step the keys and buttons it put down stay held, without edges or a character.
    StepInput later = input;
    for (const int k : input.pressed)
        if (!Has(input.released, k)) later.held.push_back(k);
    for (const int b : input.buttonsPressed)
        if (!Has(input.buttonsReleased, b)) later.buttonsHeld.push_back(b);
    later.pressed.clear();
    later.released.clear();
    later.buttonsPressed.clear();
    later.buttonsReleased.clear();
    later.character = 0;
    later.wheelUp = later.wheelDown = false;
    for (int i = 0; i < n; ++i) Step(i == 0 ? input : later);
}

void EditorSession::Press(int vk, unsigned mods) {
    StepInput in;
    // A modifier that is already down is passed on as held. Listed as pressed, it would be
    // released and pressed anew on this step.
    for (const int k : ModKeys(mods)) {
        if (m_held.count(k)) in.held.push_back(k);
        else in.pressed.push_back(k);
    }
    // The key goes last, so it becomes the current key rather than a modifier. It stays down when
    // Press returns, and the next step that does not hold it releases it.
    in.pressed.push_back(vk);
    in.character = KeyCharacter(vk, mods);
    Step(in);
}

void EditorSession::Type(std::string_view text) {
    // A string_view need not end in a null, and the loop below reads up to one, so the text is
    // copied first. A null inside the text ends the typing there.
    const std::string owned(text);
    const char* cursor = owned.c_str();
    while (*cursor) {
        const uint32_t c = Utf8_Decode(&cursor);
        const KeyOf key = KeyOfCharacter(c);
        StepInput in;
        if (key.shift) in.pressed = ModKeys(kModShift);
        in.pressed.push_back(key.vk);
        // Enter sends a carriage return, so a line feed in the text arrives as 13, just as
        // KeyCharacter gives it for a plain Enter.
        in.character = c == '\n' ? 13 : c;
        Step(in);
        // An empty step lets the key and Shift go. Each character therefore takes two editor
        // steps, and nothing that was typed is still down at the end.
        Step();
    }
}

void EditorSession::Hold(int vk, int steps, unsigned mods) {
    // Hold(vk, 3) is one step with the press edge and character, then two with the key held and no
    // character. The key is still down on return until a step leaves it out.
    if (steps <= 0) return;
    StepInput first;
    for (const int k : ModKeys(mods)) (m_held.count(k) ? first.held : first.pressed).push_back(k);
    first.pressed.push_back(vk);
    first.character = KeyCharacter(vk, mods);
    Step(first);
    StepInput later;
    later.held = ModKeys(mods);
    later.held.push_back(vk);
    for (int i = 1; i < steps; ++i) Step(later);
}

void EditorSession::Click(int x, int y) {
    StepInput in;
    in.mouseX = x;
    in.mouseY = y;
    // Only the press: the button comes up on the next step that does not hold it. The mouse stays
    // at this position for later steps that do not move it.
    in.buttonsPressed = {1};
    Step(in);
}

// ---- The editor --------------------------------------------------------------------------------------

PLObjectBase* EditorSession::MakeInstance(int32_t object) {
    const auto* definition = Object_Find(object);
    // The instance gets the depth its object is defined with, and an object number without a
    // definition gives null, which StartSession reports as an error.
    return definition ? Command_InstanceCreateDepth(object, 0, 0, static_cast<float>(definition->depth)) : nullptr;
}

ScriptValue EditorSession::Field(const NameIdRef& name) const {
    return m_editor ? ScriptEntry::Get(m_editor, name.id) : ScriptValue();
}

ScriptValue EditorSession::Field(const char* name) const {
    return m_editor ? ScriptEntry::Get(m_editor, Code_Variable_FindAllocSlot(name)) : ScriptValue();
}

void EditorSession::SetField(const NameIdRef& name, const ScriptValue& value) {
    if (m_editor) ScriptEntry::Set(m_editor, name.id, value);
}

void EditorSession::SetField(const char* name, const ScriptValue& value) {
    if (m_editor) ScriptEntry::Set(m_editor, Code_Variable_FindAllocSlot(name), value);
}

// Without an editor, or when the field holds no method, the result is an empty value and the test
// does not fail, so a caller cannot tell this from a method that returned nothing.
ScriptValue EditorSession::CallMethod(const NameIdRef& method, std::initializer_list<ScriptValue> args) {
    if (!m_editor) return ScriptValue();
    const ScriptValue value = Field(method);
    if (!IsMethod(value)) return ScriptValue();
    return scriptcall::Method(m_editor, value, args);
}

ScriptValue EditorSession::RunScript(CompiledScriptFunction fn, std::initializer_list<ScriptValue> args) {
    if (!m_editor) return ScriptValue();
    return scriptcall::Script(fn, m_editor, args);
}

// ---- The program -------------------------------------------------------------------------------------

int EditorSession::Tab() const {
    const ScriptValue tab = Field(editor::v_tab);
    // Counts as page 0 while the editor is missing or its tab is not set yet, so the page
    // accessors have a page to look at.
    return tab.Kind() == VALUE_UNDEFINED || tab.Kind() == VALUE_UNSET ? 0 : tab.Int();
}

ScriptValue EditorSession::PageValue(const NameIdRef& sourceArray, int tab) const {
    // A negative tab stands for the page the editor shows; the accessors for rows, tokens and text
    // share this rule.
    return At(ScriptEntry::Global(sourceArray), tab < 0 ? Tab() : tab);
}

Pages EditorSession::ProgramPages() const {
    Pages out;
    const ScriptValue pages = ScriptEntry::Global(editor::v_gSOURCE_TEXT_ARRAY);
    for (int32_t p = 0; p < Length(pages); ++p) out.push_back(Page(p));
    return out;
}

std::vector<std::string> EditorSession::Page(int tab) const {
    std::vector<std::string> out;
    const ScriptValue page = PageValue(editor::v_gSOURCE_TEXT_ARRAY, tab);
    for (int32_t l = 0; l < Length(page); ++l) out.push_back(Text(At(page, l)));
    return out;
}

int EditorSession::TokenRows(int tab) const { return Length(PageValue(editor::v_gSOURCE_TOKENS_ARRAY, tab)); }

std::vector<std::string> EditorSession::Lexemes(int row, int tab) const {
    std::vector<std::string> out;
    const ScriptValue tokens = At(PageValue(editor::v_gSOURCE_TOKENS_ARRAY, tab), row);
    for (int32_t i = 0; i < Length(tokens); ++i) out.push_back(Text(ScriptEntry::Field(At(tokens, i), lang::v_lexeme)));
    return out;
}

std::vector<int> EditorSession::TokenTypes(int row, int tab) const {
    std::vector<int> out;
    const ScriptValue tokens = At(PageValue(editor::v_gSOURCE_TOKENS_ARRAY, tab), row);
    for (int32_t i = 0; i < Length(tokens); ++i) out.push_back(ScriptEntry::Field(At(tokens, i), lang::v_type).Int());
    return out;
}

// Resizes and fills the page's own array instead of storing a new one, because the editor's page
// field is that same array and would otherwise go on showing the old text.
void EditorSession::SetPage(const std::vector<std::string>& lines, int tab) {
    ScriptValue page = PageValue(editor::v_gSOURCE_TEXT_ARRAY, tab);
    ScriptValue tokens = PageValue(editor::v_gSOURCE_TOKENS_ARRAY, tab);
    ASSERT_GE(Length(page), 0) << "no page " << tab;
    const int n = static_cast<int>(lines.size());
    CallBuiltin("array_resize", {page, n});
    for (int i = 0; i < n; ++i) {
        const ScriptValue line(lines[static_cast<size_t>(i)].c_str());
        Array_SetValue(&page.Raw(), &line.Raw(), m_editor, i);
    }
    if (Length(tokens) >= 0) CallBuiltin("array_resize", {tokens, n});
    // Comes after the lines are written and the token array has a row for each of them, since the
    // rescan works from the page as it then stands.
    RunScript(editor::twc_Script_PageUpdateTokens);
    // Errors found in the old text are emptied out, or ErrorMessages would still report them for
    // the new page.
    CallBuiltin("array_resize", {ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST), 0});
}

CaretPos EditorSession::Caret() const {
    const ScriptValue cursor = Field(editor::v_cursor);
    // Without a cursor record all four positions are -1.
    if (!cursor.Obj()) return CaretPos{-1, -1, -1, -1};
    auto get = [&cursor](const NameIdRef& f) { return ScriptEntry::Get(cursor.Obj(), f.id).Real(); };
    return CaretPos{get(editor::v_x), get(editor::v_y), get(editor::v_sx), get(editor::v_sy)};
}

void EditorSession::SetCaret(double x, double y, double sx, double sy) {
    const ScriptValue cursor = Field(editor::v_cursor);
    ASSERT_NE(cursor.Obj(), nullptr) << "the editor has no cursor";
    // The values are stored as given, with no clamping to the page, so the caller chooses a
    // position that exists.
    ScriptEntry::Set(cursor.Obj(), editor::v_x.id, x);
    ScriptEntry::Set(cursor.Obj(), editor::v_y.id, y);
    ScriptEntry::Set(cursor.Obj(), editor::v_sx.id, sx);
    ScriptEntry::Set(cursor.Obj(), editor::v_sy.id, sy);
}

std::vector<std::string> EditorSession::ErrorMessages() const {
    std::vector<std::string> out;
    const ScriptValue list = ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST);
    for (int32_t i = 0; i < Length(list); ++i) out.push_back(Text(ScriptEntry::Field(At(list, i), lang::v_message)));
    return out;
}

// Reads the editor's own clipboard global, which is separate from the platform's text that
// SystemClipboard reads.
std::string EditorSession::Clipboard() const { return Text(ScriptEntry::Global(editor::v_gCLIPBOARD)); }

std::string EditorSession::SystemClipboard() {
    std::string text;
    Clipboard_GetText(text);
    return text;
}

void EditorSession::SetSystemClipboard(const std::string& text) { Clipboard_SetText(text.c_str()); }

std::string EditorSession::LastChar() {
    // Zeroed, and longer than the four bytes a UTF-8 character can take, so the text ends in a
    // null without one being written. A code of 0 gives an empty string.
    char text[8] = {};
    if (const uint32_t code = IO_GetKeyboardLastChar()) {
        char* cursor = text;
        Utf8_Encode(&cursor, code);
    }
    return text;
}

// ---- Drawing -----------------------------------------------------------------------------------------

bool EditorSession::Frame() {
    // A session without GL has no picture to draw into, so the caller gets false and should check
    // it before reading pixels.
    if (!m_gl || !m_editor) return false;
    // The picture as the screen's draw-end event leaves it after every frame.
    const ScriptValue background = ScriptEntry::Global(console::v_gBACKGROUND_COLOR);
    console::Screen::Draw();
    const bool set = background.Kind() != VALUE_UNDEFINED && background.Kind() != VALUE_UNSET;
    // The clear colour is a palette index, with 0 used while the game has not set a background.
    CallBuiltin("draw_clear_alpha", {set ? background.Real() : 0.0, 0});
    console::Screen::End();
    // The IDE's draw event, then its draw-end event with the picture as the target.
    console::Screen::Draw();
    CallMethod(console::v_Draw);
    console::Screen::End();
    console::Screen::Draw();
    CallMethod(editor::v_Hud);
    console::Screen::End();
    // Vertices may still wait in the batch; the flush gets them into the picture before the frame
    // counts as drawn.
    VertexBatch_Flush();
    return true;
}

// Gives an empty list without GL, a Screen or its surface, so callers check the size before
// indexing. Otherwise there is one entry a pixel.
std::vector<int> EditorSession::ScreenIndices() const {
    std::vector<int> out;
    if (!m_gl || !m_screen) return out;
    const int32_t surface = ScriptEntry::Get(m_screen, console::v_surface.id).Int();
    if (!Surface_Exists(surface)) return out;
    VertexBatch_Flush();
    // The index is the red channel, the low byte of each word.
    for (const uint32_t word : SurfacePixels(surface, kScreenSide, kScreenSide))
        out.push_back(static_cast<int>(word & 0xFF));
    return out;
}

int EditorSession::ScreenIndex(int x, int y) const {
    if (x < 0 || y < 0 || x >= kScreenSide || y >= kScreenSide) return -1;
    const std::vector<int> all = ScreenIndices();
    // Pixels are stored row after row, so (3, 2) is entry 2 * 128 + 3 = 259. Each call reads the
    // whole picture back, so a test of many pixels does better with one ScreenIndices call.
    return all.empty() ? -1 : all[static_cast<size_t>(y * kScreenSide + x)];
}

} // namespace editortest
