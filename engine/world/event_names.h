// English names of events, keys and event numbers, as shown in error reports.
//
// Fixed names are returned as constant texts. Names with a number or a joined name are formatted into
// a shared result buffer: 512 bytes for Event_GetDisplayName and 64 bytes for Key_GetDisplayName. Such
// a result stays valid until the next call of the same function. Main thread only.
#pragma once

// The name of event `type` with `subtype`, e.g. "Alarm Event for alarm 3",
// "Keyboard Event for A-key Key", "Other Event: Room Start", "Async Event: HTTP"; types outside the
// known set (and trigger, clean-up and gesture events) give "<Unknown Event>".
const char* Event_GetDisplayName(int type, int subtype);

// The name of a virtual-key code: "<Enter>", "A-key", "Keypad-3", "F12", ...; "<unknown>" otherwise.
const char* Key_GetDisplayName(int code);

// The names of mouse, other and asynchronous event numbers; "<unknown>" for a number without name.
const char* MouseEvent_GetDisplayName(int number);
const char* OtherEvent_GetDisplayName(int number);
const char* AsyncEvent_GetDisplayName(int number);
