// The gamepad array: one Gamepad record per slot. Slots 0 to 3 are the standard controllers
// (engine/input/gamepad_xinput.h), slots 4 to 11 the other joysticks (engine/input/gamepad_dinput.h),
// present unless -nodirectinput is given. Each back end writes its readings into its slots as plain
// numbers (buttons and axes as floats, hats as bit sets); the gamepad built-ins read them through the
// queries below, which apply the button threshold and the axis dead zone.
//
// Input codes of the queries: a plain index n (0 <= n < 4096) is button n or axis n; 4096 added to an
// index reads, for a button query, that axis as a button and, for an axis query, that button as an
// axis; with 4096, 8192 selects the axis's negative half (16384 is ignored); 32768 added to an axis
// index reverses its sign; a negative code reads nothing. Indices at or above the counts read 0.
//
// A change of a slot's connection is announced to the game as an asynchronous system event
// {"event_type": "gamepad discovered" or "gamepad lost", "pad_index": slot}, through the poster that
// the asynchronous request code installs.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GamepadMapping;
struct RValue;

inline constexpr int32_t kGamepadCodeAxisAsButton = 0x1000;  // also: button as an axis
inline constexpr int32_t kGamepadCodeNegativeHalf = 0x2000;
inline constexpr int32_t kGamepadCodeIgnored = 0x4000;
inline constexpr int32_t kGamepadCodeReversed = 0x8000;

// Hat bits.
inline constexpr int32_t kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8;

inline constexpr int32_t kGamepadDescriptionSize = 512;

class Gamepad {
public:
    Gamepad(int32_t buttons, int32_t axes);
    ~Gamepad();
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    // The counts while connected, else 0.
    int32_t GetButtonCount() const;
    int32_t GetAxisCount() const;
    int32_t GetHatCount() const;

    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    float AxisValue(int32_t code) const;
    int32_t HatValue(int32_t n) const;

    bool IsConnected() const { return m_connected; }
    // Stores the flag; a change posts "gamepad discovered" or "gamepad lost". Clearing it (changed or
    // not) resets the values.
    void SetConnected(bool connected);
    const char* GetDescription() const { return m_description; }
    // Copies the text (cut to 511 characters) when it is given and differs.
    void SetDescription(const char* text);

    // The device GUID; looks up the slot's mapping in the mapping database.
    void SetGuid(const uint8_t guid[16]);
    // The GUID as 32 lower-case hex digits; empty when the slot never had one.
    const std::string& GetGuid() const { return m_guid; }
    // Replaces the slot's mapping by one parsed from the text (none when it does not parse).
    void TestMapping(const char* text);
    void RemoveMapping();
    // The mapping's text; empty when the slot has none (HasMapping tells them apart).
    std::string GetMappingString() const;
    bool HasMapping() const { return m_mapping != nullptr; }
    const GamepadMapping* GetMapping() const { return m_mapping; }

    float GetButtonThreshold() const { return m_threshold; }
    void SetButtonThreshold(float threshold) { m_threshold = threshold; }
    float GetAxisDeadZone() const { return m_deadZone; }
    void SetAxisDeadZone(float deadZone) { m_deadZone = deadZone; }

    // Motor speeds, each clamped to 0..1.
    void SetVibration(float left, float right);
    float GetLeftMotor() const { return m_leftMotor; }
    float GetRightMotor() const { return m_rightMotor; }
    // Does nothing: no controller here has a settable light.
    void SetColour(uint32_t colour);
    // No controller here has options: setting fails and finding gives nothing.
    bool SetOption(const char* name, const RValue* value);
    const RValue* FindOption(const char* name) const;

    // New readings: the current values become the previous ones, then the given ones (count entries
    // each; the rest read 0) become current. UpdateAll also moves the hats.
    void UpdateValues(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount);
    void UpdateAll(const float* buttons, int32_t buttonCount, const float* axes, int32_t axisCount,
                   const int32_t* hats, int32_t hatCount);
    // New counts; values kept up to the smaller size, new entries 0.
    void Resize(int32_t buttons, int32_t axes);
    void ResizeAll(int32_t buttons, int32_t axes, int32_t hats);
    // All current and previous values 0.
    void Reset();

private:
    // The button value of a code from the current or the previous values; false when the code reads
    // nothing (negative, or an index out of range).
    bool ReadButton(int32_t code, bool previous, float* value) const;
    void DropOwnedMapping();

    bool m_connected = false;
    int32_t m_buttonCount;
    int32_t m_axisCount;
    int32_t m_hatCount = 0;
    std::vector<float> m_previousButtons, m_buttons, m_axes, m_previousAxes;
    std::vector<int32_t> m_hats, m_previousHats;
    GamepadMapping* m_mapping = nullptr;
    std::string m_guid;
    float m_threshold = 0.5f;
    float m_deadZone = 0.0f;
    float m_leftMotor = 0.0f;
    float m_rightMotor = 0.0f;
    char m_description[kGamepadDescriptionSize] = {};
};

// ---- The gamepad array -----------------------------------------------------------------------------

// Makes the array: 4 standard slots plus the joystick slots (given count: 8, or 0 with
// -nodirectinput), places the joystick slots and probes the standard controllers once.
void Gamepad_Init(int32_t joystickSlots);
// Reads every controller (once per frame, from the input update).
void Gamepad_Update();
// Frees every slot and the joystick back end.
void Gamepad_Shutdown();
// Posts "gamepad discovered" for every connected slot, in slot order (after a game restart).
void Gamepad_PostDiscovered();
// Resizes the array (new entries empty).
void Gamepad_SetCount(int32_t count);
int32_t Gamepad_GetCount();
// The slot, or null when it is out of range or empty.
Gamepad* Gamepad_Get(int32_t slot);
// Places a slot record (owned by the array from then on) at a position.
void Gamepad_Place(int32_t slot, Gamepad* pad);
// The position of a record in the array; -1 when it is not there.
int32_t Gamepad_IndexOf(const Gamepad* pad);

// Posting of the connection events: (event type text, slot). Without a poster nothing is posted.
using GamepadEventPoster = void (*)(const char* eventType, int32_t padIndex);
void Gamepad_SetEventPoster(GamepadEventPoster poster);
