/*
 * Implements the string built-ins of the script language on UTF-8, zero-terminated text. Each
 * built-in reads its arguments through the Arg_ readers or straight from the value, works on a
 * temporary copy or buffer where the text changes, and stores the outcome in its result value.
 * Positions seen by scripts start at 1 and count code points, except in the byte built-ins, which
 * count bytes. Temporary blocks belong to scope guards, so early returns free them, and a failed
 * allocation mostly ends in an empty text. The two registration functions at the end bind script
 * names to these functions.
 */
#include "engine/library/string_builtins.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <locale.h>

#include "engine/base/memory_manager.h"
#include "engine/base/utf8.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"

namespace {

// The longest text a string value can hold (its byte length is an int32, the terminator comes on top).
constexpr int64_t kMaxTextBytes = INT32_MAX - 1;

// A TextBuffer freed when the scope ends (also on exceptions).
struct ScopedTextBuffer {
    // Copying is deleted because two owners would free the same block. Utf8_Replace takes the
    // block out by resetting this field, after which the destructor has nothing of it left to
    // free.
    TextBuffer buffer;
    ScopedTextBuffer() = default;
    ~ScopedTextBuffer() { buffer.Free(); }
    ScopedTextBuffer(const ScopedTextBuffer&) = delete;
    ScopedTextBuffer& operator=(const ScopedTextBuffer&) = delete;

    // Appends n bytes; false when memory cannot be had.
    bool Put(const char* bytes, int64_t n) {
        // An empty piece succeeds without allocating, so the buffer can still have no block after
        // a successful Put; Text covers that case.
        if (n <= 0) return true;
        // Comparing with the room left, rather than adding n to the length, keeps an oversized n
        // from overflowing.
        if (n > kMaxTextBytes - buffer.length) return false;
        char* at = buffer.Reserve(static_cast<int32_t>(n));
        if (!at) return false;
        std::memcpy(at, bytes, static_cast<size_t>(n));
        buffer.length += static_cast<int32_t>(n);
        // Terminated after each append, so Text can be read at any time. The write lands one byte
        // past the counted length and relies on Reserve keeping room for it.
        buffer.data[buffer.length] = '\0';
        return true;
    }
    bool PutCodePoint(uint32_t c) {
        // Four bytes hold the longest UTF-8 sequence. Utf8_Encode moves end past what it wrote, so
        // the difference is the encoded length.
        char bytes[4];
        char* end = bytes;
        Utf8_Encode(&end, c);
        return Put(bytes, end - bytes);
    }
    const char* Text() const { return buffer.data ? buffer.data : ""; }
};

// A memory-manager block freed when the scope ends.
struct ScopedBlock {
    // Must come from the memory manager, directly or through String_Duplicate or Utf8_Replace. It
    // can be null after a failed allocation, so users test it before writing.
    char* data;
    explicit ScopedBlock(char* block) : data(block) {}
    ~ScopedBlock() { MemoryManager_Free(data); }
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;
};

// Turns a null text into an empty one, so a caller such as ReplaceInArgument can pass on a failed
// allocation without a test of its own.
void SetText(RValue& result, const char* text) {
    RValue_SetString(&result, text ? text : "");
}

// Sets the result to the bytes [begin, end) of a text.
void SetTextRange(RValue& result, const char* begin, const char* end) {
    // The range usually ends inside a longer text with no terminator there, so the bytes are
    // copied out and terminated before they become a string value.
    const size_t n = static_cast<size_t>(end - begin);
    ScopedBlock copy(static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false)));
    if (!copy.data) {
        SetText(result, "");
        return;
    }
    std::memcpy(copy.data, begin, n);
    copy.data[n] = '\0';
    SetText(result, copy.data);
}

// The 0-based index of a 1-based position clamped at the first character.
int64_t ClampedIndex(int32_t position) {
    // Widened before the subtraction, since the smallest int32 minus 1 would overflow. Positions
    // 1, 0 and -5 all give index 0.
    const int64_t index = static_cast<int64_t>(position) - 1;
    return index < 0 ? 0 : index;
}

// Code points kept by the filtering built-ins.
bool IsDigit(uint32_t c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(uint32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Builds the result from the code points that Keep accepts, in their order: digits of "a1b22" give
// "122". Keep must accept ASCII only, because each kept code point is stored as a single byte.
template <bool (*Keep)(uint32_t)>
void Filter(RValue& result, const char* text) {
    // The input's size is enough: a kept code point writes one byte and has consumed at least one.
    const size_t n = std::strlen(text);
    ScopedBlock out(static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false)));
    if (!out.data) {
        SetText(result, "");
        return;
    }
    char* w = out.data;
    for (const char* p = text; *p;) {
        const uint32_t c = Utf8_Decode(&p);
        if (Keep(c)) *w++ = static_cast<char>(c); // kept code points are ASCII
    }
    *w = '\0';
    SetText(result, out.data);
}

bool IsLetterOrDigit(uint32_t c) {
    return IsLetter(c) || IsDigit(c);
}

// The user's default locale for case conversion, made once and never freed. The process-wide locale is
// never switched (other threads format numbers meanwhile); the conversion asks this locale object. Falls
// back to the "C" locale when the user's one cannot be made.
locale_t UserLocale() {
    // A function-local static is initialised once even when several threads arrive together.
    // Should both attempts fail the value is null, and ConvertCase then leaves the text as it is.
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (!made) made = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
        return made;
    }();
    return locale;
}

// Case conversion by the user's locale's wide-character tables. Those tables cover 16-bit values:
// code points above U+FFFF are left unchanged, and converted values are kept to 16 bits.
void ConvertCase(RValue& result, const char* text, bool toLower) {
    const locale_t locale = UserLocale();
    ScopedTextBuffer out;
    // Reserving the input's byte length avoids most regrowth. It is no upper limit, as a converted
    // letter can take more bytes than the original; Put reserves again as needed.
    if (!out.buffer.Reserve(static_cast<int32_t>(std::min<size_t>(std::strlen(text), kMaxTextBytes)))) {
        SetText(result, "");
        return;
    }
    for (const char* p = text; *p;) {
        uint32_t c = Utf8_Decode(&p);
        // The range test comes first because the wide-character calls below are meant for 16-bit
        // values here; anything larger goes straight to PutCodePoint.
        if (c <= 0xFFFF && locale) {
            const auto wc = static_cast<wint_t>(c);
            // Only letters of the opposite case are converted, so digits, punctuation and letters
            // already in the wanted case are encoded again unchanged.
            if (toLower && iswupper_l(wc, locale)) {
                c = static_cast<uint32_t>(towlower_l(wc, locale)) & 0xFFFF;
            } else if (!toLower && iswlower_l(wc, locale)) {
                c = static_cast<uint32_t>(towupper_l(wc, locale)) & 0xFFFF;
            }
        }
        if (!out.PutCodePoint(c)) {
            SetText(result, "");
            return;
        }
    }
    SetText(result, out.Text());
}

// string_last_pos's backward search: from `p` (a code-point start in text, with c its 1-based position)
// back to the start of the text. Returns c at the first match, or the value c has once the start of the
// text is passed.
int32_t SearchBackwards(const char* text, const char* p, int64_t c, const char* needle, int32_t needleLength) {
    // The position drops before the start test, so a search that fails at the first character (c =
    // 1) returns 0, the script's value for not found. In "abcabc" with needle "bc", starting at c
    // = 6, the test fails at 6 and matches at 5.
    for (;;) {
        if (Utf8_CompareN(p, needle, needleLength) == 0) return static_cast<int32_t>(c);
        --c;
        if (p <= text) return static_cast<int32_t>(c);
        p = Utf8_Previous(text, p);
    }
}

} // namespace

// Returns a new block that the caller must free with the memory manager, or null when memory or
// the length limit runs out. An empty needle matches nothing and gives a plain copy. Replaced text
// is not searched again, and matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
char* Utf8_Replace(const char* text, const char* needle, const char* replacement, bool all) {
    if (!text) text = "";
    if (!replacement) replacement = "";
    if (!needle || !*needle) return String_Duplicate(text);

    const size_t needleBytes = std::strlen(needle);
    const size_t replacementBytes = std::strlen(replacement);
    const char first = needle[0];
    ScopedTextBuffer out;
    // Room for the text as it is up front: the result is rarely much longer.
    const size_t textBytes = std::strlen(text);
    // A text at or over the limit skips the reservation, because its length might not fit the
    // int32 argument; Put then enforces the limit.
    if (textBytes < static_cast<size_t>(kMaxTextBytes) && !out.buffer.Reserve(static_cast<int32_t>(textBytes))) {
        return nullptr;
    }
    const char* p = text;
    while (*p) {
        // Comparing the first byte is a cheap filter before the full comparison. Bytes are enough
        // here, since p stays on the start of a code point.
        if (*p == first && std::strncmp(p, needle, needleBytes) == 0) {
            if (!out.Put(replacement, static_cast<int64_t>(replacementBytes))) return nullptr;
            // Stepping over the whole needle is what keeps matches from overlapping.
            p += needleBytes;
            if (!all) {
                // The first occurrence only: the rest follows unchanged.
                if (!out.Put(p, static_cast<int64_t>(std::strlen(p)))) return nullptr;
                break;
            }
            continue;
        }
        const auto lead = static_cast<unsigned char>(*p);
        if (lead < 0x80) {
            // A run of one-byte code points copies as it is (decoding and encoding them is the identity).
            const char* run = p + 1;
            while (*run && static_cast<unsigned char>(*run) < 0x80 && *run != first) ++run;
            // The run starts with the byte at p, already known not to begin a match, and stops
            // before the next byte equal to first, so no possible match is skipped.
            if (!out.Put(p, run - p)) return nullptr;
            p = run;
        } else if (!out.PutCodePoint(Utf8_Decode(&p))) {
            return nullptr;
        }
    }
    // The buffer's block becomes the result.
    char* result = out.buffer.data;
    // Resetting the buffer stops the scope guard from freeing the block that is being returned.
    out.buffer = TextBuffer{};
    // If no block was ever allocated, an empty duplicate still gives the caller something to free,
    // and null keeps its meaning of failure.
    return result ? result : String_Duplicate("");
}

// ---------------------------------------------------------------------------------------------------
// Built-ins

void F_String(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // A starting size only. The conversion receives the block and its capacity by address, and the
    // guard frees whatever block start holds at the end of the scope.
    constexpr int32_t kInitialSize = 256;
    struct Block {
        char* start = static_cast<char*>(MemoryManager_Alloc(kInitialSize, __FILE__, __LINE__, true));
        ~Block() { MemoryManager_Free(start); }
    } block;
    char* position = block.start;
    int32_t capacity = block.start ? kInitialSize : 0;
    RValue_ToText(&position, &block.start, &capacity, &args[0]);
    SetText(result, block.start ? block.start : "");
}

// Formats a number with total as the places before the point and decimals as those after it; text
// passes through unchanged. For 3.14159 with total 5 and decimals 2 the width is 5 + 2 + 1 = 8,
// the format becomes "%8.2f", and the result is "3.14" padded with four leading spaces.
void F_StringFormat(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (args[0].kind == VALUE_STRING) {
        RValue_Copy(&result, &args[0]);
        return;
    }
    const double value = Arg_GetReal(args, 0);
    // Negative counts become 0. The sum is kept in 64 bits because two large int32 values plus the
    // point would overflow.
    const int64_t total = std::max<int32_t>(Arg_GetInt32(args, 1), 0);
    const int64_t decimals = std::max<int32_t>(Arg_GetInt32(args, 2), 0);
    const int64_t width = total + decimals + (decimals > 0 ? 1 : 0);
    // printf takes int widths: a width beyond that range could not make a string value anyway.
    if (width > INT32_MAX) {
        SetText(result, "");
        return;
    }
    // Ample room: two int values of at most ten digits each, plus the percent sign, point, letter
    // and terminator.
    char format[64];
    std::snprintf(format, sizeof(format), "%%%d.%df", static_cast<int>(width), static_cast<int>(decimals));
    // Measure first, then print into a block of the exact size: any width, any magnitude.
    const int n = std::snprintf(nullptr, 0, format, value);
    // A negative count is printf's way of reporting failure, for example when the output would be
    // longer than an int can tell.
    if (n < 0) {
        SetText(result, "");
        return;
    }
    ScopedBlock text(static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(n) + 1, __FILE__, __LINE__, false)));
    if (!text.data) {
        SetText(result, "");
        return;
    }
    std::snprintf(text.data, static_cast<size_t>(n) + 1, format, value);
    SetText(result, text.data);
}

void F_Chr(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t n = Arg_GetInt32(args, 0);
    // Up to four encoded bytes and a terminator. The zero fill also terminates the single byte
    // written for a negative n.
    char bytes[5] = {};
    if (n < 0) {
        // A negative code keeps its low seven bits, so -1 gives character 127.
        bytes[0] = static_cast<char>(n & 0x7F);
    } else {
        char* end = bytes;
        Utf8_Encode(&end, static_cast<uint32_t>(n));
        *end = '\0';
    }
    SetText(result, bytes);
}

// Makes a one-byte text from the low eight bits, so 321 gives "A" (65). Values above 127 yield a
// lone byte that is not complete UTF-8, unlike the encoded output of F_Chr.
void F_AnsiChar(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char bytes[2] = {static_cast<char>(Arg_GetInt32(args, 0) & 0xFF), '\0'};
    SetText(result, bytes);
}

// The code of the first code point, or 0 for an empty text. Decoding advances only the local
// pointer.
void F_Ord(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    RValue_SetReal(&result, *text ? static_cast<double>(Utf8_Decode(&text)) : 0.0);
}

// A shortcut for F_Ord that handles just one string argument. It returns false with result
// untouched for anything else, so the caller can take the ordinary route; for strings both must
// give the same number.
bool String_OrdQuick(PLObjectBase*, int argc, const RValue* args, RValue& result) {
    if (argc != 1 || args[0].Kind() != VALUE_STRING) return false;
    const char* text = args[0].str && args[0].str->text ? args[0].str->text : "";
    result = RValue_MakeReal(*text ? static_cast<double>(Utf8_Decode(&text)) : 0.0);
    return true;
}

void F_StringLength(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, Utf8_Length(Arg_GetString(args, 0)));
}

// Counts bytes, where F_StringLength counts code points: "é" has length 1 but byte length 2 when
// stored as one code point.
void F_StringByteLength(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, static_cast<double>(std::strlen(Arg_GetString(args, 0))));
}

void F_StringPos(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* needle = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    RValue_SetReal(&result, Utf8_Find(text, needle));
}

// Searches forward after skipping start code points, so the first position tested is start + 1. In
// "banana", needle "a" with start 2 skips "ba", fails at "n" and returns 4; the "a" at position 2
// itself is passed over.
void F_StringPosExt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* needle = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    const int32_t start = Arg_GetInt32(args, 2);
    int32_t found = 0;
    // A negative start never counts down to zero: nothing is found.
    if (start >= 0) {
        const int32_t needleLength = Utf8_Length(needle);
        int64_t skip = start;
        int64_t i = 0;
        // The loop counts i for skipped code points too, which keeps the returned position
        // relative to the whole text.
        for (const char* p = text; *p; p = Utf8_Next(p), ++i) {
            if (skip > 0) {
                --skip;
                continue;
            }
            if (Utf8_CompareN(p, needle, needleLength) == 0) {
                found = static_cast<int32_t>(i + 1);
                break;
            }
        }
    }
    RValue_SetReal(&result, found);
}

void F_StringLastPos(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* needle = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    int32_t found = 0;
    // An empty text has no last code point to step back to, so the result stays 0.
    if (*text) {
        const char* last = Utf8_Previous(text, text + std::strlen(text));
        found = SearchBackwards(text, last, Utf8_Length(text), needle, Utf8_Length(needle));
    }
    RValue_SetReal(&result, found);
}

void F_StringLastPosExt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* needle = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    const int32_t start = Arg_GetInt32(args, 2);
    const int32_t textLength = Utf8_Length(text);
    const int32_t needleLength = Utf8_Length(needle);
    int32_t found = 0;
    if (start >= 0 && needleLength <= textLength) {
        // A match cannot begin later than the last place where the whole needle fits. For "abcabc"
        // and "bc" that is 6 - 2 + 1 = 5, so start 6 searches from 5, while start 4 tests 4 and 3
        // and finds 2.
        const int64_t c = std::min<int64_t>(start, static_cast<int64_t>(textLength) - needleLength + 1);
        const char* p = Utf8_Skip(text, c - 1);
        found = SearchBackwards(text, p, c, needle, needleLength);
    }
    RValue_SetReal(&result, found);
}

void F_StringCopy(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const int32_t position = Arg_GetInt32(args, 1);
    const int32_t count = Arg_GetInt32(args, 2);
    // A position below 1 is moved to 1 without shortening the count: "hello" from -1 with count 2
    // gives "he". From 2 with count 3 the range is "ell".
    const char* begin = Utf8_Skip(text, std::max<int64_t>(position, 1) - 1);
    const char* end = Utf8_Skip(begin, std::max<int32_t>(count, 0));
    SetTextRange(result, begin, end);
}

void F_StringCharAt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    // Past the end this points at the terminator, and the result is an empty text.
    const char* at = Utf8_Skip(text, ClampedIndex(Arg_GetInt32(args, 1)));
    SetTextRange(result, at, Utf8_Next(at));
}

void F_StringOrdAt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const char* at = Utf8_Skip(text, ClampedIndex(Arg_GetInt32(args, 1)));
    // Past the end gives -1, so a script can tell it from a real code; F_Ord uses 0 for an empty
    // text instead.
    RValue_SetReal(&result, *at ? static_cast<double>(Utf8_Decode(&at)) : -1.0);
}

void F_StringByteAt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    // The index counts bytes, so it can land inside a multi-byte code point. In "abc", position 10
    // becomes index 9, is cut to 2 and reads "c" (99).
    const int64_t index = ClampedIndex(Arg_GetInt32(args, 1));
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    // Beyond the end the last byte is read; an empty text has none and gives 0.
    const unsigned char byte = length == 0 ? 0 : static_cast<unsigned char>(text[std::min(index, length - 1)]);
    RValue_SetReal(&result, byte);
}

void F_StringSetByteAt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    // Not clamped, unlike the reading built-ins: position 0 must fail the range test below rather
    // than change the first byte.
    const int64_t index = static_cast<int64_t>(Arg_GetInt32(args, 1)) - 1;
    const int32_t byte = Arg_GetInt32(args, 2);
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    if (index < 0 || index >= length) {
        Error_Runtime("string_set_byte_at : index beyond end of string");
        return;
    }
    // The change is made in a duplicate, which leaves the argument's own text as it was.
    ScopedBlock copy(String_Duplicate(text));
    if (!copy.data) return;
    copy.data[index] = static_cast<char>(byte & 0xFF);
    SetText(result, copy.data); // a zero byte ends the result there
}

void F_StringDelete(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const int32_t position = Arg_GetInt32(args, 1);
    const int32_t count = Arg_GetInt32(args, 2);
    // Deleting only shortens the text, so a duplicate of the same size can be edited in place.
    // Position becomes a 0-based index in 64 bits to avoid overflow.
    ScopedBlock copy(String_Duplicate(text));
    if (!copy.data) {
        SetText(result, "");
        return;
    }
    Utf8_DeleteInPlace(copy.data, static_cast<int64_t>(position) - 1, count);
    SetText(result, copy.data);
}

void F_StringInsert(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* insert = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    const int32_t position = Arg_GetInt32(args, 2);
    // Skipping stops at the end of the text, which clamps the index to the text's length.
    const char* at = Utf8_Skip(text, ClampedIndex(position));
    // The result is the part before the index, the insert, then the rest: "X" into "abc" at 2
    // splits after "a" and gives "aXbc". A position past the end appends.
    ScopedTextBuffer out;
    if (!out.Put(text, at - text) || !out.Put(insert, static_cast<int64_t>(std::strlen(insert))) ||
        !out.Put(at, static_cast<int64_t>(std::strlen(at)))) {
        SetText(result, "");
        return;
    }
    SetText(result, out.Text());
}

void F_StringLower(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    ConvertCase(result, Arg_GetString(args, 0), true);
}

void F_StringUpper(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    ConvertCase(result, Arg_GetString(args, 0), false);
}

void F_StringRepeat(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    const int32_t count = Arg_GetInt32(args, 1);
    const int64_t bytes = static_cast<int64_t>(std::strlen(text));
    // Also keeps zero out of the division that follows.
    if (count <= 0 || bytes == 0) {
        SetText(result, "");
        return;
    }
    // The size product is checked before anything is allocated.
    if (bytes > kMaxTextBytes / count) {
        Error_Runtime("string_repeat : result too long");
        SetText(result, "");
        return;
    }
    // Cannot overflow after the check: three bytes repeated 1000000000 times stop there, because
    // the limit divided by that count is 2.
    const int64_t total = bytes * count;
    ScopedBlock out(static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(total) + 1, __FILE__, __LINE__, false)));
    if (!out.data) {
        SetText(result, "");
        return;
    }
    for (int32_t i = 0; i < count; ++i) std::memcpy(out.data + i * bytes, text, static_cast<size_t>(bytes));
    out.data[total] = '\0';
    SetText(result, out.data);
}

void F_StringLetters(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Filter<IsLetter>(result, Arg_GetString(args, 0));
}

void F_StringDigits(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Filter<IsDigit>(result, Arg_GetString(args, 0));
}

void F_StringLettersDigits(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Filter<IsLetterOrDigit>(result, Arg_GetString(args, 0));
}

// string_replace and string_replace_all: (text, needle, replacement).
static void ReplaceInArgument(RValue& result, RValue* args, bool all) {
    const char* text = Arg_GetString(args, 0);
    const char* needle = Arg_GetString(args, 1);
    const char* replacement = Arg_GetString(args, 2);
    ScopedBlock out(Utf8_Replace(text, needle, replacement, all));
    SetText(result, out.data);
}

void F_StringReplace(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    ReplaceInArgument(result, args, false);
}

void F_StringReplaceAll(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    ReplaceInArgument(result, args, true);
}

// Counts matches code point by code point, so "aa" occurs twice in "aaa": at the first and the
// second letter.
void F_StringCount(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* needle = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    int64_t count = 0;
    // Each search starts one code point after the previous match: overlapping occurrences count.
    for (const char* p = Utf8_FindSubstring(text, needle); p; p = Utf8_FindSubstring(Utf8_Next(p), needle)) {
        ++count;
    }
    RValue_SetReal(&result, static_cast<double>(count));
}

// Turns each "#" into a carriage return and line feed unless a backslash stands right before it.
// "a#b" becomes two lines, while "a\#b" comes out unchanged, since the backslash is copied too. An
// argument that is not a string is converted to text first.
void F_StringHashToNewline(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    constexpr int32_t kInitialSize = 1024;
    // Declared at function scope because text may point into this block until the loop below has
    // finished.
    struct Block {
        char* start = nullptr;
        ~Block() { MemoryManager_Free(start); }
    } block;
    const char* text = "";
    if (args[0].Kind() == VALUE_STRING) {
        const char* own = RValue_GetCString(&args[0]);
        text = own ? own : "";
    } else {
        block.start = static_cast<char*>(MemoryManager_Alloc(kInitialSize, __FILE__, __LINE__, true));
        char* position = block.start;
        int32_t capacity = block.start ? kInitialSize : 0;
        RValue_ToText(&position, &block.start, &capacity, &args[0]);
        if (block.start) text = block.start;
    }

    ScopedTextBuffer out;
    bool afterBackslash = false;
    for (const char* p = text; *p;) {
        const uint32_t c = Utf8_Decode(&p);
        bool ok;
        if (c == '#' && !afterBackslash) {
            ok = out.Put("\r\n", 2);
        } else {
            ok = out.PutCodePoint(c);
        }
        if (!ok) {
            SetText(result, "");
            return;
        }
        // Looks at the previous code point alone, so two backslashes before "#" still protect it.
        afterBackslash = c == '\\';
    }
    SetText(result, out.Text());
}

// ---------------------------------------------------------------------------------------------------
// Registration

void String_RegisterConversion() {
    Code_Function_Add("string", F_String, 1);
}

// The last number is the argument count. The built-ins index args without looking at argc, so it
// has to cover the highest index a function reads; change both together.
void String_RegisterFunctions() {
    Code_Function_Add("string_format", F_StringFormat, 3);
    Code_Function_Add("chr", F_Chr, 1);
    Code_Function_Add("ansi_char", F_AnsiChar, 1);
    Code_Function_Add("ord", F_Ord, 1);
    Code_Function_Add("string_length", F_StringLength, 1);
    Code_Function_Add("string_pos", F_StringPos, 2);
    Code_Function_Add("string_pos_ext", F_StringPosExt, 3);
    Code_Function_Add("string_last_pos", F_StringLastPos, 2);
    Code_Function_Add("string_last_pos_ext", F_StringLastPosExt, 3);
    Code_Function_Add("string_copy", F_StringCopy, 3);
    Code_Function_Add("string_char_at", F_StringCharAt, 2);
    Code_Function_Add("string_ord_at", F_StringOrdAt, 2);
    Code_Function_Add("string_byte_length", F_StringByteLength, 1);
    Code_Function_Add("string_byte_at", F_StringByteAt, 2);
    Code_Function_Add("string_set_byte_at", F_StringSetByteAt, 3);
    Code_Function_Add("string_delete", F_StringDelete, 3);
    Code_Function_Add("string_insert", F_StringInsert, 3);
    Code_Function_Add("string_lower", F_StringLower, 1);
    Code_Function_Add("string_upper", F_StringUpper, 1);
    Code_Function_Add("string_repeat", F_StringRepeat, 2);
    Code_Function_Add("string_letters", F_StringLetters, 1);
    Code_Function_Add("string_digits", F_StringDigits, 1);
    Code_Function_Add("string_lettersdigits", F_StringLettersDigits, 1);
    Code_Function_Add("string_replace", F_StringReplace, 3);
    Code_Function_Add("string_replace_all", F_StringReplaceAll, 3);
    Code_Function_Add("string_count", F_StringCount, 2);
    Code_Function_Add("string_hash_to_newline", F_StringHashToNewline, 1);
}
