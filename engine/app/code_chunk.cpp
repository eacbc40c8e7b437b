#include "engine/app/code_chunk.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/code/code_records.h"
#include "engine/core/code/vm_format.h"

namespace {

constexpr int32_t kRelativeOffsetVersion = 15;
// The most locals a code entry can have: what the newer layout's 16-bit count can state.
constexpr uint32_t kMaxLocals = 0xFFFF;

// Older layout: the entries as read (their blocks in the file image, numbered the older way) until
// CodeChunk_FinishOlderLayout gives them renumbered copies, which live here.
std::vector<CodeBytecode> g_olderEntries;
std::vector<std::vector<uint8_t>> g_olderCopies;

void ForgetOlderLayout() {
    g_olderEntries.clear();
    g_olderCopies.clear();
}

bool Fail(std::string* error, const char* what, uint32_t entry) {
    if (error) {
        char line[160];
        std::snprintf(line, sizeof line, "Code chunk: %s (entry %u)\n", what, entry);
        *error += line;
    }
    return false;
}

// Walks the older numbering's instructions of a block: the slot count its local accesses need in
// `locals`. False when an instruction runs past the block's end or names a local past kMaxLocals.
bool ScanOlderBlock(const uint8_t* block, uint32_t size, uint32_t* locals, const char** problem) {
    *locals = 0;
    for (uint32_t at = 0; at < size;) {
        uint32_t word = 0;
        if (!GameDataView::U32(block, size, at, &word) || vm::InstructionSize(word) > size - at) {
            *problem = "an instruction runs past the end of its bytecode";
            return false;
        }
        const uint32_t op = vm::Opcode(CodeChunk_RenumberOlderWord(word));
        if ((op == vm::kOpPush || op == vm::kOpPop) && vm::HasOperand(word) && vm::Immediate(word) == vm::kScopeLocal &&
            vm::OperandSize(vm::FirstType(word)) == 4) {
            uint32_t ref = 0;
            GameDataView::U32(block, size, at + 4, &ref);
            const uint32_t slot = ref & vm::kRefIdMask;
            if (slot >= kMaxLocals) {
                *problem = "a local slot lies past the 65535 a code can have";
                return false;
            }
            if (slot + 1 > *locals) *locals = slot + 1;
        }
        at += vm::InstructionSize(word);
    }
    return true;
}

// Older layout: entries {name, length, bytecode}, each block checked and its local count found.
bool ReadOlderLayout(const uint8_t* body, size_t length, const GameDataView& file, std::string* error) {
    uint32_t count = 0;
    if (!GameDataView::U32(body, length, 0, &count) || (length - 4) / 4 < count)
        return Fail(error, "its count runs past the chunk", 0);
    std::vector<CodeBytecode> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0, name = 0, size = 0, locals = 0;
        GameDataView::U32(body, length, 4 + 4 * size_t{i}, &at);
        if (!file.FileU32(at, &name) || !file.FileU32(at + size_t{4}, &size))
            return Fail(error, "the entry lies outside the game data", i);
        const size_t start = size_t{at} + 8;
        if (!file.Holds(start, size) || size > INT32_MAX) return Fail(error, "the bytecode lies outside the game data", i);
        const char* problem = nullptr;
        if (!ScanOlderBlock(file.data + start, size, &locals, &problem)) return Fail(error, problem, i);
        CodeBytecode& e = entries[i];
        e.name = file.Text(name);
        if (size == 0) continue; // no bytecode
        e.block = file.data + start;
        e.blockLength = static_cast<int32_t>(size);
        e.localCount = static_cast<int32_t>(locals);
    }
    g_olderEntries = entries;
    Code_SetBytecode(std::move(entries));
    return true;
}

} // namespace

uint32_t CodeChunk_RenumberOlderWord(uint32_t word) {
    // 0 stays; 1-16 move up by 4; the comparisons 17-22 become set (21); 23-30 move down by 1; 31 stays.
    static constexpr uint8_t kRenumbered[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                                20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
    const uint32_t top = word >> 24;
    const uint32_t op = kRenumbered[top & 31u];
    word = (word & ~(31u << 24)) | (op << 24);
    // The comparison kind is the older opcode byte less 16 (so 17-22 give the kinds 1-6).
    if (op == vm::kOpSet) word = (word & ~0xFF00u) | (((top - 16u) & 0xFFu) << 8);
    return word;
}

void CodeChunk_FinishOlderLayout() {
    if (g_olderEntries.empty()) return;
    g_olderCopies.clear();
    g_olderCopies.reserve(g_olderEntries.size());
    for (CodeBytecode& e : g_olderEntries) {
        if (!e.block) continue;
        std::vector<uint8_t>& copy = g_olderCopies.emplace_back(e.block, e.block + e.blockLength);
        // The block was walked whole when it was read, but function references patched since may have
        // changed its words: the walk stops at a word that does not fit (the run's checks refuse the rest).
        for (size_t at = 0; at < copy.size() && copy.size() - at >= 4;) {
            uint32_t word;
            std::memcpy(&word, copy.data() + at, 4);
            const uint32_t renumbered = CodeChunk_RenumberOlderWord(word);
            std::memcpy(copy.data() + at, &renumbered, 4);
            at += vm::InstructionSize(word);
        }
        e.block = copy.data();
    }
    Code_SetBytecode(g_olderEntries);
    g_olderEntries.clear();
}

bool CodeChunk_ReadBytecode(const uint8_t* body, size_t length, const GameDataView& file, int32_t version,
                            std::string* error) {
    Code_SetBytecode({});
    ForgetOlderLayout();
    if (version < kRelativeOffsetVersion) return ReadOlderLayout(body, length, file, error);
    uint32_t count = 0;
    if (!GameDataView::U32(body, length, 0, &count) || (length - 4) / 4 < count)
        return Fail(error, "its count runs past the chunk", 0);
    std::vector<CodeBytecode> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0, name = 0, size = 0, counts = 0, parent = 0;
        int32_t relative = 0;
        GameDataView::U32(body, length, 4 + 4 * size_t{i}, &at);
        if (!file.FileU32(at, &name) || !file.FileU32(at + size_t{4}, &size) || !file.FileU32(at + size_t{8}, &counts) ||
            !GameDataView::I32(file.data, file.size, at + size_t{12}, &relative) || !file.FileU32(at + size_t{16}, &parent))
            return Fail(error, "the entry lies outside the game data", i);
        const int64_t start = int64_t{at} + 12 + relative;
        if (start < 0 || !file.Holds(static_cast<size_t>(start), size) || size > INT32_MAX)
            return Fail(error, "the bytecode lies outside the game data", i);
        CodeBytecode& e = entries[i];
        e.name = file.Text(name);
        if (size == 0) continue; // no bytecode
        e.block = file.data + start;
        e.blockLength = static_cast<int32_t>(size);
        e.localCount = static_cast<int32_t>(counts & 0xFFFF);
        e.argumentCount = static_cast<int32_t>(counts >> 16);
        if (parent == 0) continue;
        // A child shares the block of the earlier entry whose bytecode holds its start.
        for (uint32_t k = 0; k < i; ++k) {
            const CodeBytecode& p = entries[k];
            if (p.start == 0 && p.block <= e.block && e.block < p.block + p.blockLength) {
                e.start = static_cast<int32_t>(e.block - p.block);
                e.block = p.block;
                e.blockLength = p.blockLength;
                break;
            }
        }
    }
    Code_SetBytecode(std::move(entries));
    return true;
}

void CodeChunk_Free() {
    Code_SetBytecode({});
    ForgetOlderLayout();
}
