#!/usr/bin/env bash
# Installs what the build needs, checks that the areas include one another only downward
# (scripts/check_layers.py), configures the normal build and checks that everything it found and
# everything the tests use comes from the packages scripts/install-deps.sh installs
# (scripts/check_deps.py), then builds and runs every test twice: in the normal optimised
# configuration (followed by the game started by its README command in a window on a virtual display)
# and in the AddressSanitizer + UndefinedBehaviorSanitizer configuration; then a short
# fuzzing run of every reader of outside input and of the built-ins; then the tests that run threads
# (collector thread, threads, mutexes, memory manager, audio devices, Ogg workers, HTTP requests and
# network peers) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The areas' order: no include points upward and no files of two areas include each other round a loop.
python3 scripts/check_layers.py
python3 scripts/check_layers_test.py

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/dorevu-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# Tests that failed in the parallel run and passed when run again alone; printed at the end.
rerun_notes=()

# Runs a build's tests in parallel. Tests that fail are run once more, one at a time, with their output:
# a test that fails again fails the run (its output is then the last thing printed); one that passes
# alone is named at the end of the run, with its first failure's output kept in its Testing log.
run_tests() {
  local dir=$1; shift
  if ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"; then return 0; fi
  local failed
  failed=$(sed 's/^[0-9]*://' "$dir/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
  echo "=== Failed in the parallel run, running again one at a time: $failed"
  cp "$dir/Testing/Temporary/LastTest.log" "$dir/Testing/Temporary/FirstFailure.log"
  ctest --test-dir "$dir" --rerun-failed --output-on-failure -j 1
  rerun_notes+=("$dir: $failed(first output in $dir/Testing/Temporary/FirstFailure.log)")
}

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  run_tests "$dir"
}

# Everything the configure step finds (libraries, headers, CMake package files, programs) and what the
# tests use besides comes from the packages scripts/install-deps.sh installs or from their dependencies,
# so that a fresh machine has it too.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
python3 scripts/check_deps.py build/release
python3 scripts/check_deps_test.py

build_and_test build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The README's game command, in a window on a virtual X display, closed as a player closes it.
bash tests/scripts/run_game_window.sh
build_and_test build/asan -DCMAKE_BUILD_TYPE=Debug -DDOREVU_SANITIZE=ON -DDOREVU_BUILD_BENCH=OFF

# Fuzzing: every libFuzzer program of tests/fuzz (readers of outside input: the containers' text
# form, game data, INI files, buffers, saved games, program text...) and every built-in called by index, under
# clang with AddressSanitizer and UndefinedBehaviorSanitizer, each briefly from its seed corpus. Only
# the fuzz programs, the engine and the game library build.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOREVU_FUZZ=ON \
  -DDOREVU_BUILD_TESTS=OFF -DDOREVU_BUILD_BENCH=OFF
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"

# ThreadSanitizer: only the test programs that hold the thread tests, and only those tests (the HTTP
# requests run on their own threads; the network tests with peers or loggers on threads of their own;
# the debugger client of the answer-cap tests talks from a thread of its own).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOREVU_TSAN=ON -DDOREVU_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target test_base test_core test_world test_audio test_library test_net test_debug
TSAN_OPTIONS=allocator_may_return_null=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" \
  -R '^(GCThreadTest|CollectorThreadFrames|ThreadTest|ThreadPriorityTest|MutexTest|MutexLazyInitTest|Construction/MutexTest|BiasedMutexTest|BiasedMutexTest/BiasedMutexHolderTest|MemoryManagerTest|MixerThreadTest|Devices/AudioThreadsTest|CaptureThreadTest|AudioGroupLoadTest|VoiceThreadsTest|AudioRecordingTest|HttpRequestTest|HttpSpriteTest|FileRaceTest|NeverReadingPeer|HandshakePieces|DebuggerLog|DebuggerAnswerCap)\.'

if ((${#rerun_notes[@]})); then
  echo "=== Tests that failed in a parallel run and passed when run again alone:"
  printf '  %s\n' "${rerun_notes[@]}"
fi
