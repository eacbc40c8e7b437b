/*
 * Defines the platform-constant registration hook with an empty body, adding nothing.
 */
#include "engine/services/platform_constants.h"

void Code_Constant_RegisterPlatform() {}
