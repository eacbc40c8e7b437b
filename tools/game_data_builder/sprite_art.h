// Sprite art: a sprite's frames drawn as text, one character per pixel: "#" is ink (white, alpha 255),
// "." is clear (all four bytes 0).
//
//   ; the caret, two frames of 1 x 6
//   # .
//   # .
//   ...
//
// Frames stand side by side, one space between them, in rows of frames; a blank line or a comment line
// (";" first) ends a row of frames. Every frame has the same width and height; every line of one row
// of frames holds the same number of frames. Frames count left to right, then row after row, so a row
// may hold fewer frames than the one above it (a sheet's last row). Trailing spaces and a "\r" before
// the line break are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

// A frame's pixel words as the engine reads them from a 32-bit "RAW " block: bytes red, green, blue,
// alpha in memory.
inline constexpr uint32_t kArtInk = 0xFFFFFFFFu;
inline constexpr uint32_t kArtClear = 0u;

// The largest art file: 1 MiB (M-ORB's font, the largest, is below 4 KB).
inline constexpr uint64_t kArtFileMaxBytes = uint64_t{1} << 20;
// The largest side of one frame. Frames are placed whole on one texture page.
inline constexpr int32_t kArtFrameMaxSide = 1024;

struct SpriteArt {
    int32_t width = 0, height = 0;
    std::vector<std::vector<uint32_t>> frames; // each width x height words, rows top first
};

// Reads art text. False with the reason (naming the line) in `why`; at least one frame is required.
bool ReadSpriteArt(const std::string& text, SpriteArt* art, std::string* why);

} // namespace gamedata
