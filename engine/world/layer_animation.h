// The per-step layer animation of the current room (version-2 mode), run by the frame loop right
// after the instances' own animation.
//
// For each layer in list order (ascending depth): the layer moves by its horizontal and vertical speed;
// then its elements, in list order:
//   - background: image index += animation speed (speed type 1: frames per step; otherwise frames per
//     second, divided by the game's frames per second), then wrapped once by its sprite's frame count n
//     (an index of n or more becomes index - n, one below 0 index + n);
//   - sprite: its image index the same way with its image speed and speed type; for a sprite whose
//     frames a sequence of its own drives, the element's head in that sequence moves instead (see
//     Layers_AdvanceSpriteSequence);
//   - tilemap: frame = fmod(frame + 1,000,000 / frame time / fps, frames per tile) with its tile set's
//     animation frame time (microseconds) and frames per tile;
//   - instance: a deactivated instance stops the layer's walk: the elements after it are not animated
//     in this step.
// The game's frames per second (GameSpeed_GetFPS) is read once per layer. A sprite that does not exist
// has frame count 0, so its index grows without wrapping.
//
// Sprites and tile sets belong to the render pipeline: it installs the readers below at start-up.
//
// A sprite element whose sprite has a frame sequence of its own: the head moves by the sprite's playback
// speed (per step for its speed type 1, else divided by the game's frames per second; no move at 0
// frames per second) times the element's head direction and image speed, and is wrapped by the
// sequence's playback mode (a ping-pong turns the head direction). When the sequence's first track is a
// sprite-frames track with keys, the image index becomes the frame of the key that covers the head, -1
// when none does. The sequence's message keys passed by the move are queued as sprite messages for the
// element.
//
// Main thread only.
#pragma once

#include <cstdint>

class CRoom;
struct CLayerSpriteElement;

// One step of the animation; nothing outside version-2 mode or without a room.
void Room_AnimateLayers(CRoom* room);

// A sprite's frame count: 0 for an index that names no sprite; its frames for bitmap and vector
// sprites; for a skeleton sprite the frame count of its default animation, 1 without skeleton data.
int32_t Sprite_GetFrameCount(int32_t sprite);
// One step of such an element (see above); false, doing nothing, when its sprite has no frame sequence.
bool Layers_AdvanceSpriteSequence(CLayerSpriteElement& element, double fps);
// The reader of that count (null: no sprite exists, every count is 0).
void Layers_SetSpriteFrameCounter(int32_t (*counter)(int32_t sprite));

// A tile set's animation: each frame is shown `frameTime` microseconds; each tile has `framesPerTile`.
struct TilesetAnimation {
    int64_t frameTime = 0;
    int32_t framesPerTile = 0;
};
// Fills the animation of a tile set; false when the index names none. Null: no tile set exists.
using TilesetAnimationReader = bool (*)(int32_t tileset, TilesetAnimation* out);
void Layers_SetTilesetAnimationReader(TilesetAnimationReader reader);
