// A small HTTP/1.1 server on 127.0.0.1 for tests of the HTTP client: it listens on a free port, serves
// each connection on a thread of its own, reads one request (headers, then a body of its
// Content-Length), records it, and hands it to the test's handler, which writes the raw response to
// the socket. The connection is closed after the handler returns.
//
// Gates let a handler hold a response until the test opens them (for requests that must stay in
// flight); the destructor opens every gate, stops listening and joins the connection threads.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct LoopbackRequest {
    std::string method;
    std::string target;
    std::string head; // the request line and header lines as received
    std::string body;

    // The value of the first header line of that name (matched case-insensitively), or "".
    std::string Header(const std::string& name) const {
        size_t start = head.find("\r\n");
        while (start != std::string::npos && start + 2 < head.size()) {
            start += 2;
            const size_t end = head.find("\r\n", start);
            const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
            const size_t colon = line.find(':');
            if (colon != std::string::npos && strncasecmp(line.c_str(), name.c_str(), colon) == 0 &&
                name.size() == colon) {
                size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ') ++v;
                return line.substr(v);
            }
            start = end;
        }
        return "";
    }
};

class LoopbackHttpServer {
public:
    using Handler = std::function<void(const LoopbackRequest& request, LoopbackHttpServer& server, int fd)>;

    explicit LoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 64);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~LoopbackHttpServer() {
        OpenAllGates();
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_acceptor.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            threads.swap(m_threads);
        }
        for (std::thread& thread : threads) thread.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    std::vector<LoopbackRequest> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // The number of requests whose handler has started.
    size_t Arrived() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }

    // Blocks the calling handler until gate `n` is open.
    void WaitGate(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_allOpen || n < m_openGates; });
    }
    // Opens gates 0 .. n-1.
    void OpenGates(int n) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n > m_openGates) m_openGates = n;
        m_changed.notify_all();
    }
    void OpenAllGates() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_allOpen = true;
        m_changed.notify_all();
    }

    static void Send(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    // A whole response with a Content-Length, closing the connection.
    static void SendResponse(int fd, int status, const std::string& reason, const std::string& extraHeaders,
                             const std::string& body) {
        Send(fd, "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
    }

private:
    void AcceptLoop() {
        for (;;) {
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_threads.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd) {
        LoopbackRequest request;
        std::string data;
        char chunk[4096];
        size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                close(fd);
                return;
            }
            data.append(chunk, static_cast<size_t>(n));
        }
        request.head = data.substr(0, headEnd + 2);
        const size_t space = request.head.find(' ');
        request.method = request.head.substr(0, space);
        request.target = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
        const std::string lengthText = request.Header("Content-Length");
        const size_t bodyLength = lengthText.empty() ? 0 : std::stoul(lengthText);
        request.body = data.substr(headEnd + 4);
        while (request.body.size() < bodyLength) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            request.body.append(chunk, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        m_handler(request, *this, fd);
        close(fd);
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
    std::vector<LoopbackRequest> m_requests;
    int m_openGates = 0;
    bool m_allOpen = false;
};

} // namespace test_support
