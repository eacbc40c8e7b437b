// The subsystems that the frame loop's phases call but that are not built yet, in one place and in
// phase order. Each does nothing (or reports the neutral result) until its subsystem fills it in.
//
// Main thread only.
#pragma once

#include <cstdint>

void Audio_Tick();                     // audio engine: once per iteration
void Graphics_FlushState();            // graphics back end: before the saved-game load queue
void Game_ProcessLoadQueue();          // saved games
void IO_Update();                      // input devices
void Platform_PumpEvents();            // platform services
void Sequences_DispatchStepEvents(int32_t subtype); // sequences: their step members
void Network_Update();                 // networking
void Run_TimelineEvents();             // timelines
void Run_KeyboardEvents();             // input devices: keyboard, key press, key release events
void Joystick_Poll();                  // input devices
void Run_MouseEvents();                // input devices: mouse events
void Sequences_Advance();              // sequences: advance and their moment messages
void Sprite_DeliverBroadcasts();       // sequences: broadcast messages of sprite animations
bool Physics_StepWorld();              // physics: true when the room has a world that stepped
void Run_CollisionEvents();            // collision tree
void Particles_Update();               // particle system
void Render_DrawFrame();               // render pipeline: the draw pass (draw events included)
void VirtualKeys_Draw();               // input devices: on-screen virtual keys
void Debugger_Update();                // debugger link
