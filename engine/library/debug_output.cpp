/*
 * Turns a script value into text and sends it to the output console and, depending on the game
 * header, to the debugger's message log. A string value passes its own characters straight on; any
 * other kind is first rendered into a temporary block that lives until the text has been sent.
 * Long texts reach the console in pieces, while the debugger log gets the whole text in one call.
 */
#include "engine/library/debug_output.h"

#include <cstring>

#include "engine/core/code/game_header.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"
#include "engine/net/debugger_link.h"

namespace {

// The text form of a non-string value, in a block from the memory manager that grows as needed.
class RenderedText {
public:
    explicit RenderedText(const RValue* value)
        : m_start(static_cast<char*>(MemoryManager_Alloc(kInitialSize, __FILE__, __LINE__, false))),
          m_capacity(m_start ? kInitialSize : 0) {
        // Without a block the capacity stays 0 and Text() falls back to the empty text.
        if (!m_start) return;
        *m_start = '\0';
        char* position = m_start;
        // The start and capacity go in by address, so a block that had to grow replaces m_start
        // and the destructor frees the current one.
        RValue_ToText(&position, &m_start, &m_capacity, value);
    }
    ~RenderedText() { MemoryManager_Free(m_start); }
    RenderedText(const RenderedText&) = delete;
    RenderedText& operator=(const RenderedText&) = delete;

    const char* Text() const { return m_start ? m_start : ""; }

private:
    static constexpr int32_t kInitialSize = 256;
    char* m_start;
    int32_t m_capacity;
};

void WriteLine(const char* text) {
    const size_t length = std::strlen(text);
    if (length <= static_cast<size_t>(kDebugMessageLineLength)) {
        ErrorConsole->Output("%s\n", text);
        return;
    }
    // Subtracting 1 keeps the last piece from being empty: 2046 bytes give 1 full piece and a last
    // one of 1023, 2047 bytes give 2 and a last one of 1.
    const size_t pieces = (length - 1) / kDebugMessagePieceLength;
    char line[kDebugMessageLineLength];
    for (size_t i = 0; i < pieces; ++i) {
        std::memcpy(line, text + i * kDebugMessagePieceLength, kDebugMessagePieceLength);
        line[kDebugMessagePieceLength] = '\0';
        ErrorConsole->Output("%s", line);
    }
    ErrorConsole->Output("%s\n", text + pieces * kDebugMessagePieceLength);
}

void Emit(const char* text) {
    WriteLine(text);
    if (GameHeader_IsVersionTwoMode() && !GameHeader_IsDebuggerDisabled()) Debugger_LogMessage(1, "%s", text);
}

} // namespace

void ShowDebugMessage(const RValue* value) {
    if (value->kind == VALUE_STRING) {
        const char* text = RValue_GetCString(value);
        Emit(text ? text : "");
        return;
    }
    RenderedText rendered(value);
    Emit(rendered.Text());
}

void F_ShowDebugMessage(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc,
                        RValue* args) {
    // The registered count is 1; a call without arguments shows an undefined value.
    if (argc < 1) {
        const RValue undefined = RValue_MakeUndefined();
        ShowDebugMessage(&undefined);
        return;
    }
    ShowDebugMessage(&args[0]);
}
