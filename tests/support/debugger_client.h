// A debugger client for tests: connects to the debug server on 127.0.0.1, answers the handshake, sends
// command packets and reads whole answers; and the main thread's side, which serves the link while
// the client's conversation runs on a thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/debugger_link.h"
#include "engine/net/packet_framing.h"

namespace dbg {

// The fields of a request, little-endian.
class Fields {
public:
    Fields& U32(uint32_t v) { return Raw(&v, 4); }
    Fields& S32(int32_t v) { return Raw(&v, 4); }
    Fields& U64(uint64_t v) { return Raw(&v, 8); }
    Fields& F64(double v) { return Raw(&v, 8); }
    Fields& String(const std::string& text) {
        U32(static_cast<uint32_t>(text.size() + 1));
        return Raw(text.c_str(), text.size() + 1);
    }
    Fields& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// Reads an answer's fields in order; past the end everything reads 0 and `overrun` is set.
class Answer {
public:
    explicit Answer(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    uint32_t U32() { return Take<uint32_t>(); }
    int32_t S32() { return Take<int32_t>(); }
    uint16_t U16() { return Take<uint16_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    float F32() { return Take<float>(); }
    double F64() { return Take<double>(); }
    std::string String() {
        const uint32_t n = U32();
        if (n == 0 || pos + n > bytes.size()) {
            overrun = true;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(bytes.data() + pos), n - 1);
        pos += n;
        return text;
    }
    std::vector<uint8_t> Bytes(size_t n) {
        if (pos + n > bytes.size()) {
            overrun = true;
            return {};
        }
        std::vector<uint8_t> out(bytes.begin() + static_cast<ptrdiff_t>(pos), bytes.begin() + static_cast<ptrdiff_t>(pos + n));
        pos += n;
        return out;
    }
    size_t Left() const { return bytes.size() - pos; }
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    bool overrun = false;

private:
    template <typename T>
    T Take() {
        T v{};
        if (pos + sizeof(T) > bytes.size()) {
            overrun = true;
            return v;
        }
        std::memcpy(&v, bytes.data() + pos, sizeof(T));
        pos += sizeof(T);
        return v;
    }
};

class Client {
public:
    ~Client() { Close(); }
    // Connects and completes the handshake; false on any failure. A receive that waits 20 s fails,
    // so that a broken server ends the test instead of hanging it.
    bool Connect(int32_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0) return false;
        timeval limit{20, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return false;
        uint8_t greeting[kHandshakeGreetingSize];
        if (!ReadAll(greeting, sizeof greeting) || !Handshake_IsGreeting(greeting, sizeof greeting)) return false;
        uint8_t answer[kHandshakeAnswerSize];
        Handshake_WriteAnswer(answer);
        if (!WriteAll(answer, sizeof answer)) return false;
        uint8_t confirmation[kHandshakeConfirmSize];
        return ReadAll(confirmation, sizeof confirmation) && Handshake_IsConfirmation(confirmation, sizeof confirmation);
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    bool Send(uint32_t command, const Fields& fields = {}) {
        Fields packet;
        packet.U32(kDebugTag).U32(44).U32(static_cast<uint32_t>(16 + fields.bytes.size())).U32(command);
        packet.Raw(fields.bytes.data(), fields.bytes.size());
        return WriteAll(packet.bytes.data(), packet.bytes.size());
    }
    // One whole answer, its 8 bytes of tag and length included (empty on failure).
    std::vector<uint8_t> Receive() {
        uint8_t head[8];
        if (!ReadAll(head, 8)) return {};
        uint32_t tag;
        uint32_t length;
        std::memcpy(&tag, head, 4);
        std::memcpy(&length, head + 4, 4);
        if (tag != kDebugTag || length < 8 || length > kDebugAnswerMaxBytes + (8u << 20)) return {};
        std::vector<uint8_t> all(length);
        std::memcpy(all.data(), head, 8);
        if (!ReadAll(all.data() + 8, length - 8)) return {};
        return all;
    }
    // Sends the command and reads its answer, positioned after {tag, length, command}.
    Answer Ask(uint32_t command, const Fields& fields = {}) {
        Answer answer(Send(command, fields) ? Receive() : std::vector<uint8_t>());
        answer.pos = 12;
        if (answer.bytes.size() < 12) answer.overrun = true;
        return answer;
    }
    // Asks for the paused state until the game is paused; its answer after the paused word.
    Answer WaitPaused() {
        for (;;) {
            Answer a = Ask(11, Fields().S32(0));
            if (a.overrun || a.U32() == 1) return a;
        }
    }

private:
    bool ReadAll(uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t r = ::recv(m_fd, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    bool WriteAll(const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t r = ::send(m_fd, p, n, MSG_NOSIGNAL);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    int m_fd = -1;
};

// Serves the link on this thread until `done` holds.
inline void ServeUntil(const std::function<bool()>& done) {
    while (!done()) {
        Debugger_Update();
        Debugger_WaitForActivity(10);
    }
}

// Runs the conversation on a client thread, connected to the server, while this thread serves the
// link (through `main`, which must serve until its argument holds; plain serving by default).
inline void Converse(const std::function<void(Client&)>& conversation,
                     const std::function<void(const std::function<bool()>&)>& main = ServeUntil) {
    std::atomic<bool> done{false};
    std::thread client([&] {
        Client c;
        if (c.Connect(Debugger_ServerPort())) conversation(c);
        else ADD_FAILURE() << "the client could not connect";
        c.Close();
        done = true;
    });
    main([&] { return done.load(); });
    client.join();
    // The disconnect is seen by the next service pass.
    Debugger_Update();
}

} // namespace dbg
