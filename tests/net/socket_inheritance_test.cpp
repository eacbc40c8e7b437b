// Programs the game starts (a dialog left open while the game runs, the browser opener) inherit none
// of its sockets over 127.0.0.1: else a server the game destroys keeps its port, and a connection it
// closes stays open for its peer, for as long as the program runs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>

#include "engine/platform/process_spawn.h"
#include "tests/net/net_test_support.h"

namespace {

using builtincall::Real;

class SocketInheritance : public nettest::NetFixture {};

TEST_F(SocketInheritance, ProgramsTheGameStartsHoldNoneOfItsSockets) {
    // A socket of every kind the game makes: servers of each kind, a datagram socket, a client
    // connected to a plain listener, and the client our stream server accepted.
    int32_t listenerPort = 0;
    const int listener = PlainBound(SOCK_STREAM, &listenerPort);
    ASSERT_EQ(::listen(listener, 4), 0);
    const int32_t tcpServer = static_cast<int32_t>(Real("network_create_server_raw", {kSocketTcp, 0, 4}));
    Real("network_create_server_raw", {kSocketWebSocket, 0, 4});
    Real("network_create_server_raw", {kSocketUdp, 0, 4});
    Real("network_create_socket_ext", {kSocketUdp, 0});
    const int32_t client = static_cast<int32_t>(Real("network_create_socket", {kSocketTcp}));
    ASSERT_GE(builtincall::CallArgs("network_connect_raw", {client, "127.0.0.1", listenerPort}).v.real, 0);
    PlainClient(BoundPort(tcpServer));
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkConnect).empty(); })) << "the server accepts its client";

    std::set<std::string> ours;
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        const SocketSlot* slot = SocketTable_Used(i);
        const plSocket* socket = !slot          ? nullptr
                                 : slot->socket ? slot->socket
                                 : slot->server ? slot->server->MainSocket()
                                                : nullptr;
        struct stat about {};
        if (socket && socket->handle != -1 && ::fstat(socket->handle, &about) == 0)
            ours.insert("socket:[" + std::to_string(about.st_ino) + "]");
    }
    ASSERT_EQ(ours.size(), 6u);

    // What a started program holds open.
    std::string held;
    int status = -1;
    ASSERT_TRUE(Platform_SpawnAndCapture({"/bin/sh", "-c", "for f in /proc/$$/fd/*; do readlink \"$f\" || :; done"}, &held,
                                         &status));
    EXPECT_EQ(status, 0);
    std::istringstream lines(held);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(ours.count(line), 0u) << line << " is inherited";
}

} // namespace
