// Sprites for the games that tests write with the game-data builder: a one-frame sprite on a texture
// page of its own (opaque white "RAW " pixels), its collision box the whole frame; a skeleton sprite
// from its payload.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/game_data_builder/game_data_image.h"

namespace buildersprites {

// Collision kinds of a sprite record.
inline constexpr int32_t kBox = 0, kPrecise = 1, kRotatedRectangle = 2;

// A "RAW " page image of width x height pixels, every pixel the 0xAABBGGRR word `rgba`.
inline std::vector<uint8_t> RawImage(int32_t width, int32_t height, uint32_t rgba = 0xFFFFFFFFu) {
    std::vector<uint8_t> block;
    for (uint32_t word : {0x20574152u, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0u}) // "RAW "
        for (int k = 0; k < 4; ++k) block.push_back(static_cast<uint8_t>(word >> (8 * k)));
    for (int32_t i = 0; i < width * height; ++i)
        for (int k = 0; k < 4; ++k) block.push_back(static_cast<uint8_t>(rgba >> (8 * k)));
    return block;
}

// Adds a width x height sprite with its origin at (xOrigin, yOrigin) and returns its index. A precise
// sprite takes its one mask from `maskRows`: height texts of width characters, 'x' for a set pixel.
inline int32_t AddSprite(gamedata::GameDataContents& g, const std::string& name, int32_t width, int32_t height,
                         int32_t xOrigin, int32_t yOrigin, int32_t collisionKind = kBox,
                         const std::vector<std::string>& maskRows = {}) {
    g.texturePages.push_back({0, 0, RawImage(width, height)});
    gamedata::TextureItem item;
    const int16_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    const int16_t fields[10] = {0, 0, w, h, 0, 0, w, h, w, h};
    for (int k = 0; k < 10; ++k) item.fields[k] = fields[k];
    item.page = static_cast<int16_t>(g.texturePages.size() - 1);
    g.textureItems.push_back(item);

    gamedata::SpriteDef sprite;
    sprite.name = name;
    sprite.width = width;
    sprite.height = height;
    sprite.xOrigin = xOrigin;
    sprite.yOrigin = yOrigin;
    sprite.bboxLeft = 0, sprite.bboxTop = 0, sprite.bboxRight = width - 1, sprite.bboxBottom = height - 1;
    sprite.collisionKind = collisionKind;
    sprite.frames = {static_cast<int32_t>(g.textureItems.size() - 1)};
    if (collisionKind == kPrecise) {
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        sprite.maskCount = 1;
        sprite.masks.assign(rowBytes * static_cast<size_t>(height), 0);
        for (size_t y = 0; y < maskRows.size(); ++y)
            for (size_t x = 0; x < maskRows[y].size(); ++x)
                if (maskRows[y][x] == 'x') sprite.masks[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
    g.sprites.push_back(sprite);
    return static_cast<int32_t>(g.sprites.size() - 1);
}

// Adds a skeleton sprite (an extended record whose payload is `skeleton`) and returns its index.
inline int32_t AddSkeletonSprite(gamedata::GameDataContents& g, const std::string& name,
                                 gamedata::SkeletonPayloadDef skeleton, int32_t collisionKind = kBox,
                                 float playbackSpeed = 30) {
    gamedata::SpriteDef sprite;
    sprite.name = name;
    sprite.collisionKind = collisionKind;
    sprite.playbackSpeed = playbackSpeed;
    sprite.skeleton = std::move(skeleton);
    g.sprites.push_back(std::move(sprite));
    return static_cast<int32_t>(g.sprites.size() - 1);
}

} // namespace buildersprites
