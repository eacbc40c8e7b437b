// Text conversions used by the file dialog and the environment built-ins. Both return a new text
// from the memory manager, which the caller frees with MemoryManager_Free.
#pragma once

// A new UTF-8 copy of the value of the environment variable `name` (UTF-8), or null when the variable
// is not set (or name is null). A variable set to the empty text gives an empty copy, not null. The
// environment holds UTF-8 bytes already, so the value is copied byte for byte.
char* GetEnvUTF8(const char* name);

// A new text with one byte per UTF-16 unit of `text`: the low byte of each unit, without any
// conversion (so U+0141 becomes 'A' (0x41)), terminated. Null for a null text.
char* String_NarrowFromWide(const char16_t* text);
