// The network built-ins: their registration order and argument counts, their errors and the results
// of calls that fail without one, the exhaustion of the socket table, network_resolve, and broadcasts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/net_test_support.h"

namespace {

using builtincall::CallArgs;
using builtincall::Real;

// An argument of a table row: a number or a text.
struct Arg {
    Arg(double n) : number(n) {}
    // Without this overload a literal 0 in a row would be ambiguous: it converts equally well to
    // double and, as a null pointer constant, to const char*.
    Arg(int n) : number(n) {}
    Arg(const char* t) : text(t) {}
    double number = 0;
    // Decides which field counts: non-null means the argument is this text, null means it is the
    // number.
    const char* text = nullptr;
};

// The values are all built before an address is taken, because growing the vector moves its
// elements and could leave earlier addresses stale. The vector then keeps them alive until the
// call has returned.
builtincall::Owned CallRow(const char* name, const std::vector<Arg>& args) {
    std::vector<builtincall::Owned> owned;
    for (const Arg& a : args) owned.push_back(a.text ? valuetext::Str(a.text) : valuetext::Real(a.number));
    std::vector<const RValue*> values;
    for (const auto& o : owned) values.push_back(o.get());
    return builtincall::CallValues(name, values);
}
// Makes the call for its error alone and drops the result. An exception of another type passes
// through and fails the test instead of being taken for a script error.
std::string ErrorOfRow(const char* name, const std::vector<Arg>& args) {
    try {
        CallRow(name, args);
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    // The error column of the rows below uses the same marker, so one string comparison covers
    // both outcomes.
    return "<no error>";
}
// The text is copied into a std::string while r still owns the result. A null pointer is replaced
// first, since a std::string cannot be built from one.
std::string TextOf(const char* name, const char* text) {
    builtincall::Owned r = CallRow(name, {text});
    const char* t = RValue_GetCString(r.get());
    return t ? t : "";
}

class NetworkBuiltins : public nettest::NetFixture {};

TEST_F(NetworkBuiltins, RegisterInOrderWithTheirArgumentCounts) {
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"network_create_socket", 1},     {"network_create_socket_ext", 2}, {"network_create_server", 3},
        {"network_create_server_raw", 3}, {"network_connect", 3},           {"network_connect_raw", 3},
        {"network_connect_async", 3},     {"network_connect_raw_async", 3}, {"network_send_packet", 3},
        {"network_send_raw", 3},          {"network_send_broadcast", 4},    {"network_send_udp", 5},
        {"network_send_udp_raw", 5},      {"network_resolve", 1},           {"network_destroy", 1},
        {"network_set_timeout", 3},       {"network_set_config", 2},
    };
    // Whole vectors are compared, so a built-in that is added, removed, moved or given another
    // argument count fails here until the table follows.
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

TEST_F(NetworkBuiltins, ErrorsAndFailedResults) {
    // These handles are valid, so a row can get one argument wrong and keep the rest good:
    // {socket, 999, 3} fails for its buffer, {500, buffer, 3} for its socket.
    const int32_t socket = static_cast<int32_t>(Real("network_create_socket", {kSocketUdp}));
    const int32_t server = static_cast<int32_t>(Real("network_create_server", {kSocketUdp, 0, 4}));
    const int32_t buffer = BufferOf(Text("abc"));
    struct Row {
        const char* name;
        std::vector<Arg> args;
        const char* error; // "<no error>" when none
        double result;     // checked when no error is raised
    };
    // How a failure shows depends on the call. A bad socket raises an error in the connect calls
    // but gives -1 in the sends. A bad buffer gives -1 in the packet and UDP sends, while
    // network_send_broadcast raises an error for it.
    const Row rows[] = {
        {"network_create_socket", {2}, "Error: Bluetooth not yet implemented", 0},
        {"network_create_socket_ext", {2, 0}, "Error: Bluetooth not yet implemented", 0},
        {"network_create_server", {0, 0, 1015}, "Maximum number of clients for server must be less than 1014 on this platform", 0},
        {"network_create_server_raw", {0, 0, 0}, "Maximum number of clients for server cannot be less than 1", 0},
        {"network_create_server", {2, 0, 4}, "Error: Bluetooth not yet implemented", 0},
        {"network_create_server", {3, 0, 4}, "<no error>", -1}, // no transport for the kind
        {"network_connect", {socket, "127.0.0.1"}, "Illegal argument count", 0},
        {"network_connect", {77, "127.0.0.1", 1}, "Illegal socket index", 0},
        {"network_connect", {server, "127.0.0.1", 1}, "Illegal socket index", 0},
        {"network_connect_async", {-1, "127.0.0.1", 1}, "Illegal socket index", 0},
        {"network_connect_raw", {2000, "127.0.0.1", 1}, "Illegal socket index", 0},
        {"network_connect_raw", {socket, ""}, "<no error>", -1},
        {"network_connect", {socket, "", 1}, "<no error>", -1},
        {"network_send_packet", {500, buffer, 3}, "<no error>", -1},
        {"network_send_packet", {socket, 999, 3}, "<no error>", -1},
        {"network_send_raw", {-3, buffer, 3}, "<no error>", -1},
        {"network_send_udp", {500, "127.0.0.1", 9, buffer, 3}, "<no error>", -1},
        {"network_send_udp_raw", {socket, "127.0.0.1", 9, 999, 3}, "<no error>", -1},
        {"network_send_udp_raw", {socket, "", 9, buffer, 3}, "<no error>", -1},
        {"network_send_broadcast", {socket, 9, 999, 3}, "Illegal Buffer ID", 0},
        {"network_send_broadcast", {500, 9, buffer, 3}, "<no error>", -1},
        {"network_set_timeout", {500, 10, 10}, "<no error>", 0},
        {"network_set_timeout", {socket, 250, 250}, "<no error>", 0},
        {"network_set_config", {2, server}, "unable to enable reliable UDP on a server it must be a socket", 0},
        {"network_set_config", {3, server}, "unable to disable reliable UDP on a server it must be a socket", 0},
        {"network_set_config", {5, 0}, "network_set_config : unknown parameter", 0},
        {"network_set_config", {2, 500}, "<no error>", 0},
        {"network_destroy", {1024}, "<no error>", 0},
        {"network_destroy", {600}, "<no error>", 0},
    };
    // The first pass calls each row for its error, the second calls the rows without one again for
    // their result. Such rows therefore run twice and must give the same answer both times, as
    // destroying the unused slot 600 does.
    for (const Row& row : rows) {
        const std::string text = row.name;
        const std::string error = ErrorOfRow(row.name, row.args);
        EXPECT_EQ(error, row.error) << text << " (" << row.args.size() << " arguments)";
    }
    for (const Row& row : rows) {
        // A row that raises would throw out of the test here, because CallRow catches nothing.
        if (std::string(row.error) != "<no error>") continue;
        builtincall::Owned r = CallRow(row.name, row.args);
        EXPECT_EQ(r.v.real, row.result) << row.name;
    }
    // The slots survive every failed call.
    EXPECT_NE(SocketTable_Used(socket), nullptr);
    EXPECT_NE(SocketTable_Used(server), nullptr);
}

TEST_F(NetworkBuiltins, TheTableOf1024SlotsRunsOutWithTwoDifferentTexts) {
    // Slots are handed out from 0 upwards, so the loop index is also the expected socket number,
    // up to 1023. The assertion stops at the first mismatch instead of reporting it for each later
    // slot.
    for (int i = 0; i < kSocketTableSize; ++i) ASSERT_EQ(Real("network_create_socket", {kSocketTcp}), i);
    // The two built-ins word the same condition differently, "any more" against "anymore", and
    // scripts can see the text, so each is pinned as it stands.
    EXPECT_EQ(builtincall::Error("network_create_socket", {kSocketTcp}), "Cannot allocate any more sockets");
    EXPECT_EQ(builtincall::Error("network_create_server", {kSocketTcp, 0, 4}), "Cannot allocate anymore sockets");
    // With the table full, 700 becomes the one free slot, so the next socket must get exactly that
    // number.
    Real("network_destroy", {700});
    EXPECT_EQ(Real("network_create_socket", {kSocketTcp}), 700);
}

TEST_F(NetworkBuiltins, ResolveGivesDottedTextOrTheEmptyString) {
    EXPECT_EQ(TextOf("network_resolve", "localhost"), "127.0.0.1");
    EXPECT_EQ(TextOf("network_resolve", "10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(TextOf("network_resolve", ""), "");
}

TEST_F(NetworkBuiltins, ReliableUdpSendsGoThroughTheLayerOnlyWhenSwitchedOn) {
    int32_t port = 0;
    // A plain socket outside the engine receives the datagrams, so their real sizes can be set
    // against what the calls return.
    const int peer = PlainBound(SOCK_DGRAM, &port);
    const int32_t socket = static_cast<int32_t>(Real("network_create_socket_ext", {kSocketUdp, 0}));
    const int32_t buffer = BufferOf(Text("0123456789"));
    const auto send = [&](const char* name) {
        return CallArgs(name, {socket, "127.0.0.1", port, buffer, 10}).v.real;
    };
    // 12 header bytes and 10 payload bytes make 22.
    EXPECT_EQ(send("network_send_udp"), 22); // framed: the header and the bytes
    EXPECT_EQ(send("network_send_udp_raw"), 10);
    // Parameter 2 switches reliable UDP on for this socket and 3 switches it off again.
    Real("network_set_config", {2, double(socket)});
    EXPECT_EQ(send("network_send_udp"), 10); // reliable: the payload bytes
    // Nothing acknowledges the packet, so it stays queued; the two sends before it left nothing in
    // the queue.
    EXPECT_EQ(Rely_QueuedCount(), 1);
    Real("network_set_config", {3, double(socket)});
    EXPECT_EQ(send("network_send_udp"), 22);
    uint8_t datagram[64];
    std::vector<ssize_t> sizes;
    for (int i = 0; i < 4; ++i) sizes.push_back(::recv(peer, datagram, sizeof datagram, 0));
    // The third datagram is 22 bytes although its call returned 10: the reliable header also takes
    // 12 bytes but is left out of the result.
    EXPECT_EQ(sizes, (std::vector<ssize_t>{22, 10, 22, 22}));
}

// A broadcast goes out through a handle of its own that may broadcast: sent to the loopback network's
// broadcast address (never off this machine), it reaches a socket bound to the any-address as a data
// event, while the same datagram sent as an ordinary UDP send is refused.
TEST_F(NetworkBuiltins, ABroadcastReachesASocketOnThisMachine) {
    struct BroadcastToLoopback {
        BroadcastToLoopback() { Socket_SetBroadcastAddress(htonl(0x7FFFFFFFu)); } // 127.255.255.255
        // The destructor puts the address back even when an assertion leaves the test early, so
        // later tests do not inherit it. INADDR_BROADCAST has all bits set and reads the same in
        // either byte order, hence no htonl.
        ~BroadcastToLoopback() { Socket_SetBroadcastAddress(INADDR_BROADCAST); }
    } loopbackOnly;
    const int32_t receiver = static_cast<int32_t>(Real("network_create_socket_ext", {kSocketUdp, 0}));
    const int32_t port = BoundPort(receiver);
    const int32_t sender = static_cast<int32_t>(Real("network_create_socket", {kSocketUdp}));
    const int32_t buffer = BufferOf(Text("hello"));
    // The system refuses a broadcast address on a socket without SO_BROADCAST. Any negative result
    // passes.
    EXPECT_LT(CallArgs("network_send_udp_raw", {sender, "127.255.255.255", port, buffer, 5}).v.real, 0);
    EXPECT_EQ(CallArgs("network_send_broadcast", {sender, port, buffer, 5}).v.real, 5);
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetworkData).empty(); }));
    const std::vector<nettest::Event> data = EventsOfType(kNetworkData);
    // Exactly one event shows that the refused send delivered nothing, and data[0] needs it to
    // exist.
    ASSERT_EQ(data.size(), 1u);
    // The id names the local socket that received the datagram, while ip below is the address it
    // came from, not the broadcast address it was sent to.
    EXPECT_EQ(data[0].Num("id"), receiver);
    EXPECT_EQ(data[0].payload, Text("hello"));
    EXPECT_EQ(data[0].texts.at("ip"), "127.0.0.1");
}

TEST_F(NetworkBuiltins, ASendReadsNoFurtherThanTheBuffersEnd) {
    int32_t port = 0;
    const int peer = PlainBound(SOCK_DGRAM, &port);
    const int32_t socket = static_cast<int32_t>(Real("network_create_socket_ext", {kSocketUdp, 0}));
    const int32_t buffer = BufferOf(Text("four"));
    // The requested 100000 bytes are cut to the 4 the buffer holds, and the result is the cut
    // count; the recv below confirms that 4 bytes went out.
    EXPECT_EQ(CallArgs("network_send_udp_raw", {socket, "127.0.0.1", port, buffer, 100000}).v.real, 4);
    uint8_t datagram[64];
    EXPECT_EQ(::recv(peer, datagram, sizeof datagram, 0), 4);
}

} // namespace
