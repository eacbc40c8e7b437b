// Drawing a path (draw_path): its polyline sampled at even steps of its length as one line strip of
// 16-byte vertices with the white texture, in the current colour and alpha at the current depth.
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;
class CPath;

// The path drawn with its start at (x, y), or where it lies when `absolute` (x and y are then the
// offset). One vertex per 4 units of length (rounded, halves to even), plus one when closed; a path
// shorter than 2 draws nothing.
void Path_Draw(const CPath& path, float x, float y, bool absolute);

// draw_path(path, x, y, absolute): "Trying to drawn non-existing path." for a path that does not exist.
void F_DrawPath(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
