// The platform's named constants, registered after the engine's own: operating systems, devices,
// browsers, the social and achievement services, asset kinds and data-structure kinds, all reals.
// os_psp is registered only outside version-2 mode and the on-screen keyboard constants (kbv_*) only
// in it; the mode is the game data header's, as known when the constants are registered.
//
// Main thread only.
#pragma once

void Code_Constant_RegisterPlatform();
