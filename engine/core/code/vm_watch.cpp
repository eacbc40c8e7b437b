#include "engine/core/code/vm_watch.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"

namespace {

constexpr double kStopAbove = 0.5;
constexpr uint32_t kExitWord = 0xC0070000u;
constexpr uint32_t kIdMask = 0x07FFFFFFu;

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
        if (!U32(&n) || n > m_size - m_pos) return false;
        const char* p = reinterpret_cast<const char*>(m_bytes + m_pos);
        text->assign(p, strnlen(p, n));
        m_pos += n;
        return true;
    }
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

bool Patch(std::vector<uint8_t>& code, int64_t at, uint32_t value, uint32_t keepMask) {
    if (at < 0 || at + 4 > static_cast<int64_t>(code.size())) return false;
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    word = (word & keepMask) | (value & ~keepMask);
    std::memcpy(code.data() + at, &word, 4);
    return true;
}

// Reads the form and applies its fix-ups; false when anything is wrong.
bool ReadWatch(const uint8_t* bytes, size_t size, std::vector<uint8_t>* code) {
    Reader in(bytes, size);
    std::string text;
    uint32_t names;
    if (!in.Text(&text) || !in.Block(code) || !in.U32(&names)) return false;
    for (uint32_t k = 0; k < names; ++k) {
        uint32_t positions;
        if (!in.Text(&text) || !in.U32(&positions)) return false;
        for (uint32_t p = 0; p < positions; ++p) {
            uint32_t kind, offset;
            if (!in.U32(&kind) || !in.U32(&offset)) return false;
            const int32_t id = Code_Variable_FindByKind(text.c_str(), static_cast<int32_t>(kind));
            if (id < 0 || !Patch(*code, int64_t{offset} + 4, static_cast<uint32_t>(id), ~kIdMask)) return false;
        }
    }
    if (!in.U32(&names)) return false;
    for (uint32_t k = 0; k < names; ++k) {
        uint32_t offsets;
        int32_t id = -1;
        if (!in.Text(&text) || !Code_Function_Find(text.c_str(), &id) || !in.U32(&offsets)) return false;
        for (uint32_t p = 0; p < offsets; ++p) {
            uint32_t offset;
            if (!in.U32(&offset) || !Patch(*code, int64_t{offset} + 4, static_cast<uint32_t>(id), 0)) return false;
        }
    }
    uint32_t count;
    if (!in.U32(&count)) return false;
    for (uint32_t k = 0; k < count; ++k)
        if (!in.Text(&text)) return false;
    if (!in.U32(&count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t offset;
        if (!in.U32(&offset) || !Patch(*code, int64_t{offset} - 4, kExitWord, 0)) return false;
    }
    return true;
}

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

bool VMWatch_ConditionHolds(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> block;
    if (!ReadWatch(bytes, size, &block)) return true;
    CCode code(-1, 0);
    code.name = "watch";
    code.vmBuffer = new VMBuffer(block.data(), static_cast<int32_t>(block.size()));
    const VMState* st = VM_CurrentState();
    RValue result = RValue_MakeUndefined();
    bool failed = false;
    {
        ErrorSuppressionScope suppress;
        const bool pendingBefore = g_ErrorPending;
        g_ErrorPending = false;
        try {
            VM_ExecCode(&code, st ? st->self : nullptr, st ? st->other : nullptr, &result, nullptr, 0, nullptr);
        } catch (...) {
            failed = true;
        }
        failed = failed || g_ErrorPending;
        g_ErrorPending = pendingBefore;
    }
    const double value = RealOf(result);
    RValue_FreeToUndefined(&result);
    return failed || value > kStopAbove;
}
