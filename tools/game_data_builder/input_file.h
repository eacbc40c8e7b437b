// The builder's input files: the manifest, and the image and shader files it names.
//
// A file is read only when it is a regular file no larger than the bound of its kind
// (engine/platform/regular_file.h: a folder, a device, a FIFO or a socket, also behind a link, is
// refused without being read, and the open itself does not wait), so no input can block the builder
// or feed it without end. Every failure is a reason, never an exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

// The largest manifest: 64 MiB. A manifest is JSON that lists names, numbers and file names (M-ORB's is
// 11 KB); 64 MiB leaves room for a game of many thousands of objects and rooms.
inline constexpr uint64_t kManifestMaxBytes = uint64_t{64} << 20;
// The largest image file of a texture page: 256 MiB, as much as the pixels of the largest image the
// engine decodes (2^26 RGBA pixels, engine/gpu/image_limits.h). The file goes into the data file whole.
inline constexpr uint64_t kImageFileMaxBytes = uint64_t{256} << 20;
// The largest shader file: 1 MiB. A stage's GLSL text is a few kilobytes (M-ORB's are below 1 KB).
inline constexpr uint64_t kShaderFileMaxBytes = uint64_t{1} << 20;

// The largest audio file of a sound: 64 MiB (a few minutes of CD-quality PCM). The file goes into the
// data file whole.
inline constexpr uint64_t kAudioFileMaxBytes = uint64_t{64} << 20;

// Reads the whole regular file at `path` into `bytes`. False, with the reason in `why` naming the path
// (for example "/x is a folder, not a regular file" or "/x is larger than 1048576 bytes"), when it is
// no regular file, is larger than `maxBytes`, or cannot be opened or read.
bool ReadInputFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* bytes, std::string* why);

} // namespace gamedata
