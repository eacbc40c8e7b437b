/*
 * Copies text into buffers from the memory manager, either byte for byte or narrowed. Null input
 * and a failed allocation both return null, so callers cannot tell them apart.
 */
#include "engine/base/text_helpers.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/memory_manager.h"

char* GetEnvUTF8(const char* name) {
    if (name == nullptr) return nullptr;
    const char* value = std::getenv(name);
    if (value == nullptr) return nullptr;
    // Counts the terminator, so an empty value still allocates one byte.
    const size_t size = std::strlen(value) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, value, size);
    return copy;
}

char* String_NarrowFromWide(const char16_t* text) {
    if (text == nullptr) return nullptr;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    auto* narrow = static_cast<char*>(MemoryManager_Alloc(length + 1, "Files/Base/Common", __LINE__, false));
    if (narrow == nullptr) return nullptr;
    // A surrogate pair is two units and therefore yields two bytes.
    for (size_t i = 0; i < length; ++i)
        narrow[i] = static_cast<char>(text[i] & 0xFFu);
    narrow[length] = '\0';
    return narrow;
}
