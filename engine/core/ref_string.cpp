#include "engine/core/ref_string.h"

#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/base/crc32.h"
#include "engine/base/memory_manager.h"
#include "engine/core/shared_texts.h"

namespace {

// The parsers always read numbers in the C locale: a decimal point is '.', whatever LC_NUMERIC the
// process has set. The locale object is created once and kept for the life of the process.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

const char kEmptyText[] = "";

} // namespace

// ---------------------------------------------------------------------------------------------------
// Records

RefString* RefString::Create(const char* text) {
    auto* record = static_cast<RefString*>(MemoryManager_Alloc(sizeof(RefString), __FILE__, __LINE__, false));
    if (!record) return nullptr;
    int32_t length = 0;
    record->text = String_DuplicateWithLength(text, &length);
    // A text that could not be copied reads as absent text, like a null one.
    record->length = record->text ? length : 0;
    record->count = 1;
    record->hashCache = 0;
    record->room = 0;
    return record;
}

RefString* RefString::Adopt(char* text, int32_t length) {
    auto* record = static_cast<RefString*>(MemoryManager_Alloc(sizeof(RefString), __FILE__, __LINE__, false));
    if (!record) {
        MemoryManager_Free(text);
        return nullptr;
    }
    record->text = text;
    record->length = text ? length : 0;
    record->count = 1;
    record->hashCache = 0;
    record->room = 0;
    return record;
}

RefString* RefString::Join(const RefString* a, const RefString* b) {
    const char* textA = a ? a->text : nullptr;
    const char* textB = b ? b->text : nullptr;
    if (!textA && !textB) return Adopt(nullptr, 0);
    // A record's length is its text's strlen: texts are never changed once a record holds them.
    const size_t lengthA = textA ? static_cast<size_t>(a->length) : 0;
    const size_t lengthB = textB ? static_cast<size_t>(b->length) : 0;
    // A record's length is a 32-bit count: a longer join cannot be held, as if no block could be had.
    if (lengthA + lengthB > static_cast<size_t>(INT32_MAX)) return Adopt(nullptr, 0);
    size_t room = 0;
    auto* joined = static_cast<char*>(MemoryManager_AllocRoom(lengthA + lengthB + 1, &room, __FILE__, __LINE__));
    if (joined) {
        if (lengthA) std::memcpy(joined, textA, lengthA);
        if (lengthB) std::memcpy(joined + lengthA, textB, lengthB);
        joined[lengthA + lengthB] = '\0';
    }
    RefString* record = Adopt(joined, static_cast<int32_t>(lengthA + lengthB));
    // A text joined onto next (a + b + c ...) grows into the block's spare room first.
    if (record && joined) record->room = static_cast<int32_t>(std::min<size_t>(room, INT32_MAX));
    return record;
}

uint32_t RefString::ComputeTextHash() const {
    // Two threads that both find no hash kept store the same value.
    const uint32_t hash = Crc32_ComputeText(text);
    std::atomic_ref<uint64_t>(hashCache).store(kHashKnown | hash, std::memory_order_relaxed);
    return hash;
}

void RefString::Unref() {
    // A count seen at 1 means this is the only holder: no other thread can reach the record any more,
    // so it is freed without a read-modify-write or a lock. A release that leaves other holders
    // lowers the count in one atomic step; the step that takes it from 1 to 0 frees. The acquire
    // orders the other holders' releases before the free.
    std::atomic_ref<int32_t> references(count);
    if (references.load(std::memory_order_acquire) == 1 ||
        references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeUnheld();
}

void RefString::FreeUnheld() {
    // A kept short text lies in the record's own block.
    if (room != kSharedTextRoom) MemoryManager_Free(text);
    text = nullptr;
    length = 0;
    MemoryManager_Free(this);
}

void RefString_Release(RefString* record) {
    if (record) record->Unref();
}

// ---------------------------------------------------------------------------------------------------
// Text helpers

char* String_DuplicateWithLength(const char* text, int32_t* length) {
    if (!text) {
        if (length) *length = 0;
        return nullptr;
    }
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, false));
    if (!copy) {
        if (length) *length = 0;
        return nullptr;
    }
    std::memcpy(copy, text, n + 1);
    if (length) *length = static_cast<int32_t>(n);
    return copy;
}

char* String_Duplicate(const char* text) { return String_DuplicateWithLength(text, nullptr); }

char* String_Concat(const char* a, const char* b) {
    if (!a) return String_Duplicate(b);
    if (!b) return String_Duplicate(a);
    const size_t na = std::strlen(a);
    const size_t nb = std::strlen(b);
    auto* joined = static_cast<char*>(MemoryManager_Alloc(na + nb + 1, __FILE__, __LINE__, false));
    if (!joined) return nullptr;
    std::memcpy(joined, a, na);
    std::memcpy(joined + na, b, nb + 1);
    return joined;
}

size_t String_LengthBounded(const char* bytes, size_t n) {
    // strnlen never looks past the first NUL, so a short terminated text in a smaller buffer is safe.
    return strnlen(bytes, n);
}

const char* String_Empty() { return kEmptyText; }

// ---------------------------------------------------------------------------------------------------
// Parsers. Each reports success when at least one character was consumed (leading white space
// followed by a number counts; white space alone does not) and ignores what follows the number.

bool String_ParseBool(const char* text, bool* out) {
    if (!text) return false;
    double number;
    if (String_ParseReal(text, &number)) {
        *out = number > 0.5;
        return true;
    }
    if (strcasecmp_l(text, "true", CLocale()) == 0) {
        *out = true;
        return true;
    }
    if (strcasecmp_l(text, "false", CLocale()) == 0) {
        *out = false;
        return true;
    }
    return false;
}

bool String_ParseReal(const char* text, double* out) {
    if (!text) return false;
    char* end = nullptr;
    const double number = strtod_l(text, &end, CLocale());
    if (end == text) return false;
    *out = number;
    return true;
}

// Out-of-range texts saturate: anything above INT32_MAX reads as INT32_MAX and anything below
// INT32_MIN as INT32_MIN, as a 32-bit strtol does.
bool String_ParseInt32(const char* text, int32_t* out) {
    if (!text) return false;
    char* end = nullptr;
    const long long number = strtoll_l(text, &end, 10, CLocale());
    if (end == text) return false;
    if (number > INT32_MAX) *out = INT32_MAX;
    else if (number < INT32_MIN) *out = INT32_MIN;
    else *out = static_cast<int32_t>(number);
    return true;
}

// Out-of-range texts saturate at INT64_MAX and INT64_MIN (strtoll's own behaviour).
bool String_ParseInt64(const char* text, int64_t* out) {
    if (!text) return false;
    char* end = nullptr;
    const long long number = strtoll_l(text, &end, 10, CLocale());
    if (end == text) return false;
    *out = static_cast<int64_t>(number);
    return true;
}
