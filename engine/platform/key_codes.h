// Keyboard translation: SDL scancodes to the Windows virtual-key codes that the engine and its
// scripts use, and the control characters that typing makes.
#pragma once

constexpr int kVkBack = 0x08;
constexpr int kVkTab = 0x09;
constexpr int kVkReturn = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;
constexpr int kVkEscape = 0x1B;
constexpr int kVkF4 = 0x73;
constexpr int kVkLControl = 0xA2;
constexpr int kVkRControl = 0xA3;
constexpr int kVkLMenu = 0xA4;
constexpr int kVkRMenu = 0xA5;

// The virtual-key code of an SDL scancode, 0 for keys the engine has no code for. Both Shift keys
// give the generic Shift code; Control and Alt give their left or right code.
int Key_VirtualKey(int scancode);

// The codes one key press or release reports, in order, written to out; returns their count (0 to 2).
// Alt and Control report the generic code and then the sided one; Shift only the generic one.
int Key_ReportedCodes(int scancode, int out[2]);

// The scancodes of the keys that report a virtual-key code (both sides for the generic Shift, Control
// and Alt codes; the left or right Shift key for 160 and 161), written to out up to `capacity`;
// returns their count (0 for codes no key reports).
int Key_Scancodes(int virtualKey, int* out, int capacity);

// The control character that pressing a key types (Backspace 8, Tab 9, Enter 13, Escape 27,
// Control+letter 1 to 26), 0 when it types none. Keys pressed with Alt type nothing.
int Key_ControlCharacter(int virtualKey, bool control, bool alt);
