/*
 * Translates SDL scancodes to Windows virtual-key codes and back, and finds the control character
 * a key types. Key_VirtualKey holds the one table; Key_ReportedCodes adds the generic code for Alt
 * and Control, and Key_Scancodes inverts that result by trying every scancode. A key added to the
 * table is therefore found in both directions.
 */
#include "engine/platform/key_codes.h"

#include <SDL.h>

int Key_VirtualKey(int scancode) {
    // Letters, digits, function keys and keypad digits run consecutively in both numberings, so an
    // offset is enough: F5 is 4 past F1 and gives 0x74. F13 to F24 need their own range because
    // SDL does not number them right after F12.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 0x70 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return 0x7C + (scancode - SDL_SCANCODE_F13);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return 0x61 + (scancode - SDL_SCANCODE_KP_1);
    switch (scancode) {
    // SDL puts 0 after 9, outside the range handled above; the keypad's 0 is placed likewise.
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return kVkReturn;
    case SDL_SCANCODE_ESCAPE: return kVkEscape;
    case SDL_SCANCODE_BACKSPACE: return kVkBack;
    case SDL_SCANCODE_TAB: return kVkTab;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_NONUSHASH: return 0xDC;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    // Shares its code with the main Return key, so Key_Scancodes finds both keys for kVkReturn.
    case SDL_SCANCODE_KP_ENTER: return kVkReturn;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_LCTRL: return kVkLControl;
    case SDL_SCANCODE_RCTRL: return kVkRControl;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return kVkShift;
    case SDL_SCANCODE_LALT: return kVkLMenu;
    case SDL_SCANCODE_RALT: return kVkRMenu;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    default: return 0;
    }
}

int Key_ReportedCodes(int scancode, int out[2]) {
    const int key = Key_VirtualKey(scancode);
    if (key == 0) return 0;
    // The left Alt key, for example, reports 0x12 and then 0xA4.
    if (key == kVkLMenu || key == kVkRMenu) {
        out[0] = kVkMenu;
        out[1] = key;
        return 2;
    }
    if (key == kVkLControl || key == kVkRControl) {
        out[0] = kVkControl;
        out[1] = key;
        return 2;
    }
    out[0] = key;
    return 1;
}

int Key_Scancodes(int virtualKey, int* out, int capacity) {
    int count = 0;
    const auto add = [&](int scancode) {
        // Counting goes on past the capacity, so the result can exceed the number of entries
        // written; a caller must not read beyond its own capacity.
        if (count < capacity) out[count] = scancode;
        ++count;
    };
    // The table folds both Shift keys into the generic code, so the search below would never meet
    // the sided ones.
    if (virtualKey == 0xA0 || virtualKey == 0xA1) {
        add(virtualKey == 0xA0 ? SDL_SCANCODE_LSHIFT : SDL_SCANCODE_RSHIFT);
        return count;
    }
    if (virtualKey <= 0) return 0;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        int codes[2];
        const int reported = Key_ReportedCodes(scancode, codes);
        for (int i = 0; i < reported; ++i) {
            if (codes[i] == virtualKey) {
                add(scancode);
                // One match is enough; a scancode is listed once.
                break;
            }
        }
    }
    return count;
}

int Key_ControlCharacter(int virtualKey, bool control, bool alt) {
    // Tested before Control, so Control and Alt together with a letter also type nothing.
    if (alt) return 0;
    switch (virtualKey) {
    case kVkBack:
    case kVkTab:
    case kVkReturn:
    case kVkEscape: return virtualKey;
    default: break;
    }
    // Letter codes equal the capital letters, so Control+C is 67 - 65 + 1 = 3.
    if (control && virtualKey >= 'A' && virtualKey <= 'Z') return virtualKey - 'A' + 1;
    return 0;
}
