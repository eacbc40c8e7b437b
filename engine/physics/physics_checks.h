// The checks made before each library call that the library would refuse by aborting the process.
// A failed check raises the runtime error "<condition> " (the condition as the library states it,
// then a space) once the handler is installed (debug mode: the -debug switch or options.ini's Debug
// key); before that the call is skipped quietly.
//
// Main thread only.
#pragma once

#include <cmath>

// Debug mode: failed checks raise runtime errors from now on.
void Physics_InstallAssertHandler();
// Back to skipping quietly (tests).
void Physics_RemoveAssertHandler();
bool Physics_AssertHandlerInstalled();
// Gives `condition`; when false, reports `text` as above (raising in debug mode).
bool Physics_Check(bool condition, const char* text);

// Values the library takes without harm: finite and within the room any game uses (positions,
// lengths and speeds beyond a million metres are refused).
inline constexpr float kPhysicsMaxMagnitude = 1.0e6f;
inline bool Physics_Usable(float v) { return std::isfinite(v) && std::fabs(v) <= kPhysicsMaxMagnitude; }
template <typename... T>
bool Physics_Usable(float v, T... rest) {
    return Physics_Usable(v) && Physics_Usable(rest...);
}
