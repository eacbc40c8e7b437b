#include "engine/app/view_mapping.h"

void Window_InitViewMapping() {}
