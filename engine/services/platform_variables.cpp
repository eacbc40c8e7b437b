#include "engine/services/platform_variables.h"

void Pellarin_RegisterVariables() {}
