// PNG writing: 8-bit RGBA pixels (rows top first, 4 bytes per pixel without padding) as an RGBA PNG
// without interlace, default compression and filters.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// Writes the pixels as a PNG file of the save area (the name resolved as every written file is; its
// folder is made first). False when the name is refused, the file cannot be opened or libpng fails;
// the libpng failures write "[write_png_file] ..." messages to the debug console. Sizes below 1 or
// beyond the decoders' bounds are refused before the file is opened.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);

// The same PNG in memory (the built-in images are made this way). False, with out emptied, on failure.
// With fast, every row takes the "up" filter and zlib its fastest level: pictures drawn at start-up
// (large flat areas) cost a few milliseconds instead of tens.
bool PNG_EncodeToMemory(const uint8_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>* out,
                        bool fast = false);
