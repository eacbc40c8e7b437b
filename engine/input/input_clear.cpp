#include "engine/input/input_clear.h"

void IO_Clear() {}
