// The output bounds of the storage layer's decompressors, which turn a few bytes from a program or a
// file into many: a small crafted input must not grow into gigabytes of memory or of the save area.
#pragma once

#include <cstdint>

// The most bytes IBuffer::Decompress (buffer_decompress) inflates one zlib stream into: 256 MiB, far
// above what a game packs into one buffer (saved state, level data: a few megabytes). Zlib packs long
// runs about a thousand to one, so without a bound a 2 MiB stream could ask for the largest buffer
// there is (2 GiB). A stream that inflates to more gives no buffer, like one that cannot be inflated.
inline constexpr int64_t kDecompressMaxBytes = int64_t{256} << 20;

// The most bytes zip_unzip writes from one archive, all entries together, as their sizes in the
// archive say: 256 MiB. Each entry is read whole into memory before it is written to the save area,
// and an archive of a few kilobytes can name entries of gigabytes (or one block of packed bytes under
// many names). An archive above the bound is not extracted at all, like one that cannot be opened.
inline constexpr int64_t kUnzipMaxBytes = int64_t{256} << 20;
