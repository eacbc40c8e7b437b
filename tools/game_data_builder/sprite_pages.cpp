/*
 * Packs frames into square pages and writes them into the game data. AddFramePages passes the
 * frame sizes to PlaceFrames, which sorts them and runs Shelve at growing page sides until a page
 * is settled, then repeats with whatever was left over. The resulting layout drives the second
 * half: blank pages are appended first, then pixels are copied in and one item is made per frame.
 * Layout page numbers start at 0, so they are offset by the number of pages the game already had.
 */
#include "tools/game_data_builder/sprite_pages.h"

#include <algorithm>
#include <cstddef>

namespace gamedata {

namespace {

// Shelves on one page of `side`: the frames of `order` that fit get their places (page `page`), the
// others go to `left`, in their order.
void Shelve(const std::vector<FrameSize>& frames, const std::vector<size_t>& order, int32_t side,
            int32_t page, std::vector<FramePlace>* places, std::vector<size_t>* left) {
    // The next free corner, borders included, and the height of the tallest cell on the current
    // shelf.
    int64_t x = 0, y = 0, shelf = 0;
    for (size_t k : order) {
        const int64_t w = int64_t{frames[k].width} + 2 * kPagePadding;
        const int64_t h = int64_t{frames[k].height} + 2 * kPagePadding;
        if (w > side || h > side) {
            left->push_back(k);
            continue;
        }
        if (x + w > side) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        // No room below, but the loop goes on: a later, shorter frame may still fit on this shelf.
        if (y + h > side) {
            left->push_back(k);
            continue;
        }
        (*places)[k] = {page, static_cast<int32_t>(x + kPagePadding), static_cast<int32_t>(y + kPagePadding)};
        x += w;
        shelf = std::max(shelf, h);
    }
}

} // namespace

bool PlaceFrames(const std::vector<FrameSize>& frames, PageLayout* layout, std::string* why) {
    *layout = PageLayout();
    // 2048 - 2 = 2046. A frame within this limit fits an empty page of the largest side, so every
    // round of the loop below places at least one frame and the loop ends.
    constexpr int32_t kLargest = kPageMaxSide - 2 * kPagePadding;
    for (size_t k = 0; k < frames.size(); ++k)
        if (frames[k].width < 1 || frames[k].height < 1 || frames[k].width > kLargest ||
            frames[k].height > kLargest) {
            if (why)
                *why = "frame " + std::to_string(k) + " is " + std::to_string(frames[k].width) + " x " +
                       std::to_string(frames[k].height) + ": each side must lie in 1 .. " +
                       std::to_string(kLargest);
            return false;
        }
    std::vector<size_t> order(frames.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (frames[a].height != frames[b].height) return frames[a].height > frames[b].height;
        return frames[a].width > frames[b].width;
    });
    layout->places.resize(frames.size());
    while (!order.empty()) {
        const int32_t page = static_cast<int32_t>(layout->sides.size());
        std::vector<size_t> left;
        int32_t side = 16;
        // Each try starts afresh and overwrites the places of the one before. Two 8 x 8 frames
        // take 10 x 10 cells: at side 16 the second fits neither beside nor below the first, at
        // side 32 they land at (1, 1) and (11, 1).
        for (;; side *= 2) {
            left.clear();
            Shelve(frames, order, side, page, &layout->places, &left);
            if (left.empty() || side == kPageMaxSide) break;
        }
        layout->sides.push_back(side);
        order = left;
    }
    return true;
}

bool AddFramePages(const std::vector<FramePixels>& frames, GameDataContents* game, int32_t* firstItem,
                   std::string* why) {
    std::vector<FrameSize> sizes;
    for (const FramePixels& f : frames)
        sizes.push_back({f.width, f.height});
    PageLayout layout;
    if (!PlaceFrames(sizes, &layout, why)) return false;
    const size_t firstPage = game->texturePages.size();
    // Checked before anything is appended, so a failure leaves the game data as it was. Items hold
    // the page as a signed 16-bit number.
    if (firstPage + layout.sides.size() > 32767) {
        if (why) *why = "the frames need more texture pages than a texture item can name";
        return false;
    }
    for (int32_t side : layout.sides) {
        TexturePage page;
        const uint32_t header[4] = {0x20574152u /* "RAW " */, static_cast<uint32_t>(side),
                                    static_cast<uint32_t>(side), 2 /* 32-bit */};
        for (uint32_t word : header)
            for (int k = 0; k < 4; ++k)
                page.image.push_back(static_cast<uint8_t>(word >> (8 * k)));
        page.image.resize(page.image.size() + static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 0);
        game->texturePages.push_back(std::move(page));
    }
    *firstItem = static_cast<int32_t>(game->textureItems.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        const FramePixels& f = frames[k];
        const FramePlace& at = layout.places[k];
        // This reference stays valid because all pages were appended before this loop.
        TexturePage& page = game->texturePages[firstPage + static_cast<size_t>(at.page)];
        const size_t side = static_cast<size_t>(layout.sides[static_cast<size_t>(at.page)]);
        for (int32_t y = 0; y < f.height; ++y)
            for (int32_t x = 0; x < f.width; ++x) {
                const uint32_t v = (*f.pixels)[static_cast<size_t>(y) * static_cast<size_t>(f.width) +
                                               static_cast<size_t>(x)];
                // The 16 header bytes come first, then 4 bytes per texel: on a page of side 32,
                // texel (1, 1) starts at 16 + 4 * 33 = 148.
                const size_t texel =
                    16 + 4 * ((static_cast<size_t>(at.y + y)) * side + static_cast<size_t>(at.x + x));
                for (int b = 0; b < 4; ++b)
                    page.image[texel + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
            }
        TextureItem item;
        const int16_t w = static_cast<int16_t>(f.width), h = static_cast<int16_t>(f.height);
        // The zero offset and the repeated size say that the frame fills its whole image. Sides
        // are at most 2046, so the casts lose nothing.
        const int16_t fields[10] = {
            static_cast<int16_t>(at.x), static_cast<int16_t>(at.y), w, h, 0, 0, w, h, w, h};
        std::copy(fields, fields + 10, item.fields);
        item.page = static_cast<int16_t>(firstPage + static_cast<size_t>(at.page));
        game->textureItems.push_back(item);
    }
    return true;
}

} // namespace gamedata
