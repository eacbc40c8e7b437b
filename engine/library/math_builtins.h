// Math and random built-ins: rounding, powers and logarithms, trigonometry in radians and degrees,
// angles and vectors, interpolation, statistics over argument lists, and the random-number built-ins
// over the engine's one generator (engine/base/random.h).
//
// Results are reals unless said otherwise. Single-precision built-ins (cos, point_direction,
// point_distance, lengthdir_x/y, the normalised dot products, angle_difference) read their arguments
// as floats, compute in single precision and widen the result. Trigonometric results r with
// |r| < MathEpsilon (engine/core/value_compare.h) snap to 0.
//
// Errors: "Cannot apply sqrt to negative number." (sqrt of a negative number or NaN),
// "Error in function arcsin()." / "Error in function arccos()." (argument outside [-1 - e, 1 + e] or
// NaN, e = MathEpsilon; arguments within the tolerance are clamped to [-1, 1]).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/code/builtin_table.h"

struct RValue;
class PLObjectBase;

// The math family registers in two runs among the other built-ins of its registrar; each run adds its
// names in a fixed order (the function ids depend on it):
//   Math_RegisterNumberFunctions: random 1, random_range 2, irandom 1, irandom_range 2,
//     random_set_seed 1, random_get_seed 0, randomize 0, randomise 0, abs 1, round 1, floor 1, ceil 1,
//     sign 1, frac 1, sqrt 1, sqr 1, exp 1, ln 1, log2 1, log10 1, sin 1, cos 1, tan 1, arcsin 1,
//     arccos 1, arctan 1, arctan2 2, dsin 1, dcos 1, dtan 1, darcsin 1, darccos 1, darctan 1,
//     darctan2 2, degtorad 1, radtodeg 1, power 2, logn 2, min -1, max -1, mean -1, median -1,
//     choose -1, clamp 3, lerp 3
//   Math_RegisterVectorFunctions: point_distance 4, point_direction 4, lengthdir_x 2, lengthdir_y 2,
//     point_distance_3d 6, dot_product 4, dot_product_normalised 4, dot_product_normalized 4,
//     dot_product_3d 6, dot_product_3d_normalised 6, dot_product_3d_normalized 6, math_set_epsilon 1,
//     math_get_epsilon 0, angle_difference 1 (two arguments are read)
void Math_RegisterNumberFunctions();
void Math_RegisterVectorFunctions();

// Registers the math family with the built-in table at start-up, once: the type tests and method
// built-ins, the array built-ins, the number run, real and bool, string, int64 and ptr, the string
// built-ins, the vector run, and the weak-reference built-ins, in that order (engine/library/
// math_registration.cpp lists it; the function ids follow from it).
void Math_RegisterFunctions();

// A quick form of a built-in, for a machine's dispatch loop: what the built-in's body does with these
// arguments, read in place and never changed, for the calls it takes (arguments that are all reals,
// as many as the built-in declares), the real result written into `result` (undefined on entry).
// False, having done nothing, for every other call, which the body then makes. It raises no error.
using MathQuickForm = bool (*)(PLObjectBase* self, int argc, const RValue* args, RValue& result);
// The quick form of the body of abs, floor, ceil, sign, sin, cos, tan or clamp; null for any other.
MathQuickForm Math_QuickFormOf(BuiltinFunctionPtr body);

// max and min over an array of argument pointers: real 0 for no arguments; otherwise a copy of the
// argument with the largest (smallest) value read as a real. The first of equal values wins and a NaN
// never replaces the result; the copy keeps the argument's kind (a numeric string stays a string).
// The result is initialised; its old contents are released.
RValue& Value_Max(RValue& result, int argc, RValue** args);
RValue& Value_Min(RValue& result, int argc, RValue** args);

// x * pi / 180.
double Math_DegToRad(double x);

// Direction in degrees from (x1, y1) to (x2, y2), counter-clockwise with y growing downwards, in
// [0, 360); 0 for two equal points. Single precision.
float Point_Direction(float x1, float y1, float x2, float y2);
