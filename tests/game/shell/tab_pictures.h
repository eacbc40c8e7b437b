// What the tests of the IDE's tabs expect to see: text in the game font (sprite 7, one 3 x 6 glyph per
// character from "!" on, an advance of 4 pixels) and the list icon (frame 3 of the icon sheet), as
// masks of screen pixels with the palette index each shows.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "tests/game/shell/shell_game.h"

namespace shelltest {

// Screen pixel -> palette index.
using Ink = std::map<std::pair<int, int>, int>;

// The ink of a line of text drawn with its top-left corner at (x, y).
inline void AddText(Ink& ink, int x, int y, int colour, const std::string& text) {
    static int w = 0, h = 0;
    static const std::vector<std::vector<bool>> glyphs = ShellGame::SpriteArt("font.txt", &w, &h);
    for (size_t k = 0; k < text.size(); ++k) {
        const int frame = static_cast<unsigned char>(text[k]) - 33;
        if (frame < 0 || frame >= static_cast<int>(glyphs.size())) continue;
        for (int gy = 0; gy < h; ++gy)
            for (int gx = 0; gx < w; ++gx)
                if (glyphs[static_cast<size_t>(frame)][static_cast<size_t>(gy * w + gx)])
                    ink[{x + 4 * static_cast<int>(k) + gx, y + gy}] = colour;
    }
}

// The ink of frame `frame` of the icon sheet drawn at (x, y).
inline void AddIcon(Ink& ink, int x, int y, int frame, int colour) {
    static int w = 0, h = 0;
    static const std::vector<std::vector<bool>> icons = ShellGame::SpriteArt("icons.txt", &w, &h);
    if (frame >= static_cast<int>(icons.size())) return;
    for (int iy = 0; iy < h; ++iy)
        for (int ix = 0; ix < w; ++ix)
            if (icons[static_cast<size_t>(frame)][static_cast<size_t>(iy * w + ix)]) ink[{x + ix, y + iy}] = colour;
}

} // namespace shelltest
