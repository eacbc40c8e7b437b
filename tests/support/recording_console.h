// Consoles for tests that check what the engine writes to its consoles.
//   RecordingConsole keeps each piece of output (one Output call) as its own text, at any length;
//   output may come from several threads.
//   CapturingConsole is a recording console installed in a console slot (DebugConsole unless another
//   is named) for its lifetime; the slot's previous console is put back when it ends.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/console_sinks.h"

class RecordingConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        va_list copy;
        va_copy(copy, args);
        const int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
        va_end(args);
        std::lock_guard<std::mutex> lock(m_mutex);
        pieces.push_back(std::move(text));
    }
    // A copy of the pieces taken under the lock (for output written by other threads).
    std::vector<std::string> Pieces() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return pieces;
    }

    std::vector<std::string> pieces;

private:
    std::mutex m_mutex;
};

class CapturingConsole : public RecordingConsole {
public:
    explicit CapturingConsole(tagIConsole*& slot = DebugConsole) : m_slot(slot), m_previous(slot) { slot = this; }
    ~CapturingConsole() override { m_slot = m_previous; }
    CapturingConsole(const CapturingConsole&) = delete;
    CapturingConsole& operator=(const CapturingConsole&) = delete;

private:
    tagIConsole*& m_slot;
    tagIConsole* m_previous;
};
