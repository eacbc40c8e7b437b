// The debug-symbol file that may lie beside the game file (its name with the extension ".pldebug"):
// kept whole for the debugger, which is sent it on request, with the tables the runtime reads of it.
//
// The file is the game data's container: "FORM" (not checked), the length of the rest, then chunks of
// {tag, length, body}. Kept: "DBGI" (u32 N, N u32 indices, u32 M, M u32 offsets: the debug entry of each
// code), "SCPT" (the data after its first word) and "INST" (a count and its data). Every count, offset
// and length is checked against the file: a damaged file gives no entries, never a read outside it.
//
// Main thread only (the debugger link reads the bytes on the main thread too).
#pragma once

#include <cstddef>
#include <cstdint>

// Keeps a copy of the file and reads its chunks (a line "Process Chunk: <tag>   <length>" each on the
// release console); a form length that is not the file's size - 8 stops the reading (the bytes are
// still kept for the debugger). Replaces an earlier file.
void DebugSymbols_Load(const uint8_t* data, size_t size);
// Forgets the file and everything taken from it.
void DebugSymbols_Free();

// The kept file (null and 0 when none).
const uint8_t* DebugSymbols_Data();
size_t DebugSymbols_Size();

// The debug entry of a code by its index: null when the index is outside the DBGI indices, its entry
// number outside the offsets, the offset is 0 or lies outside the file; else the file's bytes from there.
const uint8_t* DebugInfo_GetCodeEntry(int32_t codeIndex);

// What "SCPT" and "INST" gave: the data after SCPT's first word (null without), INST's count and data.
const uint8_t* DebugSymbols_ScriptData();
uint32_t DebugSymbols_InstanceCount();
const uint8_t* DebugSymbols_InstanceData();
