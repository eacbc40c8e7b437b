// Encoders for test images, straight on libpng, libjpeg and giflib, so that decoder tests and fuzz
// seeds start from files those libraries made (PNG in any colour type, bit depth and interlace;
// baseline and progressive JPEG of 1, 3 or 4 components; GIF with global or local maps, transparency,
// interlace, placement and several frames). Each returns the file's bytes, empty on failure.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testimg {

using Bytes = std::vector<uint8_t>;

// ---- PNG ------------------------------------------------------------------------------------------

struct PngSpec {
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    int bitDepth = 8;
    bool interlace = false;
    Bytes rows;                   // height rows of packed samples as the PNG stores them (16-bit big-endian)
    std::vector<png_color> palette;
    Bytes transparency;           // palette alpha entries
};

inline void PngAppend(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

inline Bytes EncodePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngAppend, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
    png_write_info(png, info);
    const size_t rowBytes = spec.rows.size() / static_cast<size_t>(spec.height);
    std::vector<png_bytep> rows(static_cast<size_t>(spec.height));
    for (int y = 0; y < spec.height; ++y) rows[y] = const_cast<png_bytep>(spec.rows.data()) + rowBytes * y;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGBA PNG of the given pixels.
inline Bytes EncodePngRgba(const Bytes& pixels, int width, int height) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.rows = pixels;
    return EncodePng(spec);
}

// ---- JPEG -----------------------------------------------------------------------------------------

// samples: width x height x components bytes (gray, RGB or CMYK).
inline Bytes EncodeJpeg(const Bytes& samples, int width, int height, int components, bool progressive = false,
                        int quality = 100) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data()) +
                       static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(width) * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// ---- GIF ------------------------------------------------------------------------------------------

struct GifFrame {
    int left = 0, top = 0, width = 1, height = 1;
    Bytes indices;                       // width x height, rows top first
    std::vector<GifColorType> localMap;  // empty: none (a power-of-two count otherwise)
    bool interlace = false;
    int transparent = -1;                // a graphics control extension before the frame when >= 0
};

inline int GifAppend(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

inline Bytes EncodeGif(int screenWidth, int screenHeight, const std::vector<GifColorType>& globalMap,
                       const std::vector<GifFrame>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifAppend, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    ColorMapObject* global =
        globalMap.empty() ? nullptr : GifMakeMapObject(static_cast<int>(globalMap.size()), globalMap.data());
    bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global) == GIF_OK;
    for (const GifFrame& f : frames) {
        if (!ok) break;
        if (f.transparent >= 0) {
            const GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK;
        }
        ColorMapObject* local =
            f.localMap.empty() ? nullptr : GifMakeMapObject(static_cast<int>(f.localMap.size()), f.localMap.data());
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local) == GIF_OK;
        GifFreeMapObject(local);
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; ok && pass < (f.interlace ? 4 : 1); ++pass) {
            for (int y = f.interlace ? kStart[pass] : 0; ok && y < f.height; y += f.interlace ? kStep[pass] : 1) {
                Bytes row(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
                ok = EGifPutLine(gif, row.data(), f.width) == GIF_OK;
            }
        }
    }
    GifFreeMapObject(global);
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? out : Bytes{};
}

// A BMP file: 14-byte file header, 40-byte info header, the palette, then the pixel rows as stored
// (bottom row first, each padded to 4 bytes by the caller).
inline Bytes EncodeBmp(int width, int height, int bits, const Bytes& palette, const Bytes& storedRows) {
    Bytes b(54);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(10, static_cast<uint32_t>(54 + palette.size()));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), storedRows.begin(), storedRows.end());
    put32(2, static_cast<uint32_t>(b.size()));
    return b;
}

} // namespace testimg
