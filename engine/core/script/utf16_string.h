// UTF-16 views of the object runtime's strings: script strings hold UTF-8 text, but the object
// runtime's string functions count and index in UTF-16 code units.
//
// Decoding (shared by everything here): a byte below 0x80 is a code point; a lead byte 0xF0 and above
// starts four bytes, 0xE0 to 0xEF three, any other two; continuation bytes are taken as they come. The
// terminator ends the text, also inside a sequence (missing bytes count as zero bits). Code points
// above 0xFFFF are a surrogate pair in UTF-16.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/rvalue.h"

// An owned UTF-16 copy of a UTF-8 text (no terminating unit). A value may own one (an owned pointer).
class C_UTF16String : public OwnedObject {
  public:
    explicit C_UTF16String(const char* utf8);
    ~C_UTF16String() override;
    C_UTF16String(const C_UTF16String&) = delete;
    C_UTF16String& operator=(const C_UTF16String&) = delete;

    // The first index from `start` up at which `other` occurs; -1 when none. An empty `other` gives
    // min(start, length); a start at or past the end -1.
    int32_t IndexOf(const C_UTF16String& other, int32_t start) const;
    // The result (initialised) becomes a new string of units start to start + count - 1 in UTF-8: a
    // high surrogate followed by a low one is one code point; any other surrogate is written as the
    // code point of its own value. The range is clamped to the string.
    void ToUTF8(RValue* result, int32_t start, int32_t count) const;

    uint16_t* units = nullptr;
    int32_t length = 0;
};

// The UTF-16 code unit at that index of a string value's text; 0 past its end (or for no string).
uint32_t Utf8_UnitAt(const RValue* string, int32_t index);

// The text of a string value; "" for a null record, a null text or another kind.
inline const char* Utf8_Text(const RValue* string) {
    const char* text = string->Kind() == VALUE_STRING && string->str ? string->str->text : nullptr;
    return text ? text : "";
}
// The byte length of a string value's text (0 for any other value).
inline int64_t Utf8_ByteLength(const RValue* string) {
    return string->Kind() == VALUE_STRING && string->str && string->str->text ? string->str->length : 0;
}

// Appends a code point as UTF-8 (one to four bytes).
void Utf8_Append(std::string& out, uint32_t c);

// A cursor over UTF-8 text: Next gives the code point at the position and moves past it (0 at the
// terminator, where it stays).
struct Utf8Cursor {
    const char* start;
    const char* position;
    uint32_t Next();
};
