// Cameras and the camera manager: the slot table and its lookups, the matrices built from a view
// rectangle, the view area a camera applies, the follow step, script values and their collector
// proxy, and the cameras of a room's views.
#include "engine/world/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/platform/window_sources.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/event_context.h"
#include "engine/world/instance_collision.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/error_of.h"
#include "tests/world/instance_test_world.h"

namespace {

// (x, y, z, 1) x m, divided by w.
std::vector<float> Project(const float m[16], float x, float y, float z) {
    // Points are row vectors, so translation sits in elements 12 to 14. That is why the tests
    // below read a camera's position from elements 12 and 13 of its inverse view matrix. The
    // fourth component must not be zero, because nothing guards the division.
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// Fixture that gives every camera test an empty camera table and freshly initialised room globals
// on top of the instance world. The camera manager is global state, so ids such as 0, 1 and 2 can
// be written as literals only because the table is emptied around each test.
class CameraTest : public instance_test::InstanceWorld {
protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        // The mode is global and outlives the test, so the value found here is kept and put back
        // in TearDown.
        m_versionTwo = GameHeader_IsVersionTwoMode();
        GameHeader_SetVersionTwoMode(true);
        CameraManager().Reset();
        Room_InitGlobals();
    }
    // Cameras and rooms are released while the forced mode still holds. The saved mode is then
    // restored before the base fixture takes down its own world.
    void TearDown() override {
        CameraManager().Reset();
        Room_FreeAll();
        GameHeader_SetVersionTwoMode(m_versionTwo);
        InstanceWorld::TearDown();
    }
    // Starts a room of that size whose views 0..n-1 name the given camera ids.
    CRoom* StartRoom(int32_t width, int32_t height, const std::vector<int32_t>& viewCameras = {}) {
        // The room is handed to the room table by Room_SetData and released by Room_FreeAll, so
        // callers must not delete it.
        auto* room = new CRoom;
        room->width = width;
        room->height = height;
        Room_SetData(0, room);
        Room_SetOrder({0});
        Room_Start(0, false);
        // The camera ids go into the views of the running room after it has started. Nothing here
        // refreshes the manager's view table, so tests that read it call RebuildViewCameras
        // themselves. The list must not be longer than the room's views, since the loop does not
        // check.
        CRoom* current = Room_GetCurrent();
        for (size_t v = 0; v < viewCameras.size(); ++v)
            current->views[v].cameraId = viewCameras[v];
        return current;
    }
    // Makes a camera whose matrices match the given rectangle. The camera belongs to the manager,
    // which frees it on Reset.
    static CCamera* ViewCamera(float x, float y, float w, float h, float angle = 0) {
        CCamera* c = CameraManager().CreateCamera();
        c->viewX = x;
        c->viewY = y;
        c->viewWidth = w;
        c->viewHeight = h;
        c->viewAngle = angle;
        // The matrices are derived from the fields, so this has to come after all five
        // assignments. A caller that changes a field later must call it again or set
        // rebuildFromRect.
        c->CentreOnViewPosition();
        return c;
    }

private:
    bool m_versionTwo = false;
};

// ---- The table -------------------------------------------------------------------------------------

TEST_F(CameraTest, IdsAreSlotsAndTheTableDoublesWhenFull) {
    struct Row {
        int32_t id, capacity;
    };
    // Growth happens only when no slot is free: id 1 finds one slot taken and doubles to 2, id 2
    // doubles to 4, id 3 still fits, and id 4 doubles to 8.
    const Row rows[] = {{0, 1}, {1, 2}, {2, 4}, {3, 4}, {4, 8}};
    for (const Row& r : rows) {
        CCamera* c = CameraManager().CreateCamera();
        EXPECT_EQ(c->GetID(), r.id);
        EXPECT_EQ(CameraManager().GetCapacity(), r.capacity) << "after id " << r.id;
        // Creating a camera also moves the last-hit index onto it, before any lookup has been
        // made.
        EXPECT_EQ(CameraManager().GetLastHitIndex(), r.id);
        EXPECT_EQ(CameraManager().Find(r.id), c);
    }
}

TEST_F(CameraTest, AFreedSlotIsReusedOnlyFromTheFirstSearchIndexOn) {
    struct Row {
        int32_t firstSearchIndex, expected;
    };
    // Slots 0 and 2 are taken, 1 and 3 are free. Starting at 1 or below finds slot 1; starting at
    // 2 or 3 skips it and finds 3. Starting at 9 lies past the four slots, so nothing is found,
    // the table doubles and the camera gets the first new slot, 4, rather than 9.
    const Row rows[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 3}, {3, 3}, {9, 4}};
    for (const Row& r : rows) {
        // Each row needs the same starting table, because the camera created at the end of the
        // previous row has filled a slot or grown it.
        CameraManager().Reset();
        for (int i = 0; i < 3; ++i)
            CameraManager().CreateCamera(); // ids 0..2, capacity 4
        CameraManager().FreeById(1);
        EXPECT_EQ(CameraManager().Find(1), nullptr);
        CameraManager().SetFirstSearchIndex(r.firstSearchIndex);
        EXPECT_EQ(CameraManager().CreateCamera()->GetID(), r.expected) << "first search " << r.firstSearchIndex;
    }
}

TEST_F(CameraTest, AddUnderAnIdGrowsTheTableAndReplacesAnOccupant) {
    for (int i = 0; i < 3; ++i)
        CameraManager().CreateCamera(); // capacity 4
    // The rows build on each other, so their order matters. From 4 slots, doubling to 8 does not
    // reach id 10, so the size is 10 + 16 = 26. Ids 40 and 60 fit after doubling to 52 and 104. Id
    // 300 does not fit in 208, which gives 316, and id 5 already fits.
    struct Row {
        int32_t id, capacity;
    };
    // Doubling when that is enough, else id + 16.
    const Row rows[] = {{10, 26}, {40, 52}, {60, 104}, {300, 316}, {5, 316}};
    for (const Row& r : rows) {
        // A camera built by hand has to go through Camera_Init before it is added. From Add on the
        // manager owns it, so the test does not delete it.
        auto* c = new CCamera;
        Camera_Init(c);
        CameraManager().Add(c, r.id);
        EXPECT_EQ(CameraManager().GetCapacity(), r.capacity) << r.id;
        EXPECT_EQ(c->GetID(), r.id);
        EXPECT_EQ(CameraManager().Find(r.id), c);
    }
    // An occupied slot is emptied first: the old camera stops being the active one.
    CameraManager().SetActive(10);
    auto* replacement = new CCamera;
    Camera_Init(replacement);
    CameraManager().Add(replacement, 10);
    // The replacement has the same id as the old active camera but does not inherit its active
    // state.
    EXPECT_EQ(CameraManager().GetActive(), nullptr);
    EXPECT_EQ(CameraManager().Find(10), replacement);
    // -1 takes a free slot; no camera does nothing.
    auto* loose = new CCamera;
    Camera_Init(loose);
    CameraManager().Add(loose, -1);
    // Slots 0 to 2 were filled at the start and 3 was never used, so 3 is the first free one
    // although higher ids are occupied.
    EXPECT_EQ(loose->GetID(), 3);
    CameraManager().Add(nullptr, 7);
    EXPECT_EQ(CameraManager().Find(7), nullptr);
}

TEST_F(CameraTest, LookupsOfIdsThatNameNoCameraGiveNone) {
    CCamera* c = CameraManager().CreateCamera();
    CameraManager().SetActive(c->GetID());
    EXPECT_EQ(CameraManager().GetActive(), c);
    // The one camera has id 0, so these cover negative ids, the first index past the table and one
    // far beyond it.
    for (int32_t id : {-1, -7, 1, 5, 1000000}) {
        EXPECT_EQ(CameraManager().Find(id), nullptr) << id;
        EXPECT_EQ(CameraManager().FindIndex(id), -1) << id;
        // Activating an unknown id does not keep the previous camera: it returns null and leaves
        // none active.
        EXPECT_EQ(CameraManager().SetActive(id), nullptr) << id;
        EXPECT_EQ(CameraManager().GetActive(), nullptr) << id;
        // Freeing an id without a camera must change nothing; the check after the loop confirms
        // that camera 0 is still there.
        CameraManager().FreeById(id);
    }
    EXPECT_EQ(CameraManager().Find(0), c);
}

TEST_F(CameraTest, FreeingTheActiveCameraLeavesNoActiveCamera) {
    CameraManager().CreateCamera();
    CCamera* c = CameraManager().CreateCamera();
    CameraManager().SetActive(c->GetID());
    CameraManager().FreeById(c->GetID());
    EXPECT_EQ(CameraManager().GetActive(), nullptr);
    // CreateCamera had left the last-hit index at 1. It must drop to -1 with the camera, or a
    // lookup that starts from it could lead to a freed slot.
    EXPECT_EQ(CameraManager().GetLastHitIndex(), -1);
    EXPECT_EQ(CameraManager().Find(1), nullptr);
}

// ---- Matrices ----------------------------------------------------------------------------------------

TEST_F(CameraTest, AFreshCameraHoldsItsInitialValues) {
    CCamera* c = CameraManager().CreateCamera();
    float identity[16];
    Matrix_Identity(identity);
    float m[16];
    c->GetProjMat(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], identity[i]);
    // The combined matrix starts as all zeros, not as a product of the initial matrices, so it is
    // of no use for projection until a set-up has filled it.
    c->GetViewProjMat(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], 0.0f);
    EXPECT_TRUE(c->Is2D());
    EXPECT_FALSE(c->IsViewFromRect());
    EXPECT_EQ(c->target, -1);
    // A real -1 stands for no script, and the run methods then return false without calling
    // anything.
    for (const RValue* v : {&c->beginScript, &c->endScript, &c->updateScript}) {
        EXPECT_EQ(v->Kind(), VALUE_REAL);
        EXPECT_EQ(v->real, -1.0);
    }
}

TEST_F(CameraTest, SetUpsMapTheViewRectangleOntoClipSpace) {
    // Both set-ups get the centre of the rectangle: 100 + 320 / 2 = 260 and 50 + 240 / 2 = 170.
    // They must agree on where the corners fall horizontally and differ only in the sign of clip
    // y.
    struct Row {
        bool perspective;
        float topY; // clip y of the rectangle's top edge
    };
    // The orthographic view keeps y growing upward in clip space; the perspective one flips it.
    const Row rows[] = {{false, -1.0f}, {true, 1.0f}};
    for (const Row& r : rows) {
        CCamera* c = CameraManager().CreateCamera();
        c->viewX = 100;
        c->viewY = 50;
        c->viewWidth = 320;
        c->viewHeight = 240;
        if (r.perspective) c->SetupPerspective(260, 170);
        else c->SetupOrthographic(260, 170);
        EXPECT_EQ(c->Is2D(), !r.perspective);
        EXPECT_EQ(c->IsPerspective(), r.perspective);
        // The corners are taken at z = 0, the plane in which the room lies. The bottom right one
        // is 100 + 320 = 420 and 50 + 240 = 290.
        const std::vector<float> topLeft = Project(c->viewProjMat.m, 100, 50, 0);
        const std::vector<float> bottomRight = Project(c->viewProjMat.m, 420, 290, 0);
        EXPECT_NEAR(topLeft[0], -1.0f, 1e-4f) << r.perspective;
        EXPECT_NEAR(topLeft[1], r.topY, 1e-4f) << r.perspective;
        EXPECT_NEAR(bottomRight[0], 1.0f, 1e-4f) << r.perspective;
        EXPECT_NEAR(bottomRight[1], -r.topY, 1e-4f) << r.perspective;
        // The inverse takes the clip point back to the room.
        const float clip[3] = {topLeft[0], topLeft[1], topLeft[2]};
        // All three clip components go back in, since under perspective the depth also affects the
        // room position that the inverse yields.
        const std::vector<float> back = Project(c->invViewProjMat.m, clip[0], clip[1], clip[2]);
        EXPECT_NEAR(back[0], 100.0f, 1e-2f);
        EXPECT_NEAR(back[1], 50.0f, 1e-2f);
        // The camera sits at the centre.
        EXPECT_NEAR(c->invViewMat.m[12], 260.0f, 1e-3f);
        EXPECT_NEAR(c->invViewMat.m[13], 170.0f, 1e-3f);
    }
}

TEST_F(CameraTest, AnyOffAxisElementMakesTheCameraThreeDimensional) {
    // Elements of the projection (and two of the view) whose non-zero value means a 3D camera.
    struct Row {
        bool projection;
        int element;
    };
    // Each element is tried alone on a new camera, so a check that leaves one of them out fails on
    // its own row.
    const Row rows[] = {{true, 11}, {true, 4}, {true, 8}, {true, 1}, {true, 9},
                        {true, 2},  {true, 6}, {false, 2}, {false, 6}};
    for (const Row& r : rows) {
        CCamera* c = CameraManager().CreateCamera();
        float m[16];
        Matrix_Identity(m);
        m[r.element] = 0.25f;
        if (r.projection) c->SetProjMat(m);
        else c->SetViewMat(m);
        EXPECT_FALSE(c->Is2D()) << (r.projection ? "projection " : "view ") << r.element;
        // NaN must count as off-axis too. It compares unequal to zero, but a check written as a
        // magnitude above some threshold would be false for it and wrongly report 2D.
        m[r.element] = std::nanf("");
        if (r.projection) c->SetProjMat(m);
        else c->SetViewMat(m);
        EXPECT_FALSE(c->Is2D()) << "NaN at " << r.element;
        // Setting a clean matrix on the same camera brings 2D back, so the state is worked out
        // again on each set and does not stick.
        Matrix_Identity(m);
        m[3] = 5.0f; // not one of them
        if (r.projection) c->SetProjMat(m);
        else c->SetViewMat(m);
        EXPECT_TRUE(c->Is2D()) << r.element;
    }
}

TEST_F(CameraTest, ApplyingACameraSetsTheViewAreaWithTheAngleTurnedBack) {
    struct Row {
        float angle, area;
    };
    // The area's angle is the camera's angle negated and brought into 0 to 360: 30 gives 330, -45
    // gives 45 and -300 gives 300. The position and size stay those of the unturned rectangle.
    const Row rows[] = {{0, 0}, {30, 330}, {90, 270}, {-45, 45}, {180, 180}, {-300, 300}};
    for (const Row& r : rows) {
        CCamera* c = ViewCamera(100, 50, 320, 240, r.angle);
        c->Apply();
        const ViewArea& a = Graphics_GetViewArea();
        EXPECT_NEAR(a.x, 100.0f, 1e-2f) << r.angle;
        EXPECT_NEAR(a.y, 50.0f, 1e-2f) << r.angle;
        EXPECT_NEAR(a.width, 320.0f, 1e-2f) << r.angle;
        EXPECT_NEAR(a.height, 240.0f, 1e-2f) << r.angle;
        // The small offset before the modulo makes values on both sides of the wrap compare as
        // equal. For example 359.999 becomes 360.009 and then 0.009, close to the expected 0.01,
        // where without the offset it would be almost 360 away from 0.
        EXPECT_NEAR(std::fmod(a.angle + 0.01f, 360.0f), r.area + 0.01f, 2e-2f) << r.angle;
    }
}

TEST_F(CameraTest, ApplyRebuildsAMovedCameraFirst) {
    CCamera* c = ViewCamera(0, 0, 320, 240);
    // Changing the fields alone leaves the matrices at the old place. The flag tells Apply to
    // rebuild them from the rectangle before it derives the view area, and Apply clears it
    // afterwards.
    c->viewX = 64;
    c->viewY = 32;
    c->rebuildFromRect = true;
    c->Apply();
    EXPECT_FALSE(c->IsViewFromRect());
    EXPECT_NEAR(Graphics_GetViewArea().x, 64.0f, 1e-2f);
    EXPECT_NEAR(Graphics_GetViewArea().y, 32.0f, 1e-2f);
    // The near edges lie one unit outside the view, 64 - 1 and 32 - 1, while the far ones are
    // exactly 64 + 320 = 384 and 32 + 240 = 272.
    EXPECT_EQ(Graphics_GetViewRect(), (ViewRect{63, 31, 384, 272}));
}

TEST_F(CameraTest, APerspectiveCameraAppliesTheWholeRoom) {
    CCamera* c = CameraManager().CreateCamera();
    c->viewWidth = 320;
    c->viewHeight = 240;
    c->SetupPerspective(160, 120);
    // With no current room there is no size to take, so the area falls back to a unit square at
    // the origin.
    c->Apply();
    const ViewArea& none = Graphics_GetViewArea();
    EXPECT_EQ((std::vector<float>{none.x, none.y, none.width, none.height, none.angle}),
              (std::vector<float>{0, 0, 1, 1, 0}));
    StartRoom(1200, 700);
    // The same camera, unchanged, now gives the room's size, so the area is looked up at each
    // Apply and not fixed at set-up. Its own 320 by 240 rectangle plays no part.
    c->Apply();
    const ViewArea& room = Graphics_GetViewArea();
    EXPECT_EQ((std::vector<float>{room.x, room.y, room.width, room.height, room.angle}),
              (std::vector<float>{0, 0, 1200, 700, 0}));
}

TEST_F(CameraTest, ADegenerateCameraAppliesAFiniteViewArea) {
    // No height: no direction to read the angle from.
    CCamera* c = ViewCamera(10, 20, 0, 0);
    // Only finiteness is required here. No particular angle or position is promised for a
    // rectangle without size.
    c->Apply();
    const ViewArea& a = Graphics_GetViewArea();
    EXPECT_TRUE(std::isfinite(a.angle));
    EXPECT_TRUE(std::isfinite(a.x));
}

TEST_F(CameraTest, CopyFromTakesMatricesAndTheRectangleOnly) {
    CCamera* source = ViewCamera(10, 20, 300, 200, 15);
    source->speedX = 7;
    source->target = 3;
    CCamera* copy = CameraManager().CreateCamera();
    // The copy takes what is needed to show the same picture. How the camera moves and which slot
    // it occupies remain its own, so it keeps its default speed and target and its id 1.
    copy->CopyFrom(*source);
    EXPECT_EQ((std::vector<float>{copy->viewX, copy->viewY, copy->viewWidth, copy->viewHeight, copy->viewAngle}),
              (std::vector<float>{10, 20, 300, 200, 15}));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(copy->viewMat.m[i], source->viewMat.m[i]);
        EXPECT_EQ(copy->invViewProjMat.m[i], source->invViewProjMat.m[i]);
    }
    EXPECT_EQ(copy->speedX, 0);
    EXPECT_EQ(copy->target, -1);
    EXPECT_EQ(copy->GetID(), 1);
}

// ---- Follow step -------------------------------------------------------------------------------------

TEST_F(CameraTest, TheFollowStepMovesTheViewAfterItsTarget) {
    // The view moves when the target comes closer to an edge than the border. Near edge: 510 - 32
    // = 478. Far edge: 400 + 32 - 320 = 112. When twice the border is at least the view size, as
    // with 200 and 320, the target is centred instead: 1000 - 160 = 840.
    struct Row {
        const char* what;
        int32_t room;
        float start, size, border, speed, target, expected;
    };
    // A speed of -1 means no limit, otherwise it caps the step: from 300 towards -22 at speed 4
    // gives 296. The room limits come last, near side before far side. With a room of 200 and a
    // view of 320 the far limit is 200 - 320 = -120, and it wins over 0. A target at 400.9 counts
    // as 400, or the result would be 112.9.
    const Row rows[] = {
        {"wide borders centre the target", 2000, 0, 320, 200, -1, 1000, 840},
        {"behind the near border", 2000, 500, 320, 32, -1, 510, 478},
        {"past the far border", 2000, 0, 320, 32, -1, 400, 112},
        {"inside the borders", 2000, 100, 320, 32, -1, 200, 100},
        {"the speed limits a step", 2000, 0, 320, 32, 4, 400, 4},
        {"the speed limits a step back", 2000, 300, 320, 32, 4, 10, 296},
        {"speed 0 keeps the view", 2000, 0, 320, 32, 0, 400, 0},
        {"never before the room", 2000, 100, 320, 32, -1, 10, 0},
        {"never past the room", 1000, 0, 320, 32, -1, 990, 680},
        {"a narrow room puts the view before it", 200, 0, 320, 32, -1, 100, -120},
        {"the target's position is floored", 2000, 0, 320, 32, -1, 400.9f, 112},
    };
    CObjectResource* object = AddObject();
    CInstance* instance = NewInstance(object->index, true);
    // The room is started once with no size; each row then writes its own size into the running
    // room.
    StartRoom(0, 0);
    for (const Row& r : rows) {
        Room_GetCurrent()->width = r.room;
        Room_GetCurrent()->height = r.room;
        // The view is square and every setting is the same on both axes, so one expected number
        // checks the horizontal and the vertical step.
        CCamera* c = ViewCamera(r.start, r.start, r.size, r.size);
        c->borderX = c->borderY = r.border;
        c->speedX = c->speedY = r.speed;
        c->target = object->index;
        instance->x = instance->y = r.target;
        c->UpdateFollow();
        EXPECT_EQ(c->viewX, r.expected) << r.what;
        EXPECT_EQ(c->viewY, r.expected) << r.what << " (vertically)";
        // The follow step must also rebuild the matrices, not just the rectangle. In the first row
        // the camera sits at 840 + 160 = 1000, right on the target.
        EXPECT_NEAR(c->invViewMat.m[12], r.expected + r.size / 2, 1e-3f) << r.what;
    }
}

TEST_F(CameraTest, ALimitedSpeedReachesTheTargetStepByStep) {
    CObjectResource* object = AddObject();
    CInstance* instance = NewInstance(object->index, true);
    instance->x = 400;
    StartRoom(4000, 4000);
    CCamera* c = ViewCamera(0, 0, 320, 240);
    c->borderX = 32;
    c->speedX = 4;
    c->target = object->index;
    // The goal is 400 + 32 - 320 = 112, reached after 28 steps of 4. The remaining 12 steps check
    // that the view then rests there without overshooting.
    for (int step = 1; step <= 40; ++step) {
        c->UpdateFollow();
        EXPECT_EQ(c->viewX, std::min(4.0f * step, 112.0f)) << step;
    }
}

TEST_F(CameraTest, OnlyALiveTargetIsFollowed) {
    CObjectResource* object = AddObject();
    StartRoom(4000, 4000);
    // Creation order matters: the marked instance is the object's first, so it is the one followed
    // until its flags rule it out.
    CInstance* marked = NewInstance(object->index, true);
    CInstance* live = NewInstance(object->index, true);
    marked->x = 3000;
    live->x = 1000;
    struct Row {
        const char* what;
        uint32_t markedFlags, liveFlags;
        bool byId;
        float expected;
    };
    // The instances stand at 3000 and 1000, so the resulting view tells which one was chosen. If
    // neither is live, or the id names a deactivated one, the view stays at 0. Deleting the other
    // instance does not affect a target given by id.
    const Row rows[] = {
        {"first instance of the object", 0, 0, false, 3000 - 160},
        {"a deleted one is passed over", kInstanceFlagDeleted, 0, false, 1000 - 160},
        {"a deactivated one is passed over", kInstanceFlagDeactivated, 0, false, 1000 - 160},
        {"no live instance: no move", kInstanceFlagDeleted, kInstanceFlagDeactivated, false, 0},
        {"by instance id", kInstanceFlagDeleted, 0, true, 1000 - 160},
        {"a deactivated instance id: no move", 0, kInstanceFlagDeactivated, true, 0},
    };
    for (const Row& r : rows) {
        marked->flags = r.markedFlags;
        live->flags = r.liveFlags;
        CCamera* c = ViewCamera(0, 0, 320, 240);
        // Twice 200 exceeds the width of 320, so the view is centred on the target, which gives
        // the 160 subtracted in the rows.
        c->borderX = 200;
        c->speedX = -1;
        // The target field holds either an object index, which picks an instance of that object,
        // or the id of one instance.
        c->target = r.byId ? live->id : object->index;
        c->UpdateFollow();
        EXPECT_EQ(c->viewX, r.expected) << r.what;
    }
}

// Records the calls of a camera script: self and the event object at the time.
struct ScriptCall {
    PLObjectBase* self;
    int eventObject;
};
// Shared by all tests that use RecordCall, so a test clears it before it counts calls.
std::vector<ScriptCall> g_calls;

// Has the signature of a native method, so it can be wrapped by RValue_MakeMethod and set as a
// camera script. It returns the result slot as it received it.
RValue& RecordCall(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    // The event object index is sampled during the call because the camera changes it just for
    // that time and restores it afterwards.
    g_calls.push_back({self, g_CurrentObjectIndex});
    return result;
}

TEST_F(CameraTest, AnUpdateScriptReplacesTheFollowAndRunsOnTheScriptInstance) {
    CObjectResource* object = AddObject();
    CInstance* instance = NewInstance(object->index, true);
    instance->x = 1000;
    StartRoom(4000, 4000);
    // This creates the instance that scripts run on, so it has to happen before the first script
    // call.
    CameraManager().PrepareForRoom();
    ASSERT_NE(CameraManager().GetScriptInstance(), nullptr);
    // Takes id 0, so the camera under test has id 1 and its id cannot be mistaken for a zero event
    // object index.
    CameraManager().CreateCamera();
    CCamera* c = ViewCamera(0, 0, 320, 240);
    c->borderX = 200;
    c->speedX = -1;
    c->target = object->index;
    RValue method;
    RValue_MakeMethod(&method, RecordCall, nullptr);
    c->SetUpdateScript(method);
    g_calls.clear();
    // A marker value unlike any camera id here: the script must see the camera's id, and 42 must
    // be back once the step returns.
    g_CurrentObjectIndex = 42;
    c->UpdateFollow();
    // Without the script the follow step would have centred the target at 1000 - 160 = 840, so 0
    // shows that it was skipped.
    EXPECT_EQ(c->viewX, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].self, CameraManager().GetScriptInstance());
    EXPECT_EQ(g_calls[0].eventObject, c->GetID());
    EXPECT_EQ(g_CurrentObjectIndex, 42);
    // Begin and end scripts run the same way; -1 runs nothing.
    c->SetEndScript(method);
    EXPECT_TRUE(c->RunEndScript());
    EXPECT_FALSE(c->RunBeginScript());
    EXPECT_EQ(g_calls.size(), 2u);
    // Drops the test's own hold on the method; the camera's fields are cleaned up with the camera.
    method.Free();
}

TEST_F(CameraTest, ScriptFieldsTakeNumbersBooleansAndMethodsOnly) {
    CCamera* c = CameraManager().CreateCamera();
    // Pairs each setter with the field it writes and the name its error reports, so one loop
    // covers all three and catches a setter that writes to the wrong field.
    struct Setter {
        void (CCamera::*set)(const RValue&);
        RValue CCamera::*field;
        const char* name;
    };
    const Setter setters[] = {{&CCamera::SetBeginScript, &CCamera::beginScript, "camera_set_begin_script"},
                              {&CCamera::SetEndScript, &CCamera::endScript, "camera_set_end_script"},
                              {&CCamera::SetUpdateScript, &CCamera::updateScript, "camera_set_update_script"}};
    // The boolean comes last on purpose: it is what each field still holds when the refused values
    // are tried, and the second loop checks for exactly that kind.
    const RValue accepted[] = {RValue_MakeReal(4), RValue_MakeInt32(5), RValue_MakeInt64(6),
                               RValue{{.i64 = 1}, 0, VALUE_BOOL}};
    RValue text = RValue_MakeUndefined();
    text.AssignString("scr");
    const RValue refused[] = {text, RValue_MakeUndefined(), RValue{{.i64 = 0}, 0, VALUE_NULL}};
    for (const Setter& s : setters) {
        for (const RValue& v : accepted) {
            EXPECT_EQ(ErrorOf([&] { (c->*s.set)(v); }), "<no error>") << s.name << " kind " << v.Kind();
            EXPECT_EQ((c->*s.field).Kind(), v.Kind());
        }
        for (const RValue& v : refused) {
            // A refusal raises an error instead of storing anything, and the message starts with
            // the script function's name, so a setter that passes the wrong name is caught.
            EXPECT_EQ(ErrorOf([&] { (c->*s.set)(v); }), std::string(s.name) + " :: invalid script reference")
                << "kind " << v.Kind();
            EXPECT_EQ((c->*s.field).Kind(), VALUE_BOOL) << "the field keeps its value";
        }
    }
    // Numbers and booleans need no collector tracking, so none of these calls may have created a
    // proxy.
    EXPECT_EQ(c->proxy, nullptr);
    text.Free();
}

// ---- The collector proxy -------------------------------------------------------------------------

class CameraCollectorTest : public CameraTest {
protected:
    // Turns the collector on for tests that check object lifetime. Both switches are global, so
    // their old values are kept for TearDown.
    void SetUp() override {
        CameraTest::SetUp();
        m_enabled = GCEnabled;
        m_threaded = GCMultithreaded;
        GCEnabled = true;
        // With collection on a single thread, its outcome can be checked right after the collect
        // call returns.
        GCMultithreaded = false;
        scope = new CollectorTestScope();
    }
    void TearDown() override {
        // Cameras go first, while the collector is still enabled and the scope exists, because
        // they may hold proxies and method objects. The base fixture's later Reset then finds an
        // empty table.
        CameraManager().Reset();
        delete scope;
        GCEnabled = m_enabled;
        GCMultithreaded = m_threaded;
        CameraTest::TearDown();
    }
    CollectorTestScope* scope = nullptr;

private:
    bool m_enabled = false, m_threaded = false;
};

TEST_F(CameraCollectorTest, TheProxyKeepsAMethodScriptAliveUntilTheCameraIsFreed) {
    CCamera* c = CameraManager().CreateCamera();
    RValue method;
    RValue_MakeMethod(&method, RecordCall, nullptr);
    // Kept only to ask the scope whether the object is still alive; it must not be dereferenced
    // after the camera is freed.
    PLObjectBase* object = method.obj;
    c->SetEndScript(method);
    // From here on the camera is the method's only holder, so its survival depends on the camera's
    // proxy.
    method.Free();
    ASSERT_NE(c->proxy, nullptr);
    Camera_GCProxy* proxy = c->proxy;
    EXPECT_EQ(proxy->objectType, OBJECT_TYPE_CONTAINER);
    c->SetBeginScript(c->endScript); // a second method keeps the one proxy
    EXPECT_EQ(c->proxy, proxy);

    // Both the full and the generational collection are run, since an object may survive one and
    // still be reclaimed by the other if the proxy is not treated as a root.
    GC_CollectAll();
    GC_CollectGenerations(4);
    EXPECT_TRUE(CollectorTestScope::Alive(object));
    EXPECT_TRUE(CollectorTestScope::Alive(proxy));

    // Freeing the camera must release the proxy as well. If it stayed rooted, both it and the
    // method would outlive the collection that follows.
    CameraManager().FreeById(c->GetID());
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(object));
    EXPECT_FALSE(CollectorTestScope::Alive(proxy));
}

// ---- Room cameras ------------------------------------------------------------------------------------

TEST_F(CameraTest, TheViewCameraTableFollowsTheRoomsViews) {
    CCamera* standard = CameraManager().CreateCamera();
    CCamera* first = CameraManager().CreateCamera();
    CCamera* second = CameraManager().CreateCamera();
    Camera_SetDefaultId(standard->GetID());
    // View 1 names no camera, and view 3 names an id that does not exist; both must come out as
    // empty entries.
    StartRoom(640, 480, {first->GetID(), -1, second->GetID(), 77});
    CameraManager().RebuildViewCameras();
    // Entry 0 is the default camera and entry e belongs to view e - 1, so eight views make nine
    // entries and the camera of view 2 is found at entry 3.
    const CCamera* expected[9] = {standard, first, nullptr, second, nullptr, nullptr, nullptr, nullptr, nullptr};
    for (int e = 0; e < 9; ++e)
        EXPECT_EQ(CameraManager().GetViewCamera(e), expected[e]) << "entry " << e;
    // No explicit rebuild follows: freeing a camera must itself take it out of the table, or the
    // entry would point to freed memory.
    CameraManager().FreeById(second->GetID());
    EXPECT_EQ(CameraManager().GetViewCamera(3), nullptr);
}

TEST_F(CameraTest, AFreedViewCameraIsNeverFoundThroughTheViewTable) {
    CCamera* first = CameraManager().CreateCamera();
    StartRoom(640, 480, {first->GetID()});
    CameraManager().RebuildViewCameras();
    ASSERT_EQ(CameraManager().GetViewCamera(1), first);
    Room_FreeAll(); // no current room: the table is not rebuilt
    ASSERT_EQ(Room_GetCurrent(), nullptr);
    // Because no room is left to rebuild from, the free has to clear the entry directly.
    CameraManager().FreeById(0);
    EXPECT_EQ(CameraManager().GetViewCamera(1), nullptr);
    EXPECT_EQ(CameraManager().Find(0), nullptr);
}

TEST_F(CameraTest, RoomCamerasAreClonesFreedAtRoomEndUnlessKept) {
    CCamera* resource = ViewCamera(10, 20, 300, 200, 5);
    // These are the fields that CopyFrom leaves out. A clone has to carry them, or a room's camera
    // would lose its follow behaviour and scripts.
    resource->speedX = 3;
    resource->borderY = 9;
    resource->target = 4;
    resource->SetBeginScript(RValue_MakeReal(12));
    // The search starts after the resource's slot, so clones are placed from id 1 on.
    CameraManager().SetFirstSearchIndex(1);
    CCamera* clone = CameraManager().CloneCamera(resource->GetID());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetID(), 1);
    EXPECT_TRUE(clone->forRoomInstance);
    EXPECT_EQ((std::vector<float>{clone->viewX, clone->viewY, clone->viewWidth, clone->viewHeight,
                                  clone->viewAngle, clone->speedX, clone->borderY}),
              (std::vector<float>{10, 20, 300, 200, 5, 3, 9}));
    EXPECT_EQ(clone->target, 4);
    EXPECT_EQ(clone->beginScript.real, 12);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(clone->viewProjMat.m[i], resource->viewProjMat.m[i]);
    EXPECT_EQ(CameraManager().CloneCamera(99), nullptr);

    // Two kinds of camera must outlive the room: a clone marked to be kept, and one that was made
    // directly and therefore does not carry the room mark.
    CCamera* kept = CameraManager().CloneCamera(resource->GetID());
    kept->keepWithRoom = true;
    CCamera* plain = CameraManager().CreateCamera(); // not cloned for the room
    // Creates the script instance, so the null check below shows that FreeRoomCameras removed it
    // and not that it was missing from the start.
    CameraManager().PrepareForRoom();
    CameraManager().FreeRoomCameras();
    EXPECT_EQ(CameraManager().GetScriptInstance(), nullptr);
    EXPECT_EQ(CameraManager().Find(0), resource);
    EXPECT_EQ(CameraManager().Find(1), nullptr);
    // Survivors keep their ids and addresses; freeing the clone in slot 1 does not move the
    // cameras behind it.
    EXPECT_EQ(CameraManager().Find(kept->GetID()), kept);
    EXPECT_EQ(CameraManager().Find(plain->GetID()), plain);
}

TEST_F(CameraTest, ACameraMadeFromARoomViewIsSetUpAroundIt) {
    // Every field gets its own value, so two that were swapped while being carried over would
    // show. The view's object becomes the follow target.
    RoomView view;
    view.viewX = 32;
    view.viewY = 16;
    view.viewWidth = 256;
    view.viewHeight = 128;
    view.hspeed = 5;
    view.vspeed = -1;
    view.borderH = 40;
    view.borderV = 24;
    view.object = 6;
    CCamera* c = CameraManager().CreateFromView(&view);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((std::vector<float>{c->viewX, c->viewY, c->viewWidth, c->viewHeight, c->speedX, c->speedY,
                                  c->borderX, c->borderY, c->viewAngle}),
              (std::vector<float>{32, 16, 256, 128, 5, -1, 40, 24, 0}));
    EXPECT_EQ(c->target, 6);
    EXPECT_TRUE(c->Is2D());
    // The camera is set up at the centre of the view: 32 + 256 / 2 = 160 and 16 + 128 / 2 = 80.
    EXPECT_NEAR(c->invViewMat.m[12], 160.0f, 1e-3f);
    EXPECT_NEAR(c->invViewMat.m[13], 80.0f, 1e-3f);
    EXPECT_EQ(CameraManager().CreateFromView(nullptr), nullptr);
}

TEST_F(CameraTest, AViewsRegionIsTheBoxOfWhatItsCameraShows) {
    struct Row {
        const char* what;
        float x, y, w, h, angle;
        bool moved; // the rectangle changed after the last set-up
        InstanceBox expected;
    };
    // The quarter turn swaps the half sizes 160 and 120 around the centre (260, 170), giving 140
    // to 380 and 10 to 330. At 45 degrees the corners of a 100 square lie about 70.7 from the
    // centre at 50, so -20.7 and 120.7 become -21 and 121.
    const Row rows[] = {
        {"a plain rectangle", 100, 50, 320, 240, 0, false, {100, 50, 420, 290}},
        {"turned a quarter", 100, 50, 320, 240, 90, false, {140, 10, 380, 330}},
        {"turned an eighth", 0, 0, 100, 100, 45, false, {-21, -21, 121, 121}},
        {"moved since its set-up", 10, 20, 64, 32, 0, true, {10, 20, 74, 52}},
    };
    CRoom* room = StartRoom(4000, 4000);
    for (const Row& r : rows) {
        // Starts with matrices for a small 8 by 8 view. In the moved row these stay in place
        // behind the flag, so the right box appears only if the region lookup rebuilds the camera
        // first.
        CCamera* c = ViewCamera(0, 0, 8, 8);
        c->viewX = r.x;
        c->viewY = r.y;
        c->viewWidth = r.w;
        c->viewHeight = r.h;
        c->viewAngle = r.angle;
        if (r.moved) c->rebuildFromRect = true;
        else c->CentreOnViewPosition();
        room->views[3].cameraId = c->GetID();
        // Filled with junk values so that a box left unwritten cannot pass for a result.
        InstanceBox box{1, 2, 3, 4};
        EXPECT_TRUE(Camera_ViewRegion(3, &box)) << r.what;
        EXPECT_EQ((std::vector<int32_t>{box.left, box.top, box.right, box.bottom}),
                  (std::vector<int32_t>{r.expected.left, r.expected.top, r.expected.right, r.expected.bottom}))
            << r.what;
    }
    // No camera, another view, no room: the empty region.
    for (int32_t view : {0, 8, -1}) {
        // View 0 exists but has no camera, while 8 and -1 lie just outside the range 0 to 7. On
        // failure the box must be zeroed as well, not just reported.
        InstanceBox box{1, 2, 3, 4};
        EXPECT_FALSE(Camera_ViewRegion(view, &box)) << view;
        EXPECT_EQ((std::vector<int32_t>{box.left, box.top, box.right, box.bottom}), (std::vector<int32_t>{0, 0, 0, 0}));
    }
    Room_FreeAll();
    InstanceBox box{1, 2, 3, 4};
    EXPECT_FALSE(Camera_ViewRegion(3, &box));
}

TEST_F(CameraTest, TheWindowReadsCamerasBroughtUpToDate) {
    // The window reaches cameras through this hook, which must be installed before anything can be
    // looked up.
    ASSERT_NE(g_WindowSources.findCamera, nullptr);
    CCamera* c = ViewCamera(0, 0, 320, 240);
    c->viewX = 500;
    c->rebuildFromRect = true;
    // The lookup itself rebuilds a camera flagged as moved, so the window does not receive
    // matrices of the old position.
    const WindowCamera* w = g_WindowSources.findCamera(c->GetID());
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(c->IsViewFromRect());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(w->viewProjection[i], c->viewProjMat.m[i]) << i;
        EXPECT_EQ(w->inverseViewProjection[i], c->invViewProjMat.m[i]) << i;
    }
    // For an orthographic camera clip (-1, -1) is the top left corner, so its x must come back as
    // the new 500 and not as the 0 it was set up with.
    EXPECT_NEAR(Project(w->inverseViewProjection, -1, -1, 0)[0], 500.0f, 1e-2f);
    EXPECT_EQ(g_WindowSources.findCamera(c->GetID() + 1), nullptr);
    EXPECT_EQ(g_WindowSources.findCamera(-1), nullptr);
}

// ---- Saved games -------------------------------------------------------------------------------------

// The cameras a saved game holds: id 0 a moved 2D camera with a script index, id 2 a perspective
// camera with a method as its begin script; slots 1 and 3 empty.
void MakeSavedTable(RValue* method) {
    CCamera* first = CameraManager().CreateCamera();
    first->viewX = 10;
    first->viewY = 20;
    first->viewWidth = 300;
    first->viewHeight = 200;
    first->viewAngle = 12;
    first->CentreOnViewPosition();
    first->viewX = 44; // moved since
    first->rebuildFromRect = true;
    first->speedX = 2;
    first->speedY = -1;
    first->borderX = 8;
    first->borderY = 9;
    first->target = 100004;
    first->SetUpdateScript(RValue_MakeReal(7));
    // Exists only to be freed at the end, which leaves a gap between the two saved cameras.
    CameraManager().CreateCamera();
    CCamera* third = CameraManager().CreateCamera();
    third->viewWidth = 64;
    third->viewHeight = 48;
    third->SetupPerspective(32, 24);
    third->SetBeginScript(*method);
    // Set so that the round trip can show that this mark is not carried into the loaded camera.
    third->forRoomInstance = true;
    CameraManager().FreeById(1);
}

TEST_F(CameraTest, TheCameraTableRoundTripsThroughASavedGame) {
    RValue method;
    RValue_MakeMethod(&method, RecordCall, nullptr);
    MakeSavedTable(&method);
    // Plain field copies are enough for comparing, but their scripts and proxies still belong to
    // the originals. They must not be freed through the copies, not even after Reset has destroyed
    // the originals.
    std::vector<CCamera> saved;
    for (int32_t id : {0, 2})
        saved.push_back(*CameraManager().Find(id)); // field copies for comparison (no ownership)
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    // The write leaves the position at the end of the data, so a relative seek of 0 returns the
    // size: 4 * 229 = 916 bytes.
    CameraManager().WriteSave(&buffer);
    // Size, four presence words and two records of 112 words each.
    EXPECT_EQ(buffer.Seek(eBuffer_SeekRelative, 0), 4 * (1 + 4 + 2 * 112));

    CameraManager().Reset();
    // Occupies slot 0 beforehand, so the read has to clear the table and not just add to it.
    CameraManager().CreateCamera(); // freed by the read
    // The position is still at the end after writing; without the rewind there would be nothing to
    // read.
    buffer.Seek(eBuffer_SeekStart, 0);
    EXPECT_TRUE(CameraManager().ReadSave(&buffer));
    EXPECT_EQ(CameraManager().Find(1), nullptr);
    EXPECT_EQ(CameraManager().Find(3), nullptr);
    for (const CCamera& before : saved) {
        const CCamera* after = CameraManager().Find(before.id);
        ASSERT_NE(after, nullptr) << before.id;
        // The comparison is exact: the matrices must come back bit for bit equal in value. Camera
        // 0 was moved after its set-up, so matrices rebuilt from its saved rectangle would differ.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(after->projMat.m[i], before.projMat.m[i]) << before.id << " element " << i;
            EXPECT_EQ(after->viewMat.m[i], before.viewMat.m[i]);
            EXPECT_EQ(after->viewProjMat.m[i], before.viewProjMat.m[i]);
            EXPECT_EQ(after->invProjMat.m[i], before.invProjMat.m[i]);
            EXPECT_EQ(after->invViewMat.m[i], before.invViewMat.m[i]);
            EXPECT_EQ(after->invViewProjMat.m[i], before.invViewProjMat.m[i]);
        }
        EXPECT_EQ((std::vector<float>{after->viewX, after->viewY, after->viewWidth, after->viewHeight,
                                      after->speedX, after->speedY, after->borderX, after->borderY,
                                      after->viewAngle}),
                  (std::vector<float>{before.viewX, before.viewY, before.viewWidth, before.viewHeight,
                                      before.speedX, before.speedY, before.borderX, before.borderY,
                                      before.viewAngle}));
        EXPECT_EQ(after->target, before.target);
        EXPECT_EQ(after->is2D, before.is2D);
        EXPECT_EQ(after->rebuildFromRect, before.rebuildFromRect);
        // Camera 2 was saved with this mark set, yet a loaded camera starts without it and so is
        // not freed with the room as a clone would be.
        EXPECT_FALSE(after->forRoomInstance);
        EXPECT_EQ(after->proxy, nullptr);
    }
    // Scripts come back as indices; a method is saved as none.
    const CCamera* first = CameraManager().Find(0);
    const CCamera* third = CameraManager().Find(2);
    EXPECT_EQ(first->updateScript.Kind(), VALUE_REAL);
    EXPECT_EQ(first->updateScript.real, 7);
    EXPECT_EQ(first->beginScript.real, -1);
    // A method object cannot be expressed as an index, so after loading the camera has no begin
    // script at all.
    EXPECT_EQ(third->beginScript.Kind(), VALUE_REAL);
    EXPECT_EQ(third->beginScript.real, -1);
    EXPECT_FALSE(third->is2D);
    EXPECT_TRUE(first->rebuildFromRect);
    for (CCamera& copy : saved) { // the copies share the originals' values: forget them untouched
        RValue_SetUndefinedRaw(&copy.beginScript);
        RValue_SetUndefinedRaw(&copy.endScript);
        RValue_SetUndefinedRaw(&copy.updateScript);
        copy.proxy = nullptr;
    }
    method.Free();
}

TEST_F(CameraTest, ADamagedSavedTableIsReadUpToItsEnd) {
    // A plain number is enough as the begin script here, so no method object has to be released at
    // the end.
    RValue method = RValue_MakeReal(3);
    MakeSavedTable(&method);
    Buffer_Standard whole(0, eBuffer_Grow, 1);
    CameraManager().WriteSave(&whole);
    const int32_t size = whole.Seek(eBuffer_SeekRelative, 0);
    struct Row {
        const char* what;
        int32_t keep;       // bytes of the saved table kept
        int32_t patchWord;  // a word overwritten (-1 none) ...
        int32_t patchValue; // ... with this s32
        std::vector<int32_t> found;
    };
    // Word 0 is the size, then each slot has a presence word followed by its record if there is
    // one. Camera 0 fills words 2 to 113 and camera 2 words 116 to 227. Cutting 20 bytes leaves
    // 224 words and so loses only camera 2. Word 2 is the first record's id: a wrong one drops
    // that camera, and reading goes on with the next.
    const Row rows[] = {
        {"whole", size, -1, 0, {0, 2}},
        {"cut inside the second record", size - 20, -1, 0, {0}},
        {"cut inside the first record", 4 * 10, -1, 0, {}},
        {"only the size", 4, -1, 0, {}},
        {"nothing", 0, -1, 0, {}},
        {"a size far beyond the data", size, 0, 2000000000, {0, 2}},
        {"a negative size", size, 0, -5, {}},
        {"a record naming another slot", size, 2, 1999999999, {2}},
    };
    for (const Row& r : rows) {
        Buffer_Standard buffer(0, eBuffer_Grow, 1);
        whole.CopyTo(0, r.keep, &buffer, 0);
        // The size has to be exactly the kept part, because the end of the buffer is what stops
        // the read.
        buffer.Resize(r.keep);
        if (r.patchWord >= 0) {
            const RValue v = RValue_MakeReal(r.patchValue);
            // Overwrites one 32-bit word in place, so the offset is the word's index times four
            // bytes.
            buffer.Poke(4 * r.patchWord, eBuffer_S32, &v);
        }
        CameraManager().Reset();
        buffer.Seek(eBuffer_SeekStart, 0);
        // Damaged data is not reported as a failure: the read returns true and keeps the cameras
        // whose records were complete and named their own slot.
        EXPECT_TRUE(CameraManager().ReadSave(&buffer)) << r.what;
        std::vector<int32_t> found;
        // Walks all slots of the loaded table, so a camera stored under an unexpected id within it
        // would show up too.
        for (int32_t id = 0; id < CameraManager().GetCapacity(); ++id)
            if (CameraManager().Find(id)) found.push_back(id);
        EXPECT_EQ(found, r.found) << r.what;
        // Storing id 2 in a fresh table grows it to 2 + 16 slots; ids from the data never size it.
        EXPECT_LE(CameraManager().GetCapacity(), 18) << r.what;
    }
}

} // namespace
