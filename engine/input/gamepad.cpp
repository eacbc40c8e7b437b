/*
 * Keeps one record per controller slot and answers button, axis and hat queries from the readings
 * stored in it. Gamepad_Init sizes the slot array and fills the standard slots, then
 * Gamepad_Update has the back ends read their devices once per frame. Each new reading first moves
 * the current values to the previous ones, and comparing the two sets is how presses and releases
 * are found. Connection changes go out through the installed poster with the slot's position in
 * the array. The array owns its records, and a record owns its mapping only when that is not from
 * the database.
 */
#include "engine/input/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/input/gamepad_dinput.h"
#include "engine/input/gamepad_mapping.h"
#include "engine/input/gamepad_xinput.h"

namespace {

// Made with the first use and never freed, so that the slots stay reachable to the end of the process
// (a process that ends without the input shutdown does not report them as lost).
std::vector<Gamepad*>& Pads() {
    static auto* pads = new std::vector<Gamepad*>();
    return *pads;
}
// Null until a poster is installed; events raised before then are dropped, and
// Gamepad_PostDiscovered can announce the connected slots again.
GamepadEventPoster g_Poster = nullptr;

constexpr int32_t kStandardSlots = 4;

// Bounds-checked read: an index outside the vector gives 0 instead of touching memory past its
// end.
float At(const std::vector<float>& values, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : 0.0f;
}

void PostEvent(const char* type, int32_t pad) {
    if (g_Poster) g_Poster(type, pad);
}

template <typename T> void ResizeKeeping(std::vector<T>& values, int32_t count) {
    values.resize(static_cast<size_t>(std::max(count, 0)), T{});
}

} // namespace

// ---- Gamepad -----------------------------------------------------------------------------------------

Gamepad::Gamepad(int32_t buttons, int32_t axes)
    : m_buttonCount(std::max(buttons, 0)), m_axisCount(std::max(axes, 0)),
      m_previousButtons(static_cast<size_t>(m_buttonCount)), m_buttons(static_cast<size_t>(m_buttonCount)),
      m_axes(static_cast<size_t>(m_axisCount)), m_previousAxes(static_cast<size_t>(m_axisCount)) {}

Gamepad::~Gamepad() {
    DropOwnedMapping();
}

int32_t Gamepad::GetButtonCount() const { return m_connected ? m_buttonCount : 0; }
int32_t Gamepad::GetAxisCount() const { return m_connected ? m_axisCount : 0; }
int32_t Gamepad::GetHatCount() const { return m_connected ? m_hatCount : 0; }

// Decodes the code bits, then reads from the chosen set of values. Code 4096 + 8192 + 1 means the
// negative half of axis 1: with a dead zone of 0.25, a reading of -0.75 gives 0.75 and a reading
// of -0.1 gives 0. Unlike AxisValue, it does not rescale what lies beyond the dead zone. On false,
// *value is left untouched.
bool Gamepad::ReadButton(int32_t code, bool previous, float* value) const {
    if (code < 0) return false;
    if (code & kGamepadCodeAxisAsButton) {
        const std::vector<float>& axes = previous ? m_previousAxes : m_axes;
        const int32_t index = code & ~(kGamepadCodeAxisAsButton | kGamepadCodeIgnored);
        const float d = m_deadZone;
        if (index & kGamepadCodeNegativeHalf) {
            const int32_t axis = index & ~kGamepadCodeNegativeHalf;
            if (axis >= m_axisCount) return false;
            const float v = At(axes, axis);
            *value = v < -d ? std::fabs(v) : 0.0f;
        } else {
            // The positive half lets readings down to -d through unchanged.
            if (index >= m_axisCount) return false;
            const float v = At(axes, index);
            *value = v > -d ? v : 0.0f;
        }
        return true;
    }
    // Plain codes reach this point, and a code with other high bits set fails here as an index
    // that is too large.
    if (code >= m_buttonCount) return false;
    *value = At(previous ? m_previousButtons : m_buttons, code);
    return true;
}

float Gamepad::ButtonValue(int32_t code) const {
    float v = 0.0f;
    return ReadButton(code, false, &v) ? v : 0.0f;
}

bool Gamepad::ButtonDown(int32_t code) const {
    float v = 0.0f;
    return ReadButton(code, false, &v) && v >= m_threshold;
}

// True only for the update in which the value crosses the threshold: with 0.5, going from 0.2 to
// 0.6 is a press, while 0.6 followed by 0.6 is merely held.
bool Gamepad::ButtonPressed(int32_t code) const {
    float now = 0.0f, before = 0.0f;
    return ReadButton(code, false, &now) && ReadButton(code, true, &before) && now >= m_threshold &&
           before < m_threshold;
}

// The mirror of ButtonPressed. Reset zeroes both sets, so a pad that disconnects with a button
// held reports no release.
bool Gamepad::ButtonReleased(int32_t code) const {
    float now = 0.0f, before = 0.0f;
    return ReadButton(code, false, &now) && ReadButton(code, true, &before) && now < m_threshold &&
           before >= m_threshold;
}

float Gamepad::AxisValue(int32_t code) const {
    if (code < 0) return 0.0f;
    // A button read as an axis returns its stored value, with neither dead zone nor sign applied.
    if (code & kGamepadCodeAxisAsButton) {
        const int32_t index = code & ~kGamepadCodeAxisAsButton;
        return index < m_buttonCount ? At(m_buttons, index) : 0.0f;
    }
    float sign = 1.0f;
    int32_t index = code;
    if (code & kGamepadCodeReversed) {
        sign = -1.0f;
        index = code & ~kGamepadCodeReversed;
    }
    if (index >= m_axisCount) return 0.0f;
    const float v = At(m_axes, index);
    const float d = m_deadZone;
    float result = v;
    if (d > 0.0f) {
        // Beyond the dead zone the rest of the range is stretched back to 0..1, so the value does
        // not jump at the edge. With a dead zone of 0.2, -0.6 becomes -(0.6 - 0.2) / 0.8 = -0.5. A
        // dead zone of 1 or more would divide by zero or less, so readings that reach it become
        // plain -1 or 1.
        if (std::fabs(v) < d) result = 0.0f;
        else if (d >= 1.0f) result = v < 0.0f ? -1.0f : 1.0f;
        else result = std::copysign((std::fabs(v) - d) / (1.0f - d), v);
    }
    return result * sign;
}

int32_t Gamepad::HatValue(int32_t n) const {
    return n >= 0 && n < m_hatCount && static_cast<size_t>(n) < m_hats.size() ? m_hats[static_cast<size_t>(n)] : 0;
}

void Gamepad::SetConnected(bool connected) {
    const bool was = m_connected;
    m_connected = connected;
    // The event carries the slot's position, so the record should be placed in the array before
    // its state changes; otherwise the index is -1. The flag is already stored when the poster
    // runs, but the values are not yet reset.
    if (was != connected) PostEvent(connected ? "gamepad discovered" : "gamepad lost", Gamepad_IndexOf(this));
    if (!connected) Reset();
}

void Gamepad::SetDescription(const char* text) {
    if (!text || std::strcmp(text, m_description) == 0) return;
    std::strncpy(m_description, text, kGamepadDescriptionSize - 1);
    // strncpy writes no terminator when the text fills the whole length, so the last byte is set
    // by hand.
    m_description[kGamepadDescriptionSize - 1] = '\0';
}

// Mappings from the database are shared and stay with it; those parsed from text belong to this
// record and are deleted. Every change of m_mapping goes through here first, or a parsed mapping
// would leak.
void Gamepad::DropOwnedMapping() {
    if (m_mapping && !m_mapping->inDatabase) delete m_mapping;
    m_mapping = nullptr;
}

void Gamepad::SetGuid(const uint8_t guid[16]) {
    DropOwnedMapping();
    m_guid = GamepadMapping_GuidText(guid);
    // With no database entry for the GUID the slot is left without a mapping, even if TestMapping
    // had set one.
    m_mapping = GamepadMapping_FindByGuid(guid);
}

void Gamepad::TestMapping(const char* text) {
    DropOwnedMapping();
    m_mapping = text ? GamepadMapping_FromString(text) : nullptr;
}

void Gamepad::RemoveMapping() {
    DropOwnedMapping();
}

std::string Gamepad::GetMappingString() const {
    return m_mapping ? m_mapping->ToString() : std::string();
}

void Gamepad::SetVibration(float left, float right) {
    // NaN reads as 0.
    m_leftMotor = left > 0.0f ? std::min(left, 1.0f) : 0.0f;
    m_rightMotor = right > 0.0f ? std::min(right, 1.0f) : 0.0f;
}

void Gamepad::SetColour(uint32_t) {}

bool Gamepad::SetOption(const char*, const RValue*) { return false; }

const RValue* Gamepad::FindOption(const char*) const { return nullptr; }

// Call it once per new reading: a second call in the same frame overwrites the previous values and
// hides a press. A null array leaves the current values as they are, so previous and current
// become equal and no edge is seen.
void Gamepad::UpdateValues(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount) {
    m_previousButtons = m_buttons;
    if (m_axisCount > 0) m_previousAxes = m_axes;
    if (buttons) {
        for (int32_t i = 0; i < m_buttonCount; ++i)
            m_buttons[static_cast<size_t>(i)] = i < buttonCount ? buttons[i] : 0.0f;
    }
    if (axes && m_axisCount > 0) {
        for (int32_t i = 0; i < m_axisCount; ++i) m_axes[static_cast<size_t>(i)] = i < axisCount ? axes[i] : 0.0f;
    }
}

void Gamepad::UpdateAll(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount,
                        const int32_t* hats, int32_t hatCount) {
    UpdateValues(buttons, buttonCount, axes, axisCount);
    m_previousHats = m_hats;
    // A null hat array clears the hats, unlike null buttons or axes, which keep their values.
    // ResizeAll sets the hat count and both vectors together, which keeps this index in range.
    for (int32_t i = 0; i < m_hatCount; ++i)
        m_hats[static_cast<size_t>(i)] = hats && i < hatCount ? hats[i] : 0;
}

void Gamepad::Resize(int32_t buttons, int32_t axes) {
    buttons = std::max(buttons, 0);
    axes = std::max(axes, 0);
    // The count and its two vectors change together, since the queries check the index against the
    // count.
    if (buttons != m_buttonCount) {
        m_buttonCount = buttons;
        ResizeKeeping(m_buttons, buttons);
        ResizeKeeping(m_previousButtons, buttons);
    }
    if (axes != m_axisCount) {
        m_axisCount = axes;
        ResizeKeeping(m_axes, axes);
        ResizeKeeping(m_previousAxes, axes);
    }
}

void Gamepad::ResizeAll(int32_t buttons, int32_t axes, int32_t hats) {
    Resize(buttons, axes);
    m_hatCount = std::max(hats, 0);
    ResizeKeeping(m_hats, m_hatCount);
    ResizeKeeping(m_previousHats, m_hatCount);
}

// Clears previous values along with current ones, so no false press or release follows. Counts,
// mapping, threshold and dead zone are kept.
void Gamepad::Reset() {
    std::fill(m_previousButtons.begin(), m_previousButtons.end(), 0.0f);
    std::fill(m_buttons.begin(), m_buttons.end(), 0.0f);
    std::fill(m_axes.begin(), m_axes.end(), 0.0f);
    std::fill(m_previousAxes.begin(), m_previousAxes.end(), 0.0f);
    std::fill(m_hats.begin(), m_hats.end(), 0);
    std::fill(m_previousHats.begin(), m_previousHats.end(), 0);
}

// ---- The gamepad array -------------------------------------------------------------------------------

void Gamepad_SetCount(int32_t count) {
    DebugConsole->Output("Attempting to set gamepadcount to %d\n", count);
    count = std::max(count, 0);
    if (static_cast<size_t>(count) == Pads().size()) return;
    // Shrinking drops the pointers without deleting the records, so they must be freed first, as
    // Gamepad_Shutdown does.
    Pads().resize(static_cast<size_t>(count), nullptr);
}

int32_t Gamepad_GetCount() { return static_cast<int32_t>(Pads().size()); }

Gamepad* Gamepad_Get(int32_t slot) {
    return slot >= 0 && static_cast<size_t>(slot) < Pads().size() ? Pads()[static_cast<size_t>(slot)] : nullptr;
}

void Gamepad_Place(int32_t slot, Gamepad* pad) {
    if (slot < 0 || static_cast<size_t>(slot) >= Pads().size()) return;
    // The record already there is not deleted; Gamepad_Init frees the old one before placing a new
    // one.
    Pads()[static_cast<size_t>(slot)] = pad;
}

// A linear search by address. A null pad matches the first empty slot, so pass a real record.
int32_t Gamepad_IndexOf(const Gamepad* pad) {
    for (size_t i = 0; i < Pads().size(); ++i)
        if (Pads()[i] == pad) return static_cast<int32_t>(i);
    return -1;
}

void Gamepad_Init(int32_t joystickSlots) {
    // The standard slots come first, so 8 joystick slots make 12 in all and the joysticks start at
    // slot 4.
    Gamepad_SetCount(joystickSlots + kStandardSlots);
    for (int32_t i = 0; i < kStandardSlots; ++i) {
        // Frees the record of an earlier init; on a fresh array the slot is null and the delete
        // does nothing.
        delete Gamepad_Get(i);
        Gamepad_Place(i, new Gamepad(kXInputButtons, kXInputAxes));
    }
    if (!g_Settings.noDirectInput && joystickSlots > 0)
        Gamepad_AssignDInputSlots(kStandardSlots, joystickSlots);
    if (XInput_PollingAllowed()) XInput_ScanDevices();
}

void Gamepad_Update() {
    if (!g_Settings.noDirectInput) DirectInput_Update();
    // While the window is inactive this skips the standard slots, so their last readings stay in
    // place.
    if (XInput_PollingAllowed() && XInput_WindowIsActive()) {
        XInput_BeginRead();
        for (int32_t i = 0; i < kStandardSlots; ++i) {
            Gamepad* pad = Gamepad_Get(i);
            if (pad && pad->IsConnected()) XInput_ReadSlot(i);
        }
    }
}

void Gamepad_Shutdown() {
    // The joystick slots are the array's once placed; the back end forgets them first.
    DirectInput_ForgetSlots();
    for (Gamepad*& pad : Pads()) {
        // Deleting an empty slot is harmless, and clearing each pointer leaves no freed record for
        // Gamepad_Get to return.
        delete pad;
        pad = nullptr;
    }
    // Runs after the loop, because shrinking the array would otherwise lose the only pointers to
    // the records.
    Gamepad_SetCount(0);
    if (!g_Settings.noDirectInput) DirectInput_Shutdown();
    XInput_CloseControllers();
}

void Gamepad_PostDiscovered() {
    for (size_t i = 0; i < Pads().size(); ++i)
        if (Pads()[i] && Pads()[i]->IsConnected()) PostEvent("gamepad discovered", static_cast<int32_t>(i));
}

void Gamepad_SetEventPoster(GamepadEventPoster poster) { g_Poster = poster; }
