/*
 * Prepares a crash report at install time and writes it from a signal handler.
 * Crash_InstallHandlersIn picks a UUID, builds the folder and report paths in static buffers, sets
 * the alternate stack and registers OnFatalSignal. When a signal arrives, OnFatalSignal lets one
 * thread through, walks the script frames with the installed reader, writes to standard output and
 * the report, and exits. What the handler needs is put into globals beforehand, and small local
 * helpers do its number formatting and output, because the usual C library routines may not be
 * called there.
 */
#include "engine/platform/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>


namespace {

constexpr int kCaughtSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;
constexpr size_t kPathSize = 4096;
constexpr int kMaxFramesShown = 100;
constexpr size_t kMaxNameShown = 1024;

alignas(16) char g_AltStack[kAltStackSize];
char g_Folder[kPathSize];
char g_ReportPath[kPathSize];
char g_Uuid[40];
CrashStackReader g_StackReader = nullptr;
bool g_FullReport = false;
int g_Entered = 0; // set atomically by the first thread that enters the handler

// ---------------------------------------------------------------------------------------------------
// Async-signal-safe output

size_t TextLength(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != '\0') ++n;
    return n;
}

// A write may take only part of the data or be interrupted, hence the loop; on another error the
// rest is dropped. A negative descriptor is ignored, so callers can pass report -1 when no file is
// open.
void WriteAll(int fd, const char* data, size_t size) {
    if (fd < 0) return;
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void Write(int fd, const char* text) { WriteAll(fd, text, TextLength(text, kPathSize)); }

// Writes to standard output and to the report (when open).
void WriteBoth(int report, const char* text) {
    Write(STDOUT_FILENO, text);
    Write(report, text);
}

// Lower-case hex of value with at least minDigits digits into out (room for 17 characters).
void FormatHex(uint64_t value, int minDigits, char* out) {
    // Digits come out lowest first and are reversed into out. Signal 11 with minDigits 8 yields
    // "b", is padded with seven zeros and ends as 0000000b.
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < 16);
    while (n < minDigits && n < 16) digits[n++] = '0';
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

void FormatDecimal(int64_t value, char* out) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating as unsigned keeps this defined for the lowest int64_t, whose magnitude does not fit
    // in an int64_t.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int k = 0;
    if (negative) out[k++] = '-';
    while (n > 0) out[k++] = digits[--n];
    out[k] = '\0';
}

// ---------------------------------------------------------------------------------------------------
// The report

void WriteCallStack(int report) {
    const CrashStackReader reader = g_StackReader;
    if (reader == nullptr) return;
    CrashStackFrame frame{};
    const void* position = nullptr;
    // Each frame's position asks for the next one, starting from null. The limit also ends a walk
    // over damaged records that form a loop; unnamed frames count towards it although they print
    // nothing.
    for (int shown = 0; shown < kMaxFramesShown && reader(position, &frame); ++shown) {
        position = frame.position;
        if (frame.name == nullptr) continue;
        WriteAll(STDOUT_FILENO, frame.name, TextLength(frame.name, kMaxNameShown));
        WriteAll(report, frame.name, TextLength(frame.name, kMaxNameShown));
        if (frame.line >= 0) {
            char line[24];
            FormatDecimal(frame.line, line);
            WriteBoth(report, ":");
            WriteBoth(report, line);
        }
        WriteBoth(report, "\n");
    }
    // The innermost frame is read again because the loop has overwritten frame with later ones.
    CrashStackFrame head{};
    if (reader(nullptr, &head) && head.name) {
        WriteBoth(report, "Failing function is\n");
        WriteAll(STDOUT_FILENO, head.name, TextLength(head.name, kMaxNameShown));
        WriteAll(report, head.name, TextLength(head.name, kMaxNameShown));
        WriteBoth(report, "\n");
    }
}

// Copies the map through a stack buffer, as nothing may be allocated here. If it cannot be opened,
// the report simply goes without it.
void CopyMemoryMap(int report) {
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    Write(report, "Memory map:\n");
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(maps, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        WriteAll(report, chunk, static_cast<size_t>(n));
    }
    ::close(maps);
}

// Output goes straight to the descriptors without buffering, so if reading the script frames
// faults again, the lines written before that are kept.
void OnFatalSignal(int signal, siginfo_t* info, void* /*context*/) {
    // A second thread that faults meanwhile waits: the first one ends the process.
    if (__atomic_exchange_n(&g_Entered, 1, __ATOMIC_SEQ_CST) != 0) {
        for (;;) ::pause();
    }

    // The heading reaches standard output before any file is touched; -1 leaves the report out,
    // which gets its own copy once opened.
    WriteBoth(-1, "\nException detected during headless!\nTWC stack frame is!\n");

    int report = -1;
    // This is the error shown when no path was built and open is therefore not tried.
    int openError = ENAMETOOLONG;
    if (g_ReportPath[0] != '\0') {
        ::mkdir(g_Folder, 0777); // one level; it may exist already
        // O_EXCL makes the open fail rather than overwrite a file that already has this name.
        report = ::open(g_ReportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        openError = errno;
    }
    Write(report, "\nException detected during headless!\nTWC stack frame is!\n");
    WriteCallStack(report);

    Write(STDOUT_FILENO, "CreateMiniDump called...\nminidump - ");
    Write(STDOUT_FILENO, g_Uuid);
    Write(STDOUT_FILENO, "\n");

    char code[20];
    char address[20];
    FormatHex(static_cast<uint32_t>(signal), 8, code);
    FormatHex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 1, address);
    Write(report, "Exception happened code=");
    Write(report, code);
    Write(report, " address=0x");
    Write(report, address);
    Write(report, "\n");
    if (g_FullReport) CopyMemoryMap(report);

    if (report >= 0) {
        ::close(report);
        Write(STDOUT_FILENO, "Minidump created.\nMinidump filepath is ");
        Write(STDOUT_FILENO, g_ReportPath);
        Write(STDOUT_FILENO, ".\n");
    } else {
        char error[24];
        FormatDecimal(openError, error);
        Write(STDOUT_FILENO, "CreateFile ");
        Write(STDOUT_FILENO, g_ReportPath);
        Write(STDOUT_FILENO, " failed. Error: ");
        Write(STDOUT_FILENO, error);
        Write(STDOUT_FILENO, " \n");
    }

    Write(STDOUT_FILENO, "Exception happened code=");
    Write(STDOUT_FILENO, code);
    Write(STDOUT_FILENO, " address=0x");
    Write(STDOUT_FILENO, address);
    Write(STDOUT_FILENO, "\n");
    ::_exit(1);
}

// ---------------------------------------------------------------------------------------------------
// Install time

bool IsUuidText(const char* text) {
    // A zero byte matches neither a dash nor a hex digit, so a shorter text is refused at its end
    // and nothing past it is read.
    for (int i = 0; i < 36; ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// A random (version 4) UUID as text: the kernel's source when it can be read, else made from getrandom.
void MakeUuid(char* out) {
    const int fd = ::open("/proc/sys/kernel/random/uuid", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[37] = {};
        const ssize_t n = ::read(fd, text, 36);
        ::close(fd);
        if (n == 36 && IsUuidText(text)) {
            std::memcpy(out, text, 37);
            return;
        }
    }
    uint8_t bytes[16] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No randomness to be had: the process id and the clock still keep names apart.
        const uint64_t mix = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&bytes));
        std::memcpy(bytes, &mix, sizeof mix);
    }
    // Sets the version and variant bits of a version 4 UUID: the third group starts with 4, the
    // fourth with 8, 9, a or b. The other bits stay as drawn.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    int k = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out[k++] = '-';
        out[k++] = "0123456789abcdef"[bytes[i] >> 4];
        out[k++] = "0123456789abcdef"[bytes[i] & 0xF];
    }
    out[k] = '\0';
}

} // namespace

bool Crash_InstallHandlersIn(const char* folder, bool fullReport) {
    if (folder == nullptr) folder = "";
    MakeUuid(g_Uuid);
    g_FullReport = fullReport;

    const size_t folderLength = std::strlen(folder);
    const bool separator = folderLength > 0 && folder[folderLength - 1] != '/';
    // The 4 is for ".txt" and the 1 for the terminating zero: "/tmp" needs 4 + 1 + 36 + 4 + 1 = 46
    // bytes. With an empty folder or too long a path both buffers are emptied, which tells the
    // handler to open no report.
    const size_t needed = folderLength + (separator ? 1 : 0) + std::strlen(g_Uuid) + 4 + 1;
    if (folderLength > 0 && needed <= kPathSize) {
        std::memcpy(g_Folder, folder, folderLength + 1);
        std::memcpy(g_ReportPath, folder, folderLength);
        size_t k = folderLength;
        if (separator) g_ReportPath[k++] = '/';
        std::memcpy(g_ReportPath + k, g_Uuid, std::strlen(g_Uuid));
        k += std::strlen(g_Uuid);
        std::memcpy(g_ReportPath + k, ".txt", 5);
    } else {
        g_Folder[0] = '\0';
        g_ReportPath[0] = '\0';
    }

    stack_t stack{};
    stack.ss_sp = g_AltStack;
    stack.ss_size = sizeof g_AltStack;
    stack.ss_flags = 0;
    // The alternate stack has to be in place before handlers that ask for it with SA_ONSTACK; if
    // it cannot be set, no handler is installed by this call.
    if (::sigaltstack(&stack, nullptr) != 0) return false;

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    // Blocks the other signals while the handler runs, so that no other signal handler interrupts
    // the report on this thread.
    sigfillset(&action.sa_mask);
    bool ok = true;
    // One signal that cannot be set does not keep the remaining ones from being tried; the result
    // only records that something failed.
    for (int signal : kCaughtSignals) {
        if (::sigaction(signal, &action, nullptr) != 0) ok = false;
    }
    return ok;
}

const char* Crash_ReportPath() {
    return g_ReportPath;
}

void Crash_SetScriptStackReader(CrashStackReader reader) {
    g_StackReader = reader;
}
