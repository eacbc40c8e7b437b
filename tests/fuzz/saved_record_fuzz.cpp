// Fuzz target for saved data: script values and instance records read from a saved game.
//
// The input is the saved bytes. Values are read one after another until the bytes run out; then the
// bytes are read as an instance record into a new instance. That instance's record is written, read
// into a second instance and written again: the two written records must hold the same bytes, but for
// the order of the variables (the order of the instance's variable map).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/rvalue.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/saved_values.h"
#include "engine/world/instance_state.h"
#include "tests/core/collector_test_scope.h"
#include "tests/fuzz/fuzz_collect.h"

namespace {

std::vector<uint8_t> Record(CInstance* instance) {
    IBuffer out(0, eBuffer_Grow, 1);
    Instance_Serialise(instance, &out);
    return {out.data, out.data + out.usedSize};
}

// A written record as its fixed part (everything up to the variable count) and its variables by id,
// each as the bytes of its value.
struct Parts {
    std::vector<uint8_t> fixed;
    std::map<int32_t, std::vector<uint8_t>> variables;
    bool operator==(const Parts&) const = default;
};

Parts Split(const std::vector<uint8_t>& bytes) {
    IBuffer buffer(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
    std::memcpy(buffer.data, bytes.data(), bytes.size());
    buffer.usedSize = static_cast<int32_t>(bytes.size());
    RValue word;
    buffer.Peek(172, eBuffer_S32, &word); // 1 when the path and timeline state follows
    const int32_t countAt = word.Kind() == VALUE_INT32 && word.i32 != 0 ? 232 : 180;
    Parts parts;
    parts.fixed.assign(bytes.begin(), bytes.begin() + countAt + 4);
    buffer.Seek(eBuffer_SeekStart, countAt);
    RValue count;
    buffer.Read(eBuffer_S32, &count);
    for (int32_t k = 0; k < count.i32; ++k) {
        RValue id;
        buffer.Read(eBuffer_S32, &id);
        const int32_t from = buffer.position;
        RValue value;
        RValue_ReadFromBuffer(&value, &buffer);
        value.Free();
        parts.variables[id.i32].assign(bytes.begin() + from, bytes.begin() + buffer.position);
    }
    return parts;
}

void Dump(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) std::fprintf(stderr, "%02x", b);
    std::fprintf(stderr, "\n");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static CollectorTestScope* const scope = new CollectorTestScope(); // for the whole run
    (void)scope;
    // The instances and values the input made go at its end.
    struct Collect {
        ~Collect() { FuzzCollect_Young(); }
    } collect;
    IBuffer saved(static_cast<int32_t>(size), eBuffer_Fixed, 1);
    if (size > 0) std::memcpy(saved.data, data, size);
    saved.usedSize = static_cast<int32_t>(size);

    // Values until a read no longer moves (fewer bytes left than a kind word).
    for (int32_t before = -1; saved.position != before;) {
        before = saved.position;
        RValue value;
        RValue_ReadFromBuffer(&value, &saved);
        value.Free();
    }

    saved.Seek(eBuffer_SeekStart, 0);
    auto* first = new CInstance(0, 0, 0, -1, false);
    Instance_Deserialise(first, &saved, false);
    const std::vector<uint8_t> written = Record(first);

    IBuffer again(static_cast<int32_t>(written.size()), eBuffer_Fixed, 1);
    if (!written.empty()) std::memcpy(again.data, written.data(), written.size());
    again.usedSize = static_cast<int32_t>(written.size());
    auto* second = new CInstance(0, 0, 0, -1, false);
    Instance_Deserialise(second, &again, false);
    if (again.position != again.usedSize) {
        std::fprintf(stderr, "a written record read back short: %d of %d bytes\n", again.position, again.usedSize);
        Dump(written);
        std::abort();
    }
    if (const std::vector<uint8_t> rewritten = Record(second); Split(rewritten) != Split(written)) {
        std::fprintf(stderr, "a record read back and written again differs\n");
        Dump(written);
        Dump(rewritten);
        std::abort();
    }
    return 0;
}
