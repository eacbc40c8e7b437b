// The script classes of animation curves, channels and points: the shared prototype, the property
// reads and writes, the list writes that take all or nothing, and the change marking that keeps a
// channel's samples up to date.
#include <gtest/gtest.h>

#include "engine/core/gc.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "tests/core/collector_test_scope.h"
#include "tests/sequence/script_access.h"

namespace {

using namespace seqscript;

class CurveScriptTest : public ::testing::Test {
  protected:
    // Curves, channels and points in these tests are made with new and held by the scope's roots,
    // so only the sequence side needs clearing here.
    void TearDown() override { Sequence_FreeAll(); }
    // Roots each object as soon as it exists, so a collection during later allocations in the test
    // cannot take it.
    template <class T> T* Make() {
        T* o = new T();
        scope.Root(o);
        return o;
    }
    // Fills the native fields directly, without going through the script properties, so building a
    // point does not exercise the change marking under test.
    CCurvePoint* Point(float x, float v) {
        auto* p = Make<CCurvePoint>();
        p->posx = x;
        p->value = v;
        return p;
    }
    CollectorTestScope scope;
};

TEST_F(CurveScriptTest, ObjectsOfAClassShareOnePrototype) {
    struct Row {
        PLObjectBase *a, *b;
        const char* className;
        const char* prototypeName;
    };
    const Row rows[] = {
        {Make<CAnimCurve>(), Make<CAnimCurve>(), "AnimationCurve", "AnimationCurvePrototype"},
        {Make<CAnimCurveChannel>(), Make<CAnimCurveChannel>(), "AnimationCurveChannel",
         "AnimationCurveChannelPrototype"},
        {Make<CCurvePoint>(), Make<CCurvePoint>(), "CurvePoint", "CurvePointPrototype"},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(r.a->className, r.className);
        ASSERT_NE(r.a->prototype, nullptr) << r.className;
        // Compares pointers: both objects must refer to the very same prototype, not to two
        // prototypes with equal names.
        EXPECT_EQ(r.a->prototype, r.b->prototype) << r.className;
        EXPECT_STREQ(r.a->prototype->className, r.prototypeName);
        EXPECT_EQ(Get(r.a, "toString").Obj(), Get(r.b, "toString").Obj()) << r.className;
        // The equality above would also hold if both lookups had found nothing, so the function
        // itself is checked for presence.
        EXPECT_NE(Get(r.a, "toString").Obj(), nullptr) << r.className;
    }
}

TEST_F(CurveScriptTest, ScalarPropertiesReadAndWrite) {
    auto* curve = Make<CAnimCurve>();
    auto* channel = Make<CAnimCurveChannel>();
    auto* point = Make<CCurvePoint>();
    Set(curve, "name", "wave");
    Set(channel, "name", 12); // a number's text
    // The fraction is cut off, not rounded: 2.9 is stored as 2.
    Set(channel, "type", 2.9);
    Set(channel, "iterations", -3); // no range check
    Set(point, "posx", 0.1);
    Set(point, "value", 2.5);
    EXPECT_STREQ(Get(curve, "name").Text(), "wave");
    EXPECT_STREQ(Get(channel, "name").Text(), "12");
    EXPECT_EQ(channel->curveType, 2);
    EXPECT_EQ(Get(channel, "iterations").Real(), -3);
    // The script's 0.1 is a double and is narrowed on the write. Reading it back widens the float,
    // which is no longer equal to the double 0.1, hence the cast in the next expectation.
    EXPECT_EQ(point->posx, 0.1f);
    EXPECT_EQ(Get(point, "posx").Real(), static_cast<double>(0.1f)); // stored as a float
    EXPECT_EQ(Get(point, "value").Real(), 2.5);
    // The values live in the native fields, not in the objects' slots.
    EXPECT_FALSE(point->HasProperty("value"));
    // A name never given reads as the empty string.
    EXPECT_STREQ(Get(Make<CAnimCurve>(), "name").Text(), "");
}

TEST_F(CurveScriptTest, ScalarPropertiesRefuseAnIndex) {
    auto* curve = Make<CAnimCurve>();
    auto* channel = Make<CAnimCurveChannel>();
    auto* point = Make<CCurvePoint>();
    const char* scalar = "trying to index a property which is not an array";
    // The last argument is the array index. Even index 0 is refused on a scalar, for reads and
    // writes alike.
    EXPECT_EQ(GetError(curve, "name", 0), scalar);
    EXPECT_EQ(SetError(channel, "name", "x", 0), scalar);
    EXPECT_EQ(GetError(channel, "type", 1), scalar);
    EXPECT_EQ(SetError(point, "value", 3, 0), scalar);
    // Refused writes leave the fields at their initial state: the value stays 0 and the name stays
    // a null pointer, which a plain read would show as an empty string.
    EXPECT_EQ(point->value, 0);
    EXPECT_EQ(channel->name, nullptr);
}

TEST_F(CurveScriptTest, ListReadsAreSnapshots) {
    auto* channel = Make<CAnimCurveChannel>();
    CCurvePoint *a = Point(0, 1), *b = Point(1, 2);
    Set(channel, "points", Array({Obj(a), Obj(b)}));
    ScriptValue first = Get(channel, "points"), second = Get(channel, "points");
    // Each read builds a new array, so two reads never share storage.
    EXPECT_NE(first.Raw().arr, second.Raw().arr);
    EXPECT_EQ(Objects(first), (std::vector<PLObjectBase*>{a, b}));
    // Appends a third entry to the first array only. The channel must still hold two points and
    // the second array two entries.
    Array_SetValue(&first.Raw(), &Obj(a).Raw(), nullptr, 2);
    EXPECT_EQ(channel->points.size(), 2u);
    EXPECT_EQ(Length(second), 2);
    // An indexed read goes to the channel's own list. With two points the valid indices are 0 and
    // 1, and both 2 and -1 raise an error naming the index and the size.
    EXPECT_EQ(Get(channel, "points", 1).Obj(), b);
    EXPECT_EQ(GetError(channel, "points", 2), "Trying to access entry 2 in an array with 2 elements");
    EXPECT_EQ(GetError(channel, "points", -1), "Trying to access entry -1 in an array with 2 elements");
}

// Every list write takes the whole array or changes nothing.
TEST_F(CurveScriptTest, ListWritesTakeAllOrNothing) {
    auto* curve = Make<CAnimCurve>();
    auto* channel = Make<CAnimCurveChannel>();
    CCurvePoint* kept = Point(0, 1);
    auto* keptChannel = Make<CAnimCurveChannel>();
    // These two writes set the state that every row below must leave untouched.
    Set(channel, "points", Array({Obj(kept)}));
    Set(curve, "channels", Array({Obj(keptChannel)}));
    struct Row {
        PLObjectBase* owner;
        const char* property;
        ScriptValue value;
        int32_t index;
        const char* error;
    };
    // In the first row entry 0 is a good point and entry 1 is a number, so a write that stored
    // entries while checking them would leave a partial list. An object of the wrong class is
    // refused like a number. An index is refused even when the value is a valid or empty array. A
    // value that is no array at all raises no error and is ignored.
    const Row rows[] = {
        {channel, "points", Array({Obj(Point(0, 0)), 7}), kNoIndex,
         "Entry 1 in array passed to points property is not a point"},
        {channel, "points", Array({Obj(keptChannel)}), kNoIndex,
         "Entry 0 in array passed to points property is not a point"},
        {channel, "points", Array({Obj(Point(0, 0))}), 1,
         "Can't currently set an individual element of the points property"},
        {channel, "points", 5, kNoIndex, "<no error>"},
        {curve, "channels", Array({Obj(Make<CAnimCurveChannel>()), Obj(kept)}), kNoIndex,
         "Entry 1 in array passed to channels property is not an animation curve channel"},
        {curve, "channels", Array({}), 0,
         "Can't currently set an individual element of the channels property"},
        {curve, "channels", "text", kNoIndex, "<no error>"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SetError(r.owner, r.property, r.value, r.index), r.error) << r.property;
        // Both lists are compared after each row, so a write to one owner cannot disturb the other
        // unnoticed.
        EXPECT_EQ(channel->points, std::vector<CCurvePoint*>{kept}) << r.property;
        EXPECT_EQ(curve->channels, std::vector<CAnimCurveChannel*>{keptChannel}) << r.property;
    }
    // An empty array is a valid whole write and clears the list, in contrast to the ignored
    // non-array values above.
    Set(curve, "channels", Array({}));
    EXPECT_TRUE(curve->channels.empty());
}

// A channel's samples follow every script edit of its points, shape and point values.
TEST_F(CurveScriptTest, EditsKeepTheSamplesCurrent) {
    auto* channel = Make<CAnimCurveChannel>();
    CCurvePoint* p0 = Point(0, 0);
    CCurvePoint* p1 = Point(1, 10);
    Set(channel, "points", Array({Obj(p0), Obj(p1)}));
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5);
    // Unlike a direct write to the field, the script write marks the point, so the next evaluation
    // gives 20 / 2 = 10 without a separate call.
    Set(p1, "value", 20);
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 10);
    // With one point left, the linear channel returns that point's value everywhere, here 20.
    Set(channel, "points", Array({Obj(p1)}));
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 20);
    Set(channel, "iterations", 4);
    // Writing the iterations drops the samples instead of rebuilding them at once; they stay empty
    // until something asks for them.
    EXPECT_TRUE(channel->samples.empty());
    // The second point goes back in before the type changes, because a smooth channel needs at
    // least two points to be evaluated.
    Set(channel, "points", Array({Obj(p0), Obj(p1)}));
    Set(channel, "type", 1);
    EXPECT_TRUE(channel->samples.empty());
    // A rename brings the samples up to date.
    Set(channel, "name", "x");
    // Nothing has evaluated the channel since the type write emptied the samples, so the rename
    // alone must have filled them.
    EXPECT_FALSE(channel->samples.empty());
}

TEST_F(CurveScriptTest, CurveEditsMarkTheCurveChanged) {
    auto* curve = Make<CAnimCurve>();
    auto* channel = Make<CAnimCurveChannel>();
    struct Row {
        const char* property;
        ScriptValue value;
    };
    const Row rows[] = {{"name", "a"}, {"channels", Array({Obj(channel)})}};
    for (const Row& r : rows) {
        const SequenceStamp before = SequenceChangeCounter;
        Set(curve, r.property, r.value);
        // Equality is allowed because the write may stamp the curve with the counter's value as it
        // stood beforehand.
        EXPECT_GE(curve->changeStamp, before) << r.property;
    }
    // A point's edit reaches the curve through its channel.
    CCurvePoint* p = Point(0, 1);
    // The last row of the loop put this channel into the curve, which is the link that the point's
    // edit has to travel along.
    Set(channel, "points", Array({Obj(p)}));
    const SequenceStamp seen = curve->changeStamp;
    Set(p, "posx", 0.5);
    EXPECT_TRUE(curve->ChangedSince(seen));
}

TEST_F(CurveScriptTest, ScriptsMayAddPropertiesOfTheirOwn) {
    auto* curve = Make<CAnimCurve>();
    Set(curve, "mine", 1);
    Set(curve, "name", "c");
    // A script's own property and a native one live side by side: writing the name does not remove
    // or overwrite the added value.
    EXPECT_EQ(Get(curve, "mine").Real(), 1);
    EXPECT_STREQ(Get(curve, "name").Text(), "c");
    // The native property stays writable after the object has gained a property of its own.
    EXPECT_EQ(SetError(curve, "name", "d"), "<no error>");
}

} // namespace
