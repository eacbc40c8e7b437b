#include "engine/world/async_event.h"

int32_t AsyncLoadMapIndex = -1;
