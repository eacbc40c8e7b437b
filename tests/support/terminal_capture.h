// Puts a terminal (a pseudo-terminal in raw mode, so it changes no byte) in the place of a standard
// stream's descriptor for the object's life, and gives what reached it:
//
//   TerminalCapture terminal(STDOUT_FILENO);
//   ... write to standard output ...
//   const std::string seen = terminal.Take(); // the stream is back, the terminal closed
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class TerminalCapture {
  public:
    explicit TerminalCapture(int fd) : m_fd(fd) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        const int terminal = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        if (terminal < 0) return;
        termios mode{};
        ::tcgetattr(terminal, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(terminal, TCSANOW, &mode);
        std::fflush(nullptr);
        m_saved = ::dup(fd);
        ::dup2(terminal, fd);
        ::close(terminal);
    }
    ~TerminalCapture() { Take(); }
    TerminalCapture(const TerminalCapture&) = delete;
    TerminalCapture& operator=(const TerminalCapture&) = delete;

    // True when the stream is a terminal now.
    bool Active() const { return m_saved >= 0; }

    // Puts the stream back and reads everything the terminal got (its last holder gone, the reads end).
    std::string Take() {
        std::string seen;
        if (m_saved >= 0) {
            std::fflush(nullptr);
            ::dup2(m_saved, m_fd);
            ::close(m_saved);
            m_saved = -1;
        }
        if (m_master < 0) return seen;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // EIO once the terminal side is closed and drained
            seen.append(chunk, static_cast<size_t>(n));
        }
        ::close(m_master);
        m_master = -1;
        return seen;
    }

  private:
    int m_fd;
    int m_master = -1;
    int m_saved = -1;
};
