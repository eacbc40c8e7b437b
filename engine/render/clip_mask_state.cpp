#include "engine/render/clip_mask_state.h"

#include <vector>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/vertex_batch.h"

namespace {

constexpr int kStateIndex[ClipMaskState::kWordCount] = {30, 25, 29, 28, 24, 4, 5, 10, 11};
// Comparisons and stencil operations in render-state numbering.
constexpr uint32_t kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5;
constexpr uint32_t kOpKeep = 1, kOpZero = 2, kOpReplace = 3;

// The levels and the states before the first; made on first use and kept.
struct ClipMaskStack {
    std::vector<ClipMaskState> levels;
    ClipMaskState saved{};
};

ClipMaskStack& Stack() {
    static ClipMaskStack stack;
    return stack;
}

// Pops the level it was made for, however the drawing in between ends.
class LevelScope {
public:
    LevelScope() = default;
    ~LevelScope() {
        ClipMaskStack& s = Stack();
        s.levels.pop_back();
        ClipMaskState_Restore(s.levels.empty() ? s.saved : s.levels.back());
    }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;
};

} // namespace

void ClipMaskState_Init(ClipMaskState* state) {
    for (uint32_t& w : state->words) w = kClipMaskKeep;
}

void ClipMaskState_Capture(ClipMaskState* state) {
    for (int i = 0; i < ClipMaskState::kWordCount; ++i) state->words[i] = GPU_State().GetRenderState(kStateIndex[i]);
}

void ClipMaskState_Restore(const ClipMaskState& state) {
    VertexBatch_Flush();
    for (int i = 0; i < ClipMaskState::kWordCount; ++i)
        if (state.words[i] != kClipMaskKeep) GPU_State().SetRenderState(kStateIndex[i], state.words[i]);
}

int32_t ClipMask_Depth() { return static_cast<int32_t>(Stack().levels.size()); }

void ClipMask_Draw(const std::function<void()>& drawMask, const std::function<void()>& drawSubject) {
    using W = ClipMaskState;
    ClipMaskStack& s = Stack();
    if (s.levels.empty()) {
        ClipMaskState_Capture(&s.saved);
        VertexBatch_Flush();
        GPU_State().SetRenderState(kStateIndex[W::kStencilEnable], 1);
    }
    s.levels.emplace_back();
    LevelScope pop;
    // Nested levels push onto the list while this one draws: the block is reached by its index.
    const size_t mine = s.levels.size() - 1;
    const auto count = static_cast<uint32_t>(s.levels.size());
    const bool alphaTestWasOff = s.saved.words[W::kAlphaTest] == 0;
    auto level = [&]() -> uint32_t* { return s.levels[mine].words; };
    auto alphaTestOn = [&] {
        if (!alphaTestWasOff) return;
        level()[W::kAlphaTest] = 1;
        level()[W::kAlphaRef] = 0;
        level()[W::kAlphaFunc] = kCmpGreater;
    };

    // The mask's visible pixels set the stencil to the level.
    ClipMaskState_Init(&s.levels[mine]);
    level()[W::kStencilRef] = count;
    level()[W::kStencilFunc] = kCmpGreater;
    level()[W::kStencilPass] = kOpReplace;
    level()[W::kColourWrite] = 0;
    level()[W::kDepthWrite] = 0;
    alphaTestOn();
    ClipMaskState_Restore(s.levels[mine]);
    drawMask();

    // The subject where the stencil holds the mask. The subject leaves the stencil as the mask set it,
    // so that the clearing pass below finds every pixel the mask set: counting the subject's pixels up
    // would leave them set, and the subjects of later clip masks (or of the enclosing level) would show
    // through them.
    level()[W::kStencilPass] = kOpKeep;
    level()[W::kStencilFunc] = count == 1 ? kCmpLessEqual : kCmpEqual;
    level()[W::kColourWrite] = count == 1 ? s.saved.words[W::kColourWrite] : 0;
    level()[W::kDepthWrite] = count == 1 ? s.saved.words[W::kDepthWrite] : 0;
    if (alphaTestWasOff) {
        level()[W::kAlphaTest] = 0;
        level()[W::kAlphaRef] = s.saved.words[W::kAlphaRef];
        level()[W::kAlphaFunc] = s.saved.words[W::kAlphaFunc];
    }
    ClipMaskState_Restore(s.levels[mine]);
    drawSubject();

    // The mask again, clearing the stencil it set.
    alphaTestOn();
    level()[W::kStencilPass] = kOpZero;
    level()[W::kStencilFunc] = kCmpEqual;
    level()[W::kColourWrite] = 0;
    level()[W::kDepthWrite] = 0;
    ClipMaskState_Restore(s.levels[mine]);
    drawMask();
}
