// Reference-counted strings and the small text helpers of the value model.
//
// Script strings are immutable NUL-terminated UTF-8 texts shared between values through a RefString.
// A string value owns one reference of its record. Copying a value adds a reference with a plain
// increment (main thread only). A value's release is main-thread only too (the collector thread hands
// the releases of the values it frees back to the main thread), so it lowers the count with a plain
// decrement: RefString::ReleaseOnMainThread. RefString::Unref is the release for a holder outside the
// values, which any thread may call for a reference it holds: one that leaves other holders lowers the
// count atomically. The last holder frees the text and the record.
//
// A null record, and a record whose text is null, both read as absent text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct RefString {
    char* text;     // from the memory manager; may be null
    int32_t count;  // references held by values and other holders
    int32_t length; // byte length without the NUL; 0 when text is null
    // The text's CRC-32 once TextHash has computed it: bit 32 set, the value in the low word; 0 before.
    // Every way a record is made (Create, Adopt, Join) starts it at 0. Read and written through
    // std::atomic_ref: nothing ties a record to one thread, so two threads may hash it at once.
    mutable uint64_t hashCache;
    // Bytes the text's block is known to hold (its text, the NUL and spare room), as the memory
    // manager said when the block last grew in place of the record's text; 0 when not known. Every
    // way a record is made starts it at 0.
    int32_t room;

    // Crc32_ComputeText(text) (0xFFFFFFFF for null text), computed on the first call and kept: the
    // text never changes while the record holds it.
    uint32_t TextHash() const {
        const uint64_t known = std::atomic_ref<uint64_t>(hashCache).load(std::memory_order_relaxed);
        return (known & kHashKnown) ? static_cast<uint32_t>(known) : ComputeTextHash();
    }

    static constexpr uint64_t kHashKnown = uint64_t{1} << 32;
    uint32_t ComputeTextHash() const;

    // Drops one reference; the last one frees the text and the record.
    void Unref();

    // Unref for a reference a script value held, on the main thread. Every change of the count of a
    // record that values hold is made on the main thread (copies add with a plain increment as well),
    // so no other thread can lower it at the same time.
    void ReleaseOnMainThread() {
        if (--count == 0) FreeUnheld();
    }

    // Frees the text and the record of a record no one holds any more.
    void FreeUnheld();

    // A new record with count 1 holding a copy of the text (null text: null text, length 0). Null when
    // the record cannot be allocated.
    static RefString* Create(const char* text);

    // A new record with count 1 that takes over `text`, a memory-manager block holding `length` bytes
    // and the NUL (null text: null text, length 0). When the record cannot be allocated the text is
    // freed and the result is null.
    static RefString* Adopt(char* text, int32_t length);

    // A new record (count 1) holding the text of a followed by the text of b, made in one copy. An
    // absent text (null record or null text) adds nothing; when both are absent the new record's text
    // is null, as is the text of a record for which no block could be had or whose joined length would
    // be above INT32_MAX.
    static RefString* Join(const RefString* a, const RefString* b);
};

// Null is ignored; otherwise RefString::Unref.
void RefString_Release(RefString* record);

// A new copy of a text from the memory manager; null for null (length 0).
char* String_DuplicateWithLength(const char* text, int32_t* length);
char* String_Duplicate(const char* text);

// A new text joining a and b (either may be null); a copy of the present one when only one is; null
// when neither is. The caller frees the result with MemoryManager_Free.
char* String_Concat(const char* a, const char* b);

// Offset of the first NUL within the first n bytes, or n.
size_t String_LengthBounded(const char* bytes, size_t n);

// The shared empty text; never freed.
const char* String_Empty();

// Text parsers: true when the text was understood (for the numbers: when any character was consumed;
// trailing characters are ignored, so "12abc" reads as 12). The out value is unchanged on failure.
// String_ParseBool reads a number (true when above 0.5), else "true" or "false" in any case.
// Numbers are read in the C locale whatever the process locale is ('.' is the decimal point). The
// integer parsers are base 10 and saturate out-of-range texts: String_ParseInt32 at INT32_MIN and
// INT32_MAX (as a 32-bit strtol does), String_ParseInt64 at INT64_MIN and INT64_MAX.
bool String_ParseBool(const char* text, bool* out);
bool String_ParseReal(const char* text, double* out);
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);
