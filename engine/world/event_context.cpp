/*
 * Keeps what event is running in three globals and, when an error is reported, writes them into
 * the header that precedes the message. The formatter is handed to the error code during static
 * initialisation; the current event type then picks the wording and decides which globals and name
 * lookups fill it in.
 */
#include "engine/world/event_context.h"

#include <cstdarg>
#include <cstdio>

#include "engine/core/runtime_error.h"
#include "engine/gpu/shader_error_context.h"
#include "engine/world/event_names.h"
#include "engine/world/object_names.h"
#include "engine/world/room_names.h"
#include "engine/world/timeline_names.h"

int g_CurrentEventType = 0;
int g_CurrentEventSubtype = 0;
int g_CurrentObjectIndex = -1;

namespace {

// Passing a null pointer for %s is undefined, so a missing name prints as nothing.
const char* OrEmpty(const char* text) {
    return text ? text : "";
}

// Formats into the report buffer (cut at kErrorReportMaxLength characters).
void __attribute__((format(printf, 2, 3))) FormatReport(char* report, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A negative result means the formatting failed; the report is then emptied so that no
    // half-written text is read.
    if (std::vsnprintf(report, kErrorReportBufferSize, format, args) < 0) report[0] = '\0';
    va_end(args);
}

// The context header of an error report: what the game was doing when the error happened, then the
// message.
void FormatHeader(char* report, int actionNumber, const char* message) {
    switch (g_CurrentEventType) {
    case kEventTypeRoomCreationCode:
        FormatReport(report, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                     OrEmpty(Room_Name(Room_GetCurrentIndex())), message);
        break;
    case kEventTypeShaderCompile: {
        const char* prefix = g_ShaderErrorInFragmentStage
                                 ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                 : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        FormatReport(report, "%s%s\n\n\n%s\n", prefix, OrEmpty(g_ShaderErrorName), message);
        break;
    }
    // Here the subtype is the step and the index a timeline: action 2 at step 30 reads "action
    // number 2" and "at time step30".
    case kEventTypeTimelineMoment:
        FormatReport(report, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "",
                     actionNumber, g_CurrentEventSubtype, OrEmpty(TimeLine_Name(g_CurrentObjectIndex)),
                     message);
        break;
    default:
        FormatReport(report, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", actionNumber,
                     OrEmpty(Event_GetDisplayName(g_CurrentEventType, g_CurrentEventSubtype)),
                     OrEmpty(Object_GetName(g_CurrentObjectIndex)), message);
        break;
    }
}

[[maybe_unused]] const bool s_contextFormatterInstalled = (Error_SetContextFormatter(FormatHeader), true);

} // namespace
