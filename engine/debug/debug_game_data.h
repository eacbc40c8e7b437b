// The game data that the debugger link sends on command 2: seven sections, each opened by a tag word
// (four ASCII characters read as a big-endian number):
//
//   VER_  u32 13 (the format version), u32 0;
//   CODE  u32 count; per code record: u32 code id and its name;
//   OBJ_  u32 count; per object: u32 number, u32 flags (bit 0 solid, bit 1 visible, bit 2 persistent),
//         u32 sprite, u32 mask, u32 depth, u32 parent, its name; then for each event type 0 to 14 a
//         u32 count and per handler the object defined itself: u32 subtype, the code reference and
//         the code's name;
//   SCRT  u32 count; per script: the code reference (or u32 0xFFFFFFFF without bytecode), a u64 end
//         address after the start, its name;
//   FUNC  u32 count and each built-in's name; s32 count of user variables with per variable s32 id
//         and name; u32 count of the string table's texts and each text (at most 255 characters);
//   CCOD  u32 room count; per room: its name, the reference of its creation code or u32 0xFFFFFFFF,
//         u32 count and per instance with creation code: the reference, the code's name, u32 id;
//   TMLN  u32 timeline count; per slot: its name, u32 moment count, per moment u32 time and the
//         code reference.
//
// A code reference is u32 code id and u64 code address, both handed out by the link
// (DebugLink_CodeAddress): the id is the address's high word. A missing code is u32 0xFFFFFFFF and
// u64 0.
//
// Main thread (or the link's service thread while the main thread waits in a dialog).
#pragma once

class DebugAnswer;
class DebugRequest;

// Writes the seven sections after the answer's header.
void Debug_WriteGameData(DebugRequest& in, DebugAnswer& out);
