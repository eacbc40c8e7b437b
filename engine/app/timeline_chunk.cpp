/*
 * Builds the timeline slots from the data file's chunk. TimeLine_Load sizes the slot table, then
 * reads each record through a cursor, has BindEvent make the event of each moment, and puts the
 * finished timeline in its slot. A failure stops the load with a message, and slots filled before
 * it stay filled.
 */
#include "engine/app/timeline_chunk.h"

#include <cstdio>
#include <memory>

#include "engine/app/file_cursor.h"
#include "engine/core/code/code_records.h"
#include "engine/world/events.h"
#include "engine/world/timelines.h"

namespace {

constexpr uint32_t kActionSize = 36;
constexpr uint32_t kCodeIdAt = 32;

bool Fail(std::string* error, uint32_t slot, const char* what) {
    if (error) {
        char line[160];
        std::snprintf(line, sizeof line, "Timeline %u: %s\n", slot, what);
        *error += line;
    }
    return false;
}

// The event of a moment: code from the event record's first action, none without a record or action.
bool BindEvent(const GameDataView& file, uint32_t at, CEvent** out) {
    *out = new CEvent(nullptr, -1);
    if (at == 0) return true;
    FileCursor c(file, at);
    int32_t actions = 0;
    uint32_t action = 0;
    if (!c.I32(&actions)) return false;
    if (actions <= 0) return true;
    // The code id fills bytes 32 to 35 of the 36-byte action, so this one check covers the read
    // below.
    if (!c.U32(&action) || !file.Holds(action, kActionSize)) return false;
    uint32_t id = 0;
    file.FileU32(size_t{action} + kCodeIdAt, &id);
    if (static_cast<int32_t>(id) >= 0) (*out)->code = new CCode(static_cast<int32_t>(id), 0);
    return true;
}

} // namespace

bool TimeLine_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    TimeLine_ResetSlots(0);
    if (length == 0) return true;
    uint32_t count = 0;
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass.
    if (!GameDataView::U32(body, length, 0, &count) || uint64_t{count} * 4 > length - 4)
        return Fail(error, 0, "the slot count runs past the end of the chunk");
    TimeLine_ResetSlots(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        GameDataView::U32(body, length, 4 + 4 * size_t{i}, &at);
        // An empty slot still uses up its number, so later timelines keep their ids.
        if (at == 0) continue;
        FileCursor c(file, at);
        const char* name = nullptr;
        int32_t moments = 0;
        if (!c.Text(&name)) return Fail(error, i, "the name lies outside the file");
        // Each moment is two 4-byte words; checking them all here lets the loop read without
        // testing.
        if (!c.I32(&moments) || !c.Fits(moments, 8)) return Fail(error, i, "the moments run past the end of the file");
        auto timeline = std::make_unique<CTimeLine>();
        for (int32_t k = 0; k < moments; ++k) {
            int32_t time = 0;
            uint32_t record = 0;
            c.I32(&time);
            c.U32(&record);
            CEvent* event = nullptr;
            const bool bound = BindEvent(file, record, &event);
            // Appended before `bound` is tested, so the early return leaves no event outside the
            // timeline.
            timeline->AppendEventMoment(time, event);
            if (!bound) return Fail(error, i, "a moment's event record lies outside the file");
        }
        TimeLine_FillSlot(static_cast<int32_t>(i), timeline.release(), name);
    }
    return true;
}

bool TimeLine_Prepare() { return true; }
