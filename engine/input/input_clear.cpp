/*
 * Implements clearing the input by handing it on to IO_ResetState.
 */
#include "engine/input/input_clear.h"

#include "engine/input/input_state.h"

void IO_Clear() {
    IO_ResetState();
}
