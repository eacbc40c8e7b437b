// The disassembler's lines for hand-assembled code, and the debug information's line look-ups.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/code/debug_info.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/vm_disassemble.h"
#include "engine/core/code/vm_watch.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/support/watch_code.h"

namespace {

using namespace vm;
using vmtest::VMTest;

// Pads the gap after the hex column, so that digits and spaces together make 25 characters: 8
// digits take 17 spaces, 16 take 9 and 24 take 1.
std::string Spaces(size_t n) { return std::string(n, ' '); }

using VMDisassemble = VMTest;

TEST_F(VMDisassemble, ABlockListsOneGoldenLinePerInstruction) {
    bc::Assembler a;
    a.PushI(5);                                       // 0
    a.PushB(1);                                       // 4
    a.PushB(0);                                       // 12
    // The low 23 bits are a signed distance in words. All ones is -1, so the branch at 20 leads to
    // 20 - 4 = 16, listed as 0x00000010.
    a.Word((0xB6u << 24) | 0x7FFFFFu);                // 20: b back one word
    a.Op(kOpAdd, kTypeInt32, kTypeValue);             // 24
    // The low 16 bits are 0xFFFF and are listed as the signed number -1.
    a.Word(0xFF0FFFFFu);                              // 28: chkindex
    // An unknown opcode still takes one word in the listing, so the push.d after it is found at
    // 36.
    a.Word(0x01000000u);                              // 32: no such opcode
    a.PushD(2.5);                                     // 36
    a.Call(0, 1);                                     // 48: built-in 0, test_value
    a.PushS(vmtest::kCd);                             // 56
    a.PushVar(kScopeSelf, bc::Ref(5, false));         // 64: a reference without a known name
    const std::vector<uint8_t> bytes = a.Bytes();
    // The hex column shows the bytes in memory order, not the word's value: push.i 5 is the word
    // 0x84020005 and is listed as 05000284. Operand words follow in the same order, so the index 1
    // of push.s reads 01000000. Mnemonics without an operand text keep their padding, as the
    // spaces after add.i.v show.
    const std::string expected =
        "[00000000] 00000000 : 05000284" + Spaces(17) + "push.i.i  5\n"
        "[00000004] 00000004 : 000004c001000000" + Spaces(9) + "push.b    true\n"
        "[0000000c] 0000000c : 000004c000000000" + Spaces(9) + "push.b    false\n"
        "[00000014] 00000014 : ffff7fb6" + Spaces(17) + "b         0x00000010\n"
        "[00000018] 00000018 : 0000520c" + Spaces(17) + "add.i.v   \n"
        "[0000001c] 0000001c : ffff0fff" + Spaces(17) + "chkindex  -1\n"
        "[00000020] 00000020 : 00000001" + Spaces(17) + "unknown.d.d\n"
        "[00000024] 00000024 : 000000c00000000000000440" + Spaces(1) + "push.d    2.500000\n"
        "[00000030] 00000030 : 010002d900000000" + Spaces(9) + "call.i    test_value\n"
        "[00000038] 00000038 : 000006c001000000" + Spaces(9) + "push.s    \"cd\"\n"
        "[00000040] 00000040 : ffff05c005000080" + Spaces(9) + "push.v    $unknown$\n";
    EXPECT_EQ(VM_Disassemble(bytes.data(), static_cast<int32_t>(bytes.size()), 0), expected);
}

TEST_F(VMDisassemble, TheAddressColumnIsTheBasePlusTheOffsetAndACutInstructionEndsTheListing) {
    bc::Assembler a;
    a.PushI(-2).PushD(1.0);
    std::vector<uint8_t> bytes = a.Bytes();
    // The push.i takes 4 bytes and the push.d 12. Without the last 4 the code is 12 bytes long,
    // and only 8 of them are left for the push.d at offset 4.
    bytes.resize(bytes.size() - 4); // the real's operand cut short
    std::string out;
    // The return value is the offset of the next instruction. The base 0x1000 goes into the first
    // column only; the second keeps the plain offset 0.
    EXPECT_EQ(VM_DisassembleInstruction(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0x1000, &out), 4);
    EXPECT_EQ(out, "[00001000] 00000000 : feff0284" + Spaces(17) + "push.i.i  -2\n");
    out.clear();
    // For the cut instruction the return value is the code's size, which ends a loop that steps by
    // it, and nothing is added to the text.
    EXPECT_EQ(VM_DisassembleInstruction(bytes.data(), static_cast<int32_t>(bytes.size()), 4, 0x1000, &out),
              static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(out, "");
}

// What test_disassemble lists: the block and its lines.
std::vector<uint8_t>& ListedBlock() {
    // Function statics, because the built-in that reads the block is a plain function and can be
    // handed nothing by the test.
    static std::vector<uint8_t> block;
    return block;
}
std::string& Listing() {
    static std::string listing;
    return listing;
}
void F_TestDisassemble(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    const std::vector<uint8_t>& b = ListedBlock();
    // The offsets are the starts of the block's four instructions, fixed by hand: each of the
    // first three takes 8 bytes. A change to the block in the test below must change them too.
    for (int32_t at : {0, 8, 16, 24}) VM_DisassembleInstruction(b.data(), static_cast<int32_t>(b.size()), at, 0, &Listing());
}

// A reference with bit 30 set is named by its low 27 bits (the bit belongs to the scope); a debugger
// string is the string of that index of the expression being evaluated (none outside an evaluation).
TEST_F(VMDisassemble, ScopedReferencesAndDebuggerStrings) {
    const int32_t member = Code_Variable_FindAllocSlot("disassembled_member");
    bc::Assembler a;
    a.PushVar(kScopeSelf, bc::Ref(member) | (1u << 30));                                 // 0
    a.Word(bc::Assembler::Make(kOpPush, kTypeDebugString, 0, 0, true)).Operand32(1); // 8
    a.Word(bc::Assembler::Make(kOpPush, kTypeDebugString, 0, 0, true)).Operand32(7); // 16: past the strings
    // The instruction announces an operand, but the code ends right after it. Unlike the cut
    // push.d above, it is still listed, with an empty string.
    a.Word(bc::Assembler::Make(kOpPush, kTypeDebugString, 0, 0, true));              // 24: the code's end
    ListedBlock() = a.Bytes();
    // The built-in must be registered before the evaluation, since the watch form refers to it by
    // name.
    Code_Function_Add("test_disassemble", F_TestDisassemble, 0);

    // An expression that lists the block while it is evaluated: test_disassemble(); 1
    bc::Assembler expression;
    // The call's result is popped, so the 1 is what the expression returns; the listing comes
    // about as a side effect of the call.
    expression.Call(0, 0).PopZ(kTypeValue).PushI(1).Ret(kTypeInt32);
    dbg::WatchForm form;
    form.code = expression.Bytes();
    // The function is given by name together with offset 0, where the expression's call stands.
    form.functions = {{"test_disassemble", {0}}};
    // Index 1 is "hello", the string the instruction at offset 8 asks for. Index 7 lies past the
    // two strings and is listed as an empty one.
    form.strings = {"", "hello"};
    const std::vector<uint8_t> bytes = form.Bytes();
    Listing().clear();
    RValue result = RValue_MakeUndefined();
    ASSERT_EQ(VMWatch_Evaluate(bytes.data(), bytes.size(), &result), bytes.size());
    // A failed evaluation would leave the failure text in the result, so the result is checked
    // besides the number of bytes read.
    EXPECT_NE(vmtest::Describe(result), std::string("string ") + kWatchFailedText);

    char ref[9];
    // The listing shows bytes in memory order, so the reference is byte-swapped before it is
    // printed as a number. The buffer holds eight digits and the terminator.
    std::snprintf(ref, sizeof ref, "%08x", __builtin_bswap32(bc::Ref(member) | (1u << 30)));
    const std::string debugString = Spaces(17) + "push.ds" + Spaces(4);
    // For a debugger string the hex column holds the instruction word alone, without its operand,
    // hence the 17 spaces of a one-word instruction.
    const std::string line8 = "[00000008] 00000008 : 000007c0" + debugString;
    EXPECT_EQ(Listing(), "[00000000] 00000000 : ffff05c0" + std::string(ref) + Spaces(9) + "push.v    $disassembled_member$\n" +
                             line8 + "\"hello\"\n"
                             "[00000010] 00000010 : 000007c0" + debugString + "\"\"\n"
                             "[00000018] 00000018 : 000007c0" + debugString + "\"\"\n");
    // After the evaluation the list is gone.
    Listing().clear();
    // The function ignores its arguments; result only fills the reference parameter.
    F_TestDisassemble(result, nullptr, nullptr, 0, nullptr);
    // Skips the first line and compares the second. The 3 extra characters are the two quotes and
    // the line break: with the evaluation over, index 1 gives an empty string and no longer
    // "hello".
    EXPECT_EQ(Listing().substr(Listing().find('\n') + 1, line8.size() + 3), line8 + "\"\"\n");
    RValue_FreeToUndefined(&result);
}

TEST(DebugInfo, PositionsMapToLinesAndFiles) {
    static const char kFlat[] = "abc";
    static const char kLines[] = "a\nbc\nd";
    static const char kDirective[] = "x\n#line script_b 40\ny\n";
    struct Row {
        const char* text;
        int32_t position;
        int32_t line;
        const char* file;
    };
    const Row rows[] = {
        {kFlat, 0, 1, ""},       {kFlat, 2, 1, ""},       {kLines, 1, 1, ""}, // the line break itself
        {kLines, 2, 2, ""},      {kLines, 5, 3, ""},      {kLines, 6, -1, ""}, // past the end
        {kDirective, 0, 1, ""},  {kDirective, 2, 40, "script_b"},            {kDirective, 20, 41, "script_b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " @" + std::to_string(row.position));
        const DebugEntry entry{0, row.position};
        // Starts empty for each row, so an empty expected name means that no directive came before
        // the position.
        std::string file;
        EXPECT_EQ(DebugInfo_GetSourceLine(&entry, row.text, &file), row.line);
        EXPECT_EQ(file, row.file);
    }
}

TEST(DebugInfo, CodeOffsetsFindTheLastEntryNotAboveThem) {
    // The entries are in rising order of code offset, each with its position in the source text.
    const std::vector<DebugEntry> table = {{8, 0}, {16, 2}, {40, 5}};
    EXPECT_EQ(DebugInfo_FindPosition(table, 4), nullptr);
    // With no entry found, the line look-up accepts the null pointer and gives -1.
    EXPECT_EQ(DebugInfo_GetSourceLine(DebugInfo_FindPosition(table, 4), "a\nb\nc"), -1);
    EXPECT_EQ(DebugInfo_FindPosition(table, 8), &table[0]);
    // 39 lies between the offsets 16 and 40, so it still belongs to the entry at 16; 400 lies past
    // them all and gets the last one.
    EXPECT_EQ(DebugInfo_FindPosition(table, 39), &table[1]);
    EXPECT_EQ(DebugInfo_FindPosition(table, 400), &table[2]);
    EXPECT_EQ(DebugInfo_FindPosition({}, 0), nullptr);
}

TEST(DebugInfo, TheLineTextIsTheLineThatHoldsThePosition) {
    const DebugEntry first{0, 1};
    const DebugEntry last{0, 4};
    // Far past the five characters of the text. The text look-up then gives the last line, whereas
    // DebugInfo_GetSourceLine gives -1 past the end.
    const DebugEntry beyond{0, 99};
    EXPECT_EQ(Debug_GetSourceLineText(&first, "ab\ncd"), "ab");
    EXPECT_EQ(Debug_GetSourceLineText(&last, "ab\ncd"), "cd");
    EXPECT_EQ(Debug_GetSourceLineText(&beyond, "ab\ncd"), "cd");
    EXPECT_EQ(Debug_GetSourceLineText(nullptr, "ab"), "<unknown source line>");
    const std::string longLine(300, 'x');
    // A line of 300 characters comes back cut to 255.
    EXPECT_EQ(Debug_GetSourceLineText(&first, longLine.c_str()).size(), 255u);
}

} // namespace
