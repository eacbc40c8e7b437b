#include "engine/input/mouse_buttons.h"

#include "engine/core/rvalue.h"

namespace {

// With no button in any state, only the "no button" query is true.
void AnswerWithoutButtons(RValue& result, int button) {
    RValue_SetReal(&result, button == 0 ? 1.0 : 0.0);
}

} // namespace

void IO_CheckMouseButton(RValue& result, int button, int /*device*/) {
    AnswerWithoutButtons(result, button);
}

void IO_CheckMouseButtonPressed(RValue& result, int button, int /*device*/) {
    AnswerWithoutButtons(result, button);
}

void IO_CheckMouseButtonReleased(RValue& result, int button, int /*device*/) {
    AnswerWithoutButtons(result, button);
}
