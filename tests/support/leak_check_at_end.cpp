// Every test program runs the leak check when its tests have ended, before the program exits.
//
// Left to the exit handlers, the check runs while the GL driver's libraries are stopping their worker
// threads and tearing down those threads' storage; the leak checker's tracer, which stops and reads
// every thread, has been seen to crash on a thread in that state (the test itself had passed). When the
// tests have ended, the driver's threads are idle. Leaks are reported just the same: the check fails
// the program with the checker's report, and the check at exit does not run a second time.
#include <gtest/gtest.h>

#include "tests/support/sanitizer.h"

#if defined(DOREVU_TEST_ASAN)
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtEnd : public ::testing::Environment {
  public:
    void TearDown() override { __lsan_do_leak_check(); }
};

[[maybe_unused]] ::testing::Environment* const s_leakCheck =
    ::testing::AddGlobalTestEnvironment(new LeakCheckAtEnd);

} // namespace
#endif
