/*
 * Keeps one private copy of the debug-symbol file and finds the tables in it by byte position.
 * Loading first drops the old state, then walks the chunks and notes where the DBGI, SCPT and INST
 * data begin; the accessors turn those positions into pointers into the copy. Such pointers last
 * only until the next load or free, since both replace the vector's contents.
 */
#include "engine/core/code/debug_symbols.h"

#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"

namespace {

struct Symbols {
    std::vector<uint8_t> bytes;
    uint32_t indexCount = 0;
    size_t indicesAt = 0; // byte positions in `bytes`
    uint32_t offsetCount = 0;
    size_t offsetsAt = 0;
    size_t scriptAt = 0; // 0: none
    uint32_t instanceCount = 0;
    size_t instancesAt = 0; // 0: none
};

Symbols& S() {
    static Symbols symbols;
    return symbols;
}

// Copies the four bytes out because a chunk body may start at an unaligned position; callers check
// beforehand that the bytes exist.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Reads "DBGI": both arrays must lie inside the chunk's body.
void ReadDebugInfo(Symbols& s, size_t body, size_t length) {
    if (length < 4) return;
    const uint32_t n = U32At(s.bytes, body);
    // Dividing the room by 4 instead of multiplying n keeps a huge count from overflowing; the
    // second test leaves 4 bytes for m. With length 16 and n = 2, 12 / 4 = 3 covers the indices
    // and 12 - 8 = 4 just fits m.
    if ((length - 4) / 4 < n || length - 4 - 4 * static_cast<size_t>(n) < 4) return;
    const size_t mAt = body + 4 + 4 * static_cast<size_t>(n);
    const uint32_t m = U32At(s.bytes, mAt);
    if ((body + length - mAt - 4) / 4 < m) return;
    s.indexCount = n;
    s.indicesAt = body + 4;
    s.offsetCount = m;
    s.offsetsAt = mAt + 4;
}

} // namespace

void DebugSymbols_Load(const uint8_t* data, size_t size) {
    DebugSymbols_Free();
    Symbols& s = S();
    if (!data || size == 0) return;
    s.bytes.assign(data, data + size);
    if (size < 8 || U32At(s.bytes, 4) != size - 8) return;
    // at never passes size, because a body longer than the rest ends the loop, so the subtraction
    // cannot wrap. A tail under 8 bytes is ignored.
    for (size_t at = 8; size - at >= 8;) {
        char tag[5] = {};
        std::memcpy(tag, s.bytes.data() + at, 4);
        const uint32_t length = U32At(s.bytes, at + 4);
        ReleaseConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int32_t>(length));
        const size_t body = at + 8;
        if (length > size - body) break; // a chunk past the end: nothing more is read
        if (length > 0) {
            if (std::memcmp(tag, "DBGI", 4) == 0) {
                ReadDebugInfo(s, body, length);
            } else if (std::memcmp(tag, "SCPT", 4) == 0 && length >= 4) {
                s.scriptAt = body + 4;
            } else if (std::memcmp(tag, "INST", 4) == 0 && length >= 4) {
                s.instanceCount = U32At(s.bytes, body);
                s.instancesAt = body + 4;
            }
        }
        at = body + length;
    }
}

void DebugSymbols_Free() { S() = Symbols{}; }

const uint8_t* DebugSymbols_Data() { return S().bytes.empty() ? nullptr : S().bytes.data(); }
size_t DebugSymbols_Size() { return S().bytes.size(); }

const uint8_t* DebugInfo_GetCodeEntry(int32_t codeIndex) {
    const Symbols& s = S();
    if (codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= s.indexCount) return nullptr;
    const uint32_t j = U32At(s.bytes, s.indicesAt + 4 * static_cast<size_t>(codeIndex));
    if (j >= s.offsetCount) return nullptr;
    // Offsets count from the start of the whole file, not from the DBGI body.
    const uint32_t offset = U32At(s.bytes, s.offsetsAt + 4 * static_cast<size_t>(j));
    if (offset == 0 || offset >= s.bytes.size()) return nullptr;
    return s.bytes.data() + offset;
}

const uint8_t* DebugSymbols_ScriptData() {
    const Symbols& s = S();
    return s.scriptAt && s.scriptAt <= s.bytes.size() ? s.bytes.data() + s.scriptAt : nullptr;
}
uint32_t DebugSymbols_InstanceCount() { return S().instancesAt ? S().instanceCount : 0; }
const uint8_t* DebugSymbols_InstanceData() {
    const Symbols& s = S();
    return s.instancesAt && s.instancesAt <= s.bytes.size() ? s.bytes.data() + s.instancesAt : nullptr;
}
