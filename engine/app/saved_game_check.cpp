// The checking pass of the saved-game loader: the whole buffer is read as the section readers read it
// (Game_ReadState, the globals, CCameraManager::ReadSave, the room records with Layer_ReadState and
// Instance_Deserialise, InputTable_ReadSave), field by field at the buffer's alignment, and nothing is
// kept. Where those readers would stop early, clamp a count or drop a record, the check refuses the
// buffer instead, so that a buffer that passes is read by them from end to end as written.
#include <cstdint>
#include <algorithm>
#include <string>
#include <unordered_set>

#include "engine/app/saved_game.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/rvalue.h"
#include "engine/input/virtual_keys.h"
#include "engine/storage/buffer_numbers.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/saved_values.h"
#include "engine/world/room.h"

namespace {

// The fewest bytes each record takes, at alignment 1 (a larger alignment only makes them longer).
constexpr int64_t kCameraRecordBytes = (1 + 96 + 9 + 1 + 3 + 2) * 4;
// The 46 words are the fixed fields of CheckInstance: 1 + 1 + 2 + 6 + 1 + 1 + 14 + 17, then the
// path flag, one more word and the variable count. The optional path block and the variables come
// on top.
constexpr int64_t kInstanceRecordBytes = 46 * 4;
constexpr int64_t kRoomTileBytes = 14 * 4;
// Fifteen words, among them the four element counts, plus the single zero byte of an empty name.
constexpr int64_t kLayerBlockBytes = 15 * 4 + 1;
constexpr int64_t kVirtualKeyRecordBytes = 2 * 2 + 10 * 4;

// Reads through the buffer's own position and remembers the first failure. After that, further
// reads do nothing and give 0, so a caller may read a run of fields and test Ok only where a value
// steers what comes next. The cursor does not own the buffer.
class Cursor {
public:
    explicit Cursor(IBuffer* buffer) : m_buffer(buffer) {}

    bool Ok() const { return m_why.empty(); }
    const std::string& Why() const { return m_why; }
    // Records the first failure; false.
    bool Fail(const std::string& why) {
        // Later failures are dropped, so the message names the place where the data first went
        // wrong. An empty text would count as success, since Ok tests just that.
        if (m_why.empty()) m_why = why;
        return false;
    }

    double Number(int32_t type, const char* field) {
        if (!Ok()) return 0;
        bool read = false;
        // The number of the failing read is still returned, so callers test Ok before they judge
        // it.
        const double n = Buffer_ReadNumber(m_buffer, type, &read);
        if (!read) Fail(std::string("the data ends in ") + field);
        return n;
    }
    int32_t S32(const char* field) { return static_cast<int32_t>(Number(eBuffer_S32, field)); }
    // Fields are read one by one, not jumped over, so that the buffer's alignment applies to each
    // and a short buffer is noticed at once.
    void Skip(int32_t type, int count, const char* field) {
        for (int k = 0; k < count && Ok(); ++k) Number(type, field);
    }
    // A text that ends with its zero byte inside the data.
    void String(const char* field) {
        if (!Ok()) return;
        RValue v = RValue_MakeUndefined();
        const bool read = m_buffer->Read(eBuffer_String, &v) == 0;
        v.Free();
        // A good read leaves the position just past the zero byte, so the byte before it has to be
        // 0. The tests on end come first because they keep data[end - 1] inside the data.
        const int32_t end = m_buffer->position;
        if (!read || end < 1 || end > m_buffer->size || m_buffer->data[end - 1] != 0)
            Fail(std::string("the data ends in ") + field);
    }
    // A count of records of at least `bytes` each that the rest of the data can hold.
    bool Count(int32_t count, int64_t bytes, const char* what) {
        if (!Ok()) return false;
        if (count < 0) return Fail(std::string("the ") + what + " count is negative");
        // The product is taken in 64 bits so that a huge count can't wrap. With 100 bytes left, 25
        // records of 4 bytes pass and 26 are refused, which also bounds the caller's loop.
        if (static_cast<int64_t>(count) * bytes > Left())
            return Fail(std::string("the ") + what + " count is larger than the data");
        return true;
    }
    int64_t Left() const { return std::max<int64_t>(0, static_cast<int64_t>(m_buffer->size) - m_buffer->position); }

    // One saved value, as RValue_ReadFromBuffer reads it.
    void Value(int depth) {
        const auto word = static_cast<uint32_t>(S32("a value"));
        if (!Ok()) return;
        switch (word & kKindMask) {
        case VALUE_REAL:
        case VALUE_BOOL: Number(eBuffer_F64, "a value"); break;
        case VALUE_STRING: String("a string value"); break;
        case VALUE_ARRAY: {
            // Top-level values start at depth 0, so a limit of n admits n arrays inside one
            // another and refuses the next. Without it, nested arrays in the data could exhaust
            // the stack.
            if (depth >= kSavedValueMaxNesting) {
                Fail("arrays nest too deep");
                return;
            }
            const int32_t length = S32("an array");
            // An item takes at least its 4-byte kind word.
            if (!Count(length, 4, "array item")) return;
            for (int32_t i = 0; i < length && Ok(); ++i) Value(depth + 1);
            break;
        }
        case VALUE_PTR:
        // Passing through a double may round a 64-bit value, which does no harm since just the
        // position matters.
        case VALUE_INT64: Number(eBuffer_U64, "a value"); break;
        case VALUE_INT32: S32("a value"); break;
        // Other kinds have no payload after the kind word.
        default: break;
        }
    }

private:
    IBuffer* m_buffer;
    std::string m_why;
};

// Returns the saved room index.
int32_t CheckGameState(Cursor& c) {
    const int32_t version = c.S32("the version");
    if (c.Ok() && version != kSavedGameVersion) {
        c.Fail("the version is " + std::to_string(version) + ", not " + std::to_string(kSavedGameVersion));
        return -1;
    }
    c.S32("the game id");
    const int32_t room = c.S32("the room");
    c.Skip(eBuffer_S32, 5, "the game state");
    c.String("the score caption");
    c.Skip(eBuffer_S32, 2, "the game state");
    c.String("the lives caption");
    c.Number(eBuffer_F64, "the health");
    c.S32("the game state");
    c.String("the health caption");
    c.Skip(eBuffer_S32, 3, "the game state");
    return room;
}

void CheckGlobals(Cursor& c) {
    const int32_t count = c.S32("the global count");
    // The count must equal the game's own exactly, as the values that follow carry no names to
    // match them by.
    if (c.Ok() && count != Code_Variable_GetGlobalNameCount()) {
        c.Fail("Save game format has changed");
        return;
    }
    for (int32_t k = 0; k < count && c.Ok(); ++k) c.Value(0);
    const int32_t marks = c.S32("the global mark count");
    if (c.Count(marks, 4, "global mark")) c.Skip(eBuffer_S32, marks, "the global marks");
}

void CheckCameras(Cursor& c) {
    const int32_t count = c.S32("the camera count");
    // An empty slot is a single word, so no more than 4 bytes per slot can be asked for here; the
    // full record is checked per camera below.
    if (!c.Count(count, 4, "camera")) return;
    for (int32_t slot = 0; slot < count && c.Ok(); ++slot) {
        // Zero or less marks an empty slot.
        if (!(c.S32("a camera") > 0)) continue;
        // A camera needs 448 bytes: 112 words, the first of them its id.
        if (!c.Count(1, kCameraRecordBytes, "camera record")) return;
        const int32_t id = c.S32("a camera");
        if (c.Ok() && id != slot) {
            c.Fail("camera " + std::to_string(id) + " is stored in slot " + std::to_string(slot));
            return;
        }
        c.Skip(eBuffer_F32, 96 + 9, "a camera");
        c.Skip(eBuffer_S32, 1 + 3 + 2, "a camera");
    }
}

// A layer is a fixed head followed by four counted lists: background, tilemap, sprite and tile
// elements. Each count sits directly before its own list, so the reads can't be reordered.
void CheckLayer(Cursor& c) {
    c.S32("a layer");
    c.String("a layer name");
    c.S32("a layer");
    c.Skip(eBuffer_F32, 4, "a layer");
    c.Skip(eBuffer_S32, 5, "a layer");
    int32_t count = c.S32("a layer");
    if (!c.Count(count, 13 * 4, "background element")) return;
    for (int32_t k = 0; k < count && c.Ok(); ++k) {
        c.Skip(eBuffer_S32, 5, "a background element");
        c.Skip(eBuffer_F32, 2, "a background element");
        c.Skip(eBuffer_S32, 2, "a background element");
        c.Skip(eBuffer_F32, 3, "a background element");
        c.S32("a background element");
    }
    count = c.S32("a layer");
    if (!c.Count(count, 8 * 4, "tilemap")) return;
    for (int32_t k = 0; k < count && c.Ok(); ++k) {
        c.S32("a tilemap");
        c.String("a tilemap name");
        c.Skip(eBuffer_F32, 2, "a tilemap");
        const int32_t width = c.S32("a tilemap"), height = c.S32("a tilemap");
        c.Number(eBuffer_F32, "a tilemap");
        if (!c.Ok()) return;
        if (width < 0 || height < 0) {
            c.Fail("a tilemap's size is negative");
            return;
        }
        const int64_t cells = static_cast<int64_t>(width) * height;
        // The grid takes one word more than its cells: 10 by 10 needs 101 words, or 404 bytes.
        // Dividing what is left, instead of multiplying the cells, avoids overflow, and passing
        // this test makes the cast to int below fit.
        if (cells + 1 > c.Left() / 4) {
            c.Fail("the tilemap cell count is larger than the data");
            return;
        }
        c.Skip(eBuffer_U32, static_cast<int>(cells + 1), "a tilemap");
    }
    count = c.S32("a layer");
    if (!c.Count(count, 10 * 4, "sprite element")) return;
    for (int32_t k = 0; k < count && c.Ok(); ++k) {
        c.S32("a sprite element");
        c.Number(eBuffer_F32, "a sprite element");
        c.S32("a sprite element");
        c.Skip(eBuffer_F32, 3, "a sprite element");
        c.Number(eBuffer_U32, "a sprite element");
        c.Skip(eBuffer_F32, 3, "a sprite element");
    }
    count = c.S32("a layer");
    if (!c.Count(count, 13 * 4, "tile element")) return;
    for (int32_t k = 0; k < count && c.Ok(); ++k) {
        c.Skip(eBuffer_S32, 2, "a tile element");
        c.Skip(eBuffer_F32, 2, "a tile element");
        c.Skip(eBuffer_S32, 2, "a tile element");
        c.Skip(eBuffer_F32, 3, "a tile element");
        c.Number(eBuffer_U32, "a tile element");
        c.Number(eBuffer_F32, "a tile element");
        c.Skip(eBuffer_S32, 2, "a tile element");
    }
}

// One instance record; its id goes into `ids` when given, which must not hold it yet.
void CheckInstance(Cursor& c, std::unordered_set<int32_t>* ids) {
    const int32_t id = c.S32("an instance");
    if (ids && c.Ok() && !ids->insert(id).second) {
        c.Fail("instance " + std::to_string(id) + " is saved twice in the room");
        return;
    }
    c.Number(eBuffer_U32, "an instance");
    c.Skip(eBuffer_S32, 2, "an instance");
    c.Skip(eBuffer_F32, 6, "an instance");
    c.Number(eBuffer_U32, "an instance");
    c.S32("an instance");
    c.Skip(eBuffer_F32, 1 + 13, "an instance");
    c.Skip(eBuffer_S32, 4 + 1 + 12, "an instance");
    // A nonzero word announces 13 more words of path and timeline data; with 0 they are absent.
    if (c.S32("an instance") != 0) {
        c.S32("an instance's path");
        c.Skip(eBuffer_F32, 5, "an instance's path");
        c.S32("an instance's path");
        c.Skip(eBuffer_F32, 2, "an instance's path");
        c.S32("an instance's timeline");
        c.Skip(eBuffer_F32, 3, "an instance's timeline");
    }
    c.S32("an instance");
    const int32_t count = c.S32("an instance");
    // A variable takes at least 8 bytes: one word before the value and the value's kind word.
    if (!c.Count(count, 8, "instance variable")) return;
    for (int32_t k = 0; k < count && c.Ok(); ++k) {
        c.S32("an instance variable");
        c.Value(0);
    }
}

void CheckInstances(Cursor& c, std::unordered_set<int32_t>* ids) {
    const int32_t count = c.S32("a room");
    if (!c.Count(count, kInstanceRecordBytes, "instance")) return;
    for (int32_t k = 0; k < count && c.Ok(); ++k) CheckInstance(c, ids);
}

void CheckRoom(Cursor& c, bool current) {
    c.String("a room caption");
    c.Skip(eBuffer_S32, 4, "a room");
    c.Number(eBuffer_U32, "a room");
    c.S32("a room");
    c.String("a room's creation code");
    // Backgrounds and views have no stored count; the data holds exactly kRoomSlots of each.
    for (int k = 0; k < kRoomSlots && c.Ok(); ++k) {
        c.Skip(eBuffer_S32, 3, "a room background");
        c.Skip(eBuffer_F32, 2, "a room background");
        c.Skip(eBuffer_S32, 2, "a room background");
        c.Skip(eBuffer_F32, 4, "a room background");
        c.S32("a room background");
        c.Number(eBuffer_F32, "a room background");
    }
    c.S32("a room");
    for (int k = 0; k < kRoomSlots && c.Ok(); ++k) {
        c.Skip(eBuffer_S32, 9, "a room view");
        c.Number(eBuffer_F32, "a room view");
        c.Skip(eBuffer_S32, 7, "a room view");
    }
    int32_t count = c.S32("a room");
    if (!c.Count(count, kRoomTileBytes, "tile")) return;
    for (int32_t k = 0; k < count && c.Ok(); ++k) {
        c.Skip(eBuffer_F32, 2, "a tile");
        c.Skip(eBuffer_S32, 5, "a tile");
        c.Number(eBuffer_F32, "a tile");
        c.S32("a tile");
        c.Skip(eBuffer_F32, 2, "a tile");
        c.S32("a tile");
        c.Number(eBuffer_F32, "a tile");
        c.S32("a tile");
    }
    count = c.S32("a room");
    if (!c.Count(count, kLayerBlockBytes, "layer")) return;
    for (int32_t k = 0; k < count && c.Ok(); ++k) CheckLayer(c);
    // The current room's instances enter the id map: their ids must differ.
    std::unordered_set<int32_t> ids;
    // One set serves both lists, so an id in the first list may not return in the second. Other
    // rooms pass null and their ids are not compared.
    CheckInstances(c, current ? &ids : nullptr);
    CheckInstances(c, current ? &ids : nullptr);
}

void CheckRooms(Cursor& c, int32_t currentRoom) {
    const int32_t count = c.S32("the room count");
    if (!c.Ok()) return;
    // Fewer rooms than the game has are accepted, more are not.
    if (count < 0 || count > Room_Count()) {
        c.Fail("the room count " + std::to_string(count) + " is not that of this game's rooms");
        return;
    }
    c.Skip(eBuffer_S32, 2, "the last ids");
    bool currentPresent = false;
    for (int32_t slot = 0; slot < count && c.Ok(); ++slot) {
        // A zero word is an unused slot with nothing after it; a failed read also continues, and
        // the loop condition then ends the loop.
        if (c.S32("a room slot") == 0 || !c.Ok()) continue;
        if (!Room_Exists(slot)) {
            c.Fail("room " + std::to_string(slot) + " does not exist");
            return;
        }
        currentPresent = currentPresent || slot == currentRoom;
        CheckRoom(c, slot == currentRoom);
    }
    // A current room that is negative, beyond the count or in an unused slot was never matched, so
    // it is refused here.
    if (c.Ok() && !currentPresent) c.Fail("the current room " + std::to_string(currentRoom) + " is not saved");
}

void CheckVirtualKeys(Cursor& c) {
    if (c.S32("the virtual keys") != kVirtualKeySaveMark && c.Ok()) {
        c.Fail("the virtual-key section has no mark");
        return;
    }
    const int32_t count = c.S32("the virtual keys");
    if (!c.Count(count, kVirtualKeyRecordBytes, "virtual key")) return;
    for (int32_t k = 0; k < count && c.Ok(); ++k) {
        c.Skip(eBuffer_S16, 2, "a virtual key");
        c.Skip(eBuffer_S32, 10, "a virtual key");
    }
}

} // namespace

bool Game_CheckSave(IBuffer* buffer, std::string* why) {
    if (!buffer) {
        if (why) *why = "there is no buffer";
        return false;
    }
    // Checking starts at byte 0 wherever the position was, and leaves the position where the last
    // read ended.
    buffer->Seek(eBuffer_SeekStart, 0);
    Cursor c(buffer);
    // The sections are found by position alone, so they must be checked in the order they lie in
    // the buffer. After a failure the remaining calls still run but read nothing more.
    const int32_t room = CheckGameState(c);
    CheckGlobals(c);
    CheckCameras(c);
    CheckRooms(c, room);
    CheckVirtualKeys(c);
    // Success stores an empty text, clearing whatever the caller had there.
    if (why) *why = c.Why();
    return c.Ok();
}
