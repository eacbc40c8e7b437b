// Writes the seed corpora of the image decoder fuzz targets, small files made with libpng, libjpeg and
// giflib in every form the decoders handle, and BMP files of 8, 24 and 32 bits written here (run by
// hand from the source directory:
//   image_seeds tests/fuzz/png_corpus tests/fuzz/jpeg_corpus tests/fuzz/gif_corpus tests/fuzz/bmp_corpus).
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/image_encoders.h"

namespace {

using testimg::Bytes;

// True only when every byte was written and the close succeeded. The close stands first in the
// last condition so that the file is closed after a short write too, and buffered data that fails
// to flush counts as a failure.
bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// Repeatable sample bytes, wrapping at 256: with step 13, byte 7 is 91 + 1 = 92 and byte 20 is 260
// + 2 = 262, stored as 6.
Bytes Ramp(size_t n, int step) {
    Bytes b(n);
    for (size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>(k * step + k / 7);
    return b;
}

// The rows must already be packed for the type and depth: 3 RGB pixels at 16 bits take 18 bytes, 9
// gray pixels at 1 bit take 2. Palette, transparency and interlacing are left for the caller to
// set before encoding.
testimg::PngSpec Png(int w, int h, int type, int depth, Bytes rows) {
    testimg::PngSpec s;
    s.width = w;
    s.height = h;
    s.colourType = type;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

std::vector<std::pair<std::string, Bytes>> PngSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("rgba.png", testimg::EncodePng(Png(6, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, Ramp(6 * 5 * 4, 13))));
    seeds.emplace_back("rgb16.png", testimg::EncodePng(Png(3, 3, PNG_COLOR_TYPE_RGB, 16, Ramp(3 * 3 * 6, 29))));
    seeds.emplace_back("gray1.png", testimg::EncodePng(Png(9, 4, PNG_COLOR_TYPE_GRAY, 1, Ramp(2 * 4, 77))));
    seeds.emplace_back("gray_alpha.png", testimg::EncodePng(Png(4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Ramp(4 * 4 * 2, 31))));
    // Two pixels share a byte, high half first, so 0x01, 0x23, 0x40 is the row 0, 1, 2, 3, 4 plus
    // four padding bits. No index may pass 4, the last of the five colours.
    testimg::PngSpec palette = Png(5, 3, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x23, 0x40, 0x12, 0x30, 0x10, 0x32, 0x10, 0x00});
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}, {200, 100, 50}};
    // Alpha for the first two palette entries; PNG treats the entries after them as opaque.
    palette.transparency = {0, 128};
    seeds.emplace_back("palette_trns.png", testimg::EncodePng(palette));
    testimg::PngSpec interlaced = Png(11, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, Ramp(11 * 9 * 4, 3));
    interlaced.interlace = true;
    seeds.emplace_back("interlaced.png", testimg::EncodePng(interlaced));
    return seeds;
}

std::vector<std::pair<std::string, Bytes>> JpegSeeds() {
    // Each ramp holds width x height x components bytes. The 17 x 9 image is no multiple of 8
    // either way, so it ends in partial blocks.
    return {
        {"gray.jpg", testimg::EncodeJpeg(Ramp(16 * 8, 5), 16, 8, 1, false, 75)},
        {"rgb.jpg", testimg::EncodeJpeg(Ramp(24 * 16 * 3, 7), 24, 16, 3, false, 60)},
        {"progressive.jpg", testimg::EncodeJpeg(Ramp(17 * 9 * 3, 11), 17, 9, 3, true, 70)},
        {"cmyk.jpg", testimg::EncodeJpeg(Ramp(8 * 8 * 4, 3), 8, 8, 4, false, 80)},
    };
}

std::vector<std::pair<std::string, Bytes>> GifSeeds() {
    const std::vector<GifColorType> map = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    auto frame = [](int left, int top, int w, int h) {
        testimg::GifFrame f;
        f.left = left;
        f.top = top;
        f.width = w;
        f.height = h;
        f.indices.resize(size_t(w) * h);
        // Gives 0, 1, 3, 1, 2, 0 and so on; the remainder keeps each index inside the four-colour
        // maps.
        for (size_t k = 0; k < f.indices.size(); ++k) f.indices[k] = static_cast<uint8_t>(k * 5 / 3 % 4);
        return f;
    };
    testimg::GifFrame transparent = frame(0, 0, 6, 4);
    transparent.transparent = 2;
    // Thirteen rows give all four GIF interlace passes something to carry: 2, 2, 3 and 6 rows.
    testimg::GifFrame interlaced = frame(0, 0, 5, 13);
    interlaced.interlace = true;
    testimg::GifFrame placed = frame(2, 1, 3, 2);
    // The file is encoded with an empty global map, so this frame's colours can come only from
    // here.
    placed.localMap = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    return {
        {"plain.gif", testimg::EncodeGif(7, 5, map, {frame(0, 0, 7, 5)})},
        {"transparent.gif", testimg::EncodeGif(6, 4, map, {transparent})},
        {"interlaced.gif", testimg::EncodeGif(5, 13, map, {interlaced})},
        {"local_map.gif", testimg::EncodeGif(6, 4, {}, {placed})},
        {"two_frames.gif", testimg::EncodeGif(4, 4, map, {frame(0, 0, 4, 4), transparent})},
    };
}

// A BMP file whose rows (padded to 4 bytes) hold a ramp.
Bytes Bmp(int w, int h, int bits, const Bytes& palette) {
    // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 3 words
    // or 12 bytes.
    const size_t stride = (size_t(w) * bits + 31) / 32 * 4;
    return testimg::EncodeBmp(w, h, bits, palette, Ramp(stride * h, 9));
}

std::vector<std::pair<std::string, Bytes>> BmpSeeds() {
    return {
        {"bits8.bmp", Bmp(5, 3, 8, Ramp(16 * 4, 17))},
        {"bits24.bmp", Bmp(3, 4, 24, {})},
        {"bits32.bmp", Bmp(4, 2, 32, {})},
    };
}

bool WriteAll(const std::string& dir, const std::vector<std::pair<std::string, Bytes>>& seeds) {
    bool ok = true;
    for (const auto& [name, bytes] : seeds) {
        // Empty bytes count as a failed seed; the loop still goes on to write the rest.
        if (bytes.empty() || !WriteFile(dir + "/" + name, bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: image_seeds <png corpus> <jpeg corpus> <gif corpus> <bmp corpus>\n");
        return 2;
    }
    bool ok = WriteAll(argv[1], PngSeeds());
    // WriteAll stands left of && so that a failure in an earlier corpus does not skip this one.
    ok = WriteAll(argv[2], JpegSeeds()) && ok;
    ok = WriteAll(argv[3], GifSeeds()) && ok;
    ok = WriteAll(argv[4], BmpSeeds()) && ok;
    return ok ? 0 : 1;
}
