#include "engine/platform/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

constexpr size_t kCaptureLimit = 64 * 1024;

SpawnHook g_Hook = nullptr;
HelperRefusal g_Refusal = nullptr;

// The real path of an executable plain file there; empty when there is none or it is refused.
std::string Usable(const std::string& candidate) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(candidate.c_str(), X_OK) != 0)
        return std::string();
    char real[PATH_MAX];
    if (::realpath(candidate.c_str(), real) == nullptr) return std::string();
    if (g_Refusal != nullptr && g_Refusal(real)) return std::string();
    return real;
}

std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program with its standard output on a new pipe and gives the pipe's reading end (read
// without blocking when asked; the program's end always blocks as any pipe does). Standard input is
// the caller's, or /dev/null.
bool SpawnWithOutputPipe(const std::vector<std::string>& argv, bool nullInput, bool nonBlocking, pid_t* pid,
                         int* readFd) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    if (nonBlocking && ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK) != 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (nullInput) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> pointers = ArgumentPointers(argv);
    const std::string program = Platform_FindHelper(argv[0]);
    const int spawned =
        program.empty() ? ENOENT
                        : ::posix_spawn(pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    *readFd = pipeFds[0];
    return true;
}

// Keeps at most kCaptureLimit bytes; reading goes on past the limit so that the program never blocks
// on a full pipe.
void AppendCapped(std::string& text, const char* chunk, ssize_t n) {
    if (text.size() < kCaptureLimit) text.append(chunk, std::min(static_cast<size_t>(n), kCaptureLimit - text.size()));
}

} // namespace

void Platform_SetSpawnHook(SpawnHook hook) {
    g_Hook = hook;
}

HelperRefusal Platform_SetHelperRefusal(HelperRefusal refusal) {
    const HelperRefusal previous = g_Refusal;
    g_Refusal = refusal;
    return previous;
}

std::string Platform_FindHelper(const std::string& name) {
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) return name[0] == '/' ? Usable(name) : std::string();
    // The system's default search path when PATH is unset, as the exec functions take it.
    const char* path = std::getenv("PATH");
    const std::string entries = path != nullptr ? path : "/bin:/usr/bin";
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        // An empty or relative entry names a folder by the current directory (the game's own when it
        // was started there): only absolute entries are searched.
        if (end > start && entries[start] == '/') {
            const std::string found = Usable(entries.substr(start, end - start) + "/" + name);
            if (!found.empty()) return found;
        }
        start = end + 1;
    }
    return std::string();
}

bool Platform_SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    if (g_Hook) return g_Hook(argv, false, nullptr, nullptr);
    std::vector<char*> pointers = ArgumentPointers(argv);
    const std::string program = Platform_FindHelper(argv[0]);
    pid_t pid = 0;
    if (program.empty() ||
        ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, pointers.data(), environ) != 0)
        return false;
    // The program may run as long as it likes (a browser started in the foreground); a helper thread
    // waits for it so that it never lingers as a zombie.
    std::thread([pid] { WaitFor(pid); }).detach();
    return true;
}

bool Platform_SpawnAndCapture(const std::vector<std::string>& argv, std::string* output, int* exitStatus) {
    if (argv.empty() || argv[0].empty()) return false;
    if (g_Hook) return g_Hook(argv, true, output, exitStatus);

    pid_t pid = 0;
    int fd = -1;
    if (!SpawnWithOutputPipe(argv, false, false, &pid, &fd)) return false;
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        AppendCapped(text, chunk, n);
    }
    ::close(fd);
    const int status = WaitFor(pid);
    if (output) *output = std::move(text);
    if (exitStatus) *exitStatus = status;
    return true;
}

// ---- A program polled from the frame loop ------------------------------------------------------------

bool SpawnedProgram::Start(const std::vector<std::string>& argv) {
    Stop();
    m_output.clear();
    m_status = -1;
    if (argv.empty() || argv[0].empty()) return false;
    if (g_Hook) return g_Hook(argv, true, &m_output, &m_status);
    pid_t pid = 0;
    int fd = -1;
    if (!SpawnWithOutputPipe(argv, true, true, &pid, &fd)) return false;
    m_pid = pid;
    m_fd = fd;
    return true;
}

void SpawnedProgram::Drain() {
    if (m_fd < 0) return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The end of its output (or nothing more for now).
            if (n == 0) {
                ::close(m_fd);
                m_fd = -1;
            }
            return;
        }
        AppendCapped(m_output, chunk, n);
    }
}

bool SpawnedProgram::Poll() {
    if (m_pid <= 0) return true;
    Drain();
    int status = 0;
    pid_t ended;
    do {
        ended = ::waitpid(m_pid, &status, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    if (ended == 0) return false;
    // Ended (or lost to someone else's wait): what it left in the pipe is the rest of its output.
    Drain();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_pid = -1;
    m_status = ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

void SpawnedProgram::Stop() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    WaitFor(m_pid);
    m_pid = -1;
}
