#include "engine/base/debug_console.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "engine/base/settings.h"
#include "engine/platform/debug_output.h"
#include "engine/platform/file_system.h"
#include "engine/platform/terminal_text.h"

namespace {

// Longest text a console line carries to the debugger, the debugger output and the log files;
// longer text is cut to kLineBufferSize - 1 characters.
constexpr size_t kLineBufferSize = 4096;

void AppendToLogFile(const std::string& name, const char* text) {
    FILE* file = File_OpenUTF8(name.c_str(), "a+");
    if (!file) return;
    // The text goes out as it is: it is already formatted and may hold percent signs.
    std::fputs(text, file);
    std::fclose(file);
}

// Copies `text` to `out`, turning each "\r\n" and each "\n\r" pair into one "\n"; a lone "\r"
// stays. `out` must hold at least strlen(text) + 1 characters.
void NormaliseLineEnds(const char* text, char* out) {
    while (*text) {
        char c = *text;
        if ((c == '\r' && text[1] == '\n') || (c == '\n' && text[1] == '\r')) {
            *out++ = '\n';
            text += 2;
        } else {
            *out++ = c;
            ++text;
        }
    }
    *out = '\0';
}

// Process-wide consoles. constinit: they exist before any other static initialiser can log.
constinit DummyConsole s_silentReleaseConsole;
constinit TConsole s_printingReleaseConsole(false);
constinit TConsole s_debugConsole(true);
constinit TConsole s_errorConsole(false);

void (*s_debuggerCopy)(const char* text) = nullptr;

} // namespace

constinit tagIConsole* ReleaseConsole = &s_silentReleaseConsole;
constinit tagIConsole* DebugConsole = &s_debugConsole;
constinit tagIConsole* ErrorConsole = &s_errorConsole;

void Console_SetDebuggerCopy(void (*copy)(const char* text)) {
    s_debuggerCopy = copy;
}

void Console_EnableReleaseOutput() {
    ReleaseConsole = &s_printingReleaseConsole;
}

bool TConsole::Check(int /*a*/, int /*b*/) {
    return true;
}

void TConsole::Output(const char* format, ...) {
    if (!format) return;

    va_list args;
    va_start(args, format);

    char text[kLineBufferSize];
    va_list printArgs;
    va_copy(printArgs, args);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) text[0] = '\0';
    va_end(args);

    // Standard output takes the whole text (the other sinks a line's worth); on a terminal, control
    // characters in it (a game's text) are written out rather than acted on.
    if (!g_Settings.version2Mode && length > 0) {
        if (static_cast<size_t>(length) < sizeof text) {
            Terminal_Write(stdout, text, static_cast<size_t>(length));
        } else {
            std::string whole(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(whole.data(), whole.size(), format, printArgs);
            Terminal_Write(stdout, whole.data(), static_cast<size_t>(length));
        }
    }
    va_end(printArgs);

    if (s_debuggerCopy) s_debuggerCopy(text);
    if (g_Settings.debugOutputString) Platform_DebugOutput(text);

    if (m_debugOutput) {
        if (g_Settings.debugOutputLog) AppendToLogFile(g_Settings.debugOutputLogFile, text);
    } else {
        if (g_Settings.outputLog) AppendToLogFile(g_Settings.outputLogFile, text);
    }

    if (g_Settings.version2Mode) {
        char normalised[kLineBufferSize];
        NormaliseLineEnds(text, normalised);
        Terminal_Write(stdout, normalised, std::strlen(normalised));
    }
    std::fflush(stdout);
}

void File_PrintF(FILE* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}
