/*
 * Records render and sampler settings and passes on only what changed. A setter compares the new
 * value with the current and the last committed one, adjusts one dirty bit and calls Recompute;
 * Flush sends the dirty values and commits them. Push and Pop save and restore the current values,
 * with Pop going through the setters so that only real differences become dirty. The GPU_
 * functions write to the same record and keep companion values beside it, such as the z-test
 * request, from which a state's value is worked out.
 */
#include "engine/gpu/gpu_state.h"

#include <bit>

#include "engine/base/debug_console.h"
#include "engine/gpu/render_state.h"

namespace {

constexpr uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// Indexed by render-state number, so the order is fixed: entry 6 is 5, entry 7 is 6 and entry 24
// is 15.
constexpr uint32_t kRenderReset[CGPUState::kRenderStates] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, FloatBits(0.0f), FloatBits(1.0f), 0, 0, 0, 0, 3,
    15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6};

constexpr uint32_t kSamplerReset[CGPUState::kSamplerStates] = {
    1, 1, 1, 1, 1, FloatBits(0.0f), FloatBits(16.0f), FloatBits(0.0f), 16, 2};

struct Companion {
    bool interpolation[CGPUState::kStages];
    bool repeat[CGPUState::kStages];
    bool fogEnabled = false;
    uint32_t fogColour = 0;
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool zTestRequest = true;
    bool depthView = true;
};
Companion g_Companion;
// Kept outside Companion because a reset assigns a whole new Companion, which would drop the
// reader.
bool (*g_DepthTestSwitch)() = nullptr;

void Log(const char* text) {
    if (DebugConsole) DebugConsole->Output("%s", text);
}

} // namespace

CGPUState& GPU_State() {
    static CGPUState state;
    // The one instance is made with the reset values: a first room start that comes before any device
    // (headless) pushes and pops those, not zeros that would later switch colour writes and blending off.
    [[maybe_unused]] static const bool made = (state.Reset(), true);
    return state;
}

void CGPUState::Reset() {
    for (int i = 0; i < kRenderStates; ++i) m_committedRender[i] = m_currentRender[i] = kRenderReset[i];
    // The ten values repeat for each stage: entry 23 is stage 2, state 3.
    for (int j = 0; j < kSamplerEntries; ++j)
        m_committedSampler[j] = m_currentSampler[j] = kSamplerReset[j % kSamplerStates];
    // Both arrays now agree, so a comparison would find nothing to send. Setting the bits by hand
    // makes the next Flush send everything; bits above 35 have no state and are cleared there too.
    m_renderDirty = ~uint64_t{0};
    m_samplerDirty[0] = m_samplerDirty[1] = ~uint64_t{0};
    m_anyDirty = m_renderDirty;
    GPU_ResetCompanionSettings();
}

uint32_t CGPUState::GetRenderState(int index) const {
    return index >= 0 && index < kRenderStates ? m_currentRender[index] : 0;
}

uint32_t CGPUState::GetSamplerState(int stage, int index) const {
    if (stage < 0 || stage >= kStages || index < 0 || index >= kSamplerStates) return 0;
    return m_currentSampler[stage * kSamplerStates + index];
}

uint32_t CGPUState::GetCommittedSamplerState(int stage, int index) const {
    if (stage < 0 || stage >= kStages || index < 0 || index >= kSamplerStates) return 0;
    return m_committedSampler[stage * kSamplerStates + index];
}

bool CGPUState::SamplerDirty(int stage, int index) const {
    if (stage < 0 || stage >= kStages || index < 0 || index >= kSamplerStates) return false;
    // Eighty entries need two 64-bit words: stage 7, state 5 is entry 75, found in word 1 at bit
    // 11.
    const int j = stage * kSamplerStates + index;
    return (m_samplerDirty[j / 64] >> (j % 64)) & 1;
}

// Must run after each change to a dirty mask, or AnyDirty goes stale. Bit 0 of the result can mean
// render state 0 or any sampler entry.
void CGPUState::Recompute() {
    m_anyDirty = m_renderDirty | ((m_samplerDirty[0] | m_samplerDirty[1]) != 0 ? 1 : 0);
}

void CGPUState::SetRenderState(int index, uint32_t value) {
    if (index < 0 || index >= kRenderStates || m_currentRender[index] == value) return;
    const uint64_t bit = uint64_t{1} << index;
    // Going back to the committed value clears the bit: with 5 committed, setting 2 and then 5
    // leaves nothing to send.
    if (value == m_committedRender[index])
        m_renderDirty &= ~bit;
    else
        m_renderDirty |= bit;
    m_currentRender[index] = value;
    Recompute();
}

void CGPUState::SetSamplerState(int stage, int index, uint32_t value) {
    if (stage < 0 || stage >= kStages || index < 0 || index >= kSamplerStates) return;
    const int j = stage * kSamplerStates + index;
    if (m_currentSampler[j] == value) return;
    const uint64_t bit = uint64_t{1} << (j % 64);
    if (value == m_committedSampler[j])
        m_samplerDirty[j / 64] &= ~bit;
    else
        m_samplerDirty[j / 64] |= bit;
    m_currentSampler[j] = value;
    Recompute();
}

void CGPUState::SetRenderStateFloat(int index, float value) { SetRenderState(index, FloatBits(value)); }
void CGPUState::SetSamplerStateFloat(int stage, int index, float value) {
    SetSamplerState(stage, index, FloatBits(value));
}

void CGPUState::Flush() {
    if (m_renderDirty != 0) {
        for (int i = 0; i < kRenderStates; ++i) {
            if (!((m_renderDirty >> i) & 1)) continue;
            StateManager_SetRenderState(i, m_currentRender[i]);
            // Committing here is what lets later setters recognise a value that was already sent.
            m_committedRender[i] = m_currentRender[i];
        }
        m_renderDirty = 0;
    }
    if ((m_samplerDirty[0] | m_samplerDirty[1]) != 0) {
        for (int j = 0; j < kSamplerEntries; ++j) {
            if (!((m_samplerDirty[j / 64] >> (j % 64)) & 1)) continue;
            StateManager_SetSamplerState(j / kSamplerStates, j % kSamplerStates, m_currentSampler[j]);
            m_committedSampler[j] = m_currentSampler[j];
        }
        m_samplerDirty[0] = m_samplerDirty[1] = 0;
    }
    m_anyDirty = 0;
}

void CGPUState::FlushAll() {
    m_renderDirty = ~uint64_t{0};
    m_samplerDirty[0] = m_samplerDirty[1] = ~uint64_t{0};
    m_anyDirty = m_renderDirty;
    Flush();
}

void CGPUState::Push() {
    if (m_depth == kStackDepth) {
        Log("GPU state stack has run out of space\n");
        return;
    }
    Snapshot& s = m_stack[m_depth++];
    m_bottomPushed = true;
    for (int i = 0; i < kRenderStates; ++i) s.render[i] = m_currentRender[i];
    for (int j = 0; j < kSamplerEntries; ++j) s.sampler[j] = m_currentSampler[j];
}

void CGPUState::Pop() {
    if (m_depth > 0)
        --m_depth;
    else
        Log("Attempting to drop below bottom of GPU state stack\n");
    // Nothing was ever pushed: there is no saved state to go back to, and the state stays as it is.
    // The first game start resets the stack by a pop and a push, after the game's start-up scripts
    // have set the state it draws with; that pop must keep their settings.
    if (!m_bottomPushed) return;
    // After the decrement m_depth is the index of the latest snapshot: with two pushed it goes
    // from 2 to 1 and snapshot 1 is restored. On an empty stack it stays 0.
    const Snapshot& s = m_stack[m_depth];
    for (int i = 0; i < kRenderStates; ++i) SetRenderState(i, s.render[i]);
    for (int j = 0; j < kSamplerEntries; ++j) SetSamplerState(j / kSamplerStates, j % kSamplerStates, s.sampler[j]);
}

// Must not call GPU_State: the first call of that function gets here through Reset while its
// static is still being initialised.
void GPU_ResetCompanionSettings() {
    g_Companion = Companion();
    for (int s = 0; s < CGPUState::kStages; ++s) {
        g_Companion.interpolation[s] = true;
        g_Companion.repeat[s] = false;
    }
}

void GPU_SetBlendModeSimple(int mode) {
    uint32_t src = 5, dst = 6;
    switch (mode) {
    case 1: src = 5, dst = 2; break;
    case 2: src = 5, dst = 4; break;
    case 3: src = 1, dst = 4; break;
    default: break;
    }
    // The same factors go to the colour states (6, 7) and the alpha states (34, 35);
    // gpu_get_blendmode recognises a simple mode only when the pairs match.
    CGPUState& s = GPU_State();
    s.SetRenderState(6, src);
    s.SetRenderState(34, src);
    s.SetRenderState(7, dst);
    s.SetRenderState(35, dst);
}

void GPU_SetFog(bool enable, uint32_t colour, int32_t start, int32_t end) {
    g_Companion.fogEnabled = enable;
    // Drops the top byte and makes it opaque: 0x12345678 becomes 0xFF345678.
    g_Companion.fogColour = (colour & 0x00FFFFFFu) | 0xFF000000u;
    // Wraps to a signed 16-bit value: 40000 becomes -25536.
    g_Companion.fogStart = static_cast<float>(static_cast<int16_t>(start & 0xFFFF));
    g_Companion.fogEnd = static_cast<float>(static_cast<int16_t>(end & 0xFFFF));
    CGPUState& s = GPU_State();
    if (enable) {
        s.SetRenderState(13, 1);
        s.SetRenderState(16, 3);
        s.SetRenderState(15, g_Companion.fogColour);
        s.SetRenderStateFloat(17, g_Companion.fogStart);
        s.SetRenderStateFloat(18, g_Companion.fogEnd);
    } else {
        // Switching fog off leaves the colour and range states as they were.
        s.SetRenderState(13, 0);
    }
}

void GPU_SetLightingEnable(uint32_t flag) { GPU_State().SetRenderState(21, flag & 0xFF); }

void GPU_SetTextureInterpolation(bool on) {
    for (int s = 0; s < CGPUState::kStages; ++s) {
        g_Companion.interpolation[s] = on;
        GPU_State().SetSamplerState(s, 0, on ? 1 : 0);
        GPU_State().SetSamplerState(s, 1, on ? 1 : 0);
    }
}

void GPU_SetTextureRepeat(bool on) {
    for (int s = 0; s < CGPUState::kStages; ++s) {
        g_Companion.repeat[s] = on;
        // Inverted on purpose: 0 wraps and 1 clamps.
        GPU_State().SetSamplerState(s, 2, on ? 0 : 1);
        GPU_State().SetSamplerState(s, 3, on ? 0 : 1);
    }
}

bool GPU_GetTextureInterpolation() { return g_Companion.interpolation[0]; }

void GPU_SetDepthTestSwitchReader(bool (*reader)()) { g_DepthTestSwitch = reader; }

// The switch is read at the moment of the call. When it changes later, state 1 keeps its value
// until it is worked out and set again.
void GPU_SetZTestEnable(bool flag) {
    g_Companion.zTestRequest = flag;
    GPU_State().SetRenderState(1, GPU_ZTestState());
}

bool GPU_GetZTestRequest() { return g_Companion.zTestRequest; }

bool GPU_DepthTestSwitch() { return g_DepthTestSwitch && g_DepthTestSwitch(); }

void GPU_SetZWriteEnable(bool flag) { g_Companion.depthView = flag; }

bool GPU_GetDepthView() { return g_Companion.depthView; }

uint32_t GPU_ZTestState() { return g_Companion.zTestRequest && g_DepthTestSwitch && g_DepthTestSwitch() ? 1 : 0; }
