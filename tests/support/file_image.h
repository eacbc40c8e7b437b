// A growing game-data file image for reader tests: words and texts are appended and their offsets
// returned; offset 0 stays "none" (the image starts with 8 zero bytes).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/app/game_data_bytes.h"

struct FileImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
    uint32_t Words(std::initializer_list<uint32_t> words) {
        const auto at = static_cast<uint32_t>(bytes.size());
        for (uint32_t w : words) {
            bytes.resize(bytes.size() + 4);
            std::memcpy(bytes.data() + bytes.size() - 4, &w, 4);
        }
        return at;
    }
    uint32_t Text(const char* text) {
        const auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return at;
    }
    GameDataView View() { return {bytes.data(), bytes.size()}; }
};
