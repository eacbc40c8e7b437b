/*
 * Draws the current room in one of two ways. Render_DrawLayers walks the layer list from its last
 * entry backwards and hands visible layers to DrawElements, which draws by element kind.
 * Render_DrawLegacyByDepth sorts instances and tiles, and Render_MergeLegacy interleaves them with
 * the particle depths. Both ways draw instances through DrawInstance and particles through the
 * hooks in g_particles. Scripts and draw events can change the room in mid-walk, so layers are
 * looked up again by id and the legacy lists are copies.
 */
#include "engine/app/layer_drawing.h"

#include <algorithm>

#include "engine/app/draw_pass.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/render/draw_self.h"
#include "engine/render/game_shaders.h"
#include "engine/render/layer_element_draw.h"
#include "engine/render/sequence_draw.h"
#include "engine/world/events.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/layer_draw_depth.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"

namespace {

constexpr int32_t kDrawEvent = 8, kDraw = 0;
// Lies below kParticleFloor, so the merge reads it as no particles left.
constexpr float kNoParticles = -1000000000.0f;
constexpr float kParticleFloor = -100000000.0f;
constexpr float kLegacyDepthCap = 11000.0f;

// These defaults keep the particle hooks non-null, so the drawing code calls them without a test.
float NoParticleDepth() { return kNoParticles; }
float NoParticleDepthBelow(float) { return kNoParticles; }
void DrawNoParticles(float) {}
void DrawNoSystem(int32_t) {}

ParticleDrawHooks g_particles{NoParticleDepth, NoParticleDepthBelow, DrawNoParticles, DrawNoSystem};
// Layers that name a shader draw through the game shader table.
void SetLayerShader(int32_t shader) { Shader_SetDirect(shader); }
// Unlike the particle hooks, these two may be null, and are tested before each call.
void (*g_setShader)(int32_t) = SetLayerShader;
void (*g_resetShader)() = Shader_Reset;

// An instance's draw event, or its default drawing when its object has none. `sequenceTest`: an
// instance that a sequence draws is left to it.
void DrawInstance(CInstance* instance, bool sequenceTest) {
    constexpr uint32_t kGone = kInstanceFlagDeleted | kInstanceFlagDeactivated;
    if (!instance || !(instance->flags & kInstanceFlagVisible) || (instance->flags & kGone)) return;
    // The layer walk passes true and the sequence element's callback passes false, so such an
    // instance is drawn through its sequence and not a second time through its own layer element.
    if (sequenceTest && (instance->flags & kInstanceFlagMadeBySequence)) return;
    if (!instance->objectResource) return;
    if (instance->objectResource->HasEvent(kDrawEvent, kDraw)) {
        Event_PerformOnInstance(instance, instance, kDrawEvent, kDraw);
        return;
    }
    Sprite_DrawInstanceDefault(instance);
}

// The elements of one layer in list order. The next element is read before an instance's draw event
// runs; an event that destroys the layer ends the walk.
void DrawElements(const int32_t view[4], CRoom* room, CLayer* layer) {
    // Kept in a local because the layer may be gone by the time the id is needed.
    const int32_t layerId = layer->id;
    for (CLayerElement* element = layer->elements.first; element;) {
        CLayerElement* const next = element->next;
        switch (element->kind) {
        case kLayerElementBackground:
            Render_DrawBackgroundElement(view, *layer, *static_cast<CLayerBackgroundElement*>(element));
            break;
        case kLayerElementInstance: {
            CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
            if (instance && (instance->flags & kInstanceFlagDeactivated)) return;
            DrawInstance(instance, true);
            // The lookup tells whether the draw event destroyed the layer. Only the pointers are
            // compared, so the old layer's memory is not read.
            if (Layer_FindById(room, layerId) != layer) return;
            break;
        }
        case kLayerElementOldTiles:
            Render_DrawTileListElement(view, *layer, *static_cast<CLayerOldTileElement*>(element));
            break;
        case kLayerElementSprite:
            Render_DrawSpriteElement(*layer, *static_cast<CLayerSpriteElement*>(element));
            break;
        case kLayerElementTilemap:
            Render_DrawTilemap(view, layer, *static_cast<CLayerTilemapElement*>(element), 0, 0, 0);
            break;
        case kLayerElementParticleSystem:
            g_particles.drawIfAutomatic(static_cast<CLayerParticleElement*>(element)->systemId);
            break;
        case kLayerElementTile:
            Render_DrawTileElement(view, *layer, *static_cast<CLayerTileElement*>(element));
            break;
        case kLayerElementSequence:
            Render_DrawSequenceElement(view, *layer, *static_cast<CLayerSequenceElement*>(element),
                                       [](CInstance* instance) { DrawInstance(instance, false); });
            break;
        default: break;
        }
        element = next;
    }
}

// A legacy background slot through its background's tiled drawing over the view.
void DrawSlot(const int32_t view[4], const RoomBackground& slot) {
    const CBackground* background = Background_Data(slot.background);
    if (!background) return;
    // The view holds left, top, right and bottom, while this call takes a position and a size: a
    // view of 100, 50, 740, 530 is passed as 100, 50, 640, 480.
    background->DrawTiled(slot.x, slot.y, slot.xscale, slot.yscale, slot.htiled, slot.vtiled,
                          static_cast<float>(view[0]), static_cast<float>(view[1]),
                          static_cast<float>(view[2] - view[0]), static_cast<float>(view[3] - view[1]),
                          static_cast<uint32_t>(slot.blend), slot.alpha);
}

// Runs twice per view: with false before the merge for the slots behind, and with true after it
// for those in front.
void DrawSlots(const int32_t view[4], const CRoom& room, bool foreground) {
    for (const RoomBackground& slot : room.backgrounds)
        if (slot.visible && slot.foreground == foreground) DrawSlot(view, slot);
}

} // namespace

void Render_SetParticleDrawHooks(const ParticleDrawHooks& hooks) {
    // A null member falls back to its default, so a partly filled struct is accepted and an empty
    // one removes the particle drawing.
    g_particles.maxDepth = hooks.maxDepth ? hooks.maxDepth : NoParticleDepth;
    g_particles.nextDepthBelow = hooks.nextDepthBelow ? hooks.nextDepthBelow : NoParticleDepthBelow;
    g_particles.drawAtDepth = hooks.drawAtDepth ? hooks.drawAtDepth : DrawNoParticles;
    g_particles.drawIfAutomatic = hooks.drawIfAutomatic ? hooks.drawIfAutomatic : DrawNoSystem;
}

void Render_SetLayerShaderHooks(void (*set)(int32_t), void (*reset)()) {
    g_setShader = set;
    g_resetShader = reset;
}

void Render_DrawLayers(const int32_t view[4]) {
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    for (CLayer* layer = room->lastLayer; layer;) {
        // The neighbour and its id are read before any script runs, since this layer may not exist
        // afterwards.
        CLayer* const lower = layer->prev;
        const int32_t lowerId = lower ? lower->id : -1;
        // A hidden layer runs no scripts or events, so the lower pointer needs no second look in
        // that case.
        if (layer->visible) {
            const int32_t id = layer->id;
            // The local copy makes the reset below match the set, even if a script destroys the
            // layer or changes its shader.
            const int32_t shader = layer->shader;
            Draw_SetDepth(Layer_DrawDepthFor(layer->depth));
            if (shader != -1 && g_setShader) g_setShader(shader);
            Render_RunLayerScript(id, layer->beginScript, kDrawEvent, kDraw);
            // The begin script may have destroyed the layer.
            if (CLayer* still = Layer_FindById(room, id); still == layer) DrawElements(view, room, layer);
            // The end script is read from the layer found now, not through the old pointer. If the
            // id is gone no end script runs, but the shader is still reset.
            if (CLayer* still = Layer_FindById(room, id)) Render_RunLayerScript(id, still->endScript, kDrawEvent, kDraw);
            if (shader != -1 && g_resetShader) g_resetShader();
            // A lower layer that the scripts or events destroyed ends the walk.
            if (lower && Layer_FindById(room, lowerId) != lower) break;
        }
        layer = lower;
    }
    // Also reached when the walk breaks off early, so what was batched up to then is still drawn.
    VertexBatch_Flush();
}

void Render_MergeLegacy(const std::vector<float>& instanceDepths, const std::vector<float>& tileDepths,
                        const std::function<void(const LegacyDrawStep&)>& draw) {
    size_t i = 0, t = 0;
    float particles = g_particles.maxDepth();
    // Each pass emits one item and moves its source on, until all three are used up. Instances at
    // 100 and 0, tiles at 100 and 50 and one particle depth of 100 come out as instance 100,
    // particles 100, tile 100, tile 50, instance 0.
    for (;;) {
        const bool haveInstance = i < instanceDepths.size();
        const bool haveTile = t < tileDepths.size();
        const bool haveParticles = particles > kParticleFloor;
        if (!haveInstance && !haveTile && !haveParticles) break;
        // The strict test against instances and the loose one against tiles settle the ties:
        // particles wait for an instance at their depth but go ahead of a tile.
        if (haveParticles && (!haveInstance || particles > instanceDepths[i]) &&
            (!haveTile || particles >= tileDepths[t])) {
            // Only the drawn depth is capped. Particles at 15000 are drawn at 11000, but ordering,
            // the search for the next depth and drawAtDepth use 15000.
            draw({LegacyDrawKind::Particles, -1, std::min(particles, kLegacyDepthCap), particles});
            const float below = g_particles.nextDepthBelow(particles);
            // A depth that does not go down would never end the merge.
            particles = below < particles ? below : kNoParticles;
        } else if (haveInstance && (!haveTile || instanceDepths[i] >= tileDepths[t])) {
            draw({LegacyDrawKind::Instance, static_cast<int32_t>(i), std::min(instanceDepths[i], kLegacyDepthCap),
                  instanceDepths[i]});
            ++i;
        } else {
            draw({LegacyDrawKind::Tile, static_cast<int32_t>(t), std::min(tileDepths[t], kLegacyDepthCap), tileDepths[t]});
            ++t;
        }
    }
}

void Render_DrawLegacyByDepth(const int32_t view[4]) {
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    // Above the cap of 11000, so the background slots get a greater depth than anything in the
    // merge.
    Draw_SetDepth(12000.0f);
    DrawSlots(view, *room, false);

    std::vector<CInstance*> instances;
    for (PLObjectBase* item : Room_ActiveSnapshot()) instances.push_back(static_cast<CInstance*>(item));
    // A stable sort keeps instances of equal depth in the order of the snapshot.
    std::stable_sort(instances.begin(), instances.end(),
                     [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    std::vector<float> instanceDepths;
    instanceDepths.reserve(instances.size());
    // The depths are taken once, before anything is drawn, so a draw event that changes an
    // instance's depth does not alter the order of this pass.
    for (const CInstance* instance : instances) instanceDepths.push_back(instance->depth);
    // Must come before the copy: the copy and tileDepths then share one order, and a step's index
    // fits both.
    Room_SortTiles(room);
    // A copy: draw events may add or remove tiles.
    const std::vector<RoomTile> tiles = room->tiles;
    std::vector<float> tileDepths;
    tileDepths.reserve(tiles.size());
    for (const RoomTile& tile : tiles) tileDepths.push_back(tile.depth);

    Render_MergeLegacy(instanceDepths, tileDepths, [&](const LegacyDrawStep& step) {
        Draw_SetDepth(step.depth);
        switch (step.kind) {
        case LegacyDrawKind::Particles: g_particles.drawAtDepth(step.itemDepth); break;
        // The index fits because instances and instanceDepths were filled in the same order and
        // neither changes during the merge.
        case LegacyDrawKind::Instance: DrawInstance(instances[static_cast<size_t>(step.index)], false); break;
        case LegacyDrawKind::Tile: Render_DrawRoomTile(view, tiles[static_cast<size_t>(step.index)]); break;
        }
    });
    VertexBatch_Flush();

    Draw_SetDepth(-12000.0f);
    DrawSlots(view, *room, true);
    // Stays set on return, so drawing that follows without setting a depth of its own gets one in
    // front of the foreground slots.
    Draw_SetDepth(-13000.0f);
}
