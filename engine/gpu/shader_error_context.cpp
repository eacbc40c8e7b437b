/*
 * Holds the failure details, initially vertex stage and no name.
 */
#include "engine/gpu/shader_error_context.h"

bool g_ShaderErrorInFragmentStage = false;
const char* g_ShaderErrorName = nullptr;
