#include "engine/gpu/display_hooks.h"

void Display_BeforeModalDialog() {}
