#include "engine/world/event_context.h"

int g_CurrentEventType = 0;
int g_CurrentEventSubtype = 0;
int g_CurrentObjectIndex = -1;
