// IBuffer::Save and IBuffer::Load: raw buffer files through the save area.
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/save_area.h"

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t regionSize) {
    if (!fileName) return false;
    uint8_t* region = nullptr;
    int32_t length = 0;
    CopyOut(&region, &length, offset, regionSize);
    // An empty region still writes an empty file, so the writer is given a valid pointer with
    // length 0.
    static const uint8_t kNothing = 0;
    const bool written = LoadSave_WriteSaveFile(fileName, region ? region : &kNothing, static_cast<size_t>(length));
    MemoryManager_Free(region);
    return written;
}

bool IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t count, int32_t destinationOffset) {
    if (!fileName) return false;
    if (std::strncmp(fileName, "http://", 7) == 0 || std::strncmp(fileName, "https://", 8) == 0) return false;
    int32_t length = 0;
    uint8_t* bytes = nullptr;
    // The save area comes first, so a saved file hides a bundled one of the same name.
    if (LoadSave_SaveFileExists(fileName)) {
        bytes = LoadSave_ReadSaveFile(fileName, &length);
    } else if (LoadSave_BundleFileExists(fileName)) {
        bytes = LoadSave_ReadBundleFile(fileName, &length);
    }
    if (!bytes) return false;
    // The result can be ignored: it is false only for null bytes, which have been turned away
    // above. The true below therefore says that the file was read, whatever part of it fitted.
    WriteFromMemory(bytes, length, sourceOffset, count, destinationOffset);
    MemoryManager_Free(bytes);
    return true;
}
