// The R-tree against a plain list: random inserts, removals, moves and searches (rectangle, point and
// line) must find exactly what a scan of the list finds, whatever shape the splits and the
// reinsertions of underfull nodes give the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "engine/world/rtree.h"

namespace {

bool Overlap(const RTreeRect& a, const RTreeRect& b) {
    return a.maxX >= b.minX && b.maxX >= a.minX && a.maxY >= b.minY && b.maxY >= a.minY;
}

// The line test the tree applies, on a leaf's rectangle alone (x1 <= x2).
bool LineMayCross(const RTreeRect& r, float x1, float y1, float x2, float y2) {
    const float minX = static_cast<float>(r.minX), maxX = static_cast<float>(r.maxX);
    const float minY = static_cast<float>(r.minY), maxY = static_cast<float>(r.maxY);
    if (x1 >= maxX + 1 || x2 < minX || std::min(y1, y2) >= maxY + 1 || minY > std::max(y1, y2)) return false;
    const float ys = x1 < minX ? y1 + (y2 - y1 + 1) / (x2 - x1 + 1) * (minX - x1) : y1;
    const float ye = x2 > maxX ? y2 + (y2 - ys + 1) / (x2 - std::max(x1, minX) + 1) * (maxX - x2) : y2;
    return !(ys < minY && ye < minY) && !(ys >= maxY + 1 && ye >= maxY + 1);
}

bool Collect(void* leaf, void* context) {
    static_cast<std::multiset<void*>*>(context)->insert(leaf);
    return true;
}

struct Entry {
    RTreeRect rect;
    bool in = false;
};

class RTreeProperty : public testing::TestWithParam<uint32_t> {};

TEST_P(RTreeProperty, AgreesWithAScanOfEveryEntry) {
    std::mt19937 random(GetParam());
    const auto between = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    const auto randomRect = [&] {
        const int32_t x = between(-300, 300), y = between(-300, 300);
        // Points and thin boxes as well as larger ones.
        return RTreeRect{x, y, x + between(0, 1) * between(0, 40), y + between(0, 1) * between(0, 40)};
    };
    constexpr int kEntries = 400;
    std::vector<Entry> entries(kEntries);
    int leafIds[kEntries];
    RTree tree(16); // small blocks: the pool grows and recycles often
    for (int step = 0; step < 6000; ++step) {
        const int which = between(0, kEntries - 1);
        Entry& e = entries[static_cast<size_t>(which)];
        const int action = between(0, 9);
        if (action < 4) { // insert, or move when already in
            const RTreeRect rect = randomRect();
            if (e.in) {
                ASSERT_FALSE(tree.Remove(e.rect, &leafIds[which])) << "step " << step;
            }
            tree.Insert(rect, &leafIds[which]);
            e = Entry{rect, true};
        } else if (action < 6) { // remove; a missing entry reports "not found"
            EXPECT_EQ(tree.Remove(e.rect, &leafIds[which]), !e.in) << "step " << step;
            e.in = false;
        } else { // searches
            std::multiset<void*> found, expected;
            const RTreeRect query = action == 6 ? randomRect() : RTreeRect{};
            if (action == 6) {
                tree.Search(query, Collect, &found);
                for (int k = 0; k < kEntries; ++k)
                    if (entries[k].in && Overlap(entries[k].rect, query)) expected.insert(&leafIds[k]);
            } else if (action == 7) {
                const int32_t px = between(-300, 340), py = between(-300, 340);
                tree.Search(RTreeRect{px, py, px, py}, Collect, &found);
                for (int k = 0; k < kEntries; ++k)
                    if (entries[k].in && Overlap(entries[k].rect, RTreeRect{px, py, px, py})) expected.insert(&leafIds[k]);
            } else {
                int32_t x1 = between(-320, 320), y1 = between(-320, 320);
                int32_t x2 = between(-320, 320), y2 = action == 8 ? y1 : between(-320, 320);
                tree.SearchLine(x1, y1, x2, y2, Collect, &found);
                if (x1 > x2) {
                    std::swap(x1, x2);
                    std::swap(y1, y2);
                }
                for (int k = 0; k < kEntries; ++k)
                    if (entries[k].in && LineMayCross(entries[k].rect, static_cast<float>(x1), static_cast<float>(y1),
                                                      static_cast<float>(x2), static_cast<float>(y2)))
                        expected.insert(&leafIds[k]);
            }
            ASSERT_EQ(found, expected) << "step " << step << " action " << action;
        }
    }
    // Emptied again, the tree finds nothing and its root is a leaf.
    for (int k = 0; k < kEntries; ++k)
        if (entries[k].in) {
            ASSERT_FALSE(tree.Remove(entries[k].rect, &leafIds[k]));
        }
    std::multiset<void*> found;
    tree.Search(RTreeRect{-1000, -1000, 1000, 1000}, Collect, &found);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(tree.RootLevel(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RTreeProperty, testing::Values(1u, 2u, 3u, 77u, 2024u));

// Removal finds an entry only through branches overlapping the rectangle given: a stale rectangle
// misses it (true: not found), the root's cover always finds it.
TEST(RTree, RemovalWithAStaleRectangleFallsBackToTheRootCover) {
    RTree tree;
    int leaves[40];
    for (int k = 0; k < 40; ++k) tree.Insert(RTreeRect{k * 10, 0, k * 10 + 5, 5}, &leaves[k]);
    EXPECT_GT(tree.RootLevel(), 0);
    EXPECT_TRUE(tree.Remove(RTreeRect{1000, 1000, 1001, 1001}, &leaves[7]));
    EXPECT_FALSE(tree.Remove(tree.RootCover(), &leaves[7]));
    EXPECT_TRUE(tree.Remove(tree.RootCover(), &leaves[7]));
}

// A visitor that answers false stops the search; the count includes the leaf that stopped it.
TEST(RTree, AVisitorStopsTheSearch) {
    RTree tree;
    int leaves[10];
    for (int k = 0; k < 10; ++k) tree.Insert(RTreeRect{0, 0, 10, 10}, &leaves[k]);
    int seen = 0;
    const int32_t hits = tree.Search(
        RTreeRect{5, 5, 5, 5}, [](void*, void* c) { return ++*static_cast<int*>(c) < 3; }, &seen);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(hits, 3);
}

} // namespace
