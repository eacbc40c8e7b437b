// Handshakes whose records come in pieces, over 127.0.0.1: the client's handshake answer and upgrade
// request read by our servers, and the greeting, confirmation and upgrade answer read by our client
// sockets, on the per-frame path and inside a synchronous connect. Each record is cut at several points;
// each piece reaches our side's socket, and is read there, before the next is sent.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <functional>
#include <thread>

#include "tests/net/net_test_support.h"

namespace {

using builtincall::CallArgs;
using builtincall::Real;
using nettest::g_events;
using Bytes = std::vector<uint8_t>;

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

} // namespace
