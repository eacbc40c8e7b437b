// Clip masks drawn through the stencil buffer: a mask's shapes write the stencil (no colour, no depth),
// the masked subject is drawn where the stencil holds the mask (leaving the stencil as it is), and the
// mask's shapes are drawn once more to clear the stencil they set. Nested masks stack up as levels, each
// with its own block of states.
//
// A block (ClipMaskState) holds nine render-state values (render_state numbering): 30 stencil
// reference, 25 stencil test, 29 stencil comparison, 28 stencil pass operation, 24 colour write mask,
// 4 depth writes, 5 alpha test, 10 alpha-test reference, 11 alpha-test function, in that order. A word
// holding kClipMaskKeep leaves its state alone when the block is applied. The states in force before
// the first level are kept and put back when the last level is popped.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

inline constexpr uint32_t kClipMaskKeep = 0xCAFEBABE;

struct ClipMaskState {
    enum Word {
        kStencilRef,
        kStencilEnable,
        kStencilFunc,
        kStencilPass,
        kColourWrite,
        kDepthWrite,
        kAlphaTest,
        kAlphaRef,
        kAlphaFunc,
        kWordCount
    };
    uint32_t words[kWordCount];
};

// Every word kClipMaskKeep.
void ClipMaskState_Init(ClipMaskState* state);
// Every word takes the current value of its render state.
void ClipMaskState_Capture(ClipMaskState* state);
// Flushes what was drawn so far, then sets the render states whose words are not kClipMaskKeep.
void ClipMaskState_Restore(const ClipMaskState& state);

// Draws `drawSubject` clipped to what `drawMask` covers (its pixels with alpha above 0 while the alpha
// test was off before the first level; every pixel it draws otherwise), as one new level. `drawMask`
// runs twice: to set the stencil and to clear it. Whatever happens inside, the level is popped and, at
// the last level, the nine states are put back.
void ClipMask_Draw(const std::function<void()>& drawMask, const std::function<void()>& drawSubject);
// The number of levels open (0 between clip masks).
int32_t ClipMask_Depth();
