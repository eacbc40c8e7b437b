/*
 * Turns a launch's command line into tokens and lets the tokens write their choices into the
 * shared g_Settings. A line of text goes through the splitter first, while an argument vector
 * enters at the token reader directly. The reader sets a group of settings back, then walks the
 * tokens from left to right with one index, and a switch that takes an argument moves that index
 * past it. Three switches are handled in code because they need a condition or more than one
 * value; the rest are looked up in two tables. Since settings are written as tokens are met, a
 * later switch overrides an earlier one that sets the same field.
 */
#include "engine/app/program_parameters.h"

#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/physics/physics_checks.h"

namespace {

// Zero is not a separator, so the loop that skips blanks stops at the end of the text instead of
// running past it.
bool IsSeparator(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 1 && b <= 32;
}

// The settings a parse sets back before it reads the tokens.
void ResetPerParseSettings() {
    // Fields not listed here keep their value from before the parse. The game file path is one of
    // them, and the -debug switch relies on it still being there.
    StartupSettings& s = g_Settings;
    s.debugMode = false;
    s.overlayFlags = 0;
    s.noExternalCalls = false;
    s.newCodeRunner = true;
    s.audioOff = false;
    s.inAWindow = false;
    s.recordInput = false;
    s.playbackInput = false;
    s.debuggerPort = -1;
}

// Switches without an argument: the token and what it sets.
struct FlagSwitch {
    const char* name;
    void (*apply)(StartupSettings& s);
};

// Names are matched whole and with case. An entry without a function still counts as matched, so
// its token is not looked up in the argument table.
const FlagSwitch kFlagSwitches[] = {
    {"-trace", [](StartupSettings& s) { s.trace = true; }},
    {"-vmtrace", [](StartupSettings& s) { s.vmTrace = true; }},
    {"-ext", [](StartupSettings& s) { s.noExternalCalls = true; }},
    {"-noerrors", [](StartupSettings& s) { s.errorDialogEnabled = false; }},
    {"-oldexec", [](StartupSettings& s) { s.newCodeRunner = false; }},
    {"-noaudio", [](StartupSettings& s) { s.audioOff = true; }},
    {"-inawindow", [](StartupSettings& s) { s.inAWindow = true; }},
    {"-minidump",
     [](StartupSettings& s) {
         s.minidumps = true;
         s.fullMinidumps = false;
     }},
    {"-fullminidump",
     [](StartupSettings& s) {
         // Both dump switches write both fields, so whichever comes last decides between a small
         // and a full dump.
         s.minidumps = true;
         s.fullMinidumps = true;
     }},
    {"-outputdebugstring", [](StartupSettings& s) { s.debugOutputString = true; }},
    {"-steam", [](StartupSettings& s) { s.steamEnabled = true; }},
    {"-audiodebug", [](StartupSettings& s) { s.overlayFlags |= 0x10u; }},
    {"-networkdebug", [](StartupSettings& s) { s.networkDebug = true; }},
    {"-headless",
     [](StartupSettings& s) {
         // One switch stands for a whole set of choices. Switches further along the line can still
         // change single ones, as -fullminidump does with the dump size.
         s.headless = true;
         s.noMainLoop = true;
         s.noSplash = true;
         s.noMessageBoxes = true;
         s.minidumps = true;
         s.fullMinidumps = false;
         s.collectorEnabled = false;
     }},
    {"-nodirectinput", [](StartupSettings& s) { s.noDirectInput = true; }},
    {"-multivb", [](StartupSettings& s) { s.multiVertexBuffers = true; }},
    {"-novb", [](StartupSettings& s) { s.noVertexBuffers = true; }},
    {"-manualvsync", [](StartupSettings& s) { s.manualVsync = true; }},
    // Accepted, no further effect.
    {"-software", nullptr},
    {"-intel", nullptr},
    {"-vanillaGFX", nullptr},
    {"-compresstextures", nullptr},
    {"-runTest", nullptr},
};

// Switches with one argument (the next token; empty when the line ends).
struct ArgumentSwitch {
    const char* name;
    void (*apply)(StartupSettings& s, const std::string& argument);
};

const ArgumentSwitch kArgumentSwitches[] = {
    {"-minidumpdir", [](StartupSettings& s, const std::string& a) { s.minidumpFolder = a; }},
    {"-game", [](StartupSettings& s, const std::string& a) { s.gameFilePath = a; }},
    {"-exit", [](StartupSettings& s, const std::string& a) { s.exitFilePath = a; }},
    {"-dir", [](StartupSettings& s, const std::string& a) { s.dirArgument = a; }},
    {"-pldebugpath", [](StartupSettings& s, const std::string& a) { s.plDebugPath = a; }},
    {"-steamlib", [](StartupSettings& s, const std::string& a) { s.steamLibraryPath = a; }},
    {"-record",
     [](StartupSettings& s, const std::string& a) {
         // Recording and playback share recordFile, so if both are given, the last one names the
         // file for both.
         s.recordInput = true;
         s.recordFile = a;
     }},
    {"-playback",
     [](StartupSettings& s, const std::string& a) {
         s.playbackInput = true;
         s.recordFile = a;
     }},
    {"-output",
     [](StartupSettings& s, const std::string& a) {
         s.outputLog = true;
         s.outputLogFile = a;
     }},
    {"-debugoutput",
     [](StartupSettings& s, const std::string& a) {
         s.debugOutputLog = true;
         s.debugOutputLogFile = a;
         Console_EnableReleaseOutput();
     }},
    {"-sleepmargin",
     [](StartupSettings& s, const std::string& a) {
         // The flag is kept beside the value so that a margin from the command line can be told
         // from a default.
         StartupSettings_SetSleepMargin(CommandLine_IntValue(a));
         s.sleepMarginGiven = true;
     }},
};

} // namespace

std::vector<std::string> CommandLine_Split(const char* line) {
    std::vector<std::string> tokens;
    // A null line is read as an empty one and gives no tokens.
    const char* c = line ? line : "";
    while (*c) {
        while (IsSeparator(*c)) ++c;
        if (!*c) break; // blanks after the last token make no token
        std::string token;
        bool quoted = false;
        // A separator ends the token only outside quotes, so an unclosed quote runs to the end of
        // the line. A bare pair of quotes gives an empty token, which still counts as an argument.
        for (; *c && (quoted || !IsSeparator(*c)); ++c) {
            // Bytes over the cap are dropped but still scanned, so quotes keep toggling and the
            // next token starts in the right place.
            if (*c == '"') quoted = !quoted;
            else if (token.size() < kMaxCommandLineTokenBytes) token.push_back(*c);
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

void ParseCommandLine(const char* line) {
    ParseCommandLineTokens(CommandLine_Split(line));
}

void ParseCommandLineTokens(const std::vector<std::string>& tokens) {
    ResetPerParseSettings();
    StartupSettings& s = g_Settings;
    const size_t count = tokens.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& token = tokens[i];
        if (token == "-debug") {
            // Only before a game file is known (no data.win beside the program, no earlier -game).
            if (s.gameFilePath.empty()) {
                // Reached only while the path is empty, so -debug before -game takes effect and
                // -debug after a named game does not.
                s.debugMode = true;
                s.overlayFlags = 2;
                Physics_InstallAssertHandler();
            }
            continue;
        }
        if (token == "-debugger") {
            if (i + 1 < count) {
                const int32_t port = CommandLine_IntValue(tokens[++i]);
                // -1 means no port, as after the reset. For example 8000 is kept, 70000 becomes
                // -1, and a word without digits reads as 0, which is kept.
                s.debuggerPort = port >= 0 && port <= 65535 ? port : -1;
            }
            continue;
        }
        if (token == "-profiledump") {
            // The file must be taken before the count, because both reads advance i. With one
            // token left the count is read from an empty string and becomes 0.
            s.profileDumpFile = i + 1 < count ? tokens[++i] : std::string();
            s.profileDumpCount = CommandLine_IntValue(i + 1 < count ? tokens[++i] : std::string());
            continue;
        }
        bool matched = false;
        for (const FlagSwitch& f : kFlagSwitches) {
            if (token == f.name) {
                if (f.apply) f.apply(s);
                matched = true;
                break;
            }
        }
        if (matched) continue;
        for (const ArgumentSwitch& a : kArgumentSwitches) {
            if (token == a.name) {
                // The next token is taken whatever it looks like: in "-game -debug" the path
                // becomes "-debug" and debug mode is not switched on.
                a.apply(s, i + 1 < count ? tokens[++i] : std::string());
                break;
            }
        }
        // Anything else (the program path, stray words) is ignored.
    }
    // The full list is passed on, including switches and arguments already used above.
    ProgramParameters_Keep(tokens);
}

int32_t CommandLine_IntValue(const std::string& text) {
    const char* c = text.c_str();
    while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') negative = *c++ == '-';
    int64_t value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (*c - '0');
        // Holding the value at 2147483648 keeps the next step, at most 21474836489, well inside 64
        // bits however many digits follow. It is one above INT32_MAX so that "-2147483648" negates
        // to exactly INT32_MIN, while the same digits without a sign give INT32_MAX.
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1; // keep it bounded
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}
