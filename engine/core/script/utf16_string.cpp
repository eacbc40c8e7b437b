/*
 * Converts text between UTF-8 and UTF-16 so that positions can be counted in 16-bit units. The
 * constructor decodes through Utf8Cursor into an owned buffer, which IndexOf searches and ToUTF8
 * turns back into UTF-8 through Utf8_Append. Utf8_UnitAt finds a single unit by walking the UTF-8
 * text from its start, without building that buffer.
 */
#include "engine/core/script/utf16_string.h"

#include <cstring>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/base/utf8.h"
#include "engine/core/rvalue.h"

// Surrogate values are not rejected: they take the three-byte branch. For example, 0xE9 gives the
// bytes 0xC3 0xA9.
void Utf8_Append(std::string& out, uint32_t cp) {
    if (cp <= 0x7F) {
        out += static_cast<char>(cp);
    } else if (cp <= 0x7FF) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

uint32_t Utf8Cursor::Next() {
    if (!position || !*position) return 0;
    return Utf8_Decode(&position);
}

C_UTF16String::C_UTF16String(const char* utf8) {
    Utf8Cursor cursor{utf8, utf8};
    int32_t count = 0;
    // This pass must count units by the same rule as the filling pass below, since the buffer has
    // exactly this size.
    for (uint32_t cp; (cp = cursor.Next()) != 0;) count += cp > 0xFFFF ? 2 : 1;
    length = count;
    // Empty or null text leaves units null, which the destructor checks for.
    if (count == 0) return;
    units = static_cast<uint16_t*>(MemoryManager_Alloc(static_cast<size_t>(count) * sizeof(uint16_t), __FILE__, __LINE__, true));
    cursor.position = utf8;
    int32_t at = 0;
    for (uint32_t cp; (cp = cursor.Next()) != 0;) {
        if (cp > 0xFFFF) {
            // For 0x1F600 the units are 0xD83D and 0xDE00. The low half needs no subtraction
            // because 0x10000 has no bits in the lowest ten.
            units[at++] = static_cast<uint16_t>(((cp - 0x10000) >> 10) | 0xD800);
            units[at++] = static_cast<uint16_t>((cp & 0x3FF) | 0xDC00);
        } else {
            units[at++] = static_cast<uint16_t>(cp);
        }
    }
}

C_UTF16String::~C_UTF16String() {
    if (units) MemoryManager_Free(units);
}

int32_t C_UTF16String::IndexOf(const C_UTF16String& other, int32_t start) const {
    if (other.length == 0) return start < length ? start : length;
    if (start >= length) return -1;
    if (start < 0) start = 0;
    for (int32_t a = start; a + other.length <= length; ++a)
        if (std::memcmp(units + a, other.units, static_cast<size_t>(other.length) * sizeof(uint16_t)) == 0) return a;
    return -1;
}

void C_UTF16String::ToUTF8(RValue* result, int32_t start, int32_t count) const {
    if (start < 0) start = 0;
    // Comparing count with the room left keeps start + count from overflowing: length 10, start 8
    // and a huge count give end 10.
    const int32_t end = count > 0 && start < length ? (count < length - start ? start + count : length) : start;
    std::string text;
    for (int32_t i = start; i < end; ++i) {
        const uint32_t unit = units[i];
        if (IsHigh(unit) && i + 1 < end) {
            const uint32_t partial = ((unit - 0xD800) << 10) + 0x10000;
            if (IsLow(units[i + 1])) {
                Utf8_Append(text, partial | (units[i + 1] - 0xDC00));
                ++i;
                continue;
            }
            // The partial value is dropped; the next unit is handled on its own.
            continue;
        }
        Utf8_Append(text, unit);
    }
    RValue_SetString(result, text.c_str());
}

uint32_t Utf8_UnitAt(const RValue* string, int32_t index) {
    const char* text = string ? RValue_GetCString(string) : nullptr;
    if (!text || index < 0) return 0;
    Utf8Cursor cursor{text, text};
    int32_t at = 0;
    for (uint32_t cp; (cp = cursor.Next()) != 0;) {
        if (cp <= 0xFFFF) {
            if (at == index) return cp;
            ++at;
        } else {
            // A pair takes two indexes, so index may name either half.
            if (at == index) return ((cp - 0x10000) >> 10) | 0xD800;
            if (at + 1 == index) return (cp & 0x3FF) | 0xDC00;
            at += 2;
        }
    }
    return 0;
}
