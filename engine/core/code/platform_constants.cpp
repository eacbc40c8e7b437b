/*
 * Defines the registration step for platform constants, with an empty body.
 */
#include "engine/core/code/platform_constants.h"

void Code_Constant_RegisterPlatform() {}
