// RTree: an R-tree over closed integer rectangles (Guttman's, with the quadratic split), at most 6
// and at least 2 branches per node. Leaves carry an opaque pointer (the collision tree's instances).
//
// Nodes come from a pool of blocks of a fixed node count; released nodes go on a free list that is
// used first; the whole pool is freed with the tree. Two rectangles overlap when a.maxX >= b.minX,
// b.maxX >= a.minX, a.maxY >= b.minY and b.maxY >= a.minY. Areas are (maxX - minX) x (maxY - minY)
// in float.
//
// The tree must not change while a search runs (visitors only look).
#pragma once

#include <cstdint>
#include <vector>

struct RTreeRect {
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool operator==(const RTreeRect&) const = default;
};

class RTree {
public:
    static constexpr int kMaxBranches = 6;
    static constexpr int kMinBranches = 2;

    // Visitors return false to stop the search.
    using Visitor = bool (*)(void* leaf, void* context);

    explicit RTree(int32_t nodesPerBlock = 1024);
    virtual ~RTree();
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const RTreeRect& rect, void* leaf);
    // Searches the branches overlapping `rect` for the leaf and removes it; true when it was NOT
    // found (nothing changed).
    bool Remove(const RTreeRect& rect, void* leaf);
    // Calls the visitor for every leaf whose rectangle overlaps `rect`, depth first in branch order;
    // the number of leaves visited.
    int32_t Search(const RTreeRect& rect, Visitor visitor, void* context) const;
    // Calls the visitor for every leaf the line from (x1, y1) to (x2, y2) may cross (in floats: the
    // line clipped to the leaf's columns passes neither wholly above nor wholly below it); the number
    // of leaves visited.
    int32_t SearchLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visitor visitor, void* context) const;

    // The root's level (0: the root is a leaf) and the cover of all its branches ({0, 0, 0, 0} empty).
    int32_t RootLevel() const;
    RTreeRect RootCover() const;
    bool Empty() const;

private:
    struct Node;
    struct Branch {
        RTreeRect rect;
        void* data = nullptr; // a child Node for internal nodes, the leaf's pointer at level 0
    };
    struct Node {
        int32_t count = 0;
        int32_t level = -1; // 0: leaf
        Branch branch[kMaxBranches];
    };

    Node* AllocNode();
    void FreeNode(Node* node);
    // Inserts at a level; true when the root split.
    bool InsertRecursive(const Branch& b, Node* node, Node** newNode, int32_t level);
    void InsertAtLevel(const Branch& b, int32_t level);
    bool AddBranch(const Branch& b, Node* node, Node** newNode);
    void SplitNode(Node* node, const Branch& b, Node** newNode);
    bool RemoveRecursive(const RTreeRect& rect, void* leaf, Node* node, std::vector<Node*>* reinsert);
    bool SearchRecursive(const Node* node, const RTreeRect& rect, Visitor visitor, void* context,
                         int32_t* hits) const;
    bool SearchLineRecursive(const Node* node, float x1, float y1, float x2, float y2, Visitor visitor,
                             void* context, int32_t* hits) const;
    static RTreeRect NodeCover(const Node* node);

    int32_t m_nodesPerBlock;
    std::vector<Node*> m_blocks;
    Node* m_free = nullptr; // free list threaded through branch[0].data
    Node* m_root = nullptr;
};
