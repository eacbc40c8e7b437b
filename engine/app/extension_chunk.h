// The extension chunk ("EXTN"): the package count P, then P file offsets of package records (0: an
// empty slot).
//   package:  folder, name and class name text offsets; the file count F; F file record offsets (0:
//             the file keeps its defaults)
//   file:     file name, finalisation and initialisation function name text offsets; kind; the
//             function count N; N function record offsets (0: the function keeps its defaults)
//   function: name text offset; id; kind; return type; external name text offset; the argument count
//             A; A argument types (only the first 16 are kept)
// Text offsets count from the start of the file; 0 means none.
//
// Every count, offset and text is checked against the file; a record that does not fit fails the load
// with a message and leaves no packages. Function ids run from 0 to kExtensionMaxFunctionId.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

inline constexpr int32_t kExtensionMaxFunctionId = 1 << 20;

bool Extension_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
