#include "game/lang/text_limits.h"

#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value_text.h"
#include "game/lang/script_support.h"

namespace lang {

int64_t g_stringLimit = kStringLimit;

namespace {



// A block from the memory manager that the text of a value is made in; freed unless taken.
struct TextBlock {
    static constexpr int32_t kInitialSize = 256;
    char* start = static_cast<char*>(MemoryManager_Alloc(kInitialSize, __FILE__, __LINE__, false));
    char* position = start;
    int32_t capacity = start ? kInitialSize : 0;

    TextBlock() {
        if (start) *start = '\0';
    }
    ~TextBlock() { MemoryManager_Free(start); }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // Makes the value's text, at most `limit` bytes of it; false when it was cut.
    bool Make(const RValue& value, int64_t limit) {
        return RValue_ToTextLimited(&position, &start, &capacity, &value, limit);
    }
    int64_t Length() const { return start ? position - start : 0; }
    // A string value holding the text; the block goes to it.
    ScriptValue Take() {
        if (!start) return ScriptValue("");
        const int64_t length = Length();
        // Trimmed to the text: the block may have grown to twice what it holds.
        if (char* trimmed = static_cast<char*>(
                MemoryManager_Realloc(start, static_cast<size_t>(length) + 1, __FILE__, __LINE__)))
            start = trimmed;
        ScriptValue out;
        out.Raw().str = RefString::Adopt(start, static_cast<int32_t>(length));
        out.Raw().flags = 0;
        out.Raw().kind = VALUE_STRING;
        start = position = nullptr;
        return out;
    }
};

// The first `length` bytes of a text followed by the cut mark.
ScriptValue CutForPrint(const char* text, int64_t length) {
    std::string cut(text ? text : "", text ? static_cast<size_t>(length) : 0);
    cut += kPrintCutMark;
    return ScriptValue(cut.c_str());
}

} // namespace

int64_t StringLimit() { return g_stringLimit; }

void SetStringLimit(int64_t bytes) { g_stringLimit = bytes > 0 ? bytes : kStringLimit; }

std::string StringTooLongMessage() {
    return "String too long (the limit is " + std::to_string(g_stringLimit) + " bytes).";
}

ScriptValue StringWithinLimit(const RValue& value) {
    TextBlock block;
    const bool made = block.Make(value, g_stringLimit);
    CountTextWork(block.Length());
    if (!made) {
        Error_Runtime("%s", StringTooLongMessage().c_str());
        return ScriptValue("");
    }
    return block.Take();
}

ScriptValue PrintTextOf(const RValue& value) {
    if (IsOwnText(value)) {
        return value.str->length > kPrintTextLimit ? CutForPrint(value.str->text, kPrintTextLimit) : ScriptValue::Copy(value);
    }
    TextBlock block;
    if (block.Make(value, kPrintTextLimit)) return block.Take();
    return CutForPrint(block.start, block.Length());
}

} // namespace lang
