// The font sprite of the text benchmarks, packed as M-ORB's font sprite is: 94 frames of 3 x 6 pixels
// (characters 33 on), side by side on one texture page, each a different pattern. Made into sprite slot
// 0 for font_add_sprite(0, 33, false, 1).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"

namespace bench {

struct FontSprite {
    static constexpr int kGlyphs = 94, kGlyphW = 3, kGlyphH = 6;
    TexturePageEntry entries[kGlyphs];

    bool Make() {
        const int pageW = 512, pageH = 8;
        std::vector<uint32_t> page(static_cast<size_t>(pageW) * pageH, 0u);
        for (int f = 0; f < kGlyphs; ++f)
            for (int y = 0; y < kGlyphH; ++y)
                for (int x = 0; x < kGlyphW; ++x)
                    if ((f * 7 + x * 3 + y * 5) % 4 != 0)
                        page[static_cast<size_t>(y + 1) * pageW + static_cast<size_t>(f * 5 + 1 + x)] = 0xFFFFFFFFu;
        const int id = Texture_CreateFromPixels(pageW, pageH, page.data(), page.size() * 4);
        if (id < 0) return false;
        auto made = std::make_unique<CSprite>();
        for (int f = 0; f < kGlyphs; ++f) {
            entries[f] = {static_cast<int16_t>(f * 5 + 1), 1, kGlyphW, kGlyphH, 0, 0, kGlyphW, kGlyphH,
                          kGlyphW, kGlyphH, static_cast<int16_t>(id)};
            made->entries.push_back(reinterpret_cast<const uint8_t*>(&entries[f]));
        }
        made->width = kGlyphW;
        made->height = kGlyphH;
        made->frameCount = kGlyphs;
        made->UpdateBoundingBox();
        Sprite_ResetSlots(1);
        return Sprite_FillSlot(0, std::move(made), "spr_font");
    }
};

} // namespace bench
