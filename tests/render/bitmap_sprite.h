// A bitmap sprite made from pixels for the drawing tests: frames of w x h texels from `texel`, with its
// own textures and entries and the origin (xo, yo). Needs a graphics device for its textures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/gpu/bitmap32.h"
#include "engine/render/sprite.h"

using TexelFn = std::function<uint32_t(int frame, int x, int y)>;

inline std::unique_ptr<CSprite> MakeBitmapSprite(int w, int h, int frames, int xo, int yo, const TexelFn& texel) {
    auto s = std::make_unique<CSprite>();
    s->width = w;
    s->height = h;
    s->frameCount = frames;
    s->xOrigin = xo;
    s->yOrigin = yo;
    for (int f = 0; f < frames; ++f) {
        auto b = std::make_unique<CBitmap32>();
        b->InitFilled(w, h, 0);
        uint32_t* p = b->GetPixelBlock().second;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[y * w + x] = texel(f, x, y);
        s->frameBitmaps.push_back(std::move(b));
    }
    s->CreateTextures();
    s->BuildTPEntries();
    s->UpdateBoundingBox();
    return s;
}
