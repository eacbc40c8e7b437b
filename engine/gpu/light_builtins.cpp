/*
 * Connects the script's lighting functions to the light table: the handlers convert their
 * arguments and pass them to a Lights_ call, or turn table values into the result. A light index
 * out of range raises a script error here, ahead of any change to the table.
 * Lights_RegisterFunctions enters the handlers in the built-in table. Defining a light does not
 * switch it on; that takes draw_light_enable.
 */
#include "engine/gpu/light_builtins.h"

#include <cstdint>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/gpu/lights.h"

namespace {

bool ValidIndex(int32_t index) { return index >= 0 && index < kLightCount; }

// Argument 0 as a light index; raises when it names no light.
int32_t IndexArgument(const RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    if (!ValidIndex(index)) Error_Runtime("Light index out of range - must be between 0 and 7 (inclusive)");
    return index;
}

float ArgFloat(const RValue* args, int index) { return static_cast<float>(Arg_GetReal(args, index)); }

// The cast keeps the 32 bits as they are, so -1 becomes 0xFFFFFFFF.
uint32_t ColourArgument(const RValue* args, int index) { return static_cast<uint32_t>(Arg_GetInt32(args, index)); }

void F_DefineAmbient(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Lights_SetAmbient(ColourArgument(args, 0));
}

void F_DefineDirection(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t index = IndexArgument(args);
    const float dx = ArgFloat(args, 1);
    const float dy = ArgFloat(args, 2);
    const float dz = ArgFloat(args, 3);
    Lights_DefineDirection(index, dx, dy, dz, ColourArgument(args, 4));
}

void F_DefinePoint(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t index = IndexArgument(args);
    const float x = ArgFloat(args, 1);
    const float y = ArgFloat(args, 2);
    const float z = ArgFloat(args, 3);
    const float range = ArgFloat(args, 4);
    Lights_DefinePoint(index, x, y, z, range, ColourArgument(args, 5));
}

void F_Enable(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t index = IndexArgument(args);
    Lights_Enable(index, Arg_GetBool(args, 1));
}

void F_SetLighting(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Lights_SetLightingOn(Arg_GetBool(args, 0));
}

void F_GetAmbient(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // A double holds any 32-bit value exactly, and the unsigned value goes in: the start value
    // 0xFFFFFFFF reads back as 4294967295, not -1.
    RValue_SetReal(&result, static_cast<double>(Lights_Table().ambient));
}

// [enabled, type, x, y, z, w, colour]: (x, y, z, w) is the position and range of a point light, the
// stored (negated) direction and 1 of a directional one.
void F_Get(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc != 1) Error_Runtime("draw_light_get() - wrong number of arguments - should take light index");
    // Checked here and not through IndexArgument so that the message names the function; the table
    // is indexed directly below, so the check must come first.
    const int32_t index = Arg_GetInt32(args, 0);
    if (!ValidIndex(index)) Error_Runtime("draw_light_get() - light index out of range");
    const LightTable& t = Lights_Table();
    // Picks the row that the light's type uses. A point light at (10, 20, 5) with range 100 that
    // is switched off gives 0, 1, 10, 20, 5, 100 and its colour.
    const float* v = t.type[index] != 0 ? t.positionRange[index] : t.direction[index];
    const double values[7] = {t.enabled[index], static_cast<double>(t.type[index]), v[0], v[1], v[2], v[3],
                              static_cast<double>(Lights_PackedColour(index))};
    Array_SetRealsResult(result, values, 7);
}

void F_GetLighting(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, Lights_Table().lightingOn ? 1.0 : 0.0);
}

} // namespace

void Lights_RegisterFunctions() {
    // The last number is the argument count and must cover the highest index the handler reads:
    // F_DefinePoint reads 0 to 5, hence 6.
    Code_Function_Add("draw_light_define_ambient", F_DefineAmbient, 1);
    Code_Function_Add("draw_light_define_direction", F_DefineDirection, 5);
    Code_Function_Add("draw_light_define_point", F_DefinePoint, 6);
    Code_Function_Add("draw_light_enable", F_Enable, 2);
    Code_Function_Add("draw_set_lighting", F_SetLighting, 1);
    Code_Function_Add("draw_light_get_ambient", F_GetAmbient, 0);
    Code_Function_Add("draw_light_get", F_Get, 1);
    Code_Function_Add("draw_get_lighting", F_GetLighting, 0);
}
