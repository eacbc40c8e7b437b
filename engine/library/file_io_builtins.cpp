/*
 * Gives scripts file access through in-memory handles kept in two fixed tables, one for text and
 * one for binary files; the index of a slot is the number the script holds. An open built-in takes
 * the lowest free slot, resolves the name, opens the handle and marks the slot taken last, so a
 * failure on the way leaves the slot free. Later calls turn the number back into a slot through
 * TextSlotOf or BinSlotOf, which raise the error themselves and return null. How a handle is
 * released matters: LoadSaveFile_Free writes pending output back, a plain delete drops it.
 */
#include "engine/library/file_io_builtins.h"

#include <cstdio>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/storage/load_save_file.h"
#include "engine/storage/save_area.h"

namespace {

// Sizes both tables; the range checks on file numbers rely on it, so the highest valid number is
// 31.
constexpr int kSlots = 32; // slot 0 is never used

// The kind is also the in-use mark of a text slot. A text file is open in one direction only: one
// opened for appending counts as kTextWrite, so the reading built-ins refuse it although its open
// mode is "a+".
enum TextKind { kTextFree = 0, kTextRead = 1, kTextWrite = 2 };

// The slot owns its handle through a raw pointer. Assigning a fresh TextSlot does not release it,
// so the handle has to be freed first.
struct TextSlot {
    std::string name;
    LoadSaveFile* handle = nullptr;
    int kind = kTextFree;
};

// A separate inUse flag is needed here because mode 0 is a valid mode (reading) and cannot stand
// for a free slot.
struct BinSlot {
    std::string name;
    int32_t mode = 0;
    LoadSaveFile* handle = nullptr;
    bool inUse = false;
};

TextSlot g_textFiles[kSlots];
BinSlot g_binFiles[kSlots];

const char kFailedToOpen[] = "ERROR!!! :: Failed to open file: %s\n";

// The lowest free slot from 1 to 31; raises the table-full error (and gives -1 while errors are
// suppressed) when there is none.
int FreeTextSlot() {
    // Closed numbers are handed out again: with 1 and 2 open, closing 1 makes the next open return
    // 1, so a script must not keep a number after closing it.
    for (int i = 1; i < kSlots; ++i) {
        if (g_textFiles[i].kind == kTextFree) return i;
    }
    Error_Runtime("Cannot open another file (maximum exceeded).");
    return -1;
}

// Searches the binary table only, so text file 1 and binary file 1 can be open at the same time.
int FreeBinSlot() {
    for (int i = 1; i < kSlots; ++i) {
        if (!g_binFiles[i].inUse) return i;
    }
    Error_Runtime("Cannot open another file (maximum exceeded).");
    return -1;
}

// The text slot of a file number that is open with the kind, or null after raising the message.
TextSlot* TextSlotOf(const RValue* args, int kind, const char* message) {
    const int32_t n = Arg_GetInt32(args, 0);
    // The range test has to stand before the table access, as the number comes straight from the
    // script. An open file of the wrong kind fails just as a free slot does.
    if (n < 1 || n >= kSlots || g_textFiles[n].kind != kind) {
        Error_Runtime("%s", message);
        return nullptr;
    }
    return &g_textFiles[n];
}

// Checks only that the slot is open, not its mode; the byte built-ins test the mode themselves.
BinSlot* BinSlotOf(const RValue* args, const char* message) {
    const int32_t n = Arg_GetInt32(args, 0);
    if (n < 1 || n >= kSlots || !g_binFiles[n].inUse) {
        Error_Runtime("%s", message);
        return nullptr;
    }
    return &g_binFiles[n];
}

// Releasing the handle performs the write-back. The pointer is then cleared, because
// FileTables_Reset deletes whatever handle it finds and F_FileBinOpen takes a null handle as the
// sign of a failed open.
void CloseBinSlot(BinSlot& slot) {
    LoadSaveFile_Free(slot.handle);
    slot.handle = nullptr;
    slot.name.clear();
    slot.inUse = false;
}

// Resolves a name for reading: the save area when the file is there, else the program folder when it
// is there; otherwise empty (or, with `fallbackToSave`, the save-area resolution).
std::string ResolveForReading(const char* name, bool fallbackToSave) {
    std::string path;
    // Asking the save area first lets a saved file hide one of the same name in the program
    // folder.
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_SavePath(path, name);
    } else if (LoadSave_BundleFileExists(name)) {
        LoadSave_BundlePath(path, name);
    } else if (fallbackToSave) {
        // Lets F_FileBinOpen create a file that exists in neither place; text reading passes false
        // and treats the empty path as a failure.
        LoadSave_SavePath(path, name);
    }
    return path;
}

// Opens a text slot for writing or appending with the resolved name; false after the failure message.
bool OpenTextForWriting(int slot, const char* scriptName, const std::string& resolved, const char* mode) {
    if (resolved.empty()) {
        DebugConsole->Output(kFailedToOpen, scriptName);
        return false;
    }
    // The folder is made before the open, so that a name with a folder part, such as
    // "logs/run.txt", has somewhere to be written.
    File_CreateFolderOf(resolved.c_str());
    g_textFiles[slot].name = resolved;
    g_textFiles[slot].handle = LoadSaveFile_Open(resolved.c_str(), mode);
    if (g_textFiles[slot].handle == nullptr) {
        DebugConsole->Output(kFailedToOpen, resolved.c_str());
        g_textFiles[slot].name.clear();
        return false;
    }
    // Set only after the open has succeeded: until then FreeTextSlot still sees the slot as free.
    g_textFiles[slot].kind = kTextWrite;
    return true;
}

} // namespace

void FileTables_Reset() {
    for (int i = 0; i < kSlots; ++i) {
        // Deletes the handle instead of calling LoadSaveFile_Free, so unsaved output is discarded.
        // Deleting null does nothing, which covers the free slots.
        delete g_textFiles[i].handle;
        g_textFiles[i] = TextSlot{};
        delete g_binFiles[i].handle;
        g_binFiles[i] = BinSlot{};
    }
}

void File_CloseAll() {
    for (int i = 1; i < kSlots; ++i) {
        // Goes through CloseBinSlot to get the write-back; the text handles below are deleted, so
        // text reaches the disk only if the script closed the file before shutdown.
        if (g_binFiles[i].inUse) CloseBinSlot(g_binFiles[i]);
        delete g_textFiles[i].handle;
        g_textFiles[i] = TextSlot{};
    }
}

// ---------------------------------------------------------------------------------------------------
// Text files

void F_FileTextOpenRead(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    // The failure value is stored first, so each early return below already reports -1.
    RValue_SetReal(&result, -1.0);
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    g_textFiles[slot].name.clear();
    const std::string resolved = ResolveForReading(name.c_str(), false);
    if (resolved.empty()) {
        DebugConsole->Output(kFailedToOpen, name.c_str());
        return;
    }
    g_textFiles[slot].name = resolved;
    g_textFiles[slot].handle = LoadSaveFile_Open(resolved.c_str(), "rt");
    if (g_textFiles[slot].handle == nullptr) {
        DebugConsole->Output(kFailedToOpen, resolved.c_str());
        g_textFiles[slot].name.clear();
        return;
    }
    g_textFiles[slot].kind = kTextRead;
    RValue_SetReal(&result, slot);
}

void F_FileTextOpenWrite(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    RValue_SetReal(&result, -1.0);
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    g_textFiles[slot].name.clear();
    std::string resolved;
    LoadSave_SavePath(resolved, name.c_str());
    if (OpenTextForWriting(slot, name.c_str(), resolved, "w")) RValue_SetReal(&result, slot);
}

void F_FileTextOpenAppend(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    RValue_SetReal(&result, -1.0);
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    g_textFiles[slot].name.clear();
    std::string resolved;
    LoadSave_SavePath(resolved, name.c_str());
    // The copy is made only when the save area has no file of that name; otherwise it would
    // replace text that was appended earlier.
    if (!resolved.empty() && !LoadSave_SaveFileExists(name.c_str()) && LoadSave_BundleFileExists(name.c_str())) {
        // Only the program folder has it: the save area gets a copy, which is then appended to.
        LoadSaveFile* source = LoadSaveFile_Open(name.c_str(), "rb");
        LoadSaveFile* copy = LoadSaveFile_Open(resolved.c_str(), "wb");
        if (source != nullptr && copy != nullptr) {
            BufferFile_Write(source->bytes.data(), 1, static_cast<int64_t>(source->bytes.size()), copy);
        }
        // Releasing the copy is what writes it to disk, so this must come before
        // OpenTextForWriting, which reads the file again to append to it.
        LoadSaveFile_Free(source);
        LoadSaveFile_Free(copy);
    }
    if (OpenTextForWriting(slot, name.c_str(), resolved, "a+")) RValue_SetReal(&result, slot);
}

void F_FileTextOpenFromString(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, -1.0);
    const int slot = FreeTextSlot();
    if (slot < 0) return;
    g_textFiles[slot].name.clear();
    // A value that is not a string is refused after a slot was chosen, but the kind is still
    // kTextFree, so the slot is not used up.
    if (args[0].Kind() != VALUE_STRING) {
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = RValue_GetCString(&args[0]);
    // The length ends at the first zero byte, and a null text counts as length 0.
    const size_t length = text != nullptr ? std::char_traits<char>::length(text) : 0;
    g_textFiles[slot].handle = LoadSaveFile_FromBytes(text, length);
    // This name is only a label, not a path. The kTextRead kind below keeps the writing built-ins
    // away from the slot.
    g_textFiles[slot].name = "FileFromString";
    g_textFiles[slot].kind = kTextRead;
    RValue_SetReal(&result, slot);
}

void F_FileTextClose(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t n = Arg_GetInt32(args, 0);
    if (n < 1 || n >= kSlots) {
        Error_Runtime("Trying to close text file that has not been opened.");
        return;
    }
    TextSlot& slot = g_textFiles[n];
    // Closing the same number twice gets here with kTextFree the second time, so the handle is not
    // released again.
    if (slot.kind == kTextRead || slot.kind == kTextWrite) {
        slot.name.clear();
        LoadSaveFile_Free(slot.handle);
        slot.handle = nullptr;
    }
    slot.kind = kTextFree;
}

void F_FileTextEof(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TextSlot* slot = TextSlotOf(args, kTextRead, "File is not opened for reading.");
    if (slot == nullptr) return;
    RValue_SetReal(&result, BufferFile_AtEnd(slot->handle) ? 1.0 : 0.0);
}

void F_FileTextEoln(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TextSlot* slot = TextSlotOf(args, kTextRead, "File is not opened for reading.");
    if (slot == nullptr) return;
    RValue_SetReal(&result, BufferFile_AtLineEnd(slot->handle) ? 1.0 : 0.0);
}

void F_FileTextReadln(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TextSlot* slot = TextSlotOf(args, kTextRead, "File is not opened for reading.");
    if (slot == nullptr) return;
    std::string line;
    // Nothing left: the empty string (the end marker is not a byte of the file).
    while (!BufferFile_AtEnd(slot->handle)) {
        const int c = BufferFile_GetChar(slot->handle);
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    RValue_SetString(&result, line.c_str());
}

void F_FileTextReadString(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TextSlot* slot = TextSlotOf(args, kTextRead, "File is not opened for reading.");
    if (slot == nullptr) return;
    std::string text;
    for (;;) {
        const int c = BufferFile_GetChar(slot->handle);
        const bool lineEnd = c == '\r' || c == '\n';
        // Line ends and the value 0xFF are kept out of the text. The loop reads before it tests
        // for the end, so at the end of the file the marker must not be added.
        if (!lineEnd && c != 0xFF) text.push_back(static_cast<char>(c));
        if (lineEnd) {
            // Steps back one byte from the current position, leaving the line end unread. With
            // "ab\r\ncd" the first call gives "ab" and further calls give "" until
            // F_FileTextReadln consumes the line end.
            BufferFile_Seek(slot->handle, -1, 1);
            break;
        }
        if (BufferFile_AtEnd(slot->handle)) break;
    }
    RValue_SetString(&result, text.c_str());
}

void F_FileTextReadReal(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TextSlot* slot = TextSlotOf(args, kTextRead, "File is not opened for reading.");
    if (slot == nullptr) return;
    RValue_SetReal(&result, BufferFile_ReadReal(slot->handle));
}

void F_FileTextWriteln(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TextSlot* slot = TextSlotOf(args, kTextWrite, "File not opened for writing.");
    if (slot == nullptr) return;
    BufferFile_WriteText(slot->handle, "\n");
}

void F_FileTextWriteString(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TextSlot* slot = TextSlotOf(args, kTextWrite, "File not opened for writing.");
    if (slot == nullptr) return;
    BufferFile_WriteText(slot->handle, Arg_GetString(args, 1));
}

void F_FileTextWriteReal(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    TextSlot* slot = TextSlotOf(args, kTextWrite, "File not opened for writing.");
    if (slot == nullptr) return;
    char text[1024];
    // "%g" keeps six significant digits: 3.14159265 becomes "3.14159 " and 1234567 becomes
    // "1.23457e+06 ". The trailing space separates numbers written one after another, so
    // F_FileTextReadReal can read them singly.
    std::snprintf(text, sizeof text, "%g ", Arg_GetReal(args, 1));
    BufferFile_WriteText(slot->handle, text);
}

// ---------------------------------------------------------------------------------------------------
// Binary files

void F_FileBinOpen(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    const int32_t mode = Arg_GetInt32(args, 1);
    RValue_SetReal(&result, -1.0);
    const int n = FreeBinSlot();
    if (n < 0) return;
    BinSlot& slot = g_binFiles[n];
    slot.name = ResolveForReading(name.c_str(), true);
    if (!slot.name.empty()) {
        if (mode == 0) {
            slot.handle = LoadSaveFile_Open(slot.name.c_str(), "rb");
        } else {
            // Only the writing modes create folders; opening for reading leaves the disk as it is.
            File_CreateFolderOf(slot.name.c_str());
            slot.handle = LoadSaveFile_Open(slot.name.c_str(), mode == 1 ? "wb" : "rw");
        }
    }
    // Catches both an unresolved name and a failed open, since a free slot starts with a null
    // handle.
    if (slot.handle == nullptr) {
        DebugConsole->Output("Error opening binary file %s\n", name.c_str());
        slot.name.clear();
        return;
    }
    slot.mode = mode;
    slot.inUse = true;
    RValue_SetReal(&result, n);
}

void F_FileBinRewrite(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    BinSlot* slot = BinSlotOf(args, "Trying to rewrite unopened file.");
    if (slot == nullptr) return;
    // The old handle is released before the same name is opened again, so its write-back cannot
    // land on top of the new file.
    LoadSaveFile_Free(slot->handle);
    slot->handle = LoadSaveFile_Open(slot->name.c_str(), "wb+");
    BufferFile_Seek(slot->handle, 0, 0);
    // From here on the slot counts as write-only: F_FileBinReadByte fails even if the file was
    // opened for reading and writing.
    slot->mode = 1;
}

void F_FileBinClose(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    BinSlot* slot = BinSlotOf(args, "Trying to close unopened file.");
    if (slot == nullptr) return;
    CloseBinSlot(*slot);
}

void F_FileBinPosition(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    BinSlot* slot = BinSlotOf(args, "File is not opened.");
    if (slot == nullptr) return;
    RValue_SetReal(&result, static_cast<double>(BufferFile_Tell(slot->handle)));
}

void F_FileBinSize(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    BinSlot* slot = BinSlotOf(args, "File is not opened.");
    if (slot == nullptr) return;
    // Counts the bytes in memory, so bytes written since the open are included before they reach
    // the disk.
    RValue_SetReal(&result, static_cast<double>(slot->handle->bytes.size()));
}

void F_FileBinSeek(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    BinSlot* slot = BinSlotOf(args, "File is not opened.");
    if (slot == nullptr) return;
    BufferFile_Seek(slot->handle, Arg_GetInt32(args, 1), 0);
}

void F_FileBinReadByte(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    BinSlot* slot = BinSlotOf(args, "File is not opened.");
    if (slot == nullptr) return;
    uint8_t byte = 0;
    // The mode is tested first, so a write-only file is not read and its position stays put. A
    // wrong mode and the end of the file give the same error.
    if ((slot->mode != 0 && slot->mode != 2) || BufferFile_Read(&byte, 1, 1, slot->handle) != 1) {
        RValue_SetReal(&result, 0.0);
        Error_Runtime("Error reading byte.");
        return;
    }
    RValue_SetReal(&result, byte);
}

void F_FileBinWriteByte(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    BinSlot* slot = BinSlotOf(args, "File is not opened.");
    if (slot == nullptr) return;
    // Keeps the low 8 bits: 300 is written as 44 and -1 as 255.
    const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(args, 1) & 0xFF);
    // A file open for reading drops the byte without an error, unlike F_FileBinReadByte, which
    // raises one for a wrong mode.
    if (slot->mode == 1 || slot->mode == 2) BufferFile_Write(&byte, 1, 1, slot->handle);
}
