/*
 * Turns plain descriptions of a game into the bytes of a game data file, and can check such
 * descriptions for broken references. The file is a FORM container of tagged chunks; most bodies
 * come from a function that is told the file offset its body starts at, because records name each
 * other and their texts by absolute file offset. All texts are gathered first and the string table
 * is laid out before any other body is made, since the writers look their text offsets up in it.
 * Lists mostly reserve zeroed offset words and patch them as the records are written.
 * CheckGameData stands apart: the writers do not call it.
 */
#include "tools/game_data_builder/game_data_image.h"

#include <cstring>
#include <functional>
#include <map>

#include "engine/render/skeleton.h"

namespace gamedata {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRoomOrderAt = 128; // format versions 14 and later
// Must equal the bytes the TPAG chunk writes per item, because sprites, backgrounds and fonts
// compute item offsets from it: item 3 lies 66 bytes after the first.
constexpr uint32_t kTextureItemSize = 22;

// Writes the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Add(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The value is made unsigned before the shift, so a negative number keeps its two's complement
// bytes: -2 becomes FE FF.
void Add16(Bytes& b, int16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
}
// Overwrites four bytes that must already exist; it does not grow the buffer. `at` is a position
// in `b`, not a file offset, so callers subtract nothing but also must not pass the offsets they
// store.
void Put(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The texts of the file in first-named order, and where each one's text lands.
class Texts {
public:
    // A repeated text is stored once: emplace reports an insertion only for a new key, and only
    // then is the text appended. All naming has to be done before Table runs.
    void Name(const std::string& t) {
        if (m_index.emplace(t, m_texts.size()).second) m_texts.push_back(t);
    }
    // Lays the string table out as the body of a chunk that starts at file offset `bodyAt`.
    Bytes Table(uint32_t bodyAt) {
        // Besides returning the bytes, this fills m_textAt, so no offset can be looked up before
        // it has run. The offsets hold only if the chunk really starts its body at `bodyAt`.
        Bytes b;
        Add(b, static_cast<uint32_t>(m_texts.size()));
        // The first entry follows the count and one offset word per text: with two texts and a
        // body at 100 it lies at 112.
        uint32_t at = bodyAt + 4 + 4 * static_cast<uint32_t>(m_texts.size());
        for (const std::string& t : m_texts) {
            Add(b, at);
            // The table's own offsets point at an entry's length word, while the rest of the file
            // refers to the characters, four bytes further on.
            m_textAt[t] = at + 4;
            // An entry is the length word, the characters and a closing zero, without padding:
            // "ab" takes 7 bytes. Whatever follows the table may therefore start at an odd offset.
            at += 4 + static_cast<uint32_t>(t.size()) + 1;
        }
        for (const std::string& t : m_texts) {
            // The stored length leaves out the closing zero. This loop has to write exactly the
            // sizes that the loop above added up.
            Add(b, static_cast<uint32_t>(t.size()));
            b.insert(b.end(), t.begin(), t.end());
            b.push_back(0);
        }
        return b;
    }
    // The file offset of a text (0 for an empty optional text).
    uint32_t At(const std::string& t) const { return m_textAt.at(t); }
    // At throws std::out_of_range for a text that was not named before Table ran, so a text field
    // added to a writer must also be named in WriteImage.
    uint32_t Optional(const std::string& t) const { return t.empty() ? 0 : At(t); }

private:
    // Kept in the order of first naming, which is the order of the string table.
    std::vector<std::string> m_texts;
    std::map<std::string, size_t> m_index;
    // File offsets of the characters, empty until Table fills it.
    std::map<std::string, uint32_t> m_textAt;
};

// Depends only on the number of rooms in the order, so WriteImage can tell where the string table
// starts before the header exists. With two rooms: 128 + 4 + 8 + 40 + 4 = 184.
size_t HeaderSize(const HeaderFields& h) { return kRoomOrderAt + 4 + 4 * h.roomOrder.size() + 40 + 4; }

Bytes Header(const HeaderFields& h, const Texts& t) {
    // The buffer starts at full size and zeroed, so the fields are placed by offset and every word
    // not set below stays 0.
    Bytes b(HeaderSize(h), 0);
    // The byte is inverted: 1 means that debugging is off.
    b[0] = h.debug ? 0 : 1;
    b[1] = h.formatVersion;
    Put(b, 4, t.Optional(h.overlayName));
    Put(b, 8, t.Optional(h.configName));
    Put(b, 12, h.lastObjectId);
    Put(b, 16, h.lastTileId);
    Put(b, 20, h.gameId);
    for (int i = 0; i < 4; ++i) Put(b, 24 + 4 * static_cast<size_t>(i), h.guid[i]);
    Put(b, 40, t.Optional(h.gameName));
    Put(b, 44, static_cast<uint32_t>(h.majorVersion));
    Put(b, 48, static_cast<uint32_t>(h.minorVersion));
    Put(b, 52, static_cast<uint32_t>(h.releaseVersion));
    Put(b, 56, static_cast<uint32_t>(h.buildVersion));
    Put(b, 60, static_cast<uint32_t>(h.windowWidth));
    Put(b, 64, static_cast<uint32_t>(h.windowHeight));
    Put(b, 68, h.infoFlags);
    Put(b, 100, t.Optional(h.displayName));
    // The 64-bit set is stored as two words, the low one first.
    Put(b, 112, static_cast<uint32_t>(h.functionClassifications));
    Put(b, 116, static_cast<uint32_t>(h.functionClassifications >> 32));
    Put(b, 120, h.steamAppId);
    Put(b, 124, h.debuggerPort);
    Put(b, kRoomOrderAt, static_cast<uint32_t>(h.roomOrder.size()));
    for (size_t i = 0; i < h.roomOrder.size(); ++i) Put(b, kRoomOrderAt + 4 + 4 * i, static_cast<uint32_t>(h.roomOrder[i]));
    uint32_t speed;
    // Copies the bits of the speed as they are, without converting the value to an integer.
    std::memcpy(&speed, &h.gameSpeed, 4);
    // The speed is the header's last word, after the room order and 40 bytes left zero. With two
    // rooms it lies at 128 + 44 + 8 = 180 of 184 bytes.
    Put(b, kRoomOrderAt + 44 + 4 * h.roomOrder.size(), speed);
    return b;
}

Bytes Options(const OptionsFields& o, const Texts& t) {
    Bytes b;
    Add(b, 0xFFFFFFFFu); // the new layout's marker
    Add(b, 2);           // its version
    Add(b, static_cast<uint32_t>(o.flags));
    Add(b, static_cast<uint32_t>(o.flags >> 32));
    Add(b, 100);
    Add(b, o.windowColour);
    Add(b, static_cast<uint32_t>(o.colourDepthCode));
    Add(b, static_cast<uint32_t>(o.resolutionCode));
    Add(b, static_cast<uint32_t>(o.frequencyCode));
    for (int i = 0; i < 6; ++i) Add(b, 0); // +36 .. +59
    Add(b, static_cast<uint32_t>(o.constants.size()));
    for (const auto& [name, value] : o.constants) {
        Add(b, t.At(name));
        // A constant without a value gets 0. One whose value is an empty text is different: that
        // text was named, so it has an offset of its own.
        Add(b, value ? t.At(*value) : 0);
    }
    return b;
}

// Every object writes this many event lists, used or not, and CheckGameData refuses event types
// from this number up.
constexpr uint32_t kEventTypes = 15;
constexpr uint32_t kActionSize = 36;      // an action record; the code id at +32
constexpr uint32_t kRoomRecordSize = 96;

// Stores the float's bit pattern, not its integer value: 1.0f becomes 0x3F800000.
void AddF(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Add(b, v);
}

// `at` is the file offset of the body, so a position in the file is `at` plus the current size of
// `b`. With one object, the count and its single offset word come first and the record lies at
// `at` + 8.
Bytes Objects(const std::vector<ObjectDef>& objects, const Texts& t, uint32_t at) {
    Bytes b;
    Add(b, static_cast<uint32_t>(objects.size()));
    const size_t offsetsAt = b.size();
    for (size_t i = 0; i < objects.size(); ++i) Add(b, 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        const ObjectDef& o = objects[i];
        Put(b, offsetsAt + 4 * i, at + static_cast<uint32_t>(b.size()));
        Add(b, t.Optional(o.name));
        Add(b, static_cast<uint32_t>(o.sprite));
        Add(b, o.visible ? 1 : 0);
        Add(b, o.solid ? 1 : 0);
        Add(b, static_cast<uint32_t>(o.depth));
        Add(b, o.persistent ? 1 : 0);
        Add(b, static_cast<uint32_t>(o.parent));
        Add(b, static_cast<uint32_t>(o.mask));
        // Physics block: no physics, density 0.5, friction 0.2, awake, no vertices.
        Add(b, 0); Add(b, 0); Add(b, 1); AddF(b, 0.5f); AddF(b, 0.1f); Add(b, 0); AddF(b, 0.1f); AddF(b, 0.1f);
        Add(b, 0); AddF(b, 0.2f); Add(b, 1); Add(b, 0);
        // Event lists: one per type, each with its handlers' entries and their one action.
        Add(b, kEventTypes);
        const size_t typesAt = b.size();
        for (uint32_t type = 0; type < kEventTypes; ++type) Add(b, 0);
        for (uint32_t type = 0; type < kEventTypes; ++type) {
            // Patched for each type, even one without handlers; such a list is just a count of 0.
            Put(b, typesAt + 4 * type, at + static_cast<uint32_t>(b.size()));
            std::vector<const ObjectEvent*> handlers;
            // Handlers keep their order within a type. An event with a type above 14 would match
            // no list and not be written; CheckGameData reports it.
            for (const ObjectEvent& e : o.events)
                if (e.type == type) handlers.push_back(&e);
            Add(b, static_cast<uint32_t>(handlers.size()));
            const size_t entriesAt = b.size();
            for (size_t k = 0; k < handlers.size(); ++k) Add(b, 0);
            for (size_t k = 0; k < handlers.size(); ++k) {
                Put(b, entriesAt + 4 * k, at + static_cast<uint32_t>(b.size()));
                Add(b, handlers[k]->subtype);
                Add(b, 1);
                // Names the action that follows directly. The size is read before this word is
                // added, hence the + 4: with the entry at 100 this word lies at 108 and holds 112.
                Add(b, at + static_cast<uint32_t>(b.size()) + 4);
                // Eight zero words fill bytes 0 to 31 of the 36-byte action, which puts the code
                // index at +32.
                for (uint32_t w = 0; w < kActionSize / 4 - 1; ++w) Add(b, 0);
                Add(b, static_cast<uint32_t>(handlers[k]->code));
            }
        }
    }
    return b;
}

// Zeros up to the next file offset that is a multiple of 4 (the body starts at file offset `at`).
void AlignInFile(Bytes& b, uint32_t at) {
    while ((at + b.size()) % 4 != 0) b.push_back(0);
}

// Twelve words, 48 bytes. The room's own tile list and the tile lists of asset layers both use it,
// so a change here alters both.
void AddTileRecord(Bytes& b, const RoomTileDef& tile) {
    for (int32_t word : {tile.x, tile.y, tile.background, tile.sourceLeft, tile.sourceTop, tile.width, tile.height,
                         tile.depth, tile.id})
        Add(b, static_cast<uint32_t>(word));
    AddF(b, tile.xscale);
    AddF(b, tile.yscale);
    Add(b, tile.colour);
}

// A list of records: the count, the offsets, then the records, each written by `record`.
template <typename T, typename Write>
void AddRecordList(Bytes& b, const std::vector<T>& items, uint32_t at, Write record) {
    // An empty list is a single count word of 0. `at` is the file offset where `b` itself begins,
    // not where this list begins, because the stored offsets are built from the size of the whole
    // buffer.
    Add(b, static_cast<uint32_t>(items.size()));
    const size_t offsetsAt = b.size();
    for (size_t k = 0; k < items.size(); ++k) Add(b, 0);
    for (size_t k = 0; k < items.size(); ++k) {
        Put(b, offsetsAt + 4 * k, at + static_cast<uint32_t>(b.size()));
        record(items[k]);
    }
}

// A room's layer list and its layer records, written where `b` ends, at a file offset that is a
// multiple of 4: every record lands on a word boundary too (a tilemap's cells are read in place as
// 32-bit words). `ids` are the room's instance ids in order.
void Layers(Bytes& b, const std::vector<RoomLayerDef>& layers, const std::vector<uint32_t>& ids, const Texts& t, uint32_t at) {
    // The offsets written here are file offsets, though the list sits in the middle of the room
    // chunk, so `at` stays the start of that chunk's body.
    Add(b, static_cast<uint32_t>(layers.size()));
    const size_t offsetsAt = b.size();
    for (size_t k = 0; k < layers.size(); ++k) Add(b, 0);
    for (size_t k = 0; k < layers.size(); ++k) {
        const RoomLayerDef& l = layers[k];
        Put(b, offsetsAt + 4 * k, at + static_cast<uint32_t>(b.size()));
        // The first nine words, 36 bytes, are the same for all layer types; what comes after them
        // depends on the type.
        Add(b, t.Optional(l.name));
        Add(b, static_cast<uint32_t>(l.id));
        Add(b, static_cast<uint32_t>(l.type));
        Add(b, static_cast<uint32_t>(l.depth));
        for (float f : {l.x, l.y, l.hspeed, l.vspeed}) AddF(b, f);
        Add(b, l.visible ? 1 : 0);
        switch (l.type) {
        case 1: {
            const RoomLayerBackgroundDef& g = l.background;
            for (bool flag : {g.visible, g.foreground}) Add(b, flag ? 1 : 0);
            Add(b, static_cast<uint32_t>(g.sprite));
            for (bool flag : {g.htiled, g.vtiled, g.stretch}) Add(b, flag ? 1 : 0);
            Add(b, g.colour);
            AddF(b, g.imageIndex);
            AddF(b, g.animationSpeed);
            Add(b, static_cast<uint32_t>(g.speedType));
            break;
        }
        case 2:
            Add(b, static_cast<uint32_t>(l.instances.size()));
            // The description names instances by their position in the room, the file by id. The
            // positions must lie inside the room's instance list, which CheckGameData tests.
            for (int32_t position : l.instances) Add(b, ids[static_cast<size_t>(position)]);
            break;
        case 3: {
            // Offset words for the tiles, the sprites and the sequences, in that order. A word
            // stays 0 when its list is empty, and no list is written for it.
            const size_t listsAt = b.size();
            for (int k2 = 0; k2 < 3; ++k2) Add(b, 0);
            // Sprites and sequences share this record of eleven words. The lambda appends to `b`
            // through the reference, so AddRecordList sees the growth when it computes the next
            // offset.
            const auto asset = [&b, &t](const RoomLayerAssetDef& a) {
                Add(b, t.Optional(a.name));
                Add(b, static_cast<uint32_t>(a.index));
                Add(b, static_cast<uint32_t>(a.x));
                Add(b, static_cast<uint32_t>(a.y));
                AddF(b, a.xscale);
                AddF(b, a.yscale);
                Add(b, a.colour);
                AddF(b, a.speed);
                Add(b, static_cast<uint32_t>(a.speedType));
                AddF(b, a.position);
                AddF(b, a.rotation);
            };
            if (!l.tiles.empty()) {
                Put(b, listsAt, at + static_cast<uint32_t>(b.size()));
                AddRecordList(b, l.tiles, at, [&b](const RoomTileDef& tile) { AddTileRecord(b, tile); });
            }
            if (!l.sprites.empty()) {
                Put(b, listsAt + 4, at + static_cast<uint32_t>(b.size()));
                AddRecordList(b, l.sprites, at, asset);
            }
            if (!l.sequences.empty()) {
                Put(b, listsAt + 8, at + static_cast<uint32_t>(b.size()));
                AddRecordList(b, l.sequences, at, asset);
            }
            break;
        }
        case 4:
            Add(b, static_cast<uint32_t>(l.tileSet));
            Add(b, static_cast<uint32_t>(l.tilemapWidth));
            Add(b, static_cast<uint32_t>(l.tilemapHeight));
            // No cell count is stored: the length follows from the width and height before it, so
            // there must be exactly width x height cells.
            for (uint32_t cell : l.cells) Add(b, cell);
            break;
        // Other types end after the common words.
        default:
            break;
        }
    }
}

Bytes Rooms(const std::vector<RoomDef>& rooms, const Texts& t, uint32_t lastId, uint32_t at) {
    Bytes b;
    Add(b, static_cast<uint32_t>(rooms.size()));
    const size_t offsetsAt = b.size();
    for (size_t i = 0; i < rooms.size(); ++i) Add(b, 0);
    // The numbering of instances without an id runs on through all rooms. LastInstanceId repeats
    // it to find the highest id, so the start value and the order of the loops must stay the same
    // in both.
    uint32_t nextId = lastId;
    for (size_t i = 0; i < rooms.size(); ++i) {
        const RoomDef& r = rooms[i];
        const uint32_t record = at + static_cast<uint32_t>(b.size());
        Put(b, offsetsAt + 4 * i, record);
        // `base` is the record's position in `b`, for patching, while `record` is its file offset,
        // for storing. Mixing them up would write to the wrong place.
        const size_t base = b.size();
        // The fixed part is reserved at once and zeroed: its words can then be set by offset while
        // the lists are appended behind it, and unset words read as 0.
        b.resize(base + kRoomRecordSize, 0);
        Put(b, base + 0, t.Optional(r.name));
        Put(b, base + 4, t.Optional(r.caption));
        Put(b, base + 8, static_cast<uint32_t>(r.width));
        Put(b, base + 12, static_cast<uint32_t>(r.height));
        Put(b, base + 16, static_cast<uint32_t>(r.speed));
        Put(b, base + 20, r.persistent ? 1 : 0);
        Put(b, base + 24, r.colour);
        Put(b, base + 28, r.showColour ? 1 : 0);
        Put(b, base + 32, static_cast<uint32_t>(r.creationCode));
        // The upper half holds the record level and bit 0 the views switch: 0x10001 is level 1
        // with views on. The word is written again below when the room has layers.
        Put(b, base + 36, (1u << 16) | (r.enableViews ? 1u : 0u)); // record level 1 (no layers, no sequences)
        // The background list, the tiles, the views; the instance list.
        Put(b, base + 40, at + static_cast<uint32_t>(b.size()));
        // Each list's offset is stored just before the list is written. The order of the lists in
        // the file (backgrounds, tiles, views, instances) is not the order of their words, which
        // lie at +40, +52, +44 and +48.
        AddRecordList(b, r.backgrounds, at, [&b](const RoomBackgroundDef& g) {
            for (int32_t word : {g.visible ? 1 : 0, g.foreground ? 1 : 0, g.background, g.x, g.y, g.htiled ? 1 : 0,
                                 g.vtiled ? 1 : 0, g.hspeed, g.vspeed, g.stretch ? 1 : 0})
                Add(b, static_cast<uint32_t>(word));
        });
        Put(b, base + 52, at + static_cast<uint32_t>(b.size()));
        Add(b, static_cast<uint32_t>(r.tiles.size()));
        const size_t tilesAt = b.size();
        for (size_t k = 0; k < r.tiles.size(); ++k) Add(b, 0);
        for (size_t k = 0; k < r.tiles.size(); ++k) {
            Put(b, tilesAt + 4 * k, at + static_cast<uint32_t>(b.size()));
            AddTileRecord(b, r.tiles[k]);
        }
        Put(b, base + 44, at + static_cast<uint32_t>(b.size()));
        Add(b, static_cast<uint32_t>(r.views.size()));
        const size_t viewsAt = b.size();
        for (size_t k = 0; k < r.views.size(); ++k) Add(b, 0);
        for (size_t k = 0; k < r.views.size(); ++k) {
            const RoomViewDef& v = r.views[k];
            Put(b, viewsAt + 4 * k, at + static_cast<uint32_t>(b.size()));
            for (int32_t word : {v.enabled ? 1 : 0, v.x, v.y, v.width, v.height, v.portX, v.portY, v.portWidth,
                                 v.portHeight, v.borderH, v.borderV, v.hspeed, v.vspeed, v.object})
                Add(b, static_cast<uint32_t>(word));
        }
        Put(b, base + 48, at + static_cast<uint32_t>(b.size()));
        Add(b, static_cast<uint32_t>(r.instances.size()));
        const size_t entriesAt = b.size();
        for (size_t k = 0; k < r.instances.size(); ++k) Add(b, 0);
        // Collects the final ids by position, since the layers, written last, turn instance
        // positions into ids.
        std::vector<uint32_t> ids;
        for (size_t k = 0; k < r.instances.size(); ++k) {
            const RoomInstanceDef& e = r.instances[k];
            Put(b, entriesAt + 4 * k, at + static_cast<uint32_t>(b.size()));
            Add(b, static_cast<uint32_t>(e.x));
            Add(b, static_cast<uint32_t>(e.y));
            Add(b, static_cast<uint32_t>(e.object));
            // An id of 0 asks for the next free number; a given id is used as it is and does not
            // move the counter. With a last id of 10, the ids 0, 20, 0 become 11, 20, 12.
            ids.push_back(e.id != 0 ? static_cast<uint32_t>(e.id) : ++nextId);
            Add(b, ids.back());
            Add(b, static_cast<uint32_t>(e.creationCode));
            AddF(b, e.xscale);
            AddF(b, e.yscale);
            AddF(b, e.imageSpeed);
            Add(b, static_cast<uint32_t>(e.imageIndex));
            Add(b, e.colour);
            AddF(b, e.angle);
            Add(b, static_cast<uint32_t>(e.preCreateCode));
        }
        if (!r.layers.empty()) {
            Put(b, base + 36, (2u << 16) | (r.enableViews ? 1u : 0u)); // record level 2: the layer list at +88
            // The padding depends on the file offset, not on the size of `b`, because the chunk
            // itself can start at any offset after the unpadded string table. With the body at
            // 1002 and 100 bytes written, two zeros lead to 1104.
            AlignInFile(b, at);
            Put(b, base + 88, at + static_cast<uint32_t>(b.size()));
            Layers(b, r.layers, ids, t, at);
        }
    }
    return b;
}

// The thirteen header words that WriteShaderBlock fills in last.
constexpr uint32_t kShaderBlockHeader = 52;
// Name, kind, six zeros, two block offsets and the attribute count. The entry offsets are computed
// from this number before the entries are written, so a word added to an entry must be counted
// here; two attributes make 13 words, 52 bytes.
constexpr uint32_t kShaderEntryWords = 11; // before the attribute names

Bytes Shaders(const std::vector<ShaderDef>& shaders, const Texts& t, uint32_t at) {
    Bytes b;
    Add(b, static_cast<uint32_t>(shaders.size()));
    uint32_t entry = at + 4 + 4 * static_cast<uint32_t>(shaders.size());
    for (const ShaderDef& s : shaders) {
        Add(b, entry);
        entry += 4 * (kShaderEntryWords + static_cast<uint32_t>(s.attributes.size()));
    }
    // The blocks follow the entries.
    std::vector<Bytes> blocks;
    // After the loop `entry` lies just past the last entry, which is where the first block goes.
    uint32_t block = entry;
    for (const ShaderDef& s : shaders) {
        blocks.push_back(WriteShaderBlock(s.vertex));
        blocks.push_back(WriteShaderBlock(s.pixel));
        const uint32_t vertexAt = block;
        // The vertex block is the last but one in the list and the pixel block the last, as both
        // were just pushed. Their sizes move `block` on to the next shader.
        const uint32_t pixelAt = vertexAt + static_cast<uint32_t>(blocks[blocks.size() - 2].size());
        block = pixelAt + static_cast<uint32_t>(blocks.back().size());
        Add(b, t.At(s.name));
        Add(b, kShaderKindGlsl);
        for (int k = 0; k < 6; ++k) Add(b, 0); // no blocks for other targets
        Add(b, vertexAt);
        Add(b, pixelAt);
        Add(b, static_cast<uint32_t>(s.attributes.size()));
        for (const std::string& a : s.attributes) Add(b, t.At(a));
    }
    // The blocks are joined in the order in which their offsets were handed out, with nothing
    // between them, or the entries would point elsewhere.
    for (const Bytes& k : blocks) b.insert(b.end(), k.begin(), k.end());
    return b;
}

// The header's last object id covers every id the rooms take.
uint32_t LastInstanceId(const GameDataContents& game) {
    // Goes through the rooms just as Rooms does, counting on from the same start. With a last id
    // of 10 and instance ids 0, 20, 0 they get 11, 20 and 12, so the answer is 20.
    uint32_t last = game.header.lastObjectId;
    uint32_t next = last;
    for (const RoomDef& r : game.rooms)
        for (const RoomInstanceDef& e : r.instances) {
            const uint32_t id = e.id != 0 ? static_cast<uint32_t>(e.id) : ++next;
            if (id > last) last = id;
        }
    return last > next ? last : next;
}

// The AUDO body at file offset `at`: the count, one offset per entry, then the entries, each its
// length and its bytes.
Bytes AudioBody(const std::vector<Bytes>& entries, uint32_t at) {
    // Entries follow each other without padding. Two entries of 3 and 5 bytes lie at `at` + 12 and
    // `at` + 19: the second comes after the first's length word and its 3 bytes.
    Bytes b;
    Add(b, static_cast<uint32_t>(entries.size()));
    uint32_t entry = at + 4 + 4 * static_cast<uint32_t>(entries.size());
    for (const Bytes& e : entries) {
        Add(b, entry);
        entry += 4 + static_cast<uint32_t>(e.size());
    }
    for (const Bytes& e : entries) {
        Add(b, static_cast<uint32_t>(e.size()));
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

Bytes Sounds(const std::vector<std::optional<SoundDef>>& sounds, const Texts& t, uint32_t at) {
    Bytes b;
    Add(b, static_cast<uint32_t>(sounds.size()));
    uint32_t entry = at + 4 + 4 * static_cast<uint32_t>(sounds.size());
    for (const auto& s : sounds) {
        // An empty slot keeps its place in the offset list with a 0 and has no record, so the
        // sounds after it keep their indices.
        Add(b, s ? entry : 0);
        // Nine words per record, matching those added in the loop below.
        if (s) entry += 36;
    }
    for (const auto& s : sounds) {
        if (!s) continue;
        // Name and file are looked up without the check for empty texts, which works because
        // WriteImage names both for each sound present.
        Add(b, t.At(s->name));
        Add(b, static_cast<uint32_t>(s->kind));
        Add(b, 0);
        Add(b, t.At(s->file));
        Add(b, 0);
        AddF(b, s->gain);
        Add(b, 0);
        Add(b, static_cast<uint32_t>(s->group));
        Add(b, static_cast<uint32_t>(s->audioIndex));
    }
    return b;
}

Bytes AudioGroups(const std::vector<std::string>& groups, const Texts& t, uint32_t at) {
    Bytes b;
    Add(b, static_cast<uint32_t>(groups.size()));
    const uint32_t entries = at + 4 + 4 * static_cast<uint32_t>(groups.size());
    // A group's record is only its name offset, one word, so the records lie four bytes apart.
    for (size_t i = 0; i < groups.size(); ++i) Add(b, entries + 4 * static_cast<uint32_t>(i));
    for (const std::string& g : groups) Add(b, t.At(g));
    return b;
}

// The texture-group chunk: version 1, the count, the records' offsets; then each record (its name and
// the offsets of its five lists) followed by those lists.
Bytes TextureGroups(const std::vector<TextureGroupDef>& groups, const Texts& t, uint32_t at) {
    Bytes b;
    Add(b, 1);
    Add(b, static_cast<uint32_t>(groups.size()));
    const size_t offsetsAt = b.size();
    for (size_t i = 0; i < groups.size(); ++i) Add(b, 0);
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupDef& g = groups[i];
        Put(b, offsetsAt + 4 * i, at + static_cast<uint32_t>(b.size()));
        // This array fixes the order of the five lists. Both loops below use it, so the offsets
        // and the lists cannot get out of step.
        const std::vector<int32_t>* lists[] = {&g.pages, &g.sprites, &g.skeletonSprites, &g.fonts, &g.tilesets};
        Add(b, t.At(g.name));
        // The name word is already written, so this skips the five offset words still to come: for
        // a record at 100 they fill 104 to 123 and the first list starts at 124.
        uint32_t listAt = at + static_cast<uint32_t>(b.size()) + 4 * 5;
        for (const std::vector<int32_t>* list : lists) {
            Add(b, listAt);
            // An empty list still takes a count word, so its offset is not 0.
            listAt += 4 + 4 * static_cast<uint32_t>(list->size());
        }
        for (const std::vector<int32_t>* list : lists) {
            Add(b, static_cast<uint32_t>(list->size()));
            for (int32_t id : *list) Add(b, static_cast<uint32_t>(id));
        }
    }
    return b;
}

} // namespace

// The result is a container of its own with a single AUDO chunk. Its body starts at offset 16,
// after two tags with their length words, and the entry offsets inside count from the start of
// this file.
std::vector<uint8_t> WriteAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries) {
    Bytes file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'U', 'D', 'O', 0, 0, 0, 0};
    const Bytes body = AudioBody(entries, 16);
    Put(file, 12, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    // The outer length leaves out its own tag and length word. Without entries the body is a
    // 4-byte count, the file 20 bytes long, this length 12 and the inner one 4.
    Put(file, 4, static_cast<uint32_t>(file.size() - 8));
    return file;
}


// Collects every problem found, one per line, instead of stopping at the first. An empty result
// means that none of these tests failed.
std::string CheckGameData(const GameDataContents& game) {
    std::string problems;
    auto problem = [&](const std::string& line) { problems += line + "\n"; };
    const HeaderFields& h = game.header;
    if (h.formatVersion < 17) problem("header: format version " + std::to_string(h.formatVersion) + " is below 17");
    if (h.majorVersion < 2) problem("header: major version " + std::to_string(h.majorVersion) + " is below 2");
    const size_t codes = game.codeNames.size();
    // The constructor mark shares the word with the code index, so it is masked off before the
    // comparison. The SCPT chunk stores the word with the mark.
    for (const ScriptRecord& s : game.scripts)
        if ((s.codeIndex & ~kConstructorBit) >= codes)
            problem("script " + s.name + ": code index " + std::to_string(s.codeIndex & ~kConstructorBit) +
                    " is not a code entry");
    for (uint32_t g : game.globalScripts)
        if (g >= codes) problem("global script: code index " + std::to_string(g) + " is not a code entry");
    // The page is signed: a negative one is caught before the cast, which would turn it into a
    // huge number.
    for (size_t i = 0; i < game.textureItems.size(); ++i)
        if (game.textureItems[i].page < 0 || static_cast<size_t>(game.textureItems[i].page) >= game.texturePages.size())
            problem("texture item " + std::to_string(i) + ": page " + std::to_string(game.textureItems[i].page) +
                    " is not a texture page");
    for (size_t i = 0; i < game.sprites.size(); ++i) {
        if (!game.sprites[i]) continue;
        // A negative frame is accepted, because the sprite writer stores 0 for it instead of an
        // item offset.
        for (int32_t f : game.sprites[i]->frames)
            if (f >= 0 && static_cast<size_t>(f) >= game.textureItems.size())
                problem("sprite " + std::to_string(i) + ": frame item " + std::to_string(f) + " is not a texture item");
        // Only the extended record has a place for the payload, and the payload header of versions
        // below 2 describes exactly one page.
        if (const auto& k = game.sprites[i]->skeleton) {
            if (!game.sprites[i]->extended) problem("sprite " + std::to_string(i) + ": a skeleton needs the extended record");
            if (k->version < 2 && k->pages.size() != 1)
                problem("sprite " + std::to_string(i) + ": a skeleton payload of version " + std::to_string(k->version) +
                        " holds one page image");
        }
        // The words are written without a count, so their number has to be right here.
        if (game.sprites[i]->nineSlice && game.sprites[i]->nineSlice->size() != 10)
            problem("sprite " + std::to_string(i) + ": nine-slice data is not ten words");
    }
    for (size_t i = 0; i < game.textureGroups.size(); ++i)
        if (game.textureGroups[i].name.empty()) problem("texture group " + std::to_string(i) + ": it has no name");
    for (size_t i = 0; i < game.backgrounds.size(); ++i) {
        if (!game.backgrounds[i]) continue;
        const BackgroundDef& b = *game.backgrounds[i];
        // A negative item means none and is written as 0.
        if (b.item >= 0 && static_cast<size_t>(b.item) >= game.textureItems.size())
            problem("background " + std::to_string(i) + ": item " + std::to_string(b.item) + " is not a texture item");
        // The frame table is only written from tile set version 2 on, and without a count of its
        // own: 3 tiles with 4 frames each need 12 entries.
        if (b.tileSetVersion >= 2 &&
            b.frames.size() != static_cast<size_t>(b.tileCount) * static_cast<size_t>(b.framesPerTile))
            problem("background " + std::to_string(i) + ": the frame table is not tile count x frames per tile");
    }
    for (size_t i = 0; i < game.fonts.size(); ++i) {
        if (!game.fonts[i]) continue;
        const FontDef& f = *game.fonts[i];
        if (f.item >= 0 && static_cast<size_t>(f.item) >= game.textureItems.size())
            problem("font " + std::to_string(i) + ": item " + std::to_string(f.item) + " is not a texture item");
        // Each glyph is compared with the one before it, so the loop starts at 1, and fonts with
        // no glyph or one pass. Equal code points pass too.
        for (size_t g = 1; g < f.glyphs.size(); ++g)
            if (f.glyphs[g].code < f.glyphs[g - 1].code)
                problem("font " + std::to_string(i) + ": glyphs are not in ascending code-point order");
    }
    for (size_t i = 0; i < game.sounds.size(); ++i) {
        if (!game.sounds[i]) continue;
        const SoundDef& s = *game.sounds[i];
        // Without named groups, group 0 is still accepted, so a description with sounds need not
        // list any groups.
        const size_t groups = game.audioGroups.empty() ? 1 : game.audioGroups.size();
        if (s.group < 0 || static_cast<size_t>(s.group) >= groups)
            problem("sound " + std::to_string(i) + ": group " + std::to_string(s.group) + " is not an audio group");
        // Only sounds of group 0 are held against this image's own audio entries. A negative audio
        // index is accepted.
        if (s.group == 0 && s.audioIndex >= 0 && static_cast<size_t>(s.audioIndex) >= game.audio.size())
            problem("sound " + std::to_string(i) + ": audio index " + std::to_string(s.audioIndex) +
                    " is not an audio entry");
    }
    for (size_t i = 0; i < game.texturePages.size(); ++i)
        if (game.texturePages[i].image.size() < 4) problem("texture page " + std::to_string(i) + ": no image block");
    // An index of -1 stands for no code. Lower values are refused first, so the cast only sees
    // numbers from 0 up.
    auto codeOk = [&](int32_t c) { return c >= -1 && (c == -1 || static_cast<size_t>(c) < codes); };
    const int32_t objects = static_cast<int32_t>(game.objects.size());
    for (size_t i = 0; i < game.objects.size(); ++i) {
        // A negative parent passes as none; an object may not name itself.
        const ObjectDef& o = game.objects[i];
        if (o.parent >= objects || o.parent == static_cast<int32_t>(i))
            problem("object " + o.name + ": parent " + std::to_string(o.parent) + " is not another object");
        for (const ObjectEvent& e : o.events) {
            if (e.type >= kEventTypes) problem("object " + o.name + ": event type " + std::to_string(e.type) + " is not 0 to 14");
            if (!codeOk(e.code)) problem("object " + o.name + ": code index " + std::to_string(e.code) + " is not a code entry");
        }
    }
    for (size_t i = 0; i < game.shaders.size(); ++i) {
        const ShaderDef& s = game.shaders[i];
        if (s.name.empty()) problem("shader " + std::to_string(i) + ": no name");
        if (s.vertex.text.empty() || s.pixel.text.empty()) problem("shader " + s.name + ": a stage has no text");
    }
    for (const RoomDef& r : game.rooms) {
        if (r.views.size() > 8) problem("room " + r.name + ": more than 8 views");
        if (r.backgrounds.size() > 8) problem("room " + r.name + ": more than 8 backgrounds");
        if (!codeOk(r.creationCode)) problem("room " + r.name + ": creation code " + std::to_string(r.creationCode) + " is not a code entry");
        for (const RoomInstanceDef& e : r.instances) {
            if (e.object < 0 || e.object >= objects) problem("room " + r.name + ": object " + std::to_string(e.object) + " is not an object");
            if (!codeOk(e.creationCode) || !codeOk(e.preCreateCode)) problem("room " + r.name + ": an instance's code is not a code entry");
        }
        for (const RoomLayerDef& l : r.layers) {
            // Tested for every layer whatever its type, though only instance layers write these
            // positions.
            for (int32_t position : l.instances)
                if (position < 0 || static_cast<size_t>(position) >= r.instances.size())
                    problem("room " + r.name + ": layer " + l.name + " names instance " + std::to_string(position) +
                            ", which the room does not have");
            // Negative sizes are tested first, as the casts below would make them huge. A 3 x 2
            // tilemap needs 6 cells.
            if (l.type == 4 && (l.tilemapWidth < 0 || l.tilemapHeight < 0 ||
                                l.cells.size() != static_cast<size_t>(l.tilemapWidth) * static_cast<size_t>(l.tilemapHeight)))
                problem("room " + r.name + ": layer " + l.name + " does not have width x height cells");
        }
    }
    return problems;
}

std::vector<uint8_t> WriteShaderBlock(const ShaderStage& s) {
    // Offsets in a block count from the block's own start, so it can be built before its place in
    // the file is known. The header is reserved now and filled at the end, once the tables and the
    // text have their places.
    Bytes b(kShaderBlockHeader, 0);
    const auto table = [&b](size_t count, uint32_t record) -> uint32_t {
        // Reserves zeroed records at the end of the block and returns where they start, or 0 for
        // an empty table.
        const uint32_t at = count ? static_cast<uint32_t>(b.size()) : 0;
        b.resize(b.size() + count * record, 0);
        return at;
    };
    // All four tables are reserved before any name is appended, so the names cannot end up inside
    // them. With one buffer and two variables the tables start at 52 and 72, and the next one at
    // 136.
    const uint32_t buffers = table(s.buffers.size(), 20);
    const uint32_t variables = table(s.variables.size(), 32);
    const uint32_t samplers = table(s.samplers.size(), 12);
    const uint32_t inputs = table(s.inputs.size(), 20);
    const auto name = [&b](const std::string& text) {
        const auto at = static_cast<uint32_t>(b.size());
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        return at;
    };
    for (size_t i = 0; i < s.buffers.size(); ++i) {
        const size_t r = buffers + 20 * i;
        // The name is appended while the arguments are evaluated, before Put writes. Records are
        // addressed by position, not by pointer, so the buffer may move as it grows.
        Put(b, r, name(s.buffers[i].name));
        Put(b, r + 4, s.buffers[i].reg);
        Put(b, r + 16, s.buffers[i].size);
    }
    for (size_t i = 0; i < s.variables.size(); ++i) {
        const ShaderVariable& v = s.variables[i];
        const size_t r = variables + 32 * i;
        Put(b, r, name(v.name));
        // With the name these seven words fill the 32-byte record; their order is the file's
        // layout.
        const uint32_t words[7] = {v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements};
        for (size_t w = 0; w < 7; ++w) Put(b, r + 4 + 4 * w, words[w]);
    }
    for (size_t i = 0; i < s.samplers.size(); ++i) {
        Put(b, samplers + 12 * i, name(s.samplers[i].name));
        Put(b, samplers + 12 * i + 4, s.samplers[i].slot);
    }
    for (size_t i = 0; i < s.inputs.size(); ++i) {
        Put(b, inputs + 20 * i, name(s.inputs[i].semantic));
        Put(b, inputs + 20 * i + 4, s.inputs[i].index);
    }
    const auto text = static_cast<uint32_t>(b.size());
    b.insert(b.end(), s.text.begin(), s.text.end());
    b.push_back(0);
    // Rounds the length up to a multiple of 4: 61 becomes 64 and 64 stays. Blocks laid one after
    // another then keep the alignment of the first.
    b.resize((b.size() + 3) & ~size_t{3}, 0);
    // The text length leaves out the closing zero and the padding. The number of words must match
    // kShaderBlockHeader, or the header would run into the first table.
    const uint32_t header[13] = {kShaderKindGlsl,
                                 static_cast<uint32_t>(s.buffers.size()),
                                 static_cast<uint32_t>(s.variables.size()),
                                 static_cast<uint32_t>(s.samplers.size()),
                                 0,
                                 static_cast<uint32_t>(s.inputs.size()),
                                 static_cast<uint32_t>(s.text.size()),
                                 buffers,
                                 variables,
                                 samplers,
                                 0,
                                 inputs,
                                 text};
    for (size_t w = 0; w < 13; ++w) Put(b, 4 * w, header[w]);
    return b;
}

// A skeleton sprite's payload: the header words, the scrambled texts, then the page images.
std::vector<uint8_t> WriteSkeletonPayload(const SkeletonPayloadDef& k) {
    Bytes b;
    // The texts are scrambled in place, so copies are made and the description stays unchanged.
    std::vector<uint8_t> json(k.json.begin(), k.json.end()), atlas(k.atlas.begin(), k.atlas.end());
    Skeleton_Scramble(json.data(), json.size());
    Skeleton_Scramble(atlas.data(), atlas.size());
    // Versions below 2 keep the single page's size and measures in the header, version 2 a page
    // count there and the measures beside each image. The header is thus 24 bytes with one page,
    // but 16 in version 2. The same choice has to be made again after the texts, so it is kept in
    // a variable.
    const bool onePage = k.version < 2 && !k.pages.empty();
    Add(b, k.version);
    Add(b, static_cast<uint32_t>(json.size()));
    Add(b, static_cast<uint32_t>(atlas.size()));
    if (onePage) {
        Add(b, static_cast<uint32_t>(k.pages[0].image.size()));
        Add(b, k.pages[0].width);
        Add(b, k.pages[0].height);
    } else if (k.version == 2) {
        Add(b, static_cast<uint32_t>(k.pages.size()));
    }
    b.insert(b.end(), json.begin(), json.end());
    b.insert(b.end(), atlas.begin(), atlas.end());
    if (onePage) {
        b.insert(b.end(), k.pages[0].image.begin(), k.pages[0].image.end());
    } else if (k.version == 2) {
        for (const SkeletonPageDef& page : k.pages) {
            Add(b, page.width);
            Add(b, page.height);
            Add(b, static_cast<uint32_t>(page.image.size()));
            b.insert(b.end(), page.image.begin(), page.image.end());
        }
    }
    return b;
}

namespace {

// The sprite chunk's body; texture items are named by their file offsets, the items starting at
// `itemsAt`.
Bytes Sprites(const std::vector<std::optional<SpriteDef>>& sprites, const Texts& t, uint32_t at, uint32_t itemsAt) {
    Bytes b;
    Add(b, static_cast<uint32_t>(sprites.size()));
    const size_t offsetsAt = b.size();
    for (size_t i = 0; i < sprites.size(); ++i) Add(b, 0);
    for (size_t i = 0; i < sprites.size(); ++i) {
        // The slot's offset word stays 0 and no record is written, which leaves the numbering of
        // the other sprites alone.
        if (!sprites[i]) continue;
        const SpriteDef& s = *sprites[i];
        Put(b, offsetsAt + 4 * i, at + static_cast<uint32_t>(b.size()));
        Add(b, t.At(s.name));
        // The box goes out as left, right, bottom, top: bottom before top.
        for (int32_t w : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop})
            Add(b, static_cast<uint32_t>(w));
        for (bool f : {s.removeBack, s.smooth, s.preload}) Add(b, f ? 1 : 0);
        for (int32_t w : {s.bboxMode, s.collisionKind, s.xOrigin, s.yOrigin}) Add(b, static_cast<uint32_t>(w));
        // Positions of the words to patch once the data they name is written. 0 can stand for "no
        // such word" because the body's first word is the count.
        size_t nineSliceWord = 0, sequenceWord = 0;
        if (s.extended) {
            // This marker stands where a record that is not extended has its frame count, which is
            // how the two forms differ.
            Add(b, 0xFFFFFFFFu);
            Add(b, static_cast<uint32_t>(s.recordVersion));
            Add(b, s.skeleton ? 2 : 0); // skeleton or bitmap
            AddF(b, s.playbackSpeed);
            Add(b, static_cast<uint32_t>(s.playbackSpeedType));
            // Each record version adds a word and keeps the earlier ones: version 2 has the
            // sequence's, version 3 also the nine-slice's. In lower versions the word is never
            // reserved, and that data is left out even if it was given.
            if (s.recordVersion >= 2) {
                sequenceWord = b.size();
                Add(b, 0);
            }
            if (s.recordVersion >= 3) {
                nineSliceWord = b.size();
                Add(b, 0);
            }
            // A skeleton has no frame count; its payload starts right here.
            if (!s.skeleton) Add(b, static_cast<uint32_t>(s.frames.size()));
        } else {
            Add(b, static_cast<uint32_t>(s.frames.size()));
            if (s.frames.empty()) Add(b, 0); // the frame count word of a record without frames
        }
        if (s.extended && s.skeleton) {
            const Bytes payload = WriteSkeletonPayload(*s.skeleton);
            b.insert(b.end(), payload.begin(), payload.end());
        } else {
            // Items are found by arithmetic: with the items at 1000, frame 3 is at 1066. In the
            // first pass the start is still 0, which gives wrong offsets but the same number of
            // bytes.
            for (int32_t f : s.frames) Add(b, f < 0 ? 0 : itemsAt + kTextureItemSize * static_cast<uint32_t>(f));
            Add(b, static_cast<uint32_t>(s.maskCount));
            // The mask bytes are copied as given, after a count taken from the description and not
            // worked out from them. Their length need not be a multiple of 4, so later records may
            // start at any offset.
            b.insert(b.end(), s.masks.begin(), s.masks.end());
        }
        if (nineSliceWord && s.nineSlice) {
            Put(b, nineSliceWord, at + static_cast<uint32_t>(b.size()));
            for (int32_t w : *s.nineSlice) Add(b, static_cast<uint32_t>(w));
        }
        if (sequenceWord && s.sequence) {
            // The offset names a reserved word; the sequence's record follows it.
            Put(b, sequenceWord, at + static_cast<uint32_t>(b.size()));
            Add(b, 0);
            // Taken after the reserved word was added, so it is the offset of the record itself,
            // four bytes past the one stored above.
            const uint32_t record = at + static_cast<uint32_t>(b.size());
            AppendSequenceRecord(b, record, *s.sequence, [&t](const std::string& text) { return t.Optional(text); });
        }
    }
    return b;
}

// The background chunk's body; texture items are named by their file offsets, the items starting at
// `itemsAt`.
Bytes Backgrounds(const std::vector<std::optional<BackgroundDef>>& backgrounds, const Texts& t, uint32_t at,
                  uint32_t itemsAt) {
    Bytes b;
    Add(b, static_cast<uint32_t>(backgrounds.size()));
    const size_t offsetsAt = b.size();
    for (size_t i = 0; i < backgrounds.size(); ++i) Add(b, 0);
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (!backgrounds[i]) continue;
        const BackgroundDef& d = *backgrounds[i];
        Put(b, offsetsAt + 4 * i, at + static_cast<uint32_t>(b.size()));
        Add(b, t.At(d.name));
        for (bool f : {d.transparent, d.smooth, d.preload}) Add(b, f ? 1 : 0);
        Add(b, d.item < 0 ? 0 : itemsAt + kTextureItemSize * static_cast<uint32_t>(d.item));
        Add(b, d.tileSetVersion);
        // Older records end with the version word, so none of the tile set fields follow.
        if (d.tileSetVersion < 2) continue;
        for (int32_t w : {d.tileWidth, d.tileHeight, d.borderX, d.borderY, d.columns, d.framesPerTile, d.tileCount})
            Add(b, static_cast<uint32_t>(w));
        Add(b, 0); // unused
        // The 64-bit length goes out as two words, the low one first.
        Add(b, static_cast<uint32_t>(static_cast<uint64_t>(d.frameLength)));
        Add(b, static_cast<uint32_t>(static_cast<uint64_t>(d.frameLength) >> 32));
        // Written without a count: tile count x frames per tile, both stored above, give the
        // length.
        for (uint32_t f : d.frames) Add(b, f);
    }
    return b;
}

// The path chunk's body.
Bytes Paths(const std::vector<std::optional<PathDef>>& paths, const Texts& t, uint32_t at) {
    Bytes b;
    Add(b, static_cast<uint32_t>(paths.size()));
    const size_t offsetsAt = b.size();
    for (size_t i = 0; i < paths.size(); ++i) Add(b, 0);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i]) continue;
        const PathDef& d = *paths[i];
        Put(b, offsetsAt + 4 * i, at + static_cast<uint32_t>(b.size()));
        Add(b, t.At(d.name));
        Add(b, d.kind);
        Add(b, d.closed ? 1 : 0);
        Add(b, d.precision);
        Add(b, static_cast<uint32_t>(d.points.size()));
        // Five words come before the points and each point takes 12 bytes, so a path with 4 points
        // is 20 + 48 = 68 bytes long.
        for (const PathPointDef& p : d.points)
            for (float f : {p.x, p.y, p.speed}) {
                uint32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                Add(b, bits);
            }
    }
    return b;
}

// The extension chunk's body.
Bytes Extensions(const std::vector<std::optional<ExtensionPackageDef>>& packages, const Texts& t, uint32_t at) {
    Bytes b;
    // Reads the size at each call, so it gives the file offset of whatever is written next. It has
    // to be called right before a record's first word.
    auto here = [&] { return at + static_cast<uint32_t>(b.size()); };
    // Room for n offsets, filled in later; returns where the first lies.
    auto reserve = [&](size_t n) {
        // A position is returned and not a pointer, because `b` may move its storage as the
        // records are appended.
        const size_t first = b.size();
        for (size_t i = 0; i < n; ++i) Add(b, 0);
        return first;
    };
    Add(b, static_cast<uint32_t>(packages.size()));
    const size_t packageOffsets = reserve(packages.size());
    for (size_t i = 0; i < packages.size(); ++i) {
        if (!packages[i]) continue;
        const ExtensionPackageDef& p = *packages[i];
        Put(b, packageOffsets + 4 * i, here());
        for (const std::string* text : {&p.folder, &p.name, &p.className}) Add(b, t.Optional(*text));
        Add(b, static_cast<uint32_t>(p.files.size()));
        // Packages, files and functions are nested: each level reserves its offsets, then writes
        // its records whole, including all that lies below them, before the next one at that
        // level.
        const size_t fileOffsets = reserve(p.files.size());
        for (size_t j = 0; j < p.files.size(); ++j) {
            if (!p.files[j]) continue;
            const ExtensionFileDef& f = *p.files[j];
            Put(b, fileOffsets + 4 * j, here());
            for (const std::string* text : {&f.fileName, &f.finalFunction, &f.initFunction}) Add(b, t.Optional(*text));
            Add(b, f.kind);
            Add(b, static_cast<uint32_t>(f.functions.size()));
            const size_t functionOffsets = reserve(f.functions.size());
            for (size_t k = 0; k < f.functions.size(); ++k) {
                const ExtensionFunctionDef& x = f.functions[k];
                // Functions are plain values without empty slots, so each offset here gets
                // patched.
                Put(b, functionOffsets + 4 * k, here());
                Add(b, t.Optional(x.name));
                Add(b, x.id);
                Add(b, x.kind);
                Add(b, x.returnType);
                Add(b, t.Optional(x.externalName));
                Add(b, static_cast<uint32_t>(x.argTypes.size()));
                for (uint32_t type : x.argTypes) Add(b, type);
            }
        }
    }
    return b;
}

// The font chunk's body; texture items are named by their file offsets, the items starting at
// `itemsAt`.
Bytes Fonts(const std::vector<std::optional<FontDef>>& fonts, const Texts& t, uint32_t at, uint32_t itemsAt) {
    Bytes b;
    Add(b, static_cast<uint32_t>(fonts.size()));
    const size_t offsetsAt = b.size();
    for (size_t i = 0; i < fonts.size(); ++i) Add(b, 0);
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!fonts[i]) continue;
        const FontDef& f = *fonts[i];
        Put(b, offsetsAt + 4 * i, at + static_cast<uint32_t>(b.size()));
        Add(b, t.At(f.name));
        Add(b, t.At(f.face));
        // The top bit tells the two forms apart. An integer size is stored as it is; any other
        // keeps its float bits with that bit set, so 12.0f (0x41400000) becomes 0xC1400000, which
        // read as a float is -12.
        if (f.integerSize) {
            Add(b, static_cast<uint32_t>(static_cast<int32_t>(f.size)));
        } else {
            uint32_t bits = 0;
            std::memcpy(&bits, &f.size, 4);
            Add(b, bits | 0x80000000u);
        }
        Add(b, f.bold ? 1 : 0);
        Add(b, f.italic ? 1 : 0);
        // Three values share one word: the first character in the low half, the character set from
        // bit 16 and the antialias value from bit 24. First 32, set 1 and antialias 3 give
        // 0x03010020.
        Add(b, uint32_t{f.first} | uint32_t{f.charset} << 16 | uint32_t{f.antialiasPlusOne} << 24);
        Add(b, static_cast<uint32_t>(f.last));
        Add(b, f.item < 0 ? 0 : itemsAt + kTextureItemSize * static_cast<uint32_t>(f.item));
        AddF(b, f.xscale);
        AddF(b, f.yscale);
        Add(b, static_cast<uint32_t>(f.ascender));
        Add(b, static_cast<uint32_t>(f.glyphs.size()));
        const size_t table = b.size();
        for (size_t g = 0; g < f.glyphs.size(); ++g) Add(b, 0);
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphDef& r = f.glyphs[g];
            Put(b, table + 4 * g, at + static_cast<uint32_t>(b.size()));
            // Glyph records are made of 16-bit words: eight of them, the last being the number of
            // kerning pairs, then two per pair. A glyph with 2 pairs takes 24 bytes.
            Add16(b, static_cast<int16_t>(r.code));
            for (int16_t v : {r.x, r.y, r.width, r.height, r.shift, r.offset, static_cast<int16_t>(r.kerning.size())})
                Add16(b, v);
            for (const auto& [before, amount] : r.kerning) {
                Add16(b, static_cast<int16_t>(before));
                Add16(b, amount);
            }
        }
    }
    return b;
}

// `itemsAtIn` is the item start that the sprite, background and font records are computed from;
// `itemsAtOut` receives where the items really landed and is left alone when there are none.
Bytes WriteImage(const GameDataContents& game, uint32_t itemsAtIn, uint32_t* itemsAtOut) {
    // Everything down to the header copy only names texts, and has to cover each text a chunk
    // writer looks up later. The order matters for nothing but the order of the string table.
    Texts texts;
    const HeaderFields& h0 = game.header;
    // Empty texts are skipped where the writer uses Optional, which stores 0 for them. Texts that
    // are looked up with At are named even when empty.
    for (const std::string* t : {&h0.overlayName, &h0.configName, &h0.gameName, &h0.displayName})
        if (!t->empty()) texts.Name(*t);
    for (const auto& [name, value] : game.options.constants) {
        texts.Name(name);
        if (value) texts.Name(*value);
    }
    for (const std::string& v : game.variables) texts.Name(v);
    for (const std::string& c : game.codeNames) texts.Name(c);
    for (const ScriptRecord& s : game.scripts) texts.Name(s.name);
    for (const ObjectDef& o : game.objects)
        if (!o.name.empty()) texts.Name(o.name);
    for (const RoomDef& r : game.rooms) {
        for (const std::string* t : {&r.name, &r.caption})
            if (!t->empty()) texts.Name(*t);
        for (const RoomLayerDef& l : r.layers) {
            if (!l.name.empty()) texts.Name(l.name);
            for (const auto* list : {&l.sprites, &l.sequences})
                for (const RoomLayerAssetDef& a : *list)
                    if (!a.name.empty()) texts.Name(a.name);
        }
    }
    for (const ShaderDef& s : game.shaders) {
        texts.Name(s.name);
        for (const std::string& a : s.attributes) texts.Name(a);
    }
    // Sequences and curves name their own nested texts through this callback, into the same table.
    const TextNamer name = [&texts](const std::string& t) { texts.Name(t); };
    for (const auto& s : game.sprites) {
        if (!s) continue;
        texts.Name(s->name);
        if (s->sequence) NameSequenceTexts(*s->sequence, name);
    }
    for (const auto& s : game.sequences)
        if (s) NameSequenceTexts(*s, name);
    for (const CurveDef& c : game.animCurves) NameCurveTexts(c, name);
    for (const auto& t : game.timelines)
        if (t && !t->name.empty()) texts.Name(t->name);
    for (const auto& b : game.backgrounds)
        if (b) texts.Name(b->name);
    for (const auto& p : game.extensions) {
        if (!p) continue;
        for (const std::string* text : {&p->folder, &p->name, &p->className})
            if (!text->empty()) texts.Name(*text);
        for (const auto& f : p->files) {
            if (!f) continue;
            for (const std::string* text : {&f->fileName, &f->finalFunction, &f->initFunction})
                if (!text->empty()) texts.Name(*text);
            for (const ExtensionFunctionDef& x : f->functions)
                for (const std::string* text : {&x.name, &x.externalName})
                    if (!text->empty()) texts.Name(*text);
        }
    }
    for (const auto& p : game.paths)
        if (p) texts.Name(p->name);
    for (const auto& s : game.sounds) {
        if (!s) continue;
        texts.Name(s->name);
        texts.Name(s->file);
    }
    for (const std::string& g : game.audioGroups) texts.Name(g);
    for (const TextureGroupDef& g : game.textureGroups) texts.Name(g.name);
    for (const auto& f : game.fonts) {
        if (!f) continue;
        texts.Name(f->name);
        texts.Name(f->face);
    }
    // A copy, because the description is const and the stored last id must cover the ids handed
    // out to instances.
    HeaderFields header = game.header;
    header.lastObjectId = LastInstanceId(game);

    Bytes file = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    // Writes the tag and a zero length, then builds the body. The file already ends where the body
    // will start, so its size is the offset passed on; the length is patched when the body is
    // known.
    auto chunk = [&file](const char* tag, const std::function<Bytes(uint32_t bodyAt)>& make) {
        file.insert(file.end(), tag, tag + 4);
        const size_t lengthAt = file.size();
        Add(file, 0);
        // The body is built apart and appended afterwards, so `make` must not add to the file
        // itself.
        Bytes body = make ? make(static_cast<uint32_t>(file.size())) : Bytes();
        Put(file, lengthAt, static_cast<uint32_t>(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    };
    // An unused chunk is still written, as a tag with length 0, so the set and order of the chunks
    // are the same in every image.
    auto none = [&chunk](const char* tag) { chunk(tag, nullptr); };

    const HeaderFields& h = header;
    // The header's size does not depend on where the texts land, so the string table can follow it.
    const uint32_t stringsAt = static_cast<uint32_t>(8 + 8 + HeaderSize(h) + 8);
    // Made before the header chunk, because the header already looks up text offsets. The start
    // counted above takes in the FORM, GEN8 and STRG tags with their lengths; with two rooms it is
    // 16 + 184 + 8 = 208. The two chunks below must therefore stay first and in this order.
    Bytes strings = texts.Table(stringsAt);
    chunk("GEN8", [&](uint32_t) { return Header(h, texts); });
    chunk("STRG", [&](uint32_t) { return strings; });
    chunk("OPTN", [&](uint32_t) { return Options(game.options, texts); });
    none("LANG");
    if (game.extensions.empty()) none("EXTN");
    else chunk("EXTN", [&](uint32_t at) { return Extensions(game.extensions, texts, at); });
    if (game.sounds.empty()) none("SOND");
    else chunk("SOND", [&](uint32_t at) { return Sounds(game.sounds, texts, at); });
    if (game.audioGroups.empty()) none("AGRP");
    else chunk("AGRP", [&](uint32_t at) { return AudioGroups(game.audioGroups, texts, at); });
    if (game.sprites.empty()) none("SPRT");
    else chunk("SPRT", [&](uint32_t at) { return Sprites(game.sprites, texts, at, itemsAtIn); });
    if (game.backgrounds.empty()) none("BGND");
    else chunk("BGND", [&](uint32_t at) { return Backgrounds(game.backgrounds, texts, at, itemsAtIn); });
    if (game.paths.empty()) none("PATH");
    else chunk("PATH", [&](uint32_t at) { return Paths(game.paths, texts, at); });
    chunk("SCPT", [&](uint32_t at) {
        Bytes b;
        Add(b, static_cast<uint32_t>(game.scripts.size()));
        // Records are two words each. With three scripts and the body at 200 they start at 216,
        // the third at 232.
        const uint32_t records = at + 4 + 4 * static_cast<uint32_t>(game.scripts.size());
        for (size_t i = 0; i < game.scripts.size(); ++i) Add(b, records + 8 * static_cast<uint32_t>(i));
        for (const ScriptRecord& s : game.scripts) {
            Add(b, texts.At(s.name));
            Add(b, s.codeIndex);
        }
        return b;
    });
    chunk("GLOB", [&](uint32_t) {
        Bytes b;
        Add(b, static_cast<uint32_t>(game.globalScripts.size()));
        for (uint32_t g : game.globalScripts) Add(b, g);
        return b;
    });
    if (game.shaders.empty()) none("SHDR");
    else chunk("SHDR", [&](uint32_t at) { return Shaders(game.shaders, texts, at); });
    if (game.fonts.empty()) none("FONT");
    else chunk("FONT", [&](uint32_t at) { return Fonts(game.fonts, texts, at, itemsAtIn); });
    // Gives the timeline, curve and sequence writers the offsets of their texts, and 0 for an
    // empty one.
    const TextOffset textAt = [&texts](const std::string& t) { return texts.Optional(t); };
    if (game.timelines.empty()) none("TMLN");
    else chunk("TMLN", [&](uint32_t at) { return TimelineChunk(game.timelines, at, textAt); });
    if (game.objects.empty()) none("OBJT");
    else chunk("OBJT", [&](uint32_t at) { return Objects(game.objects, texts, at); });
    if (game.animCurves.empty()) none("ACRV");
    else chunk("ACRV", [&](uint32_t at) { return CurveChunk(game.animCurves, at, textAt); });
    if (game.sequences.empty()) none("SEQN");
    else chunk("SEQN", [&](uint32_t at) { return SequenceChunk(game.sequences, at, textAt); });
    none("TAGS");
    // The numbering starts from the description's own last id and not from the raised one in
    // `header`, so that the ids match those LastInstanceId counted.
    if (game.rooms.empty()) none("ROOM");
    else chunk("ROOM", [&](uint32_t at) { return Rooms(game.rooms, texts, game.header.lastObjectId, at); });
    for (const char* tag : {"DAFL", "EMBI"}) none(tag);
    if (game.textureItems.empty()) {
        none("TPAG");
    } else {
        chunk("TPAG", [&](uint32_t at) {
            Bytes b;
            Add(b, static_cast<uint32_t>(game.textureItems.size()));
            // The first item comes after the count and the offset list. This is the value the
            // first pass is run for.
            const uint32_t items = at + 4 + 4 * static_cast<uint32_t>(game.textureItems.size());
            *itemsAtOut = items;
            for (size_t i = 0; i < game.textureItems.size(); ++i) Add(b, items + kTextureItemSize * static_cast<uint32_t>(i));
            for (const TextureItem& item : game.textureItems) {
                // The fields and the page together must make kTextureItemSize bytes.
                for (int16_t f : item.fields) Add16(b, f);
                Add16(b, item.page);
            }
            return b;
        });
    }
    if (game.textureGroups.empty()) none("TGIN");
    else chunk("TGIN", [&](uint32_t at) { return TextureGroups(game.textureGroups, texts, at); });
    chunk("CODE", [&](uint32_t at) {
        Bytes b;
        Add(b, static_cast<uint32_t>(game.codeNames.size()));
        // Each entry is five words, 20 bytes: the name and four zeros.
        const uint32_t entries = at + 4 + 4 * static_cast<uint32_t>(game.codeNames.size());
        for (size_t i = 0; i < game.codeNames.size(); ++i) Add(b, entries + 20 * static_cast<uint32_t>(i));
        for (const std::string& c : game.codeNames) {
            Add(b, texts.At(c));
            for (int k = 0; k < 4; ++k) Add(b, 0); // no bytecode, no parent
        }
        return b;
    });
    chunk("VARI", [&](uint32_t) {
        Bytes b;
        const uint32_t slots = static_cast<uint32_t>(game.variables.size());
        Add(b, slots);
        Add(b, slots);
        Add(b, 0);
        // A variable's slot is its position in the description, so reordering the names renumbers
        // them.
        for (size_t k = 0; k < game.variables.size(); ++k) {
            Add(b, texts.At(game.variables[k]));
            Add(b, 0xFFFFFFFFu); // scope: self
            Add(b, static_cast<uint32_t>(k));
            Add(b, 0); // no references
            Add(b, 0);
        }
        // Five zero words, as long as one variable record, close the list.
        for (int k = 0; k < 5; ++k) Add(b, 0); // the list's end
        return b;
    });
    chunk("FUNC", [&](uint32_t) {
        Bytes b;
        Add(b, 0); // no functions
        Add(b, 0); // no code locals
        return b;
    });
    if (game.texturePages.empty()) {
        none("TXTR");
    } else {
        chunk("TXTR", [&](uint32_t at) {
            Bytes b;
            const uint32_t n = static_cast<uint32_t>(game.texturePages.size());
            Add(b, n);
            const uint32_t records = at + 4 + 4 * n;
            for (uint32_t i = 0; i < n; ++i) Add(b, records + 12 * i);
            // The image blocks come after all the records, one behind the other. With a single
            // page the block is at `at` + 4 + 4 + 12, which is `at` + 20.
            uint32_t block = records + 12 * n;
            for (const TexturePage& p : game.texturePages) {
                Add(b, p.flags);
                Add(b, p.scale);
                Add(b, block);
                block += static_cast<uint32_t>(p.image.size());
            }
            for (const TexturePage& p : game.texturePages) b.insert(b.end(), p.image.begin(), p.image.end());
            return b;
        });
    }
    if (game.audio.empty()) none("AUDO");
    else chunk("AUDO", [&](uint32_t at) { return AudioBody(game.audio, at); });
    // The file's length without the first 8 bytes, known only now that all chunks are in.
    Put(file, 4, static_cast<uint32_t>(file.size() - 8));
    return file;
}

} // namespace

std::vector<uint8_t> WriteGameData(const GameDataContents& game) {
    // Stays 0 when there are no texture items, since nothing then sets it.
    uint32_t itemsAt = 0;
    // The sprite, background and font chunks come before the items they name: a first pass finds where
    // the items land (the chunks' sizes do not depend on it).
    if (!game.sprites.empty() || !game.backgrounds.empty() || !game.fonts.empty()) WriteImage(game, 0, &itemsAt);
    // The start is passed by value, and this pass finds the same one again. That holds only while
    // no chunk before the items changes its size with the offsets it stores.
    return WriteImage(game, itemsAt, &itemsAt);
}

} // namespace gamedata
