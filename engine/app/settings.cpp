/*
 * Defines the one process-wide settings object, which starts with its default values.
 */
#include "engine/app/settings.h"

StartupSettings g_Settings;
