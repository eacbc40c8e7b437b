// Sockets and servers of the built-ins over 127.0.0.1: connecting with and without the handshake,
// the connect, data and disconnect events, servers at their maximum, busy ports, datagrams, failed
// connects on both paths, and destroying servers with clients.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "tests/net/net_test_support.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::CallArgs;
using builtincall::Real;
using nettest::Event;
using nettest::g_events;

// Server and Connect let the tests work with plain ids and numbers: Server gives the id that
// BoundPort turns into a port, and Connect aims at that port on 127.0.0.1. Peers that are not the
// engine's own sockets come from the Plain helpers instead.
class SocketLoopback : public nettest::NetFixture {
protected:
    // A server of the kind on a free port; its id.
    int32_t Server(int kind, int maximum = 8, bool raw = false) {
        // Port 0 lets the system pick a free port, so tests do not collide on a fixed number; they
        // ask BoundPort for the port chosen.
        const int32_t id = static_cast<int32_t>(
            Real(raw ? "network_create_server_raw" : "network_create_server", {double(kind), 0, double(maximum)}));
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // returning void. After a failed creation the test goes on with a negative id.
        EXPECT_GE(id, 0);
        return id;
    }
    double Connect(const char* name, int32_t socket, int32_t port) {
        builtincall::Owned r = builtincall::CallArgs(name, {socket, "127.0.0.1", port});
        // A result that is not a real becomes -12345, which equals neither 0 nor any socket id, so
        // the equality checks on a successful connect fail on it.
        return r.v.Kind() == VALUE_REAL ? r.v.real : -12345;
    }
};

TEST_F(SocketLoopback, HandshakeConnectsAndFramedPacketsArriveAsDataEventsWithoutTheirHeader) {
    const int32_t server = Server(kSocketTcp);
    const int32_t port = BoundPort(server);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", {kSocketTcp}));
    // The synchronous handshake runs while the client waits: it services the server itself.
    ASSERT_EQ(Connect("network_connect", client, port), 0);
    // The handshake is over when the connect returns, but the script event for the accepted client
    // is only seen once frames run.
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
    const Event connected = EventsOfType(kNetworkConnect)[0];
    std::vector<std::string> keys = connected.keys;
    // Sorted so that the comparison does not depend on the map's key order. It is an exact match:
    // an added or a missing key fails the test.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ip", "other_port", "port", "socket", "type"}));
    EXPECT_EQ(connected.Num("id"), server);
    EXPECT_EQ(connected.Num("port"), port);
    EXPECT_EQ(connected.texts.at("ip"), "127.0.0.1");
    const int32_t accepted = static_cast<int32_t>(connected.Num("socket"));
    // The accepted connection has a slot of its own in the same table as the sockets scripts
    // create; serverClient marks it as belonging to a server.
    EXPECT_TRUE(SocketTable_Used(accepted)->serverClient);

    const int32_t buffer = BufferOf(Text("hello, server"));
    // The send result counts the packet header as well as the payload, while the size in the
    // matching data event below is the bare 13.
    EXPECT_EQ(Real("network_send_packet", {double(client), double(buffer), 13}), 13 + kPacketHeaderSize);
    const int32_t back = BufferOf(Text("and back"));
    EXPECT_EQ(Real("network_send_packet", {double(accepted), double(back), 8}), 8 + kPacketHeaderSize);
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkData).size() == 2; }));
    std::vector<Event> data = EventsOfType(kNetworkData);
    // Both directions are in flight at once and the order of their events is not part of the test,
    // so the event of the server's side is moved to the front before the checks.
    if (data[0].Num("id") != accepted) std::swap(data[0], data[1]);
    EXPECT_EQ(data[0].Num("id"), accepted);
    EXPECT_EQ(data[0].Num("size"), 13);
    EXPECT_EQ(data[0].payload, Text("hello, server"));
    // For data arriving at an accepted client, the event's port is the one the server listens on.
    EXPECT_EQ(data[0].Num("port"), port);
    EXPECT_EQ(data[1].Num("id"), client);
    EXPECT_EQ(data[1].payload, Text("and back"));
    // Every data event's buffer is freed with its map.
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(data[0].Num("buffer"))), nullptr);
}

TEST_F(SocketLoopback, AClientThatLeavesAfterTheHandshakeGivesOneDisconnectEventAndFreesItsSlot) {
    const int32_t server = Server(kSocketTcp);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", {kSocketTcp}));
    ASSERT_EQ(Connect("network_connect", client, BoundPort(server)), 0);
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
    const int32_t accepted = static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket"));
    // Only the client's end is destroyed here. The server finds out when it next services its
    // connection, hence the frames that follow.
    Real("network_destroy", {double(client)});
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkDisconnect).empty(); }));
    EXPECT_EQ(EventsOfType(kNetworkDisconnect).size(), 1u);
    EXPECT_EQ(EventsOfType(kNetworkDisconnect)[0].Num("socket"), accepted);
    // The event still carries the accepted socket's id although the slot behind it is already
    // free, so a handler can use the id to match its records but not to reach the socket. The
    // server itself stays, with no clients.
    EXPECT_EQ(SocketTable_Used(accepted), nullptr);
    EXPECT_EQ(SocketTable_Used(server)->server->ClientCount(), 0);
}

TEST_F(SocketLoopback, PlainClientsOfARawServerAreConnectedAtOnceAndAWrongAnswerIsDroppedWithoutAnEvent) {
    const int32_t raw = Server(kSocketTcp, 4, true);
    // A raw server expects no handshake: this client sends nothing and still gets its connect
    // event.
    PlainClient(BoundPort(raw));
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));

    // The raw server's connect event stays in the list, so the count of 1 checked at the end means
    // that this second server added none.
    const int32_t greeting = Server(kSocketTcp);
    const int fd = PlainClient(BoundPort(greeting));
    // The server runs in this same process and does its work in frames, so the greeting has to be
    // read while frames go on; a plain blocking read would wait for bytes nobody sends.
    EXPECT_EQ(ReadWhileFraming(fd, kHandshakeGreetingSize),
              std::vector<uint8_t>(kHandshakeGreeting, kHandshakeGreeting + kHandshakeGreetingSize));
    CapturingConsole console;
    SendAll(fd, std::vector<uint8_t>(16, 0x55));
    // The greeting has been read, so the server has already taken this client on: a count of 0 now
    // means it was dropped, not that it has yet to arrive.
    ASSERT_TRUE(FramesUntil([&] { return SocketTable_Used(greeting)->server->ClientCount() == 0; }));
    EXPECT_EQ(EventsOfType(kNetworkConnect).size(), 1u);
    EXPECT_NE(std::find(console.pieces.begin(), console.pieces.end(), "ERROR: login failed\n"), console.pieces.end());
}

TEST_F(SocketLoopback, AServerAtItsMaximumSendsByeAndDoesNotCountTheClient) {
    // Raw, so that the two places are filled by connecting alone, with no handshake to answer.
    const int32_t server = Server(kSocketTcp, 2, true);
    const int32_t port = BoundPort(server);
    PlainClient(port);
    PlainClient(port);
    // Both places must be taken before the third client connects, else it could be accepted.
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkConnect).size() == 2; }));
    CapturingConsole console;
    const int third = PlainClient(port);
    // Asks for 7 bytes where 6 are expected: the read can only come back with 6 because the
    // connection ended, and a stray seventh byte would make the comparison fail.
    EXPECT_EQ(ReadWhileFraming(third, 7), Text("TW:BYE")); // then the connection ends
    EXPECT_EQ(SocketTable_Used(server)->server->ClientCount(), 2);
    EXPECT_EQ(EventsOfType(kNetworkConnect).size(), 2u);
    EXPECT_NE(std::find(console.pieces.begin(), console.pieces.end(), "Client Refused: 127.0.0.1\n"),
              console.pieces.end());
}

TEST_F(SocketLoopback, DestroyingAServerFreesItsClientsWithoutDisconnectEvents) {
    const int32_t server = Server(kSocketTcp, 4, true);
    PlainClient(BoundPort(server));
    PlainClient(BoundPort(server));
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkConnect).size() == 2; }));
    // The ids are kept before the destroy, because afterwards they are the only way to look up the
    // slots.
    const int32_t a = static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket"));
    const int32_t b = static_cast<int32_t>(EventsOfType(kNetworkConnect)[1].Num("socket"));
    Real("network_destroy", {double(server)});
    for (int32_t id : {server, a, b}) EXPECT_EQ(SocketTable_Used(id), nullptr) << id;
    // A frame is run after the destroy so that a disconnect event posted late would be seen too.
    Frame();
    EXPECT_TRUE(EventsOfType(kNetworkDisconnect).empty());
    // The ids are free again.
    EXPECT_EQ(Real("network_create_socket", {kSocketTcp}), std::min({server, a, b}));
}

TEST_F(SocketLoopback, BindingABusyPortRetriesWithReuseAddressAndLogsBothLines) {
    int32_t port = 0;
    // The holder has to listen, not just be bound: on Linux a listening socket keeps its port busy
    // even for a bind with SO_REUSEADDR, so the retry fails as well.
    const int holder = PlainBound(SOCK_STREAM, &port);
    ASSERT_EQ(::listen(holder, 1), 0);
    CapturingConsole console;
    EXPECT_EQ(Real("network_create_server", {kSocketTcp, double(port), 4}), -1);
    // Fatal, because the next lines index the first three pieces.
    ASSERT_GE(console.pieces.size(), 3u);
    // The message must begin with this text (rfind from position 0). The error number between the
    // two checked parts is left open, since it depends on the platform.
    EXPECT_EQ(console.pieces[0].rfind("Error (", 0), 0u);
    EXPECT_NE(console.pieces[0].find("): Can't bind port\n"), std::string::npos);
    EXPECT_EQ(console.pieces[1], "Setting SO_REUSEADDR and retrying...");
    EXPECT_NE(console.pieces[2].find("Can't bind port even with SO_REUSEADDR\n"), std::string::npos);

    // A port held only by a closed connection's TIME_WAIT binds on the retry.
    int32_t lingering = 0;
    const int listener = PlainBound(SOCK_STREAM, &lingering);
    const int one = 1;
    // Linux lets a port in TIME_WAIT be bound again only if the old socket had this option too. An
    // accepted connection inherits it from its listener, so it is set before the accept.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ASSERT_EQ(::listen(listener, 1), 0);
    const int client = PlainClient(lingering);
    const int served = ::accept(listener, nullptr, nullptr);
    ::close(served); // the server side closes first and keeps the port in TIME_WAIT
    ::close(listener);
    // Nothing was ever sent on this connection, so the read ends with the stream: the server
    // side's close has then reached the client before the port is bound again.
    ReadExactly(client, 1);
    console.pieces.clear();
    const double id = Real("network_create_server", {kSocketTcp, double(lingering), 4});
    EXPECT_GE(id, 0);
    EXPECT_EQ(BoundPort(static_cast<int32_t>(id)), lingering);
}

TEST_F(SocketLoopback, TheDatagramBufferGrowsForALargeDatagram) {
    const int32_t server = Server(kSocketUdp);
    const int32_t port = BoundPort(server);
    const int sender = Plain(SOCK_DGRAM);
    std::vector<uint8_t> big(65000);
    // 7 is odd, so the pattern repeats only every 256 bytes (i = 37 gives 259, stored as 3). A
    // payload that is shifted or cut short does not compare equal.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> datagram = Framed(big);
    // The framing adds a 12 byte header: 65000 + 12. That is still below 65507, the most a UDP
    // datagram over IPv4 can carry.
    ASSERT_EQ(datagram.size(), 65012u);
    const sockaddr_in to = Loopback(port);
    ASSERT_EQ(::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkData).empty(); }));
    // 65536 is two steps of 32768, the first multiple that holds the 65012 bytes. The payload
    // check after it shows that the datagram that made the buffer grow is itself not lost or cut.
    EXPECT_EQ(SocketTable_Used(server)->server->DatagramCapacity(), 65536);
    EXPECT_EQ(EventsOfType(kNetworkData)[0].payload, big);

    // A socket-API datagram socket grows its receive buffer the same way, by 32768 bytes.
    int32_t socketPort = 0;
    PlainBound(SOCK_DGRAM, &socketPort);
    const int32_t socket = static_cast<int32_t>(Real("network_create_socket_ext", {kSocketUdp, 0}));
    // Made smaller than the 8000 bytes sent below, so that a single step is enough: 4096 + 32768 =
    // 36864.
    SocketTable_Used(socket)->socket->receive.resize(4096);
    const sockaddr_in toSocket = Loopback(BoundPort(socket));
    ::sendto(sender, datagram.data(), 8000, 0, reinterpret_cast<const sockaddr*>(&toSocket), sizeof toSocket);
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkData).size() == 2; }));
    EXPECT_EQ(SocketTable_Used(socket)->socket->ReceiveCapacity(), 4096 + kDatagramGrowStep);
    // The datagram's header says 65000 bytes but only 7988 came: it is delivered whole, nothing read past it.
    EXPECT_EQ(EventsOfType(kNetworkData)[1].Num("size"), 8000);
}

// The results of the connect events of a socket, in order.
std::vector<double> Outcomes(int32_t socket) {
    // Filtered by socket id, so events of other sockets do not matter. {1, 0} reads as a connect
    // that started and then failed.
    std::vector<double> outcomes;
    for (const Event& e : g_events) {
        if (e.Type() == kNetworkConnectResult && e.Num("socket") == socket) outcomes.push_back(e.Num("succeeded"));
    }
    return outcomes;
}

// A connect that fails while the built-in waits for it (refused by the peer, or a host that cannot be
// resolved) has a negative result and posts no event, for both connect built-ins, whatever the socket's
// kind; with asynchronous connects on, a refused connect has started when the built-in returns
// ("succeeded" 1 at once) and its failure follows as an event.
TEST_F(SocketLoopback, ConnectsThatFailAtOnceHaveANegativeResultAndNoEventElseAFailureEventFollows) {
    int32_t closedPort = 0;
    PlainBound(SOCK_STREAM, &closedPort); // bound, not listening: connects are refused
    struct Row {
        const char* name;
        const char* builtin;
        int32_t kind;
        const char* host;
        bool async;
        std::vector<double> outcomes; // empty: the result is negative
    };
    const Row rows[] = {
        {"refused, waiting", "network_connect_async", kSocketTcp, "127.0.0.1", false, {}},
        {"refused, raw, waiting", "network_connect_raw_async", kSocketTcp, "127.0.0.1", false, {}},
        {"refused, WebSocket, waiting", "network_connect_raw_async", kSocketWebSocket, "127.0.0.1", false, {}},
        {"no such host, asynchronous", "network_connect_async", kSocketTcp, "", true, {}},
        {"no such host, raw, asynchronous", "network_connect_raw_async", kSocketWebSocket, "", true, {}},
        {"refused, asynchronous", "network_connect_async", kSocketTcp, "127.0.0.1", true, {1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row destroys its socket and ids are reused, so the events of the row before would
        // count as this row's if they stayed in the list.
        g_events.clear();
        // The switch applies to all sockets and outlasts the row, so each row sets it before its
        // connect.
        Network_SetAsyncConnect(row.async);
        const int32_t socket = static_cast<int32_t>(Real("network_create_socket", {double(row.kind)}));
        const double r = builtincall::CallArgs(row.builtin, {socket, row.host, closedPort}).v.real;
        if (row.outcomes.empty()) {
            EXPECT_LT(r, 0);
        } else {
            EXPECT_EQ(r, socket);
            ASSERT_TRUE(FramesUntil([&] { return Outcomes(socket).size() == row.outcomes.size(); }));
        }
        // A few more frames give an unexpected event time to show up: any event at all for the
        // rows with a negative result, a third one for the asynchronous row.
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(Outcomes(socket), row.outcomes);
        // The failed connect closes its handle but leaves the slot in use. The script still owns
        // the id, can connect it again as the next check does, and has to destroy it itself.
        EXPECT_EQ(SocketTable_Used(socket)->socket->handle, -1);
        if (!row.async) {
            EXPECT_LT(Connect("network_connect", socket, closedPort), 0);
        }
        Real("network_destroy", {double(socket)});
    }
}

TEST_F(SocketLoopback, AnAsynchronousConnectThatNeverCompletesTimesOutOnTheInjectedClock) {
    // A listener whose accept queue is full drops new connection attempts: they stay pending.
    int32_t port = 0;
    const int listener = PlainBound(SOCK_STREAM, &port);
    ASSERT_EQ(::listen(listener, 0), 0);
    for (int i = 0; i < 3; ++i) {
        const int filler = Plain(SOCK_STREAM);
        // Non-blocking, because a connect to the full queue would otherwise hang the test itself.
        fcntl(filler, F_SETFL, O_NONBLOCK);
        const sockaddr_in to = Loopback(port);
        ::connect(filler, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // The fake clock is in place before the connect starts, so the start time and the later checks
    // are read from the same clock. Frames do not move it; only the lines below do.
    nettest::g_now = 1000000;
    Network_SetClock(nettest::FakeClock);
    Network_SetAsyncConnect(true);
    Real("network_set_config", {0, 2000});
    const int32_t socket = static_cast<int32_t>(Real("network_create_socket", {kSocketTcp}));
    // The result is the socket's id and not 0: the connect has started, with its outcome still
    // open.
    EXPECT_EQ(Connect("network_connect_raw_async", socket, port), socket);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Outcomes(socket), std::vector<double>{1}); // the connect has started
    EXPECT_TRUE(SocketTable_Used(socket)->socket->connectPending);
    // The clock counts microseconds and the configured time-out milliseconds, hence the factor
    // 1000. The clock now stands at 1000000 + 2000000 = 3000000, and the connect must still be
    // pending; at 3000001 it has failed. The time-out is compared with "greater than", not "at
    // least".
    nettest::g_now += 2000 * 1000; // exactly the time-out: not yet past it
    Frame();
    EXPECT_EQ(Outcomes(socket), std::vector<double>{1});
    nettest::g_now += 1;
    Frame();
    Frame();
    EXPECT_EQ(Outcomes(socket), (std::vector<double>{1, 0}));
    EXPECT_FALSE(SocketTable_Used(socket)->socket->connectPending);
}

// network_connect_async and network_connect_raw_async post "succeeded" 1 as soon as the connect has
// started (before any frame); with asynchronous connects on, a second event follows once the connect
// and its handshake are over, with their outcome.
TEST_F(SocketLoopback, AsynchronousConnectBuiltinsPostSuccessAtOnceAndTheOutcomeOnceItIsKnown) {
    // kPlainListener never accepts: the system completes the TCP connection from the listen queue,
    // which is all a raw connect needs. kWrongGreeting is the same listener, but the test accepts
    // the connection and sends a false greeting.
    enum Peer { kOurServer, kPlainListener, kWrongGreeting };
    struct Row {
        const char* name;
        const char* builtin;
        bool async;
        Peer peer;
        // The first value is the event posted at the start, the second the outcome. The waiting
        // rows have just one, since nothing is left to report when their built-in returns.
        std::vector<double> outcomes;
    };
    const Row rows[] = {
        {"handshake, waiting", "network_connect_async", false, kOurServer, {1}},
        {"handshake, asynchronous", "network_connect_async", true, kOurServer, {1, 1}},
        {"handshake refused, asynchronous", "network_connect_async", true, kWrongGreeting, {1, 0}},
        {"raw, waiting", "network_connect_raw_async", false, kPlainListener, {1}},
        {"raw, asynchronous", "network_connect_raw_async", true, kPlainListener, {1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_events.clear();
        int32_t port = 0;
        int listener = -1;
        if (row.peer == kOurServer) {
            port = BoundPort(Server(kSocketTcp));
        } else {
            listener = PlainBound(SOCK_STREAM, &port);
            ASSERT_EQ(::listen(listener, 1), 0);
        }
        Network_SetAsyncConnect(row.async);
        const int32_t socket = static_cast<int32_t>(Real("network_create_socket", {kSocketTcp}));
        EXPECT_EQ(Connect(row.builtin, socket, port), socket);
        // Delivers the posted events without running a frame, so the single 1 checked next cannot
        // come from a frame's work on the socket.
        AsyncRequest_RunEvents();
        EXPECT_EQ(Outcomes(socket), std::vector<double>{1}); // posted by the built-in itself
        if (row.peer == kWrongGreeting) {
            const int fd = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(fd, 0);
            Adopt(fd);
            // Right length, wrong content: the client has all the bytes it waits for and must
            // refuse them for what they are, instead of waiting for more.
            SendAll(fd, std::vector<uint8_t>(kHandshakeGreetingSize, 'x'));
        }
        // At least, not exactly, so that a surplus event ends the wait and is then reported by the
        // full comparison below.
        ASSERT_TRUE(FramesUntil([&] { return Outcomes(socket).size() >= row.outcomes.size(); }));
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(Outcomes(socket), row.outcomes);
        const Event last = EventsOfType(kNetworkConnectResult).back();
        EXPECT_EQ(last.Num("id"), socket);
        EXPECT_EQ(last.texts.at("ip"), "127.0.0.1");
        EXPECT_EQ(last.Num("port"), port);
        // Whichever way the handshake ended, or if there was none, the socket must not be left
        // waiting for one.
        EXPECT_FALSE(SocketTable_Used(socket)->socket->handshakeActive);
        // Frees the row's server along with its socket, so the next row starts from an empty
        // table. It may get the same ids, which is why the events are cleared at the top of the
        // loop.
        Network_FreeAllSockets();
    }
}

// A client that answered the handshake sends framed packets: however the stream cuts them (a header
// too), each arrives whole.
TEST_F(SocketLoopback, ADataEventPerFramedPacketHoweverTheStreamCutsThem) {
    const int32_t server = Server(kSocketTcp);
    // The test plays the client's side of the handshake by hand, because only a plain descriptor
    // lets it choose where the stream is cut.
    const int fd = PlainClient(BoundPort(server));
    EXPECT_EQ(ReadWhileFraming(fd, kHandshakeGreetingSize),
              std::vector<uint8_t>(kHandshakeGreeting, kHandshakeGreeting + kHandshakeGreetingSize));
    std::vector<uint8_t> answer(kHandshakeAnswerSize);
    // The connection turns into a framed one only after this answer, so it is sent and the connect
    // event awaited before any packet goes out.
    Handshake_WriteAnswer(answer.data());
    SendAll(fd, answer);
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
    // A header of 12 bytes and a payload of 12, so 24 in all. The pieces below are 5, 10 and 9
    // bytes: the second brings the last 7 of the header and the first 3 of the payload.
    const std::vector<uint8_t> one = Framed(Text("first packet"));
    const std::vector<uint8_t> two = Framed(Text("second"));
    // Split inside the header, then inside the payload, then two packets in one read.
    const std::vector<std::vector<uint8_t>> reads = {
        {one.begin(), one.begin() + 5}, {one.begin() + 5, one.begin() + 15}, {one.begin() + 15, one.end()}};
    for (const auto& piece : reads) {
        SendAll(fd, piece);
        // Taken after the send but before any frame: the server reads only while frames run, so
        // the event of this piece cannot be in the count yet.
        const size_t before = EventsOfType(kNetworkData).size();
        // Each piece is read on its own before the next is sent.
        ASSERT_TRUE(FramesUntil([&] {
            // The client count is checked first because the accepted socket's slot is gone once
            // the client is dropped, and the expression after it goes through that slot. Until the
            // packet is complete, its bytes show as pending in the socket's packet reader.
            return SocketTable_Used(server)->server->ClientCount() == 1 &&
                   (EventsOfType(kNetworkData).size() > before || SocketTable_Used(
                       static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket")))->socket->packets.PendingCount() > 0);
        }));
    }
    // 24 + 18 bytes in one send, so a single read can hold two packets. Each must still give its
    // own event, in the order sent: with the packet sent in pieces, that makes three.
    std::vector<uint8_t> joined = one;
    joined.insert(joined.end(), two.begin(), two.end());
    SendAll(fd, joined);
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkData).size() == 3; }));
    const std::vector<Event> data = EventsOfType(kNetworkData);
    EXPECT_EQ(data[0].payload, Text("first packet"));
    EXPECT_EQ(data[1].payload, Text("first packet"));
    EXPECT_EQ(data[2].payload, Text("second"));
    EXPECT_EQ(data[2].Num("size"), 6);
}

TEST_F(SocketLoopback, MoreThanAThousandClientsAreAcceptedAndTheNextIsRefused) {
    const int32_t server = Server(kSocketTcp, kServerMaxClients, true);
    const int32_t port = BoundPort(server);
    // This pointer is used across many frames. It stays good because the server is not destroyed
    // within the test.
    plServer* accepting = SocketTable_Used(server)->server;
    for (int i = 0; i < kServerMaxClients; ++i) {
        // The listen backlog is short: each client is accepted before the next connects.
        const int fd = Plain(SOCK_STREAM);
        // The connect returns at once and the frames below complete it on the server's side.
        fcntl(fd, F_SETFL, O_NONBLOCK);
        const sockaddr_in to = Loopback(port);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // Waits for the exact count after each client, so a lost or doubled client fails at its
        // own index and not at the end of the loop.
        ASSERT_TRUE(FramesUntil([&] { return accepting->ClientCount() == i + 1; })) << i;
    }
    const int refused = PlainClient(port);
    EXPECT_EQ(ReadWhileFraming(refused, 7), Text("TW:BYE"));
    EXPECT_EQ(SocketTable_Used(server)->server->ClientCount(), kServerMaxClients);
    // One event for each accepted client and none for the refused one, whose only trace is the
    // farewell it reads.
    EXPECT_EQ(EventsOfType(kNetworkConnect).size(), static_cast<size_t>(kServerMaxClients));
}

} // namespace
