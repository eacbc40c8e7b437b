/*
 * Turns a failure into a thrown PLTWCException carrying the message, a longer report, a script
 * name and line, and the call stack as text. Error_Runtime formats the message into a bounded
 * buffer and passes it to Error_ReportFatal, unless suppression is on, in which case it only sets
 * the pending flag. Error_ReportFatal collects the active bytecode run and the script stack, has
 * the installed formatter write the header, and adds the run's position when there is one.
 */
#include "engine/core/runtime_error.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/console_sinks.h"
#include "engine/core/code/vm_run_info.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script_call_stack.h"

bool g_ErrorsSuppressed = false;
bool g_ErrorPending = false;

namespace {

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

// The action number of a bytecode object event: the decimal number formed by the trailing digits of
// a name that begins with "twc_Object" (1 when there are none).
int ActionNumberFromScriptName(const char* name) {
    // The prefix need not be followed directly by the number: "twc_Object_Step_12" gives 12, while
    // "twc_Object_Step" gives 1.
    if (!name || std::strncmp(name, "twc_Object", 10) != 0) return 1;
    const char* end = name + std::strlen(name);
    const char* digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9')
        --digits;
    if (digits == end) return 1;
    long long number = std::strtoll(digits, nullptr, 10);
    // strtoll saturates when the digits overflow 64 bits, so this one comparison also covers
    // those: 3000000000 becomes 2147483647.
    return number > INT32_MAX ? INT32_MAX : static_cast<int>(number);
}

// Without the world's context the header is the message alone.
void MessageOnly(char* report, int /*actionNumber*/, const char* message) {
    std::snprintf(report, kErrorReportBufferSize, "%s", message);
}

// Constant initialisation makes the pointer valid before dynamic initialisers run, so an error
// raised from one still finds a formatter.
constinit ErrorContextFormatter g_contextFormatter = MessageOnly;

} // namespace

ErrorContextFormatter Error_SetContextFormatter(ErrorContextFormatter formatter) {
    const ErrorContextFormatter previous = g_contextFormatter;
    // The pointer is never null, which lets Error_ReportFatal call it without a check.
    g_contextFormatter = formatter ? formatter : MessageOnly;
    return previous;
}

void Error_Runtime(const char* format, ...) {
    if (g_ErrorsSuppressed) {
        g_ErrorPending = true;
        return;
    }
    char message[kErrorMessageMaxLength + 1];
    va_list args;
    va_start(args, format);
    // A null format never reaches vsnprintf, and a negative result leaves no dependable text, so
    // both give the empty message.
    if (!format || std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
    va_end(args);
    Error_ReportFatal(message);
}

void ImageDecoder_RaiseError(const char* text) {
    Error_Runtime("%s", OrEmpty(text));
}

void Error_ReportFatal(const char* message) {
    message = OrEmpty(message);
    std::unique_ptr<char[]> report(new char[kErrorReportBufferSize]);
    // A formatter that writes nothing still leaves a terminated, empty header.
    report[0] = '\0';

    int actionNumber = 1;
    const char* scriptName = nullptr;
    int line = 0;

    VMRunErrorInfo run = {};
    const bool runActive = VM_GetActiveRunErrorInfo(&run);
    if (runActive && run.hasDebugInfo) {
        scriptName = run.scriptName;
        line = run.line;
        actionNumber = ActionNumberFromScriptName(scriptName);
    }

    // The script call stack, innermost first.
    std::vector<std::string> stackLines;
    const ScriptStackFrame* head = ScriptStack_Head();
    scriptName = head ? head->name : nullptr;
    for (const ScriptStackFrame* frame = head; frame; frame = frame->previous) {
        const char* name = OrEmpty(frame->name);
        if (frame->line < 0) {
            stackLines.emplace_back(name);
        } else {
            char lineText[32];
            std::snprintf(lineText, sizeof lineText, " (line %d)", frame->line);
            stackLines.emplace_back(std::string(name) + lineText);
        }
    }

    g_contextFormatter(report.get(), actionNumber, message);

    // The long message: the header, and where a bytecode run was when it failed.
    std::string longMessage;
    if (runActive) {
        TErrStreamConsole stream;
        stream.Output("%s\n", report.get());
        if (run.hasDebugInfo) {
            stream.Output(" at %s (line %d) - %s\n", OrEmpty(scriptName ? scriptName : run.codeName), line,
                          OrEmpty(run.sourceLine));
        } else {
            stream.Output("at %s\n", OrEmpty(run.codeName));
        }
        longMessage = OrEmpty(stream.text);
        // The header alone may nearly fill the limit, so the cut falls on the end, where the
        // position was added.
        if (longMessage.size() > static_cast<size_t>(kErrorReportMaxLength))
            longMessage.resize(static_cast<size_t>(kErrorReportMaxLength));
    } else {
        longMessage = report.get();
    }

    const char* exceptionScript = scriptName;
    if (!exceptionScript && runActive) exceptionScript = run.codeName;
    if (!exceptionScript) exceptionScript = "unknown";

    // These pointers borrow from stackLines, which must not change once they are taken.
    std::vector<const char*> stackTexts;
    stackTexts.reserve(stackLines.size());
    for (const std::string& text : stackLines)
        stackTexts.push_back(text.c_str());

    throw PLTWCException(message, longMessage.c_str(), exceptionScript, line, stackTexts.data(),
                         static_cast<int32_t>(stackTexts.size()));
}
