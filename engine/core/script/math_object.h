// The Math object of the object runtime: a plain object (class "Math", prototype the Object
// prototype) held by the global object as "Math", with the standard constants and functions.
//
// Every function converts its arguments with ToNumber (a failure raises the TypeError "NoMessage")
// and gives NaN when it has too few. `round` rounds half to even to a 32-bit integer (0 outside that
// range and for NaN and the infinities); `max` and `min` give NaN as soon as one argument is NaN and
// start from -infinity and +infinity; `random` draws from the engine's generator in [0, 32767); `pow`
// applies the standard's special cases before the C library's pow.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Makes the Math object and defines it on the global object.
void JS_InitMathObject();

// pow(base, exponent) with the standard's special cases.
double JS_MathPow(double base, double exponent);
// round: half to even, as a 32-bit integer; 0 for NaN, the infinities and values beyond int32.
double JS_MathRound(double x);
