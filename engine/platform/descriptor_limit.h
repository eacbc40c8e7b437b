// The process's file descriptors: every open file, pipe and socket takes one, up to the soft limit
// (RLIMIT_NOFILE). The usual desktop soft limit is 1,024 while the hard limit is far higher, so
// start-up raises the soft limit towards the hard one; code that lets peers take descriptors (a
// server's clients) asks how many are still free and keeps a reserve for the rest of the program.
#pragma once

#include <cstdint>

// The soft limit start-up raises to, at most (the hard limit when that is lower): far more than the
// network's 1,024 sockets, files and pipes together, and small enough that a program that walks every
// descriptor number up to the limit stays quick.
inline constexpr int64_t kDescriptorSoftTarget = 65536;

// Raises the soft limit to the hard limit, or kDescriptorSoftTarget when the hard limit is higher; a
// soft limit already above that stays. Returns the soft limit in force afterwards (-1 when it cannot
// be read).
int64_t Descriptors_RaiseLimit();
// The descriptors the process may still open: the soft limit less those open now. A large number when
// the limit is unlimited.
int64_t Descriptors_Free();
