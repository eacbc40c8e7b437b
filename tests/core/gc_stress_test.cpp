// Randomised collector stress: a model graph mirrors what the test stores into structs, arrays and
// weak references; between incremental steps with a tiny budget the graph is mutated, and after every
// step every object reachable from the root must still be registered and hold exactly what the model
// says. At the end full collections must have freed everything unreachable.
#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "engine/base/thread.h"
#include "engine/core/weak_ref.h"
#include "tests/core/gc_test_support.h"

namespace {

using gc_test::CollectorFixture;

// Atomic because Owned's destructor adds to it on whichever thread deletes the object. Both
// counters are totals for the whole process: no test sets them back to zero.
std::atomic<int> g_ownedOffMainThread{0};
std::atomic<int> g_ownedDeleted{0};

// Stands in the graph as a plain pointer payload; its destructor is the only probe of which thread
// freed a cell's contents.
class Owned : public OwnedObject {
public:
    ~Owned() override {
        if (!Thread_IsMainThread()) ++g_ownedOffMainThread;
        ++g_ownedDeleted;
    }
};

constexpr int kFields = 4;
// The special edge values are negative, so a test for e >= 0 is enough to tell a node index from
// them.
constexpr int kNone = -1;
constexpr int kString = -2;
constexpr int kOwned = -3;

enum class NodeKind { Struct, Array, Weak };

// One entry of the model. Entries are never removed, so an index stays valid for the whole run,
// but the object pointer of an unreachable node may already be freed: check reachability before
// following it.
struct Node {
    PLObjectBase* object;
    NodeKind kind;
    double tag;
    std::vector<int> edges; // per field: a node index, kNone, kString or kOwned
    // Not kept among the edges, so a weak reference does not make its target reachable in the
    // model.
    int weakTarget = kNone;
};

class StressRun {
public:
    StressRun(CollectorFixture* f, uint32_t seed)
        : m_f(f), m_rng(seed) {
        for (int k = 0; k < kFields; ++k) m_fieldIds[k] = Code_Variable_FindAllocSlot(("gc_f" + std::to_string(k)).c_str());
    }

    int pausedSteps = 0; // steps that ended with a collection still in progress

    void Run(PLObjectBase* root, int steps) {
        m_nodes.push_back(Node{root, NodeKind::Struct, -1, std::vector<int>(kFields, kNone)});
        for (int step = 0; step < steps; ++step) {
            int ops = 1 + static_cast<int>(m_rng() % 8);
            for (int i = 0; i < ops; ++i) Mutate();
            // A new depth is drawn only between collections. The short-circuit also skips the
            // random draw while one is in progress, so the same seed can give another sequence
            // when collections pause at different steps.
            if (!GC_IsCollecting() && m_rng() % 4 == 0) GCNextDepth = static_cast<int32_t>(m_rng() % 5);
            if (m_rng() % 50 == 0) GC_CollectGenerations(static_cast<int>(m_rng() % 5));
            else GC_CollectGenerations(-1);
            if (GC_IsCollecting()) ++pausedSteps;
            Verify();
            // An ASSERT in Verify leaves only Verify. Without this check the run would go on
            // mutating through pointers that have just been found wrong.
            if (::testing::Test::HasFailure()) return;
        }
        // An incremental collection still under way is finished first (its steps are timed, so on a
        // loaded machine it may need more than one call); then one more full collection from the start.
        for (int full = 0; full < 2; ++full) {
            GC_CollectGenerations(4);
            // The guard turns a collection that never finishes into a failed check further down
            // instead of a hang.
            for (int guard = 0; GC_IsCollecting() && guard < 100000; ++guard) GC_CollectGenerations(4);
        }
        GC_RunDecrefList();
        Verify();
        VerifyNothingUnreachableLeft();
    }

private:
    // Walks the edges from node 0, the root. A node is marked when it is pushed, so cycles end and
    // a node linked twice is visited once: root edges {1, -1, -2, 1} push node 1 a single time.
    std::vector<bool> Reachable() const {
        std::vector<bool> seen(m_nodes.size(), false);
        std::vector<int> stack{0};
        seen[0] = true;
        while (!stack.empty()) {
            int n = stack.back();
            stack.pop_back();
            for (int e : m_nodes[static_cast<size_t>(n)].edges) {
                if (e >= 0 && !seen[static_cast<size_t>(e)]) {
                    seen[static_cast<size_t>(e)] = true;
                    stack.push_back(e);
                }
            }
        }
        return seen;
    }

    // Draws until a node fits. This always ends, since node 0 is reachable and is a struct, so it
    // passes both tests. With holderOnly, weak nodes are refused because they have no fields to
    // store into.
    int PickReachable(const std::vector<bool>& reach, bool holderOnly) {
        for (;;) {
            int n = static_cast<int>(m_rng() % m_nodes.size());
            if (!reach[static_cast<size_t>(n)]) continue;
            if (holderOnly && m_nodes[static_cast<size_t>(n)].kind == NodeKind::Weak) continue;
            return n;
        }
    }

    // The array value is built by hand around the node's pointer and holds no reference of its
    // own, so it must not be freed by the caller.
    RValue ValueOf(int node) {
        const Node& n = m_nodes[static_cast<size_t>(node)];
        if (n.kind == NodeKind::Array) {
            RValue v;
            v.arr = static_cast<RefDynamicArrayOfRValue*>(n.object);
            v.flags = 0;
            v.kind = VALUE_ARRAY;
            return v; // RValue_Copy takes the reference
        }
        return CollectorFixture::ObjectValue(n.object);
    }

    void Store(int holder, int field, const RValue& value) {
        Node& h = m_nodes[static_cast<size_t>(holder)];
        // Fields are shifted by one in arrays, leaving item 0 alone: field 3 goes to item 4, the
        // last of the kFields + 1 = 5 items NewNode asks for.
        if (h.kind == NodeKind::Array) CollectorFixture::StoreItem(static_cast<RefDynamicArrayOfRValue*>(h.object), field + 1, value);
        else CollectorFixture::StoreProperty(h.object, m_fieldIds[field], value);
    }

    // Null for an array still too short to have the item. Verify therefore checks the cell before
    // reading a node edge from it.
    RValue* Field(const Node& h, int field) {
        if (h.kind == NodeKind::Array) {
            auto* a = static_cast<RefDynamicArrayOfRValue*>(h.object);
            return field + 1 < a->length ? &a->items[field + 1] : nullptr;
        }
        return h.object->PeekSlot(m_fieldIds[field]);
    }

    int NewNode(NodeKind kind) {
        // The tag encodes the index the node is about to get, so it must be computed before the
        // push. In a run with base 1000000, the node pushed when seven exist gets 1000007, and
        // VerifyNothingUnreachableLeft recovers index 7 from it.
        double tag = m_base + static_cast<double>(m_nodes.size());
        Node n{nullptr, kind, tag, std::vector<int>(kind == NodeKind::Weak ? 0 : kFields, kNone)};
        if (kind == NodeKind::Struct) {
            n.object = m_f->NewStruct(tag);
        } else if (kind == NodeKind::Array) {
            RValue v = m_f->NewArrayValue(tag, kFields + 1);
            n.object = v.arr;
            m_nodes.push_back(n);
            m_pendingArray = v; // released once stored
            return static_cast<int>(m_nodes.size()) - 1;
        } else {
            auto* w = new CWeakRef();
            *w->FindOrAddSlot(m_f->tagId) = RValue_MakeReal(m_f->tagBase + tag);
            n.object = w;
        }
        m_nodes.push_back(n);
        return static_cast<int>(m_nodes.size()) - 1;
    }

    // Overwrites one field of one reachable holder, in the heap and then in the model. Whatever
    // the field held before may become garbage that way, and links to existing nodes can form
    // cycles. Of ten draws, 0 to 2 make a new node, 3 to 5 link an existing one, 6 makes a weak
    // reference, 7 a string, 8 an owned pointer, and 9 leaves a plain 0 with no edge.
    void Mutate() {
        std::vector<bool> reach = Reachable();
        int holder = PickReachable(reach, true);
        int field = static_cast<int>(m_rng() % kFields);
        int op = static_cast<int>(m_rng() % 10);
        int target = kNone;
        RValue value = RValue_MakeReal(0);
        // Cleared on each call, so that the release at the end applies only to an array made in
        // this one.
        m_pendingArray.kind = VALUE_UNDEFINED;
        if (op <= 2) {
            target = NewNode(m_rng() % 3 == 0 ? NodeKind::Array : NodeKind::Struct);
            value = ValueOf(target);
        } else if (op <= 5) {
            target = PickReachable(reach, false);
            value = ValueOf(target);
        } else if (op == 6) {
            int aim = PickReachable(reach, true);
            target = NewNode(NodeKind::Weak);
            auto* w = static_cast<CWeakRef*>(m_nodes[static_cast<size_t>(target)].object);
            // The link is made from both sides: the weak reference gets its target, and the target
            // is given the weak reference.
            w->SetReference(m_nodes[static_cast<size_t>(aim)].object);
            WeakRef_Append(m_nodes[static_cast<size_t>(aim)].object, w);
            m_nodes[static_cast<size_t>(target)].weakTarget = aim;
            value = ValueOf(target);
        } else if (op == 7) {
            target = kString;
        } else if (op == 8) {
            target = kOwned;
        }
        if (target == kString) {
            RValue s;
            s.i64 = 0;
            s.flags = 0;
            s.kind = VALUE_UNDEFINED;
            RValue_InitString(&s, ("text" + std::to_string(holder)).c_str());
            Store(holder, field, s);
            RValue_FreeToUndefined(&s);
        } else if (target == kOwned) {
            // Taken only now because NewNode may grow m_nodes, which would invalidate an earlier
            // reference.
            Node& h = m_nodes[static_cast<size_t>(holder)];
            RValue* cell = nullptr;
            if (h.kind == NodeKind::Array) {
                auto* a = static_cast<RefDynamicArrayOfRValue*>(h.object);
                // Field 3 of an array of length 4 needs item 4, so the array grows to 5.
                if (field + 1 >= a->length) a->Grow(field + 2);
                cell = &a->items[field + 1];
            } else {
                cell = h.object->FindOrAddSlot(m_fieldIds[field]);
            }
            // The cell is filled in directly below, so its old contents have to be released first
            // or they would leak.
            RValue_FreeToUndefined(cell);
            cell->ptr = new Owned();
            cell->flags = kValueFlagOwned;
            cell->kind = VALUE_PTR;
        } else {
            Store(holder, field, value);
        }
        // The holder has its own reference by now; dropping the creating one leaves the array's
        // life to the graph.
        if (m_pendingArray.Kind() == VALUE_ARRAY) RValue_FreeToUndefined(&m_pendingArray);
        m_nodes[static_cast<size_t>(holder)].edges[static_cast<size_t>(field)] = target;
    }

    void Verify() {
        std::vector<bool> reach = Reachable();
        // This pass comes first so that the next one follows only pointers known to be registered.
        // It starts at 1 because the root's model tag of -1 is a placeholder.
        for (size_t i = 1; i < m_nodes.size(); ++i) {
            if (!reach[i]) continue;
            const Node& n = m_nodes[i];
            ASSERT_TRUE(CollectorFixture::Registered(n.object)) << "reachable node " << i << " was collected";
            ASSERT_EQ(m_f->TagOf(n.object), n.tag) << "node " << i;
        }
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            if (!reach[i]) continue;
            const Node& n = m_nodes[i];
            if (n.kind == NodeKind::Weak) {
                auto* w = static_cast<CWeakRef*>(n.object);
                int aim = n.weakTarget;
                if (reach[static_cast<size_t>(aim)]) {
                    ASSERT_EQ(w->target, m_nodes[static_cast<size_t>(aim)].object) << "weak node " << i;
                } else if (w->target) {
                    ASSERT_TRUE(CollectorFixture::Registered(w->target)) << "weak node " << i << " kept a freed target";
                    ASSERT_EQ(m_f->TagOf(w->target), m_nodes[static_cast<size_t>(aim)].tag);
                }
                continue;
            }
            for (int k = 0; k < kFields; ++k) {
                int e = n.edges[static_cast<size_t>(k)];
                RValue* cell = Field(n, k);
                if (e >= 0) {
                    ASSERT_NE(cell, nullptr);
                    const Node& t = m_nodes[static_cast<size_t>(e)];
                    PLObjectBase* held = t.kind == NodeKind::Array ? static_cast<PLObjectBase*>(cell->arr) : cell->obj;
                    ASSERT_EQ(held, t.object) << "node " << i << " field " << k;
                } else if (e == kString) {
                    ASSERT_EQ(cell->Kind(), VALUE_STRING);
                } else if (e == kOwned) {
                    ASSERT_EQ(cell->Kind(), VALUE_PTR);
                }
            }
        }
    }

    // Searches from the collector's table rather than the model, since pointers of unreachable
    // nodes cannot be followed. Call it only after full collections have finished.
    void VerifyNothingUnreachableLeft() {
        std::vector<bool> reach = Reachable();
        for (int s = 0; s < GCObjectTable::Capacity(); ++s) {
            PLObjectBase* o = GCObjectTable::Get(s);
            if (!o) continue;
            double tag = m_f->TagOf(o);
            // Skips objects of other runs and those without a tag from this run's range.
            if (tag < m_base || tag >= m_base + kTagSpan) continue;
            auto index = static_cast<size_t>(tag - m_base);
            ASSERT_LT(index, m_nodes.size());
            const Node& n = m_nodes[index];
            // A weak reference lives at least as long as its target.
            if (n.kind == NodeKind::Weak && reach[static_cast<size_t>(n.weakTarget)]) continue;
            EXPECT_TRUE(reach[index]) << "unreachable node " << index << " (kind " << static_cast<int>(n.kind)
                                      << ") survived full collections";
        }
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            const Node& n = m_nodes[i];
            // Stricter than Verify: after full collections a dead target must have been cleared,
            // not merely be still alive.
            if (reach[i] && n.kind == NodeKind::Weak && !reach[static_cast<size_t>(n.weakTarget)]) {
                EXPECT_EQ(static_cast<CWeakRef*>(n.object)->target, nullptr) << "weak node " << i;
            }
        }
    }

    // Each run tags its objects in a range of its own (earlier runs of the process may leave objects).
    static constexpr double kTagSpan = 1000000.0;
    static inline int s_runs = 0;
    // The first run in the process gets 1000000, the second 2000000. A run of 400 steps makes at
    // most 8 nodes a step, 3200 in all, far below the span.
    double m_base = kTagSpan * (1 + s_runs++);
    CollectorFixture* m_f;
    std::mt19937 m_rng;
    std::vector<Node> m_nodes;
    int32_t m_fieldIds[kFields] = {};
    RValue m_pendingArray{};
};

class GCStressTest : public CollectorFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(GCStressTest, ReachableObjectsSurviveIncrementalSteps) {
    // No time budget, so that steps stop with work left; the pausedSteps check proves that this
    // happened.
    GCTargetFrameTime = 0;
    StressRun run(this, GetParam());
    run.Run(root, 400);
    EXPECT_GT(run.pausedSteps, 0) << "no step was incremental";
    EXPECT_EQ(g_ownedOffMainThread.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GCStressTest, ::testing::Values(1u, 2u, 3u, 4u));

using gc_test::GCThreadTest;

// The same with the collector thread freeing the dead objects while the graph keeps changing.
TEST_F(GCThreadTest, StressWithThreadedFreeing) {
    GCTargetFrameTime = 0;
    GCMultithreaded = true;
    GC_StartThread();
    // Without the thread the test could pass while freeing nothing off the main thread.
    ASSERT_TRUE(GC_ThreadRunning());
    for (uint32_t seed : {11u, 12u}) {
        StressRun run(this, seed);
        run.Run(root, 300);
        if (HasFailure()) return;
        EXPECT_GT(run.pausedSteps, 0) << "no step was incremental";
        // Forget this run's graph before the next one.
        for (int k = 0; k < kFields; ++k) root->RemoveProperty(Code_Variable_FindAllocSlot(("gc_f" + std::to_string(k)).c_str()));
    }
    GC_CollectAll();
    // Shows that owned objects were really deleted, without which the thread check below would
    // prove nothing.
    EXPECT_GT(g_ownedDeleted.load(), 0);
    EXPECT_EQ(g_ownedOffMainThread.load(), 0) << "an owned pointer was deleted on the collector thread";
}

} // namespace
