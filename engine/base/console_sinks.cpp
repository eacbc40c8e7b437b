#include "engine/base/console_sinks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/base/memory_manager.h"

namespace {

constexpr const char* kTextTag = "Files/Code/VM_Exec";

// Formatting scratch shared by every TErrStreamConsole (main thread only).
char s_scratch[TErrStreamConsole::kScratchSize];

} // namespace

bool DummyConsole::Check(int /*a*/, int /*b*/) {
    return true;
}

void DummyConsole::Output(const char* /*format*/, ...) {}

TErrStreamConsole::TErrStreamConsole()
    : capacity(kInitialCapacity),
      text(static_cast<char*>(MemoryManager_Alloc(kInitialCapacity, kTextTag, __LINE__, true))) {
    if (text) {
        text[0] = '\0';
    } else {
        // No block: the first Output allocates one.
        capacity = 0;
    }
}

TErrStreamConsole::~TErrStreamConsole() {
    MemoryManager_Free(text);
}

bool TErrStreamConsole::Check(int /*a*/, int /*b*/) {
    return true;
}

void TErrStreamConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer text is cut to kScratchSize - 1 characters.
    if (std::vsnprintf(s_scratch, sizeof s_scratch, format, args) < 0) s_scratch[0] = '\0';
    va_end(args);

    size_t length = text ? std::strlen(text) : 0;
    size_t added = std::strlen(s_scratch);
    if (length + added + 2 >= static_cast<size_t>(capacity)) {
        int32_t grown = capacity + static_cast<int32_t>(added) + 1024;
        void* block = MemoryManager_Realloc(text, static_cast<size_t>(grown), kTextTag, __LINE__);
        if (block) {
            text = static_cast<char*>(block);
            capacity = grown;
        } else {
            // The block could not grow: keep what was collected and append only what still fits.
            if (!text) return;
            size_t room = static_cast<size_t>(capacity) - length - 1;
            if (added > room) added = room;
        }
    }
    std::memcpy(text + length, s_scratch, added);
    text[length + added] = '\0';
}
