/*
 * Turns the debugger's serialized expressions into runnable bytecode and evaluates them, either
 * for a displayed value or as a breakpoint test. Both entry points take the same path: ReadWatch
 * copies the code out of the form and patches ids into the copy, EvaluationStringsScope installs
 * the form's strings, and RunWatch executes the block. Reading has to finish before anything runs,
 * because the fix-ups come after the code in the form. The string list is process-wide state,
 * which VMWatch_String reads while the bytecode runs.
 */
#include "engine/core/code/vm_watch.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"

namespace {

// Compared with a strict greater-than, so a value of exactly 0.5 lets the run go on and 1 stops
// it.
constexpr double kStopAbove = 0.5;
constexpr uint32_t kExitWord = 0xC0070000u;
constexpr uint32_t kIdMask = 0x07FFFFFFu;

// Bounds-checked cursor over the form. It keeps m_pos <= m_size, so m_size - m_pos is the bytes
// left and cannot wrap. A failed read may already have consumed its length word, so callers give
// up on the first failure.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    bool U32(uint32_t* v) {
        if (m_size - m_pos < 4) return false;
        std::memcpy(v, m_bytes + m_pos, 4);
        m_pos += 4;
        return true;
    }
    bool Text(std::string* text) {
        uint32_t n;
        // Comparing n with the bytes left, instead of adding it to m_pos, keeps a huge length from
        // overflowing. With 10 bytes and the length read at 0, 6 are left and n = 7 is refused.
        if (!U32(&n) || n > m_size - m_pos) return false;
        const char* p = reinterpret_cast<const char*>(m_bytes + m_pos);
        // The text ends at its first zero byte, but the cursor still moves by all n bytes: "ab", a
        // zero and three more bytes give "ab" and advance 6.
        text->assign(p, strnlen(p, n));
        m_pos += n;
        return true;
    }
    size_t Position() const { return m_pos; }
    bool Block(std::vector<uint8_t>* block) {
        uint32_t n;
        if (!U32(&n) || n > m_size - m_pos) return false;
        block->assign(m_bytes + m_pos, m_bytes + m_pos + n);
        m_pos += n;
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_pos = 0;
};

// The strings of the expression being evaluated (empty outside an evaluation).
std::vector<std::string>& EvaluationStrings() {
    static std::vector<std::string> strings;
    return strings;
}

// Makes the form's strings the evaluation string list for a scope; the list it replaced (none outside
// an evaluation) is back at its end.
class EvaluationStringsScope {
public:
    explicit EvaluationStringsScope(std::vector<std::string>* strings)
        : m_previous(std::move(EvaluationStrings())) {
        // The previous list was moved into m_previous by the initialiser, so nested evaluations
        // each see their own strings and unwind in order.
        EvaluationStrings() = std::move(*strings);
    }
    ~EvaluationStringsScope() { EvaluationStrings() = std::move(m_previous); }
    EvaluationStringsScope(const EvaluationStringsScope&) = delete;
    EvaluationStringsScope& operator=(const EvaluationStringsScope&) = delete;

private:
    std::vector<std::string> m_previous;
};

// Replaces the bits of one code word that keepMask leaves clear. With keepMask 0xF8000000, the
// word 0xA7FFFFFF and value 5 give 0xA0000005; a keepMask of 0 replaces the whole word. The 64-bit
// position lets callers add to or subtract from any u32 offset without wrapping.
bool Patch(std::vector<uint8_t>& code, int64_t at, uint32_t value, uint32_t keepMask) {
    if (at < 0 || at + 4 > static_cast<int64_t>(code.size())) return false;
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    word = (word & keepMask) | (value & ~keepMask);
    std::memcpy(code.data() + at, &word, 4);
    return true;
}

// What reading a form found: whether the form was whole (then `used` bytes long) and whether every
// fix-up applied.
struct ReadResult {
    bool whole = false;
    bool fixed = true;
    size_t used = 0;
};

// Reads the form and applies its fix-ups. A fix-up that fails marks the result unfixed and reading
// goes on, so that the form's length is known.
ReadResult ReadWatch(const uint8_t* bytes, size_t size, std::vector<uint8_t>* code,
                     std::vector<std::string>* strings) {
    ReadResult r;
    Reader in(bytes, size);
    std::string text;
    uint32_t names;
    // The expression's text is read only to step over it; `text` is then reused for names.
    if (!in.Text(&text) || !in.Block(code) || !in.U32(&names)) return r;
    for (uint32_t k = 0; k < names; ++k) {
        uint32_t positions;
        if (!in.Text(&text) || !in.U32(&positions)) return r;
        for (uint32_t p = 0; p < positions; ++p) {
            uint32_t kind, offset;
            if (!in.U32(&kind) || !in.U32(&offset)) return r;
            // Looked up again for each position, since the kind can differ between uses of one
            // name.
            const int32_t id = Code_Variable_FindByKind(text.c_str(), static_cast<int32_t>(kind));
            if (id < 0 || !Patch(*code, int64_t{offset} + 4, static_cast<uint32_t>(id), ~kIdMask)) r.fixed = false;
        }
    }
    if (!in.U32(&names)) return r;
    for (uint32_t k = 0; k < names; ++k) {
        uint32_t offsets;
        int32_t id = -1;
        if (!in.Text(&text) || !in.U32(&offsets)) return r;
        const bool found = Code_Function_Find(text.c_str(), &id);
        // An unknown function fails the form even when it lists no offsets, whereas a variable
        // name without positions is never looked up.
        r.fixed = r.fixed && found;
        for (uint32_t p = 0; p < offsets; ++p) {
            uint32_t offset;
            if (!in.U32(&offset)) return r;
            if (!found || !Patch(*code, int64_t{offset} + 4, static_cast<uint32_t>(id), 0)) r.fixed = false;
        }
    }
    uint32_t count;
    if (!in.U32(&count)) return r;
    for (uint32_t k = 0; k < count; ++k) {
        if (!in.Text(&text)) return r;
        strings->push_back(text);
    }
    if (!in.U32(&count)) return r;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t offset;
        if (!in.U32(&offset)) return r;
        // An offset of 12 patches bytes 8 to 11; one below 4 gives a negative position, which
        // Patch refuses.
        if (!Patch(*code, int64_t{offset} - 4, kExitWord, 0)) r.fixed = false;
    }
    r.whole = true;
    r.used = in.Position();
    return r;
}

// Runs the block as the code "watch" with errors suppressed: false when it raised an error.
bool RunWatch(std::vector<uint8_t>& block, PLObjectBase* self, PLObjectBase* other, PLObjectBase* locals,
              RValue* result) {
    CCode code(-1, 0);
    code.name = "watch";
    code.vmBuffer = new VMBuffer(block.data(), static_cast<int32_t>(block.size()));
    bool failed = false;
    ErrorSuppressionScope suppress;
    // Clearing the flag keeps an error that was already pending from being blamed on the watch. It
    // is put back after the run, so the watch's own error does not leak out either.
    const bool pendingBefore = g_ErrorPending;
    g_ErrorPending = false;
    try {
        VM_ExecCode(&code, self, other, result, locals, 0, nullptr);
    } catch (...) {
        failed = true;
    }
    // An error may arrive as an exception or only as the pending flag, so both count.
    failed = failed || g_ErrorPending;
    g_ErrorPending = pendingBefore;
    return !failed;
}

// The self and other of a watch while no run is current: an empty instance of no object, made once
// and kept alive for the process.
PLObjectBase* WatchInstance() {
    static PLObjectBase* instance = [] {
        auto* made = new CInstance(0, 0, 0, -1, false);
        // Collections call the hook while gathering roots. Unforced queuing is enough: an instance
        // too old to be queued is also too old for that collection to sweep.
        GC_AddRootHook([](void* object) { GC_QueueObject(static_cast<PLObjectBase*>(object), false); }, made);
        return made;
    }();
    return instance;
}

} // namespace

size_t VMWatch_Evaluate(const uint8_t* bytes, size_t size, RValue* result) {
    std::vector<uint8_t> block;
    std::vector<std::string> strings;
    const ReadResult form = ReadWatch(bytes, size, &block, &strings);
    // Nothing has touched `result` yet, which is what leaves it unchanged for a broken form.
    if (!form.whole) return 0;
    RValue value = RValue_MakeUndefined();
    bool ok = form.fixed;
    if (ok) {
        EvaluationStringsScope evaluation(&strings);
        const VMState* st = VM_CurrentState();
        if (st) ok = RunWatch(block, st->self, st->other, st->locals, &value);
        else ok = RunWatch(block, WatchInstance(), WatchInstance(), nullptr, &value);
    }
    RValue_FreeToUndefined(result);
    if (ok) {
        *result = value;
    } else {
        RValue_FreeToUndefined(&value);
        RValue_SetString(result, kWatchFailedText);
    }
    // The length is returned even when the evaluation failed, so a caller can still find what
    // follows the form.
    return form.used;
}

namespace {

// Kinds that are not numeric read as 0, so a condition that yields a string or undefined does not
// stop the run.
double RealOf(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v.real;
    case VALUE_INT32: return v.i32;
    case VALUE_INT64: return static_cast<double>(v.i64);
    default: return 0;
    }
}

} // namespace

// The pointer refers into the current list and is good only until that evaluation's scope ends.
const char* VMWatch_String(int32_t index) {
    const std::vector<std::string>& strings = EvaluationStrings();
    if (index < 0 || static_cast<size_t>(index) >= strings.size()) return nullptr;
    return strings[static_cast<size_t>(index)].c_str();
}

bool VMWatch_ConditionHolds(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> block;
    std::vector<std::string> strings;
    const ReadResult form = ReadWatch(bytes, size, &block, &strings);
    // A condition that cannot be read or fixed up counts as holding, so the breakpoint stops
    // instead of being silently skipped.
    if (!form.whole || !form.fixed) return true;
    const VMState* st = VM_CurrentState();
    RValue result = RValue_MakeUndefined();
    bool ok;
    {
        EvaluationStringsScope evaluation(&strings);
        // Locals are null here even inside a run, unlike in VMWatch_Evaluate.
        ok = RunWatch(block, st ? st->self : nullptr, st ? st->other : nullptr, nullptr, &result);
    }
    const double value = RealOf(result);
    RValue_FreeToUndefined(&result);
    return !ok || value > kStopAbove;
}
