// The text-file and binary-file built-ins: sequential files addressed by a file number, the slot of
// one of two tables (text files, binary files) with 31 usable slots each (numbers 1 to 31). A slot
// holds the resolved full name and a LoadSaveFile handle (engine/storage/load_save_file.h): opening
// reads the whole file, reads and writes touch memory only, and closing a file opened for writing
// writes it back into the save area.
//
// Name lookup: reading looks in the save area first, then in the program folder; writing always
// resolves in the save area. A name the save area refuses opens nothing: the result is -1 with the
// open's failure message on the debug console.
//
// Runtime errors (exact texts): "Cannot open another file (maximum exceeded)." when all 31 slots are
// in use; "Trying to close unopened file.", "Trying to rewrite unopened file.", "File is not opened.",
// "File is not opened for reading.", "File not opened for writing.", "Trying to close text file that
// has not been opened.", "Error reading byte." (see each built-in).
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// Frees every slot of both tables without writing anything (registration at start-up, tests).
void FileTables_Reset();
// Shutdown: closes every open binary file as file_bin_close does (writing back files opened for
// writing); open text files are freed without being written.
void File_CloseAll();

#define DOREVU_FILE_IO_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

// (name) -> file number or -1. Save area first, then the program folder; a leading UTF-8 byte-order
// mark is skipped.
DOREVU_FILE_IO_BUILTIN(F_FileTextOpenRead);
// (name) -> file number or -1. A new empty file in the save area (written at close).
DOREVU_FILE_IO_BUILTIN(F_FileTextOpenWrite);
// (name) -> file number or -1. Keeps the save-area file's text, writing at its end; a file only in the
// program folder is first copied into the save area.
DOREVU_FILE_IO_BUILTIN(F_FileTextOpenAppend);
// (text) -> file number or -1. Reads the text itself; no byte-order mark skipped, never written.
DOREVU_FILE_IO_BUILTIN(F_FileTextOpenFromString);
// (file). Writes back a file open for writing; a free slot in range does nothing.
DOREVU_FILE_IO_BUILTIN(F_FileTextClose);
// (file) -> 1 at the end, else 0.
DOREVU_FILE_IO_BUILTIN(F_FileTextEof);
// (file) -> 1 at the end or on a line end, else 0.
DOREVU_FILE_IO_BUILTIN(F_FileTextEoln);
// (file) -> the rest of the line with its line end (CR LF or LF as in the file); "" at the end.
DOREVU_FILE_IO_BUILTIN(F_FileTextReadln);
// (file) -> the rest of the line without its line end, which stays unread.
DOREVU_FILE_IO_BUILTIN(F_FileTextReadString);
// (file) -> the next number (strtod rules after white space), 0 when none.
DOREVU_FILE_IO_BUILTIN(F_FileTextReadReal);
// (file). Writes CR LF.
DOREVU_FILE_IO_BUILTIN(F_FileTextWriteln);
// (file, text). LF not after CR is written as CR LF.
DOREVU_FILE_IO_BUILTIN(F_FileTextWriteString);
// (file, number). Written as "%g ".
DOREVU_FILE_IO_BUILTIN(F_FileTextWriteReal);

// (name, mode) -> file number or -1. Mode 0 read, 1 write (a new empty file), any other read and write
// (the file's bytes kept unless overwritten).
DOREVU_FILE_IO_BUILTIN(F_FileBinOpen);
// (file). Writes back, then starts the file afresh, empty, in write mode.
DOREVU_FILE_IO_BUILTIN(F_FileBinRewrite);
// (file). Writes back modes 1 and 2.
DOREVU_FILE_IO_BUILTIN(F_FileBinClose);
// (file) -> the position.
DOREVU_FILE_IO_BUILTIN(F_FileBinPosition);
// (file) -> the size in bytes.
DOREVU_FILE_IO_BUILTIN(F_FileBinSize);
// (file, position). The position becomes the value, at least 0.
DOREVU_FILE_IO_BUILTIN(F_FileBinSeek);
// (file) -> the byte at the position (modes 0 and 2).
DOREVU_FILE_IO_BUILTIN(F_FileBinReadByte);
// (file, byte). Writes the low 8 bits (modes 1 and 2; nothing in mode 0).
DOREVU_FILE_IO_BUILTIN(F_FileBinWriteByte);

#undef DOREVU_FILE_IO_BUILTIN
