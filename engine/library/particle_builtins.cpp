/*
 * Binds script-visible names to the engine's particle operations through static tables of name,
 * function pointer and argument count. The functions are small captureless lambdas that read their
 * arguments by position, call one operation and, where there is something to report, store a
 * number in the result. InitParticleFunctions walks the tables at start-up and appends their rows
 * to the built-in table. A built-in's function id is its position there, so the order of the rows
 * and of the tables is part of the contract: a row inserted in the middle shifts the ids of those
 * after it.
 */
#include "engine/library/particle_builtins.h"

#include <cstdint>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/rvalue.h"
#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_effects.h"
#include "engine/particles/particle_simulation.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"
#include "engine/world/layer.h"

namespace {

int32_t I(const RValue* a, int k) { return Arg_GetInt32(a, k); }
// Same reader as I, with the bits reinterpreted as unsigned for colours and colour components; an
// argument of -1 arrives as 0xFFFFFFFF.
uint32_t C(const RValue* a, int k) { return static_cast<uint32_t>(Arg_GetInt32(a, k)); }
float R(const RValue* a, int k) { return Arg_GetFloat(a, k); }
double D(const RValue* a, int k) { return Arg_GetReal(a, k); }
bool B(const RValue* a, int k) { return Arg_GetBool(a, k); }
void Result(RValue& r, double v) { RValue_SetReal(&r, v); }

// The macro is variadic so that commas inside a body survive preprocessing. The unary plus turns
// the captureless lambda into a plain function pointer, which is what Entry stores; a body that
// captured anything would not compile. Bodies can use r, argc and a, and the void casts silence
// warnings where they do not.
#define BUILTIN(...) +[](RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* a) { (void)r, (void)argc, (void)a; __VA_ARGS__; }

// A layer argument of the layer functions' target room: a name when it is a string, else an id.
CLayer* LayerArgument(RValue* args, int index) {
    CRoom* room = Layer_GetTargetRoom();
    // Without a target room no lookup is tried; callers see the same null as for a layer that is
    // not found.
    if (!room) return nullptr;
    if (args[index].Kind() == VALUE_STRING) return Layer_FindByName(room, Arg_GetString(args, index));
    return Layer_FindById(room, Arg_GetInt32(args, index));
}

// One row for Code_Function_Add. Nothing ties argumentCount to the indices the lambda reads, so
// both must be changed together: a body reading a[4] needs a count of at least 5.
struct Entry {
    const char* name;
    BuiltinFunctionPtr function;
    int32_t argumentCount;
};

// The colour functions are named constants because two rows use them, one for the "color" and one
// for the "colour" spelling. Both names therefore run the same body and cannot drift apart.
const BuiltinFunctionPtr kColourMix = BUILTIN(ParticleType_SetColourMix(I(a, 0), C(a, 1), C(a, 2)));
const BuiltinFunctionPtr kColourRGB =
    BUILTIN(ParticleType_SetColourRGB(I(a, 0), C(a, 1), C(a, 2), C(a, 3), C(a, 4), C(a, 5), C(a, 6)));
const BuiltinFunctionPtr kColourHSV =
    BUILTIN(ParticleType_SetColourHSV(I(a, 0), C(a, 1), C(a, 2), C(a, 3), C(a, 4), C(a, 5), C(a, 6)));
const BuiltinFunctionPtr kColour1 = BUILTIN(ParticleType_SetColour1(I(a, 0), C(a, 1)));
const BuiltinFunctionPtr kColour2 = BUILTIN(ParticleType_SetColour2(I(a, 0), C(a, 1), C(a, 2)));
const BuiltinFunctionPtr kColour3 = BUILTIN(ParticleType_SetColour3(I(a, 0), C(a, 1), C(a, 2), C(a, 3)));
// Shared by both spellings as well, but registered from the particle table further down.
const BuiltinFunctionPtr kCreateColour =
    BUILTIN(ParticleSystem_CreateParticlesColour(I(a, 0), R(a, 1), R(a, 2), I(a, 3), C(a, 4), I(a, 5)));

const Entry kTypes[] = {
    {"part_type_create", BUILTIN(Result(r, ParticleType_Create())), 0},
    {"part_type_destroy", BUILTIN(ParticleType_Destroy(I(a, 0))), 1},
    {"part_type_exists", BUILTIN(Result(r, ParticleType_Exists(I(a, 0)) ? 1 : 0)), 1},
    {"part_type_clear", BUILTIN(ParticleType_Clear(I(a, 0))), 1},
    {"part_type_shape", BUILTIN(ParticleType_SetShape(I(a, 0), I(a, 1))), 2},
    {"part_type_sprite", BUILTIN(ParticleType_SetSprite(I(a, 0), I(a, 1), B(a, 2), B(a, 3), B(a, 4))), 5},
    {"part_type_size", BUILTIN(ParticleType_SetSize(I(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4))), 5},
    {"part_type_scale", BUILTIN(ParticleType_SetScale(I(a, 0), R(a, 1), R(a, 2))), 3},
    {"part_type_life", BUILTIN(ParticleType_SetLife(I(a, 0), I(a, 1), I(a, 2))), 3},
    {"part_type_step", BUILTIN(ParticleType_SetStep(I(a, 0), I(a, 1), I(a, 2))), 3},
    {"part_type_death", BUILTIN(ParticleType_SetDeath(I(a, 0), I(a, 1), I(a, 2))), 3},
    {"part_type_speed", BUILTIN(ParticleType_SetSpeed(I(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4))), 5},
    {"part_type_direction", BUILTIN(ParticleType_SetDirection(I(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4))), 5},
    {"part_type_orientation",
     BUILTIN(ParticleType_SetOrientation(I(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), B(a, 5))), 6},
    {"part_type_gravity", BUILTIN(ParticleType_SetGravity(I(a, 0), R(a, 1), R(a, 2))), 3},
    {"part_type_color_mix", kColourMix, 3},
    {"part_type_color_rgb", kColourRGB, 7},
    {"part_type_color_hsv", kColourHSV, 7},
    {"part_type_color1", kColour1, 2},
    {"part_type_color2", kColour2, 3},
    {"part_type_color3", kColour3, 4},
    {"part_type_colour_mix", kColourMix, 3},
    {"part_type_colour_rgb", kColourRGB, 7},
    {"part_type_colour_hsv", kColourHSV, 7},
    {"part_type_colour1", kColour1, 2},
    {"part_type_colour2", kColour2, 3},
    {"part_type_colour3", kColour3, 4},
    {"part_type_alpha1", BUILTIN(ParticleType_SetAlpha1(I(a, 0), R(a, 1))), 2},
    {"part_type_alpha2", BUILTIN(ParticleType_SetAlpha2(I(a, 0), R(a, 1), R(a, 2))), 3},
    {"part_type_alpha3", BUILTIN(ParticleType_SetAlpha3(I(a, 0), R(a, 1), R(a, 2), R(a, 3))), 4},
    {"part_type_blend", BUILTIN(ParticleType_SetBlend(I(a, 0), B(a, 1))), 2},
};

// The plain create passes -1 in the place where part_system_create_layer passes a layer id, and
// true for persistence, which the layer form lets the script choose.
const Entry kSystems[] = {
    {"part_system_create", BUILTIN(Result(r, ParticleSystem_Create(-1, true))), 0},
    {"part_system_destroy", BUILTIN(ParticleSystem_Destroy(I(a, 0))), 1},
    {"part_system_exists", BUILTIN(Result(r, ParticleSystem_Exists(I(a, 0)) ? 1 : 0)), 1},
    {"part_system_clear", BUILTIN(ParticleSystem_Clear(I(a, 0), true)), 1},
    {"part_system_draw_order", BUILTIN(ParticleSystem_SetDrawOrder(I(a, 0), B(a, 1))), 2},
    {"part_system_depth", BUILTIN(ParticleSystem_SetDepth(I(a, 0), R(a, 1))), 2},
    {"part_system_position", BUILTIN(ParticleSystem_SetPosition(I(a, 0), R(a, 1), R(a, 2))), 3},
    {"part_system_automatic_update", BUILTIN(ParticleSystem_SetAutomaticUpdate(I(a, 0), B(a, 1))), 2},
    {"part_system_automatic_draw", BUILTIN(ParticleSystem_SetAutomaticDraw(I(a, 0), B(a, 1))), 2},
    {"part_system_update", BUILTIN(ParticleSystem_Update(I(a, 0))), 1},
    {"part_system_drawit", BUILTIN(ParticleSystem_Draw(I(a, 0))), 1},
};

// The persistence argument of part_system_create_layer is guarded by argc, so leaving it out means
// false. An unresolved layer creates no system and gives -1.
const Entry kLayerForms[] = {
    {"part_system_create_layer", BUILTIN({
         CLayer* layer = LayerArgument(a, 0);
         const bool persistent = argc > 1 && B(a, 1);
         Result(r, layer ? ParticleSystem_Create(layer->id, persistent) : -1);
     }),
     2},
    {"part_system_get_layer", BUILTIN(Result(r, ParticleSystem_GetLayer(I(a, 0)))), 1},
    {"part_system_layer", BUILTIN({
         Result(r, -1);
         const int32_t system = I(a, 0);
         // A layer that is not found leaves the system where it is.
         if (const CLayer* layer = LayerArgument(a, 1)) ParticleSystem_SetLayer(system, layer->id);
     }),
     2},
};

// The two effect_create rows differ in their first flag alone, true for below and false for above.
// They read arguments 1 and 2 as doubles, whereas the particle rows read theirs as floats.
const Entry kParticlesEmittersEffects[] = {
    {"part_particles_create", BUILTIN(ParticleSystem_CreateParticles(I(a, 0), R(a, 1), R(a, 2), I(a, 3), I(a, 4))), 5},
    {"part_particles_create_color", kCreateColour, 6},
    {"part_particles_create_colour", kCreateColour, 6},
    {"part_particles_clear", BUILTIN(ParticleSystem_ClearParticles(I(a, 0))), 1},
    {"part_particles_count", BUILTIN(Result(r, ParticleSystem_ParticleCount(I(a, 0)))), 1},
    {"part_emitter_create", BUILTIN(Result(r, ParticleEmitter_Create(I(a, 0)))), 1},
    {"part_emitter_destroy", BUILTIN(ParticleEmitter_Destroy(I(a, 0), I(a, 1))), 2},
    {"part_emitter_destroy_all", BUILTIN(ParticleEmitter_DestroyAll(I(a, 0))), 1},
    {"part_emitter_exists", BUILTIN(Result(r, ParticleEmitter_Exists(I(a, 0), I(a, 1)) ? 1 : 0)), 2},
    {"part_emitter_clear", BUILTIN(ParticleEmitter_Clear(I(a, 0), I(a, 1))), 2},
    {"part_emitter_region",
     BUILTIN(ParticleEmitter_SetRegion(I(a, 0), I(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), I(a, 6), I(a, 7))), 8},
    {"part_emitter_burst", BUILTIN(ParticleEmitter_Burst(I(a, 0), I(a, 1), I(a, 2), I(a, 3))), 4},
    {"part_emitter_stream", BUILTIN(ParticleEmitter_SetStream(I(a, 0), I(a, 1), I(a, 2), I(a, 3))), 4},
    {"effect_create_below", BUILTIN(Effect_Create(true, I(a, 0), D(a, 1), D(a, 2), I(a, 3), C(a, 4))), 5},
    {"effect_create_above", BUILTIN(Effect_Create(false, I(a, 0), D(a, 1), D(a, 2), I(a, 3), C(a, 4))), 5},
    {"effect_clear", BUILTIN(Effect_ClearAll()), 0},
};

#undef BUILTIN

// The array length is deduced from the table, so adding a row needs no count to be updated here.
template <size_t N>
void Add(const Entry (&entries)[N]) {
    for (const Entry& e : entries) Code_Function_Add(e.name, e.function, e.argumentCount);
}

} // namespace

void InitParticleFunctions() {
    Add(kTypes);
    Add(kSystems);
    // The layer rows go in the middle, so they move the particle, emitter and effect rows up by
    // three: part_particles_create is row 42 of the family (counting from 0, after 31 type and 11
    // system rows) without them and row 45 with them. The mode is read at this moment, so the game
    // header must be known before this call.
    if (GameHeader_IsVersionTwoMode()) Add(kLayerForms);
    Add(kParticlesEmittersEffects);
}
