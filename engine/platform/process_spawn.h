// Starting helper programs (the browser opener, file-choice and input dialogs) with an argument vector: the
// program is looked up on PATH (Platform_FindHelper) and run directly, never through a shell, so no
// argument is ever read as a command.
//
// Tests install a hook that stands in for the system: while it is set, nothing is started and the
// hook's answers are used.
#pragma once

#include <string>
#include <vector>

// Starts argv[0] with the arguments and does not wait for it; a helper thread reaps it when it ends.
// True when the program was started.
bool Platform_SpawnDetached(const std::vector<std::string>& argv);

// Runs argv[0] with the arguments, waits for it and gives what it wrote to standard output (at most
// 64 KiB are kept) and its exit status (-1 when it ended by a signal). False when it could not be
// started; then the outputs are untouched.
bool Platform_SpawnAndCapture(const std::vector<std::string>& argv, std::string* output, int* exitStatus);

// A helper program that runs beside the game (a dialog left open while frames go on): started with its
// standard output on a pipe and its standard input on /dev/null, then polled without ever blocking.
// The object owns the program: destroying it, or Stop, ends a program still running (SIGKILL) and
// reaps it. With the test hook installed the hook answers at Start, as a waiting call, and the program
// counts as ended at once. Main thread only.
class SpawnedProgram {
public:
    SpawnedProgram() = default;
    ~SpawnedProgram() { Stop(); }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    // Starts argv[0] (looked up on PATH) with the arguments; false when it could not be started (a
    // program still running from an earlier Start is stopped first).
    bool Start(const std::vector<std::string>& argv);
    // Takes what the program wrote so far and, once it has ended, reaps it; true once it has ended
    // (then Output is complete and ExitStatus known). Never blocks.
    bool Poll();
    // Ends a running program now and forgets it.
    void Stop();
    bool Running() const { return m_pid > 0; }
    // What it wrote to standard output (at most 64 KiB are kept).
    const std::string& Output() const { return m_output; }
    // Its exit status; -1 when it ended by a signal.
    int ExitStatus() const { return m_status; }

private:
    void Drain();
    int m_pid = -1;
    int m_fd = -1;
    std::string m_output;
    int m_status = -1;
};

// A stand-in for the system: gets the argument vector and whether the caller waits; returns whether
// the program "started", and for a waiting call fills the output and exit status. Null removes it.
using SpawnHook = bool (*)(const std::vector<std::string>& argv, bool wait, std::string* output,
                           int* exitStatus);
void Platform_SetSpawnHook(SpawnHook hook);

// Where a helper program comes from: a name with a '/' is taken only when absolute; any other is looked
// up in the absolute entries of PATH in order ("/bin:/usr/bin" when PATH is unset), never in an empty
// or relative one, which would name a folder by the current directory. The first executable plain
// file found that is not refused is taken. Gives its real path (every link resolved), which is what
// is started; empty when there is none.
std::string Platform_FindHelper(const std::string& name);

// Decides from a real path whether a helper program found there is refused (the save area's rule:
// nothing a game brought or wrote runs as a helper, installed at start-up by
// engine/storage/save_area.cpp). Without one nothing is refused. Null removes it; the one it replaces
// is returned.
using HelperRefusal = bool (*)(const std::string& realPath);
HelperRefusal Platform_SetHelperRefusal(HelperRefusal refusal);
