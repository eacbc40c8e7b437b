/*
 * Turns the per-button flags of the frame state into script results; the three queries share one
 * routine and differ only in the test they pass to it.
 */
#include "engine/input/mouse_buttons.h"

#include "engine/core/rvalue.h"
#include "engine/input/input_state.h"

namespace {

using ButtonTest = bool (*)(int button, int device);

// Button 0 (no button) is true when no button is in that state, -1 (any button) when any is.
void Answer(RValue& result, int button, int device, ButtonTest test) {
    bool answer = false;
    // With only the right button held, -1 gives 1 and 0 gives 0; with nothing held the two answers
    // swap.
    if (button == 0 || button == -1) {
        bool any = false;
        for (int b = 1; b <= 3; ++b) any = any || test(b, device);
        answer = button == 0 ? !any : any;
    } else {
        // Other numbers go straight to the test, which gives false outside 1 to 3.
        answer = test(button, device);
    }
    RValue_SetReal(&result, answer ? 1.0 : 0.0);
}

} // namespace

void IO_CheckMouseButton(RValue& result, int button, int device) {
    Answer(result, button, device, IO_MouseButtonHeld);
}

void IO_CheckMouseButtonPressed(RValue& result, int button, int device) {
    Answer(result, button, device, IO_MouseButtonPressed);
}

void IO_CheckMouseButtonReleased(RValue& result, int button, int device) {
    Answer(result, button, device, IO_MouseButtonReleased);
}
