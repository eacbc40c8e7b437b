/*
 * Keeps rectangles with opaque pointers in a height-balanced tree and finds those that meet a
 * rectangle or a line. An insert descends to a node of the wanted level and may split full nodes
 * on the way back up, adding a new root when the old one splits. A removal takes underfull nodes
 * out whole and inserts their branches again at their old level. Searches skip a branch whose
 * stored rectangle is missed, so that rectangle must contain everything below it after each
 * change.
 */
#include "engine/world/rtree.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "engine/base/memory_manager.h"

namespace {

// In 64 bits: an instance far out (or at no number at all) has bounds across the whole int range.
float Area(const RTreeRect& r) {
    return static_cast<float>(int64_t{r.maxX} - r.minX) * static_cast<float>(int64_t{r.maxY} - r.minY);
}

RTreeRect Combine(const RTreeRect& a, const RTreeRect& b) {
    return RTreeRect{std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
                     std::max(a.maxY, b.maxY)};
}

bool Overlap(const RTreeRect& a, const RTreeRect& b) {
    return a.maxX >= b.minX && b.maxX >= a.minX && a.maxY >= b.minY && b.maxY >= a.minY;
}

// Whether the rectangle round the line (x1 <= x2) meets the rectangle, the far edges one pixel out.
bool LineBoundsOverlap(const RTreeRect& r, float x1, float y1, float x2, float y2) {
    const float minX = static_cast<float>(r.minX), maxX = static_cast<float>(r.maxX);
    const float minY = static_cast<float>(r.minY), maxY = static_cast<float>(r.maxY);
    // Needs x1 <= x2, while the y values may come in either order. With maxX = 9 a line starting
    // at x = 9 still meets the rectangle and one starting at 10 does not.
    return !(x1 >= maxX + 1 || x2 < minX || std::min(y1, y2) >= maxY + 1 || minY > std::max(y1, y2));
}

// Whether the line (x1 <= x2) may cross a leaf's rectangle: its rectangle meets the leaf's and, clipped
// to the leaf's columns (the end to the rectangle's max x), it does not pass wholly above or below.
// This clipped test is not kept by a cover (a line may pass beside a node's cover at its clipped ends
// and still cross a child), so inner nodes are tested by the line's rectangle alone.
bool LineMayCross(const RTreeRect& r, float x1, float y1, float x2, float y2) {
    if (!LineBoundsOverlap(r, x1, y1, x2, y2)) return false;
    const float minX = static_cast<float>(r.minX), maxX = static_cast<float>(r.maxX);
    const float minY = static_cast<float>(r.minY), maxY = static_cast<float>(r.maxY);
    // The y of the line at the left edge. The added ones keep the divisor at 1 or more, even for a
    // vertical line. For a line from (0, 0) to (9, 9) and minX = 5 this gives 0 + 10 / 10 * 5 = 5.
    const float ys = x1 < minX ? y1 + (y2 - y1 + 1) / (x2 - x1 + 1) * (minX - x1) : y1;
    // The same at the right edge, measured back from the line's end with the slope taken from the
    // clipped start: with maxX = 7 the example gives 9 + 5 / 5 * (7 - 9) = 7.
    const float ye = x2 > maxX ? y2 + (y2 - ys + 1) / (x2 - std::max(x1, minX) + 1) * (maxX - x2) : y2;
    if (ys < minY && ye < minY) return false;
    if (ys >= maxY + 1 && ye >= maxY + 1) return false;
    return true;
}

constexpr int kAllEntries = RTree::kMaxBranches + 1;

} // namespace

// At least one node per block, or AllocNode would find the free list still empty after adding a
// block. The tree starts as an empty leaf, and m_root is not null from here on.
RTree::RTree(int32_t nodesPerBlock) : m_nodesPerBlock(std::max(1, nodesPerBlock)) {
    m_root = AllocNode();
    m_root->level = 0;
}

RTree::~RTree() {
    for (Node* block : m_blocks) MemoryManager_Free(block);
}

RTree::Node* RTree::AllocNode() {
    if (!m_free) {
        auto* block = static_cast<Node*>(
            MemoryManager_Alloc(sizeof(Node) * static_cast<size_t>(m_nodesPerBlock), __FILE__, __LINE__, false));
        if (!block) throw std::bad_alloc();
        m_blocks.push_back(block);
        for (int32_t k = m_nodesPerBlock - 1; k >= 0; --k) {
            Node* node = new (&block[k]) Node();
            node->branch[0].data = m_free;
            m_free = node;
        }
    }
    Node* node = m_free;
    // The link to the next free node sits in branch[0].data and must be read before the node is
    // reset.
    m_free = static_cast<Node*>(node->branch[0].data);
    *node = Node();
    return node;
}

// Overwrites branch[0].data with the free-list link, so callers first read whatever they still
// need from the node.
void RTree::FreeNode(Node* node) {
    node->count = 0;
    node->level = -1;
    node->branch[0].data = m_free;
    m_free = node;
}

RTreeRect RTree::NodeCover(const Node* node) {
    // Starts from the first branch and not from an empty rectangle, which would pull the origin
    // in: {5, 5, 8, 8} alone must not become {0, 0, 8, 8}.
    RTreeRect cover = node->count > 0 ? node->branch[0].rect : RTreeRect{};
    for (int k = 1; k < node->count; ++k) cover = Combine(cover, node->branch[k].rect);
    return cover;
}

int32_t RTree::RootLevel() const { return m_root->level; }
RTreeRect RTree::RootCover() const { return NodeCover(m_root); }
bool RTree::Empty() const { return m_root->count == 0; }

// ---- Insert ------------------------------------------------------------------------------------------

void RTree::Insert(const RTreeRect& rect, void* leaf) { InsertAtLevel(Branch{rect, leaf}, 0); }

// Level 0 places a leaf; Remove passes higher levels to hang a whole subtree back at its old
// height. The tree grows here, above the old root, which keeps all leaves at one depth.
void RTree::InsertAtLevel(const Branch& b, int32_t level) {
    Node* newNode = nullptr;
    if (!InsertRecursive(b, m_root, &newNode, level)) return;
    Node* root = AllocNode();
    root->level = m_root->level + 1;
    root->branch[0] = Branch{NodeCover(m_root), m_root};
    root->branch[1] = Branch{NodeCover(newNode), newNode};
    root->count = 2;
    m_root = root;
}

// Returns true when this node split, with the new sibling in *newNode for the caller to link; on
// false *newNode is untouched.
bool RTree::InsertRecursive(const Branch& b, Node* node, Node** newNode, int32_t level) {
    if (node->level == level) return AddBranch(b, node, newNode);
    assert(node->level > level && node->count > 0);
    // The branch needing the least enlargement; ties to the smaller area, then the first.
    int pick = 0;
    float bestGrowth = 0, bestArea = 0;
    for (int k = 0; k < node->count; ++k) {
        const float area = Area(node->branch[k].rect);
        // For a new {0, 0, 4, 4}, a branch {0, 0, 2, 2} grows by 16 - 4 = 12 and a branch {0, 0,
        // 10, 10} by 0, so the second is taken.
        const float growth = Area(Combine(b.rect, node->branch[k].rect)) - area;
        if (k == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
            pick = k;
            bestGrowth = growth;
            bestArea = area;
        }
    }
    Node* child = static_cast<Node*>(node->branch[pick].data);
    Node* split = nullptr;
    if (!InsertRecursive(b, child, &split, level)) {
        node->branch[pick].rect = Combine(b.rect, node->branch[pick].rect);
        return false;
    }
    // A split moved some of the child's branches away, so its cover is computed afresh and may
    // shrink; without a split, widening was enough.
    node->branch[pick].rect = NodeCover(child);
    return AddBranch(Branch{NodeCover(split), split}, node, newNode);
}

bool RTree::AddBranch(const Branch& b, Node* node, Node** newNode) {
    if (node->count < kMaxBranches) {
        node->branch[node->count++] = b;
        return false;
    }
    SplitNode(node, b, newNode);
    return true;
}

// The quadratic split of a full node and one more branch into the node (group 0) and a new node of
// the same level (group 1).
void RTree::SplitNode(Node* node, const Branch& b, Node** newNode) {
    Branch all[kAllEntries];
    for (int k = 0; k < kMaxBranches; ++k) all[k] = node->branch[k];
    all[kMaxBranches] = b;
    RTreeRect cover = all[0].rect;
    for (int k = 1; k < kAllEntries; ++k) cover = Combine(cover, all[k].rect);

    int group[kAllEntries];
    float area[kAllEntries];
    int count[2] = {0, 0};
    RTreeRect groupCover[2];
    float groupArea[2] = {0, 0};
    std::fill(group, group + kAllEntries, -1);
    const auto classify = [&](int i, int g) {
        group[i] = g;
        groupCover[g] = count[g] == 0 ? all[i].rect : Combine(all[i].rect, groupCover[g]);
        groupArea[g] = Area(groupCover[g]);
        ++count[g];
    };

    // Seeds: the pair wasting the most area together (the first pair on ties).
    for (int k = 0; k < kAllEntries; ++k) area[k] = Area(all[k].rect);
    // Waste can be negative: two equal rectangles of area 4 waste 4 - 4 - 4 = -4. Should no pair
    // beat this start value after float rounding, the preset seeds still name two different
    // entries.
    float worst = -Area(cover) - 1;
    int seed0 = 0, seed1 = 1;
    for (int i = 0; i < kAllEntries - 1; ++i) {
        for (int j = i + 1; j < kAllEntries; ++j) {
            const float waste = Area(Combine(all[i].rect, all[j].rect)) - area[i] - area[j];
            if (waste > worst) {
                worst = waste;
                seed0 = i;
                seed1 = j;
            }
        }
    }
    classify(seed0, 0);
    classify(seed1, 1);

    // Five: a group this large takes no more, so the other gets at least kMinBranches of the
    // seven.
    constexpr int kGroupLimit = kAllEntries - kMinBranches;
    while (count[0] + count[1] < kAllEntries && count[0] < kGroupLimit && count[1] < kGroupLimit) {
        float biggest = -1;
        int chosen = -1, better = 0;
        for (int i = 0; i < kAllEntries; ++i) {
            if (group[i] >= 0) continue;
            const float growth0 = Area(Combine(all[i].rect, groupCover[0])) - groupArea[0];
            const float growth1 = Area(Combine(all[i].rect, groupCover[1])) - groupArea[1];
            // Each round places the entry with the strongest preference. With growths of 10 and 30
            // the difference is 20 in favour of group 0; on equal differences an entry that goes
            // to the smaller group wins.
            float diff = growth1 - growth0;
            int g = 0;
            if (diff < 0) {
                g = 1;
                diff = -diff;
            }
            if (diff > biggest) {
                biggest = diff;
                chosen = i;
                better = g;
            } else if (diff == biggest && count[g] < count[better]) {
                chosen = i;
                better = g;
            }
        }
        classify(chosen, better);
    }
    if (count[0] + count[1] < kAllEntries) {
        const int rest = count[0] >= kGroupLimit ? 1 : 0;
        for (int i = 0; i < kAllEntries; ++i)
            if (group[i] < 0) classify(i, rest);
    }

    const int32_t level = node->level;
    node->count = 0;
    Node* other = AllocNode();
    other->level = level;
    for (int i = 0; i < kAllEntries; ++i) {
        Node* target = group[i] == 0 ? node : other;
        target->branch[target->count++] = all[i];
    }
    *newNode = other;
}

// ---- Remove ------------------------------------------------------------------------------------------

bool RTree::Remove(const RTreeRect& rect, void* leaf) {
    // Underfull nodes are only collected during the descent, since inserting at once could split
    // or refill nodes the recursion still holds.
    std::vector<Node*> reinsert;
    if (RemoveRecursive(rect, leaf, m_root, &reinsert)) return true;
    for (Node* kept : reinsert) {
        // The branches go back at the level of the node they came from: pointers of a leaf node at
        // 0, children of a level 1 node at 1. The node is freed after the loop because
        // InsertAtLevel reads its branches by reference.
        for (int k = 0; k < kept->count; ++k) InsertAtLevel(kept->branch[k], kept->level);
        FreeNode(kept);
    }
    if (m_root->count == 1 && m_root->level > 0) {
        Node* child = static_cast<Node*>(m_root->branch[0].data);
        FreeNode(m_root);
        m_root = child;
    }
    return false;
}

// True when the leaf was not found below the node.
bool RTree::RemoveRecursive(const RTreeRect& rect, void* leaf, Node* node, std::vector<Node*>* reinsert) {
    if (node->level > 0) {
        for (int k = 0; k < node->count; ++k) {
            if (!Overlap(rect, node->branch[k].rect)) continue;
            Node* child = static_cast<Node*>(node->branch[k].data);
            // Covers may overlap, so a miss in one child sends the search on to the next.
            if (RemoveRecursive(rect, leaf, child, reinsert)) continue;
            if (child->count >= kMinBranches) {
                node->branch[k].rect = NodeCover(child);
            } else {
                reinsert->push_back(child);
                node->branch[k] = node->branch[--node->count];
            }
            return false;
        }
        return true;
    }
    for (int k = 0; k < node->count; ++k) {
        // Only the pointer is compared; the given rectangle just steers the descent and must
        // overlap the one used at insertion to be sure of arriving here. Of equal pointers one is
        // removed per call.
        if (node->branch[k].data == leaf) {
            node->branch[k] = node->branch[--node->count];
            return false;
        }
    }
    return true;
}

// ---- Search ------------------------------------------------------------------------------------------

int32_t RTree::Search(const RTreeRect& rect, Visitor visitor, void* context) const {
    int32_t hits = 0;
    SearchRecursive(m_root, rect, visitor, context, &hits);
    return hits;
}

bool RTree::SearchRecursive(const Node* node, const RTreeRect& rect, Visitor visitor, void* context,
                            int32_t* hits) const {
    for (int k = 0; k < node->count; ++k) {
        if (!Overlap(rect, node->branch[k].rect)) continue;
        if (node->level > 0) {
            if (!SearchRecursive(static_cast<const Node*>(node->branch[k].data), rect, visitor, context, hits))
                return false;
        } else {
            // Counted before the call, so the leaf whose visitor stops the search is included.
            ++*hits;
            if (!visitor(node->branch[k].data, context)) return false;
        }
    }
    return true;
}

int32_t RTree::SearchLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visitor visitor, void* context) const {
    // The line tests need x1 <= x2; both ends are swapped whole, so the line stays the same.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int32_t hits = 0;
    SearchLineRecursive(m_root, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                        static_cast<float>(y2), visitor, context, &hits);
    return hits;
}

bool RTree::SearchLineRecursive(const Node* node, float x1, float y1, float x2, float y2, Visitor visitor,
                                void* context, int32_t* hits) const {
    for (int k = 0; k < node->count; ++k) {
        if (node->level > 0) {
            if (!LineBoundsOverlap(node->branch[k].rect, x1, y1, x2, y2)) continue;
            if (!SearchLineRecursive(static_cast<const Node*>(node->branch[k].data), x1, y1, x2, y2, visitor,
                                     context, hits))
                return false;
        } else if (LineMayCross(node->branch[k].rect, x1, y1, x2, y2)) {
            ++*hits;
            if (!visitor(node->branch[k].data, context)) return false;
        }
    }
    return true;
}
