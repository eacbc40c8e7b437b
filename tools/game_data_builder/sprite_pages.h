// Places sprite frames on texture pages. Each frame keeps a clear border of kPagePadding texels on every
// side, so frames are 2 x kPagePadding texels apart and kPagePadding from a page's edge: a sampler that
// reaches past a frame's edge (filtering, or a coordinate rounded outwards) reads clear texels, never a
// neighbour's. Frames are placed whole and untrimmed.
//
// Placement: frames sorted tallest first (then widest, then in their order), on shelves left to right.
// A page is the smallest square power-of-two side from 16 to kPageMaxSide that holds all frames still
// to place; when even the largest does not, a page of that side takes as many as its shelves hold and
// the rest go on further pages. The same frames always give the same pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/game_data_builder/game_data_image.h"

namespace gamedata {

inline constexpr int32_t kPagePadding = 1;
inline constexpr int32_t kPageMaxSide = 2048;

struct FrameSize {
    int32_t width = 0, height = 0;
};
struct FramePlace {
    int32_t page = 0;     // among the pages the placement made
    int32_t x = 0, y = 0; // the frame's top-left texel (inside its border)
};
struct PageLayout {
    std::vector<int32_t> sides;     // one square page per entry
    std::vector<FramePlace> places; // one per frame, in the frames' order
};

// False with the reason in `why` for a frame of a side below 1 or above kPageMaxSide - 2 x kPagePadding.
bool PlaceFrames(const std::vector<FrameSize>& frames, PageLayout* layout, std::string* why);

// Frames with their pixels (width x height words, bytes red, green, blue, alpha in memory).
struct FramePixels {
    int32_t width = 0, height = 0;
    const std::vector<uint32_t>* pixels = nullptr;
};
// Places the frames and appends their pages (32-bit "RAW " blocks, clear where no frame lies) to
// `game`'s texture pages and one untrimmed texture item per frame to its texture items. `firstItem`
// receives the index of the first frame's item; frame k's item is firstItem + k.
bool AddFramePages(const std::vector<FramePixels>& frames, GameDataContents* game, int32_t* firstItem,
                   std::string* why);

} // namespace gamedata
