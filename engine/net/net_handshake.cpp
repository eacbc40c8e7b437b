// The client side of the connect handshake and the WebSocket upgrade (plSocket): the synchronous steps
// inside a connect, the per-frame steps after an asynchronous connect, and the reads they wait on. Each
// record, and the upgrade answer, may come over any number of reads: it is gathered until whole.
#include "engine/net/net_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/net/socket_table.h"

// Returns 0 on success, else Connect's error or -1 for a failed upgrade or handshake. With
// asynchronous connects 0 only means that the connect has begun: PollConnect finishes it and posts
// the result.
int plSocket::ConnectWrap(const char* host, int32_t targetPort, bool handshake) {
    const int r = Connect(host, targetPort);
    if (r != 0) {
        DebugConsole->Output("Socket ConnectWrap failed error:%d\n", r);
        return r;
    }
    // A peer that answers the handshake sends framed packets.
    packets.SetFramed(handshake);
    // Only the wish is recorded here. handshakeAfterConnect is set even without a handshake,
    // because a WebSocket still needs its upgrade once the connect is through.
    if (Network_AsyncConnect()) {
        handshakeWanted = handshake;
        handshakeAfterConnect = true;
        DebugConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                             handshake ? 1 : 0, id);
        return 0;
    }
    bool greeted = false;
    if (kind == kSocketWebSocket) {
        SendWebSocketRequest(host, targetPort);
        const int answer = ReadWebSocketAnswer(kHandshakeStepTimeoutMs, handshake);
        if (answer == 0) {
            DebugConsole->Output("Socket(%d): synchronous WebSocket handshake failed.\n", id);
            // No Close here: ReadWebSocketAnswer closed the socket when it refused the answer.
            return -1;
        }
        DebugConsole->Output("Socket(%d): synchronous WebSocket handshake completed.\n", id);
        if (!handshake) return 0;
        // 2 means that the greeting came along with the upgrade answer and has been answered
        // already; reading it again would wait for a record that never comes.
        greeted = answer == 2;
    }
    if (!handshake) return 0;
    if (!greeted && !HandshakeStep1(kHandshakeStepTimeoutMs, nullptr, 0)) {
        DebugConsole->Output("Socket(%d): synchronous handshake step 1 failed.\n", id);
        Close();
        return -1;
    }
    DebugConsole->Output("Socket(%d): synchronous handshake step 1 completed.\n", id);
    if (!HandshakeStep2(kHandshakeStepTimeoutMs)) {
        DebugConsole->Output("Socket(%d): synchronous handshake step 2 failed.\n", id);
        Close();
        return -1;
    }
    DebugConsole->Output("Socket(%d): synchronous handshake step 2 completed.\n", id);
    return 0;
}

// Moves an asynchronous connect on without blocking: first the connect itself, then one handshake
// stage a call. The result event is posted only when the connect has failed or everything asked
// for is finished.
void plSocket::PollConnect() {
    if (connectPending) {
        pollfd wait{handle, POLLOUT, 0};
        // A zero timeout only looks. A closed handle counts as not ready, which leaves the time
        // limit below to end the wait.
        const int ready = handle == -1 ? -1 : ::poll(&wait, 1, 0);
        if (ready == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            // A socket also polls ready when its connect was refused, so readiness alone proves
            // nothing; SO_ERROR is 0 only for a connect that succeeded.
            if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            connectPending = false;
            connectStart = 0;
            if (error != 0) {
                // Refused, unreachable: the connect is over and failed.
                errno = error;
                Socket_LogLastError();
                Close();
                Network_PostConnectResultEvent(id, false);
            } else if (handshakeAfterConnect) {
                handshakeStage = 0;
                // No event yet. The block below runs in this same call and takes the handshake
                // through stage 0.
                handshakeActive = true;
            } else {
                Network_PostConnectResultEvent(id, true);
            }
        } else if (Network_Now() - connectStart > static_cast<int64_t>(Network_ConnectTimeoutMs()) * 1000) {
            connectStart = 0;
            connectPending = false;
            Close();
            Network_PostConnectResultEvent(id, false);
        }
    }
    if (handshakeActive) {
        const HandshakeResult r = ProcessHandshake();
        if (r == kHandshakeFailed) {
            stageStart = connectStart = 0;
            connectPending = false;
            // Every failing path of ProcessHandshake has closed the socket already, so Close has
            // to bear a second call here.
            Close();
            handshakeActive = false;
            Network_PostConnectResultEvent(id, false);
        } else if (r == kHandshakeDone) {
            handshakeActive = false;
            Network_PostConnectResultEvent(id, true);
        }
    }
}

// One step of the handshake's state machine; each call handles one stage and returns. A WebSocket
// goes 0, 4, 1, 3 and a plain stream 0, 1, 3. Stage 4 leads straight to 3 when the greeting came
// with the upgrade answer, or ends the handshake when only the upgrade was wanted.
HandshakeResult plSocket::ProcessHandshake() {
    const int64_t now = Network_Now();
    // The limit holds for each stage, as stageStart is reset on entering one. With 5000 ms, a
    // WebSocket may take about 5 s each for the connect, the upgrade, the greeting and the
    // confirmation, some 20 s in all.
    const int64_t limit = static_cast<int64_t>(Network_ConnectTimeoutMs()) * 1000;
    const auto pending = [&] {
        DebugConsole->Output("ProcessTWSHandshake returning TWS_HANDSHAKE_PENDING %d\n", id);
        return kHandshakePending;
    };
    const auto fail = [&] {
        Close();
        return kHandshakeFailed;
    };
    switch (handshakeStage) {
    case 0:
        if (kind == kSocketWebSocket) {
            stageStart = now;
            DebugConsole->Output("Starting WebSocket handshake for socket(%d) at t=%lld\n", id,
                                 static_cast<long long>(now));
            SendWebSocketRequest(address, port);
            handshakeStage = 4;
            return pending();
        }
        if (handshakeWanted) {
            stageStart = now;
            DebugConsole->Output("Starting TWS handshake for socket(%d) at t=%lld\n", id, static_cast<long long>(now));
            handshakeStage = 1;
            return pending();
        }
        // Reached by a plain stream that wanted no handshake, since ConnectWrap sets
        // handshakeAfterConnect either way; it counts as connected at once.
        DebugConsole->Output("ProcessTWSHandshake shouldn't happen %d\n", id);
        return kHandshakeDone;
    case 1: {
        // On a WebSocket the greeting is a message, gathered frame by frame however the stream cuts it;
        // else the step reads it once it is all there.
        const uint8_t* record = nullptr;
        int32_t got = -1;
        // got is -1 while the record is incomplete, -2 when the frames were refused, else a
        // message's length. For a plain stream 0 only says that enough bytes are waiting; record
        // stays null, which makes the step read them itself.
        if (kind == kSocketWebSocket) got = ReadFrameMessage(&record);
        else if (Available() >= kHandshakeGreetingSize) got = 0;
        if (got != -1) {
            if (got == -2 || !HandshakeStep1(0, record, got)) {
                DebugConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
                return fail();
            }
            DebugConsole->Output("Socket(%d): Handshake step 1 completed.\n", id);
            // The step has sent our answer, so the wait for the confirmation begins now with a
            // fresh limit.
            stageStart = now;
            handshakeStage = 3;
        } else if (now - stageStart > limit) {
            DebugConsole->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", id,
                                 static_cast<long long>(stageStart), static_cast<long long>(now));
            return fail();
        }
        return pending();
    }
    case 3: {
        const int32_t waiting = Available();
        DebugConsole->Output("Socket(%d): Waiting for handshake step 2 (have %d, need %d)\n", id, waiting,
                             kHandshakeConfirmSize);
        // The confirmation is gathered the same way.
        const uint8_t* record = nullptr;
        int32_t got = -1;
        if (kind == kSocketWebSocket) got = ReadFrameMessage(&record);
        else if (waiting >= kHandshakeConfirmSize) got = 0;
        // As in stage 1, a null record with got 0 makes the step read the waiting bytes, while a
        // WebSocket passes its gathered message.
        if (got != -1) {
            if (got == -2 || !HandshakeStep2(0, record, got)) {
                DebugConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
                return fail();
            }
            DebugConsole->Output("Socket(%d): Handshake completed.\n", id);
            return kHandshakeDone;
        }
        if (now - stageStart > limit) {
            DebugConsole->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", id,
                                 static_cast<long long>(stageStart), static_cast<long long>(now));
            return fail();
        }
        return pending();
    }
    case 4: {
        const int32_t waiting = Available();
        // The count adds the bytes that earlier calls moved from the socket into handshakeBytes to
        // those still waiting in it.
        DebugConsole->Output("Socket(%d): Waiting for websocket handshake (have %d, need %d)\n", id,
                             waiting + static_cast<int32_t>(handshakeBytes.size()), 13);
        // The answer is gathered over as many frames as it takes to come.
        const int answer = waiting > 0 ? ReadWebSocketAnswer(0, handshakeWanted) : -1;
        // Returned without fail(), because the refusal has already closed the socket.
        if (answer == 0) return kHandshakeFailed;
        if (answer > 0) {
            DebugConsole->Output("Socket(%d): WebSocket handshake completed.\n", id);
            if (!handshakeWanted) return kHandshakeDone;
            stageStart = now;
            // The greeting is used up by now; going to stage 1 would wait for a second one until
            // the limit.
            if (answer == 2) {
                DebugConsole->Output("Socket(%d): Handshake step 1 completed (was after WS handshake).\n", id);
                handshakeStage = 3;
            } else {
                handshakeStage = 1;
            }
            return pending();
        }
        if (now - stageStart > limit) {
            DebugConsole->Output("Socket(%d): WebSocket handshake expired (start=%lld, now=%lld).\n", id,
                                 static_cast<long long>(stageStart), static_cast<long long>(now));
            return fail();
        }
        return pending();
    }
    default:
        return pending();
    }
}

// Makes a new key for each request and keeps it in requestKey, because ReadWebSocketAnswer checks
// the answer against it. The request must therefore go out before the answer is read.
int plSocket::SendWebSocketRequest(const char* host, int32_t targetPort) {
    requestKey = WebSocket_NewRequestKey();
    const std::string text = WebSocket_RequestText(host, targetPort, requestKey);
    return Send(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

// Returns 0 when the answer is refused (the socket is then closed), 1 when the upgrade is done, 2
// when the greeting that followed it was answered too, and -1 when the head is not whole yet and
// timeoutMs is 0. In that last case handshakeBytes keeps what has come, and the next call goes on
// from there.
int plSocket::ReadWebSocketAnswer(int32_t timeoutMs, bool handshake) {
    if (!m_hasReceiveBuffer) AllocReceiveBuffer(kClientReceiveSize);
    const int64_t start = Network_Now();
    const auto refuse = [&] {
        DebugConsole->Output("Socket(%d): WebSocket answer refused.\n", id);
        // Swapping with an empty vector also frees the memory, which clear() would keep.
        std::vector<uint8_t>().swap(handshakeBytes);
        Close();
        return 0;
    };
    int32_t end = -1;
    for (;;) {
        const int32_t got = ReadAvailable(kStreamReadPerPass);
        if (got > 0) handshakeBytes.insert(handshakeBytes.end(), receive.data(), receive.data() + got);
        const int32_t gathered = static_cast<int32_t>(handshakeBytes.size());
        // Checked after every read, so that an answer with the wrong beginning is refused without
        // waiting for the end of its head.
        if (!WebSocket_CouldBegin(handshakeBytes.data(), gathered, "HTTP/1.1 101")) return refuse();
        end = WebSocket_HeadEnd(handshakeBytes.data(), gathered);
        if (end >= 0) break;
        // Stands before the timeout checks so that it also bounds the answer gathered over many
        // calls with timeoutMs 0.
        if (gathered > kWebSocketHeadLimit || handle == -1) return refuse();
        if (timeoutMs == 0) return -1;
        if (Network_Now() - start > static_cast<int64_t>(timeoutMs) * 1000) {
            DebugConsole->Output("Socket(%d): Synchronous read timed out.\n", id);
            return refuse();
        }
        // Keeps this program's own servers going while the call blocks; the peer may be one of
        // them.
        Network_ProcessServers();
        // Wait a little for bytes rather than spin; a socket reported readable with nothing waiting has
        // been closed by the peer.
        pollfd wait{handle, POLLIN, 0};
        if (::poll(&wait, 1, 1) == 1 && Available() == 0) return refuse();
    }
    std::vector<uint8_t> answer;
    // Takes the bytes out of the member, which is thereby empty for the records gathered next.
    answer.swap(handshakeBytes);
    int32_t headerEnd = 0;
    if (end < 12 || !WebSocket_CheckAnswer(answer.data(), end, requestKey, &headerEnd)) return refuse();
    const int32_t count = static_cast<int32_t>(answer.size());
    // end is the offset just past the head. With a head of 129 bytes and 150 gathered, the 21
    // bytes from offset 129 on are frames; with exactly 129 nothing follows.
    if (end >= count) return 1;
    // Frames that came with the answer.
    frames.SetLogId(id);
    frames.Feed(answer.data() + end, static_cast<size_t>(count - end));
    const uint8_t* message;
    size_t length;
    WebSocketDecoder::Result r;
    if (handshake) {
        int result = 1;
        r = frames.Next(&message, &length);
        // Only the first message is tried as the greeting. When its frame is cut short the result
        // stays 1, and ReadFrameMessage later completes it from the bytes the decoder keeps.
        if (r == WebSocketDecoder::kMessage && HandshakeStep1(0, message, static_cast<int32_t>(length))) result = 2;
        // What follows stays for the next read (the answer's bytes go away now).
        frames.KeepUnread();
        return r == WebSocketDecoder::kStopped ? refuse() : result;
    }
    // Without a handshake these messages are already ordinary traffic, so they are delivered at
    // once, before the caller learns that the upgrade succeeded.
    while ((r = frames.Next(&message, &length)) == WebSocketDecoder::kMessage) {
        DeliverPacket(message, static_cast<int32_t>(length));
    }
    return r == WebSocketDecoder::kStopped ? refuse() : 1;
}

// Checks the peer's greeting and sends our answer. Null bytes mean that the record is still to be
// read, within timeoutMs; otherwise bytes and count are the record. A failure is only logged:
// closing the socket is left to the caller.
bool plSocket::HandshakeStep1(int32_t timeoutMs, const uint8_t* bytes, int32_t count) {
    if (!bytes) count = ReadSync(timeoutMs, kHandshakeGreetingSize, &bytes);
    if (count == kHandshakeGreetingSize && Handshake_IsGreeting(bytes, count)) {
        uint8_t answer[kHandshakeAnswerSize];
        Handshake_WriteAnswer(answer);
        // The peer of a WebSocket expects every message in a frame; a plain stream gets the bare
        // record.
        if (kind == kSocketWebSocket) SendWebSocketFrame(answer, kHandshakeAnswerSize, false);
        else Send(answer, kHandshakeAnswerSize);
        return true;
    }
    if (count > 0 && bytes) {
        // The bytes come from the peer and need not end in a zero, so strnlen keeps the logged
        // text within count.
        const std::string text(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes),
                                                                            static_cast<size_t>(count)));
        DebugConsole->Output("Process Handshake failed size %d expected %d returned %s\n", count,
                             kHandshakeGreetingSize, text.c_str());
    } else {
        DebugConsole->Output("Process Handshake failed size %d expected %d returned NULL buffer\n", count,
                             kHandshakeGreetingSize);
    }
    return false;
}

// Checks the peer's confirmation, the last record of the handshake, and sends nothing back. The
// bytes are passed or read as in HandshakeStep1, and closing after a failure is again the caller's
// part.
bool plSocket::HandshakeStep2(int32_t timeoutMs, const uint8_t* bytes, int32_t count) {
    if (!bytes) count = ReadSync(timeoutMs, kHandshakeConfirmSize, &bytes);
    if (count == kHandshakeConfirmSize && Handshake_IsConfirmation(bytes, count)) {
        DebugConsole->Output("ProcessTWSHandshakeData2 returning true %d\n", id);
        return true;
    }
    uint32_t words[3] = {0, 0, 0};
    // Reads only words that came whole, for the log: of 10 bytes the first two are read, as the
    // third would need 12, and it is logged as 0.
    for (int32_t i = 0; i < 3 && bytes && (i + 1) * 4 <= count; ++i) words[i] = Net_ReadLE32(bytes + i * 4);
    DebugConsole->Output("ProcessTWSHandshakeData2 failed size %d expected %d SIG1 %d SIG2 %d Size %d\n", count,
                         kHandshakeConfirmSize, static_cast<int32_t>(words[0]), static_cast<int32_t>(words[1]),
                         static_cast<int32_t>(words[2]));
    return false;
}

// Waits for a record and returns its size. After a timeout or a close that may be fewer than count
// bytes, or 0 with *out null, so callers must check the size. *out points into handshakeBytes and
// holds until the next read changes it.
int32_t plSocket::ReadSync(int32_t timeoutMs, int32_t count, const uint8_t** out) {
    *out = nullptr;
    if (!m_hasReceiveBuffer) AllocReceiveBuffer(kClientReceiveSize);
    const int64_t start = Network_Now();
    // In stage 4 a WebSocket still carries the HTTP answer rather than frames, so its bytes are
    // gathered as they come.
    const bool frameMode = kind == kSocketWebSocket && handshakeStage != 4;
    // Drops whatever was gathered before. A plain stream's stages therefore call a step only when
    // the whole record is waiting: a partial one read here would be lost to the next call.
    std::vector<uint8_t>().swap(handshakeBytes);
    const auto gathered = [&] {
        *out = handshakeBytes.empty() ? nullptr : handshakeBytes.data();
        return static_cast<int32_t>(handshakeBytes.size());
    };
    for (;;) {
        if (frameMode) {
            // A message is returned whole whatever its length; count is not applied to it, and the
            // steps reject a wrong size.
            const int32_t got = ReadFrameMessage(out);
            if (got >= 0) return got;
            // A close or a refused frame: nothing more will come.
            if (got == -2) {
                *out = nullptr;
                return 0;
            }
        } else {
            // Asks only for what is missing, so that bytes behind the record stay in the socket
            // for the next reader: with count 16 and 10 gathered, it asks for 6.
            const int32_t got = ReadAvailable(count - static_cast<int32_t>(handshakeBytes.size()));
            if (got > 0) handshakeBytes.insert(handshakeBytes.end(), receive.data(), receive.data() + got);
            if (static_cast<int32_t>(handshakeBytes.size()) >= count) return gathered();
        }
        Network_ProcessServers();
        // Tested after the read, so even a timeout of 0 makes one attempt; running out of time is
        // then expected and not logged.
        if (Network_Now() - start > static_cast<int64_t>(timeoutMs) * 1000) {
            if (timeoutMs > 0) DebugConsole->Output("Socket(%d): Synchronous read timed out.\n", id);
            return gathered();
        }
        if (handle == -1) return gathered();
        // Wait a little for bytes rather than spin (the servers are serviced in between); a socket
        // reported readable with nothing waiting has been closed by the peer.
        pollfd wait{handle, POLLIN, 0};
        if (::poll(&wait, 1, 1) == 1 && Available() == 0) return gathered();
    }
}

// Reads the next whole WebSocket message into handshakeBytes and returns its length, -1 when it is
// not complete yet, or -2 when the decoder has stopped. It does not wait; a partial frame stays in
// the decoder for the next call.
int32_t plSocket::ReadFrameMessage(const uint8_t** out) {
    if (!m_hasReceiveBuffer) AllocReceiveBuffer(kClientReceiveSize);
    frames.SetLogId(id);
    // Bytes kept from an earlier read (a frame cut after the upgrade answer) are walked first, once.
    bool kept = frames.PendingCount() > 0;
    for (int32_t taken = 0;;) {
        // No more than the frame being gathered: what follows it is the next reader's.
        const size_t missing = frames.MissingBytes();
        // Also caps the bytes taken in one call at kStreamReadPerPass. Once that is used up,
        // wanted is 0 and the call ends with -1, to go on in the next.
        const int32_t wanted = static_cast<int32_t>(std::min<size_t>(missing, kStreamReadPerPass - taken));
        const int32_t got = wanted > 0 ? ReadAvailable(wanted) : 0;
        // Kept bytes excuse an empty read once, as they may already hold a whole message; after
        // that an empty read ends the call.
        if (got == 0 && !kept) return -1;
        kept = false;
        taken += got;
        frames.Feed(receive.data(), static_cast<size_t>(got));
        const uint8_t* message;
        size_t length;
        const WebSocketDecoder::Result r = frames.Next(&message, &length);
        if (r == WebSocketDecoder::kStopped) return -2;
        if (r == WebSocketDecoder::kMessage) {
            // Copied before KeepUnread, since the message lies in bytes that the decoder gives up
            // there.
            handshakeBytes.assign(message, message + length);
            // Nothing was read past its last frame: the decoder lets go of the bytes it kept.
            frames.KeepUnread();
            // An empty message needs a pointer that is not null: the steps would take null as a
            // request to read a record themselves. It is static so that it outlives the call.
            static const uint8_t kNone = 0;
            *out = handshakeBytes.empty() ? &kNone : handshakeBytes.data();
            return static_cast<int32_t>(length);
        }
    }
}
