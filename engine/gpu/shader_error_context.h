// What a shader compilation failure reports: the failing stage and the shader's name. Valid while
// the event type is kEventTypeShaderCompile (engine/world/event_context.h).
//
// The game shader table sets them just before it raises a shader's build error.
#pragma once

// True when the fragment stage failed, false for the vertex stage.
extern bool g_ShaderErrorInFragmentStage;
// The name of the shader being compiled; null when none.
extern const char* g_ShaderErrorName;
