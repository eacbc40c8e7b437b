// The lighting built-ins: define directional and point lights and the ambient colour, switch lights
// and lighting on and off, and read them back. They keep the light table (engine/gpu/lights.h).
// Registered by the matrix family's registrar in version-2 mode. Main thread only.
#pragma once

// Appends the eight lighting built-ins to the built-in table in their fixed order.
void Lights_RegisterFunctions();
