/*
 * Formats each error line on the caller's stack, then copies it under the mutex into one shared
 * buffer that the printing call empties.
 */
#include "engine/audio/ogg_channel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/base/debug_console.h"

void OggErrorText::Append(const char* format, ...) {
    char line[kLineCapacity];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (written <= 0) return;
    // vsnprintf returns the uncut length: 300 means line holds 255 bytes and a NUL.
    const int32_t lineLength = written < kLineCapacity ? written : kLineCapacity - 1;
    MutexLock lock(*mutex);
    // Room for the text and its terminating NUL; what does not fit is cut.
    const int32_t room = kCapacity - 1 - length;
    const int32_t copied = lineLength < room ? lineLength : room;
    if (copied <= 0) return;
    std::memcpy(text + length, line, static_cast<size_t>(copied));
    length += copied;
    text[length] = '\0';
    hasText = true;
}

void OggErrorText::PrintAndClear(int32_t number) {
    MutexLock lock(*mutex);
    if (!hasText) return;
    // The text goes in as an argument, so percent signs in it aren't read as format.
    DebugConsole->Output("(%d): %s", number, text);
    text[0] = '\0';
    length = 0;
    hasText = false;
}
