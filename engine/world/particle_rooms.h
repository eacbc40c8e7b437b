// The particle systems in the rooms: the layer elements (kind 6) that place systems on the current
// room's layers, the room facts the effects read, and the particle steps of the frame and of room
// changes. Linking this file installs the room hooks of the particle systems
// (engine/particles/particle_host.h).
//
// Main thread only.
#pragma once

// The frame's particle step: every system with automatic update.
void Particles_Update();
// Room end, after the room-end events: systems leave the room's layers (the non-persistent ones are
// destroyed in version-2 mode).
void Particles_LeaveRoom();
// Room start, after the room's layers are built: systems go onto the new room's layers.
void Particles_EnterRoom();
// Installs the room hooks (linking this file does it too).
void Particles_InstallRoomHooks();
