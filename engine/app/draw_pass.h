// The draw pass: turns the current room into one frame.
//
// The frame loop runs Render_DrawFrame as its draw step. The pass keeps the application surface (an
// off-screen surface the room is drawn into and then copied onto the frame), runs the instances' draw
// events in a fixed order (pre-draw, draw begin, draw, draw end, post-draw, GUI begin, GUI, GUI end),
// walks the room's views or the whole room, draws the GUI events in window space and, last, the cursor
// sprite (cursor_sprite) at the mouse's window position.
//
// The pass's "back buffer" is the frame texture, the target each frame opens with; presentation
// (engine/gpu/frame_present.h) draws it onto the window.
//
// Main thread only.
#pragma once

#include <cstdint>

// The application surface. Whether it is on and drawn automatically is kept with the window's
// sources (appSurfaceEnabled, appSurfaceAutoDraw), its size with the GUI settings (g_AppSurfaceSize)
// and its id and pending size with the surfaces (Surface_GetApplicationSurface); the pass keeps the rest.
struct AppSurfaceState {
    bool enabledLastFrame = true;                // whether it was on when the frame started
    int32_t createdWidth = 0, createdHeight = 0; // the size it had when the pass last made it
};
AppSurfaceState& Render_AppSurface();

struct FrameDrawState {
    int32_t viewRect[4] = {0, 0, 0, 0}; // left, top, right, bottom of what is drawn (room or GUI units)
    int32_t viewIndex = 0;              // view_current
    float portScaleX = 1.0f, portScaleY = 1.0f;
    bool viewSurfacePushed = false;
};
FrameDrawState& Render_FrameState();

// The frame: application surface, pre-draw, views (or the whole room), post-draw, the copy onto the
// frame, the GUI events.
void Render_DrawFrame();
// One view rectangle: its clear, draw begin, the room's layers or legacy depth bands (draw), draw end.
void Render_DrawView(const int32_t rect[4]);
// Runs one draw-event subtype (type 8) for every drawable instance that has it, with the layers' draw
// depths, shaders and scripts.
void Render_PerformDrawEvent(const int32_t rect[4], int32_t type, int32_t subtype);
// The same without depths; with clearFirst the target is cleared with the window colour just before
// the first instance that gets the event. True when it cleared.
bool Render_PerformPreOrPostDraw(const int32_t rect[4], int32_t type, int32_t subtype, bool clearFirst);
// A layer's begin or end script (a method value or a script index; -1 none), with event_object,
// event_type and event_number set for the call.
struct RValue;
void Render_RunLayerScript(int32_t layerId, const RValue& script, int32_t eventType, int32_t eventNumber);
// The application surface onto the current target over (x, y, width, height): stretched, or with
// keepAspect fitted and centred.
void Render_BlitApplicationSurface(int32_t id, float x, float y, float width, float height, bool keepAspect,
                                   bool overrideStates);

// Where a surface of sw x sh lands in a target rectangle (x, y, width, height) with keep-aspect.
struct BlitRect {
    float x, y, width, height;
};
BlitRect Render_KeepAspectRect(int32_t sw, int32_t sh, float x, float y, float width, float height);

// Start-up: the caption labels and run status, the draw-pass state, and the draw pass installed as
// the frame loop's draw step.
void Caption_InitLabels();
// Back to the start state (the end of a launch, tests): the application surface freed and forgotten
// (its size unset, on and drawn automatically, no resize pending), the frame state cleared.
void Render_ResetDrawState();
