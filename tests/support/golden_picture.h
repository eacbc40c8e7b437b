// Golden pictures of palette indices: a picture of W x H palette indices kept beside a test as an 8-bit
// palette PNG whose pixel values are the indices and whose palette holds the colours they show, so
// that the file opens as the picture the player sees. ExpectMatchesGolden compares a picture with its
// file pixel for pixel; with the named environment variable set (to anything but "0") it writes the
// file instead and skips, for a reviewed change of what is drawn: look at the picture, then commit it.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/image_encoders.h"

namespace golden {

// The 8-bit palette PNG of the indices, with one palette entry (0xRRGGBB) per colour given.
inline testimg::Bytes EncodeIndices(const std::vector<int>& indices, int width, int height,
                                    const std::vector<uint32_t>& colours) {
    testimg::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = PNG_COLOR_TYPE_PALETTE;
    spec.bitDepth = 8;
    for (int v : indices) spec.rows.push_back(static_cast<uint8_t>(v));
    for (uint32_t rgb : colours)
        spec.palette.push_back(png_color{static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                                         static_cast<png_byte>(rgb)});
    return testimg::EncodePng(spec);
}

struct PngInput {
    const testimg::Bytes* bytes;
    size_t at;
};

inline void PngRead(png_structp png, png_bytep data, png_size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (in->at + count > in->bytes->size()) png_error(png, "short file");
    std::memcpy(data, in->bytes->data() + in->at, count);
    in->at += count;
}

// The pixel values of an 8-bit palette PNG of the given size; empty when it is not one.
inline std::vector<int> DecodeIndices(const testimg::Bytes& bytes, int width, int height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngInput input{&bytes, 0};
    std::vector<png_byte> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * width;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &input, PngRead);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != static_cast<png_uint_32>(width) ||
        png_get_image_height(png, info) != static_cast<png_uint_32>(height) ||
        png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return std::vector<int>(pixels.begin(), pixels.end());
}

// The palette indices of read-back pixel words (red in the low byte), numbered in order of first
// appearance, with their colours (0xRRGGBB) in `colours`.
inline std::vector<int> IndicesOfWords(const std::vector<uint32_t>& words, std::vector<uint32_t>* colours) {
    std::vector<int> indices;
    indices.reserve(words.size());
    for (uint32_t w : words) {
        const uint32_t rgb = (w & 0xFF) << 16 | (w & 0xFF00) | (w >> 16 & 0xFF);
        size_t i = 0;
        while (i < colours->size() && (*colours)[i] != rgb) ++i;
        if (i == colours->size()) colours->push_back(rgb);
        indices.push_back(static_cast<int>(i));
    }
    return indices;
}

// Compares the picture with the golden file at path (or writes it, see above); at most ten differing
// pixels are reported.
inline void ExpectMatchesGolden(const std::vector<int>& picture, int width, int height,
                                const std::vector<uint32_t>& colours, const std::string& path,
                                const char* writeVariable) {
    ASSERT_EQ(picture.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    const char* write = std::getenv(writeVariable);
    if (write && *write && std::string(write) != "0") {
        const testimg::Bytes png = EncodeIndices(picture, width, height, colours);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        ASSERT_TRUE(out.good()) << path;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden picture at " << path;
    const testimg::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<int> expected = DecodeIndices(bytes, width, height);
    ASSERT_EQ(expected.size(), picture.size()) << path << " is no " << width << " x " << height << " palette PNG";
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            if (picture[i] != expected[i] && ++wrong <= 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << picture[i] << ", golden " << expected[i];
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace golden
