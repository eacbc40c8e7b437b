// Writes the seed corpus of the font-file target: small TrueType faces (tests/support/ttf_builder.h)
// behind the target's two control bytes: anti-aliased and monochrome, large and tiny caches, with and
// without kerning, glyphs wider and taller than their cells, codes above 65535, and many codes on one
// glyph.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/ttf_builder.h"

namespace {

bool WriteSeed(const std::string& path, uint8_t sizeByte, uint8_t controlByte, const std::vector<uint8_t>& font) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint8_t head[2] = {sizeByte, controlByte};
    const bool ok = std::fwrite(head, 1, 2, f) == 2 && std::fwrite(font.data(), 1, font.size(), f) == font.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: font_seeds <corpus folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    TtfSpec ascii;
    ascii.glyphCount = 97;
    ascii.ranges = {{32, 127, 1}};
    TtfSpec kerned = ascii;
    kerned.kerning = {{34, 55, -100}, {55, 34, -60}, {1, 1, 40}, {90, 91, -300}};
    TtfSpec wide;
    wide.glyphCount = 3;
    wide.advance = 2048;
    wide.boxRight = 2000;
    wide.boxTop = 1500;
    wide.boxBottom = -600;
    wide.ranges = {{0x41, 0x5A, 1}, {0x4E00, 0x4E10, 2}, {0x1F600, 0x1F610, 1}};
    TtfSpec shared;
    shared.glyphCount = 2;
    for (uint32_t c = 0x100; c < 0x140; ++c) shared.ranges.push_back({c, c, 1});
    shared.kerning = {{1, 1, -64}};
    const bool ok = WriteSeed(dir + "/ascii_aa", 11, 0xFF, TtfBuilder::Build(ascii)) &&
                    WriteSeed(dir + "/ascii_mono_tiny", 23, 0x02, TtfBuilder::Build(ascii)) &&
                    WriteSeed(dir + "/kerned", 15, 0x21, TtfBuilder::Build(kerned)) &&
                    WriteSeed(dir + "/wide_glyphs", 40, 0x10, TtfBuilder::Build(wide)) &&
                    WriteSeed(dir + "/shared_glyph", 7, 0x41, TtfBuilder::Build(shared));
    if (!ok) std::fprintf(stderr, "font_seeds: cannot write the seeds\n");
    return ok ? 0 : 1;
}
