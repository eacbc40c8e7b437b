// The script classes of sequence instances and evaluation nodes: the instance's clamped head, its
// direction and volume rules, its sequence written by object or index with the console's words; a
// node's transform fields rebuilding its matrix, its colour arrays in their two orders, its matrix
// writes, and the rows that depend on the node's track type.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/sequence/sequence_instance.h"
#include "engine/sequence/track_eval.h"
#include "tests/core/collector_test_scope.h"
#include "tests/sequence/script_access.h"
#include "tests/support/recording_console.h"

namespace {

using namespace seqscript;

class InstanceScriptTest : public ::testing::Test {
protected:
    // Instances name their sequence by index, so they are released first and none is left with an
    // index whose sequence is gone.
    void TearDown() override {
        SequenceInstance_FreeAll();
        Sequence_FreeAll();
    }
    // Returns its argument so that a new node or track can be rooted in the expression that
    // creates it. Sequences and instances made by their Create functions are not rooted by these
    // tests.
    template <class T> T* Root(T* o) {
        scope.Root(o);
        return o;
    }
    CollectorTestScope scope;
};

TEST_F(InstanceScriptTest, InstancesAreOfTheirClassAndClampTheirHead) {
    CSequence* sequence = Sequence_Create();
    // The length is the upper limit for the head in the rows below, so it must be set before they
    // run.
    sequence->length = 30;
    CSequenceInstance* instance = SequenceInstance_Create();
    instance->sequence = sequence->index;
    EXPECT_STREQ(instance->className, "SequenceInstance");
    struct Row {
        const char* property;
        double written, read;
    };
    // The head is held within 0..30, so 1e9 becomes 30 and -5 becomes 0; NaN also becomes 0. The
    // direction is reduced to a sign in which 0 counts as backwards: -3 and 0 give -1, and 2 gives
    // 1. The speed scale keeps negative values, while the volume stops at 0 from below.
    const Row rows[] = {
        {"headPosition", 1e9, 30}, {"headPosition", -5, 0},   {"headPosition", NAN, 0}, {"headPosition", 12.5, 12.5},
        {"headDirection", -3, -1}, {"headDirection", 0, -1},  {"headDirection", 2, 1},  {"speedScale", -2.5, -2.5},
        {"volume", -1, 0},         {"volume", 0.5, 0.5},
    };
    for (const Row& r : rows) {
        Set(instance, r.property, r.written);
        EXPECT_EQ(Get(instance, r.property).Real(), r.read) << r.property << " = " << r.written;
    }
    // The rows share one instance and the last head write was 12.5. The previous position moved
    // along with the head, so no stretch lies between the two for the next update to play.
    EXPECT_EQ(instance->previousHeadPosition, 12.5f) << "a head write passes no keys";
    // The field holds an index, but the property reads back as the sequence object.
    EXPECT_EQ(Get(instance, "sequence").Obj(), sequence);
    EXPECT_EQ(Get(instance, "paused").Real(), 0);
    // The paused state can be read but not written, and the attempt raises a script error.
    EXPECT_NE(SetError(instance, "paused", 1.0), "<no error>");
    EXPECT_EQ(Get(instance, "elementID").Real(), -1) << "no room shows it";
    EXPECT_EQ(GetError(instance, "headPosition", 0), "trying to index a property which is not an array");
}

TEST_F(InstanceScriptTest, TheSequenceIsWrittenByObjectOrIndexAndRefusedWithAConsoleLine) {
    CSequence* first = Sequence_Create();
    CSequence* second = Sequence_Create();
    CSequenceInstance* instance = SequenceInstance_Create();
    instance->sequence = first->index;
    CSequenceBaseTrack* track = Root(SequenceTrack_Create(kTrackGraphic));
    struct Row {
        ScriptValue value;
        int32_t sequence;
        std::string line;
    };
    // The rows depend on their order. The first moves the instance to the second sequence by
    // object, the next moves it back by index, and the two refused values must then leave it on
    // the first. The track shows that being an object is not enough; it has to be a sequence.
    const Row rows[] = {
        {Obj(second), second->index, "setting sequence ID " + std::to_string(second->index) + "!!!\n"},
        {first->index, first->index, "setting sequence ID " + std::to_string(first->index) + "!!!\n"},
        {99, first->index, "sequence property - specified sequence does not exist\n"},
        {Obj(track), first->index, "sequence property - specified object is not a sequence\n"},
    };
    for (const Row& r : rows) {
        // A new capture for each row, so the comparison sees only the line printed by that one
        // write.
        CapturingConsole console;
        // Set is used rather than SetError because a refusal here is reported on the console and
        // the script carries on.
        Set(instance, "sequence", r.value);
        EXPECT_EQ(instance->sequence, r.sequence) << r.line;
        EXPECT_EQ(console.Pieces(), std::vector<std::string>{r.line});
    }
}

TEST_F(InstanceScriptTest, NodeTransformWritesRebuildTheMatrixAndOriginsMarkTheNode) {
    auto* node = Root(new TrackEvalNode());
    EXPECT_STREQ(node->className, "SequenceEvalNode");
    Set(node, "posx", 10.0);
    Set(node, "rotation", 90.0);
    Set(node, "xorigin", 2.0);
    float expected[16];
    // The arguments are position 10, 0, scale 1, 1, rotation 90 and origin 2, 0. The fields the
    // script did not write keep their defaults, which is why the scale is 1.
    Matrix_BuildTrackTransform(expected, 10, 0, 1, 1, 90, 2, 0);
    // The comparison is exact, with no tolerance, so the node's matrix has to match the result of
    // this same function to the last bit.
    EXPECT_EQ(Reals(Get(node, "matrix")), std::vector<double>(expected, expected + 16));
    EXPECT_TRUE(node->nodeFlags & TrackEvalNode::kScriptXOrigin);
    EXPECT_EQ(node->evaluatedParameters, 0u) << "transform writes set no parameter bit";

    Set(node, "matrix", 7.0, 12);
    EXPECT_EQ(node->matrix[12], 7);
    // The parameter bits were still 0 before this write, so a single matrix element sets all four:
    // bits 8, 14, 15 and 19.
    EXPECT_EQ(node->evaluatedParameters, (1u << 8 | 1u << 14 | 1u << 15 | 1u << 19));
    EXPECT_EQ(SetError(node, "matrix", Array({1, 2, 3})), "Invalid array passed to matrix property");
    // The write and read messages differ in the case of their first letter, and the texts are
    // compared exactly, so the two must not be merged.
    EXPECT_EQ(SetError(node, "matrix", 1.0, 16), "Trying to access index 16 from an array with 16 elements");
    EXPECT_EQ(GetError(node, "matrix", 16), "trying to access index 16 from an array with 16 elements");
    EXPECT_EQ(node->matrix[12], 7) << "refused writes change nothing";

    Set(node, "imageindex", 3.0);
    EXPECT_TRUE(node->HasNodeFlag(kParamImageIndex));
}

TEST_F(InstanceScriptTest, NodeColoursReadAlphaFirstAndStoreRedFirst) {
    auto* node = Root(new TrackEvalNode());
    // A whole array is given as alpha, red, green, blue. The values 0.5, 1.0, 0.25, 0.0 are stored
    // as 1.0, 0.25, 0.0, 0.5, and a whole read turns them back. Both spellings reach the same
    // property.
    Set(node, "colourmultiply", Array({0.5, 1.0, 0.25, 0.0}));
    EXPECT_EQ(Reals(Get(node, "colormultiply")), (std::vector<double>{0.5, 1.0, 0.25, 0.0}));
    // An indexed read does not reorder, so index 0 is red here although entry 0 of the whole array
    // is alpha.
    EXPECT_EQ(Get(node, "colormultiply", 0).Real(), 1.0) << "element reads in the stored order: red first";
    EXPECT_EQ(Get(node, "colormultiply", 3).Real(), 0.5);
    EXPECT_EQ(node->evaluatedParameters, kEvalColourMultiply);

    Set(node, "coloradd", 16711680.0); // blue in bits 16-23
    // 16711680 is 255 shifted left by 16, so blue reads as 255 / 255 = 1, and it comes last in the
    // alpha-first array. Alpha is 0 because the number's top byte is empty.
    EXPECT_EQ(Reals(Get(node, "colouradd")), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(node->colormultiply[0], 1.0f) << "the multiplying colour is unchanged";
    // An indexed write uses the stored order too, so index 1 is green and changes nothing else.
    Set(node, "coloradd", 0.5, 1);
    EXPECT_EQ(node->coloradd[1], 0.5f);
    EXPECT_EQ(SetError(node, "coloradd", Array({1, 2})), "Invalid array passed to colorAdd property");
    EXPECT_EQ(SetError(node, "colormultiply", 1.0, 4), "Trying to access index 4 from an array with 4 elements");
}

TEST_F(InstanceScriptTest, TrackDependentRowsReadTheNodesTrackAtTheTimeOfTheRead) {
    auto* node = Root(new TrackEvalNode());
    // Two different ids, so that each row shows which of them a property reads.
    node->primaryId = 5;
    node->secondaryId = 6;
    struct Row {
        int32_t type;
        double sprite, emitter, sound, instance, sequenceId;
    };
    // A property that does not apply to the track gives -1, or -4 for the instance. The sprite,
    // emitter and instance come from the primary id, the sound and sequence from the secondary
    // one. An audio track uses both: emitter 5 and sound 6.
    const Row rows[] = {
        {0, -1, -1, -1, -4, -1},
        {kTrackGraphic, 5, -1, -1, -4, -1},
        {kTrackAudio, -1, 5, 6, -4, -1},
        {kTrackInstance, -1, -1, -1, 5, -1},
        {kTrackSequence, -1, -1, -1, -4, 6},
    };
    for (const Row& r : rows) {
        // The same node is given a different track on each pass while its ids stay put, so an
        // answer remembered from an earlier track would fail. Type 0 stands for a node without a
        // track.
        node->track = r.type ? Root(SequenceTrack_Create(r.type)) : nullptr;
        EXPECT_EQ(Get(node, "spriteIndex").Real(), r.sprite) << r.type;
        EXPECT_EQ(Get(node, "emitterIndex").Real(), r.emitter) << r.type;
        EXPECT_EQ(Get(node, "soundIndex").Real(), r.sound) << r.type;
        EXPECT_EQ(Get(node, "instanceID").Real(), r.instance) << r.type;
        EXPECT_EQ(Get(node, "sequenceID").Real(), r.sequenceId) << r.type;
    }
    // A node without a parent reads as -1, and its list of active tracks is an empty array rather
    // than an error.
    EXPECT_EQ(Get(node, "parent").Real(), -1);
    EXPECT_EQ(Length(Get(node, "activeTracks")), 0);
}

} // namespace
