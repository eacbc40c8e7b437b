// The animation-curve chunk ("ACRV") and the curve body record that the sequence chunk embeds.
//
// Chunk body: a reserved word, the curve count N, N file offsets of curve records (none 0). A curve
// record: the name's text offset, then a curve body. A curve body: a reserved word, the channel count,
// then the channel records back to back {name, curve type, iterations, point count P, P points of six
// floats: x, value, in-handle x and y, out-handle x and y}.
//
// Every count and offset is checked against the file; a record that does not fit, or a channel that
// would make more samples than the load limit allows, fails the load with a message.
#pragma once

#include <cstdint>
#include <string>

class CAnimCurve;
class FileCursor;
struct GameDataView;

bool AnimCurve_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);

// Reads a curve body at the cursor into a new curve: in the curve table when asked, else a free-standing
// one. False, with the reason in *why, when the body does not fit in the file or a channel is past the
// load limit; a curve already made is then left in *curve (the caller lets it go).
bool AnimCurve_ReadBody(FileCursor& cursor, bool enterInTable, CAnimCurve** curve, const char** why);
