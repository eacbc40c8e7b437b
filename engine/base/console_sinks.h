// Text sinks. Every piece of text output of the engine goes through tagIConsole::Output, with a
// printf-style format; the writer does not know which sink it has:
//   - TConsole (engine/base/debug_console.h) prints and logs;
//   - DummyConsole discards everything;
//   - TErrStreamConsole collects the text in memory, so that an error report can be built piece by
//     piece and then used as one text.
#pragma once

#include <cstdint>

class tagIConsole {
public:
    virtual ~tagIConsole() = default;
    // Every sink of this engine returns true and ignores both arguments.
    virtual bool Check(int a, int b) = 0;
    // Formats a printf-style text and writes it to the sink. Callers put line ends in the format.
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class DummyConsole : public tagIConsole {
public:
    bool Check(int a, int b) override;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// Collects formatted text in one growing, NUL-terminated block from the memory manager. Users read
// `text` directly and may empty it by writing NUL to its first character. Main thread only: all
// instances share one formatting scratch block.
class TErrStreamConsole : public tagIConsole {
public:
    static constexpr int32_t kInitialCapacity = 102400;
    static constexpr int kScratchSize = 16384;

    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Check(int a, int b) override;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    int32_t capacity;
    char* text;
};
