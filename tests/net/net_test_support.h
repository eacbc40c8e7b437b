// Networking tests: the built-ins registered over a clean socket table, the network events recorded
// with their maps (and a data event's bytes, read while the event runs, before its buffer is freed),
// plain POSIX peers on 127.0.0.1, and pumping the per-frame service until something has happened.
#pragma once

#include <arpa/inet.h>
#include <json-c/json.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/library/json_values.h"
#include "engine/library/network_builtins.h"
#include "engine/net/net_server.h"
#include "engine/net/net_socket.h"
#include "engine/net/reliable_udp.h"
#include "tests/support/loopback_address.h"
#include "engine/net/socket_table.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/async_event.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/wait_until.h"

namespace nettest {

// One performed network event: its map's numbers and texts, and the data event's payload.
struct Event {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::vector<std::string> keys; // in the map's key order as written
    std::vector<uint8_t> payload;
    double Num(const char* key) const {
        auto it = numbers.find(key);
        return it == numbers.end() ? -12345 : it->second;
    }
    int Type() const { return static_cast<int>(Num("type")); }
};

inline std::vector<Event> g_events;

inline void Perform(int32_t subtype) {
    if (subtype != kAsyncNetworking) return;
    Event event;
    json_object* node = Json_EncodeDsMapNode(AsyncLoadMapIndex);
    json_object_object_foreach(node, key, value) {
        event.keys.push_back(key);
        if (json_object_is_type(value, json_type_string)) event.texts[key] = json_object_get_string(value);
        else event.numbers[key] = json_object_get_double(value);
    }
    json_object_put(node);
    if (event.Type() == kNetworkData) {
        IBuffer* buffer = Buffer_Get(static_cast<int32_t>(event.Num("buffer")));
        if (buffer) event.payload.assign(buffer->data, buffer->data + buffer->size);
    }
    g_events.push_back(std::move(event));
}

// A reliable-UDP packet of the type and number with the body after its header; its CRC word is made
// wrong when asked.
inline std::vector<uint8_t> Packet(uint8_t type, uint32_t number, const std::vector<uint8_t>& body, bool goodCrc = true) {
    std::vector<uint8_t> p(12 + body.size(), 0);
    p[4] = type;
    Net_WriteLE32(p.data() + 8, number);
    std::copy(body.begin(), body.end(), p.begin() + 12);
    Net_WriteLE32(p.data(), Rely_Crc(p.data(), static_cast<int32_t>(p.size())) ^ (goodCrc ? 0 : 1));
    return p;
}

inline int64_t g_now = 0;
inline int64_t FakeClock() { return g_now; }

// The built-ins over a clean table, the recording performer, the process settings at their start
// values; everything freed at the end.
class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DS_FreeAll();
        AsyncRequest_FreeAll();
        g_events.clear();
        AsyncRequest_SetEventPerformer(Perform);
        Code_Function_FreeAll();
        Network_RegisterBuiltins();
        Network_SetConnectTimeoutMs(kDefaultConnectTimeoutMs);
        Network_SetAsyncConnect(false);
        Rely_Reset();
    }
    void TearDown() override {
        Network_FreeAllSockets();
        Network_SetClock(nullptr);
        Network_SetAsyncConnect(false);
        Network_SetConnectTimeoutMs(kDefaultConnectTimeoutMs);
        Rely_SetSender(nullptr);
        AsyncRequest_SetEventPerformer(nullptr);
        AsyncRequest_FreeAll();
        Buffer_FreeAll();
        DS_FreeAll();
        Code_Function_FreeAll();
        for (int fd : m_fds) ::close(fd);
    }

    // One frame of the network: the service and the event drain.
    static void Frame() {
        Network_Update();
        AsyncRequest_RunEvents();
    }
    // Frames until the predicate holds (false after the hang guard).
    template <typename Predicate> static bool FramesUntil(Predicate predicate) {
        return test_support::WaitUntil([&] {
            Frame();
            return predicate();
        });
    }
    static std::vector<Event> EventsOfType(int type) {
        std::vector<Event> found;
        for (const Event& e : g_events) {
            if (e.Type() == type) found.push_back(e);
        }
        return found;
    }

    // A buffer holding the bytes (freed with the table at the end).
    static int32_t BufferOf(const std::vector<uint8_t>& bytes) {
        const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), 0, 1);
        if (!bytes.empty()) std::memcpy(Buffer_Get(index)->data, bytes.data(), bytes.size());
        return index;
    }

    // The port a server or socket slot's socket is bound to.
    static int32_t BoundPort(int32_t id) {
        SocketSlot* slot = SocketTable_Used(id);
        plSocket* socket = slot->socket ? slot->socket : slot->server->MainSocket();
        return loopback::PortOf(socket->handle);
    }

    // Closes the descriptor at the end.
    void Adopt(int fd) { m_fds.push_back(fd); }
    // A plain socket (closed at the end).
    int Plain(int type) {
        const int fd = ::socket(AF_INET, type, 0);
        m_fds.push_back(fd);
        return fd;
    }
    // A plain TCP client connected to 127.0.0.1:port (blocking).
    int PlainClient(int32_t port) {
        const int fd = Plain(SOCK_STREAM);
        const sockaddr_in address = Loopback(port);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        return fd;
    }
    // A plain socket bound to a free loopback port; the port through *port.
    int PlainBound(int type, int32_t* port) {
        const int fd = Plain(type);
        const sockaddr_in address = Loopback(0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        *port = loopback::PortOf(fd);
        return fd;
    }
    static sockaddr_in Loopback(int32_t port) { return loopback::Address(port); }
    // Reads exactly count bytes from a plain socket (waiting for them).
    static std::vector<uint8_t> ReadExactly(int fd, size_t count) {
        std::vector<uint8_t> bytes(count);
        size_t got = 0;
        while (got < count) {
            const ssize_t n = ::recv(fd, bytes.data() + got, count - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }
    // Reads count bytes (or up to the end of the connection) from a plain socket, running frames while
    // nothing is waiting, so that the server of this process does its part.
    static std::vector<uint8_t> ReadWhileFraming(int fd, size_t count) {
        std::vector<uint8_t> bytes;
        test_support::WaitUntil([&] {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 0) == 1) {
                uint8_t chunk[4096];
                const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
                if (n <= 0) return true;
                bytes.insert(bytes.end(), chunk, chunk + n);
                return bytes.size() >= count;
            }
            Frame();
            return false;
        });
        return bytes;
    }
    // Reads a plain socket's bytes up to and including the blank line that ends an HTTP head, running
    // frames while nothing is waiting (not when the peer runs on a thread of its own).
    static std::string ReadHead(int fd, bool frames = true) {
        std::string head;
        EXPECT_TRUE(test_support::WaitUntil([&] {
            pollfd wait{fd, POLLIN, 0};
            char c;
            while (::poll(&wait, 1, 0) == 1) {
                if (::recv(fd, &c, 1, 0) != 1) return true;
                head += c;
                if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return true;
            }
            if (frames) Frame();
            return false;
        }));
        return head;
    }
    // The Sec-WebSocket-Key of an upgrade request.
    static std::string KeyOf(const std::string& request) {
        const std::string name = "Sec-WebSocket-Key: ";
        const size_t at = request.find(name);
        if (at == std::string::npos) return "";
        return request.substr(at + name.size(), request.find("\r\n", at) - at - name.size());
    }
    static void SendAll(int fd, const std::vector<uint8_t>& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            sent += static_cast<size_t>(n);
        }
    }
    // A framed packet: header and payload.
    static std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> bytes(kPacketHeaderSize);
        Packet_WriteHeader(bytes.data(), static_cast<int32_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    }
    static std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

private:
    std::vector<int> m_fds;
};

} // namespace nettest
