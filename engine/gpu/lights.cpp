/*
 * Keeps one light table whose setters also pass each change on to the render state. They store
 * first and then call the matching StateManager or GPU function, while Lights_ShaderUniforms and
 * Lights_PackedColour read the table back. A setter given an index out of range leaves both sides
 * as they were.
 */
#include "engine/gpu/lights.h"

#include <cmath>

#include "engine/gpu/colour.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/render_state.h"

namespace {

constexpr float kByteToUnit = 1.0f / 255.0f;

LightTable& Table() {
    static LightTable table;
    return table;
}

bool InRange(int index) { return index >= 0 && index < kLightCount; }

// Red is the lowest byte: 0xFF0000FF gives (1, 0, 0, 1).
void SetColour(float out[4], uint32_t colour) {
    out[0] = static_cast<float>(colour & 0xFF) * kByteToUnit;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) * kByteToUnit;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) * kByteToUnit;
    out[3] = static_cast<float>(colour >> 24) * kByteToUnit;
}

void Set4(float out[4], float a, float b, float c, float d) {
    out[0] = a, out[1] = b, out[2] = c, out[3] = d;
}

} // namespace

const LightTable& Lights_Table() { return Table(); }

// A zero direction gives a non-finite unit vector; it is stored as it comes.
void Lights_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour) {
    if (!InRange(index)) return;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float scale = 1.0f / length;
    const float nx = dx * scale, ny = dy * scale, nz = dz * scale;
    const uint32_t c = colour | 0xFF000000u;
    LightTable& t = Table();
    // The table holds the negated unit direction, while the state manager gets it with its sign
    // kept: (0, 3, 4) has length 5, is stored as (0, -0.6, -0.8, 1) and passed on as (0, 0.6,
    // 0.8).
    Set4(t.direction[index], -nx, -ny, -nz, 1.0f);
    // Cleared because Lights_ShaderUniforms copies both rows whatever the type; a former point
    // light would otherwise leave its position behind.
    Set4(t.positionRange[index], 0.0f, 0.0f, 0.0f, 0.0f);
    SetColour(t.colour[index], c);
    t.type[index] = 0;
    StateManager_DefineDirectionalLight(index, nx, ny, nz, c);
}

void Lights_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour) {
    if (!InRange(index)) return;
    const uint32_t c = colour | 0xFF000000u;
    LightTable& t = Table();
    Set4(t.direction[index], 0.0f, 0.0f, 0.0f, 0.0f);
    Set4(t.positionRange[index], x, y, z, range);
    SetColour(t.colour[index], c);
    t.type[index] = 1;
    StateManager_DefinePointLight(index, x, y, z, range, c);
}

void Lights_Enable(int index, bool enabled) {
    if (!InRange(index)) return;
    Table().enabled[index] = enabled ? 1.0f : 0.0f;
    StateManager_EnableLight(index, enabled ? 1 : 0);
}

void Lights_SetAmbient(uint32_t colour) {
    Table().ambient = colour;
    StateManager_SetAmbientColour(colour);
}

void Lights_SetLightingOn(bool on) {
    Table().lightingOn = on;
    GPU_SetLightingEnable(on ? 1 : 0);
}

uint32_t Lights_PackedColour(int index) {
    if (!InRange(index)) return 0;
    const float* c = Table().colour[index];
    return Colour_UnitToByte(c[0]) | Colour_UnitToByte(c[1]) << 8 | Colour_UnitToByte(c[2]) << 16 |
           Colour_UnitToByte(c[3]) << 24;
}

LightShaderUniforms Lights_ShaderUniforms() {
    const LightTable& t = Table();
    LightShaderUniforms u{};
    SetColour(u.ambientColour, t.ambient);
    for (int i = 0; i < kLightCount; ++i) {
        for (int k = 0; k < 4; ++k) {
            u.direction[i][k] = t.direction[i][k];
            // Multiplying by 0 or 1 turns a light that is off black, so the uniforms need no
            // enabled flag per light.
            u.colour[i][k] = t.colour[i][k] * t.enabled[i];
            u.positionRange[i][k] = t.positionRange[i][k];
        }
    }
    u.lightingEnabled = t.lightingOn;
    return u;
}

// Only the table goes back; the state manager's lights and the GPU lighting switch are not
// touched.
void Lights_ResetTable() { Table() = LightTable{}; }
