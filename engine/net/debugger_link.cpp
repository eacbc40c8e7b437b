/*
 * Lets a debugger on the same machine watch and steer the running game over TCP.
 * Debugger_StartServer creates the server and installs the hooks through which running code enters
 * Debugger_PauseLoop and Debugger_Update. Both run the server's Process, and a received packet
 * goes through DebugLink_OnPacket to ProcessDebugPacket, which changes the run state or sends an
 * answer through SendAll. DebugRequest and DebugAnswer remember a short read or an overflow, so
 * callers can test once after several fields. Connection and pause state sit in one LinkState; the
 * message log and the output capture have their own locks.
 */
#include "engine/net/debugger_link.h"


#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/base/debug_console.h"
#include "engine/base/mutex.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/debug_symbols.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_debug.h"
#include "engine/core/profiler.h"
#include "engine/net/debugger_clients.h"
#include "engine/net/debugger_pause.h"
#include "engine/net/debugger_ping.h"
#include "engine/net/net_server.h"
#include "engine/net/net_socket.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_messages.h"

// ---------------------------------------------------------------------------------------------------
// Answers and requests

namespace {
std::atomic<size_t> g_answerCap{kDebugAnswerMaxBytes};
} // namespace

size_t Debugger_AnswerCap() {
    return g_answerCap.load(std::memory_order_relaxed);
}
// Passing 0 brings the default cap back.
void Debugger_SetAnswerCap(size_t bytes) {
    g_answerCap = bytes > 0 ? bytes : kDebugAnswerMaxBytes;
}

// Appends a piece whole or not at all. The first piece that does not fit sets m_over for good, so
// a smaller piece after it cannot slip in behind a gap and shift the fields the debugger reads.
void DebugAnswer::Raw(const void* bytes, size_t count) {
    if (m_over || !Fits(count)) {
        m_over = true;
        return;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    m_bytes.insert(m_bytes.end(), p, p + count);
}

// Writes a length word that counts the terminator, then the text with its terminator: "ab" becomes
// 3, 'a', 'b', 0. A null text is sent as the word <null>.
void DebugAnswer::String(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    U32(static_cast<uint32_t>(n + 1));
    Raw(text, n + 1);
}

// Same layout as String, but at most 255 characters are kept, so the length word never exceeds
// 256. The terminator is written separately because a cut text has none at that place.
void DebugAnswer::StringCapped(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    U32(static_cast<uint32_t>(n + 1));
    Raw(text, n);
    Raw("", 1);
}

// Overwrites a word written earlier, for lengths and counts known only at the end. A position
// whose four bytes are not all present is ignored, which covers a placeholder that was dropped for
// lack of room.
void DebugAnswer::PatchU32(size_t position, uint32_t v) {
    if (position + 4 <= m_bytes.size()) std::memcpy(m_bytes.data() + position, &v, 4);
}

// All number readers come through here. A read past the end gives zeros and sets m_short, after
// which every later read fails too, even a smaller one that would fit. m_pos never passes m_count,
// so the subtraction cannot wrap.
bool DebugRequest::Take(void* out, size_t n) {
    if (m_short || m_count - m_pos < n) {
        m_short = true;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, m_bytes + m_pos, n);
    m_pos += n;
    return true;
}

uint32_t DebugRequest::U32() {
    uint32_t v;
    Take(&v, 4);
    return v;
}

uint64_t DebugRequest::U64() {
    uint64_t v;
    Take(&v, 8);
    return v;
}

double DebugRequest::F64() {
    double v;
    Take(&v, 8);
    return v;
}

// Gives a pointer into the packet itself, not a copy, so it is good only as long as the packet's
// memory. Asking for 0 bytes succeeds and gives the current position; null means the packet was
// too short.
const uint8_t* DebugRequest::Bytes(size_t n) {
    if (m_short || m_count - m_pos < n) {
        m_short = true;
        return nullptr;
    }
    const uint8_t* at = m_bytes + m_pos;
    m_pos += n;
    return at;
}

// Reads a length word and that many bytes, and ends the text at the first zero among them. The
// whole length is consumed either way: length 4 with 'a', 'b', 0, 0 gives "ab" and moves on by 4,
// so the next field stays aligned with the sender.
std::string DebugRequest::String() {
    const uint32_t n = U32();
    if (m_short || n > m_count - m_pos) {
        m_short = true;
        return {};
    }
    const char* text = reinterpret_cast<const char*>(m_bytes + m_pos);
    m_pos += n;
    return std::string(text, strnlen(text, n));
}

// ---------------------------------------------------------------------------------------------------
// State

namespace {

// Size of the handler table, which is indexed directly by request number, so the numbers 0 to 21
// have a place in it.
constexpr int32_t kRequestCount = 22;
constexpr int32_t kListRequest = 19;
constexpr int32_t kPickedRequest = 15;

// The link's state between calls. A null server means debugging is off; connected says whether a
// debugger has finished its handshake with that server.
struct LinkState {
    std::unique_ptr<plServer> server;
    bool connected = false;
    bool paused = false;
    bool quitRequested = false;
    bool restartPending = false;
    // Stays set when the debugger disconnects; stopping the server clears it.
    bool breakpointsReceived = false;
    int32_t picked = -1;
    int64_t lastService = 0;
    std::vector<float> frameSamples;
    double frameSum = 0;
    int64_t frameCount = 0;
    DebugLinkHooks hooks;
    DebugReadHandler handlers[kRequestCount] = {};
    // Only grows, since a code's place in it is part of the addresses already sent. The pointers
    // may outlive their codes and must be compared, not followed, until the code list confirms
    // them.
    std::vector<const CCode*> codes; // the codes whose addresses were handed out
    std::string errorText;
};

// Created on first use and never deleted, so it is usable during static initialization and is
// still there while other static objects are destroyed.
LinkState& Link() {
    static auto* link = new LinkState();
    return *link;
}

// The message log and the capture: written from any thread.
constinit Mutex g_logLock;
// This and g_logFull are guarded by g_logLock.
std::vector<DebugLogEntry> g_log;
bool g_logFull = false;
constinit Mutex g_captureLock;
// The captured lines one after another, each ended by a zero byte. This and the two flags below
// are guarded by g_captureLock.
std::string g_capture;
bool g_captureMade = false;
bool g_captureOn = false;
void (*g_eventSink)(const char*) = nullptr;

void CopyConsoleText(const char* text) {
    if (Debugger_IsConnected()) Debugger_SendOutput(text);
}

// The comma expression runs the installation during static initialization; the true only gives the
// variable a value. Console text then reaches the capture as soon as a debugger is connected.
[[maybe_unused]] const bool s_consoleCopyInstalled = (Console_SetDebuggerCopy(CopyConsoleText), true);

} // namespace

// ---------------------------------------------------------------------------------------------------
// Message log and capture

void Debugger_LogMessage(int level, const char* format, ...) {
    // The lock is held through formatting, so the check against the limit and the append count as
    // one step. Once the log is full new messages are dropped, not old ones, until
    // Debugger_TakeLog empties it.
    MutexLock lock(g_logLock);
    if (static_cast<int32_t>(g_log.size()) >= kDebugLogLimit) {
        g_logFull = true;
        return;
    }
    char text[kDebugMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_log.capacity() == 0) g_log.reserve(64);
    // The level is cut to its low 16 bits without sign, so -1 is stored as 65535.
    g_log.push_back({static_cast<uint32_t>(static_cast<uint16_t>(level)), text});
}

std::vector<DebugLogEntry> Debugger_TakeLog(bool* full) {
    MutexLock lock(g_logLock);
    if (full) *full = g_logFull;
    g_logFull = false;
    std::vector<DebugLogEntry> taken;
    // The swap empties the log without copying the entries, and resetting the full flag under the
    // same lock lets new messages in at once.
    taken.swap(g_log);
    return taken;
}

int32_t Debugger_LogCount() {
    MutexLock lock(g_logLock);
    return static_cast<int32_t>(g_log.size());
}

bool Debugger_LogFull() {
    MutexLock lock(g_logLock);
    return g_logFull;
}

void Debugger_SetCaptureOn(bool on) {
    MutexLock lock(g_captureLock);
    g_captureOn = on;
}

void Debugger_CaptureOutput(const char* text) {
    if (!text) return;
    MutexLock lock(g_captureLock);
    if (!g_captureOn) return;
    // Set before the size check, so even a line too long to keep marks the capture as made.
    // Debugger_TakeCapture reports this flag and does not reset it.
    g_captureMade = true;
    const size_t n = std::strlen(text);
    // The line and its terminator must leave the length below 32767 characters.
    if (g_capture.size() + n + 1 >= static_cast<size_t>(kDebugCaptureBytes - 1)) return;
    g_capture.append(text, n);
    g_capture.push_back('\0');
}

std::string Debugger_TakeCapture(bool* exists) {
    MutexLock lock(g_captureLock);
    if (exists) *exists = g_captureMade;
    std::string taken;
    taken.swap(g_capture);
    return taken;
}

void Debugger_SendOutput(const char* text) { Debugger_CaptureOutput(text); }

void Debugger_SendEvent(const char* text) {
    if (g_eventSink) g_eventSink(text);
}

void Debugger_SetEventSink(void (*sink)(const char* text)) { g_eventSink = sink; }

void Debugger_SetErrorText(const char* text) { Link().errorText = text ? text : ""; }

std::string Debugger_TakeErrorText() {
    std::string taken;
    taken.swap(Link().errorText);
    return taken;
}

// ---------------------------------------------------------------------------------------------------
// Code addresses

uint64_t DebugLink_CodeAddress(const CCode* code, int32_t offset) {
    if (!code) return 0;
    auto& codes = Link().codes;
    size_t id = 0;
    while (id < codes.size() && codes[id] != code) ++id;
    if (id == codes.size()) codes.push_back(code);
    return (static_cast<uint64_t>(id + 1) << 32) | static_cast<uint32_t>(offset);
}

// Undoes DebugLink_CodeAddress and checks each part, since the address comes from a packet.
// 0x100000008 gives id 1, so codes[0], and offset 8, so entry 2 of offsetMap. Anything that does
// not name a present instruction word gives null and leaves codeOut alone.
const uint8_t* DebugLink_ResolveCodeAddress(uint64_t address, const CCode** codeOut) {
    const auto& codes = Link().codes;
    const uint64_t id = address >> 32;
    if (id == 0 || id > codes.size()) return nullptr;
    const CCode* wanted = codes[static_cast<size_t>(id - 1)];
    // The code must still be alive: one of the code list's records.
    CCode* code = Code_GetListHead();
    while (code && code != wanted) code = code->next;
    if (!code || !code->vmBuffer) return nullptr;
    // Must run before Prepared is read, as the checks below rest on the prepared length and offset
    // map.
    code->vmBuffer->PrepareHandlers();
    const VMPrepared* p = code->vmBuffer->Prepared();
    const uint32_t offset = static_cast<uint32_t>(address);
    if (!p || !p->layoutRefusal.empty() || offset % 4 != 0 || offset >= static_cast<uint32_t>(p->length)) return nullptr;
    // A negative entry marks a word at which no breakpoint may be placed.
    if (p->offsetMap[offset / 4] < 0) return nullptr;
    if (codeOut) *codeOut = code;
    return p->code + offset;
}

// ---------------------------------------------------------------------------------------------------
// Pausing and stepping

bool Debugger_IsConnected() { return Link().connected; }
bool Debugger_IsPaused() { return Link().paused; }
bool Debugger_QuitRequested() { return Link().quitRequested; }
void Debugger_OnGameRestart() { Link().restartPending = false; }
bool Debugger_BreakpointsReceived() { return Link().breakpointsReceived; }
int32_t Debugger_PickedInstance() { return Link().picked; }
void Debugger_SetPickedInstance(int32_t id) { Link().picked = id; }
void Debugger_SetHooks(const DebugLinkHooks& hooks) { Link().hooks = hooks; }

// Any step under way is replaced by a default request, so it cannot decide what happens after the
// change. Resuming also calls the raiseWindow hook.
void Debugger_SetPaused(bool paused) {
    Profiler_SetSuspended(paused);
    LinkState& link = Link();
    link.paused = paused;
    VMDebug_SetStep(StepRequest{});
    if (!paused && link.hooks.raiseWindow) link.hooks.raiseWindow();
}

// The step is armed before the pause is lifted; Debugger_PauseLoop sees its mode and returns true
// to let the code run on.
void Debugger_Step(int32_t mode) {
    VMDebug_BeginStep(mode);
    Link().paused = false;
}

void Debugger_RequestPause() { VMDebug_RequestPause(true); }

int32_t Debugger_FrameCountLastSecond() {
    const LinkState& link = Link();
    return link.hooks.frameCountLastSecond ? link.hooks.frameCountLastSecond() : 0;
}

std::vector<float> Debugger_TakeFrameSamples() {
    std::vector<float> taken;
    taken.swap(Link().frameSamples);
    return taken;
}

// Averages the rates Debugger_Update has added up since the last call and starts over. The
// fraction is cut off: a sum of 179 over 3 frames gives 59. No frames give 0.
int32_t Debugger_TakeFrameAverage() {
    LinkState& link = Link();
    const int32_t average = link.frameCount > 0 ? static_cast<int32_t>(link.frameSum / static_cast<double>(link.frameCount)) : 0;
    link.frameSum = 0;
    link.frameCount = 0;
    return average;
}

namespace {

void Service() {
    LinkState& link = Link();
    if (!link.server) return;
    link.lastService = Timing_Time();
    link.server->Process();
}

void ServiceFromRun() { Debugger_Update(); }

void PauseFromRun() { Debugger_PauseLoop(); }

// The DebugSender for socket answers; connection is the plSocket that DebugLink_OnPacket passed
// along.
void SendAll(void* connection, const uint8_t* bytes, size_t count) {
    auto* socket = static_cast<plSocket*>(connection);
    // An answer goes out whole before the next request is read: what the system does not take at once
    // is waited for, a second at a time while the debugger reads nothing.
    if (socket->Send(bytes, static_cast<int32_t>(count)) < 0) return;
    while (socket->QueuedBytes() > 0 && socket->handle != -1) {
        pollfd p{socket->handle, POLLOUT, 0};
        // Each pass waits up to 1000 ms for room. A timeout or a poll error ends the wait, with
        // the rest still queued on the socket.
        if (::poll(&p, 1, 1000) <= 0) return;
        if (!socket->FlushOutgoing()) return;
    }
}

} // namespace

// Sleeps until a client sends something or ms have passed. With no open client socket it returns
// at once.
void Debugger_WaitForActivity(int32_t ms) {
    LinkState& link = Link();
    if (!link.server) return;
    std::vector<pollfd> polls;
    for (plSocket* socket : link.server->Clients().Slots())
        if (socket && socket->handle != -1) polls.push_back({socket->handle, POLLIN, 0});
    if (!polls.empty()) ::poll(polls.data(), polls.size(), ms);
}

void Debugger_ProcessServer() {
    LinkState& link = Link();
    if (link.server) link.server->Process();
}

// Holds the game inside the call until the debugger steps, resumes or goes away. True means a step
// was armed; false covers the other ways out, including no debugger at all.
bool Debugger_PauseLoop() {
    LinkState& link = Link();
    // The request is used up first, even when the game cannot be held, so it does not fire again
    // at the next instruction.
    VMDebug_RequestPause(false);
    // Without a debugger nobody could resume the game.
    if (!link.server || !link.connected) return false;
    Profiler_SetSuspended(true);
    link.paused = true;
    do {
        if (link.hooks.pick) link.hooks.pick();
        // The window stays responsive (and the mouse is seen for picking) while the game is held.
        ProcessMessages();
        // Packets are handled in here, so a resume, a step or a disconnect may have changed the
        // state by the time it returns. That is why the tests come right after it and before the
        // wait.
        Service();
        if (VMDebug_Step().mode >= 0) return true;
        if (!link.paused || !link.server || !link.connected) break;
        // Waiting up to 16 ms keeps the loop from spinning, while a packet from the debugger ends
        // the wait early.
        Debugger_WaitForActivity(16);
    } while (link.paused && !link.quitRequested && Program_IsRunning());
    return false;
}

void Debugger_Update() {
    LinkState& link = Link();
    if (!link.server) return;
    Service();
    if (Debugger_IsPinging()) Debugger_Ping();
    if (link.paused) {
        if (link.hooks.pick) link.hooks.pick();
    } else if (link.hooks.frameRate) {
        // The game's mode decides how rates are kept: a running sum for Debugger_TakeFrameAverage,
        // or single samples for Debugger_TakeFrameSamples. Samples beyond kDebugFrameSamples are
        // dropped until the list is taken.
        if (!GameHeader_IsVersionTwoMode()) {
            link.frameSum += link.hooks.frameRate();
            ++link.frameCount;
        } else if (static_cast<int32_t>(link.frameSamples.size()) < kDebugFrameSamples) {
            link.frameSamples.push_back(link.hooks.frameRate());
        }
    }
    // A quit command only sets the flag. The server is destroyed here, after its Process has
    // returned and the debugger has disconnected, not from inside its own packet handling.
    if (!link.connected && link.quitRequested) {
        DebugConsole->Output("Killing debug server\n");
        link.quitRequested = false;
        Debugger_StopServer();
    }
}

// Calling it again with a server running succeeds and ignores the new port.
bool Debugger_StartServer(int32_t port) {
    LinkState& link = Link();
    if (link.server) return true;
    auto server = std::make_unique<plServer>(false);
    // Binding to the loopback address keeps the port out of reach of other machines.
    server->SetBindAddress(htonl(INADDR_LOOPBACK));
    if (server->Start(kSocketTcp, port, 1, true) != 0) return false;
    // Stored only after a successful start, so a failed one leaves no server behind and can be
    // tried again.
    link.server = std::move(server);
    VMDebug_SetHooks(VMDebugHooks{PauseFromRun, ServiceFromRun});
    DebugConsole->Output("Debug server listening on 127.0.0.1:%d\n", Debugger_ServerPort());
    return true;
}

bool Debugger_HasServer() { return Link().server != nullptr; }

int32_t Debugger_ServerPort() {
    const LinkState& link = Link();
    return link.server && link.server->MainSocket() ? link.server->MainSocket()->port : -1;
}

// Puts the debugging state back to detached, whether or not a debugger was connected. The hooks
// given to the virtual machine stay installed, and both cope with a missing server.
void Debugger_StopServer() {
    LinkState& link = Link();
    link.server.reset();
    link.connected = false;
    link.paused = false;
    // A later server starts afresh: its debugger has sent no breakpoints yet.
    link.breakpointsReceived = false;
    VMDebug_SetAttached(false);
    VMDebug_SetStep(StepRequest{});
    Breakpoints_RemoveAll();
    Debugger_SetCaptureOn(false);
    DebuggerDestroyIPSocket();
    if (link.hooks.frameLimiter) link.hooks.frameLimiter(true);
}

// ---------------------------------------------------------------------------------------------------
// The server's debugger clients

void DebugLink_OnConnected(plSocket* /*socket*/) {
    DebuggerDestroyIPSocket();
    LinkState& link = Link();
    link.connected = true;
    VMDebug_SetAttached(true);
    Debugger_SetCaptureOn(true);
    DebugConsole->Output("Debugger connected\n");
}

void DebugLink_OnPacket(plSocket* socket, const uint8_t* bytes, int32_t count) {
    if (count > 0) ProcessDebugPacket(bytes, static_cast<size_t>(count), SendAll, socket);
}

void DebugLink_OnDisconnected(plSocket* /*socket*/) {
    LinkState& link = Link();
    // Makes a second report of the same disconnect, or one for a client that never finished its
    // handshake, do nothing.
    if (!link.connected) return;
    Breakpoints_RemoveAll();
    // Without this a held game would have nobody left to resume it; Debugger_PauseLoop sees the
    // cleared flag and leaves.
    Debugger_SetPaused(false);
    link.connected = false;
    VMDebug_SetAttached(false);
    Debugger_SetCaptureOn(false);
    if (link.hooks.frameLimiter) link.hooks.frameLimiter(true);
    Profiler_SetEnabled(false);
    DebugConsole->Output("Debugger disconnected\n");
}

// ---------------------------------------------------------------------------------------------------
// Commands

void Debugger_SetReadHandler(int32_t request, DebugReadHandler handler) {
    // Numbers outside the table are ignored. A null handler uninstalls the request, which is then
    // treated as unknown.
    if (request >= 0 && request < kRequestCount) Link().handlers[request] = handler;
}

bool Debug_ReadCommand(int32_t request, DebugRequest& in, DebugAnswer& out) {
    if (request == kPickedRequest) {
        out.S32(Link().picked);
        return true;
    }
    const DebugReadHandler handler = request >= 0 && request < kRequestCount ? Link().handlers[request] : nullptr;
    // The list request is refused here, so a list cannot contain another list and recursion is
    // ruled out. False means nothing was added to the answer.
    if (!handler || request == kListRequest) {
        DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", request);
        return false;
    }
    handler(in, out);
    return true;
}

namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kLengthAt = 4;

// Starts an answer with tag, length and command words. The length is 0 until SendAnswer patches it
// at byte 4, when the final size is known.
void BeginAnswer(DebugAnswer& answer, uint32_t command) {
    answer.Clear();
    answer.U32(kDebugTag);
    answer.U32(0);
    answer.U32(command);
}

void SendAnswer(DebugAnswer& answer, DebugSender send, void* connection) {
    answer.PatchU32(kLengthAt, static_cast<uint32_t>(answer.Size()));
    if (send) send(connection, answer.Bytes().data(), answer.Size());
}

void AnswerReadRequest(int32_t request, DebugRequest& in, DebugSender send, void* connection) {
    DebugAnswer answer;
    BeginAnswer(answer, static_cast<uint32_t>(request));
    if (request == kListRequest) {
        // Each listed request reads its fields from the rest of the packet.
        const int32_t count = in.S32();
        // The number answered may be lower than the number asked for, so its place is noted and
        // filled in after the loop. With the three header words before it, this is byte 12.
        const size_t countAt = answer.Size();
        answer.U32(0);
        int32_t answered = 0;
        // A full answer ends the list: what is listed after it is not answered.
        for (int32_t k = 0; k < count && !in.Short() && !answer.Full(); ++k) {
            const int32_t listed = in.S32();
            if (in.Short()) break;
            // The request number goes ahead of its data so the debugger can tell the parts apart.
            // An unknown request still leaves its number and is counted.
            answer.U32(static_cast<uint32_t>(listed));
            Debug_ReadCommand(listed, in, answer);
            ++answered;
        }
        answer.PatchU32(countAt, static_cast<uint32_t>(answered));
    } else {
        Debug_ReadCommand(request, in, answer);
    }
    SendAnswer(answer, send, connection);
}

// Command 9: a u32 count, then per breakpoint a u64 code address and a u32 on flag, and in version-2
// mode a u32 condition size and that many bytes of condition (watch code).
void SetBreakpoints(DebugRequest& in) {
    const bool withConditions = GameHeader_IsVersionTwoMode();
    const uint32_t count = in.U32();
    for (uint32_t k = 0; k < count && !in.Short(); ++k) {
        const uint64_t address = in.U64();
        const uint32_t on = in.U32();
        const uint32_t conditionSize = withConditions ? in.U32() : 0;
        // A breakpoint cut off by the packet's end is not applied; those before it stay in force.
        if (in.Short()) break;
        // Taken before the address is checked, so a refused breakpoint has its condition skipped
        // and the next one is read from the right place.
        const uint8_t* condition = in.Bytes(conditionSize);
        if (!condition) break;
        const uint8_t* word = DebugLink_ResolveCodeAddress(address);
        if (!word) {
            DebugConsole->Output("Debugger_SetBreakpoints: refused address %016llx\n", static_cast<unsigned long long>(address));
            continue;
        }
        if (on) Breakpoints_Add(word, std::vector<uint8_t>(condition, condition + conditionSize));
        else Breakpoints_Remove(word);
    }
    // Set even for an empty list, so having received no breakpoints differs from having received
    // nothing yet.
    Link().breakpointsReceived = true;
}

} // namespace

void ProcessDebugPacket(const uint8_t* packet, size_t length, DebugSender send, void* connection) {
    // Packets that are too short or carry the wrong tag are dropped without an answer.
    if (length < kHeaderBytes) return;
    DebugRequest header(packet, kHeaderBytes);
    if (header.U32() != kDebugTag) return;
    header.U32();
    const uint32_t total = header.U32();
    const int32_t command = header.S32();
    // The stated total must cover the header and fit in what arrived. The lower bound keeps the
    // subtraction below from wrapping; bytes beyond the total are ignored, so a total of 20 in 24
    // received bytes leaves 4 for the command.
    if (total < kHeaderBytes || total > length) return;
    DebugRequest in(packet + kHeaderBytes, total - kHeaderBytes);
    LinkState& link = Link();
    switch (command) {
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18:
    case 19: AnswerReadRequest(command, in, send, connection); break;
    case 21: {
        // The debug-symbol file loaded beside the game (no command word), or a u32 0 without one.
        DebugAnswer answer;
        // Written by hand instead of with BeginAnswer, as there is no command word here: the
        // file's bytes start at byte 8. The length word is still at byte 4, where SendAnswer
        // patches it.
        answer.U32(kDebugTag);
        answer.U32(0);
        if (DebugSymbols_Size() > 0) answer.Raw(DebugSymbols_Data(), DebugSymbols_Size());
        else answer.U32(0);
        DebugConsole->Output("Debug_SendPLDebug: packet size %d\n", static_cast<int32_t>(answer.Size()));
        SendAnswer(answer, send, connection);
        break;
    }
    case 2: {
        // The game data is written by its installed handler.
        DebugAnswer answer;
        BeginAnswer(answer, static_cast<uint32_t>(command));
        Debug_ReadCommand(command, in, answer);
        SendAnswer(answer, send, connection);
        break;
    }
    case 3:
        Profiler_SetSuspended(true);
        link.paused = true;
        VMDebug_SetStep(StepRequest{});
        break;
    case 4: Debugger_SetPaused(false); break;
    case 6: {
        const int32_t mode = in.S32();
        // A missing or out-of-range mode is dropped and the game stays as it was.
        if (!in.Short() && mode >= kStepInto && mode <= kStepOut) Debugger_Step(mode);
        break;
    }
    case 9: SetBreakpoints(in); break;
    case 14:
        link.restartPending = true;
        if (link.hooks.restart) link.hooks.restart();
        // A held game has to leave Debugger_PauseLoop before it can get to the restart.
        if (link.paused) Debugger_SetPaused(false);
        break;
    case kPickedRequest: AnswerReadRequest(command, in, send, connection); break;
    case 20:
        DebugConsole->Output("Got Debugger quit command\n");
        link.quitRequested = true;
        break;
    default: DebugConsole->Output("ProcessDebugPacket called with unknown command %d\n", command); break;
    }
}
