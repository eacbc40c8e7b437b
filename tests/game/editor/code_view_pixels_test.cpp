// The code editor drawn on llvmpipe: one frame of the editor over the default program (its Draw in the
// IDE's draw event, its Hud in the draw-end event), read back from the screen's 128 x 128 picture as
// palette indices and compared pixel for pixel with a reviewed golden picture.
//
// The golden picture is tests/game/editor/golden/editor_default_program.png: an 8-bit palette PNG whose
// pixel values are the picture's palette indices and whose palette holds the editor's 16 colours, so
// that it shows the frame as the player sees it. To write it afresh (after a reviewed change of what
// the editor draws), run the test with EDITOR_GOLDEN_WRITE=1 in the environment, look at the picture,
// and commit it:
//
//     EDITOR_GOLDEN_WRITE=1 build/release/tests/test_game_editor --gtest_filter='*GoldenPicture*'
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/console/palette.h"
#include "tests/game/editor/editor_session.h"
#include "tests/support/image_encoders.h"

namespace {

using editortest::EditorDrawTest;

constexpr int kSide = 128;
constexpr int kEditorColours = 32; // the editor's palette set in the master palette

std::string GoldenPath() {
    const std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/')) + "/golden/editor_default_program.png";
}

testimg::Bytes EncodeIndices(const std::vector<int>& indices) {
    testimg::PngSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    spec.colourType = PNG_COLOR_TYPE_PALETTE;
    spec.bitDepth = 8;
    for (int v : indices) spec.rows.push_back(static_cast<uint8_t>(v));
    const uint32_t* master = console::MasterPalette();
    for (int i = 0; i < 16; ++i) {
        const uint32_t rgb = master[kEditorColours + i];
        spec.palette.push_back(png_color{static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                                         static_cast<png_byte>(rgb)});
    }
    return testimg::EncodePng(spec);
}

struct PngInput {
    const testimg::Bytes* bytes;
    size_t at;
};

void PngRead(png_structp png, png_bytep data, png_size_t count) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (in->at + count > in->bytes->size()) png_error(png, "short file");
    std::memcpy(data, in->bytes->data() + in->at, count);
    in->at += count;
}

// The pixel values of an 8-bit palette PNG of the picture's size; empty when it is not one.
std::vector<int> DecodeIndices(const testimg::Bytes& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngInput input{&bytes, 0};
    std::vector<png_byte> pixels(static_cast<size_t>(kSide * kSide));
    std::vector<png_bytep> rows(kSide);
    for (int y = 0; y < kSide; ++y) rows[static_cast<size_t>(y)] = pixels.data() + y * kSide;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &input, PngRead);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != kSide || png_get_image_height(png, info) != kSide ||
        png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return std::vector<int>(pixels.begin(), pixels.end());
}

using EditorViewPixels = EditorDrawTest;

TEST_F(EditorViewPixels, TheDefaultProgramMatchesItsGoldenPicture) {
    if (IsSkipped()) return;
    ASSERT_TRUE(Frame());
    const std::vector<int> picture = ScreenIndices();
    ASSERT_EQ(picture.size(), static_cast<size_t>(kSide * kSide));

    const char* write = std::getenv("EDITOR_GOLDEN_WRITE");
    if (write && *write && std::string(write) != "0") {
        const testimg::Bytes png = EncodeIndices(picture);
        std::ofstream out(GoldenPath(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        ASSERT_TRUE(out.good()) << GoldenPath();
        GTEST_SKIP() << "wrote " << GoldenPath();
    }

    std::ifstream in(GoldenPath(), std::ios::binary);
    ASSERT_TRUE(in) << "no golden picture at " << GoldenPath();
    const testimg::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<int> golden = DecodeIndices(bytes);
    ASSERT_EQ(golden.size(), picture.size()) << "the golden picture is no 128 x 128 palette PNG";
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const size_t i = static_cast<size_t>(y * kSide + x);
            if (picture[i] != golden[i] && ++wrong <= 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << picture[i] << ", golden " << golden[i];
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
