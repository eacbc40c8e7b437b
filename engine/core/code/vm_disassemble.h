// The bytecode disassembler: one text line per instruction.
//
// A line is "[ADDRESS] OFFSET : BYTES MNEMONIC.SUFFIXES OPERAND\n": the word's address (`base` plus
// the offset, low 32 bits) and offset in eight hex digits, the instruction's bytes, padding, the
// mnemonic with its operand type suffixes padded to ten columns, and the operand.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The mnemonic of a stored opcode byte (the word's top byte); the break family by its subcode.
const char* VM_OpcodeName(uint32_t topByte, uint32_t word);
// The suffix of an operand type (".d", ".i", ...; "" for types without one).
const char* VM_TypeSuffix(uint32_t type);
// The operand bytes of a type as the disassembler counts them (the debugger-string type counts none).
uint32_t VM_DisassemblyOperandSize(uint32_t type);

// Appends the line of the instruction at `offset` of the `length` bytes and returns the offset of
// the next instruction (the end when the instruction does not fit).
int32_t VM_DisassembleInstruction(const uint8_t* code, int32_t length, int32_t offset, uint64_t base, std::string* out);
// The lines of a whole block.
std::string VM_Disassemble(const uint8_t* code, int32_t length, uint64_t base);
