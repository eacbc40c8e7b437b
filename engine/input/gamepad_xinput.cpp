/*
 * Runs the first gamepad slots from SDL game controllers, presented in the form of XInput state. A
 * scan opens and closes controllers in a fixed table whose index is the gamepad slot; a read turns
 * SDL's buttons and axes into an XInputState, which is then scaled into the slot's values and
 * answered with the motor levels. The support must be loaded before scans have any effect, and
 * SDL's state is refreshed once before slots are read. The file also translates button and axis
 * codes for the gamepad slots and copies SDL's own mappings into the mapping database.
 */
#include "engine/input/gamepad_xinput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/core/code/game_header.h"
#include "engine/input/gamepad.h"
#include "engine/input/gamepad_dinput.h"
#include "engine/input/gamepad_mapping.h"
#include "engine/platform/main_window.h"

namespace {

bool g_Loaded = false;
// Keeps the message to one print until XInput_Unload resets it.
bool g_Warned = false;
bool (*g_ActiveQuery)() = nullptr;

// A null controller marks a free place; the id means something only beside an open controller.
struct Held {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
};
// The index is the gamepad slot number, so a controller keeps its number for as long as it is
// held.
Held g_Held[kXInputSlots];

constexpr uint64_t kUsesGamepads = 4;
constexpr const char* kMissingName = "SDL game controller support";

void Close(Held& held) {
    if (held.controller) SDL_GameControllerClose(held.controller);
    // Resetting the whole record frees the place, and makes closing it twice harmless.
    held = Held{};
}

bool IsHeld(SDL_JoystickID id) {
    return std::any_of(std::begin(g_Held), std::end(g_Held), [&](const Held& h) { return h.controller && h.id == id; });
}

bool Attached(const Held& held) {
    // A controller that was pulled out can still be held; it then has a handle but does not count
    // as attached.
    return held.controller && SDL_GameControllerGetAttached(held.controller);
}

// Controllers that are gone leave their slots; new ones take the lowest free slots.
void RefreshHeld() {
    SDL_GameControllerUpdate();
    // Gone controllers are closed first, so their places are free for new ones in the same pass.
    // If slot 0 leaves while slot 1 stays, a new controller takes 0 and slot 1 is not moved.
    for (Held& held : g_Held)
        if (held.controller && !Attached(held)) Close(held);
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        if (!SDL_IsGameController(device)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
        // Without the check for held ids, an open controller would take a second slot at the next
        // scan.
        if (id < 0 || IsHeld(id)) continue;
        Held* free = std::find_if(std::begin(g_Held), std::end(g_Held), [](const Held& h) { return !h.controller; });
        // With no place free, further controllers wait for a later scan.
        if (free == std::end(g_Held)) break;
        // When the open fails the place stays free, and the next device can take it.
        if (SDL_GameController* controller = SDL_GameControllerOpen(device)) {
            free->controller = controller;
            free->id = id;
        }
    }
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kXInputSlots; }

// SDL's -32768..32767 with positive down as the standard controller's positive up.
int16_t Upward(Sint16 v) { return static_cast<int16_t>(std::clamp(-static_cast<int32_t>(v), -32768, 32767)); }

uint8_t TriggerByte(Sint16 v) {
    // Rounds to the nearest step: 32767 gives 255, 16384 gives 128, and 64 still gives 0. The
    // product needs 32 bits, and the clamp turns negative readings into 0.
    return static_cast<uint8_t>(std::clamp((static_cast<int32_t>(v) * 255 + 16383) / 32767, 0, 255));
}

XInputState ReadController(SDL_GameController* c) {
    // The position in the table is the bit number in state.buttons, so A at 12 sets 0x1000. Bits
    // 10 and 11 have no button and stay 0; XInput_ApplyState uses those two places for the
    // triggers.
    static constexpr SDL_GameControllerButton kBits[16] = {
        SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,     SDL_CONTROLLER_BUTTON_DPAD_LEFT,
        SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_START,        SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,   SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,             SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,
    };
    XInputState state;
    for (int k = 0; k < 16; ++k)
        if (kBits[k] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kBits[k]))
            state.buttons = static_cast<uint16_t>(state.buttons | (1u << k));
    state.leftTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.rightTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    state.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    state.thumbLY = Upward(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    state.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    state.thumbRY = Upward(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return state;
}

// The description's kinds, by SDL's joystick type.
const char* KindName(SDL_JoystickType type) {
    switch (type) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return "XInput STANDARD GAMEPAD";
    case SDL_JOYSTICK_TYPE_WHEEL: return "XInput WHEEL";
    case SDL_JOYSTICK_TYPE_ARCADE_STICK: return "XInput ARCADE STICK";
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return "XInput FLIGHT STICK";
    case SDL_JOYSTICK_TYPE_DANCE_PAD: return "XInput DANCE PAD";
    case SDL_JOYSTICK_TYPE_GUITAR: return "XInput GUITAR";
    case SDL_JOYSTICK_TYPE_DRUM_KIT: return "XInput DRUM KIT";
    case SDL_JOYSTICK_TYPE_ARCADE_PAD: return "XInput ARCADE PAD";
    default: return "XInput device";
    }
}

void Disconnect(Gamepad* pad) {
    // The description is cleared only when a connected pad goes away, not again at each scan of an
    // empty slot.
    if (pad->IsConnected()) pad->SetDescription("");
    pad->SetConnected(false);
}

} // namespace

void XInput_Load() {
    if (g_Loaded) return;
    // A failed start leaves the flag false, so a later call tries again.
    g_Loaded = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

bool XInput_IsLoaded() { return g_Loaded; }

void XInput_Unload() {
    // Controllers are closed while the subsystem is still running.
    XInput_CloseControllers();
    if (g_Loaded) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_Loaded = false;
    g_Warned = false;
}

void XInput_WarnMissing() {
    if (g_Loaded || g_Warned) return;
    DebugConsole->Output("!!!!! %s not found. Gamepad support disabled", kMissingName);
    g_Warned = true;
}

bool XInput_PollingAllowed() {
    // Needs both the loaded support and the gamepad bit in the game's function classifications.
    return g_Loaded && (GameHeader_GetFunctionClassifications() & kUsesGamepads) != 0;
}

void XInput_ScanDevices() {
    // When polling is not allowed, the pads keep the state they had.
    if (!XInput_PollingAllowed()) return;
    RefreshHeld();
    for (int32_t i = 0; i < kXInputSlots; ++i) {
        Gamepad* pad = Gamepad_Get(i);
        if (!pad) continue;
        if (Attached(g_Held[i])) {
            // Connection and description are set only on the change, so a description given later
            // survives further scans.
            if (!pad->IsConnected()) {
                pad->SetConnected(true);
                XInput_SetDescription(i);
            }
        } else {
            Disconnect(pad);
        }
    }
}

void XInput_SetDescription(int32_t slot) {
    if (!ValidSlot(slot) || !Attached(g_Held[slot])) return;
    Gamepad* pad = Gamepad_Get(slot);
    if (!pad) return;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(g_Held[slot].controller);
    // Without a joystick handle the type is unknown, which gives the plain "XInput device".
    pad->SetDescription(KindName(joystick ? SDL_JoystickGetType(joystick) : SDL_JOYSTICK_TYPE_UNKNOWN));
}

void XInput_ApplyState(int32_t slot, const XInputState& state) {
    Gamepad* pad = Gamepad_Get(slot);
    if (!ValidSlot(slot) || !pad) return;
    float buttons[kXInputButtons];
    // Places 10 and 11 are filled here as well, and then replaced by the analog triggers.
    for (int k = 0; k < kXInputButtons; ++k) buttons[k] = (state.buttons >> k) & 1u ? 1.0f : 0.0f;
    // Dividing by 256 is exact in a float, so a full trigger gives 255 / 256 = 0.99609375 and not
    // 1.
    buttons[10] = state.leftTrigger * (1.0f / 256.0f);
    buttons[11] = state.rightTrigger * (1.0f / 256.0f);
    // -32768 gives exactly -1, while 32767 stays just below 1.
    const float axes[kXInputAxes] = {state.thumbLX * (1.0f / 32768.0f), state.thumbLY * (1.0f / 32768.0f),
                                     state.thumbRX * (1.0f / 32768.0f), state.thumbRY * (1.0f / 32768.0f)};
    pad->UpdateValues(buttons, kXInputButtons, axes, kXInputAxes);
    // A state can be applied to a slot without a controller; there is then nothing to rumble.
    if (g_Held[slot].controller) {
        // The motor levels must lie in 0 to 1, as the conversion to 16 bits has no clamp: 0.5
        // gives 32767.
        const auto left = static_cast<Uint16>(pad->GetLeftMotor() * 65535.0f);
        const auto right = static_cast<Uint16>(pad->GetRightMotor() * 65535.0f);
        // The longest duration keeps the motors running between calls; a level of 0 for both stops
        // them.
        SDL_GameControllerRumble(g_Held[slot].controller, left, right, SDL_MAX_UINT32);
    }
}

// Call this before the XInput_ReadSlot calls of a frame, since those read what SDL last stored.
void XInput_BeginRead() { SDL_GameControllerUpdate(); }

void XInput_ReadSlot(int32_t slot) {
    Gamepad* pad = Gamepad_Get(slot);
    if (!ValidSlot(slot) || !pad) return;
    if (!Attached(g_Held[slot])) {
        // Closing here frees the place at once, so the next scan can give it to another
        // controller.
        Close(g_Held[slot]);
        pad->SetDescription("");
        pad->SetConnected(false);
        return;
    }
    XInput_ApplyState(slot, ReadController(g_Held[slot].controller));
}

void XInput_CloseControllers() {
    // The gamepad slots themselves are not told; they change at the next read or permitted scan.
    for (Held& held : g_Held) Close(held);
}

bool XInput_WindowIsActive() { return g_ActiveQuery ? g_ActiveQuery() : Window_HasFocus(); }

// Null brings back the test of the window's own focus.
void XInput_SetActiveWindowQuery(bool (*query)()) { g_ActiveQuery = query; }

int32_t Gamepad_MapButtonCode(int32_t slot, int32_t code) {
    if (slot >= kXInputSlots) return DirectInput_MapButtonCode(code);
    // Indexed by code - 32769 and gives a position in the slot's button list: 32769 gives 12 (A),
    // 32775 gives 10 (left trigger) and 32781 gives 0 (up on the pad).
    static constexpr int32_t kButtons[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    // Codes below 0x8000 are plain button numbers and pass unchanged. From there on, a code
    // outside the table gives button 0.
    if (code < 0x8000) return code;
    if (code >= 32769 && code <= 32784) return kButtons[code - 32769];
    return 0;
}

int32_t Gamepad_MapAxisCode(int32_t slot, int32_t code) {
    if (slot >= kXInputSlots) return DirectInput_MapAxisCode(code);
    if (code < 0x8000) return code;
    // The vertical axes come back as 0x8000 plus the axis number (1 and 3) to mark the reversal,
    // because the slot stores up as positive.
    switch (code) {
    case 32786: return 32769; // left stick vertical, sign reversed
    case 32787: return 2;
    case 32788: return 32771; // right stick vertical, sign reversed
    default: return 0;        // gp_axislh is axis 0
    }
}

int32_t XInput_AddControllerDatabase() {
    // SDL's mapping list is read only while its controller support is loaded.
    if (!g_Loaded) return 0;
    int32_t added = 0;
    const int count = SDL_GameControllerNumMappings();
    for (int i = 0; i < count; ++i) {
        char* line = SDL_GameControllerMappingForIndex(i);
        if (!line) continue;
        // A line goes through the same parser as file text, so mappings that SDL lists later are
        // found first.
        added += GamepadMapping_AddFromText(line, std::strlen(line));
        // The string was allocated by SDL and has to go back through SDL_free; the mapping has its
        // own copies by then.
        SDL_free(line);
    }
    return added;
}
