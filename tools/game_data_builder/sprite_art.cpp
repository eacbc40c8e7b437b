/*
 * Reads sprite frames drawn as text, with # for ink and . for clear. ReadSpriteArt gathers
 * consecutive lines into a row of frames and, at each separator and at the end, has ReadRow split
 * them into frames side by side. The first row sets the height and the first frame the width that
 * the others must match. On failure the art may be partly filled, so only the return value tells
 * whether to use it.
 */
#include "tools/game_data_builder/sprite_art.h"

#include <cstddef>

namespace gamedata {

namespace {

struct Line {
    std::string text;
    size_t number = 0; // 1-based
};

bool Fail(std::string* why, size_t line, const std::string& what) {
    if (why) *why = "line " + std::to_string(line) + ": " + what;
    return false;
}

// One row of frames: its lines, each split into one token per frame.
bool ReadRow(const std::vector<Line>& lines, SpriteArt* art, std::string* why) {
    // Frames of this row go after those of earlier rows, which orders them left to right, then top
    // to bottom.
    const size_t first = art->frames.size();
    size_t count = 0;
    for (size_t y = 0; y < lines.size(); ++y) {
        const Line& line = lines[y];
        std::vector<std::string> tokens;
        size_t start = 0;
        // Two spaces in a row, or one at the start, leave an empty token, which is refused below.
        while (true) {
            const size_t space = line.text.find(' ', start);
            tokens.push_back(
                line.text.substr(start, space == std::string::npos ? std::string::npos : space - start));
            if (space == std::string::npos) break;
            start = space + 1;
        }
        for (const std::string& token : tokens) {
            if (token.empty()) return Fail(why, line.number, "frames stand one space apart");
            if (art->width == 0) {
                if (token.size() > static_cast<size_t>(kArtFrameMaxSide))
                    return Fail(why, line.number,
                                "a frame is wider than " + std::to_string(kArtFrameMaxSide));
                art->width = static_cast<int32_t>(token.size());
            }
            if (token.size() != static_cast<size_t>(art->width))
                return Fail(why, line.number,
                            "a frame is " + std::to_string(token.size()) + " pixels wide, not " +
                                std::to_string(art->width));
            for (char c : token)
                if (c != '#' && c != '.')
                    return Fail(why, line.number,
                                std::string("\"") + c + "\" is neither ink (#) nor clear (.)");
        }
        // The first line fixes how many frames the row has and allocates them at full height, all
        // clear.
        if (y == 0) {
            count = tokens.size();
            art->frames.resize(first + count, std::vector<uint32_t>(
                                                  static_cast<size_t>(art->width) * lines.size(), kArtClear));
        } else if (tokens.size() != count) {
            return Fail(why, line.number,
                        std::to_string(tokens.size()) + " frames beside each other, not " +
                            std::to_string(count) + " as in the row's first line");
        }
        // Pixel lines are stored one after another: in a frame 4 wide, x 1 of y 2 is pixel 9.
        for (size_t t = 0; t < count; ++t)
            for (size_t x = 0; x < tokens[t].size(); ++x)
                art->frames[first + t][y * static_cast<size_t>(art->width) + x] =
                    tokens[t][x] == '#' ? kArtInk : kArtClear;
    }
    return true;
}

} // namespace

bool ReadSpriteArt(const std::string& text, SpriteArt* art, std::string* why) {
    *art = SpriteArt();
    std::vector<Line> row;
    size_t number = 0;
    size_t at = 0;
    auto endRow = [&]() {
        // Several separators in a row act as one, since an empty row counts as read.
        if (row.empty()) return true;
        const size_t firstLine = row.front().number;
        if (art->height == 0) {
            if (row.size() > static_cast<size_t>(kArtFrameMaxSide))
                return Fail(why, firstLine, "a frame is taller than " + std::to_string(kArtFrameMaxSide));
            art->height = static_cast<int32_t>(row.size());
        } else if (row.size() != static_cast<size_t>(art->height)) {
            return Fail(why, firstLine,
                        "a row of frames " + std::to_string(row.size()) + " lines high, not " +
                            std::to_string(art->height));
        }
        const bool read = ReadRow(row, art, why);
        row.clear();
        return read;
    };
    // When the text ends in a newline, `at` equals the size and one last empty line is read;
    // without one, `at` is set past the size to stop.
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() + 1 : end + 1;
        ++number;
        // The carriage return goes first, or the spaces before it would stay.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        // A ; line ends the row just as a blank one does, so a comment cannot stand between the
        // lines of a frame.
        if (line.empty() || line[0] == ';') {
            if (!endRow()) return false;
            continue;
        }
        row.push_back({line, number});
    }
    if (!endRow()) return false;
    if (art->frames.empty()) {
        if (why) *why = "no frames";
        return false;
    }
    return true;
}

} // namespace gamedata
