// Drawing of layer elements that are more than one sprite call: background elements, tile elements and
// legacy tile lists, tilemaps and single tile cells, and the legacy room tiles.
//
// A view rectangle is (left, top, right, bottom) in room pixels, as the draw pass keeps it.
//
// Tilemaps over a tile set whose image is a whole, untrimmed texture region are written straight into
// the vertex batch as raw quads, only for the cells inside the view, in chunks that fit the batch.
// Other tile sets are drawn cell by cell through the background's part drawing. Both give the same
// picture: a cell's mirror bit mirrors the tile left to right, its flip bit top to bottom, and its
// rotate bit then turns the result a quarter turn clockwise on screen about the cell's top-left corner
// region (a turned tile is tile height wide and tile width tall).
//
// Missing sprites, backgrounds and tile sets draw nothing and raise nothing. Main thread only.
#pragma once

#include <cstdint>

struct GRTexture;
class CBackground;
class CLayer;
struct CLayerBackgroundElement;
struct CLayerOldTileElement;
struct CLayerSpriteElement;
struct CLayerTileElement;
struct CLayerTilemapElement;
struct RoomTile;

// Where the tiles of a tile set lie on their texture page, in texture units.
struct TilesetDrawInfo {
    GRTexture* texture = nullptr;
    float uOrigin = 0, vOrigin = 0; // inner corner of image tile 0
    float tileU = 0, tileV = 0;     // one tile
    float stepU = 0, stepV = 0;     // from one tile to the next: tile plus two borders
    float scaleX = 1, scaleY = 1;   // page pixels per image pixel
    bool whole = false;             // tiles can be cut by texture coordinates alone
};

// False when the background has no texture (no texture id or entry, or an entry whose page is gone).
// A trimmed entry (an offset, or a cropped size other than its full size) yields only its scales and
// whole = false.
bool Tileset_GetDrawInfo(const CBackground& background, TilesetDrawInfo* info);

// The tilemap's cells at (x, y) with z = depth. With a layer the position is the tilemap's plus the
// layer's offset and the depth is the current draw depth; without one the given values are used.
void Render_DrawTilemap(const int32_t view[4], const CLayer* layer, const CLayerTilemapElement& tilemap, float x,
                        float y, float depth);
// One cell of a tile set at (x, y); nothing for an empty cell or a frame-table entry of 0.
void Tilemap_DrawTile(const int32_t view[4], int32_t tileset, uint32_t cell, float frame, float x, float y,
                      float depth);

// Background element: its sprite tiled over the view from the layer's offset (origin ignored;
// stretched to the room with stretch on), or without a sprite a fill of the whole target in its colour.
void Render_DrawBackgroundElement(const int32_t view[4], const CLayer& layer, const CLayerBackgroundElement& element);
// Sprite element at its position plus the layer's offset, when its sprite exists.
void Render_DrawSpriteElement(const CLayer& layer, const CLayerSpriteElement& element);
// A visible tile whose sprite exists and whose scaled rectangle, where it is drawn (its position plus the
// layer's offset), touches the view: its region of the sprite's first frame.
void Render_DrawTileElement(const int32_t view[4], const CLayer& layer, const CLayerTileElement& element);
// Every tile of the element's blocks the same way (their image is a sprite).
void Render_DrawTileListElement(const int32_t view[4], const CLayer& layer, const CLayerOldTileElement& element);
// A legacy room tile (its image is a background): visible, its background existing, touching the view.
void Render_DrawRoomTile(const int32_t view[4], const RoomTile& tile);
// Whether a rectangle from (x, y) of width x xscale by height x yscale touches the view.
bool Render_TileTouchesView(const int32_t view[4], float x, float y, float width, float height);
