/*
 * Turns the elements of room layers into draw calls. Tilemap cells take one of two routes, as
 * Tileset_GetDrawInfo decides: textured quads written straight into the vertex batch, or one call
 * per cell to the background's own drawing, with scales and an angle chosen to give the same
 * picture. The other functions look up a sprite or background and hand it the position, with the
 * layer's offset added where there is a layer. Two of the steps change shared state for a moment,
 * the matrices with the GPU state and a sprite's origin, and put it back before returning.
 */
#include "engine/render/layer_element_draw.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <utility>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/tilemap.h"

namespace {

constexpr int kTriangleList = 4;
constexpr int kTriangleStrip = 5;
constexpr int kRenderStateCullMode = 8;
// Tilemap cells have no blend or alpha of their own here, so each of their vertices gets this
// colour.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// One pair of texture coordinates. Arrays of four run clockwise from the top-left, and both the
// turn in CellCorners and the index choice in WriteQuad depend on that order.
struct Corner {
    float u, v;
};

// The texture coordinates of a cell's four corners (top-left, top-right, bottom-right, bottom-left):
// mirror swaps left and right, flip top and bottom, then rotate turns the picture a quarter turn
// clockwise (each corner shows what the corner before it, going clockwise, showed).
void CellCorners(const TilesetDrawInfo& info, const CBackground& tileset, uint32_t imageTile, uint32_t cell,
                 Corner out[4]) {
    // The caller must have checked HasTileGrid, since zero columns would divide by zero below.
    // Tiles are numbered along the rows: with 4 columns, image tile 6 lies in column 2 of row 1,
    // so its left edge is 2 * stepU + uOrigin.
    const uint32_t columns = static_cast<uint32_t>(tileset.columns);
    const float u0 = static_cast<float>(imageTile % columns) * info.stepU + info.uOrigin;
    const float v0 = static_cast<float>(imageTile / columns) * info.stepV + info.vOrigin;
    // The step passes over the borders, but the tile size leaves them out, so the quad samples
    // only the tile's inner area.
    float left = u0, right = u0 + info.tileU, top = v0, bottom = v0 + info.tileV;
    // The edges are swapped before the corners are laid out, so that mirror and flip act on the
    // unturned picture. After the turn they would act along the other screen axis.
    if (TileCell_Mirror(cell)) std::swap(left, right);
    if (TileCell_Flip(cell)) std::swap(top, bottom);
    out[0] = {left, top};
    out[1] = {right, top};
    out[2] = {right, bottom};
    out[3] = {left, bottom};
    // Each corner moves one place on: the top-left now shows the former bottom-left. That last
    // corner is saved first because the shift overwrites it.
    if (TileCell_Rotate(cell)) {
        const Corner last = out[3];
        out[3] = out[2];
        out[2] = out[1];
        out[1] = out[0];
        out[0] = last;
    }
}

// Two triangles over one tile at (x, y): top-left, top-right, bottom-left; top-right, bottom-right,
// bottom-left.
void WriteQuad(QuadVertex* v, const Corner c[4], float x, float y, float width, float height, float z) {
    // The corners run clockwise while the triangles need bottom-left as their third vertex, hence
    // c[3] at v[2] and v[5] and c[2] only at v[4]. Exactly six vertices are written, so v must
    // have room for them.
    const float x1 = x + width, y1 = y + height;
    v[0] = {c[0].u, c[0].v, kWhite, x, y, z};
    v[1] = {c[1].u, c[1].v, kWhite, x1, y, z};
    v[2] = {c[3].u, c[3].v, kWhite, x, y1, z};
    v[3] = {c[1].u, c[1].v, kWhite, x1, y, z};
    v[4] = {c[2].u, c[2].v, kWhite, x1, y1, z};
    v[5] = {c[3].u, c[3].v, kWhite, x, y1, z};
}

// A cell's quad at (x, y): one tile in size, or, turned, tile height wide and tile width tall, as the
// part drawing's turned rectangle covers it.
void WriteCellQuad(QuadVertex* v, const Corner c[4], uint32_t cell, float x, float y, int32_t tileWidth,
                   int32_t tileHeight, float z) {
    // CellCorners has already turned the picture, so only the size changes here: a turned 16 by 24
    // tile is written 24 wide and 16 tall.
    const bool rotate = TileCell_Rotate(cell);
    WriteQuad(v, c, x, y, static_cast<float>(rotate ? tileHeight : tileWidth),
              static_cast<float>(rotate ? tileWidth : tileHeight), z);
}

// A cell through the background's part drawing: the tile's rectangle in the image, mirrored and
// flipped by negative scales and turned by -90 degrees, moved back so that it covers its cell.
void DrawCellThroughImage(const CBackground& tileset, const TilesetDrawInfo& info, uint32_t imageTile, uint32_t cell,
                          float x, float y) {
    const int32_t columns = tileset.columns;
    const int32_t tw = tileset.tileWidth, th = tileset.tileHeight;
    const auto column = static_cast<float>(imageTile % static_cast<uint32_t>(columns));
    const auto row = static_cast<float>(imageTile / static_cast<uint32_t>(columns));
    const auto bx = static_cast<float>(tileset.borderX), by = static_cast<float>(tileset.borderY);
    // The source rectangle is in page pixels, so image pixels are multiplied by the page scale.
    // With tile width 32, border 2 and scale 0.5, column 1 starts at (36 + 2) * 0.5 = 19.
    const float left = ((2 * bx + static_cast<float>(tw)) * column + bx) * info.scaleX;
    const float top = ((2 * by + static_cast<float>(th)) * row + by) * info.scaleY;
    const bool mirror = TileCell_Mirror(cell), flip = TileCell_Flip(cell), rotate = TileCell_Rotate(cell);
    // The inverse scale undoes the page scale: 32 image pixels are 16 page pixels at scale 0.5,
    // and drawing at 2 makes them 32 again. The sign carries the mirror or flip.
    const float xscale = (mirror ? -1.0f : 1.0f) / info.scaleX;
    const float yscale = (flip ? -1.0f : 1.0f) / info.scaleY;
    float px = x, py = y;
    // A negative scale makes the picture extend left or up from its position, so the position
    // moves to the cell's far edge.
    if (!rotate) {
        px += mirror ? static_cast<float>(tw) : 0.0f;
        py += flip ? static_cast<float>(th) : 0.0f;
    } else {
        // The turn sends the tile's downward axis to the left and its rightward axis down. An
        // unflipped picture then lies left of its position and is moved right by the tile height,
        // while a flipped one already lies to the right. A mirrored picture lies above its
        // position and is moved down by the tile width.
        px += flip ? 0.0f : static_cast<float>(th);
        py += mirror ? static_cast<float>(tw) : 0.0f;
    }
    tileset.DrawGeneral(left, top, static_cast<float>(tw) * info.scaleX, static_cast<float>(th) * info.scaleY, px, py,
                        xscale, yscale, rotate ? -90.0f : 0.0f, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
}

// A value truncated toward zero into the int32 range (NaN gives 0), so that positions and image indices
// from scripts stay defined whatever their size.
int32_t ToInt(double value) {
    // NaN has to be caught first: both range tests are false for it, and the cast is undefined for
    // a value that int32 cannot hold.
    if (!(value == value)) return 0;
    if (value <= -2147483648.0) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Whether the tile set can be drawn at all: a tile size and columns.
bool HasTileGrid(const CBackground& tileset) {
    // The cell maths divides by these numbers, so both functions that draw cells test this before
    // going further.
    return tileset.tileWidth > 0 && tileset.tileHeight > 0 && tileset.columns > 0;
}

// The whole-tile-set path: only the cells inside the view, as raw quads in chunks that fit the batch.
void DrawTilemapQuads(const int32_t view[4], const CBackground& tileset, const TilesetDrawInfo& info,
                      const CLayerTilemapElement& tilemap, float x, float y, float depth, uint32_t mask) {
    const int32_t tw = tileset.tileWidth, th = tileset.tileHeight;
    // The ranges are half open and clamped to the map. With 16 pixel tiles at x 0 and a view from
    // 40 to 100, the first column is 40 / 16 = 2 and the end is 116 / 16 = 7, so columns 2 to 6
    // are visited, covering 32 to 112. The sums are made in double so that the view edge plus a
    // tile cannot overflow int32.
    const int32_t firstColumn = std::max(0, ToInt(static_cast<double>(view[0]) - x) / tw);
    const int32_t endColumn = std::min(tilemap.width, ToInt(static_cast<double>(view[2]) + tw - x) / tw);
    const int32_t firstRow = std::max(0, ToInt(static_cast<double>(view[1]) - y) / th);
    const int32_t endRow = std::min(tilemap.height, ToInt(static_cast<double>(view[3]) + th - y) / th);
    // A view beside the map gives an empty or negative range. It must stop here, because two
    // negative extents would multiply to a positive cell count below.
    if (endColumn <= firstColumn || endRow <= firstRow) return;

    // At least one cell per chunk, or a reservation of 0 would still equal used and the quad would
    // be written without room.
    const int32_t chunkCells = std::max(1, VertexBatch_MaxVertices() / 6);
    // Counts the cells still to visit, the current one included, since the loop lowers it after
    // the body and on skipped cells too. The product is 64-bit because a large map can exceed
    // int32.
    int64_t cellsLeft = static_cast<int64_t>(endColumn - firstColumn) * (endRow - firstRow);
    QuadVertex* out = nullptr;
    int32_t reserved = 0, used = 0;
    for (int32_t row = firstRow; row < endRow; ++row) {
        const uint32_t* cells = tilemap.cells + static_cast<size_t>(row) * static_cast<size_t>(tilemap.width);
        for (int32_t column = firstColumn; column < endColumn; ++column, --cellsLeft) {
            // The mask comes first, so that bits it removes affect neither the empty test nor the
            // index nor the orientation.
            const uint32_t cell = cells[column] & mask;
            if (TileCell_IsEmpty(cell)) continue;
            const uint32_t imageTile = tileset.ImageTile(TileCell_Index(cell), tilemap.frame);
            if (imageTile == 0) continue;
            // Both counters start at 0, so the first cell that draws makes the first reservation,
            // and a view with nothing to draw makes none.
            if (used == reserved) {
                reserved = static_cast<int32_t>(std::min<int64_t>(cellsLeft, chunkCells));
                out = static_cast<QuadVertex*>(
                    VertexBatch_Alloc(kTriangleList, info.texture, kVertexFormatTextured, reserved * 6));
                used = 0;
                // The earlier chunks are fully written at this point, so stopping leaves no
                // unfilled vertices behind.
                if (!out) return;
            }
            Corner corners[4];
            CellCorners(info, tileset, imageTile, cell, corners);
            WriteCellQuad(out + static_cast<size_t>(used) * 6, corners, cell,
                          static_cast<float>(column) * static_cast<float>(tw) + x,
                          static_cast<float>(row) * static_cast<float>(th) + y, tw, th, depth);
            ++used;
        }
    }
    // Skipped cells were counted in the reservation but wrote nothing. With 10 cells in view and 3
    // drawn, 60 vertices are reserved, 18 written and 42 given back; otherwise unwritten vertices
    // would stay in the batch.
    if (out && used < reserved) VertexBatch_Unreserve((reserved - used) * 6);
}

// Saves the three matrices and the GPU state, and puts them back.
struct IdentityScope {
    float view[16], projection[16], world[16];
    // The matrices are read before the identity replaces them, and the state is pushed last, so
    // changes made inside the scope are undone by the pop.
    IdentityScope() {
        Matrix_Get(kMatrixView, view);
        Matrix_Get(kMatrixProjection, projection);
        Matrix_Get(kMatrixWorld, world);
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Matrix_SetAll(identity, identity, identity);
        GPU_State().Push();
    }
    ~IdentityScope() {
        // The arguments go in the order world, view, projection, which is not the order in which
        // the constructor reads them.
        Matrix_SetAll(world, view, projection);
        GPU_State().Pop();
    }
};

// A strip over all of clip space at z 1 in the colour.
void FillTarget(uint32_t blend, float alpha) {
    // With identity matrices the corner positions are clip space already, so -1 to 1 covers the
    // target wherever the camera is. The cull mode is changed inside the scope so that it is
    // restored with the rest.
    IdentityScope scope;
    GPU_State().SetRenderState(kRenderStateCullMode, 0);
    const uint32_t colour = Colour_WithUnitAlpha(blend, alpha);
    // In strip order the first three corners make one triangle and the last three the other,
    // sharing the diagonal from (1, -1) to (-1, 1).
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    if (GRTexture* white = Texture_White()) {
        if (auto* v = static_cast<QuadVertex*>(VertexBatch_Alloc(kTriangleStrip, white, kVertexFormatTextured, 4)))
            for (int i = 0; i < 4; ++i) v[i] = {0, 0, colour, corners[i][0], corners[i][1], 1.0f};
    } else {
        // Written straight into batch memory, so the fields must keep the layout of the coloured
        // vertex format.
        struct Plain {
            float x, y, z;
            uint32_t colour;
        };
        if (auto* v = static_cast<Plain*>(VertexBatch_Alloc(kTriangleStrip, nullptr, kVertexFormatColoured, 4)))
            for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 1.0f, colour};
    }
    // The flush has to come before the scope ends, or the strip would be drawn later under the
    // restored matrices and state.
    VertexBatch_Flush();
}

} // namespace

// Starts from default values, so a false return leaves no old data in info. A true return does not
// promise a texture: callers must look at whole before using the texture or the coordinates.
bool Tileset_GetDrawInfo(const CBackground& background, TilesetDrawInfo* info) {
    *info = TilesetDrawInfo{};
    const float tw = static_cast<float>(background.tileWidth), th = static_cast<float>(background.tileHeight);
    const float bx = static_cast<float>(background.borderX), by = static_cast<float>(background.borderY);
    if (!background.entry) {
        if (background.textureId < 0 || !Texture_Exists(background.textureId)) return false;
        const TexturePage* page = Texture_GetPage(background.textureId);
        if (!page || !page->texture) return false;
        // Texture units per pixel of the texture as made (which may be larger than the image).
        const float u = page->texelWidth, v = page->texelHeight;
        // The image has the texture to itself, so the scales stay 1. With 32 pixel tiles, border 2
        // and a texture 256 wide, uOrigin is 2/256, tileU 32/256 and stepU 36/256.
        info->texture = page->texture;
        info->uOrigin = bx * u;
        info->vOrigin = by * v;
        info->tileU = tw * u;
        info->tileV = th * v;
        info->stepU = (tw + 2 * bx) * u;
        info->stepV = (th + 2 * by) * v;
        info->whole = true;
        return true;
    }
    const TexturePageEntry& e = *background.entry;
    if (!Texture_Exists(e.texture)) return false;
    const TexturePage* page = Texture_GetPage(e.texture);
    if (!page || !page->texture) return false;
    // The image may be stored smaller than it is drawn: 128 source pixels for 256 target pixels
    // give 0.5. An empty target size gives 1 instead of a division by zero.
    info->scaleX = e.targetWidth > 0 ? static_cast<float>(e.sourceWidth) / static_cast<float>(e.targetWidth) : 1.0f;
    info->scaleY = e.targetHeight > 0 ? static_cast<float>(e.sourceHeight) / static_cast<float>(e.targetHeight) : 1.0f;
    const bool trimmed = e.targetX != 0 || e.targetY != 0 || e.targetWidth != e.boundingWidth ||
                         e.targetHeight != e.boundingHeight;
    // The scales are already set at this point because DrawCellThroughImage needs them.
    if (trimmed) return true;
    const float u = page->texelWidth, v = page->texelHeight;
    info->texture = page->texture;
    // The source position is in page pixels already, so only the border, which is in image pixels,
    // is scaled.
    info->uOrigin = (static_cast<float>(e.sourceX) + bx * info->scaleX) * u;
    info->vOrigin = (static_cast<float>(e.sourceY) + by * info->scaleY) * v;
    info->tileU = tw * info->scaleX * u;
    info->tileV = th * info->scaleY * v;
    info->stepU = (tw + 2 * bx) * info->scaleX * u;
    info->stepV = (th + 2 * by) * info->scaleY * v;
    info->whole = true;
    return true;
}

void Render_DrawTilemap(const int32_t view[4], const CLayer* layer, const CLayerTilemapElement& tilemap, float x,
                        float y, float depth) {
    const CBackground* tileset = Background_Data(tilemap.tileset);
    if (!tileset || !HasTileGrid(*tileset) || !tilemap.cells) return;
    TilesetDrawInfo info;
    if (!Tileset_GetDrawInfo(*tileset, &info)) return;
    // A layer overrides all three passed values, so x, y and depth matter only when layer is null.
    if (layer) {
        x = tilemap.x + layer->x;
        y = tilemap.y + layer->y;
        depth = Draw_GetDepth();
    }
    const uint32_t mask = Tilemap_EffectiveMask(tilemap);
    if (info.whole) {
        DrawTilemapQuads(view, *tileset, info, tilemap, x, y, depth, mask);
        return;
    }
    const float tw = static_cast<float>(tileset->tileWidth), th = static_cast<float>(tileset->tileHeight);
    // This route visits all cells of the map without a view test. The index is computed in size_t,
    // so row times width cannot overflow int32.
    for (int32_t row = 0; row < tilemap.height; ++row) {
        for (int32_t column = 0; column < tilemap.width; ++column) {
            const uint32_t cell = tilemap.cells[static_cast<size_t>(row) * static_cast<size_t>(tilemap.width) + column] & mask;
            if (TileCell_IsEmpty(cell)) continue;
            const uint32_t imageTile = tileset->ImageTile(TileCell_Index(cell), tilemap.frame);
            if (imageTile == 0) continue;
            DrawCellThroughImage(*tileset, info, imageTile, cell, static_cast<float>(column) * tw + x,
                                 static_cast<float>(row) * th + y);
        }
    }
}

// Draws the cell as passed, with no tilemap mask applied and no view test; the view parameter is
// there only in the signature.
void Tilemap_DrawTile(const int32_t[4], int32_t tilesetIndex, uint32_t cell, float frame, float x, float y,
                      float depth) {
    const CBackground* tileset = Background_Data(tilesetIndex);
    if (!tileset || !HasTileGrid(*tileset) || TileCell_IsEmpty(cell)) return;
    TilesetDrawInfo info;
    if (!Tileset_GetDrawInfo(*tileset, &info)) return;
    const uint32_t imageTile = tileset->ImageTile(TileCell_Index(cell), frame);
    if (imageTile == 0) return;
    if (!info.whole) {
        DrawCellThroughImage(*tileset, info, imageTile, cell, x, y);
        return;
    }
    // Space is reserved after the last test that can reject the cell, because reserved vertices
    // have to be filled.
    auto* out = static_cast<QuadVertex*>(VertexBatch_Alloc(kTriangleList, info.texture, kVertexFormatTextured, 6));
    if (!out) return;
    Corner corners[4];
    CellCorners(info, *tileset, imageTile, cell, corners);
    WriteCellQuad(out, corners, cell, x, y, tileset->tileWidth, tileset->tileHeight, depth);
}

void Render_DrawBackgroundElement(const int32_t view[4], const CLayer& layer, const CLayerBackgroundElement& element) {
    const CLayerBackgroundData* b = element.data;
    if (!b || !b->visible) return;
    CSprite* sprite = Sprite_Data(b->sprite);
    // The fill ignores the view and the layer's offset, since it works in clip space.
    if (!sprite) {
        FillTarget(b->blend, b->alpha);
        return;
    }
    float xscale = b->xscale, yscale = b->yscale;
    if (b->stretch && sprite->width > 0 && sprite->height > 0) {
        // Stretch replaces the element's own scale: a room 1280 wide and a sprite 320 wide give 4.
        // Without a current room, or with an empty sprite, the element's scale stays.
        if (const CRoom* room = Room_GetCurrent()) {
            xscale = static_cast<float>(room->width) / static_cast<float>(sprite->width);
            yscale = static_cast<float>(room->height) / static_cast<float>(sprite->height);
        }
    }
    // The sprite is shared by everything that draws it, so its origin is zeroed only around this
    // one call. A return added before the restore would shift its later draws.
    const int32_t xOrigin = sprite->xOrigin, yOrigin = sprite->yOrigin;
    sprite->xOrigin = 0;
    sprite->yOrigin = 0;
    // Rounding down before ToInt matters for negative indices: -0.5 becomes -1, where truncation
    // alone would give 0. The view's edges are passed on as a position and a size.
    sprite->DrawTiled(ToInt(std::floor(b->imageIndex)), layer.x, layer.y, xscale, yscale, b->htiled,
                      b->vtiled, static_cast<float>(view[0]), static_cast<float>(view[1]),
                      static_cast<float>(view[2] - view[0]), static_cast<float>(view[3] - view[1]), b->blend, b->alpha);
    sprite->xOrigin = xOrigin;
    sprite->yOrigin = yOrigin;
}

// Makes no visibility or view test of its own; the image index is passed on unrounded.
void Render_DrawSpriteElement(const CLayer& layer, const CLayerSpriteElement& element) {
    CSprite* sprite = Sprite_Data(element.sprite);
    if (!sprite) return;
    sprite->Draw(element.imageIndex, element.x + layer.x, element.y + layer.y, element.xscale, element.yscale,
                 element.angle, element.blend, element.alpha);
}

bool Render_TileTouchesView(const int32_t view[4], float x, float y, float width, float height) {
    // A negative scale gives a negative size, so the edges are sorted first: x 100 with width -32
    // covers 68 to 100.
    const float x1 = std::min(x, x + width), x2 = std::max(x, x + width);
    const float y1 = std::min(y, y + height), y2 = std::max(y, y + height);
    // The comparisons include equality, so a rectangle that only shares an edge with the view
    // counts as touching.
    return static_cast<float>(view[2]) >= x1 && static_cast<float>(view[3]) >= y1 && x2 >= static_cast<float>(view[0]) &&
           y2 >= static_cast<float>(view[1]);
}

void Render_DrawTileElement(const int32_t view[4], const CLayer& layer, const CLayerTileElement& element) {
    if (!element.visible) return;
    CSprite* sprite = Sprite_Data(element.sprite);
    if (!sprite) return;
    // The tested rectangle uses the scaled size and the same offset position as the draw below, so
    // a change to one must be made to both.
    if (!Render_TileTouchesView(view, element.x + layer.x, element.y + layer.y,
                                static_cast<float>(element.width) * element.xscale,
                                static_cast<float>(element.height) * element.yscale))
        return;
    sprite->DrawPart(0, static_cast<float>(element.left), static_cast<float>(element.top),
                     static_cast<float>(element.width), static_cast<float>(element.height), element.x + layer.x,
                     element.y + layer.y, element.xscale, element.yscale, element.blend, element.alpha);
}

void Render_DrawTileListElement(const int32_t view[4], const CLayer& layer, const CLayerOldTileElement& element) {
    for (const LegacyTileBlock* block = element.blocks.first; block; block = block->next) {
        // The slot limit keeps the loop inside the tiles array even if used is larger. Tiles are
        // drawn in block order, then slot order.
        for (int32_t i = 0; i < block->used && i < kLegacyTileBlockSlots; ++i) {
            const LegacyTile& t = block->tiles[i];
            if (!t.visible) continue;
            // The field is called background, but it is looked up as a sprite index here, unlike
            // in Render_DrawRoomTile.
            CSprite* sprite = Sprite_Data(t.background);
            if (!sprite) continue;
            if (!Render_TileTouchesView(view, t.x + layer.x, t.y + layer.y, static_cast<float>(t.width) * t.xscale,
                                        static_cast<float>(t.height) * t.yscale))
                continue;
            sprite->DrawPart(0, static_cast<float>(t.sourceLeft), static_cast<float>(t.sourceTop),
                             static_cast<float>(t.width), static_cast<float>(t.height), t.x + layer.x, t.y + layer.y,
                             t.xscale, t.yscale, t.blend, t.alpha);
        }
    }
}

// Room tiles belong to no layer, so their position is used without an offset.
void Render_DrawRoomTile(const int32_t view[4], const RoomTile& tile) {
    if (!tile.visible) return;
    const CBackground* background = Background_Data(tile.background);
    if (!background) return;
    if (!Render_TileTouchesView(view, tile.x, tile.y, static_cast<float>(tile.width) * tile.xscale,
                                static_cast<float>(tile.height) * tile.yscale))
        return;
    background->DrawPart(static_cast<float>(tile.sourceLeft), static_cast<float>(tile.sourceTop),
                         static_cast<float>(tile.width), static_cast<float>(tile.height), tile.x, tile.y, tile.xscale,
                         tile.yscale, static_cast<uint32_t>(tile.blend), tile.alpha);
}
