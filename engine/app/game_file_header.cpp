#include "engine/app/game_file_header.h"

namespace {
int32_t g_FormatVersion = 0;
} // namespace

int32_t GameHeader_GetFormatVersion() { return g_FormatVersion; }
void GameHeader_SetFormatVersion(int32_t version) { g_FormatVersion = version; }

namespace {
bool g_DebuggerDisabled = false;
} // namespace

bool GameHeader_IsDebuggerDisabled() { return g_DebuggerDisabled; }
void GameHeader_SetDebuggerDisabled(bool disabled) { g_DebuggerDisabled = disabled; }

namespace {
bool g_VersionTwoMode = false;
} // namespace

bool GameHeader_IsVersionTwoMode() { return g_VersionTwoMode; }
void GameHeader_SetVersionTwoMode(bool on) { g_VersionTwoMode = on; }
