// LoadSaveFile: a file handle over bytes in memory. Opening reads the whole file; reads and writes
// work on the bytes; closing a writable, named handle writes the bytes back as the whole file through
// the save area (engine/storage/save_area.h). The text and binary file built-ins and other engine code
// that reads or writes whole files by C mode use it.
//
// The bytes grow like a grow buffer of alignment 1: a write past the end makes the size exactly the
// end of the write (a gap left by a seek past the end reads as zero bytes). The used size (high-water
// mark of writes) is what is written back on close. A handle opened for reading and writing starts
// with the used size at the file's length, so closing it without writes keeps the file's bytes.
// Sizes and positions stay within 0 .. INT32_MAX: a write that would end past it writes nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LoadSaveFile {
    std::vector<uint8_t> bytes; // size() is the buffer's size
    int64_t position = 0;       // may lie past the end (reads give nothing, writes extend)
    int64_t usedSize = 0;       // bytes written back on close
    bool text = false;          // the mode text had "t"
    bool writable = false;      // with a name, written back on close
    bool hasName = false;
    std::string name; // the name written back to (meaningful when hasName)
};

// Opens a handle by C mode text, by the characters present: "t" text, "r" read, "w" write, "a" read,
// write and append, "+" writable ("w" or "a" make it writable too). Reading looks for the file with
// LoadSave_ReadBundleFile, then LoadSave_ReadSaveFile. In text mode a leading UTF-8 byte-order mark is
// stepped over. A writable handle with nothing read starts empty; in append mode the position is at
// the end. Null when nothing was read and the mode does not allow writing.
LoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode);
// A handle (not named, never written back) over a copy of the bytes, position 0.
LoadSaveFile* LoadSaveFile_FromBytes(const void* data, size_t size);
// Writes the used bytes back when writable and named (LoadSave_WriteSaveFile), then deletes the
// handle. Null does nothing.
void LoadSaveFile_Free(LoadSaveFile* file);

// Copies up to size * count bytes from the position (fewer at the end), advances; returns the bytes
// copied.
int64_t BufferFile_Read(void* destination, int64_t size, int64_t count, LoadSaveFile* file);
// Writes size * count bytes at the position, growing the bytes to exactly the end of the write,
// advances the position and the used size; returns the bytes written (0 when it would pass INT32_MAX).
int64_t BufferFile_Write(const void* source, int64_t size, int64_t count, LoadSaveFile* file);
// Origin 0 start, 1 current, 2 end; the position becomes at least 0 and at most INT32_MAX; any other
// origin leaves it. Returns the position.
int64_t BufferFile_Seek(LoadSaveFile* file, int64_t offset, int origin);
int64_t BufferFile_Tell(const LoadSaveFile* file);
// The byte at the position, advancing; at or past the end the position still moves one on and the
// end marker 0xFF is returned.
int BufferFile_GetChar(LoadSaveFile* file);
bool BufferFile_AtEnd(const LoadSaveFile* file);
// At the end, or on a CR or LF byte. Does not move.
bool BufferFile_AtLineEnd(const LoadSaveFile* file);
// Writes the text with every LF that does not follow a CR (in this text) turned into CR LF; returns the
// bytes written. A null or empty text writes nothing.
int64_t BufferFile_WriteText(LoadSaveFile* file, const char* text);
// Skips C white space, then reads a number by strtod's rules in the C locale and advances past it.
// Nothing that parses gives 0, the position left after the white space.
double BufferFile_ReadReal(LoadSaveFile* file);
