/*
 * Defines the one shared instance, starting from the struct's defaults.
 */
#include "engine/platform/window_sources.h"

WindowSources g_WindowSources;
