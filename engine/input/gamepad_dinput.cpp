/*
 * Feeds gamepad slots from joysticks that SDL does not treat as game controllers. Enumeration
 * opens them into device records, a stack of free slots supplies the slots, and the per-frame
 * update turns raw buttons, axes and hats into slot values, through a mapping when the slot has
 * one. A device change compares a fresh enumeration with the current list by SDL instance id, so a
 * joystick that stays keeps its slot. Slots must exist before they are handed out; once placed,
 * they belong to the gamepad array, while the device records stay owned here.
 */
#include "engine/input/gamepad_dinput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/input/gamepad.h"
#include "engine/input/gamepad_mapping.h"

namespace {

constexpr int32_t kMaxAxes = 8; // the device data format's axes: X, Y, Z, Rx, Ry, Rz and two sliders
constexpr int32_t kMaxHats = 4;
constexpr uint32_t kInputLost = 0x8007001E;
// Sixteen buttons from mapping entries 0 to 15, plus back at 16, whose entry stands after the four
// stick entries.
constexpr int32_t kMappedButtons = 17;
constexpr int32_t kMappedAxes = 4;

// A record owns its SDL handle, but only borrows its slot; the slot is null when none was free.
struct DInputDevice {
    SDL_Joystick* joystick = nullptr;
    // SDL's instance id stays the same while the joystick is attached, whereas device indices
    // shift as others come and go. Scans therefore match on this.
    SDL_JoystickID id = -1;
    uint8_t productGuid[16] = {};
    std::string instanceName;
    std::string productName;
    Gamepad* slot = nullptr;
    int32_t buttons = 0;
    int32_t axes = 0;
    int32_t hats = 0;
};

// The module's lists are made with the first use and never freed, so that what they hold stays
// reachable to the end of the process (a process may end without the input shutdown).
struct DInputState {
    std::list<DInputDevice*> devices; // the head first
    std::vector<Gamepad*> slots;      // in creation order
    std::vector<Gamepad*> freeSlots;  // the top is the back
    // Decides who deletes the slots in DirectInput_ForgetSlots.
    bool slotsPlaced = false;         // the array holds (and frees) the slots
};
DInputState& State() {
    static auto* state = new DInputState();
    return *state;
}

// SDL counts subsystem starts, so this flag pairs one successful start with one quit.
bool g_Started = false;

void FillFreeSlots() {
    // Filled in reverse so that the back is slots[0], and slots are taken in creation order.
    State().freeSlots.assign(State().slots.rbegin(), State().slots.rend());
}

Gamepad* TakeSlot() {
    if (State().freeSlots.empty()) return nullptr;
    Gamepad* slot = State().freeSlots.back();
    State().freeSlots.pop_back();
    return slot;
}

void GiveBack(Gamepad* slot) {
    // Null comes from a joystick that never had a slot. The size test keeps the stack from growing
    // past the number of slots.
    if (slot && State().freeSlots.size() < State().slots.size()) State().freeSlots.push_back(slot);
}

void Release(DInputDevice* device) {
    // The slot is not touched here, so a caller that drops an attached record must return the slot
    // first.
    if (device->joystick) SDL_JoystickClose(device->joystick);
    delete device;
}

// Opens the joystick at a device index and counts what it has; false when it cannot be used.
bool Configure(DInputDevice* device, int index) {
    device->joystick = SDL_JoystickOpen(index);
    if (!device->joystick) return false;
    const int buttons = SDL_JoystickNumButtons(device->joystick);
    const int axes = SDL_JoystickNumAxes(device->joystick);
    const int hats = SDL_JoystickNumHats(device->joystick);
    // SDL reports an error as a negative count. The handle is still open at this point; the
    // caller's Release closes it.
    if (buttons < 0 || axes < 0 || hats < 0) return false;
    // These limits also size the raw buffers in ReadDevice, so later loops need no further bound.
    device->buttons = std::min(buttons, kDInputButtons);
    device->axes = std::min(axes, kMaxAxes);
    device->hats = std::min(hats, kMaxHats);
    return true;
}

// The attached joysticks that are not game controllers, opened; the first found ends up last.
std::list<DInputDevice*> Enumerate() {
    std::list<DInputDevice*> found;
    SDL_JoystickUpdate();
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // Game controllers are handled by the XInput slots; taking them here as well would show
        // one device twice.
        if (SDL_IsGameController(index)) continue;
        const uint16_t vendor = SDL_JoystickGetDeviceVendor(index);
        const uint16_t product = SDL_JoystickGetDeviceProduct(index);
        if (DirectInput_IsKnownStandardController(vendor, product)) continue;
        auto* device = new DInputDevice;
        device->id = SDL_JoystickGetDeviceInstanceID(index);
        DirectInput_ProductGuid(vendor, product, device->productGuid);
        const char* name = SDL_JoystickNameForIndex(index);
        // SDL may return null for the name, and a std::string must not be built from null.
        device->instanceName = device->productName = name ? name : "";
        // A negative id means that SDL has no such device any more, and the open is then not
        // tried. Release copes with a handle that is still null.
        if (device->id < 0 || !Configure(device, index)) {
            Release(device);
            continue;
        }
        found.push_front(device);
    }
    return found;
}

// A new joystick's slot: its GUID, mapping and description.
void AssignSlot(DInputDevice* device) {
    device->slot = TakeSlot();
    if (!device->slot) return;
    // The GUID has to be set before the mapping is asked for, because the slot looks its mapping
    // up by GUID.
    device->slot->SetGuid(device->productGuid);
    const GamepadMapping* mapping = device->slot->GetMapping();
    device->slot->SetDescription(mapping ? mapping->name.c_str() : device->productName.c_str());
}

float RawAxis(SDL_Joystick* joystick, int32_t axis) {
    // The device reports -1000..1000.
    const double scaled = std::lround(SDL_JoystickGetAxis(joystick, axis) * 1000.0 / 32767.0);
    return static_cast<float>(std::clamp(scaled, -1000.0, 1000.0) / 1000.0);
}

// One reading of a device. The vector sizes are the bounds that mapping entries are checked
// against.
struct RawState {
    std::vector<float> buttons, axes;
    std::vector<int32_t> hats;
};

float EntryAsButton(const GamepadMappingEntry& e, const RawState& raw, std::vector<bool>& usedButtons) {
    // Entry numbers come from mapping text and may be negative or beyond what this joystick has;
    // such an entry reads as 0.
    const auto in = [](int32_t index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; };
    switch (e.kind) {
    // The axis is not marked as used, so a trigger read this way also shows up among the extra
    // axes. A centred axis gives 0.5.
    case kMappingAxis: return in(e.index, raw.axes.size()) ? (raw.axes[static_cast<size_t>(e.index)] + 1.0f) * 0.5f : 0.0f;
    case kMappingButton:
        if (!in(e.index, raw.buttons.size())) return 0.0f;
        usedButtons[static_cast<size_t>(e.index)] = true;
        return raw.buttons[static_cast<size_t>(e.index)];
    case kMappingHat:
        return in(e.index, raw.hats.size()) && (raw.hats[static_cast<size_t>(e.index)] & e.mask) != 0 ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

float EntryAsAxis(const GamepadMappingEntry& e, const RawState& raw, std::vector<bool>& usedAxes) {
    const auto in = [](int32_t index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; };
    switch (e.kind) {
    case kMappingAxis:
        if (!in(e.index, raw.axes.size())) return 0.0f;
        // Only axis entries are marked here; a button that drives an axis still appears among the
        // extra buttons.
        usedAxes[static_cast<size_t>(e.index)] = true;
        return raw.axes[static_cast<size_t>(e.index)];
    case kMappingButton: return in(e.index, raw.buttons.size()) ? raw.buttons[static_cast<size_t>(e.index)] : 0.0f;
    case kMappingHat:
        return in(e.index, raw.hats.size()) && (raw.hats[static_cast<size_t>(e.index)] & e.mask) != 0 ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

// Builds the standard layout and appends what is left over. With the built-in DualShock 4 line and
// a pad of 14 buttons and 6 axes, raw buttons 6, 7 and 8 are unused, giving 17 + 3 = 20 buttons.
// Raw axes 3 and 4 serve as triggers but not as sticks, giving 4 + 2 = 6 axes.
void ApplyMapping(Gamepad* slot, const GamepadMapping& mapping, const RawState& raw) {
    std::vector<bool> usedButtons(raw.buttons.size()), usedAxes(raw.axes.size());
    std::vector<float> buttons(kMappedButtons), axes(kMappedAxes);
    for (int32_t i = 0; i < 16; ++i) buttons[static_cast<size_t>(i)] = EntryAsButton(mapping.entries[i], raw, usedButtons);
    buttons[16] = EntryAsButton(mapping.entries[kRoleBack], raw, usedButtons);
    for (int32_t i = 0; i < kMappedAxes; ++i)
        axes[static_cast<size_t>(i)] = EntryAsAxis(mapping.entries[kRoleLeftX + i], raw, usedAxes);
    // This must follow the entry reads above, since they fill in the used marks.
    for (size_t b = 0; b < raw.buttons.size(); ++b)
        if (!usedButtons[b]) buttons.push_back(raw.buttons[b]);
    for (size_t a = 0; a < raw.axes.size(); ++a)
        if (!usedAxes[a]) axes.push_back(raw.axes[a]);
    const auto buttonCount = static_cast<int32_t>(buttons.size());
    const auto axisCount = static_cast<int32_t>(axes.size());
    // The layout can outgrow the size the slot was made with (up to 17 + 128 buttons), so it is
    // resized before the values go in.
    slot->Resize(buttonCount, axisCount);
    slot->UpdateValues(buttons.data(), buttonCount, axes.data(), axisCount);
}

void ReadDevice(DInputDevice* device) {
    SDL_Joystick* joystick = device->joystick;
    // A lost joystick keeps its record and slot until the next scan drops it, so the message
    // repeats with each update until then.
    if (!joystick || !SDL_JoystickGetAttached(joystick)) {
        if (device->slot) device->slot->SetConnected(false);
        DebugConsole->Output("Lost device -> %s - %08x\n", device->instanceName.c_str(), kInputLost);
        return;
    }
    if (!device->slot) return;
    RawState raw;
    raw.buttons.resize(static_cast<size_t>(device->buttons));
    raw.axes.resize(static_cast<size_t>(device->axes));
    raw.hats.resize(static_cast<size_t>(device->hats));
    for (int32_t b = 0; b < device->buttons; ++b)
        raw.buttons[static_cast<size_t>(b)] = SDL_JoystickGetButton(joystick, b) ? 1.0f : 0.0f;
    for (int32_t a = 0; a < device->axes; ++a) raw.axes[static_cast<size_t>(a)] = RawAxis(joystick, a);
    for (int32_t h = 0; h < device->hats; ++h)
        raw.hats[static_cast<size_t>(h)] = SDL_JoystickGetHat(joystick, h) & (kHatUp | kHatRight | kHatDown | kHatLeft);
    Gamepad* slot = device->slot;
    // The mapping is asked for at each read, so the layout follows what the slot returns at that
    // moment.
    if (const GamepadMapping* mapping = slot->GetMapping()) {
        ApplyMapping(slot, *mapping, raw);
    } else {
        slot->ResizeAll(device->buttons, device->axes, device->hats);
        slot->UpdateAll(raw.buttons.data(), device->buttons, raw.axes.data(), device->axes, raw.hats.data(),
                        device->hats);
    }
    // Set last, so that a slot turns connected with its sizes and values already in place.
    slot->SetConnected(true);
}

} // namespace

void DirectInput_CreateSlots() {
    // Drops an earlier set first, so that a repeated call does not pile up slots.
    DirectInput_ForgetSlots();
    for (int32_t i = 0; i < kDInputSlots; ++i) State().slots.push_back(new Gamepad(kDInputButtons, kDInputAxes));
    FillFreeSlots();
}

int32_t DirectInput_Init() {
    if (g_Settings.noDirectInput) {
        // With the back end off, the array is made with no room for these slots.
        Gamepad_Init(0);
        return -1;
    }
    if (!g_Started) g_Started = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!g_Started) {
        Gamepad_Init(kDInputSlots);
        return -1;
    }
    // Expects an empty list, as after DirectInput_Shutdown, because the old records are not
    // released here. It is filled before the array is made, so that slot assignment finds the
    // joysticks.
    State().devices = Enumerate();
    const auto count = static_cast<int32_t>(State().devices.size());
    Gamepad_Init(kDInputSlots);
    return count;
}

void DirectInput_Update() {
    if (!g_Started) return;
    SDL_JoystickUpdate();
    for (DInputDevice* device : State().devices) ReadDevice(device);
}

void DirectInput_ScanDevices() {
    if (!g_Started) return;
    // The enumeration opens joysticks already in use a second time. SDL counts opens, so releasing
    // the duplicate record below leaves the kept handle open.
    std::list<DInputDevice*> fresh = Enumerate();
    std::list<DInputDevice*> old;
    old.swap(State().devices);
    for (DInputDevice* record : fresh) {
        auto kept = std::find_if(old.begin(), old.end(), [&](const DInputDevice* d) { return d->id == record->id; });
        if (kept != old.end()) {
            State().devices.push_front(*kept);
            old.erase(kept);
            Release(record);
            continue;
        }
        State().devices.push_front(record);
        AssignSlot(record);
    }
    // What is left in the old list was not found again. These slots go back after the new
    // joysticks were served, so a slot freed in this scan is handed out by a later one at the
    // earliest.
    for (DInputDevice* gone : old) {
        if (gone->slot) {
            // The slot is cleared before it goes back, so that its next user does not inherit the
            // old state.
            gone->slot->SetConnected(false);
            gone->slot->SetDescription("");
            GiveBack(gone->slot);
        }
        Release(gone);
    }
}

void Gamepad_AssignDInputSlots(int32_t first, int32_t count) {
    int32_t given = 0;
    // Hands slots out from the head of the list and overwrites each record's slot, so the free
    // stack should be freshly filled.
    for (DInputDevice* device : State().devices) {
        if (given >= count) break;
        AssignSlot(device);
        ++given;
    }
    // Slots without a joystick are placed too, which keeps positions fixed: with first 4, slots[0]
    // goes to 4 and slots[7] to 11.
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < State().slots.size(); ++i)
        Gamepad_Place(first + i, State().slots[static_cast<size_t>(i)]);
    State().slotsPlaced = !State().slots.empty();
}

void DirectInput_Shutdown() {
    // Handles are closed before the subsystem quits. The slots are left to
    // DirectInput_ForgetSlots.
    for (DInputDevice* device : State().devices) Release(device);
    State().devices.clear();
    if (g_Started) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_Started = false;
}

void DirectInput_ForgetSlots() {
    if (!State().slotsPlaced)
        for (Gamepad* slot : State().slots) delete slot;
    // The slots may be deleted by now; a null slot makes ReadDevice skip the joystick instead of
    // writing to it.
    for (DInputDevice* device : State().devices) device->slot = nullptr;
    State().slots.clear();
    State().freeSlots.clear();
    State().slotsPlaced = false;
}

void DirectInput_ProductGuid(uint16_t vendor, uint16_t product, uint8_t guid[16]) {
    static constexpr uint8_t kTail[] = {0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    guid[0] = static_cast<uint8_t>(vendor);
    guid[1] = static_cast<uint8_t>(vendor >> 8);
    guid[2] = static_cast<uint8_t>(product);
    guid[3] = static_cast<uint8_t>(product >> 8);
    std::copy(std::begin(kTail), std::end(kTail), guid + 4);
}

bool DirectInput_IsKnownStandardController(uint16_t vendor, uint16_t product) {
    return (vendor == 0x28DE && product == 0x11FF) || (vendor == 0x045E && (product == 0x02A1 || product == 0x028E));
}

int32_t DirectInput_MapButtonCode(int32_t code) {
    // For example 32769 gives 0 and 32781 gives 12, which is dpup in the mapped layout.
    return code >= 32769 && code <= 32784 ? code - 32769 : code;
}

int32_t DirectInput_MapAxisCode(int32_t code) {
    return code >= 32785 && code <= 32788 ? code - 32785 : code;
}
