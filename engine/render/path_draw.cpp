/*
 * The script entry point looks up the path and chooses how it is placed; Path_Draw then turns the
 * path's length into a vertex count and writes the sampled points, all shifted by one offset,
 * straight into the vertex batch.
 */
#include "engine/render/path_draw.h"

#include <cmath>

#include "engine/core/argument_readers.h"
#include "engine/core/number_conversion.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "engine/world/path.h"
#include "engine/world/path_table.h"

void Path_Draw(const CPath& path, float x, float y, bool absolute) {
    float offsetX = x, offsetY = y;
    if (!absolute) {
        // The shift moves the path's start onto (x, y): a start of (30, 40) drawn at (100, 100)
        // gives the offset (70, 60).
        const PathPosition first = path.GetPosition(0);
        offsetX = x - first.x;
        offsetY = y - first.y;
    }
    // A length too long to count (or NaN) draws nothing.
    const int segments = Real_TruncateToInt32(std::nearbyint(path.GetLength() * 0.25f));
    if (segments <= 0) return;
    const int count = segments + (path.GetClosed() ? 1 : 0);
    auto* v = static_cast<ColourVertex*>(VertexBatch_Alloc(kPrimitiveLineStrip, Texture_White(), kVertexFormatColoured, count));
    if (!v) return;
    const uint32_t colour = Draw_WithCurrentAlpha(Draw_GetColour());
    const float depth = Draw_GetDepth();
    // An open path of length 40 gets 10 vertices at t = 0, 0.1 and so on to about 0.9; closed, it
    // gets 11, spaced 1/11 apart.
    const float step = 1.0f / static_cast<float>(count);
    float t = 0;
    for (int k = 0; k < count; ++k, t += step) {
        const PathPosition at = path.GetPosition(t);
        v[k] = {at.x + offsetX, at.y + offsetY, depth, colour};
    }
}

void F_DrawPath(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const CPath* path = Path_Data(Arg_GetInt32(args, 0));
    if (!path) {
        Error_Runtime("Trying to drawn non-existing path.");
        return;
    }
    // With absolute set, arguments 1 and 2 are not read, and the zero offset leaves the path at
    // its own coordinates.
    if (Arg_GetBool(args, 3)) {
        Path_Draw(*path, 0, 0, true);
    } else {
        Path_Draw(*path, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), false);
    }
}
