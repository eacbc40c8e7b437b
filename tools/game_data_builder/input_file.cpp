/*
 * Loads a regular file whole, checking its size against the caller's bound before the buffer is
 * allocated.
 */
#include "tools/game_data_builder/input_file.h"

#include "engine/platform/regular_file.h"

namespace gamedata {

bool ReadInputFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* bytes, std::string* why) {
    bytes->clear();
    RegularFile file;
    if (file.Open(path.c_str(), why) != RegularFileOpen::Opened) return false;
    if (file.Size() > maxBytes) {
        if (why) *why = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    bytes->resize(static_cast<size_t>(file.Size()));
    if (!file.ReadAt(0, bytes->data(), bytes->size())) {
        // Drops the bytes a failed read may have left, so false always goes with an empty buffer.
        bytes->clear();
        if (why) *why = path + " could not be read whole";
        return false;
    }
    return true;
}

} // namespace gamedata
