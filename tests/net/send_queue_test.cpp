// The send queue over a socket pair whose reader takes a little at a time: bytes appended in any pieces
// come out whole and in order, the blocks the queue holds stay about the bytes that wait whatever the
// pieces and however far the reader has got, and the process's total follows the queue to its end
// (a reader that went away empties it).
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/net/send_queue.h"

namespace {

struct Row {
    const char* name;
    std::vector<size_t> appends; // the pieces, a flush and a read after each
    size_t readEach;             // what the reader takes after each piece
};

TEST(SendQueueBlocks, TheBlocksFollowWhatWaitsAndTheBytesComeOutInOrder) {
    std::vector<size_t> small(3000, 7);
    std::vector<size_t> mixed;
    for (int i = 0; i < 40; ++i) mixed.insert(mixed.end(), {size_t{1}, size_t{70000}, size_t{4095}, size_t{65536}});
    const Row rows[] = {
        {"one large piece", {16 << 20}, 0},
        {"small pieces, the reader behind", small, 5},
        {"pieces of every size", mixed, 50000},
        {"a large piece, then small ones", {5 << 20, 1, 3, 70000, 1, 2}, 100000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        // A small system buffer: what the reader has not taken soon waits in the queue.
        const int buffer = 4096;
        setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        const int64_t totalBefore = SendQueue_TotalBytes();
        std::vector<uint8_t> expected;
        std::vector<uint8_t> read;
        const auto take = [&](size_t most) {
            std::vector<uint8_t> chunk(65536);
            while (most > 0) {
                const ssize_t n = ::recv(ends[1], chunk.data(), std::min(most, chunk.size()), MSG_DONTWAIT);
                if (n <= 0) return;
                read.insert(read.end(), chunk.begin(), chunk.begin() + n);
                most -= static_cast<size_t>(n);
            }
        };
        {
            SendQueue queue;
            const auto check = [&] {
                EXPECT_LE(queue.HeldCapacity(), queue.Size() + 2 * kSendBlockBytes);
                EXPECT_EQ(SendQueue_TotalBytes() - totalBefore, static_cast<int64_t>(queue.Size()));
            };
            for (size_t piece : row.appends) {
                std::vector<uint8_t> bytes(piece);
                for (size_t i = 0; i < piece; ++i) bytes[i] = static_cast<uint8_t>(expected.size() + i + (i >> 8));
                queue.Append(bytes.data(), bytes.size());
                expected.insert(expected.end(), bytes.begin(), bytes.end());
                check();
                ASSERT_TRUE(queue.Flush(ends[0]));
                check();
                take(row.readEach);
            }
            // The reader takes the rest.
            while (!queue.Empty()) {
                take(SIZE_MAX);
                ASSERT_TRUE(queue.Flush(ends[0]));
                check();
            }
            take(SIZE_MAX);
            EXPECT_EQ(queue.HeldCapacity(), 0u);
            // The reader goes away while bytes wait: the queue lets go of them.
            const uint8_t more[3] = {1, 2, 3};
            queue.Append(more, sizeof more);
            ::close(ends[1]);
            EXPECT_FALSE(queue.Flush(ends[0]));
            EXPECT_TRUE(queue.Empty());
            EXPECT_EQ(SendQueue_TotalBytes(), totalBefore);
            // Bytes that still wait when the queue goes leave the total with it.
            queue.Append(more, sizeof more);
        }
        EXPECT_EQ(SendQueue_TotalBytes(), totalBefore);
        ::close(ends[0]);
        EXPECT_TRUE(read == expected) << "read " << read.size() << " of " << expected.size();
    }
}

} // namespace
