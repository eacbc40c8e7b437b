/*
 * Runs the real game loop inside a test process and lets a test look into it while it runs. Input
 * builds a list of rows, one per frame; Run writes them to a temporary playback file, starts the
 * game with it and blocks until the game ends. Meanwhile the game calls back into the wait
 * functions here, which advance a simulated clock, call the test's hook, place the mouse and
 * decide when to stop. That state is file-wide, so only one run can be in progress at a time. The
 * remaining methods read or change the game's own global state.
 */
#include "tests/game/shell/shell_game.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/app/view_mapping.h"
#include "engine/audio/audio_voices.h"
#include "engine/base/memory_manager.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/platform/window_appearance.h"
#include "engine/platform/window_messages.h"
#include "engine/platform/window_sources.h"
#include "engine/render/surfaces.h"
#include "engine/world/instance_commands.h"
#include "engine/world/room_names.h"
#include "game/console/screen.h"
#include "game/lang/lang_names.h"
#include "tests/support/morb_assets.h"
#include "tests/support/morb_main_run.h"
#include "tests/support/surface_pixels.h"
#include "tools/game_data_builder/sprite_art.h"

namespace shelltest {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kStart = 1000000;
// Moves only by the lengths of the waits asked for, so the game's time does not depend on how fast
// the machine is. Run sets it back to kStart, so each run begins at the same time.
int64_t g_now = kStart;

// The run in progress: its game, its hook and its limit.
ShellGame* g_game = nullptr;
// Points at the caller's hook, not a copy, so it is valid only while Run is on the stack; Run
// clears it before returning.
const ShellGame::Hook* g_hook = nullptr;
const std::vector<InputRow>* g_rows = nullptr;
int g_waits = 0;
int g_maxWaits = 0;

// Keeps the list free of duplicates and in order of pressing. The order matters: WritePlayback
// takes the last held key as the current one.
void Add(std::vector<int>& list, int value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void Remove(std::vector<int>& list, int value) { list.erase(std::remove(list.begin(), list.end(), value), list.end()); }

// The window position that the game reads as this screen pixel: the smallest one that maps onto it
// (the mapping from window to room is monotonic along each axis).
void PlaceMouse(int roomX, int roomY) {
    // Varies one window axis with the other at 0, so the search relies on each room coordinate
    // depending on its own window axis alone.
    auto mapped = [](int wx, int wy, bool horizontal) {
        int rx = 0, ry = 0;
        Window_ToRoomViaViews(wx, wy, rx, ry);
        return horizontal ? rx : ry;
    };
    // Binary search for the lowest window coordinate whose room coordinate reaches the target. If
    // the mapping were (w - 32) / 4 rounded down, target 100 would give 432. A target that is not
    // reached within the range ends at 100000.
    auto search = [&](int target, bool horizontal) {
        int low = -100000, high = 100000;
        while (low < high) {
            // Rounds towards low even for negative bounds, which keeps mid below high and the loop
            // moving. With low -1 and high 0 this gives -1, whereas (low + high) / 2 would give 0
            // and repeat forever.
            const int mid = low + (high - low) / 2;
            if (mapped(horizontal ? mid : 0, horizontal ? 0 : mid, horizontal) >= target)
                high = mid;
            else
                low = mid + 1;
        }
        return low;
    };
    g_WindowSources.mouseX[0] = search(roomX, true);
    g_WindowSources.mouseY[0] = search(roomY, false);
}

// The main loop's wait before every frame.
void FrameWait(int64_t microseconds) {
    g_now += microseconds > 0 ? microseconds : 0;
    // Counted before the hook is called, so the hook's first call gets 1.
    ++g_waits;
    // The hook sees the input of the frames run so far; then the mouse moves for the next frame.
    const bool goOn = g_hook && *g_hook ? (*g_hook)(*g_game, g_waits) : true;
    // Wait n precedes the frame that plays row n - 1, so the first wait places the mouse of row 0.
    // Once the rows run out, the pointer stays where the last one put it.
    const size_t next = static_cast<size_t>(g_waits - 1);
    if (g_rows && next < g_rows->size()) PlaceMouse((*g_rows)[next].mouseX, (*g_rows)[next].mouseY);
    // The wait limit ends a run whose hook never returns false, so a test waiting for something
    // that does not happen still finishes.
    if (!goOn || g_waits >= g_maxWaits) Program_SetRunning(false);
}

// The presentation's own waits only move the clock.
void PacerWait(int64_t microseconds) { g_now += microseconds > 0 ? microseconds : 0; }

int64_t Clock() { return g_now; }

// Writes one fixed-size record per row, in row order. Returns false if the file cannot be opened,
// a record is cut short or closing fails.
bool WritePlayback(const std::vector<InputRow>& rows, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    auto state = std::make_unique<InputFrameState>();
    for (const InputRow& r : rows) {
        *state = InputFrameState();
        // The state is reset for every row; otherwise a key pressed in one frame would be pressed
        // again in all the later ones.
        InputFrameState& s = *state;
        for (int k : r.held)
            if (k >= 0 && k < kInputKeyCount) s.held[k] = 1;
        for (int k : r.pressed)
            if (k >= 0 && k < kInputKeyCount) s.pressed[k] = 1;
        for (int k : r.released)
            if (k >= 0 && k < kInputKeyCount) s.released[k] = 1;
        // The most recently added key is the current one: after Ctrl and then O, it is O.
        if (!r.held.empty()) s.currentKey = r.held.back();
        if (!r.pressed.empty()) s.lastKey = r.pressed.back();
        // Buttons are numbered from 1 and the slots from 0, so button 1 goes to slot 0.
        for (int b : r.buttonsHeld)
            if (b >= 1 && b <= kInputMouseButtons) s.mouseHeld[b - 1] = 1;
        for (int b : r.buttonsPressed)
            if (b >= 1 && b <= kInputMouseButtons) s.mousePressed[b - 1] = 1;
        for (int b : r.buttonsReleased)
            if (b >= 1 && b <= kInputMouseButtons) s.mouseReleased[b - 1] = 1;
        if (!r.buttonsHeld.empty()) s.mouseButton[0] = r.buttonsHeld.back();
        if (!r.buttonsPressed.empty()) s.mouseLastButton[0] = r.buttonsPressed.back();
        s.wheelUp[0] = r.wheelUp ? 1 : 0;
        s.wheelDown[0] = r.wheelDown ? 1 : 0;
        s.windowMouseX = r.mouseX;
        s.windowMouseY = r.mouseY;
        uint8_t record[kInputRecordFrameSize];
        IO_EncodeFrame(s, record);
        ok = ok && std::fwrite(record, 1, sizeof record, f) == sizeof record;
    }
    // Closing comes first in the condition so that the file is closed even after a failed write.
    // Buffered data may only reach the disk here, so its result counts too.
    return std::fclose(f) == 0 && ok;
}

// Reads a script array as strings: the items themselves when field is null, else that field of
// each item. A value that is not an array gives an empty list.
std::vector<std::string> Texts(ScriptValue array, const NameIdRef* field) {
    std::vector<std::string> out;
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&array.Raw());
    if (!a) return out;
    for (int32_t i = 0; i < a->length; ++i) {
        ScriptValue item = ScriptValue::Copy(*RValue_ArrayIndex(&array.Raw(), i));
        if (field) item = ScriptEntry::Field(item, *field);
        const char* text = item.Text();
        // An item without text becomes an empty string rather than being dropped, so positions
        // still match the script's array.
        out.emplace_back(text ? text : "");
    }
    return out;
}

} // namespace

// ---- Input ----------------------------------------------------------------------------------------------

InputRow Input::Next() const {
    // Carries over what lasts between frames: held keys, held buttons and the pointer. Presses,
    // releases and wheel turns belong to a single row, so the callers add them.
    InputRow row;
    row.held = m_held;
    row.buttonsHeld = m_buttons;
    row.mouseX = m_x;
    row.mouseY = m_y;
    return row;
}

void Input::Push(InputRow row) { m_rows.push_back(std::move(row)); }

Input& Input::Idle(int n) {
    for (int i = 0; i < n; ++i) Push(Next());
    return *this;
}

// Pushes one row in which the modifiers and the key go down together. The key is added last, which
// makes it the current key.
Input& Input::Down(int key, std::vector<int> modifiers) {
    modifiers.push_back(key);
    InputRow row = Next();
    for (int k : modifiers) {
        // A modifier that is already held is not pressed a second time, but the key itself is,
        // even when it was held before.
        const bool was = std::find(m_held.begin(), m_held.end(), k) != m_held.end();
        if (!was || k == key) Add(row.pressed, k);
        Add(m_held, k);
    }
    row.held = m_held;
    Push(row);
    return *this;
}

Input& Input::Up(int key) {
    Remove(m_held, key);
    InputRow row = Next();
    row.released.push_back(key);
    Push(row);
    return *this;
}

// Pushes two rows: one with everything down, one releasing the key and its modifiers together. A
// modifier that was held before the tap is therefore up after it.
Input& Input::Tap(int key, std::vector<int> modifiers) {
    Down(key, modifiers);
    modifiers.push_back(key);
    for (int k : modifiers) Remove(m_held, k);
    InputRow row = Next();
    row.released = modifiers;
    Push(row);
    return *this;
}

// Releases the keys only; mouse buttons stay held. The released list must be taken before m_held
// is cleared.
Input& Input::UpAll() {
    InputRow row = Next();
    row.released = m_held;
    row.held.clear();
    m_held.clear();
    Push(row);
    return *this;
}

// Pushes no row: the position shows from the next row on, and of two moves in succession only the
// second is seen.
Input& Input::Move(int x, int y) {
    m_x = x;
    m_y = y;
    return *this;
}

Input& Input::ButtonDown(int button) {
    Add(m_buttons, button);
    InputRow row = Next();
    row.buttonsPressed.push_back(button);
    Push(row);
    return *this;
}

Input& Input::ButtonUp(int button) {
    Remove(m_buttons, button);
    InputRow row = Next();
    row.buttonsReleased.push_back(button);
    Push(row);
    return *this;
}

Input& Input::Wheel(bool up) {
    InputRow row = Next();
    (up ? row.wheelUp : row.wheelDown) = true;
    Push(row);
    return *this;
}

// Takes over the row's held keys, buttons and pointer, so calls chained after it continue from
// that row.
Input& Input::Row(const InputRow& row) {
    m_held = row.held;
    m_buttons = row.buttonsHeld;
    m_x = row.mouseX;
    m_y = row.mouseY;
    Push(row);
    return *this;
}

// ---- ShellGame --------------------------------------------------------------------------------------------

ShellGame::ShellGame(std::vector<InputRow> rows) : m_rows(std::move(rows)) {}

int64_t ShellGame::Now() { return g_now; }

// Blocks until the game ends and returns its exit status. The hook runs inside this call, on every
// frame wait.
int ShellGame::Run(const Hook& hook, int maxWaits) {
    // Set before the game starts so that SDL opens no real sound device; it replaces any value
    // already in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_now = kStart;
    g_waits = 0;
    g_maxWaits = maxWaits;
    g_game = this;
    g_hook = &hook;
    g_rows = &m_rows;

    std::vector<std::string> extra;
    std::string playback;
    if (!m_rows.empty()) {
        // The process id separates test processes running side by side, and the counter separates
        // runs within one process.
        static int s_files = 0;
        playback = (fs::temp_directory_path() /
                    ("morb_shell_input_" + std::to_string(getpid()) + "_" + std::to_string(++s_files)))
                       .string();
        if (WritePlayback(m_rows, playback)) {
            extra = {"-playback", playback};
        } else {
            // The run still goes ahead, without playback, so this message is the only sign that
            // the keys never arrived.
            std::fprintf(stderr, "Cannot write the input playback file \"%s\"\n", playback.c_str());
        }
    }
    const int status = MorbGame_RunMain(extra, Clock, FrameWait, PacerWait);

    // Input state belongs to the process and outlives the run, so it is reset here before another
    // run can start.
    IO_ResetRecording();
    IO_ResetState();
    if (!playback.empty()) {
        // With an error code, a file that cannot be removed is ignored instead of throwing.
        std::error_code ec;
        fs::remove(playback, ec);
    }
    m_waits = g_waits;
    g_game = nullptr;
    g_hook = nullptr;
    g_rows = nullptr;
    return status;
}

int ShellGame::Room() { return Room_GetCurrentIndex(); }

// Lists instances in the object's own order, leaving out deleted and deactivated ones. An unknown
// object gives an empty list.
std::vector<PLObjectBase*> ShellGame::Instances(int32_t object) {
    std::vector<PLObjectBase*> out;
    if (!Object_Exists(object)) return out;
    const int32_t n = Object_OwnInstanceCount(object);
    for (int32_t i = 0; i < n; ++i) {
        PLObjectBase* instance = Object_OwnInstanceAt(object, i);
        if (instance && !(Instance_GetFlags(instance) & (kInstanceFlagDeleted | kInstanceFlagDeactivated)))
            out.push_back(instance);
    }
    return out;
}

PLObjectBase* ShellGame::First(int32_t object) {
    const std::vector<PLObjectBase*> all = Instances(object);
    return all.empty() ? nullptr : all.front();
}

ScriptValue ShellGame::Field(PLObjectBase* instance, const NameIdRef& var) {
    return instance ? ScriptEntry::Get(instance, var.id) : ScriptValue();
}

ScriptValue ShellGame::Field(int32_t object, const NameIdRef& var) { return Field(First(object), var); }

// Does nothing when the object has no live instance, so a test should make sure there is one
// first.
void ShellGame::SetField(int32_t object, const NameIdRef& var, const ScriptValue& value) {
    if (PLObjectBase* instance = First(object)) ScriptEntry::Set(instance, var.id, value);
}

ScriptValue ShellGame::Builtin(PLObjectBase* instance, const char* name, int32_t index) {
    ScriptValue out;
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id >= 0) Variable_BuiltIn_Get(instance, id, index, &out.Raw());
    return out;
}

ScriptValue ShellGame::Global(const NameIdRef& var) { return ScriptEntry::Global(var); }

void ShellGame::GotoRoom(int room) { Command_RoomGoto(room); }

PLObjectBase* ShellGame::Create(int32_t object) { return Command_InstanceCreateDepth(object, 0, 0, 0); }

std::vector<std::string> ShellGame::ConsoleLines() { return Texts(Global(lang::v_gCONSOLE_PRINTS), nullptr); }

std::vector<std::string> ShellGame::ErrorMessages() {
    return Texts(Global(lang::v_CODE_ERROR_ARRAY_LIST), &lang::v_message);
}

std::string ShellGame::Caption() {
    const char* caption = Window_GetCaption();
    return caption ? caption : "";
}

std::vector<int32_t> ShellGame::VoicesOf(int32_t sound) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        CSoundVoice* voice = Audio_GetVoice(i);
        if (voice && voice->active && voice->soundId == sound && Audio_VoiceIsPlaying(voice))
            out.push_back(voice->voiceId);
    }
    return out;
}

int32_t ShellGame::NextVoiceId() { return Audio_NextVoiceId(); }

int32_t ShellGame::VoiceSound(int32_t voice) {
    const CSoundVoice* v = Audio_FindVoice(voice);
    return v ? v->soundId : -1;
}

bool ShellGame::HasDevice() { return GR_HasDevice(); }

// The sizes are filled in even without a device, when the pixels come back empty; check the vector
// before indexing by them.
std::vector<uint32_t> ShellGame::WindowFrame(int* width, int* height) {
    std::vector<uint32_t> out;
    const DisplayState& d = GR_Display();
    if (width) *width = d.frameWidth;
    if (height) *height = d.frameHeight;
    if (!GR_HasDevice()) return out;
    if (uint32_t* p = Screen_ReadPixels(0, 0, d.frameWidth, d.frameHeight)) {
        // The pixels are copied out because the buffer belongs to the engine's memory manager and
        // must go back to it.
        out.assign(p, p + static_cast<size_t>(d.frameWidth) * static_cast<size_t>(d.frameHeight));
        MemoryManager_Free(p);
    }
    return out;
}

std::vector<uint32_t> ShellGame::Picture() {
    if (!GR_HasDevice()) return {};
    return SurfacePixels(Surface_GetApplicationSurface(), kScreenSide, kScreenSide);
}

std::vector<int> ShellGame::PictureIndices() {
    std::map<uint32_t, int> index;
    // Counts down so that when two palette entries share a colour, the lower index is written last
    // and wins.
    for (int i = 15; i >= 0; --i) index[Pixel(PaletteColour(i))] = i;
    std::vector<int> out;
    for (const uint32_t word : Picture()) {
        const auto found = index.find(word);
        // A pixel in no palette colour becomes -1, keeping one entry per pixel for the caller to
        // check.
        out.push_back(found == index.end() ? -1 : found->second);
    }
    return out;
}

uint32_t ShellGame::Pixel(uint32_t rgb) {
    return ReadBackWord(rgb);
}

std::vector<std::vector<bool>> ShellGame::SpriteArt(const std::string& file, int* width, int* height) {
    gamedata::SpriteArt art;
    std::string why;
    // A failed read gives empty art, so the caller sees zero sizes and no frames rather than a
    // partial result.
    if (!MorbAssets_ReadSpriteArt(file, &art, &why)) art = gamedata::SpriteArt();
    if (width) *width = art.width;
    if (height) *height = art.height;
    std::vector<std::vector<bool>> frames;
    for (const std::vector<uint32_t>& frame : art.frames) {
        frames.emplace_back();
        for (const uint32_t word : frame) frames.back().push_back(word == gamedata::kArtInk);
    }
    return frames;
}

uint32_t ShellGame::PaletteColour(int index) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) {
        // Colour index 1 reads elements 3, 4 and 5. Scaling by 256 turns 0.5 into 128, and 1.0
        // into 256, which the clamp below brings down to 255.
        const double channel = console::Screen::PaletteElement(3 * index + c) * 256;
        rgb = rgb << 8 | static_cast<uint32_t>(std::clamp(std::lround(channel), 0L, 255L));
    }
    return rgb;
}

} // namespace shelltest
