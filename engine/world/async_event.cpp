/*
 * Defines the three event map indices, each starting as none.
 */
#include "engine/world/async_event.h"

int32_t AsyncLoadMapIndex = -1;
int32_t EventDataMapIndex = -1;
int32_t IapDataMapIndex = -1;
