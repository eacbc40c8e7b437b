/*
 * Builds the live object and room tables from the game data, then completes the objects' event
 * maps by inheritance and by spreading collision handlers to descendants. WorldChunks_Begin
 * empties the tables before a load, and WorldChunks_Free tears them down. Object_Load reads all
 * object records before it links parents, since a parent may have a higher index than its child.
 * Room_Load comes after the backgrounds, whose sizes it uses for stretching, and makes view
 * cameras in version 2 mode. A range check that fails adds a line to the error text and returns
 * false up the chain, which ends the load with the tables partly filled.
 */
#include "engine/app/world_chunks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"
#include "engine/app/load_limits.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/code_records.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance_selection.h"
#include "engine/core/number_conversion.h"
#include "engine/platform/debug_overlay_state.h"
#include "engine/platform/timing.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/world/camera.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "engine/world/room_layers.h"

namespace {

// Set through Room_SetLoadsLayers. While it is false, ReadRoom passes over a room's layer data and
// still succeeds.
bool g_loadsLayers = true;

// Appends, so text already in `error` stays, and a null `error` drops the message. It always
// returns false, which lets callers fail in one statement. The index is that of the object or room
// being read, not of the nested item at fault.
bool Fail(std::string* error, const char* what, uint32_t index) {
    if (error) {
        char line[160];
        std::snprintf(line, sizeof line, "%s (entry %u) lies outside the game data\n", what, index);
        *error += line;
    }
    return false;
}

// A u32 list at a file offset: count and offsets.
bool ReadList(const GameDataView& file, uint32_t at, std::vector<uint32_t>* items) {
    // Cleared first because callers reuse one vector for several lists.
    items->clear();
    uint32_t count = 0;
    // The whole table is checked before the loop, so a wild count cannot grow the vector and the
    // reads below need no test. A count of 3 needs 4 + 12 = 16 bytes from `at`.
    if (!file.FileU32(at, &count) || !file.Holds(at + 4, static_cast<size_t>(count) * 4)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t v = 0;
        file.FileU32(at + 4 + 4 * static_cast<size_t>(k), &v);
        items->push_back(v);
    }
    return true;
}

// Drops the success flag of the read, so callers first prove the range with Holds. The same goes
// for F32.
int32_t I32(const GameDataView& file, size_t at) {
    uint32_t v = 0;
    file.FileU32(at, &v);
    return static_cast<int32_t>(v);
}

float F32(const GameDataView& file, size_t at) {
    uint32_t v = 0;
    file.FileU32(at, &v);
    float f;
    // Moves the bits instead of converting the number: 0x3F800000 becomes 1.0f. Reading through a
    // cast pointer would break the aliasing rule.
    std::memcpy(&f, &v, 4);
    return f;
}

// A negative id means no code and gives null, while 0 is a valid id. Each call makes a new CCode,
// even for an id seen before.
CCode* CodeFor(int32_t id) { return id >= 0 ? new CCode(id, 0) : nullptr; }

// Reads a 32-byte head, a physics block from format 6 on, and then the event lists. The block's
// length varies, so `events` tracks where the lists start.
bool ReadObject(const GameDataView& file, uint32_t at, int32_t index, std::string* error) {
    if (!file.Holds(at, 32)) return Fail(error, "Object entry", static_cast<uint32_t>(index));
    auto* o = new CObjectResource();
    o->index = index;
    if (const char* name = file.Text(static_cast<uint32_t>(I32(file, at)))) o->name = name;
    // The object enters the table before the rest of its record is read, so a later failure leaves
    // it there partly filled.
    g_ObjectHash->Append(index, o);
    o->spriteIndex = I32(file, at + 4);
    // Tests bits 28 to 30. An index of -1 has them set and passes through whole, where clearing
    // bit 31 would turn it into 0x7FFFFFFF. A word of 0x80000005 notes the marker and leaves index
    // 5.
    if ((static_cast<uint32_t>(o->spriteIndex) & 0x70000000u) == 0) {
        // Bit 31 there is a mark for the debug overlay's banner, not part of the index.
        Overlay_NoteSpriteMarker(static_cast<uint32_t>(o->spriteIndex) & 0x80000000u);
        o->spriteIndex &= 0x7FFFFFFF;
    }
    o->flags = kObjectFlagCollisionTreeAllowed;
    if (I32(file, at + 8)) o->flags |= kObjectFlagVisible;
    if (I32(file, at + 12)) o->flags |= kObjectFlagSolid;
    o->depth = I32(file, at + 16);
    if (I32(file, at + 20)) o->flags |= kObjectFlagPersistent;
    o->parentIndex = I32(file, at + 24);
    o->maskIndex = I32(file, at + 28);
    size_t events = at + 32;
    const int32_t v = GameHeader_GetFormatVersion();
    if (v >= 6) {
        // Proves the block up to its vertex count. The head before it is already proven, so the
        // words between the two lie inside the file as well.
        if (!file.Holds(at + 64, 4)) return Fail(error, "Object physics block", static_cast<uint32_t>(index));
        o->usesPhysics = I32(file, at + 32) != 0;
        o->sensor = I32(file, at + 36) != 0;
        o->shape = I32(file, at + 40);
        o->density = F32(file, at + 44);
        o->restitution = F32(file, at + 48);
        o->collisionGroup = I32(file, at + 52);
        o->linearDamping = F32(file, at + 56);
        o->angularDamping = F32(file, at + 60);
        const uint32_t vertices = static_cast<uint32_t>(I32(file, at + 64));
        // From format 9 on, three more words (friction, awake, kinematic) sit before the vertices.
        // With a record at 1000 and 3 vertices, the points start at 1080 and the event lists at
        // 1080 + 24 = 1104; in formats 6 to 8 they start at 1068 and 1092.
        const size_t points = at + (v >= 9 ? 80 : 68);
        events = points + 8 * static_cast<size_t>(vertices);
        // The first test keeps the cast to 32 bits below from wrapping. The second covers the
        // format 9 words and every vertex at once, which also bounds the reserve.
        if (events > UINT32_MAX || !file.Holds(at, events - at))
            return Fail(error, "Object physics vertices", static_cast<uint32_t>(index));
        if (v >= 9) {
            o->friction = F32(file, at + 68);
            o->awake = I32(file, at + 72) != 0;
            o->kinematic = I32(file, at + 76) != 0;
        } else {
            // Formats 6 to 8 do not store these three, so they get fixed values.
            o->friction = 0.2f;
            o->awake = true;
            o->kinematic = false;
        }
        o->physicsVertices.reserve(vertices);
        for (uint32_t k = 0; k < vertices; ++k)
            o->physicsVertices.emplace_back(F32(file, points + 8 * static_cast<size_t>(k)), F32(file, points + 8 * static_cast<size_t>(k) + 4));
    }
    std::vector<uint32_t> types, entries;
    if (!ReadList(file, static_cast<uint32_t>(events), &types)) return Fail(error, "Object event lists", static_cast<uint32_t>(index));
    // The event type is not stored: it is the list's position in the outer table. An empty list
    // therefore still holds its place, or the types after it would shift.
    for (size_t t = 0; t < types.size(); ++t) {
        if (!ReadList(file, types[t], &entries)) return Fail(error, "Object event list", static_cast<uint32_t>(index));
        for (uint32_t e : entries) {
            if (!file.Holds(e, 8)) return Fail(error, "Object event entry", static_cast<uint32_t>(index));
            const int32_t subtype = I32(file, e);
            int32_t codeId = -1;
            // When this word is above 0, the next one is the offset of an action, whose code id
            // lies at byte 32. Otherwise codeId stays -1.
            if (I32(file, e + 4) > 0) {
                uint32_t action = 0;
                if (!file.FileU32(e + 8, &action) || !file.Holds(action, 36))
                    return Fail(error, "Object event action", static_cast<uint32_t>(index));
                codeId = I32(file, action + 32);
            }
            // An entry without an action still becomes an event of this object, with null code.
            o->SetOwnEvent(static_cast<int32_t>(t), subtype, new CEvent(CodeFor(codeId), index));
        }
    }
    return true;
}

bool ReadRoom(const GameDataView& file, uint32_t at, uint32_t index, CRoom* room, std::string* error) {
    // Covers every fixed field of the record, the last being the layer offset at 88. The lists lie
    // elsewhere in the file, and an offset of 0 for the background, view, tile or instance list
    // means the room has none.
    if (!file.Holds(at, 96)) return Fail(error, "Room record", index);
    if (const char* name = file.Text(static_cast<uint32_t>(I32(file, at)))) room->name = name;
    if (const char* caption = file.Text(static_cast<uint32_t>(I32(file, at + 4)))) room->caption = caption;
    room->width = I32(file, at + 8);
    room->height = I32(file, at + 12);
    room->speed = I32(file, at + 16);
    room->persistent = I32(file, at + 20) != 0;
    room->colour = I32(file, at + 24);
    room->showColour = I32(file, at + 28) != 0;
    room->creationCode = CodeFor(I32(file, at + 32));
    // One word holds two values. 0x00020005 gives flags 5 and level 2: views on, viewClear off
    // and, as bit 2 is inverted, clearDisplay off. The level is signed, so 0xFFFF in the upper
    // half reads as -1 and brings no layers.
    const uint32_t flags = static_cast<uint32_t>(I32(file, at + 36)) & 0xFFFF;
    const auto level = static_cast<int16_t>(static_cast<uint32_t>(I32(file, at + 36)) >> 16);
    room->enableViews = flags & 1;
    room->viewClear = (flags & 2) != 0;
    room->clearDisplay = (flags & 4) == 0;
    std::vector<uint32_t> list;
    if (GameHeader_GetFormatVersion() >= 6) {
        room->physics = I32(file, at + 56) != 0;
        room->gravityX = Real_TruncateToInt32(F32(file, at + 76));
        room->gravityY = Real_TruncateToInt32(F32(file, at + 80));
        room->pixelsToMetres = F32(file, at + 84);
    }
    if (const uint32_t backgrounds = static_cast<uint32_t>(I32(file, at + 40)); backgrounds != 0) {
        // The entries go into the room's fixed slots by position, so a list longer than kRoomSlots
        // is refused before anything is written. A shorter one leaves the other slots as the room
        // was made.
        if (!ReadList(file, backgrounds, &list) || list.size() > kRoomSlots) return Fail(error, "Room background list", index);
        for (size_t k = 0; k < list.size(); ++k) {
            const uint32_t e = list[k];
            if (!file.Holds(e, 40)) return Fail(error, "Room background entry", index);
            RoomBackground& b = room->backgrounds[k];
            b.visible = I32(file, e) != 0;
            b.foreground = I32(file, e + 4) != 0;
            b.background = I32(file, e + 8);
            b.x = static_cast<float>(I32(file, e + 12));
            b.y = static_cast<float>(I32(file, e + 16));
            b.htiled = I32(file, e + 20) != 0;
            b.vtiled = I32(file, e + 24) != 0;
            b.hspeed = static_cast<float>(I32(file, e + 28));
            b.vspeed = static_cast<float>(I32(file, e + 32));
            // A stretched background's scales make its image cover the room (the background chunk
            // comes before the rooms).
            const CBackground* image = I32(file, e + 36) != 0 ? Background_Data(b.background) : nullptr;
            // Skipped for a missing image or a zero width, which would divide by zero. A 1024-wide
            // room with a 256-wide image gets 4.0. Height is scaled on its own, so the proportions
            // may change.
            if (image && image->GetWidth() > 0)
                b.xscale = static_cast<float>(room->width) / static_cast<float>(image->GetWidth());
            if (image && image->GetHeight() > 0)
                b.yscale = static_cast<float>(room->height) / static_cast<float>(image->GetHeight());
        }
    }
    if (const uint32_t views = static_cast<uint32_t>(I32(file, at + 44)); views != 0) {
        if (!ReadList(file, views, &list) || list.size() > kRoomSlots) return Fail(error, "Room view list", index);
        for (size_t k = 0; k < list.size(); ++k) {
            const uint32_t e = list[k];
            if (!file.Holds(e, 56)) return Fail(error, "Room view entry", index);
            RoomView& v = room->views[k];
            v.enabled = I32(file, e) != 0;
            v.viewX = static_cast<float>(I32(file, e + 4));
            v.viewY = static_cast<float>(I32(file, e + 8));
            v.viewWidth = static_cast<float>(I32(file, e + 12));
            v.viewHeight = static_cast<float>(I32(file, e + 16));
            v.portX = I32(file, e + 20);
            v.portY = I32(file, e + 24);
            v.portWidth = I32(file, e + 28);
            v.portHeight = I32(file, e + 32);
            v.borderH = I32(file, e + 36);
            v.borderV = I32(file, e + 40);
            v.hspeed = I32(file, e + 44);
            v.vspeed = I32(file, e + 48);
            v.object = I32(file, e + 52);
            // In version 2 mode the camera is created from the view, so the fields above must be
            // filled first. If none is created, cameraId keeps its earlier value.
            v.angle = 0;
            if (GameHeader_IsVersionTwoMode())
                if (const CCamera* camera = CameraManager().CreateFromView(&v)) v.cameraId = camera->GetID();
        }
    }
    if (const uint32_t tiles = static_cast<uint32_t>(I32(file, at + 52)); tiles != 0) {
        if (!ReadList(file, tiles, &list)) return Fail(error, "Room tile list", index);
        // Tiles have no slot limit, but ReadList has shown that the file holds four bytes for
        // every entry, which bounds this reserve.
        room->tiles.reserve(list.size());
        for (uint32_t e : list) {
            if (!file.Holds(e, 48)) return Fail(error, "Room tile entry", index);
            RoomTile t;
            t.x = static_cast<float>(I32(file, e));
            t.y = static_cast<float>(I32(file, e + 4));
            t.background = I32(file, e + 8);
            t.sourceLeft = I32(file, e + 12);
            t.sourceTop = I32(file, e + 16);
            t.width = I32(file, e + 20);
            t.height = I32(file, e + 24);
            t.depth = static_cast<float>(I32(file, e + 28));
            t.id = I32(file, e + 32);
            t.xscale = F32(file, e + 36);
            t.yscale = F32(file, e + 40);
            // The top byte is alpha and the rest the blend colour: 0x80FFFFFF gives blend 0xFFFFFF
            // and alpha 128 / 255, about 0.5.
            const uint32_t colour = static_cast<uint32_t>(I32(file, e + 44));
            t.blend = static_cast<int32_t>(colour & 0xFFFFFFu);
            t.alpha = static_cast<float>(colour >> 24) / 255.0f;
            room->tiles.push_back(t);
        }
    }
    const uint32_t instances = static_cast<uint32_t>(I32(file, at + 48));
    if (instances != 0) {
        if (!ReadList(file, instances, &list)) return Fail(error, "Room instance list", index);
        for (uint32_t e : list) {
            if (!file.Holds(e, 48)) return Fail(error, "Room instance entry", index);
            RoomInstanceRecord r;
            r.x = I32(file, e);
            r.y = I32(file, e + 4);
            r.objectIndex = I32(file, e + 8);
            r.id = I32(file, e + 12);
            r.creationCode = CodeFor(I32(file, e + 16));
            r.xscale = F32(file, e + 20);
            r.yscale = F32(file, e + 24);
            r.imageSpeed = F32(file, e + 28);
            r.imageIndex = I32(file, e + 32);
            // Kept as one packed word, unlike a tile's colour, which is split into blend and
            // alpha.
            r.colour = static_cast<uint32_t>(I32(file, e + 36));
            r.angle = F32(file, e + 40);
            r.preCreateCode = CodeFor(I32(file, e + 44));
            room->instances.push_back(r);
        }
    }
    // Below level 2, or with layer loading switched off, the offset at byte 88 is not even read.
    if (level >= 2 && g_loadsLayers && !Room_LoadLayers(room, file.data, file.size, static_cast<uint32_t>(I32(file, at + 88)), error))
        return Fail(error, "Room layers", index);
    return true;
}

// Every object takes the handlers of its ancestors. Parents are completed before their children, so
// each object merges only its parent's (already complete) map; a parent cycle is cut where it closes.
// `objects` holds every object by index (Object_IndexTable).
void InheritAll(const std::vector<CObjectResource*>& objects) {
    enum : uint8_t { kNew, kInProgress, kDone };
    const int32_t count = static_cast<int32_t>(objects.size());
    std::vector<uint8_t> state(objects.size(), kNew);
    auto stateOf = [&](int32_t k) -> uint8_t& { return state[static_cast<size_t>(k)]; };
    std::vector<CObjectResource*> chain;
    for (int32_t i = 0; i < count; ++i) {
        chain.clear();
        // Climbs from i through parents not yet visited, marking each on the way. It stops at a
        // finished ancestor, a missing one, or one already in this chain, which is how a cycle
        // ends.
        for (int32_t k = i; k >= 0 && k < count && stateOf(k) == kNew;) {
            CObjectResource* o = objects[static_cast<size_t>(k)];
            if (!o) break;
            stateOf(k) = kInProgress;
            chain.push_back(o);
            k = o->parentIndex;
        }
        // Runs from the topmost ancestor down. For 5 with parent 3 and grandparent 1, the chain is
        // 5, 3, 1: 3 merges from 1, then 5 from the completed 3.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            CObjectResource* o = *it;
            const int32_t p = o->parentIndex;
            // In a cycle of 2 and 4 entered at 2, object 4 comes first and finds 2 unfinished, so
            // it merges nothing; 2 then merges from 4.
            if (p >= 0 && p < count && stateOf(p) == kDone)
                if (CObjectResource* parent = objects[static_cast<size_t>(p)]) o->MergeEventsFrom(*parent);
            // Relies on o->index being the object's position in the table.
            stateOf(o->index) = kDone;
        }
    }
}

// A collision handler against an object also answers collisions with the object's descendants
// (unless a handler of their own is met on the way down), and children take their parent's spread
// handlers. Parents are prepared before their children.
class CollisionSpreading {
public:
    // `objects` holds every object by index (Object_IndexTable) and outlives this.
    explicit CollisionSpreading(const std::vector<CObjectResource*>& objects)
        : m_objects(objects), m_state(objects.size(), kNew), m_children(objects.size()) {
        // Turns the parent links round: m_children[p] lists the direct children of p in rising
        // index order. An object whose parent does not exist is in no list.
        for (size_t i = 0; i < objects.size(); ++i)
            if (CObjectResource* o = objects[i]; o && Linked(o->parentIndex))
                m_children[static_cast<size_t>(o->parentIndex)].push_back(static_cast<int32_t>(i));
    }
    void Prepare(CObjectResource* o) {
        uint8_t& state = m_state[static_cast<size_t>(o->index)];
        if (state != kNew) return; // done, or a parent cycle closing here
        state = kInProgress;
        CObjectResource* parent = Linked(o->parentIndex) ? Find(o->parentIndex) : nullptr;
        if (parent) Prepare(parent);
        // Gathered first because Spread inserts into the very map being walked here. The map
        // already includes handlers inherited in InheritAll, so those spread too.
        std::vector<std::pair<CEvent*, int32_t>> collected;
        for (const auto& [key, event] : o->events) {
            const int32_t other = Subtype(key);
            if (Type(key) == kEventCollision && Linked(other) && !m_children[static_cast<size_t>(other)].empty())
                collected.emplace_back(event, other);
        }
        for (const auto& [event, other] : collected) Spread(o, event, other);
        // emplace does not overwrite, so this only fills keys the object still lacks. One CEvent
        // can end up under several keys and in several objects, so deleting it once per map entry
        // would free it twice.
        if (parent)
            for (const auto& [key, event] : parent->events)
                if (Type(key) == kEventCollision && Find(Subtype(key))) o->events.emplace(key, event);
        state = kDone;
    }

private:
    enum : uint8_t { kNew, kInProgress, kDone };
    // The upper 32 bits of a key are the type and the lower 32 the subtype: 0x0000000400000007 is
    // type 4, subtype 7. This must match CObjectResource::EventKey, which builds the keys in
    // Spread.
    static int32_t Type(int64_t key) { return static_cast<int32_t>(static_cast<uint64_t>(key) >> 32); }
    static int32_t Subtype(int64_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key)); }
    // Gives null for a negative index, one past the table and a gap in it.
    CObjectResource* Find(int32_t index) const {
        return index >= 0 && static_cast<size_t>(index) < m_objects.size() ? m_objects[static_cast<size_t>(index)] : nullptr;
    }
    bool Linked(int32_t index) const { return Find(index) != nullptr; }

    void Spread(CObjectResource* o, CEvent* event, int32_t other) {
        for (int32_t c : m_children[static_cast<size_t>(other)]) {
            // A key already present stops the descent into that branch. With handlers against 1
            // and its child 2, the one for 1 reaches another child 3, while a child of 2 gets the
            // handler for 2. The same test ends the recursion in a parent cycle.
            if (!o->events.emplace(CObjectResource::EventKey(kEventCollision, c), event).second) continue;
            Spread(o, event, c);
        }
    }

    const std::vector<CObjectResource*>& m_objects;
    std::vector<uint8_t> m_state;
    std::vector<std::vector<int32_t>> m_children;
};

} // namespace

bool Object_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    if (!g_ObjectHash) Object_Init();
    uint32_t count = 0;
    // Dividing avoids the overflow that count * 4 could bring. The count is read first, so length
    // is at least 4 when the subtraction runs; a length of 20 allows 4 entries.
    if (!GameDataView::U32(body, length, 0, &count) || (length - 4) / 4 < count)
        return Fail(error, "Object chunk count", 0);
    if (count > kGameObjectsMax) {
        if (error)
            *error += "Object chunk: " + std::to_string(count) + " objects are more than the " +
                      std::to_string(kGameObjectsMax) + " a game may have\n";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        GameDataView::U32(body, length, 4 + 4 * static_cast<size_t>(i), &at);
        // An offset of 0 leaves a gap: no object is made, but the index stays taken. Other offsets
        // count from the start of the file, not of the chunk.
        if (at != 0 && !ReadObject(file, at, static_cast<int32_t>(i), error)) return false;
    }
    g_ObjectNumber = static_cast<int32_t>(count);
    // Every pass below walks the objects by index through one table, in time linear in their count.
    const std::vector<CObjectResource*> objects = Object_IndexTable();
    // Null for gaps as well as for bad indices, so an object whose parent does not exist is linked
    // with -1 below.
    const auto find = [&objects](int32_t k) {
        return k >= 0 && static_cast<size_t>(k) < objects.size() ? objects[static_cast<size_t>(k)] : nullptr;
    };
    // Parent links into the lookup tables, then the inherited handlers.
    for (int32_t i = 0; i < g_ObjectNumber; ++i)
        if (CObjectResource* o = find(i))
            World_AddObject(i, o->parentIndex >= 0 && o->parentIndex < 100000 && find(o->parentIndex) ? o->parentIndex : -1);
    const int64_t start = Timing_Time();
    // Must run before the spreading, which works on the merged maps.
    InheritAll(objects);
    CollisionSpreading spreading(objects);
    for (CObjectResource* o : objects)
        if (o) spreading.Prepare(o);
    DebugConsole->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timing_Time() - start));
    // Added after both passes, so this extra object takes no part in them.
    g_InternalObjectIndex = Object_Add();
    return true;
}

bool Object_Prepare() {
    // Only logs the count, as Object_Load has already done the work.
    DebugConsole->Output("Preparing %d objects:\n", static_cast<int>(g_ObjectNumber));
    return true;
}

// Takes effect for rooms read afterwards, so call it before Room_Load.
void Room_SetLoadsLayers(bool loads) { g_loadsLayers = loads; }

bool Room_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    uint32_t count = 0;
    if (!GameDataView::U32(body, length, 0, &count) || (length - 4) / 4 < count)
        return Fail(error, "Room chunk count", 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        GameDataView::U32(body, length, 4 + 4 * static_cast<size_t>(i), &at);
        if (at == 0) {
            // Stores an explicit null, so the rooms after a gap keep their own indices.
            Room_SetData(static_cast<int32_t>(i), nullptr);
            continue;
        }
        auto* room = new CRoom();
        // Registered before it is read, so a room that fails halfway is still held by the table.
        Room_SetData(static_cast<int32_t>(i), room);
        if (!ReadRoom(file, at, i, room, error)) return false;
    }
    // Later free-slot searches, and the freeing of room cameras, start after the rooms' own cameras.
    if (GameHeader_IsVersionTwoMode()) CameraManager().SetFirstSearchIndex(CameraManager().GetLastHitIndex());
    return true;
}

bool Room_Prepare() { return true; }

// Needs the header to be read already, since it asks for the version, and must run before the
// object and room loads, whose tables it resets.
void WorldChunks_Begin() {
    // Version 2: the default camera takes slot 0 of the emptied table, before the rooms' view cameras.
    if (GameHeader_IsVersionTwoMode()) {
        CameraManager().FreeAll();
        Camera_CreateDefault();
    }
    Room_InitGlobals();
    World_Clear();
    Object_Init();
    ObjectLists_FreeAll();
}

void WorldChunks_ApplyHeader() {
    Room_SetOrder(GameHeader_GetRoomOrder());
    Room_SetLastInstanceId(static_cast<int32_t>(GameHeader_GetLastInstanceId()));
    Room_SetLastTileId(static_cast<int32_t>(GameHeader_GetLastTileId()));
    Run_SetVersionTwoMode(GameHeader_IsVersionTwoMode());
    Run_SetPrototypeObjectModel(GameHeader_IsPrototypeObjectModel());
    // On only in version 2 mode with a debug byte of 0; any other byte turns it off.
    Run_SetDebuggerLog(GameHeader_IsVersionTwoMode() && GameHeader_GetDebugByte() == 0);
    // Shifts bit 57 down and masks it, leaving 0 or 1.
    ObjectLists_SetCollisionFunctionsUsed((GameHeader_GetFunctionClassifications() >> 57) & 1);
    // Without a speed in the header, the current game speed is left alone.
    if (GameHeader_HasGameSpeed()) GameSpeed_Set(GameHeader_GetGameSpeed(), Timing_Time());
}

// The object table goes last, so the three calls before it still run with the objects in place.
void WorldChunks_Free() {
    Room_FreeAll();
    ObjectLists_FreeAll();
    World_Clear();
    Object_FreeHashTable();
}
