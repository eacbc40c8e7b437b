/*
 * Runs one input step per frame. IO_Update clears the one-frame edges, then fills the shared frame
 * state either from live sources (window messages, gamepads, virtual keys) or from a playback
 * file, and finally appends the result to the record file when recording. The mode setters have to
 * run before IO_Init, which opens the file they named. IO_Update then follows once per frame, and
 * IO_Shutdown closes the file. The encoder and decoder at the end define the record format and
 * must stay mirror images.
 */
#include "engine/input/input_update.h"

#include <cstring>
#include <string>

#include "engine/input/gamepad.h"
#include "engine/input/input_clear.h"
#include "engine/input/virtual_keys.h"

namespace {

bool g_Record = false;
bool g_Playback = false;
std::string g_FileName;
FILE* g_File = nullptr;
// Set by the first short read and then kept, so later frames skip the file. From there on this
// step still clears the edges, but leaves held flags, text and positions at the last full frame's
// values.
bool g_PlaybackEnded = false;
bool g_WriteErrorReported = false;

// Writes values byte by byte, lowest byte first, so the file does not depend on the machine's byte
// order: 258 becomes 2, 1, 0, 0. It does no bounds check; the caller's buffer must hold everything
// written.
class Writer {
public:
    explicit Writer(uint8_t* out) : m_out(out) {}
    void I32(int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        U32(u);
    }
    void U32(uint32_t u) {
        for (int i = 0; i < 4; ++i) *m_out++ = static_cast<uint8_t>(u >> (8 * i));
    }
    void Bytes(const uint8_t* bytes, size_t n) {
        // Any nonzero flag is stored as 1, and Reader does the same on the way back.
        for (size_t i = 0; i < n; ++i) *m_out++ = bytes[i] ? 1 : 0;
    }

private:
    uint8_t* m_out;
};

class Reader {
public:
    explicit Reader(const uint8_t* in) : m_in(in) {}
    uint32_t U32() {
        uint32_t u = 0;
        // The byte is widened to unsigned before the shift; as a promoted int, a top byte of 128
        // or more would be shifted into the sign bit.
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(*m_in++) << (8 * i);
        return u;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    void Bytes(uint8_t* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) bytes[i] = *m_in++ ? 1 : 0;
    }

private:
    const uint8_t* m_in;
};

void CloseFile() {
    if (g_File) std::fclose(g_File);
    g_File = nullptr;
}

void RecordFrame() {
    if (!g_File) return;
    uint8_t frame[kInputRecordFrameSize];
    IO_EncodeFrame(IO_FrameState(), frame);
    const bool written = std::fwrite(frame, 1, sizeof frame, g_File) == sizeof frame && std::fflush(g_File) == 0;
    // A failed write is reported once, but later frames still try to write.
    if (!written && !g_WriteErrorReported) {
        g_WriteErrorReported = true;
        std::fprintf(stderr, "Cannot write the input record file \"%s\"\n", g_FileName.c_str());
    }
}

void PlaybackFrame() {
    if (!g_File || g_PlaybackEnded) return;
    uint8_t frame[kInputRecordFrameSize];
    // The read goes into a local buffer first, so a frame cut short leaves the frame state
    // untouched.
    const size_t got = std::fread(frame, 1, sizeof frame, g_File);
    if (got == sizeof frame) {
        IO_DecodeFrame(frame, IO_FrameState());
        return;
    }
    g_PlaybackEnded = true;
    // Zero bytes means the file ended exactly between two frames, which is the normal end and
    // gives no message.
    if (got != 0) {
        std::fprintf(stderr, "The input playback file \"%s\" ends inside a frame; playback ends\n",
                     g_FileName.c_str());
    }
}

} // namespace

void IO_SetRecordFile(const char* path) {
    g_Record = true;
    // A null path becomes an empty name, for which IO_Init opens no file although the mode stays
    // on.
    g_FileName = path ? path : "";
}

void IO_SetPlaybackFile(const char* path) {
    g_Playback = true;
    g_FileName = path ? path : "";
}

bool IO_IsRecording() {
    return g_Record;
}

bool IO_IsPlayingBack() {
    return g_Playback;
}

void IO_Init() {
    IO_ClearTouchSnapshot();
    IO_Clear();
    IO_UnsetKeyMap();
    if ((g_Record || g_Playback) && !g_FileName.empty()) {
        // Both modes share one file name, so with both switches given the file is only read and
        // not truncated by the "w+b" mode.
        if (g_Playback) g_Record = false;
        CloseFile();
        g_PlaybackEnded = false;
        g_WriteErrorReported = false;
        g_File = std::fopen(g_FileName.c_str(), g_Playback ? "rb" : "w+b");
        if (g_File) {
            // Buffering has to be set before the first read or write on the stream.
            std::setvbuf(g_File, nullptr, _IONBF, 0);
        } else {
            std::fprintf(stderr, "Cannot open the input %s file \"%s\"\n", g_Playback ? "playback" : "record",
                         g_FileName.c_str());
        }
    }
    IO_CreateVirtualKeys();
}

void IO_Update() {
    InputFrameState& frame = IO_FrameState();
    // Only edges and wheel flags last a single frame. Held flags are not cleared here, since they
    // carry over until a source changes them.
    std::memset(frame.pressed, 0, sizeof frame.pressed);
    std::memset(frame.released, 0, sizeof frame.released);
    std::memset(frame.mousePressed, 0, sizeof frame.mousePressed);
    std::memset(frame.mouseReleased, 0, sizeof frame.mouseReleased);
    std::memset(frame.wheelUp, 0, sizeof frame.wheelUp);
    std::memset(frame.wheelDown, 0, sizeof frame.wheelDown);
    if (g_Playback) {
        PlaybackFrame();
    } else {
        // The transfer runs before the virtual keys because those only add flags on top of the
        // frame state it fills.
        IO_CopyMessageState();
        Gamepad_Update();
        IO_UpdateVirtualKeys();
    }
    // Recording comes last so that the file holds the merged state the game reads this frame,
    // virtual keys included.
    if (g_Record) RecordFrame();
}

void IO_Shutdown() {
    Gamepad_Shutdown();
    CloseFile();
    IO_FreeVirtualKeys();
}

void IO_ResetRecording() {
    CloseFile();
    g_Record = g_Playback = false;
    g_FileName.clear();
    g_PlaybackEnded = false;
    g_WriteErrorReported = false;
}

// Call this after IO_Init: the name set here is not empty, so a later IO_Init would close the
// stream and try to open a file of that name.
void IO_PlaybackStream(FILE* file) {
    CloseFile();
    g_Playback = true;
    g_Record = false;
    g_PlaybackEnded = false;
    g_FileName = "(stream)";
    g_File = file;
}

// The order of these writes is the file format. The sizes add up to kInputRecordFrameSize: 4 +
// 4100 for the character and text, 8 for two keys, 768 key flags, 80 for mouse buttons, 90 button
// flags, 20 wheel flags and 16 for positions make 5086. A change to InputFrameState must change
// the constant and both functions.
void IO_EncodeFrame(const InputFrameState& s, uint8_t out[kInputRecordFrameSize]) {
    Writer w(out);
    w.I32(s.lastChar);
    for (const uint32_t code : s.text) w.U32(code);
    w.I32(s.lastKey);
    w.I32(s.currentKey);
    w.Bytes(s.held, sizeof s.held);
    w.Bytes(s.released, sizeof s.released);
    w.Bytes(s.pressed, sizeof s.pressed);
    for (const int32_t v : s.mouseLastButton) w.I32(v);
    for (const int32_t v : s.mouseButton) w.I32(v);
    w.Bytes(s.mouseHeld, sizeof s.mouseHeld);
    w.Bytes(s.mouseReleased, sizeof s.mouseReleased);
    w.Bytes(s.mousePressed, sizeof s.mousePressed);
    w.Bytes(s.wheelUp, sizeof s.wheelUp);
    w.Bytes(s.wheelDown, sizeof s.wheelDown);
    w.I32(s.cursorX);
    w.I32(s.cursorY);
    w.I32(s.windowMouseX);
    w.I32(s.windowMouseY);
}

void IO_DecodeFrame(const uint8_t in[kInputRecordFrameSize], InputFrameState& s) {
    Reader r(in);
    s.lastChar = r.I32();
    for (uint32_t& code : s.text) code = r.U32();
    // The last text slot is forced to 0 whatever the file holds, so code that scans for the
    // terminator stops inside the array.
    s.text[kKeyboardStringLimit] = 0;
    s.lastKey = r.I32();
    s.currentKey = r.I32();
    r.Bytes(s.held, sizeof s.held);
    r.Bytes(s.released, sizeof s.released);
    r.Bytes(s.pressed, sizeof s.pressed);
    for (int32_t& v : s.mouseLastButton) v = r.I32();
    for (int32_t& v : s.mouseButton) v = r.I32();
    r.Bytes(s.mouseHeld, sizeof s.mouseHeld);
    r.Bytes(s.mouseReleased, sizeof s.mouseReleased);
    r.Bytes(s.mousePressed, sizeof s.mousePressed);
    r.Bytes(s.wheelUp, sizeof s.wheelUp);
    r.Bytes(s.wheelDown, sizeof s.wheelDown);
    s.cursorX = r.I32();
    s.cursorY = r.I32();
    s.windowMouseX = r.I32();
    s.windowMouseY = r.I32();
}
