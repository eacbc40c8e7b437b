/*
 * Steers an instance to a goal one step at a time, in a straight line or by trying directions
 * turned ever further from the goal's. The path functions run the matching step function in a loop
 * on the real instance, record the positions in the path, and rely on KeepPlace to put the
 * instance back on every return after it is made. The potential planner reads its limits from one
 * shared settings record.
 */
#include "engine/world/motion_planning.h"

#include <algorithm>
#include <cmath>

#include "engine/core/instance.h"
#include "engine/world/collision_queries.h"
#include "engine/world/instance_state.h"
#include "engine/world/path.h"

namespace {

PotentialSettings g_settings;

float Sqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

float Distance(const CInstance* instance, float x, float y) {
    const float dx = x - instance->x, dy = y - instance->y;
    return Sqrt(dx * dx + dy * dy);
}

// Brings an angle into range by whole turns while `outside` holds for it, adding `turn`. Angles too
// large for a turn to change them are first reduced by the remainder of a division.
template <typename Outside>
float Wrap(float a, float turn, Outside outside) {
    // At 1e10 and above, adding 360 no longer changes a float and the loop would not end. The
    // negated test also catches infinity and NaN: fmod turns both into NaN, for which the range
    // tests are false, so the loop stops.
    if (!(std::fabs(a) < 1e6f)) a = std::fmod(a, 360.0f);
    while (outside(a)) a += turn;
    return a;
}

// Saves the instance's position and direction and puts them back (position first) when it goes.
class KeepPlace {
public:
    explicit KeepPlace(CInstance* instance) : m_instance(instance), m_x(instance->x), m_y(instance->y), m_direction(instance->direction) {}
    ~KeepPlace() {
        Instance_SetPosition(m_instance, m_x, m_y);
        Instance_SetDirection(m_instance, m_direction);
    }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;

private:
    CInstance* m_instance;
    float m_x, m_y, m_direction;
};

void StartPath(CPath* path) {
    path->ClearPoints();
    path->SetKind(CPath::kStraight);
    path->SetClosed(false);
}

} // namespace

void MP_SetPotentialSettings(float maxRotation, float rotationStep, float ahead, bool rotateOnSpot) {
    // The floor of 1 on the rotation step also keeps the loop in MP_PotentialStep to at most 180
    // rounds. A NaN argument becomes 1 too.
    g_settings = {std::max(1.0f, maxRotation), std::max(1.0f, rotationStep), std::max(1.0f, ahead), rotateOnSpot};
}

const PotentialSettings& MP_GetPotentialSettings() { return g_settings; }

float MP_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    // atan2 works here with y downwards, so its sign is turned: an offset of (1, 1) gives 45 and
    // returns 315, and (1, -1) gives -45 and returns 45.
    const float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx))) * 180.0f / 3.1415927f;
    return a <= 0 ? -a : 360.0f - a;
}

bool MP_IsFree(CInstance* instance, float x, float y, int32_t obj, bool checkAll) {
    // checkAll has no effect when a particular object is asked for.
    if (obj != -3) return !Command_PlaceMeeting(instance, obj, x, y);
    if (checkAll) return Command_PlaceEmpty(instance, x, y, -3);
    return Command_PlaceFree(instance, x, y);
}

bool MP_LinearStep(CInstance* instance, float xg, float yg, float step, int32_t obj, bool checkAll) {
    if (instance->x == xg && instance->y == yg) return true;
    const float d = Distance(instance, xg, yg);
    float tx = xg, ty = yg;
    const bool reached = step >= d;
    if (!reached) {
        // From (0, 0) to (30, 40) with step 5, d is 50 and the step point is (3, 4).
        tx = instance->x + (xg - instance->x) * step / d;
        ty = instance->y + (yg - instance->y) * step / d;
    }
    if (MP_IsFree(instance, tx, ty, obj, checkAll)) {
        // Direction first, because it is worked out from the old position.
        Instance_SetDirection(instance, MP_PointDirection(instance->x, instance->y, tx, ty));
        Instance_SetPosition(instance, tx, ty);
    }
    return reached;
}

bool MP_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float step, int32_t obj, bool checkAll) {
    if (!path || !(step > 0)) return false;
    KeepPlace keep(instance);
    StartPath(path);
    for (;;) {
        const float x = instance->x, y = instance->y;
        path->AddPoint(x, y, 100);
        if (MP_LinearStep(instance, xg, yg, step, obj, checkAll)) {
            path->AddPoint(xg, yg, 100);
            return true;
        }
        // A step that was blocked, or too small to change the float coordinates, leaves the place
        // the same, and repeating it would not help. The path keeps the points so far.
        if (instance->x == x && instance->y == y) return false;
    }
}

bool MP_TryDirection(float direction, CInstance* instance, float step, int32_t obj, bool checkAll) {
    const float a = Wrap(Wrap(direction, 360.0f, [](float v) { return v <= 0; }), -360.0f, [](float v) { return v >= 360; });
    const float b = Wrap(Wrap(instance->direction, 360.0f, [](float v) { return v < 0; }), -360.0f,
                         [](float v) { return v >= 360; });
    float turn = std::fabs(a - b);
    // Takes the short way round: 350 against 10 differs by 340, which becomes 20.
    if (turn > 180) turn = 360 - turn;
    if (turn > g_settings.maxRotation) return false;
    const float r = direction * 3.1415927f / 180.0f;
    const float c = static_cast<float>(std::cos(static_cast<double>(r)));
    const float s = static_cast<float>(std::sin(static_cast<double>(r)));
    const float x = instance->x, y = instance->y;
    // With ahead 3 and step 4 this tests the place 12 pixels on; the step's own place is tested
    // next, those between are not.
    if (!MP_IsFree(instance, x + c * g_settings.ahead * step, y - s * g_settings.ahead * step, obj, checkAll)) return false;
    const float sx = x + c * step, sy = y - s * step;
    if (!MP_IsFree(instance, sx, sy, obj, checkAll)) return false;
    Instance_SetDirection(instance, direction);
    Instance_SetPosition(instance, sx, sy);
    return true;
}

bool MP_PotentialStep(CInstance* instance, float xg, float yg, float step, int32_t obj, bool checkAll) {
    if (instance->x == xg && instance->y == yg) return true;
    if (step >= Distance(instance, xg, yg)) {
        if (MP_IsFree(instance, xg, yg, obj, checkAll)) {
            Instance_SetDirection(instance, MP_PointDirection(instance->x, instance->y, xg, yg));
            Instance_SetPosition(instance, xg, yg);
        }
        return true;
    }
    const float goal = MP_PointDirection(instance->x, instance->y, xg, yg);
    for (float a = 0; a < 180; a += g_settings.rotationStep) {
        // The goal's own direction comes first, then one rotation step less, one more, two less
        // and so on, so the first acceptable direction nearest the goal's wins. False means the
        // goal is not reached yet, not that the step failed.
        if (MP_TryDirection(goal - a, instance, step, obj, checkAll)) return false;
        if (MP_TryDirection(goal + a, instance, step, obj, checkAll)) return false;
    }
    // Turning on the spot lets a later call accept directions that were beyond the largest turn
    // this time.
    if (g_settings.rotateOnSpot) Instance_SetDirection(instance, instance->direction + g_settings.maxRotation);
    return false;
}

bool MP_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float step, float factor, int32_t obj,
                      bool checkAll) {
    if (!path || factor < 1 || !(step > 0)) return false;
    // A goal 100 away with factor 4 allows a path length of up to 400.
    const float limit = Distance(instance, xg, yg) * factor;
    KeepPlace keep(instance);
    StartPath(path);
    path->AddPoint(instance->x, instance->y, 100);
    float previous = 0;
    int32_t still = 0;
    while (!MP_PotentialStep(instance, xg, yg, step, obj, checkAll)) {
        path->AddPoint(instance->x, instance->y, 100);
        const float length = path->GetLength();
        if (length > limit) return false;
        if (length == previous) {
            // Steps that only turn, or do nothing, add no length, so the length limit cannot end
            // them; the 101st in a row does.
            if (++still > 100) return false;
        } else {
            still = 0;
        }
        previous = length;
    }
    path->AddPoint(xg, yg, 100);
    return true;
}
