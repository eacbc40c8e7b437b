/*
 * Allocates, replaces and resizes a tilemap's cell block, and turns a room position into a cell.
 * Cells lie row by row, cell (column, row) at row x width + column, so the block and its size must
 * change together. Both changing operations get the new block before giving up the old one, so a
 * failed allocation leaves the tilemap as it was.
 */
#include "engine/world/tilemap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/memory_manager.h"

namespace {

void FreeCells(CLayerTilemapElement* tilemap) {
    // Cells that are not owned are only forgotten, not freed.
    if (tilemap->cells && tilemap->cellsOwned) MemoryManager_Free(tilemap->cells);
    tilemap->cells = nullptr;
    tilemap->cellsOwned = false;
}

// A zero-filled block of width x height words; null for 0 cells. `ok` is false when a block was
// needed and none could be had.
uint32_t* NewBlock(int32_t width, int32_t height, bool* ok) {
    *ok = true;
    // Widened before multiplying: 65536 x 65536 is 2^32, too large for 32 bits. Callers must rule
    // out negative sizes first.
    const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (cells == 0) return nullptr;
    if (cells > SIZE_MAX / 4) {
        *ok = false;
        return nullptr;
    }
    auto* block = static_cast<uint32_t*>(MemoryManager_Alloc(static_cast<size_t>(cells) * 4, __FILE__, __LINE__, true));
    *ok = block != nullptr;
    return block;
}

} // namespace

bool Tilemap_SetCells(CLayerTilemapElement* tilemap, int32_t width, int32_t height) {
    if (!tilemap || width < 0 || height < 0) return false;
    bool ok = true;
    uint32_t* block = NewBlock(width, height, &ok);
    if (!ok) return false;
    FreeCells(tilemap);
    tilemap->cells = block;
    tilemap->cellsOwned = block != nullptr;
    tilemap->width = width;
    tilemap->height = height;
    return true;
}

void Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height) {
    // Compared before the clamp: a 0 x 0 tilemap asked for 0 x 0 stays as it is, while a 5 x 5 one
    // becomes 1 x 1.
    if (!tilemap || (width == tilemap->width && height == tilemap->height)) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    bool ok = true;
    uint32_t* block = NewBlock(width, height, &ok);
    if (!ok) return;
    if (tilemap->cells) {
        const int32_t rows = std::min(height, std::max(tilemap->height, 0));
        const int32_t columns = std::min(width, std::max(tilemap->width, 0));
        // Row by row, because the row starts differ: going from 4 to 6 columns, row 2 moves from
        // word 8 to word 12.
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(block + static_cast<size_t>(row) * static_cast<size_t>(width),
                        tilemap->cells + static_cast<size_t>(row) * static_cast<size_t>(tilemap->width),
                        static_cast<size_t>(columns) * 4);
    }
    FreeCells(tilemap);
    tilemap->cells = block;
    tilemap->cellsOwned = true;
    tilemap->width = width;
    tilemap->height = height;
}

bool Tilemap_PixelToCell(const CLayerTilemapElement& tilemap, const CLayer& layer, int32_t tileWidth,
                         int32_t tileHeight, float x, float y, int32_t* cellX, int32_t* cellY) {
    const float originX = tilemap.x + layer.x;
    const float originY = tilemap.y + layer.y;
    const float px = x - originX;
    const float py = y - originY;
    const float pixelWidth = static_cast<float>(static_cast<int64_t>(tilemap.width) * tileWidth);
    const float pixelHeight = static_cast<float>(static_cast<int64_t>(tilemap.height) * tileHeight);
    // The negated tests also reject NaN. A tile size of 0 gives a pixel size of 0 and ends here,
    // before the divisions below.
    if (!(px >= 0) || px >= pixelWidth || !(py >= 0) || py >= pixelHeight) return false;
    // The reciprocal and a multiply, as the drawing does, not a division.
    const float rx = 1.0f / static_cast<float>(tileWidth);
    const float ry = 1.0f / static_cast<float>(tileHeight);
    *cellX = static_cast<int32_t>(static_cast<float>(std::floor(static_cast<double>(rx * px))));
    *cellY = static_cast<int32_t>(static_cast<float>(std::floor(static_cast<double>(ry * py))));
    return true;
}
