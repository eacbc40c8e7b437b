// The lighting built-ins' own copy of the eight lights, the ambient colour and the lighting switch.
// Script code reads the lights back from here and game shaders take their light uniforms from here;
// every change is also handed to the render-state manager's copy, which feeds the built-in shaders,
// and the switch sets GPU render state 21. Both copies live for the whole run. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int kLightCount = 8;

struct LightTable {
    float enabled[kLightCount] = {};            // 1.0 on, 0.0 off
    int32_t type[kLightCount] = {};             // 0 directional, 1 point
    float direction[kLightCount][4] = {};       // directional: (-nx, -ny, -nz, 1), n the unit direction
    float positionRange[kLightCount][4] = {};   // point: (x, y, z, range)
    float colour[kLightCount][4] = {};          // red, green, blue, alpha, each byte / 255
    uint32_t ambient = 0xFFFFFFFFu;             // as given
    bool lightingOn = false;
};

const LightTable& Lights_Table();

// Index 0-7 (others change nothing). The colour's alpha byte is forced to 255 in both copies.
void Lights_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour);
void Lights_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void Lights_Enable(int index, bool enabled);
void Lights_SetAmbient(uint32_t colour);
void Lights_SetLightingOn(bool on);

// The light's colour packed back into an engine colour: each component times 255, truncated.
uint32_t Lights_PackedColour(int index);

// What a game shader's light uniforms receive.
struct LightShaderUniforms {
    float ambientColour[4];                 // tw_AmbientColour: the ambient's four bytes / 255
    float direction[kLightCount][4];        // tw_Lights_Direction
    float colour[kLightCount][4];           // tw_Lights_Colour: each times its enabled value
    float positionRange[kLightCount][4];    // tw_Lights_PosRange
    bool lightingEnabled;                   // tw_LightingEnabled: the built-ins' switch
};
LightShaderUniforms Lights_ShaderUniforms();

// Puts the table back to its start values (nothing in a run does; tests start from here).
void Lights_ResetTable();
