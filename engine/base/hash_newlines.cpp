/*
 * Edits the text in one pass with separate read and write positions; the result never outgrows the
 * input, so the write position cannot overtake the read position.
 */
#include "engine/base/hash_newlines.h"

#include "engine/base/settings.h"

namespace {

// Length of the UTF-8 sequence a lead byte starts; a byte that starts none counts as one character.
int SequenceLength(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 1;
}

} // namespace

int32_t ConvertHashNewlines(char* text) {
    if (text == nullptr) return 0;
    int32_t characters = 0;
    if (g_Settings.version2Mode) {
        for (const char* p = text; *p;) {
            int length = SequenceLength(static_cast<unsigned char>(*p));
            // Testing for the terminator as well keeps a sequence cut short at the end of the text
            // from running past it.
            for (int i = 0; i < length && *p; ++i) ++p;
            ++characters;
        }
        return characters;
    }
    const char* read = text;
    char* write = text;
    bool lastWasBackslash = false;
    while (*read) {
        const int length = SequenceLength(static_cast<unsigned char>(*read));
        if (*read == '#') {
            if (lastWasBackslash) {
                write[-1] = '#'; // the backslash written last becomes the '#'
                // No new character is counted, since the backslash already was: "a\#b" gives "a#b"
                // and 3. Clearing the flag makes the second '#' of "\##" a line feed.
                lastWasBackslash = false;
                ++read;
                continue;
            }
            *write++ = '\n';
            ++read;
            lastWasBackslash = false;
        } else {
            lastWasBackslash = *read == '\\';
            for (int i = 0; i < length && *read; ++i) *write++ = *read++;
        }
        ++characters;
    }
    *write = '\0';
    return characters;
}
