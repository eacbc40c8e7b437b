/*
 * Puts graphics, window, sound and collision state back at fixed points of a run. The text
 * layout's reset arrives through a hook, which is skipped while none is installed.
 */
#include "engine/world/game_resets.h"

#include "engine/audio/audio_voices.h"
#include "engine/gpu/gpu_state.h"
#include "engine/platform/window_appearance.h"
#include "engine/world/collision_tree.h"

namespace {
void (*s_textReset)() = nullptr;
} // namespace

void Game_SetTextResetHook(void (*hook)()) { s_textReset = hook; }

void Graphics_FlushState() {
    GPU_State().FlushAll();
}

void Graphics_ResetStateStack() {
    CGPUState& state = GPU_State();
    state.Pop();
    state.Push();
}

void Game_ResetSubsystems() {
    Window_ResetCursor();
    Audio_StopAll(true);
    if (s_textReset) s_textReset();
    GPU_State().Reset();
    CollisionTree_Reset();
}
