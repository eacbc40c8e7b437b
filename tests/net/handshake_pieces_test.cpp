// Handshakes whose records come in pieces, over 127.0.0.1: the client's handshake answer and upgrade
// request read by our servers, and the greeting, confirmation and upgrade answer read by our client
// sockets, on the per-frame path and inside a synchronous connect, and inside WebSocket frames. Each
// record is cut at several points; each piece reaches our side's socket, and is read there, before the
// next is sent. A WebSocket server that breaks off fails the handshake at once or, when its record is
// only cut short, at the stage's time-out on the injected clock.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "tests/net/websocket_connection.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::CallArgs;
using builtincall::Real;
using nettest::g_events;
using nettest::Bytes;
using nettest::WsFrame;
using nettest::WsReadFrame;

// Where a record is cut: the offsets of the pieces after the first.
struct Cut {
    const char* name;
    std::function<std::vector<size_t>(size_t)> offsets;
};
const Cut kCuts[] = {
    {"after the first byte", [](size_t) { return std::vector<size_t>{1}; }},
    {"in the middle", [](size_t n) { return std::vector<size_t>{n / 2}; }},
    {"before the last byte", [](size_t n) { return std::vector<size_t>{n - 1}; }},
    {"in many pieces",
     [](size_t n) {
         std::vector<size_t> all;
         const size_t step = n / 12 > 0 ? n / 12 : 1;
         for (size_t i = step; i < n; i += step) all.push_back(i);
         return all;
     }},
};

// Sends the bytes cut at the offsets; after each piece, `between` runs (it waits for the piece to
// arrive and be read).
void SendInPieces(int fd, const Bytes& bytes, const std::vector<size_t>& offsets, const std::function<void()>& between) {
    size_t from = 0;
    std::vector<size_t> ends = offsets;
    ends.push_back(bytes.size());
    for (size_t to : ends) {
        ASSERT_EQ(::send(fd, bytes.data() + from, to - from, MSG_NOSIGNAL), static_cast<ssize_t>(to - from));
        between();
        from = to;
    }
}

Bytes BytesOf(const std::string& text) { return {text.begin(), text.end()}; }
Bytes Greeting() { return Bytes(kHandshakeGreeting, kHandshakeGreeting + kHandshakeGreetingSize); }
Bytes Answer() {
    Bytes b(kHandshakeAnswerSize);
    Handshake_WriteAnswer(b.data());
    return b;
}
Bytes Confirmation() {
    Bytes b(kHandshakeConfirmSize);
    Handshake_WriteConfirmation(b.data());
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// The greeting and the confirmation as our WebSocket servers send them: unmasked binary frames.
Bytes GreetingFrame() { return WsFrame(kWsBinary, Greeting(), false); }
Bytes ConfirmationFrame() { return WsFrame(kWsBinary, Confirmation(), false); }

// The "succeeded" values of the connect events of a socket, in order.
std::vector<double> Outcomes(int32_t socket) {
    std::vector<double> outcomes;
    for (const nettest::Event& e : g_events) {
        if (e.Type() == kNetworkConnectResult && e.Num("socket") == socket) outcomes.push_back(e.Num("succeeded"));
    }
    return outcomes;
}

// The next record our WebSocket client sends (the payload of its next binary frame; pongs passed over).
Bytes NextRecord(int peer) {
    const auto binary = [](const std::vector<WsReadFrame>& frames) {
        for (const WsReadFrame& f : frames) {
            if (f.opcode == kWsBinary) return true;
        }
        return false;
    };
    for (const WsReadFrame& f : nettest::ReadWsFrames(peer, binary)) {
        if (f.opcode == kWsBinary) return f.payload;
    }
    return {};
}

class HandshakePieces : public nettest::NetFixture {
protected:
    // A plain listener on a free loopback port.
    int Listener(int32_t* port) {
        const int fd = PlainBound(SOCK_STREAM, port);
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    }
    // Runs frames until our server has accepted its one client.
    static void Accepted(int32_t server) {
        plServer* s = SocketTable_Used(server)->server;
        EXPECT_TRUE(FramesUntil([s] { return s->ClientCount() == 1; }));
    }
    // Our WebSocket client, connecting with the handshake after an asynchronous connect to a plain
    // listener; the listener's end of the connection once the upgrade request has been read from it,
    // and the text of the upgrade answer that fits the request.
    int ConnectWebSocketClient(int32_t* socket, Bytes* answer) {
        int32_t port = 0;
        const int listener = Listener(&port);
        Network_SetAsyncConnect(true);
        *socket = static_cast<int32_t>(Real("network_create_socket", {kSocketWebSocket}));
        EXPECT_EQ(CallArgs("network_connect_async", {*socket, "127.0.0.1", port}).v.real, *socket);
        const int fd = ::accept(listener, nullptr, nullptr);
        EXPECT_GE(fd, 0);
        Adopt(fd);
        *answer = BytesOf(WebSocket_AnswerText(KeyOf(ReadHead(fd))));
        return fd;
    }
    // After a piece: waits until our side's system has it (the peer's socket has nothing unacknowledged
    // left), then runs a frame to read it.
    static std::function<void()> ArriveAndFrame(int peer) {
        return [peer] {
            EXPECT_TRUE(test_support::WaitUntil([peer] {
                int unacknowledged = 0;
                return ::ioctl(peer, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0;
            }));
            Frame();
        };
    }
};

TEST_F(HandshakePieces, OurServerGathersTheClientsAnswerAndUpgradeRequest) {
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.name);
        {
            SCOPED_TRACE("the handshake answer");
            g_events.clear();
            const int32_t server = static_cast<int32_t>(Real("network_create_server", {kSocketTcp, 0, 4}));
            const int fd = PlainClient(BoundPort(server));
            EXPECT_EQ(ReadWhileFraming(fd, kHandshakeGreetingSize), Greeting());
            const Bytes answer = Answer();
            SendInPieces(fd, answer, cut.offsets(answer.size()), ArriveAndFrame(fd));
            Frame();
            EXPECT_EQ(EventsOfType(kNetworkConnect).size(), 1u);
            EXPECT_EQ(ReadWhileFraming(fd, kHandshakeConfirmSize), Confirmation());
            Real("network_destroy", {double(server)});
        }
        {
            SCOPED_TRACE("the upgrade request");
            g_events.clear();
            const int32_t server = static_cast<int32_t>(Real("network_create_server_raw", {kSocketWebSocket, 0, 4}));
            const int32_t port = BoundPort(server);
            const int fd = PlainClient(port);
            const std::string key = WebSocket_NewRequestKey();
            const Bytes request = BytesOf(WebSocket_RequestText("127.0.0.1", port, key));
            Accepted(server);
            SendInPieces(fd, request, cut.offsets(request.size()), ArriveAndFrame(fd));
            Frame();
            EXPECT_EQ(EventsOfType(kNetworkConnect).size(), 1u);
            EXPECT_EQ(ReadHead(fd), WebSocket_AnswerText(key));
            // The connection works: a frame after the upgrade arrives as a packet.
            Bytes frame(static_cast<size_t>(WebSocket_HeaderSize(2, true)) + 2);
            const uint8_t hi[] = {'h', 'i'};
            WebSocket_WriteFrame(frame.data(), kWsBinary, nullptr, 0, hi, 2, true, 0x11223344u);
            SendAll(fd, frame);
            EXPECT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkData).empty(); }));
            Real("network_destroy", {double(server)});
        }
    }
}

TEST_F(HandshakePieces, OurClientGathersTheGreetingConfirmationAndUpgradeAnswerFrameByFrame) {
    Network_SetAsyncConnect(true);
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.name);
        for (bool upgrade : {false, true}) {
            SCOPED_TRACE(upgrade ? "upgrade answer" : "greeting and confirmation");
            g_events.clear();
            int32_t port = 0;
            const int listener = Listener(&port);
            const int32_t socket =
                static_cast<int32_t>(Real("network_create_socket", {double(upgrade ? kSocketWebSocket : kSocketTcp)}));
            ASSERT_EQ(CallArgs(upgrade ? "network_connect_raw_async" : "network_connect_async", {socket, "127.0.0.1", port})
                          .v.real,
                      socket);
            const int fd = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(fd, 0);
            const auto between = ArriveAndFrame(fd);
            if (upgrade) {
                const Bytes answer = BytesOf(WebSocket_AnswerText(KeyOf(ReadHead(fd))));
                SendInPieces(fd, answer, cut.offsets(answer.size()), between);
            } else {
                const Bytes greeting = Greeting();
                SendInPieces(fd, greeting, cut.offsets(greeting.size()), between);
                EXPECT_EQ(ReadWhileFraming(fd, kHandshakeAnswerSize), Answer());
                const Bytes confirmation = Confirmation();
                SendInPieces(fd, confirmation, cut.offsets(confirmation.size()), between);
            }
            Frame();
            // "succeeded" 1 when the connect started, and again once the handshake is done.
            ASSERT_EQ(EventsOfType(kNetworkConnectResult).size(), 2u);
            EXPECT_EQ(EventsOfType(kNetworkConnectResult)[0].Num("succeeded"), 1);
            EXPECT_EQ(EventsOfType(kNetworkConnectResult)[1].Num("succeeded"), 1);
            ::close(fd);
            Real("network_destroy", {double(socket)});
        }
    }
}

TEST_F(HandshakePieces, OurClientGathersTheGreetingConfirmationAndUpgradeAnswerInsideASynchronousConnect) {
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.name);
        for (bool upgrade : {false, true}) {
            SCOPED_TRACE(upgrade ? "upgrade answer" : "greeting and confirmation");
            int32_t port = 0;
            const int listener = Listener(&port);
            const int32_t socket =
                static_cast<int32_t>(Real("network_create_socket", {double(upgrade ? kSocketWebSocket : kSocketTcp)}));
            // The peer runs beside the connect, which waits inside the built-in. Each piece is sent once the
            // last has been acknowledged by our side's system and read from our socket.
            std::thread peer([&] {
                const int fd = ::accept(listener, nullptr, nullptr);
                if (fd < 0) return;
                const int ours = SocketTable_Slot(socket)->socket->handle;
                const auto read = [fd, ours] {
                    test_support::WaitUntil([fd, ours] {
                        int unacknowledged = 0, waiting = 0;
                        if (::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) return false;
                        return ::ioctl(ours, FIONREAD, &waiting) != 0 || waiting == 0;
                    });
                };
                if (upgrade) {
                    const Bytes answer = BytesOf(WebSocket_AnswerText(KeyOf(ReadHead(fd, false))));
                    SendInPieces(fd, answer, cut.offsets(answer.size()), read);
                } else {
                    const Bytes greeting = Greeting();
                    SendInPieces(fd, greeting, cut.offsets(greeting.size()), read);
                    if (ReadExactly(fd, kHandshakeAnswerSize) == Answer()) {
                        const Bytes confirmation = Confirmation();
                        SendInPieces(fd, confirmation, cut.offsets(confirmation.size()), read);
                    }
                }
                ReadExactly(fd, 1); // until our side closes
                ::close(fd);
            });
            const double r = CallArgs(upgrade ? "network_connect_raw" : "network_connect", {socket, "127.0.0.1", port}).v.real;
            EXPECT_EQ(r, 0);
            Real("network_destroy", {double(socket)});
            peer.join();
        }
    }
}

// The greeting and the confirmation come to our WebSocket client in frames that the stream cuts
// anywhere: in the upgrade answer's write, one byte short, byte by byte, in fragments with a ping
// between them. Each is gathered whole; a packet in the confirmation's write arrives after the handshake.
TEST_F(HandshakePieces, OurWebSocketClientGathersTheGreetingAndConfirmationFramesAfterAnAsynchronousConnect) {
    const Bytes greeting = Greeting();
    const Bytes fragmented = Join({WsFrame(kWsBinary, Bytes(greeting.begin(), greeting.begin() + 9), false, false),
                                   WsFrame(kWsPing, BytesOf("hi"), false),
                                   WsFrame(kWsContinuation, Bytes(greeting.begin() + 9, greeting.end()), false)});
    const auto everyByte = [](int from, int to) {
        std::vector<int> all;
        for (int i = from; i < to; ++i) all.push_back(i);
        return all;
    };
    struct Row {
        const char* name;
        Bytes greeting;
        std::vector<int> greetingCuts; // from the greeting's start; below 0 inside the upgrade answer
        std::vector<int> confirmationCuts;
    };
    const Row rows[] = {
        {"the greeting's first 10 bytes in the upgrade answer's write", GreetingFrame(), {10}, {}},
        {"the greeting's 19 bytes and 1, the confirmation's 12 and 2", GreetingFrame(), {0, 19}, {12}},
        {"byte by byte", GreetingFrame(), everyByte(-3, 20), everyByte(1, 16)},
        {"the upgrade answer cut, the greeting whole after it", GreetingFrame(), {-5}, {7}},
        {"the greeting in two fragments with a ping between", fragmented, {0, 5, 13, 17, 25}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_events.clear();
        int32_t socket = -1;
        Bytes answer;
        const int fd = ConnectWebSocketClient(&socket, &answer);
        std::vector<size_t> cuts;
        for (int cut : row.greetingCuts) cuts.push_back(answer.size() + static_cast<size_t>(cut));
        SendInPieces(fd, Join({answer, row.greeting}), cuts, ArriveAndFrame(fd));
        EXPECT_EQ(NextRecord(fd), Answer());
        cuts.assign(row.confirmationCuts.begin(), row.confirmationCuts.end());
        const Bytes confirmation = Join({ConfirmationFrame(), WsFrame(kWsBinary, Framed(BytesOf("after")), false)});
        SendInPieces(fd, confirmation, cuts, ArriveAndFrame(fd));
        // Each row runs whatever the one before it did.
        const bool delivered = FramesUntil([] { return !EventsOfType(kNetworkData).empty(); });
        EXPECT_TRUE(delivered);
        EXPECT_EQ(Outcomes(socket), (std::vector<double>{1, 1}));
        if (delivered) {
            EXPECT_EQ(EventsOfType(kNetworkData)[0].payload, BytesOf("after"));
        }
        Real("network_destroy", {double(socket)});
    }
}

// A WebSocket server that breaks off the handshake, on the injected clock: a greeting or confirmation
// cut short and never finished fails only once the stage's time-out has passed; a wrong record or a
// close frame fails at once.
TEST_F(HandshakePieces, OurWebSocketClientsHandshakeFailsAtOnceOrWhenTheStageTimesOut) {
    const Bytes greeting = GreetingFrame();
    const Bytes confirmation = ConfirmationFrame();
    struct Row {
        const char* name;
        Bytes greeting;
        Bytes confirmation; // sent once our answer has come; none when empty
        bool atOnce;
        const char* log;
    };
    const Row rows[] = {
        {"the greeting cut short", Bytes(greeting.begin(), greeting.begin() + 10), {}, false,
         "Handshake step 1 timed out"},
        {"the confirmation cut short", greeting, Bytes(confirmation.begin(), confirmation.begin() + 12), false,
         "Handshake step 2 timed out"},
        {"a wrong greeting", WsFrame(kWsBinary, Bytes(kHandshakeGreetingSize, 'x'), false), {}, true,
         "Handshake step 1 failed (format mismatch)"},
        {"a close frame for the greeting", WsFrame(kWsClose, Bytes{0x03, 0xE8}, false), {}, true,
         "Handshake step 1 failed (format mismatch)"},
        {"a wrong confirmation", greeting, WsFrame(kWsBinary, Bytes(kHandshakeConfirmSize, 0), false), true,
         "Handshake step 2 failed (format mismatch)"},
    };
    nettest::g_now = 1000000;
    Network_SetClock(nettest::FakeClock);
    Real("network_set_config", {0, 2000});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CapturingConsole console;
        g_events.clear();
        int32_t socket = -1;
        Bytes answer;
        const int fd = ConnectWebSocketClient(&socket, &answer);
        // The answer on its own, then the greeting: a wrong greeting in the answer's own read is passed
        // over and another awaited until the time-out.
        SendAll(fd, answer);
        ArriveAndFrame(fd)();
        SendAll(fd, row.greeting);
        ArriveAndFrame(fd)();
        if (!row.confirmation.empty()) {
            EXPECT_EQ(NextRecord(fd), Answer());
            SendAll(fd, row.confirmation);
            ArriveAndFrame(fd)();
        }
        for (int i = 0; i < 3; ++i) Frame();
        if (!row.atOnce) {
            EXPECT_EQ(Outcomes(socket), std::vector<double>{1});
            nettest::g_now += 2000 * 1000; // exactly the time-out: not yet past it
            Frame();
            EXPECT_EQ(Outcomes(socket), std::vector<double>{1});
            nettest::g_now += 1;
            Frame();
        }
        EXPECT_EQ(Outcomes(socket), (std::vector<double>{1, 0}));
        const std::vector<std::string> lines = console.Pieces();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(row.log) != std::string::npos; }));
        Real("network_destroy", {double(socket)});
    }
}

} // namespace
