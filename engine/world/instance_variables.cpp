#include "engine/world/instance_variables.h"

void Variable_Instance_Register() {}
