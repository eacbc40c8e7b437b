// The debugger link: a debugger on this machine connects to the game's debug server, pauses and
// resumes it, steps its bytecode, sets breakpoints and reads the game's state.
//
// The debug server exists only when the program was started with -debugger PORT (Debugger_StartServer);
// it listens on 127.0.0.1 only. The connect handshake is the fixed exchange of the network layer and
// no authentication: the port is reachable by every user of this machine while it is open. Without a
// server every entry point takes its no-debugger path: Debugger_Update returns at once, no debugger is
// ever connected, and only the message log collects messages.
//
// Packets from the debugger: little-endian words {tag 0xBE11C0DE, 44, total length, command}, then the
// command's data. Answers: {tag, total length, command}, then the answer's data. Read requests
// (commands 1, 7, 8, 10-13, 16-19) are answered by the handlers that the upper layers install
// (Debugger_SetReadHandler); the link itself pauses, resumes, steps, sets breakpoints and quits.
//
// Code addresses travel as 64-bit ids that the link hands out (DebugLink_CodeAddress): the code's
// entry in the link's own table in the high word and a byte offset in the low word. A request that
// names an address the link never handed out, or an offset that is no instruction of that code, is
// refused; nothing the debugger sends is used as a pointer.
//
// The main thread services the server (Debugger_Update once a frame, the pause loop while paused);
// the message log and the output capture are also written by other threads, and are locked.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCode;

inline constexpr uint32_t kDebugTag = 0xBE11C0DEu;
inline constexpr int32_t kDebugLogLimit = 4096;
inline constexpr int32_t kDebugMessageBytes = 512;
inline constexpr int32_t kDebugCaptureBytes = 32768;
inline constexpr int32_t kDebugFrameSamples = 128;
// The most bytes an answer's entries take it to: 256 MiB, and room for the framing and counts round
// one texture of 8192 x 8192 pixels.
inline constexpr size_t kDebugAnswerMaxBytes = (size_t{256} << 20) + (size_t{64} << 10);
// The cap in force: kDebugAnswerMaxBytes unless a test set a smaller one (0 restores it).
size_t Debugger_AnswerCap();
void Debugger_SetAnswerCap(size_t bytes);

// ---------------------------------------------------------------------------------------------------
// Answers and requests

// An answer being built: little-endian typed writes.
//
// A request names many entries (instances, objects, pages, textures), each of which may be large, so
// the entries' writes are bounded: Entry writes an entry whole while the answer stays within
// Debugger_AnswerCap(), and once one would take it past that, the answer is full: that entry and every
// later one is written in its short failure form instead, which is never refused.
class DebugAnswer {
public:
    // Writes one entry: `whole`, or, when the answer is full or `whole` would take it past the cap
    // (its writes are dropped and the answer goes back to where it was), `failure`.
    template <typename Whole, typename Failure> void Entry(Whole whole, Failure failure) {
        if (!m_full) {
            const size_t start = m_bytes.size();
            m_limit = Debugger_AnswerCap();
            whole();
            m_limit = SIZE_MAX;
            if (!m_over) return;
            m_over = false;
            m_full = true;
            m_bytes.resize(start);
        }
        failure();
    }
    // True while `count` more bytes fit in the entry being written (before a large write is prepared).
    bool Room(size_t count) const { return !m_over && Fits(count); }
    // True once an entry did not fit.
    bool Full() const { return m_full; }

    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    // u32 length counting the terminator, the text and a zero byte; null is written as "<null>".
    void String(const char* text);
    // At most 255 characters and the terminator.
    void StringCapped(const char* text);
    void Raw(const void* bytes, size_t count);
    // Overwrites a u32 written earlier at `position`.
    void PatchU32(size_t position, uint32_t v);
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    void Clear() {
        m_bytes.clear();
        m_full = false;
    }

private:
    bool Fits(size_t count) const { return m_bytes.size() <= m_limit && count <= m_limit - m_bytes.size(); }

    std::vector<uint8_t> m_bytes;
    size_t m_limit = SIZE_MAX;
    bool m_over = false;
    bool m_full = false;
};

// A request's fields, read in order. A read past the end gives 0 (an empty string) and marks the
// request short.
class DebugRequest {
public:
    DebugRequest(const uint8_t* bytes, size_t count) : m_bytes(bytes), m_count(count) {}
    uint32_t U32();
    int32_t S32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    double F64();
    // u32 length, then that many bytes (a terminator among them ends the text).
    std::string String();
    // The next n bytes (valid while the packet is), or null (and short) when fewer are left.
    const uint8_t* Bytes(size_t n);
    // The bytes not read yet (Left() of them).
    const uint8_t* Rest() const { return m_bytes + m_pos; }
    bool Short() const { return m_short; }
    size_t Left() const { return m_count - m_pos; }

private:
    bool Take(void* out, size_t n);
    const uint8_t* m_bytes;
    size_t m_count;
    size_t m_pos = 0;
    bool m_short = false;
};

// A read request's handler: reads its fields and writes its answer's data.
using DebugReadHandler = void (*)(DebugRequest& request, DebugAnswer& answer);
// Installs the handler of a read request (1 to 21); null removes it.
void Debugger_SetReadHandler(int32_t request, DebugReadHandler handler);
// Answers one read request into the answer (without the framing); false for an unknown request.
bool Debug_ReadCommand(int32_t request, DebugRequest& in, DebugAnswer& out);

// Sends an answer's bytes to the debugger.
using DebugSender = void (*)(void* connection, const uint8_t* bytes, size_t count);
// Runs one packet from the debugger; answers go through `send` with `connection`.
void ProcessDebugPacket(const uint8_t* packet, size_t length, DebugSender send, void* connection);

// ---------------------------------------------------------------------------------------------------
// Code addresses

// The address of the instruction at `offset` in the code's bytecode, handed out to the debugger.
uint64_t DebugLink_CodeAddress(const CCode* code, int32_t offset);
// The instruction word behind an address the link handed out: null when the id is not in the link's
// table, its code has gone or lost its bytecode, or the offset starts no instruction.
const uint8_t* DebugLink_ResolveCodeAddress(uint64_t address, const CCode** code = nullptr);

// ---------------------------------------------------------------------------------------------------
// The server and the state

// Opens the debug server on 127.0.0.1:port (0: a free port). False when it cannot listen.
bool Debugger_StartServer(int32_t port);
bool Debugger_HasServer();
// The port the server listens on (-1 without a server).
int32_t Debugger_ServerPort();
// Closes the server and forgets the debugger; the game goes on unpaused.
void Debugger_StopServer();

// Once a frame: accepts the debugger, runs its packets, samples the frame rate.
void Debugger_Update();
// Services the server until the debugger resumes or steps: true when it asked for a step.
bool Debugger_PauseLoop();
// Waits at most `ms` milliseconds for activity on the server's sockets.
void Debugger_WaitForActivity(int32_t ms);
// One pass of the debug server: accepts the debugger, reads its packets and runs them. Nothing
// without a server.
void Debugger_ProcessServer();

bool Debugger_IsConnected();
bool Debugger_IsPaused();
// Pauses or resumes the game; resuming brings the window to the front (the raiseWindow hook).
void Debugger_SetPaused(bool paused);
// Starts a step (0 into, 1 over, 2 out) and lets the game run.
void Debugger_Step(int32_t mode);
bool Debugger_QuitRequested();
// The game restarted (the restart command's request is done).
void Debugger_OnGameRestart();
bool Debugger_BreakpointsReceived();
int32_t Debugger_PickedInstance();
void Debugger_SetPickedInstance(int32_t id);

// The hooks of the upper layers: the frame rate of this frame, a restart of the game, picking the
// instance under the mouse while paused, switching the main loop's frame-rate limiter (the status
// request switches it; a debugger that leaves, or the server closing, turns it back on), and bringing
// the game's window in front of other programs' windows when the game is resumed (unless it is full
// screen). Null: nothing.
struct DebugLinkHooks {
    float (*frameRate)() = nullptr;
    int32_t (*frameCountLastSecond)() = nullptr;
    void (*restart)() = nullptr;
    void (*pick)() = nullptr;
    void (*frameLimiter)(bool on) = nullptr;
    void (*raiseWindow)() = nullptr;
};
void Debugger_SetHooks(const DebugLinkHooks& hooks);

// The frame rate of each frame run since the last status: for a game file of version 2 the samples of
// the first 128 frames, else their sum and count. Take empties them.
std::vector<float> Debugger_TakeFrameSamples();
// The average of the frames' rates (0 when none ran).
int32_t Debugger_TakeFrameAverage();
// The frames of the last whole second (0 without the hook).
int32_t Debugger_FrameCountLastSecond();

// ---------------------------------------------------------------------------------------------------
// The message log and the output capture

struct DebugLogEntry {
    uint32_t level;
    std::string text;
};
// Appends a message (cut to 511 characters); with 4096 held, sets the full flag and drops it.
void Debugger_LogMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Takes the log's messages and clears it and its full flag; `full` receives the flag.
std::vector<DebugLogEntry> Debugger_TakeLog(bool* full = nullptr);
int32_t Debugger_LogCount();
bool Debugger_LogFull();

// The output capture: while on, console lines are kept (up to 32767 characters) for the debugger.
void Debugger_SetCaptureOn(bool on);
void Debugger_CaptureOutput(const char* text);
// Takes the captured text and empties the capture; `exists` is false when nothing was ever captured.
std::string Debugger_TakeCapture(bool* exists = nullptr);

// Sends one piece of console text to the debugger (the capture).
void Debugger_SendOutput(const char* text);
// Sends an event message (plain text) to the debugger through the installed sink; none: nothing.
void Debugger_SendEvent(const char* text);
void Debugger_SetEventSink(void (*sink)(const char* text));

// The last error text, offered to the debugger once; null withdraws it.
void Debugger_SetErrorText(const char* text);
std::string Debugger_TakeErrorText();
