// WebSocket sockets over 127.0.0.1: our client and server with the connect handshake inside frames,
// and each of them against a peer of the Python websockets library (Debian python3-websockets; the
// tests that need it skip when it is missing).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/net/net_test_support.h"

namespace {

using builtincall::CallArgs;
using builtincall::Real;

// A Python interpreter that has the websockets package; empty when none has.
std::string PythonWithWebsockets() {
    // The fixed path goes first because the Debian package installs for the system interpreter; a
    // python3 found earlier on the PATH, such as one in a virtual environment, may lack the
    // library.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        // The import decides through the exit status: a missing module, or no such interpreter,
        // gives a nonzero status and the loop moves on.
        const std::string probe = std::string(candidate) + " -c 'import websockets' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return candidate;
    }
    return "";
}

// A Python program running beside the test; its exit status once it ends.
class PythonPeer {
public:
    // Writes the program to a temporary file and starts it with its standard output on a pipe. It
    // returns while Python is still starting up, so a test has to wait for the peer's first sign
    // of life.
    PythonPeer(const std::string& python, const std::string& program) {
        // A writable array, not a literal, since mkstemp replaces the X's in place with the name
        // it chose.
        char name[] = "/tmp/dorevu-ws-peer-XXXXXX";
        const int fd = ::mkstemp(name);
        m_file = name;
        FILE* f = ::fdopen(fd, "w");
        std::fputs(program.c_str(), f);
        // Closing flushes the text to disk; it has to come before popen, or Python could read an
        // empty or cut program.
        std::fclose(f);
        m_pipe = ::popen((python + " " + m_file).c_str(), "r");
    }
    ~PythonPeer() {
        // Null after Finish, so the pipe is closed once whether or not the test got that far.
        if (m_pipe) ::pclose(m_pipe);
        std::remove(m_file.c_str());
    }
    // The first line it prints.
    std::string Line() {
        // Blocks until a newline or the end of the output, running no frames. The newline stays in
        // the result, and a program that ends without printing gives an empty string.
        char line[128] = {};
        if (!std::fgets(line, sizeof line, m_pipe)) return "";
        return line;
    }
    // Its exit status, once the predicate-driven frames let it end.
    int Finish() {
        // pclose blocks until the program exits and no frames run meanwhile, so call this only
        // when the peer needs nothing more from our sockets.
        const int status = ::pclose(m_pipe);
        m_pipe = nullptr;
        // An end other than a normal exit becomes -1, which a test expecting 0 cannot take for
        // success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string m_file;
    FILE* m_pipe = nullptr;
};

class WebSocketPeers : public nettest::NetFixture {};

TEST_F(WebSocketPeers, OurClientAndServerConnectWithTheHandshakeInsideFramesAndExchangePackets) {
    const int32_t server = static_cast<int32_t>(Real("network_create_server", {kSocketWebSocket, 0, 4}));
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", {kSocketWebSocket}));
    ASSERT_EQ(CallArgs("network_connect", {client, "127.0.0.1", BoundPort(server)}).v.real, 0);
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); }));
    const int32_t accepted = static_cast<int32_t>(EventsOfType(kNetworkConnect)[0].Num("socket"));

    // More than 65535 bytes, so a frame holding them all needs the 8-byte length field.
    std::vector<uint8_t> large(70000);
    // Mixing in the higher byte makes neighbouring 256-byte blocks differ (index 0 gives 0, index
    // 256 gives 1), so a block lost or moved by one shows in the comparison.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i ^ (i >> 8));
    const int32_t big = BufferOf(large);
    const int32_t small = BufferOf(Text("to the client"));
    EXPECT_GT(Real("network_send_packet", {double(client), double(big), 70000}), 70000);
    EXPECT_GT(Real("network_send_packet", {double(accepted), double(small), 13}), 13);
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkData).size() == 2; }));
    std::vector<nettest::Event> data = EventsOfType(kNetworkData);
    // The two packets travel in opposite directions and may arrive in either order; the one the
    // server's side received is put first.
    if (data[0].Num("id") != accepted) std::swap(data[0], data[1]);
    EXPECT_EQ(data[0].payload, large);
    EXPECT_EQ(data[1].Num("id"), client);
    EXPECT_EQ(data[1].payload, Text("to the client"));
}

TEST_F(WebSocketPeers, OurRawServerTalksToAPythonClient) {
    const std::string python = PythonWithWebsockets();
    if (python.empty()) GTEST_SKIP() << "python3-websockets is not installed";
    const int32_t server = static_cast<int32_t>(Real("network_create_server_raw", {kSocketWebSocket, 0, 4}));
    // Leaving the "async with" block starts the closing handshake, and close_timeout bounds the
    // wait for our answer. The reply may reach the peer before the pong does: the library queues
    // it until recv.
    PythonPeer peer(python, "import asyncio, sys, websockets\n"
                            "async def main():\n"
                            "    async with websockets.connect('ws://127.0.0.1:" + std::to_string(BoundPort(server)) +
                                "/', compression=None, close_timeout=0.2) as ws:\n"
                            "        await ws.send(b'hello from python')\n"
                            "        pong = await ws.ping(b'ping?')\n"
                            "        await pong\n"
                            "        reply = await ws.recv()\n"
                            "    # Our close frame was answered with one of the same code (else 1006 after the time-out).\n"
                            "    sys.exit(0 if reply == b'hello from dorevu' and ws.close_code == 1000 else 3)\n"
                            "asyncio.run(main())\n");
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkData).empty(); }));
    EXPECT_EQ(EventsOfType(kNetworkConnect).size(), 1u);
    EXPECT_EQ(EventsOfType(kNetworkData)[0].payload, Text("hello from python"));
    const int32_t accepted = static_cast<int32_t>(EventsOfType(kNetworkData)[0].Num("id"));
    const int32_t reply = BufferOf(Text("hello from dorevu"));
    // The count returned includes the frame header: 17 bytes and an unmasked 2-byte header make
    // 19.
    EXPECT_GT(Real("network_send_raw", {double(accepted), double(reply), 17}), 17);
    // The peer closes once it has the reply: its close frame, which is answered, then the end of the
    // connection.
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkDisconnect).empty(); }));
    EXPECT_EQ(peer.Finish(), 0);
}

// A client that pings with the most a control frame holds and closes with a code of its own gets its
// pong and its code back.
TEST_F(WebSocketPeers, APythonClientsLargestPingIsAnsweredAndItsOwnCloseCodeEchoed) {
    const std::string python = PythonWithWebsockets();
    if (python.empty()) GTEST_SKIP() << "python3-websockets is not installed";
    const int32_t server = static_cast<int32_t>(Real("network_create_server_raw", {kSocketWebSocket, 0, 4}));
    // 4321 lies in the range left to applications (4000 to 4999), so a close frame may carry it.
    // The program exits with 0 only if the same code came back.
    PythonPeer peer(python, "import asyncio, sys, websockets\n"
                            "async def main():\n"
                            "    async with websockets.connect('ws://127.0.0.1:" + std::to_string(BoundPort(server)) +
                                "/', compression=None, close_timeout=0.2) as ws:\n"
                            "        pong = await ws.ping(b'p' * 125)\n"
                            "        await pong\n"
                            "        await ws.close(code=4321, reason='done')\n"
                            "    sys.exit(0 if ws.close_code == 4321 else 3)\n"
                            "asyncio.run(main())\n");
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkDisconnect).empty(); }));
    // Pings and close frames are handled inside the socket and reach the game as no data event.
    EXPECT_TRUE(EventsOfType(kNetworkData).empty());
    EXPECT_EQ(peer.Finish(), 0);
}

TEST_F(WebSocketPeers, OurClientTalksToAPythonServer) {
    const std::string python = PythonWithWebsockets();
    if (python.empty()) GTEST_SKIP() << "python3-websockets is not installed";
    // The handler takes *args because some releases of the library also pass a path. The port is
    // printed with a flush, since output to a pipe is otherwise buffered and Line would keep
    // waiting. The program ends once its one connection has closed.
    PythonPeer peer(python, "import asyncio, sys, websockets\n"
                            "done = None\n"
                            "async def handler(ws, *args):\n"
                            "    message = await ws.recv()\n"
                            "    await ws.send(message[::-1])\n"
                            "    await ws.send('text frames count as well')\n"
                            "    await ws.wait_closed()\n"
                            "    done.set()\n"
                            "async def main():\n"
                            "    global done\n"
                            "    done = asyncio.Event()\n"
                            "    async with websockets.serve(handler, '127.0.0.1', 0) as server:\n"
                            "        print(server.sockets[0].getsockname()[1], flush=True)\n"
                            "        await done.wait()\n"
                            "asyncio.run(main())\n");
    // The port is printed after the server has started listening, so the connect below cannot come
    // too early. An empty line turns into 0 and fails the check.
    const int port = std::atoi(peer.Line().c_str());
    ASSERT_GT(port, 0);
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", {kSocketWebSocket}));
    ASSERT_EQ(CallArgs("network_connect_raw", {client, "127.0.0.1", port}).v.real, 0);
    const int32_t bytes = BufferOf(Text("backwards"));
    // A client's frame also carries a 4-byte mask key: 9 + 2 + 4 = 15.
    EXPECT_GT(Real("network_send_raw", {double(client), double(bytes), 9}), 9);
    // Both replies come over one connection, so their order is fixed and needs no sorting. The
    // second is a text frame, delivered as data like a binary one.
    ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetworkData).size() == 2; }));
    EXPECT_EQ(EventsOfType(kNetworkData)[0].payload, Text("sdrawkcab"));
    EXPECT_EQ(EventsOfType(kNetworkData)[1].payload, Text("text frames count as well"));
    // Has to come before Finish: closing our end releases the handler's wait_closed, without which
    // the program would not exit.
    Real("network_destroy", {double(client)});
    EXPECT_EQ(peer.Finish(), 0);
}

} // namespace
