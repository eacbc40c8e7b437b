// The engine-side copy of every render and sampler setting drawing code can change: 36 render states
// and 10 sampler states for each of 8 texture stages, in Direct3D's numbering.
//
// Setters only record a value and mark it dirty when it differs from the value last sent; Flush sends
// the dirty values, in index order, to the render-state manager (render_state.h). A stack of 32
// snapshots saves and restores the whole state. One global instance (GPU_State()).
//
// Render states with a script key (gpu_get_state / gpu_set_state) and their reset values:
//   1 ztestenable 0, 2 fill mode 3, 4 zwriteenable 1, 5 alphatestenable 0, 6 srcblend 5,
//   7 destblend 6, 8 cullmode 0, 9 zfunc 4, 10 alphatestref 0, 11 alphatestfunc 5, 12 blendenable 1,
//   13 fogenable 0, 15 fogcolor 0, 17 fogstart 0.0f, 18 fogend 1.0f, 21 lighting 0,
//   24 colorwriteenable 15, 25-32 stencil (enable 0, fail/depth-fail/pass 1, func 8, ref 0,
//   read/write masks -1), 33 sepalphaenable 0, 34 srcblendalpha 5, 35 destblendalpha 6.
// Sampler states per stage: 0 magfilter 1, 1 minfilter 1, 2 addressu 1, 3 addressv 1, 4 mipfilter 1,
//   5 mipmin 0.0f, 6 maxmip 16.0f, 7 mipbias 0.0f, 8 maxaniso 16, 9 mipenable 2 (read by texture
//   binding, never sent).
//
// Main thread only.
#pragma once

#include <cstdint>

class CGPUState {
  public:
    static constexpr int kRenderStates = 36;
    static constexpr int kStages = 8;
    static constexpr int kSamplerStates = 10;
    static constexpr int kSamplerEntries = kStages * kSamplerStates;
    static constexpr int kStackDepth = 32;

    // Reset values into both the committed and current arrays; every dirty bit set. The stack stays.
    void Reset();

    uint32_t GetRenderState(int index) const;
    uint32_t GetSamplerState(int stage, int index) const;
    uint32_t GetCommittedSamplerState(int stage, int index) const;
    void SetRenderState(int index, uint32_t value);
    void SetSamplerState(int stage, int index, uint32_t value);
    void SetRenderStateFloat(int index, float value);
    void SetSamplerStateFloat(int stage, int index, float value);

    // Sends the dirty values to the render-state manager, render states 0..35 then sampler entries
    // 0..79, and commits them.
    void Flush();
    // Marks everything dirty, then flushes.
    void FlushAll();

    // Saves the current values (a full stack logs and stores nothing).
    void Push();
    // Restores the snapshot below the top through the setters (an empty stack logs and re-applies
    // snapshot 0; while nothing was ever pushed it logs and changes nothing).
    void Pop();
    int Depth() const { return m_depth; }

    // Non-zero when anything is dirty: the render bits, plus bit 0 when any sampler bit is set.
    uint64_t AnyDirty() const { return m_anyDirty; }
    uint64_t RenderDirty() const { return m_renderDirty; }
    bool SamplerDirty(int stage, int index) const;

  private:
    void Recompute();

    uint64_t m_renderDirty = 0;
    uint64_t m_samplerDirty[2] = {0, 0};
    uint64_t m_anyDirty = 0;
    uint32_t m_committedRender[kRenderStates] = {};
    uint32_t m_committedSampler[kSamplerEntries] = {};
    uint32_t m_currentRender[kRenderStates] = {};
    uint32_t m_currentSampler[kSamplerEntries] = {};
    struct Snapshot {
        uint32_t render[kRenderStates];
        uint32_t sampler[kSamplerEntries];
    };
    Snapshot m_stack[kStackDepth] = {};
    int m_depth = 0;
    bool m_bottomPushed = false; // snapshot 0 holds a pushed state
};

CGPUState& GPU_State();

// Companion settings kept beside the state.
// Blend factors for the simple blend modes: 1 add, 2 max, 3 subtract, anything else normal.
void GPU_SetBlendModeSimple(int mode);
// Fog of the reset path; start and end arrive as integers and keep their low 16 bits, signed.
void GPU_SetFog(bool enable, uint32_t colour, int32_t start, int32_t end);
void GPU_SetLightingEnable(uint32_t flag);
void GPU_SetTextureInterpolation(bool on);
void GPU_SetTextureRepeat(bool on);
bool GPU_GetTextureInterpolation();
// Depth testing (render state 1) is on only while both the z-test request and the draw state's
// depth-test switch are. The draw layer hands over how to read its switch; without a reader the switch
// reads off. The reader survives resets.
void GPU_SetDepthTestSwitchReader(bool (*reader)());
// Stores the z-test request [true after a reset] and sets render state 1 from it and the switch.
void GPU_SetZTestEnable(bool flag);
bool GPU_GetZTestRequest();
// Render state 1's value for the current request and switch.
uint32_t GPU_ZTestState();
// The draw state's depth-test switch as its reader gives it (off without a reader).
bool GPU_DepthTestSwitch();
// Stores the depth-view flag [true after a reset], which with the depth-test switch selects the
// perspective projection of the view area; render state 4 is not touched.
void GPU_SetZWriteEnable(bool flag);
bool GPU_GetDepthView();
// Resets the companion settings to their start values (called by CGPUState::Reset).
void GPU_ResetCompanionSettings();
