/*
 * Connects the particle systems to the room and layer code through a table of function pointers.
 * Particles_InstallRoomHooks hands over the table, and the particle code then calls back into the
 * functions here to place, find and remove layer elements or to read room facts. The functions
 * look up the room at call time, so they keep no room pointer between calls and give a fallback
 * value when there is no room. The three entry points at the end simply pass frame and room steps
 * on to the particle systems.
 */
#include "engine/world/particle_rooms.h"

#include "engine/particles/particle_host.h"
#include "engine/particles/particle_simulation.h"
#include "engine/particles/particle_systems.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"

namespace {

CLayerParticleElement* NewElement(int32_t system) {
    CLayerParticleElement* element = Layer_NewParticleSystemElement();
    element->systemId = system;
    return element;
}

int32_t AddAtDepth(int32_t system, int32_t depth) {
    CRoom* room = Room_GetCurrent();
    if (!room) return -1;
    return Layer_AddElementAtDepth(room, depth, NewElement(system), false, true);
}

// Three outcomes: no such layer gives None and leaves layerDepth unwritten; a layer in a room
// other than the current one gives OtherRoom with its depth but element id -1; otherwise the
// element is added. The room check comes before NewElement, so no element is made without a layer
// to own it.
ParticleLayerPlacement AddToLayer(int32_t system, int32_t layerId, int32_t* elementId, int32_t* layerDepth) {
    *elementId = -1;
    CRoom* target = Layer_GetTargetRoom();
    CLayer* layer = target ? Layer_FindById(target, layerId) : nullptr;
    if (!layer) return ParticleLayerPlacement::None;
    *layerDepth = layer->depth;
    if (target != Room_GetCurrent()) return ParticleLayerPlacement::OtherRoom;
    *elementId = Layer_AddElement(target, layer, NewElement(system), false);
    return ParticleLayerPlacement::Placed;
}

int32_t AddToNamedLayer(int32_t system, const char* name, int32_t depth) {
    CRoom* room = Room_GetCurrent();
    if (!room) return -1;
    CLayer* layer = Layer_FindByName(room, name);
    // The depth counts only here, for a layer that has to be created; a layer found by name keeps
    // its own.
    if (!layer) layer = Layer_Create(room, depth, name);
    return Layer_AddElement(room, layer, NewElement(system), false);
}

void Remove(int32_t elementId) {
    if (CRoom* room = Room_GetCurrent()) Layer_RemoveElementById(room, elementId, true, false);
}

// The facts are written only when the result is true.
bool ElementLayer(int32_t elementId, ParticleLayerFacts* facts) {
    CRoom* room = Room_GetCurrent();
    CLayer* layer = nullptr;
    CLayerElement* element = room ? Layer_FindElement(room, elementId, &layer) : nullptr;
    if (!element || !layer) return false;
    facts->id = layer->id;
    facts->depth = layer->depth;
    facts->dynamic = layer->automatic;
    facts->name = layer->name;
    return true;
}

bool RoomSize(int32_t* width, int32_t* height) {
    const CRoom* room = Room_GetCurrent();
    if (!room) return false;
    *width = room->width;
    *height = room->height;
    return true;
}

int32_t RoomSpeed() {
    const CRoom* room = Room_GetCurrent();
    return room ? room->speed : 0;
}

int32_t MeasuredFps() { return Run_GetFps(); }

// The comma expression runs the installation during static initialisation and then yields true,
// which gives the call a variable to hang on.
[[maybe_unused]] const bool s_installed = (Particles_InstallRoomHooks(), true);

} // namespace

void Particles_InstallRoomHooks() {
    // Static, because Particle_SetRoomHooks is given the table's address, which has to stay valid
    // after this function returns.
    static const ParticleRoomHooks hooks{AddAtDepth, AddToLayer, AddToNamedLayer, Remove,
                                         ElementLayer, RoomSize, RoomSpeed, MeasuredFps};
    Particle_SetRoomHooks(&hooks);
}

void Particles_Update() { ParticleSystem_UpdateAll(); }
void Particles_LeaveRoom() { ParticleSystem_RoomEnd(); }
void Particles_EnterRoom() { ParticleSystem_RoomStart(); }
