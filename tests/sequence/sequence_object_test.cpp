// The sequence object model: change stamps and their propagation, track links (late, chained and
// looping), tags, the object stack, and what a collection keeps of a sequence tree.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/gc.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "engine/sequence/sequence_instance.h"
#include "tests/core/collector_test_scope.h"

namespace {

// Exercises sequence objects directly in C++, without scripts. Change stamps come from one global
// counter, and an owner asked whether it changed takes over the newest stamp among its parts.
// Links name a track by id and are looked up through the track map, so a target may be created
// after the link. The collection tests build whole trees with BuildTree, then compare which
// objects survive through a table, a hold or a single rooted object. The tables are global, so
// they are emptied after each test.
KeyChannelMap OneKey(CTrackKeyBase* key, int32_t channel = 0) {
    key->channel = channel;
    KeyChannelMap map;
    map.Set(channel, key);
    return map;
}

class SequenceObjectTest : public ::testing::Test {
protected:
    // The sequence and curve tables outlive a test and keep their objects alive, so without this a
    // later test would start with the objects of this one.
    void TearDown() override { Sequence_FreeAll(); }
    CollectorTestScope scope;
};

TEST_F(SequenceObjectTest, NewObjectsTakeTheCounterAndMarkChangedMovesItOn) {
    struct Row {
        const char* what;
        std::function<CSequenceBaseClass*()> make;
    };
    const Row rows[] = {
        {"sequence", [] { return new CSequence(); }},
        {"track", [] { return SequenceTrack_Create(kTrackReal); }},
        {"store", [] { return new CKeyframeStore(KeyKind::kGraphic); }},
        {"keyframe", [] { return new CKeyframe(KeyKind::kGraphic); }},
        {"key", [] { return new CColorTrackKey(); }},
        {"curve", [] { return new CAnimCurve(); }},
        {"channel", [] { return new CAnimCurveChannel(); }},
        {"point", [] { return new CCurvePoint(); }},
    };
    for (const Row& r : rows) {
        // The counter must be read before the object is made, because the constructor itself moves
        // it on.
        const SequenceStamp c = SequenceChangeCounter;
        CSequenceBaseClass* o = r.make();
        // The object took the counter and moved it on (its parts, made after it, move it further).
        EXPECT_EQ(o->changeStamp, c) << r.what;
        EXPECT_EQ(o->derivedStamp, c) << r.what;
        EXPECT_GT(SequenceChangeCounter, c) << r.what;
        EXPECT_TRUE(o->ChangedSince(c - 1)) << r.what;
        // The comparison is strict: an object stamped c has changed since c - 1 but not since c. A
        // reader can therefore store the stamp it last saw and ask with that same value.
        EXPECT_FALSE(o->ChangedSince(c)) << r.what;
        o->MarkChanged();
        const SequenceStamp first = o->changeStamp;
        o->MarkChanged();
        EXPECT_GT(first, c) << r.what;
        EXPECT_GT(o->changeStamp, first) << r.what;
        EXPECT_TRUE(o->ChangedSince(first)) << r.what;
    }
}

TEST_F(SequenceObjectTest, OwnersSeeTheChangesOfTheirPartsAndNeverLowerTheirStamps) {
    auto* store = new CKeyframeStore(KeyKind::kGraphic);
    GCRootScope root(store);
    auto* key = new CGraphicTrackKey();
    KeyChannelMap keys = OneKey(key);
    ASSERT_TRUE(store->AddKeyframe(0, 1, false, false, keys));
    CKeyframe* keyframe = store->keyframes[0];
    const SequenceStamp added = store->changeStamp;
    EXPECT_EQ(added, keyframe->changeStamp + 1); // the keyframe, then the store

    key->MarkChanged();
    const SequenceStamp edited = key->changeStamp;
    EXPECT_TRUE(store->ChangedSince(added));
    // The owners take the key's own stamp rather than drawing a new one. That is why asking with
    // that stamp further down answers no.
    EXPECT_EQ(store->changeStamp, edited);
    EXPECT_EQ(keyframe->changeStamp, edited);
    // Asking again without a change anywhere leaves everything as it was.
    EXPECT_FALSE(store->ChangedSince(edited));
    // A store marked later than its parts keeps its own newer stamp on a refresh.
    store->MarkChanged();
    const SequenceStamp own = store->changeStamp;
    key->changeStamp = edited; // an older part
    // With the counter unmoved, a refresh could leave the stamp alone simply because nothing had
    // happened. Moving it makes the result depend on comparing the store's stamp with the older
    // ones of its parts.
    new CCurvePoint();         // anything moves the counter
    store->RefreshChangeStamp();
    EXPECT_EQ(store->changeStamp, own);
}

TEST_F(SequenceObjectTest, RealKeyframesTakeTheStampsOfTableCurvesNotOfTheirKeys) {
    CAnimCurve* curve = AnimCurve_Create();
    auto* store = new CKeyframeStore(KeyKind::kReal);
    GCRootScope root(store);
    auto* named = new CRealTrackKey();
    // The key refers to the curve by table index, not by pointer. A real keyframe follows that
    // index for its stamp, so marking either key leaves the keyframe unchanged while marking the
    // curve brings it the curve's exact stamp.
    named->curveIndex = curve->index;
    auto* plain = new CRealTrackKey(); // curve index -1
    KeyChannelMap keys = OneKey(named, 0);
    plain->channel = 1;
    keys.Set(1, plain);
    ASSERT_TRUE(store->AddKeyframe(0, 1, false, false, keys));
    CKeyframe* keyframe = store->keyframes[0];
    const SequenceStamp before = keyframe->changeStamp;

    named->MarkChanged();
    plain->MarkChanged();
    EXPECT_FALSE(keyframe->ChangedSince(before));
    curve->MarkChanged();
    EXPECT_TRUE(keyframe->ChangedSince(before));
    EXPECT_EQ(keyframe->changeStamp, curve->changeStamp);
}

TEST_F(SequenceObjectTest, ALinkToATrackMadeLaterResolvesThenAndIsCached) {
    CSequenceBaseTrack* linking = SequenceTrack_Create(kTrackGraphic);
    GCRootScope root(linking);
    // This foretells the id of the next track, so no other track may be created before the target
    // below. The assertion on target->id stops the test if that happens.
    const int32_t nextId = TrackMap_NextId();
    linking->AddTag(new TagLink(nextId));
    // Asking while the target does not exist matters: a failed lookup must not be remembered, or
    // the link would stay empty once the track is there.
    EXPECT_EQ(linking->GetLinkedTrack(), nullptr);
    EXPECT_EQ(linking->EffectiveKeyframeStore(), linking->GetKeyframeStore());

    CSequenceBaseTrack* target = SequenceTrack_Create(kTrackGraphic);
    GCRootScope rootTarget(target);
    ASSERT_EQ(target->id, nextId);
    EXPECT_EQ(linking->GetLinkedTrack(), target);
    EXPECT_EQ(static_cast<TagLink*>(linking->FindTag(kTagLink))->linkedTrack, target);
    EXPECT_EQ(linking->EffectiveKeyframeStore(), target->GetKeyframeStore());
}

TEST_F(SequenceObjectTest, LinkChainsEndAtTheLastTrackAndLoopsResolveAsNoLink) {
    auto make = [] { return static_cast<CSequenceParameterTrack*>(SequenceTrack_Create(kTrackReal)); };
    CSequenceParameterTrack *a = make(), *b = make(), *c = make();
    GCRootScope ra(a), rb(b), rc(c);
    a->AddTag(new TagLink(b->id));
    b->AddTag(new TagLink(c->id));
    EXPECT_EQ(a->GetLinkedKeyframeStore(), c->GetKeyframeStore());
    // The parameter track's own key stamps stay its own store's.
    EXPECT_EQ(a->KeysChangeStamp(), a->GetKeyframeStore()->changeStamp);
    // c's store is where a's keys are read from, yet marking it must not show up in a's key
    // stamps, which follow a's own store.
    c->GetKeyframeStore()->MarkChanged();
    EXPECT_FALSE(a->KeysChangedSince(a->KeysChangeStamp()));

    c->AddTag(new TagLink(a->id)); // a -> b -> c -> a
    // A loop has no last track, so each track on it falls back to its own store. The lookup must
    // also come to an end instead of circling.
    EXPECT_EQ(a->EffectiveKeyframeStore(), a->GetKeyframeStore());
    EXPECT_EQ(b->EffectiveKeyframeStore(), b->GetKeyframeStore());
    EXPECT_EQ(a->GetKeyCount(), 0);

    // A chain of kMostTrackLinks links is followed to its end; one link more counts as a loop.
    std::vector<CSequenceBaseTrack*> chain;
    // This makes kMostTrackLinks + 2 tracks joined by kMostTrackLinks + 1 links. If the limit were
    // 3, tracks 0 to 4 would be joined by 4 links: track 1 reaches the end in 3 and resolves,
    // while track 0 needs 4 and falls back to its own store.
    for (int32_t k = 0; k <= kMostTrackLinks + 1; ++k) {
        chain.push_back(SequenceTrack_Create(kTrackGraphic));
        scope.Root(chain.back());
        // The link is added to the previous track once the new one exists, because the tag needs
        // the new track's id.
        if (k > 0) chain[static_cast<size_t>(k) - 1]->AddTag(new TagLink(chain.back()->id));
    }
    EXPECT_EQ(chain[1]->EffectiveKeyframeStore(), chain.back()->GetKeyframeStore());
    EXPECT_EQ(chain[0]->EffectiveKeyframeStore(), chain[0]->GetKeyframeStore());
}

TEST_F(SequenceObjectTest, EnablingAndShowingOnlyTouchTheTagsWhenTheStateChanges) {
    CSequenceBaseTrack* t = SequenceTrack_Create(kTrackGroup);
    GCRootScope root(t);
    t->SetEnabled(true);
    t->SetVisible(true);
    // A new track is already enabled and visible, so asking for that state again must not create a
    // tag map.
    EXPECT_FALSE(t->HasTagMap());
    t->SetEnabled(false);
    // Disabling twice must count once, since a single SetEnabled(true) below has to enable the
    // track again. It must also leave the track hidden, as the two states are independent.
    t->SetEnabled(false);
    t->SetVisible(false);
    EXPECT_FALSE(t->IsEnabled());
    EXPECT_FALSE(t->IsVisible());
    t->SetEnabled(true);
    EXPECT_TRUE(t->IsEnabled());
    EXPECT_FALSE(t->IsVisible());
    t->SetVisible(true);
    EXPECT_TRUE(t->IsVisible());
    // The map stays once it has been made, even though the track is back in its first state.
    EXPECT_TRUE(t->HasTagMap());
}

TEST_F(SequenceObjectTest, TheObjectStackGrowsByDoublingAndPopsNoFurtherThanEmpty) {
    const int32_t start = SequenceStack_Count();
    ASSERT_EQ(start, 0);
    SequenceStack_Pop();
    EXPECT_EQ(SequenceStack_Count(), 0);
    CSequence* s = Sequence_Create();
    std::vector<int32_t> capacities;
    for (int k = 0; k < 5; ++k) {
        SequenceStack_Push(s);
        capacities.push_back(SequenceStack_Capacity());
    }
    // A push doubles the capacity only when the stack is full: the third finds 2 of 2 used and
    // makes it 4, the fourth still fits, and the fifth makes it 8.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    int32_t count = 0;
    // The snapshot is an array of its own that the caller must release with delete[].
    CSequenceBaseClass** snapshot = SequenceStack_Snapshot(&count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(snapshot[4], s);
    delete[] snapshot;
    // Six pops for five entries, so the last one meets an empty stack.
    for (int k = 0; k < 6; ++k) SequenceStack_Pop();
    EXPECT_EQ(SequenceStack_Count(), 0);
}

// A sequence with a track of every shape of child: sub-track, owned curve, keys with table and
// embedded curves, event keys. Every object made is listed.
CSequence* BuildTree(CSequence* s, std::vector<PLObjectBase*>* made) {
    // The root covers only the building. Once this returns, the tree lives only if a table, a hold
    // or another root keeps it, which is what the callers test.
    GCRootScope root(s);
    made->push_back(s);
    made->push_back(s->messageEventKeyframes);
    made->push_back(s->momentKeyframes);
    auto* real = static_cast<CSequenceParameterTrack*>(SequenceTrack_Create(kTrackReal));
    s->AddTrackFront(real);
    made->push_back(real);
    made->push_back(real->GetKeyframeStore());
    auto* sub = SequenceTrack_Create(kTrackGraphic);
    real->AddChildFront(sub);
    made->push_back(sub);
    made->push_back(sub->GetKeyframeStore());
    auto* owned = new CAnimCurve();
    real->AddOwnedCurve(owned);
    made->push_back(owned);
    auto* channel = new CAnimCurveChannel();
    owned->AddChannel(channel);
    made->push_back(channel);
    auto* point = new CCurvePoint();
    channel->AddPoint(point);
    made->push_back(point);
    auto* key = new CRealTrackKey();
    auto* embedded = new CAnimCurve();
    key->embedded = 1;
    key->embeddedCurve = embedded;
    // The pointer is stored straight into the field, so the collector has to be told by hand that
    // key now refers to embedded. The Add methods used elsewhere here need no such call from the
    // caller.
    GC_WriteBarrier(key, embedded);
    made->push_back(key);
    made->push_back(embedded);
    KeyChannelMap keys = OneKey(key);
    real->GetKeyframeStore()->AddKeyframe(0, 1, false, false, keys);
    made->push_back(real->GetKeyframeStore()->keyframes[0]);
    auto* moment = new CMomentEventKey();
    KeyChannelMap moments = OneKey(moment);
    s->momentKeyframes->AddKeyframe(5, 0, false, false, moments);
    made->push_back(moment);
    made->push_back(s->momentKeyframes->keyframes[0]);
    return s;
}

TEST_F(SequenceObjectTest, ACollectionKeepsATableSequenceWholeAndFreesADroppedOne) {
    std::vector<PLObjectBase*> kept, dropped;
    BuildTree(Sequence_Create(), &kept);
    // A sequence made with new is in no table, so nothing refers to this tree once BuildTree has
    // dropped its root. Sequence_Create above enters its sequence in the table.
    BuildTree(new CSequence(), &dropped);
    // The id has to be read before the collection, while the track still exists. dropped[0] is the
    // sequence itself, the first object BuildTree lists.
    const int32_t droppedTrackId = static_cast<CSequence*>(dropped[0])->firstTrack->id;
    GC_StressCollect();
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_TRUE(CollectorTestScope::Alive(kept[k])) << "kept object " << k;
    for (size_t k = 0; k < dropped.size(); ++k) EXPECT_FALSE(CollectorTestScope::Alive(dropped[k])) << "dropped object " << k;
    // A freed track leaves the track map.
    EXPECT_EQ(TrackMap_Find(droppedTrackId), nullptr);
    // Emptying the table lets the collector have the rest.
    Sequence_FreeAll();
    GC_StressCollect();
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_FALSE(CollectorTestScope::Alive(kept[k])) << "kept object " << k;
}

// An object a script holds keeps alive everything it refers to and hands out: an evaluation node its
// parent node ("parent"), a clip mask its mask and subject tracks (linked or not), a linked track its
// own store (which the parameter caches read) and the track it links to.
TEST_F(SequenceObjectTest, AHeldObjectKeepsWhatItRefersTo) {
    struct Row {
        const char* what;
        std::function<std::pair<PLObjectBase*, std::vector<PLObjectBase*>>()> make; // held, referred to
    };
    const Row rows[] = {
        {"node and its parent",
         [] {
             auto* parent = new TrackEvalNode();
             GCRootScope root(parent);
             TrackEvalNode** link = &parent->firstChild;
             // The child is created through the parent's firstChild slot. Only the child is held
             // later, so the parent must survive through the child's reference back to it.
             TrackEvalNode* child = TrackEvalNode_GetOrCreate(parent, link);
             return std::pair<PLObjectBase*, std::vector<PLObjectBase*>>{child, {parent}};
         }},
        {"linked clip mask and its mask and subject",
         [] {
             auto* clip = static_cast<CSequenceClipMaskTrack*>(SequenceTrack_Create(kTrackClipMask));
             GCRootScope root(clip);
             CSequenceBaseTrack* target = SequenceTrack_Create(kTrackClipMask);
             // The target is not rooted and the tag is made from its id alone, so the clip's
             // marking must reach it through the link.
             clip->AddTag(new TagLink(target->id));
             clip->mask = SequenceTrack_Create(kTrackClipMaskMask);
             GC_WriteBarrier(clip, clip->mask);
             clip->subject = SequenceTrack_Create(kTrackClipMaskSubject);
             GC_WriteBarrier(clip, clip->subject);
             return std::pair<PLObjectBase*, std::vector<PLObjectBase*>>{clip, {clip->mask, clip->subject, target}};
         }},
        {"linked track, its own store and the track it links to",
         [] {
             CSequenceBaseTrack* track = SequenceTrack_Create(kTrackReal);
             GCRootScope root(track);
             CSequenceBaseTrack* target = SequenceTrack_Create(kTrackReal);
             track->AddTag(new TagLink(target->id));
             return std::pair<PLObjectBase*, std::vector<PLObjectBase*>>{
                 track, {track->GetKeyframeStore(), target, target->GetKeyframeStore()}};
         }},
    };
    for (const Row& r : rows) {
        auto [held, referred] = r.make();
        // Only the held object is rooted, so whatever else survives does so through it. The
        // rooting comes straight after make, before any collection, because the root inside make
        // has already ended.
        scope.Root(held);
        GC_StressCollect();
        for (size_t k = 0; k < referred.size(); ++k)
            EXPECT_TRUE(CollectorTestScope::Alive(referred[k])) << r.what << ": object " << k;
        scope.Unroot(held);
    }
}

} // namespace

namespace {

// Objects made while game data loads live in the oldest generation: emptying the tables lets a full
// collection have them too.
TEST(SequenceTablesTest, EmptiedTablesLetAFullCollectionFreeWhatTheLoadMade) {
    // This test does not use the fixture, so it brings its own scope and empties the tables in its
    // body.
    CollectorTestScope scope;
    std::vector<PLObjectBase*> kept, held;
    GC_SetNewGeneration(kGCOldestGeneration);
    BuildTree(Sequence_Create(), &kept);
    auto* sprite = new CSequence();
    // The sprite's sequence is not made by Sequence_Create, so this hold is what keeps it through
    // the first full collection. Sequence_FreeAll ends the hold as well.
    Sequence_Hold(sprite);
    BuildTree(sprite, &held);
    CAnimCurve* curve = AnimCurve_Create();
    // Objects made from here on are young again. Leaving the oldest generation set would carry
    // over into the tests that follow.
    GC_SetNewGeneration(0);
    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(kept[0]));
    EXPECT_TRUE(CollectorTestScope::Alive(held[0]));
    Sequence_FreeAll();
    GC_CollectAll();
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_FALSE(CollectorTestScope::Alive(kept[k])) << "kept object " << k;
    for (size_t k = 0; k < held.size(); ++k) EXPECT_FALSE(CollectorTestScope::Alive(held[k])) << "held object " << k;
    EXPECT_FALSE(CollectorTestScope::Alive(curve));
}

} // namespace
