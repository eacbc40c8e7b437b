/*
 * Collects render settings, lights and matrices in a single shared manager and passes the changed
 * groups to the back end. Setters only store a value and raise a dirty flag. StateManager_Apply
 * then translates the flagged groups through the description functions, which map out-of-range
 * numbers to defaults, and uploads shader constants through UploadBuffers when asked. Flags are
 * dropped only once their group has been sent, so changes made without a device or during draws
 * without buffers wait for a later call.
 */
#include "engine/gpu/render_state.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace {

// The position array holds the direction when type is 0 and the point when type is 1, so one slot
// serves either kind of light. Only the first light starts with a nonzero colour.
struct Lights {
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float colour[8][4] = {{1.0f, 0.0f, 0.0f, 0.0f}};
    int32_t type[8] = {};
    float position[8][3] = {};
    float range[8] = {};
    uint8_t enabled[8] = {};
};

// The flags start full, so the first Apply that finds a device sends the blend, depth-stencil,
// raster and sampler groups even if no setter has run. The saved block starts with the same
// defaults as the current one.
struct Manager {
    uint32_t flags = kStateAll;
    RenderStateBlock block;
    RenderStateBlock saved;
    // Must equal block.lighting; the places that write the one also write the other.
    bool lightingShadow = true;
    bool versionTwo = false;
    bool stageBound[8] = {};
    Lights lights;
    float world[16], view[16], projection[16];
    Manager() {
        // Indices 0, 5, 10 and 15 are the diagonal, so the three matrices start as identity.
        for (float* m : {world, view, projection})
            for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
};

// The function-local static is built on first use, so setters called during another file's static
// initialisation still find a constructed manager.
Manager& M() {
    static Manager manager;
    return manager;
}

float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

// out = a * b for row-major 4 x 4 matrices.
void Multiply(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
}

// Takes the flags from Apply rather than reading the manager's, and does not clear them; Apply
// settles them after the sends.
void UploadBuffers(GpuBackend& backend, uint32_t flags) {
    Manager& m = M();
    const RenderStateBlock& b = m.block;
    if (flags & kStateMatrices) {
        float matrices[48];
        std::memcpy(matrices, m.world, sizeof m.world);
        // The block holds world, world x view and world x view x projection, 16 floats apiece. The
        // third product reads the second from the same array, so these two lines must keep their
        // order.
        Multiply(m.world, m.view, matrices + 16);
        Multiply(matrices + 16, m.projection, matrices + 32);
        backend.UploadConstants(GpuConstants::VertexMatrices, matrices, sizeof matrices);
    }
    if (flags & kStateFogLighting) {
        const float range = b.fogEnd - b.fogStart;
        // The scale is the reciprocal of the fog distance: start 100 and end 300 give 1 / 200 =
        // 0.005. An empty or reversed range uses 1, which avoids dividing by zero.
        const FogLightingConstants c{b.lighting ? 1 : 0, b.fog ? 1 : 0, b.fogStart, range > 0.0f ? 1.0f / range : 1.0f};
        backend.UploadConstants(GpuConstants::VertexFogLighting, &c, sizeof c);
    }
    if (flags & kStateLights) {
        const Lights& l = m.lights;
        const LightEntry filler{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        LightConstants c;
        std::memcpy(c.ambient, l.ambient, sizeof c.ambient);
        for (int i = 0; i < 8; ++i) {
            // Both arrays get the filler before the enabled test, so a disabled light, and the
            // unused entry of the other type, never carry uninitialised values to the shader.
            c.directional[i] = c.point[i] = filler;
            if (!l.enabled[i]) continue;
            LightEntry& e = l.type[i] == 0 ? c.directional[i] : c.point[i];
            e = {l.position[i][0], l.position[i][1], l.position[i][2], l.range[i],
                 l.colour[i][0],   l.colour[i][1],   l.colour[i][2],   l.colour[i][3]};
        }
        backend.UploadConstants(GpuConstants::VertexLights, &c, sizeof c);
    }
    if (flags & kStatePixelConstants) {
        const uint32_t c = static_cast<uint32_t>(b.fogColour);
        // The fog colour has red in its low byte, so 0x0000FF becomes red 1, green 0, blue 0. The
        // alpha reference is scaled the same way, 51 becoming 0.2.
        const PixelConstants p{b.fog ? 1 : 0,
                               (c & 0xFF) / 255.0f,
                               ((c >> 8) & 0xFF) / 255.0f,
                               ((c >> 16) & 0xFF) / 255.0f,
                               b.alphaTest ? 1 : 0,
                               b.alphaRef / 255.0f,
                               {0, 0}};
        backend.UploadConstants(GpuConstants::PixelFogAlpha, &p, sizeof p);
    }
}

void SetLightColour(float out[4], uint32_t colour) {
    out[0] = (colour & 0xFF) / 255.0f;
    out[1] = ((colour >> 8) & 0xFF) / 255.0f;
    out[2] = ((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

} // namespace

// Defining a light does not enable it; the slot is uploaded as filler until
// StateManager_EnableLight turns it on. The direction is stored as given, without normalising.
void StateManager_DefineDirectionalLight(int index, float dx, float dy, float dz, uint32_t colour) {
    if (index < 0 || index > 7) return;
    Manager& m = M();
    SetLightColour(m.lights.colour[index], colour);
    m.lights.type[index] = 0;
    m.lights.position[index][0] = dx, m.lights.position[index][1] = dy, m.lights.position[index][2] = dz;
    m.flags |= kStateLights;
}

// Redefining a slot as a point light changes its type, which moves its entry from the directional
// array to the point array at the next upload.
void StateManager_DefinePointLight(int index, float x, float y, float z, float range, uint32_t colour) {
    if (index < 0 || index > 7) return;
    Manager& m = M();
    SetLightColour(m.lights.colour[index], colour);
    m.lights.type[index] = 1;
    m.lights.position[index][0] = x, m.lights.position[index][1] = y, m.lights.position[index][2] = z;
    m.lights.range[index] = range;
    m.flags |= kStateLights;
}

void StateManager_EnableLight(int index, uint8_t enabled) {
    if (index < 0 || index > 7) return;
    M().lights.enabled[index] = enabled;
    M().flags |= kStateLights;
}

void StateManager_SetAmbientColour(uint32_t colour) {
    SetLightColour(M().lights.ambient, colour);
    M().flags |= kStateLights;
}

// The values 2 to 11, 14 and 15 pass unchanged; others, such as 0, 12 or 13, become 1.
int StateManager_ColourFactor(int v) { return (v >= 2 && v <= 11) || v == 14 || v == 15 ? v : 1; }

// Folds the colour factors onto their alpha counterparts, since the alpha channel takes a narrower
// set: 3 becomes 5, 4 becomes 6, 9 becomes 7 and 10 becomes 8. Unlisted values become 1.
int StateManager_AlphaFactor(int v) {
    switch (v) {
    case 2: return 2;
    case 3:
    case 5: return 5;
    case 4:
    case 6: return 6;
    case 7:
    case 9: return 7;
    case 8:
    case 10: return 8;
    case 11:
    case 14:
    case 15: return v;
    default: return 1;
    }
}

// Values outside 1 to 7 become 8, so 0 and negative numbers are accepted too.
int StateManager_Comparison(int v) { return v >= 1 && v <= 7 ? v : 8; }
int StateManager_StencilOp(int v) { return v >= 2 && v <= 8 ? v : 1; }

GpuBlendDesc StateManager_BlendDesc(const RenderStateBlock& b) {
    GpuBlendDesc d;
    d.enable = b.blend;
    d.srcColour = StateManager_ColourFactor(b.srcColour);
    d.dstColour = StateManager_ColourFactor(b.dstColour);
    d.srcAlpha = StateManager_AlphaFactor(b.srcAlpha);
    d.dstAlpha = StateManager_AlphaFactor(b.dstAlpha);
    // Only the low four bits count: 0x1F is sent as 15.
    d.writeMask = static_cast<uint32_t>(b.colourWriteMask) & 15;
    return d;
}

GpuDepthStencilDesc StateManager_DepthStencilDesc(const RenderStateBlock& b) {
    GpuDepthStencilDesc d;
    d.depthEnable = b.depthTest;
    d.depthWrite = b.depthWrite;
    d.depthFunc = StateManager_Comparison(b.depthFunc);
    d.stencilEnable = b.stencil;
    // The block's default of -1 has all bits set and so becomes the full mask 0xFF.
    d.readMask = static_cast<uint32_t>(b.stencilReadMask) & 0xFF;
    d.writeMask = static_cast<uint32_t>(b.stencilWriteMask) & 0xFF;
    d.failOp = StateManager_StencilOp(b.stencilFail);
    d.depthFailOp = StateManager_StencilOp(b.stencilDepthFail);
    d.passOp = StateManager_StencilOp(b.stencilPass);
    d.stencilFunc = StateManager_Comparison(b.stencilFunc);
    d.reference = b.stencilRef;
    return d;
}

GpuRasterDesc StateManager_RasterDesc(const RenderStateBlock& b) {
    GpuRasterDesc d;
    // Fill values 1 and 2 both give wireframe; anything else, including the default 3, is solid.
    d.wireframe = b.fill == 1 || b.fill == 2;
    d.cull = b.cull == 1 ? 1 : b.cull == 2 ? 2 : 0;
    return d;
}

GpuSamplerDesc StateManager_SamplerDesc(const RenderStateBlock& b, int s) {
    GpuSamplerDesc d;
    // A mip filter of 2 selects anisotropic filtering and overrides the other filters: all three
    // linear flags become true whatever the min and mag settings are.
    d.anisotropic = b.mipFilter[s] == 2;
    d.minLinear = d.anisotropic || b.minFilter[s] == 1;
    d.magLinear = d.anisotropic || b.magFilter[s] == 1;
    d.mipLinear = d.anisotropic || b.mipFilter[s] == 1;
    d.clampU = b.addressU[s] != 0;
    d.clampV = b.addressV[s] != 0;
    d.minLod = b.minLod[s];
    d.maxLod = b.maxLod[s];
    d.lodBias = b.lodBias[s];
    d.maxAnisotropy = b.maxAnisotropy[s];
    return d;
}

// Values arrive as raw 32-bit words. Switches treat nonzero as true, and real settings are
// reinterpreted bit by bit, so 0x3F800000 is read as 1.0, not converted from an integer. A number
// without a case changes nothing and marks nothing.
void StateManager_SetRenderState(int number, uint32_t value) {
    Manager& m = M();
    RenderStateBlock& b = m.block;
    const int32_t v = static_cast<int32_t>(value);
    switch (number) {
    case 1:
        b.depthTest = value != 0;
        // The last call wins here: setting state 4 after state 1 keeps its own depth-write value,
        // but a later state 1 overwrites it unless version-two mode is on.
        if (!m.versionTwo) b.depthWrite = value != 0;
        m.flags |= kStateDepthStencil;
        break;
    case 2: b.fill = v, m.flags |= kStateRaster; break;
    case 4: b.depthWrite = value != 0, m.flags |= kStateDepthStencil; break;
    case 5: b.alphaTest = value != 0, m.flags |= kStatePixelConstants; break;
    case 6: b.srcColour = v, m.flags |= kStateBlend; break;
    case 7: b.dstColour = v, m.flags |= kStateBlend; break;
    case 8: b.cull = v, m.flags |= kStateRaster; break;
    case 9: b.depthFunc = v, m.flags |= kStateDepthStencil; break;
    case 10: b.alphaRef = v, m.flags |= kStatePixelConstants; break;
    case 12: b.blend = value != 0, m.flags |= kStateBlend; break;
    // The fog switch sits in both the pixel and the vertex constants, so both groups must be
    // marked or the two shaders would disagree.
    case 13: b.fog = value != 0, m.flags |= kStatePixelConstants | kStateFogLighting; break;
    case 15: b.fogColour = v, m.flags |= kStatePixelConstants; break;
    case 17: b.fogStart = AsFloat(value), m.flags |= kStateFogLighting; break;
    case 18: b.fogEnd = AsFloat(value), m.flags |= kStateFogLighting; break;
    case 21:
        b.lighting = value != 0;
        m.lightingShadow = b.lighting;
        m.flags |= kStateFogLighting;
        break;
    case 24: b.colourWriteMask = v, m.flags |= kStateBlend; break;
    case 25: b.stencil = value != 0, m.flags |= kStateDepthStencil; break;
    case 26: b.stencilFail = v, m.flags |= kStateDepthStencil; break;
    case 27: b.stencilDepthFail = v, m.flags |= kStateDepthStencil; break;
    case 28: b.stencilPass = v, m.flags |= kStateDepthStencil; break;
    case 29: b.stencilFunc = v, m.flags |= kStateDepthStencil; break;
    case 30: b.stencilRef = v, m.flags |= kStateDepthStencil; break;
    case 31: b.stencilReadMask = v, m.flags |= kStateDepthStencil; break;
    case 32: b.stencilWriteMask = v, m.flags |= kStateDepthStencil; break;
    case 34: b.srcAlpha = v, m.flags |= kStateBlend; break;
    case 35: b.dstAlpha = v, m.flags |= kStateBlend; break;
    default: break;
    }
}

void StateManager_SetSamplerState(int stage, int number, uint32_t value) {
    if (stage < 0 || stage > 7 || number < 0 || number > 8) return;
    Manager& m = M();
    RenderStateBlock& b = m.block;
    const int32_t v = static_cast<int32_t>(value);
    switch (number) {
    case 0: b.magFilter[stage] = v; break;
    case 1: b.minFilter[stage] = v; break;
    case 2: b.addressU[stage] = v; break;
    case 3: b.addressV[stage] = v; break;
    case 4: b.mipFilter[stage] = v; break;
    case 5: b.minLod[stage] = AsFloat(value); break;
    case 6: b.maxLod[stage] = AsFloat(value); break;
    case 7: b.lodBias[stage] = AsFloat(value); break;
    case 8: b.maxAnisotropy[stage] = v; break;
    }
    // On an empty stage the value is stored but not marked; StateManager_NoteStageTexture marks it
    // when a texture arrives. Stage 3 uses flag 0x10 << 3 = 0x80.
    if (m.stageBound[stage]) m.flags |= kStateSampler0 << stage;
}

void StateManager_NoteStageTexture(int stage, bool bound) {
    if (stage < 0 || stage > 7) return;
    Manager& m = M();
    // Swapping one texture for another marks nothing, because sampler changes made while the stage
    // is bound were already marked as they happened.
    if (bound && !m.stageBound[stage]) m.flags |= kStateSampler0 << stage;
    m.stageBound[stage] = bound;
}

void StateManager_SetVersionTwoMode(bool on) { M().versionTwo = on; }

void StateManager_Apply(bool withBuffers) {
    Manager& m = M();
    GpuBackend* backend = Gpu_Backend();
    // Returning before the flags are touched keeps pending changes for the first call that finds a
    // device.
    if (m.flags == 0 || !backend || !backend->HasDevice()) return;
    const uint32_t flags = m.flags;
    if (withBuffers) UploadBuffers(*backend, flags);
    if (flags & kStateBlend) backend->ApplyBlend(StateManager_BlendDesc(m.block));
    if (flags & kStateDepthStencil) backend->ApplyDepthStencil(StateManager_DepthStencilDesc(m.block));
    if (flags & kStateRaster) backend->ApplyRaster(StateManager_RasterDesc(m.block));
    for (int s = 0; s < 8; ++s)
        if (flags & (kStateSampler0 << s)) backend->ApplySampler(s, StateManager_SamplerDesc(m.block, s));
    const uint32_t buffers = kStateMatrices | kStatePixelConstants | kStateFogLighting | kStateLights;
    // Without buffers only the constant-block bits survive: flags 0x3002 send the blend state and
    // leave 0x3000 for a later call with buffers.
    m.flags = withBuffers ? 0 : (flags & buffers);
}

// Changes only the fields written here; depth writes, fog, stencil, alpha test and sampler
// settings keep their values, though most groups are marked again.
void StateManager_Reset() {
    RenderStateBlock& b = M().block;
    b.lighting = true;
    M().lightingShadow = true;
    b.blend = false;
    b.depthTest = true;
    b.fill = 3;
    b.srcColour = b.srcAlpha = 2;
    b.dstColour = b.dstAlpha = 1;
    b.cull = 0;
    // 0x3FFE covers blend, depth-stencil, raster, the eight samplers, pixel constants and fog
    // lighting. It leaves out matrices (0x1) and lights (0x4000), which this function does not
    // change.
    M().flags |= 0x3FFE;
}

// There is one slot, not a stack: a second save replaces the first. Lights, matrices and stage
// bindings are not part of the block and are not saved.
void StateManager_Save() { M().saved = M().block; }

void StateManager_RestoreSaved() {
    Manager& m = M();
    m.block = m.saved;
    m.lightingShadow = m.block.lighting;
    // The whole block may have changed, so its groups are marked without comparing old and new
    // values.
    m.flags |= 0x3FFE;
}

// Flags are added, never removed; only Apply clears them.
void StateManager_SetFlags(uint32_t flags) { M().flags |= flags; }
uint32_t StateManager_Flags() { return M().flags; }
const RenderStateBlock& StateManager_Block() { return M().block; }
bool StateManager_LightingShadow() { return M().lightingShadow; }

void StateManager_SetTransforms(const float world[16], const float view[16], const float projection[16]) {
    Manager& m = M();
    std::memcpy(m.world, world, sizeof m.world);
    std::memcpy(m.view, view, sizeof m.view);
    std::memcpy(m.projection, projection, sizeof m.projection);
    m.flags |= kStateMatrices;
}
