/*
 * Turns room records in the loaded game data into linked lists of layers and elements, and carries
 * those lists through a room's life. Loading checks every offset before reading through it and
 * links each layer into the room at once, so a failed load leaves its partial result with the
 * room. A running room then gets copies of a resource room's layers; a later build pass binds
 * instances, builds legacy tile blocks and creates sequence instances for elements not marked
 * built. Saving writes a layer as a flat run of values without field tags, so the writer and the
 * reader must agree on order and size.
 */
#include "engine/world/room_layers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_conversion.h"
#include "engine/storage/buffer_numbers.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"
#include "engine/world/room.h"

namespace {

constexpr int32_t kRoomMapSlots = 128;
// The head shared by all layer types, +0 to +35. Room_LoadLayers checks only this much; what
// follows from +36 depends on the type and is checked per type.
constexpr uint32_t kLayerRecordSize = 36;
// The last background field, the speed type, starts at +72 and takes 4 bytes, which gives 76.
constexpr uint32_t kBackgroundRecordSize = 76;
constexpr uint32_t kAssetRecordSize = 44;

// ---- Reading the game data ---------------------------------------------------------------------------

// Checked reads of the loaded game data; the first failure is kept as the load's message.
class DataReader {
public:
    // Keeps plain pointers and owns nothing, so the file and the error string must outlive the
    // reader. A null error string is allowed: failures are then reported by the return value
    // alone.
    DataReader(uint8_t* file, size_t size, std::string* error) : m_file(file), m_size(size), m_error(error) {}

    // The first test keeps the subtraction from wrapping below zero. With 100 bytes of data, 4
    // bytes at 96 are held (100 - 96 = 4), while 4 bytes at 98 are not (only 2 are left).
    bool Holds(size_t at, size_t length) const { return at <= m_size && m_size - at >= length; }
    // Does no range check of its own: the caller must have covered the offset with Holds or List.
    // The copy through memcpy allows offsets that are not a multiple of 4.
    int32_t I32(size_t at) const {
        int32_t v;
        std::memcpy(&v, m_file + at, 4);
        return v;
    }
    // Offsets and counts are read through this one, so that values of 2^31 and above stay large
    // positive numbers and fail the range checks instead of turning negative.
    uint32_t U32(size_t at) const { return static_cast<uint32_t>(I32(at)); }
    float F32(size_t at) const {
        float f;
        std::memcpy(&f, m_file + at, 4);
        return f;
    }
    uint8_t* At(size_t at) const { return m_file + at; }

    // A text offset: 0 gives none (true, null); otherwise the text must end inside the file.
    bool Text(uint32_t offset, char** out, const char* what) {
        *out = nullptr;
        if (offset == 0) return true;
        // Looks for the terminating zero only in the bytes left after the offset, so the search
        // itself cannot run past the data.
        if (offset >= m_size || !std::memchr(m_file + offset, 0, m_size - offset)) return Fail(what);
        *out = reinterpret_cast<char*>(m_file + offset);
        return true;
    }
    // A list at a file offset: a count and that many non-zero record offsets, each with `record`
    // bytes inside the file.
    bool List(uint32_t at, uint32_t record, std::vector<uint32_t>* items, const char* what) {
        // LoadAssets passes the same vector for its three lists, so items of an earlier list must
        // go first.
        items->clear();
        if (!Holds(at, 4)) return Fail(what);
        const uint32_t count = U32(at);
        // Dividing the room left avoids a product that could overflow. With 100 bytes of data and
        // a list at 20, (100 - 24) / 4 = 19 offsets fit, so a count of 20 fails. The check also
        // bounds the reserve below.
        if ((m_size - at - 4) / 4 < count) return Fail(what);
        items->reserve(count);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t item = U32(at + 4 + 4 * static_cast<size_t>(k));
            // Since the whole record is checked here, callers read its fields without further
            // checks, up to `record` bytes.
            if (item == 0 || !Holds(item, record)) return Fail(what);
            items->push_back(item);
        }
        return true;
    }
    // Gives back false so that a caller can report and leave in one statement. It appends to the
    // message; that only one line comes from a load rests on each caller returning at its first
    // failure.
    bool Fail(const char* what) {
        if (m_error) {
            char line[160];
            std::snprintf(line, sizeof line, "%s lies outside the game data\n", what);
            *m_error += line;
        }
        return false;
    }

private:
    uint8_t* m_file;
    size_t m_size;
    std::string* m_error;
};

// The top byte maps 0 to 255 onto 0 to 1: 0x80FFFFFF gives 128 / 255, about 0.502.
float AlphaOf(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

// A stored ARGB colour as a record's blend (the low 24 bits) and alpha (the top byte over 255).
template <typename T> void SetBlendAndAlpha(T* record, uint32_t colour) {
    // For 0xFF00FF80 the blend becomes 0x00FF80 and the alpha 1.
    record->blend = colour & 0xFFFFFFu;
    record->alpha = AlphaOf(colour);
}

// The head sprite and sequence records share: name at +0, asset at +4, position at +8 and +12,
// scales at +16 and +20, colour at +24, speed type at +32, angle at +40. Null (the load failed) when
// the name lies outside the data.
template <typename T> T* TakeAssetElement(DataReader& d, uint32_t at, const char* nameWhat) {
    char* name = nullptr;
    // The name is checked before an element is taken, so a failure here leaves no element without
    // a layer.
    if (!d.Text(d.U32(at), &name, nameWhat)) return nullptr;
    auto* e = Layer_TakeElementOf<T>();
    e->name = name;
    // Positions are stored as integers in these records but held as floats, unlike the scales and
    // the angle, which are stored as floats. The fields at +4, +28 and +36 mean different things
    // for sprites and sequences and are left to the caller.
    e->x = static_cast<float>(d.I32(at + 8));
    e->y = static_cast<float>(d.I32(at + 12));
    e->xscale = d.F32(at + 16);
    e->yscale = d.F32(at + 20);
    SetBlendAndAlpha(e, d.U32(at + 24));
    e->speedType = d.I32(at + 32);
    e->angle = d.F32(at + 40);
    return e;
}

// Reads up to +75, so the caller must first have checked kBackgroundRecordSize bytes at `at`.
void ReadBackground(const DataReader& d, uint32_t at, CLayerBackgroundData* b) {
    // The record holds no scales, so both start at 1.
    b->xscale = 1;
    b->yscale = 1;
    b->visible = d.I32(at + 36) != 0;
    b->foreground = d.I32(at + 40) != 0;
    b->sprite = d.I32(at + 44);
    b->htiled = d.I32(at + 48) != 0;
    b->vtiled = d.I32(at + 52) != 0;
    b->stretch = d.I32(at + 56) != 0;
    SetBlendAndAlpha(b, d.U32(at + 60));
    b->imageIndex = d.F32(at + 64);
    b->animationSpeed = d.F32(at + 68);
    b->speedType = d.I32(at + 72);
}

// Reads the three lists in turn, each skipped when its offset is 0. A failure in a later list
// leaves the elements of the earlier ones in the layer, where Room_FreeLayers finds them.
bool LoadAssets(CRoom* room, CLayer* layer, DataReader& d, uint32_t at) {
    // The head of 36 bytes and three list offsets of 4 bytes make 48.
    if (!d.Holds(at, 48)) return d.Fail("Room asset layer");
    std::vector<uint32_t> items;
    if (const uint32_t tiles = d.U32(at + 36); tiles != 0) {
        if (!d.List(tiles, static_cast<uint32_t>(kLegacyTileRecordSize), &items, "Room legacy tile list")) return false;
        for (uint32_t t : items) {
            auto* e = Layer_TakeElementOf<CLayerTileElement>();
            // The field at +8 is used as the sprite. The record's depth at +28 and its tile id at
            // +32 are not read, so the tile stands at its layer's depth alone.
            e->sprite = d.I32(t + 8);
            e->x = static_cast<float>(d.I32(t));
            e->y = static_cast<float>(d.I32(t + 4));
            e->width = d.I32(t + 20);
            e->height = d.I32(t + 24);
            e->left = d.I32(t + 12);
            e->top = d.I32(t + 16);
            e->xscale = d.F32(t + 36);
            e->yscale = d.F32(t + 40);
            e->angle = 0;
            SetBlendAndAlpha(e, d.U32(t + 44));
            e->visible = true;
            e->name = nullptr;
            Layer_AddElement(room, layer, e, false);
        }
    }
    if (const uint32_t sprites = d.U32(at + 40); sprites != 0) {
        if (!d.List(sprites, kAssetRecordSize, &items, "Room sprite list")) return false;
        for (uint32_t s : items) {
            auto* e = TakeAssetElement<CLayerSpriteElement>(d, s, "Room sprite name");
            if (!e) return false;
            e->sprite = d.I32(s + 4);
            e->imageSpeed = d.F32(s + 28);
            e->imageIndex = d.F32(s + 36);
            // Playback starts from the stored image index; CopyElement sets the same start for a
            // copied sprite.
            e->headPosition = e->imageIndex;
            // The id is taken before the element is linked, as for sequences and instance
            // elements: this path uses Layer_InsertElement, while tiles, tilemaps and backgrounds
            // go through Layer_AddElement without an id set here.
            e->id = Layer_TakeElementId();
            Layer_InsertElement(room, layer, e, false);
        }
    }
    if (const uint32_t sequences = d.U32(at + 44); sequences != 0) {
        if (!d.List(sequences, kAssetRecordSize, &items, "Room sequence list")) return false;
        for (uint32_t s : items) {
            auto* e = TakeAssetElement<CLayerSequenceElement>(d, s, "Room sequence name");
            if (!e) return false;
            e->sequence = d.I32(s + 4);
            e->speedScale = d.F32(s + 28);
            e->headPosition = d.F32(s + 36);
            e->overrideFlags = 0;
            e->id = Layer_TakeElementId();
            Layer_InsertElement(room, layer, e, false);
        }
    }
    return true;
}

bool LoadTilemap(CRoom* room, CLayer* layer, DataReader& d, uint32_t at) {
    if (!d.Holds(at, 48)) return d.Fail("Room tilemap layer");
    const int32_t width = d.I32(at + 40), height = d.I32(at + 44);
    if (width < 0 || height < 0) return d.Fail("Room tilemap size");
    // Two non-negative 32-bit sizes multiply to less than 2^62, so the product is exact in 64
    // bits.
    const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // The first test makes sure that the byte count fits in size_t before it is computed. A map of
    // 20 x 15 has 300 cells and needs 1200 bytes from +48 on.
    if (cells > (SIZE_MAX - at - 48) / 4 || !d.Holds(at + 48, static_cast<size_t>(cells) * 4))
        return d.Fail("Room tilemap cells");
    auto* e = Layer_TakeElementOf<CLayerTilemapElement>();
    e->tileset = d.I32(at + 36);
    e->width = width;
    e->height = height;
    uint8_t* words = d.At(at + 48);
    // The test is on the address in memory, not on the file offset, because that is what decides
    // whether the words can be read as uint32_t. An empty map off a boundary takes neither branch
    // and gets no cells set here.
    if (reinterpret_cast<uintptr_t>(words) % alignof(uint32_t) == 0) {
        e->cells = reinterpret_cast<uint32_t*>(words);
        // These cells belong to the loaded game data, so the element must not free them.
        e->cellsOwned = false;
    } else if (cells > 0) {
        // Cells off a word boundary cannot be used in place: the tilemap gets a copy of its own.
        e->cells = static_cast<uint32_t*>(MemoryManager_Alloc(static_cast<size_t>(cells) * 4, __FILE__, __LINE__, false));
        std::memcpy(e->cells, words, static_cast<size_t>(cells) * 4);
        e->cellsOwned = true;
    }
    // The record has no name of its own. Layer_ReadState relies on this sharing when it decides
    // whether a saved tilemap name can be kept.
    e->name = layer->name;
    Layer_AddElement(room, layer, e, false);
    return true;
}

bool LoadLayer(CRoom* room, DataReader& d, uint32_t at) {
    char* name = nullptr;
    // As in TakeAssetElement, the text is checked before anything is taken from a pool.
    if (!d.Text(d.U32(at), &name, "Room layer name")) return false;
    CLayer* layer = Layer_Pools().layers.Take();
    layer->name = name;
    // The name lies in the game data. Room_CopyLayers reads this flag to decide between sharing
    // the pointer and giving the copy a name of its own.
    layer->nameOwned = false;
    layer->id = d.I32(at + 4);
    layer->depth = d.I32(at + 12);
    layer->x = d.F32(at + 16);
    layer->y = d.F32(at + 20);
    layer->hspeed = d.F32(at + 24);
    layer->vspeed = d.F32(at + 28);
    layer->visible = d.I32(at + 32) != 0;
    layer->automatic = false;
    // The layer joins the room first, so a record that fails below leaves nothing outside the room.
    Room_InsertLayer(room, layer);
    Layer_RaiseDataLayerId(layer->id);
    // Each case checks its own part of the record again, because the layer list vouched only for
    // the 36-byte head.
    switch (d.I32(at + 8)) {
    case 1: {
        if (!d.Holds(at, kBackgroundRecordSize)) return d.Fail("Room background layer");
        auto* e = Layer_TakeElementOf<CLayerBackgroundElement>();
        e->data = static_cast<CLayerBackgroundData*>(MemoryManager_Alloc(sizeof(CLayerBackgroundData), __FILE__, __LINE__, true));
        ReadBackground(d, at, e->data);
        e->name = layer->name;
        Layer_AddElement(room, layer, e, false);
        return true;
    }
    case 2: {
        if (!d.Holds(at, 40)) return d.Fail("Room instance layer");
        const uint32_t count = d.U32(at + 36);
        // The ids follow the count directly: 3 ids take the 12 bytes from +40 to +51.
        if (!d.Holds(at + 40, static_cast<size_t>(count) * 4)) return d.Fail("Room instance layer ids");
        for (uint32_t k = 0; k < count; ++k) {
            auto* e = Layer_TakeElementOf<CLayerInstanceElement>();
            // Only the id is kept at load. The instance itself is tied to the element in
            // Layer_BuildRoomElements.
            e->instanceId = d.I32(at + 40 + 4 * static_cast<size_t>(k));
            e->id = Layer_TakeElementId();
            Layer_InsertElement(room, layer, e, false);
        }
        return true;
    }
    case 3: return LoadAssets(room, layer, d, at);
    case 4: return LoadTilemap(room, layer, d, at);
    // An unknown type does not fail the load: the layer stays in the room without elements.
    default: return true;
    }
}

// ---- Copies --------------------------------------------------------------------------------------------

CLayerElement* CopyElement(const CLayerElement* from, const CLayer* fromLayer, CLayer* layer) {
    // Stays null when there is nothing worth copying, and the caller then skips the element.
    // Otherwise the result is not yet linked: only its id, name and the fields of its kind are
    // set.
    CLayerElement* made = nullptr;
    switch (from->kind) {
    case kLayerElementBackground: {
        const auto* s = static_cast<const CLayerBackgroundElement*>(from);
        if (!s->data) return nullptr;
        auto* e = Layer_TakeElementOf<CLayerBackgroundElement>();
        // The copy gets a data block of its own, so changing the background in a running room
        // leaves the resource room as it was.
        e->data = static_cast<CLayerBackgroundData*>(MemoryManager_Alloc(sizeof(CLayerBackgroundData), __FILE__, __LINE__, true));
        *e->data = *s->data;
        made = e;
        break;
    }
    case kLayerElementInstance: {
        auto* e = Layer_TakeElementOf<CLayerInstanceElement>();
        e->instanceId = static_cast<const CLayerInstanceElement*>(from)->instanceId;
        made = e;
        break;
    }
    case kLayerElementOldTiles: {
        const auto* s = static_cast<const CLayerOldTileElement*>(from);
        // Without a source list and without blocks the copy would hold no tiles, so none is made.
        if (!s->source && !s->blocks.first) return nullptr;
        auto* e = Layer_TakeElementOf<CLayerOldTileElement>();
        if (s->source) {
            // One block: the count, the pointers, then the records they point at.
            int32_t count;
            std::memcpy(&count, s->source, 4);
            // A negative count is treated as an empty list, which keeps the sizes below from
            // wrapping.
            count = std::max(count, 0);
            const size_t n = static_cast<size_t>(count);
            const size_t pointersAt = sizeof(void*);
            // With 8-byte pointers and 3 records of 48 bytes, the pointers start at 8, the records
            // at 8 + 24 = 32, and the whole block takes 32 + 144 = 176 bytes. The count takes 4
            // bytes but a full pointer's width is set aside, so the pointers stay aligned.
            const size_t recordsAt = pointersAt + n * sizeof(void*);
            auto* block = static_cast<uint8_t*>(
                MemoryManager_Alloc(recordsAt + n * kLegacyTileRecordSize, __FILE__, __LINE__, true));
            std::memcpy(block, &count, 4);
            // The source keeps its count and pointers in the same places, but its records are
            // reached through the pointers and need not follow them in memory.
            const auto* sourcePointers = reinterpret_cast<const uint8_t* const*>(static_cast<const uint8_t*>(s->source) + pointersAt);
            auto** pointers = reinterpret_cast<uint8_t**>(block + pointersAt);
            for (size_t k = 0; k < n; ++k) {
                // Pointers are made anew into this block. Copying the old ones would tie the copy
                // to the source's memory.
                pointers[k] = block + recordsAt + k * kLegacyTileRecordSize;
                std::memcpy(pointers[k], sourcePointers[k], kLegacyTileRecordSize);
            }
            e->source = block;
            e->sourceOwned = true;
        }
        e->tileCount = s->tileCount;
        bool copied = false;
        for (const LegacyTileBlock* b = s->blocks.first; b; b = b->next) {
            // Blocks without used tiles are dropped, so the copy may have fewer blocks than its
            // source; the order of the rest is kept by linking at the tail.
            if (b->used <= 0) continue;
            LegacyTileBlock* c = Layer_Pools().tileBlocks.Take();
            // The whole array is copied, whatever `used` says.
            std::copy(std::begin(b->tiles), std::end(b->tiles), std::begin(c->tiles));
            c->used = b->used;
            c->next = nullptr;
            c->prev = e->blocks.last;
            if (e->blocks.last) e->blocks.last->next = c;
            else e->blocks.first = c;
            e->blocks.last = c;
            ++e->blocks.count;
            copied = true;
        }
        // Marks the tiles as done so that Layer_BuildRoomElements does not build blocks from the
        // source list on top of the copied ones. When no block was copied, the element stays
        // unbuilt and gets its blocks there.
        if (copied) e->built = true;
        made = e;
        break;
    }
    case kLayerElementSprite: {
        const auto* s = static_cast<const CLayerSpriteElement*>(from);
        auto* e = Layer_TakeElementOf<CLayerSpriteElement>();
        e->sprite = s->sprite;
        e->imageIndex = s->imageIndex;
        e->imageSpeed = s->imageSpeed;
        e->speedType = s->speedType;
        e->xscale = s->xscale;
        e->yscale = s->yscale;
        e->angle = s->angle;
        e->blend = s->blend;
        e->alpha = s->alpha;
        e->x = s->x;
        e->y = s->y;
        // The copy starts from the image index, not from where the source's playback stands.
        e->headPosition = s->imageIndex;
        made = e;
        break;
    }
    case kLayerElementTilemap: {
        const auto* s = static_cast<const CLayerTilemapElement*>(from);
        auto* e = Layer_TakeElementOf<CLayerTilemapElement>();
        e->tileset = s->tileset;
        e->x = s->x;
        e->y = s->y;
        e->width = s->width;
        e->height = s->height;
        e->frame = s->frame;
        // Negative sizes count as 0 before the conversion; turned into size_t directly they would
        // become huge.
        const size_t cells = static_cast<size_t>(std::max(s->width, 0)) * static_cast<size_t>(std::max(s->height, 0));
        if (s->cells && cells > 0) {
            e->cells = static_cast<uint32_t*>(MemoryManager_Alloc(cells * 4, __FILE__, __LINE__, false));
            std::memcpy(e->cells, s->cells, cells * 4);
            // The copy owns its cells even when the source uses the game data in place, so writes
            // in the running room do not reach the loaded data.
            e->cellsOwned = true;
        }
        made = e;
        break;
    }
    case kLayerElementParticleSystem: {
        auto* e = Layer_TakeElementOf<CLayerParticleElement>();
        // Only the id is copied, so both elements refer to the same particle system.
        e->systemId = static_cast<const CLayerParticleElement*>(from)->systemId;
        made = e;
        break;
    }
    case kLayerElementTile: {
        const auto* s = static_cast<const CLayerTileElement*>(from);
        auto* e = Layer_TakeElementOf<CLayerTileElement>();
        e->visible = s->visible;
        e->sprite = s->sprite;
        e->x = s->x;
        e->y = s->y;
        e->width = s->width;
        e->height = s->height;
        e->xscale = s->xscale;
        e->yscale = s->yscale;
        e->angle = s->angle;
        e->blend = s->blend;
        e->alpha = s->alpha;
        e->left = s->left;
        e->top = s->top;
        made = e;
        break;
    }
    case kLayerElementSequence: {
        const auto* s = static_cast<const CLayerSequenceElement*>(from);
        auto* e = Layer_TakeElementOf<CLayerSequenceElement>();
        e->sequence = s->sequence;
        e->instance = s->instance;
        e->speedScale = s->speedScale;
        e->speedType = s->speedType;
        e->xscale = s->xscale;
        e->yscale = s->yscale;
        e->angle = s->angle;
        e->blend = s->blend;
        e->alpha = s->alpha;
        e->x = s->x;
        e->y = s->y;
        e->headPosition = s->headPosition;
        made = e;
        break;
    }
    default: return nullptr;
    }
    made->id = from->id;
    // A name shared with the source layer's own copy follows the copied layer's name, so it never
    // outlives the layer it came from.
    made->name = from->name && from->name == fromLayer->name ? layer->name : from->name;
    return made;
}

// ---- Saved state ---------------------------------------------------------------------------------------


// Whether `count` records of at least `bytes` bytes each can still lie in the buffer.
bool Fits(const IBuffer* buffer, int32_t count, int64_t bytes) {
    // Guards every count read from a buffer before a loop makes elements from it.
    if (count < 0) return false;
    // A position past the end counts as nothing left rather than as a negative amount.
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(buffer->size) - buffer->position);
    // The product is taken in 64 bits so that a large count cannot wrap. With 104 bytes left, 2
    // records of 52 bytes fit and 3 do not.
    return static_cast<int64_t>(count) * bytes <= left;
}

// A script value as saved: its integer, -1 for an object (a method value is not kept).
int32_t ScriptWord(const RValue& script) {
    return script.Kind() == VALUE_OBJECT ? -1 : RValue_ToInt32(&script);
}

// Must select by the same test as WriteKind: a count that differs from the number of records would
// put the reader out of step for the rest of the block.
template <typename T> int32_t CountOf(const CLayer* layer) {
    int32_t n = 0;
    for (const CLayerElement* e = layer->elements.first; e; e = e->next)
        if (e->kind == T::kKind) ++n;
    return n;
}

// The count is written even when it is 0, so the reader always meets four counts. A layer holding
// sprite, tilemap, sprite is saved as 0 backgrounds, 1 tilemap, 2 sprites and 0 tiles.
template <typename T, typename Write> void WriteKind(const CLayer* layer, IBuffer* buffer, Write write) {
    Buffer_WriteS32(buffer, CountOf<T>(layer));
    for (const CLayerElement* e = layer->elements.first; e; e = e->next)
        if (e->kind == T::kKind) write(static_cast<const T*>(e));
}

// Links a read element into the layer with a new id and, in the current room, makes its run-time data.
// Read elements are appended, so that the layer's elements keep the order they were written in (each
// kind in its list order) and a block read back writes the same block again.
void AddRead(CRoom* room, CLayer* layer, CLayerElement* e) {
    e->id = Layer_TakeElementId();
    Layer_InsertElement(room, layer, e, true);
    // In any other room the element stays as linked and is left to Layer_BuildRoomElements.
    if (room == Room_GetCurrent()) Layer_BuildElement(room, layer, e);
}

} // namespace

bool Room_LoadLayers(CRoom* room, uint8_t* file, size_t size, uint32_t list, std::string* error) {
    if (!room || list == 0) return true;
    // Layers and elements are taken from shared pools, so these must exist before the first Take.
    // Every entry point here that makes layers repeats this check.
    if (!Layer_PoolsSetUp()) Layer_InitPools();
    DataReader d(file, size, error);
    std::vector<uint32_t> layers;
    // After a failure, the layers read before it remain in the room; nothing is rolled back.
    if (!d.List(list, kLayerRecordSize, &layers, "Room layer list")) return false;
    for (uint32_t at : layers)
        if (!LoadLayer(room, d, at)) return false;
    return true;
}

// Builds the copies layer by layer in the source's order. The two rooms must differ, because the
// target's old layers are freed before the source is walked.
void Room_CopyLayers(CRoom* room, const CRoom* source) {
    if (!room || !source) return;
    if (!Layer_PoolsSetUp()) Layer_InitPools();
    Room_FreeLayers(room);
    // Room_FreeLayers has just freed the slots of all three maps, so they are set up again before
    // anything is inserted.
    room->layerMap.Init(kRoomMapSlots);
    room->elementMap.Init(kRoomMapSlots);
    room->instanceElementMap.Init(kRoomMapSlots);
    for (const CLayer* from = source->firstLayer; from; from = from->next) {
        CLayer* layer = Layer_Pools().layers.Take();
        layer->id = from->id;
        layer->depth = from->depth;
        layer->x = from->x;
        layer->y = from->y;
        layer->hspeed = from->hspeed;
        layer->vspeed = from->vspeed;
        layer->visible = from->visible;
        layer->SetBeginScript(from->beginScript);
        layer->SetEndScript(from->endScript);
        layer->shader = from->shader;
        if (layer->HasBeginScript() || layer->HasEndScript()) Layer_EnsureScriptInstance();
        // An owned name goes with its layer, so the copy needs its own; a name in the game data
        // can be shared. This must come before the elements are copied, because CopyElement hands
        // the new layer's name to elements that shared the old one.
        if (from->nameOwned) {
            layer->SetName(from->name);
        } else {
            layer->name = from->name;
            layer->nameOwned = false;
        }
        for (const CLayerElement* e = from->elements.first; e; e = e->next)
            if (CLayerElement* copy = CopyElement(e, from, layer)) Layer_InsertElement(room, layer, copy, false);
        // The source is in depth order already: the copy goes at the end.
        layer->prev = room->lastLayer;
        layer->next = nullptr;
        if (room->lastLayer) room->lastLayer->next = layer;
        else room->firstLayer = layer;
        room->lastLayer = layer;
        ++room->layerCount;
        room->layerMap.Insert(layer->id, layer);
    }
}

// Works in three passes: elements first, then live instances, then the sorting. The order matters,
// since each pass builds on what the one before has put on the layers.
void Layer_BuildRoomElements(CRoom* room) {
    if (!room || !Run_IsVersionTwoMode()) return;
    if (!Layer_PoolsSetUp()) Layer_InitPools();
    for (CLayer* layer = room->firstLayer; layer; layer = layer->next) {
        CLayerElement* e = layer->elements.first;
        while (e) {
            // Read before the element is built, because binding can change the list.
            CLayerElement* next = e->next;
            if (!e->built) {
                switch (e->kind) {
                case kLayerElementInstance:
                    Layer_BindInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(e));
                    break;
                case kLayerElementOldTiles: Layer_BuildTileList(room, layer, static_cast<CLayerOldTileElement*>(e)); break;
                case kLayerElementSequence:
                    Layer_CreateSequenceInstance(room, layer, static_cast<CLayerSequenceElement*>(e));
                    break;
                // The other kinds need no work in this pass; the mark alone makes later walks pass
                // over them.
                default: e->built = true; break;
                }
            }
            // Binding may drop another element of the same instance; when that was the next one, the
            // walk starts this layer again (built elements are passed over).
            e = next && next->layer == layer ? next : (next ? layer->elements.first : nullptr);
        }
    }
    for (InstanceListKind list : {InstanceListKind::RoomActive, InstanceListKind::RoomDeactivated}) {
        // The list is copied first, so the loop does not depend on it staying unchanged while
        // instances are put on layers.
        std::vector<PLObjectBase*> instances;
        for (int32_t k = 0; k < InstanceList_Count(list); ++k) instances.push_back(InstanceList_At(list, k));
        // Runs after the element walk, when the instance elements from the room data have already
        // been through binding.
        for (PLObjectBase* i : instances) Layer_AddInstance(room, static_cast<CInstance*>(i));
    }
    // Comes last, when the instances of both lists have been given to their layers.
    for (CLayer* layer = room->firstLayer; layer; layer = layer->next) Layer_SortDeactivatedInstances(layer);
}

void Room_ReleaseLayerData(CRoom* room) {
    if (!room) return;
    // The walk reads each `next` after the release, so it relies on Layer_ReleaseElementData
    // leaving the element linked in its layer.
    for (CLayer* layer = room->firstLayer; layer; layer = layer->next)
        for (CLayerElement* e = layer->elements.first; e; e = e->next)
            if (e->built) Layer_ReleaseElementData(room, e);
    // The script instance is shared by the layers, so it goes once, after the walk.
    Layer_DeleteScriptInstance();
}

void Room_FreeLayers(CRoom* room) {
    if (!room) return;
    // Both loops take the first entry until none is left, so each pass must really unlink it or
    // the loop would not end.
    while (CLayer* layer = room->firstLayer) {
        while (CLayerElement* e = layer->elements.first) Layer_RemoveElement(room, layer, e, false);
        // The layer is unlinked before it is returned to the pool, as its links must not be used
        // after that.
        room->firstLayer = layer->next;
        if (room->firstLayer) room->firstLayer->prev = nullptr;
        else room->lastLayer = nullptr;
        --room->layerCount;
        Layer_Return(layer);
    }
    // The maps go only now, because Layer_RemoveElement is given the room while they still stand.
    // Freeing the layer map as a whole also drops the entries of the returned layers.
    room->layerMap.Free();
    room->instanceElementMap.Free();
    room->elementMap.Free();
    // The cached element would otherwise point at one that has been removed.
    room->elementCache = nullptr;
}

void Layer_WriteState(const CLayer* layer, IBuffer* buffer) {
    if (!layer || !buffer) return;
    // From here on the order of the writes is the format. Layer_ReadState reads the same sequence,
    // so a field added, dropped or moved here must change there too.
    Buffer_WriteS32(buffer, layer->id);
    // A missing name is saved as an empty text, which the reader turns back into no name.
    buffer->WriteString(layer->name ? layer->name : "");
    Buffer_WriteS32(buffer, layer->depth);
    for (float f : {layer->x, layer->y, layer->hspeed, layer->vspeed}) Buffer_WriteF32(buffer, f);
    Buffer_WriteS32(buffer, layer->visible ? 1 : 0);
    Buffer_WriteS32(buffer, layer->automatic ? 1 : 0);
    Buffer_WriteS32(buffer, ScriptWord(layer->beginScript));
    Buffer_WriteS32(buffer, ScriptWord(layer->endScript));
    Buffer_WriteS32(buffer, layer->shader);
    WriteKind<CLayerBackgroundElement>(layer, buffer, [buffer](const CLayerBackgroundElement* e) {
        // A background without data still writes a full default record, so that the records match
        // the count before them.
        CLayerBackgroundData none{};
        const CLayerBackgroundData& b = e->data ? *e->data : none;
        Buffer_WriteS32(buffer, b.visible ? 1 : 0);
        Buffer_WriteS32(buffer, b.foreground ? 1 : 0);
        Buffer_WriteS32(buffer, b.sprite);
        Buffer_WriteS32(buffer, b.htiled ? 1 : 0);
        Buffer_WriteS32(buffer, b.vtiled ? 1 : 0);
        Buffer_WriteF32(buffer, b.xscale);
        Buffer_WriteF32(buffer, b.yscale);
        Buffer_WriteS32(buffer, b.stretch ? 1 : 0);
        Buffer_WriteS32(buffer, static_cast<int32_t>(b.blend));
        Buffer_WriteF32(buffer, b.alpha);
        Buffer_WriteF32(buffer, b.imageIndex);
        Buffer_WriteF32(buffer, b.animationSpeed);
        Buffer_WriteS32(buffer, b.speedType);
    });
    WriteKind<CLayerTilemapElement>(layer, buffer, [buffer](const CLayerTilemapElement* e) {
        Buffer_WriteS32(buffer, e->tileset);
        buffer->WriteString(e->name ? e->name : "");
        Buffer_WriteF32(buffer, e->x);
        Buffer_WriteF32(buffer, e->y);
        Buffer_WriteS32(buffer, e->width);
        Buffer_WriteS32(buffer, e->height);
        Buffer_WriteF32(buffer, e->frame);
        const size_t cells = static_cast<size_t>(std::max(e->width, 0)) * static_cast<size_t>(std::max(e->height, 0));
        // Without cells, zeros are written in their place: the reader expects width x height words
        // whenever it sees these sizes.
        for (size_t k = 0; k < cells; ++k) Buffer_WriteU32(buffer, e->cells ? e->cells[k] : 0);
        Buffer_WriteU32(buffer, e->mask);
    });
    WriteKind<CLayerSpriteElement>(layer, buffer, [buffer](const CLayerSpriteElement* e) {
        Buffer_WriteS32(buffer, e->sprite);
        Buffer_WriteF32(buffer, e->imageSpeed);
        Buffer_WriteS32(buffer, e->speedType);
        Buffer_WriteF32(buffer, e->xscale);
        Buffer_WriteF32(buffer, e->yscale);
        Buffer_WriteF32(buffer, e->angle);
        Buffer_WriteU32(buffer, e->blend);
        Buffer_WriteF32(buffer, e->alpha);
        Buffer_WriteF32(buffer, e->x);
        Buffer_WriteF32(buffer, e->y);
    });
    WriteKind<CLayerTileElement>(layer, buffer, [buffer](const CLayerTileElement* e) {
        Buffer_WriteS32(buffer, e->visible ? 1 : 0);
        Buffer_WriteS32(buffer, e->sprite);
        Buffer_WriteF32(buffer, e->x);
        Buffer_WriteF32(buffer, e->y);
        Buffer_WriteS32(buffer, e->width);
        Buffer_WriteS32(buffer, e->height);
        Buffer_WriteF32(buffer, e->xscale);
        Buffer_WriteF32(buffer, e->yscale);
        Buffer_WriteF32(buffer, e->angle);
        Buffer_WriteU32(buffer, e->blend);
        Buffer_WriteF32(buffer, e->alpha);
        Buffer_WriteS32(buffer, e->left);
        Buffer_WriteS32(buffer, e->top);
    });
}

// Rebuilds the layer first and then its four groups of elements, in the order Layer_WriteState
// wrote them. An early return keeps what was read so far and leaves the rest of the block unread
// in the buffer.
void Layer_ReadState(CRoom* room, IBuffer* buffer) {
    if (!room || !buffer) return;
    if (!Layer_PoolsSetUp()) Layer_InitPools();
    CLayer* layer = Layer_Pools().layers.Take();
    layer->id = Buffer_ReadS32(buffer);
    char* name = buffer->ReadString();
    layer->SetName(name && name[0] ? name : nullptr);
    // The text from the buffer belongs to this function. It can go here because the layer keeps
    // its own copy.
    MemoryManager_Free(name);
    layer->depth = Buffer_ReadS32(buffer);
    layer->x = Buffer_ReadF32(buffer);
    layer->y = Buffer_ReadF32(buffer);
    layer->hspeed = Buffer_ReadF32(buffer);
    layer->vspeed = Buffer_ReadF32(buffer);
    layer->visible = Buffer_ReadS32(buffer) != 0;
    layer->automatic = Buffer_ReadS32(buffer) != 0;
    // The saved integer comes back as a real number, whatever kind of value the script was before
    // saving.
    layer->SetBeginScript(RValue_MakeReal(Buffer_ReadS32(buffer)));
    layer->SetEndScript(RValue_MakeReal(Buffer_ReadS32(buffer)));
    if (layer->HasBeginScript() || layer->HasEndScript()) Layer_EnsureScriptInstance();
    layer->shader = Buffer_ReadS32(buffer);
    // The layer joins the room before its elements are read, so the early returns below do not
    // leave it without an owner. Its depth and id are already set by then.
    Room_InsertLayer(room, layer);

    int32_t count = Buffer_ReadS32(buffer);
    // A background record is 13 values of 4 bytes, 52 bytes in all.
    if (!Fits(buffer, count, 13 * 4)) return;
    for (int32_t k = 0; k < count; ++k) {
        auto* e = Layer_TakeElementOf<CLayerBackgroundElement>();
        e->data = static_cast<CLayerBackgroundData*>(MemoryManager_Alloc(sizeof(CLayerBackgroundData), __FILE__, __LINE__, true));
        CLayerBackgroundData& b = *e->data;
        b.visible = Buffer_ReadS32(buffer) != 0;
        b.foreground = Buffer_ReadS32(buffer) != 0;
        b.sprite = Buffer_ReadS32(buffer);
        b.htiled = Buffer_ReadS32(buffer) != 0;
        b.vtiled = Buffer_ReadS32(buffer) != 0;
        b.xscale = Buffer_ReadF32(buffer);
        b.yscale = Buffer_ReadF32(buffer);
        b.stretch = Buffer_ReadS32(buffer) != 0;
        b.blend = static_cast<uint32_t>(Buffer_ReadS32(buffer));
        b.alpha = Buffer_ReadF32(buffer);
        b.imageIndex = Buffer_ReadF32(buffer);
        b.animationSpeed = Buffer_ReadF32(buffer);
        b.speedType = Buffer_ReadS32(buffer);
        AddRead(room, layer, e);
    }
    count = Buffer_ReadS32(buffer);
    if (!Fits(buffer, count, 8 * 4)) return;
    for (int32_t k = 0; k < count; ++k) {
        // The head of the record is read into locals, so that an element is taken only once the
        // sizes have been accepted.
        const int32_t tileset = Buffer_ReadS32(buffer);
        char* tilemapName = buffer->ReadString();
        const float x = Buffer_ReadF32(buffer), y = Buffer_ReadF32(buffer);
        const int32_t width = Buffer_ReadS32(buffer), height = Buffer_ReadS32(buffer);
        const float frame = Buffer_ReadF32(buffer);
        // The cells and the mask, counted in 64 bits: the two sizes may be anything.
        const int64_t cellCount = width < 0 || height < 0 ? -1 : static_cast<int64_t>(width) * height;
        // Sizes of 65536 x 65536 give 2^32 cells, which would wrap to 0 in 32 bits but is refused
        // here. The upper limit also keeps the cell count plus one, for the mask, within int32_t.
        if (cellCount < 0 || cellCount >= INT32_MAX || !Fits(buffer, static_cast<int32_t>(cellCount + 1), 4)) {
            // The name was allocated by the read, so this way out must free it too.
            MemoryManager_Free(tilemapName);
            return;
        }
        auto* e = Layer_TakeElementOf<CLayerTilemapElement>();
        e->tileset = tileset;
        e->x = x;
        e->y = y;
        e->width = width;
        e->height = height;
        e->frame = frame;
        const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
        // At least one word is requested, so an empty map does not ask for a block of 0 bytes.
        e->cells = static_cast<uint32_t*>(MemoryManager_Alloc(std::max<size_t>(cells, 1) * 4, __FILE__, __LINE__, true));
        e->cellsOwned = true;
        for (size_t c = 0; c < cells; ++c) e->cells[c] = Buffer_ReadU32(buffer);
        e->mask = Buffer_ReadU32(buffer);
        // An element does not own its name: a tilemap named after its layer (as room data names them)
        // shares the layer's name; any other name finds nothing and is not kept.
        e->name = tilemapName && layer->name && std::strcmp(tilemapName, layer->name) == 0 ? layer->name : nullptr;
        // Can be freed in either case, since the element points at the layer's name or at nothing.
        MemoryManager_Free(tilemapName);
        AddRead(room, layer, e);
    }
    count = Buffer_ReadS32(buffer);
    // A sprite record is 10 values of 4 bytes. As with the other kinds, a new field means changing
    // this number along with the reads and the writes.
    if (!Fits(buffer, count, 10 * 4)) return;
    for (int32_t k = 0; k < count; ++k) {
        auto* e = Layer_TakeElementOf<CLayerSpriteElement>();
        e->sprite = Buffer_ReadS32(buffer);
        e->imageSpeed = Buffer_ReadF32(buffer);
        e->speedType = Buffer_ReadS32(buffer);
        e->xscale = Buffer_ReadF32(buffer);
        e->yscale = Buffer_ReadF32(buffer);
        e->angle = Buffer_ReadF32(buffer);
        e->blend = Buffer_ReadU32(buffer);
        e->alpha = Buffer_ReadF32(buffer);
        e->x = Buffer_ReadF32(buffer);
        e->y = Buffer_ReadF32(buffer);
        AddRead(room, layer, e);
    }
    count = Buffer_ReadS32(buffer);
    // A tile record is 13 values of 4 bytes, from the visible flag to the top edge of its source
    // area.
    if (!Fits(buffer, count, 13 * 4)) return;
    for (int32_t k = 0; k < count; ++k) {
        auto* e = Layer_TakeElementOf<CLayerTileElement>();
        e->visible = Buffer_ReadS32(buffer) != 0;
        e->sprite = Buffer_ReadS32(buffer);
        e->x = Buffer_ReadF32(buffer);
        e->y = Buffer_ReadF32(buffer);
        e->width = Buffer_ReadS32(buffer);
        e->height = Buffer_ReadS32(buffer);
        e->xscale = Buffer_ReadF32(buffer);
        e->yscale = Buffer_ReadF32(buffer);
        e->angle = Buffer_ReadF32(buffer);
        e->blend = Buffer_ReadU32(buffer);
        e->alpha = Buffer_ReadF32(buffer);
        e->left = Buffer_ReadS32(buffer);
        e->top = Buffer_ReadS32(buffer);
        AddRead(room, layer, e);
    }
}
