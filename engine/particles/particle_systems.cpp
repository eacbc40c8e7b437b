/*
 * Keeps the particle systems in slots and ties each one to an element in the current room through
 * the hooks from Particle_RoomHooks. Functions that take a system index look it up first and do
 * nothing when it names no system. An element id of -1 means detached, and in version-2 mode
 * DetachElement runs before a system that has an element gets a new one. Depth changes wait in a
 * queue until ParticleSystem_ApplyDepthMoves. ParticleSystem_RoomEnd detaches the systems and
 * hands the layer names to ParticleSystem_RoomStart, which attaches them again.
 */
#include "engine/particles/particle_systems.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/core/code/game_header.h"
#include "engine/particles/particle_host.h"
#include "engine/particles/particle_limits.h"

namespace {

// State shared by the functions below. Entry i of rememberedNames belongs to the system in slot i
// of the table, and liveParticles changes only through Particle_CountLive.
struct SystemState {
    std::vector<std::unique_ptr<ParticleSystem>> table;
    std::vector<int32_t> depthMoves;                         // pending, in the order of the changes
    std::vector<std::optional<std::string>> rememberedNames; // from a room's end to the next start
    int32_t liveEmitters = 0;
    int32_t liveParticles = 0;
};

SystemState& S() {
    // Built on the first call and never deleted, so it does not depend on the order of static
    // initialisation and still exists while other statics are destroyed at exit.
    static auto& state = *new SystemState();
    return state;
}

bool VersionTwo() { return GameHeader_IsVersionTwoMode(); }

// A depth as the layers take it: truncated toward zero (kept inside the int32 range).
int32_t LayerDepth(float depth) {
    // NaN is the one value unequal to itself; it becomes 0 because converting it to an integer is
    // undefined.
    if (!(depth == depth)) return 0;
    // The upper bound is the largest float below 2^31, as 2^31 itself would not fit the cast. So
    // -3.7 gives -3 and 1e10 gives 2147483520.
    return static_cast<int32_t>(std::clamp(std::trunc(depth), -2147483648.0f, 2147483520.0f));
}

// Checks only that the slot is there, not that it is in use; callers that care test inUse. The
// pointer goes stale when the emitter vector grows or is emptied.
ParticleEmitter* EmitterSlot(int32_t system, int32_t emitter) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return nullptr;
    return &s->emitters[static_cast<size_t>(emitter)];
}

void DetachElement(ParticleSystem& s) {
    // Setting the id to -1 afterwards makes a second call harmless: the hook is not asked to
    // remove the same element twice.
    if (s.elementId != -1) Particle_RoomHooks().remove(s.elementId);
    s.elementId = -1;
}

} // namespace

// ---- The table -------------------------------------------------------------------------------------------

int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
    auto& table = S().table;
    // The first empty slot, or the end when all are taken. The index is settled first because the
    // room element is registered under it, while the table itself changes only after the early
    // returns, so a failed creation takes up no slot.
    const auto free = std::find(table.begin(), table.end(), nullptr);
    const int32_t index = static_cast<int32_t>(free - table.begin());
    int32_t elementId = -1;
    std::optional<int32_t> layerDepth;
    if (VersionTwo()) {
        const ParticleRoomHooks& room = Particle_RoomHooks();
        if (layerId == -1) {
            elementId = room.addAtDepth(index, 0);
        } else {
            int32_t depth = 0;
            switch (room.addToLayer(index, layerId, &elementId, &depth)) {
            case ParticleLayerPlacement::None: return -1;
            case ParticleLayerPlacement::OtherRoom: elementId = room.addAtDepth(index, 0); break;
            case ParticleLayerPlacement::Placed:
                if (elementId == -1) return -1;
                break;
            }
            layerDepth = depth;
        }
    }
    if (free == table.end()) table.emplace_back();
    table[static_cast<size_t>(index)] = std::make_unique<ParticleSystem>();
    // This resets the depth to 0, so the layer's depth has to be stored after it. Passing false
    // leaves the room alone, since the element was already added above.
    ParticleSystem_Clear(index, false);
    ParticleSystem& s = *table[static_cast<size_t>(index)];
    if (VersionTwo()) {
        s.elementId = elementId;
        s.destroyAtRoomEnd = !persistent;
        if (layerDepth) s.depth = static_cast<float>(*layerDepth);
    }
    return index;
}

void ParticleSystem_Destroy(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    // Takes the system's particles off the live total while the record still exists.
    ParticleSystem_Clear(system, false);
    if (VersionTwo()) DetachElement(*s);
    S().table[static_cast<size_t>(system)].reset();
}

void ParticleSystem_DestroyAll() {
    // Destroying empties a slot without removing it, so the slot count stays the same throughout
    // the loop.
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) ParticleSystem_Destroy(i);
    S().table.clear();
    S().table.shrink_to_fit();
    // The queue holds bare indices, and numbering starts again from 0 after this; old entries
    // would move new systems.
    S().depthMoves.clear();
}

bool ParticleSystem_Exists(int32_t system) { return ParticleSystem_Get(system) != nullptr; }

ParticleSystem* ParticleSystem_Get(int32_t system) {
    const auto& table = S().table;
    if (system < 0 || static_cast<size_t>(system) >= table.size()) return nullptr;
    return table[static_cast<size_t>(system)].get();
}

int32_t ParticleSystem_SlotCount() { return static_cast<int32_t>(S().table.size()); }

int32_t ParticleSystem_Count() {
    return static_cast<int32_t>(std::count_if(S().table.begin(), S().table.end(), [](const auto& s) { return s != nullptr; }));
}

// The element id and the destroyAtRoomEnd flag are not part of the reset, which is why creation
// and destruction can use it without relayering.
void ParticleSystem_Clear(int32_t system, bool relayer) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    // Must come before the vector is emptied, because its size is the amount to subtract.
    Particle_CountLive(-static_cast<int32_t>(s->particles.size()));
    s->particles = {};
    s->emitters = {};
    s->oldToNew = true;
    s->depth = 0;
    s->x = s->y = 0;
    s->automaticUpdate = s->automaticDraw = true;
    if (!relayer || !VersionTwo()) return;
    ParticleLayerFacts facts;
    const ParticleRoomHooks& room = Particle_RoomHooks();
    // An element already on a layer of depth 0 stays where it is, whether or not that layer is
    // dynamic.
    if (s->elementId != -1 && room.elementLayer(s->elementId, &facts) && facts.depth == 0) return;
    DetachElement(*s);
    s->elementId = room.addAtDepth(system, 0);
}

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetPosition(int32_t system, float x, float y) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->x = x, s->y = y;
}

void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t system, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->automaticDraw = on;
}

void ParticleSystem_SetDepth(int32_t system, float depth) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    s->depth = depth;
    auto& moves = S().depthMoves;
    // A system already waiting keeps its first place: changes to 5, 2, 5 queue 5 then 2, and 5
    // moves to the last depth it was given.
    if (std::find(moves.begin(), moves.end(), system) == moves.end()) moves.push_back(system);
}

void ParticleSystem_ApplyDepthMoves() {
    std::vector<int32_t> moves;
    // Swapping the queue out first means a depth set while the moves run waits for the next step
    // instead of changing the list being walked.
    moves.swap(S().depthMoves);
    for (int32_t system : moves) ParticleSystem_MoveToDepthLayer(system);
}

void ParticleSystem_MoveToDepthLayer(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s || !VersionTwo()) return;
    DetachElement(*s);
    s->elementId = Particle_RoomHooks().addAtDepth(system, LayerDepth(s->depth));
}

int32_t ParticleSystem_GetLayer(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    ParticleLayerFacts facts;
    if (!s || s->elementId == -1 || !Particle_RoomHooks().elementLayer(s->elementId, &facts)) return -1;
    return facts.id;
}

void ParticleSystem_SetLayer(int32_t system, int32_t layerId) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s || !VersionTwo()) return;
    DetachElement(*s);
    int32_t elementId = -1, depth = 0;
    // On failure the system keeps its old depth and stays detached until a later depth move,
    // relayering clear, layer change or room start attaches it.
    if (Particle_RoomHooks().addToLayer(system, layerId, &elementId, &depth) != ParticleLayerPlacement::Placed) return;
    s->elementId = elementId;
    s->depth = static_cast<float>(depth);
}

int32_t ParticleSystem_ParticleCount(int32_t system) {
    const ParticleSystem* s = ParticleSystem_Get(system);
    return s ? static_cast<int32_t>(s->particles.size()) : 0;
}

// Unlike ParticleSystem_Clear, this keeps the emitters, depth, position and switches.
void ParticleSystem_ClearParticles(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    Particle_CountLive(-static_cast<int32_t>(s->particles.size()));
    s->particles.clear();
}

int32_t Particle_LiveTotal() { return S().liveParticles; }

namespace {
int32_t g_liveLimit = kParticleMaxLive;
}

int32_t Particle_LiveLimit() { return g_liveLimit; }
// Values from 1 to just under kParticleMaxLive are taken as they are; anything else restores the
// maximum.
void Particle_LowerLiveLimit(int32_t limit) { g_liveLimit = limit > 0 && limit < kParticleMaxLive ? limit : kParticleMaxLive; }
void Particle_CountLive(int32_t change) { S().liveParticles += change; }

void ParticleSystem_RoomEnd() {
    if (!VersionTwo()) return;
    auto& names = S().rememberedNames;
    // One empty entry per slot also drops names left from an earlier room end.
    names.assign(S().table.size(), std::nullopt);
    const ParticleRoomHooks& room = Particle_RoomHooks();
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        ParticleSystem* s = ParticleSystem_Get(i);
        if (!s) continue;
        std::optional<std::string> name;
        if (s->elementId != -1) {
            ParticleLayerFacts facts;
            // The name has to be read before the element is detached, as the lookup goes through
            // the element id. Dynamic or unnamed layers leave it empty, so the system returns by
            // depth.
            if (room.elementLayer(s->elementId, &facts) && !facts.dynamic && facts.name) name = facts.name;
            DetachElement(*s);
        }
        if (s->destroyAtRoomEnd) {
            // The element is already detached here, so destroying the system does not call the
            // remove hook again.
            ParticleSystem_Destroy(i);
            continue;
        }
        names[static_cast<size_t>(i)] = std::move(name);
    }
}

void ParticleSystem_RoomStart() {
    if (!VersionTwo()) return;
    auto& names = S().rememberedNames;
    // Systems created since the room end may have added slots; the new entries are empty.
    names.resize(S().table.size());
    const ParticleRoomHooks& room = Particle_RoomHooks();
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        ParticleSystem* s = ParticleSystem_Get(i);
        // A system created for this room already has its element and must not get a second one.
        if (!s || s->elementId != -1) continue;
        const int32_t depth = LayerDepth(s->depth);
        if (const auto& name = names[static_cast<size_t>(i)]) s->elementId = room.addToNamedLayer(i, name->c_str(), depth);
        // Reached when no name was remembered, or when the named layer gave no element.
        if (s->elementId == -1) s->elementId = room.addAtDepth(i, depth);
    }
    names.clear();
}

// ---- Emitters ------------------------------------------------------------------------------------------

int32_t ParticleEmitter_Create(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    // Reuses the first free slot; the vector grows only when all are in use, so the indices of
    // other emitters do not change.
    auto slot = std::find_if(s->emitters.begin(), s->emitters.end(), [](const ParticleEmitter& e) { return !e.inUse; });
    if (slot == s->emitters.end()) slot = s->emitters.emplace(s->emitters.end());
    *slot = ParticleEmitter{};
    slot->inUse = true;
    ++S().liveEmitters;
    return static_cast<int32_t>(slot - s->emitters.begin());
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    ParticleEmitter* e = EmitterSlot(system, emitter);
    // The inUse test keeps a second destroy from lowering the live count again.
    if (!e || !e->inUse) return;
    *e = ParticleEmitter{};
    --S().liveEmitters;
}

void ParticleEmitter_DestroyAll(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    // Free slots are still in the vector, so only those in use are subtracted. Emptying it
    // afterwards makes numbering restart at 0.
    for (const ParticleEmitter& e : s->emitters) S().liveEmitters -= e.inUse ? 1 : 0;
    s->emitters = {};
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) {
    const ParticleEmitter* e = EmitterSlot(system, emitter);
    return e && e->inUse;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = EmitterSlot(system, emitter)) {
        // The flag is carried over the reset, so the emitter keeps its index and the live count
        // stays right.
        const bool inUse = e->inUse;
        *e = ParticleEmitter{};
        e->inUse = inUse;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution) {
    if (ParticleEmitter* e = EmitterSlot(system, emitter)) {
        e->xMin = xMin, e->xMax = xMax, e->yMin = yMin, e->yMax = yMax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    if (!ParticleSystem_Exists(system)) {
        DebugConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    ParticleEmitter* e = EmitterSlot(system, emitter);
    // Null here means an index outside the slots; a free slot within range is written without a
    // message, and ParticleEmitter_Create resets it on reuse.
    if (!e) {
        DebugConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    e->streamType = type;
    e->streamNumber = number;
}

int32_t ParticleEmitter_LiveCount() { return S().liveEmitters; }
