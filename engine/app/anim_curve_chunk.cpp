/*
 * Loads animation curves from a game data chunk holding a table of record offsets. AnimCurve_Load
 * checks the table, then places a cursor at each record, reads the name and lets
 * AnimCurve_ReadBody build the curve, which in turn calls ReadChannel per channel. Counts are
 * checked against the file before memory is reserved for them. The first bad record stops the
 * load, and curves finished before it stay.
 */
#include "engine/app/anim_curve_chunk.h"

#include <cstdio>

#include "engine/app/file_cursor.h"
#include "engine/app/load_limits.h"
#include "engine/core/gc.h"
#include "engine/sequence/anim_curve.h"

namespace {

constexpr uint32_t kChannelHeaderSize = 16;
// Six 4-byte floats, in the order ReadChannel assigns them.
constexpr uint32_t kPointSize = 24;

// False with the reason in *why when the channel does not fit or would make too many samples.
bool ReadChannel(FileCursor& c, CAnimCurve* curve, const char** why) {
    const char* name = nullptr;
    int32_t type = 0, iterations = 0, count = 0;
    *why = "the record runs past the end of the file";
    if (!c.Text(&name) || !c.I32(&type) || !c.I32(&iterations) || !c.I32(&count)) return false;
    if (!c.Fits(count, kPointSize)) return false;
    // The most samples any curve type makes of these points.
    const int64_t samples = (count > 1 ? int64_t{count} - 1 : 0) * 2 * (iterations > 0 ? iterations : 0) + count;
    // Five points with 8 iterations give 4 * 2 * 8 + 5 = 69. The 64-bit arithmetic keeps large
    // file values from wrapping past this limit.
    if (samples > kCurveChannelSamplesMax) {
        *why = "a channel would make more samples than the load limit";
        return false;
    }
    auto* channel = new CAnimCurveChannel();
    // Attached before it is filled, so the channel hangs from the curve its caller has rooted
    // while points are allocated.
    curve->AddChannel(channel);
    channel->name = SequenceText_Copy(name);
    channel->curveType = type;
    channel->iterations = iterations;
    channel->points.reserve(static_cast<size_t>(count));
    channel->MarkChanged();
    for (int32_t k = 0; k < count; ++k) {
        auto* point = new CCurvePoint();
        float f[6] = {};
        for (float& v : f) c.F32(&v);
        point->posx = f[0], point->value = f[1];
        point->inHandleX = f[2], point->inHandleY = f[3];
        point->outHandleX = f[4], point->outHandleY = f[5];
        point->MarkChanged();
        channel->points.push_back(point);
        // The collector must be told of a pointer stored directly into an object it manages.
        GC_WriteBarrier(channel, point);
    }
    return true;
}

// Returns false in every case, so callers can report and leave in one statement; a null error
// drops the message.
bool Fail(std::string* error, const char* what, uint32_t index) {
    if (error) {
        char line[160];
        std::snprintf(line, sizeof line, "Animation curve %u: %s\n", index, what);
        *error += line;
    }
    return false;
}

} // namespace

bool AnimCurve_ReadBody(FileCursor& c, bool enterInTable, CAnimCurve** out, const char** why) {
    uint32_t reserved = 0;
    int32_t count = 0;
    *out = nullptr;
    *why = "the record runs past the end of the file";
    if (!c.U32(&reserved) || !c.I32(&count) || !c.Fits(count, kChannelHeaderSize)) return false;
    CAnimCurve* curve = enterInTable ? AnimCurve_Create() : new CAnimCurve();
    if (!curve) return false;
    *out = curve;
    GCRootScope root(curve);
    curve->channels.reserve(static_cast<size_t>(count));
    // A failure here leaves the partly filled curve in *out, and the caller has to dispose of it.
    for (int32_t k = 0; k < count; ++k)
        if (!ReadChannel(c, curve, why)) return false;
    curve->MarkChanged();
    return true;
}

bool AnimCurve_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    uint32_t count = 0;
    if (length == 0) return true;
    // Offsets start at byte 8, so 3 curves need a length of at least 20. The read at byte 4 comes
    // first because length - 8 would wrap on a shorter chunk.
    if (!GameDataView::U32(body, length, 4, &count) || uint64_t{count} * 4 > length - 8)
        return Fail(error, "the curve count runs past the end of the chunk", 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        GameDataView::U32(body, length, 8 + 4 * size_t{i}, &at);
        if (at == 0) return Fail(error, "the record offset is 0", i);
        FileCursor c(file, at);
        const char* name = nullptr;
        CAnimCurve* curve = nullptr;
        const char* why = nullptr;
        if (!c.Text(&name)) return Fail(error, "the name lies outside the file", i);
        if (!AnimCurve_ReadBody(c, true, &curve, &why)) {
            // Discards only the curve being read.
            AnimCurve_Destroy(curve);
            return Fail(error, why, i);
        }
        curve->name = SequenceText_Copy(name);
        curve->fromGameData = true;
    }
    return true;
}
