// Fuzz target for the game-data builder's sprite art reader: art text read, and when it is accepted,
// its frames placed on texture pages with their items, every frame's pixels checked on its page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/sprite_art.h"
#include "tools/game_data_builder/sprite_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > gamedata::kArtFileMaxBytes) return 0;
    gamedata::SpriteArt art;
    std::string why;
    if (!gamedata::ReadSpriteArt(std::string(reinterpret_cast<const char*>(data), size), &art, &why))
        return 0;
    std::vector<gamedata::FramePixels> frames;
    for (const std::vector<uint32_t>& frame : art.frames) {
        if (frame.size() != static_cast<size_t>(art.width) * static_cast<size_t>(art.height)) std::abort();
        frames.push_back({art.width, art.height, &frame});
    }
    gamedata::GameDataContents game;
    int32_t first = -1;
    if (!gamedata::AddFramePages(frames, &game, &first, &why)) std::abort(); // the reader bounds every frame
    if (first != 0 || game.textureItems.size() != frames.size()) std::abort();
    for (size_t k = 0; k < frames.size(); ++k) {
        const gamedata::TextureItem& item = game.textureItems[k];
        const std::vector<uint8_t>& page = game.texturePages.at(static_cast<size_t>(item.page)).image;
        uint32_t side = 0;
        std::memcpy(&side, page.data() + 4, 4);
        for (int32_t y = 0; y < art.height; ++y)
            for (int32_t x = 0; x < art.width; ++x) {
                uint32_t texel = 0;
                std::memcpy(&texel,
                            page.data() + 16 +
                                4 * (static_cast<size_t>(item.fields[1] + y) * side +
                                     static_cast<size_t>(item.fields[0] + x)),
                            4);
                if (texel != art.frames[k][static_cast<size_t>(y * art.width + x)]) std::abort();
            }
    }
    return 0;
}
