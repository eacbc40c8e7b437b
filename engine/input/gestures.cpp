#include "engine/input/gestures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "engine/core/code/game_header.h"
#include "engine/core/number_conversion.h"
#include "engine/input/input_state.h"
#include "engine/platform/timing.h"

namespace {

constexpr int kRingSize = 64;
constexpr int kDevices = kInputMouseDevices;
constexpr double kDefaultDpi = 96.0;
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kMicroseconds = 1000000.0f;

GestureSettings g_Settings;
GestureHost g_Host;
int64_t (*g_Clock)() = nullptr;
float g_DpiX = static_cast<float>(kDefaultDpi);
float g_DpiY = static_cast<float>(kDefaultDpi);
int32_t g_NextGestureId = 0;
int32_t g_NextTrackId = 0;

// ---- Host services with their defaults ------------------------------------------------------------

int64_t Now() {
    return g_Clock ? g_Clock() : Timing_Time();
}

float ReadDpi(double (*query)()) {
    const double dpi = query ? query() : kDefaultDpi;
    return dpi > 0.0 ? static_cast<float>(dpi) : static_cast<float>(kDefaultDpi);
}

int ViewAtPoint(int x, int y) {
    return g_Host.viewAtPoint ? g_Host.viewAtPoint(x, y) : -1;
}

void ToRoomViaViews(int x, int y, int& rx, int& ry) {
    rx = x;
    ry = y;
    if (g_Host.toRoomViaViews) g_Host.toRoomViaViews(x, y, rx, ry);
}

// Through the view when there is one, else through the views.
void ToRoom(int view, int x, int y, int& rx, int& ry) {
    if (view == -1) {
        ToRoomViaViews(x, y, rx, ry);
        return;
    }
    // A view that no longer maps leaves the window point as it is.
    rx = x;
    ry = y;
    if (g_Host.toRoom) g_Host.toRoom(view, x, y, rx, ry);
}

void ToGui(float x, float y, float& gx, float& gy) {
    gx = x;
    gy = y;
    if (g_Host.toGui) g_Host.toGui(x, y, gx, gy);
}

int32_t CreateMap(const std::vector<GestureMapPair>& pairs) {
    return g_Host.createMap ? g_Host.createMap(static_cast<int32_t>(pairs.size()), pairs.data()) : -1;
}

void AddReal(int32_t map, const char* key, double value) {
    if (map != -1 && g_Host.addReal) g_Host.addReal(map, key, value);
}

void DestroyMap(int32_t map) {
    if (map != -1 && g_Host.destroyMap) g_Host.destroyMap(map);
}

bool Held(int device) {
    return IO_MouseButtonHeld(1, device);
}

int DeviceX(int device) {
    return IO_DeviceMouseX(device);
}

int DeviceY(int device) {
    return IO_DeviceMouseY(device);
}

// The angle of the offset (vx, vy) over 0..2π, measured from the y axis; its length d is above 0.
float OffsetAngle(float vx, float vy, float d) {
    // The quotient can leave -1..1 by a rounding step; acos would then give NaN.
    const float c = std::clamp(vy / d, -1.0f, 1.0f);
    const float angle = std::acos(c);
    return vx / d < 0.0f ? kTwoPi - angle : angle;
}

// An angle difference brought into -π..π.
float WrapAngle(float delta) {
    if (delta > kPi) delta -= kTwoPi;
    if (delta < -kPi) delta += kTwoPi;
    return delta;
}

// ---- Touch tracks -----------------------------------------------------------------------------------

struct TouchSample {
    int64_t time = 0;
    int32_t x = 0, y = 0;
    float xInches = 0, yInches = 0;
    float velocityX = 0, velocityY = 0;
};

class TouchTrack {
public:
    int32_t device = -1;
    int32_t id = 0;
    TouchSample first;
    bool released = false;
    int64_t releaseTime = -1;

    const TouchSample* Newest() const {
        if (m_head == m_tail) return nullptr;
        return &m_ring[(m_head + kRingSize - 1) % kRingSize];
    }

    // The sample just before the given one; none when it is not a live sample or is the oldest.
    const TouchSample* Previous(const TouchSample* sample) const {
        if (sample < m_ring || sample >= m_ring + kRingSize) return nullptr;
        const int index = static_cast<int>(sample - m_ring);
        if (!Live(index) || index == m_tail) return nullptr;
        return &m_ring[(index + kRingSize - 1) % kRingSize];
    }

    void AddSample(int64_t time, int32_t x, int32_t y) {
        const int written = m_head;
        TouchSample& s = m_ring[written];
        s.time = time;
        s.x = x;
        s.y = y;
        s.xInches = static_cast<float>(x) / g_DpiX;
        s.yInches = static_cast<float>(y) / g_DpiY;
        s.velocityX = s.velocityY = 0;
        m_head = (m_head + 1) % kRingSize;
        if (m_head == m_tail) m_tail = (m_tail + 1) % kRingSize;
        const int before = (written + kRingSize - 1) % kRingSize;
        if (!Live(before)) return;
        const TouchSample& p = m_ring[before];
        const float dt = static_cast<float>(time - p.time) / kMicroseconds;
        if (dt != 0.0f) {
            s.velocityX = (s.xInches - p.xInches) / dt;
            s.velocityY = (s.yInches - p.yInches) / dt;
        }
    }

private:
    // Whether a ring index lies in the live part, from the tail up to (not including) the head.
    bool Live(int index) const {
        const int count = (m_head - m_tail + kRingSize) % kRingSize;
        return (index - m_tail + kRingSize) % kRingSize < count;
    }

    TouchSample m_ring[kRingSize];
    int m_head = 0;
    int m_tail = 0;
};

std::vector<std::unique_ptr<TouchTrack>> g_Tracks;

TouchTrack* FindTrack(int32_t id) {
    for (auto& track : g_Tracks)
        if (track->id == id) return track.get();
    return nullptr;
}

// ---- Recognisers ------------------------------------------------------------------------------------

std::vector<GestureEvent> g_Queue;

class CGesture {
public:
    virtual ~CGesture() = default;
    virtual void Update(int64_t now) = 0;
    virtual bool UsesDevice(int32_t device) const = 0;
    virtual bool UsesTouch(int32_t trackId) const = 0;
    virtual int32_t TouchCount() const = 0;

    int32_t id = 0;
    int32_t kind = -1;
    std::vector<int32_t> instances;
    int32_t state = -2;
    int64_t startTime = 0;
    int64_t lastUpdateTime = 0;

protected:
    // Collects the instances at a window point that handle gesture kind `k` into this recogniser's list.
    void Collect(int32_t k, float x, float y, bool append) {
        if (!append) instances.clear();
        int rx = 0, ry = 0;
        ToRoomViaViews(static_cast<int>(x), static_cast<int>(y), rx, ry);
        if (g_Host.collect) g_Host.collect(Gesture_EventSubtype(k, false), rx, ry, instances, append);
    }

    // Queues an event with this recogniser's instances as they are now; returns the queued event's map.
    int32_t Queue(int32_t k, int32_t map) {
        g_Queue.push_back(GestureEvent{k, map, instances});
        return map;
    }
};

std::vector<std::unique_ptr<CGesture>> g_Gestures;

class CSingleFingerGesture : public CGesture {
public:
    bool UsesDevice(int32_t d) const override { return device == d; }
    bool UsesTouch(int32_t) const override { return false; }
    int32_t TouchCount() const override { return 1; }

    virtual void UpdatePosition(int64_t now) {
        if (!Held(device)) return;
        prevX = curX;
        prevY = curY;
        curX = DeviceX(device);
        curY = DeviceY(device);
        dx = curX - prevX;
        dy = curY - prevY;
        if (now - lastUpdateTime > 0) {
            const float seconds = static_cast<float>(now - lastUpdateTime) / kMicroseconds;
            speed = Gesture_DistanceInches(static_cast<float>(dx), static_cast<float>(dy)) / seconds;
        }
        if (view == -1) view = ViewAtPoint(curX, curY);
    }

    // The event-data map of a one-touch event at (x, y) with (ox, oy) as the other point.
    virtual int32_t MakeEventMap(int x, int y, int ox, int oy, int64_t) {
        int rx = 0, ry = 0, rox = 0, roy = 0, rsx = 0, rsy = 0;
        ToRoom(view, x, y, rx, ry);
        ToRoom(view, ox, oy, rox, roy);
        ToRoom(view, startX, startY, rsx, rsy);
        float gx = 0, gy = 0, gox = 0, goy = 0, gsx = 0, gsy = 0;
        ToGui(static_cast<float>(x), static_cast<float>(y), gx, gy);
        ToGui(static_cast<float>(ox), static_cast<float>(oy), gox, goy);
        ToGui(static_cast<float>(startX), static_cast<float>(startY), gsx, gsy);
        return CreateMap({
            {"gesture", static_cast<double>(id)},
            {"touch", static_cast<double>(device)},
            {"posX", static_cast<double>(rx)},
            {"posY", static_cast<double>(ry)},
            {"rawposX", static_cast<double>(x)},
            {"rawposY", static_cast<double>(y)},
            {"guiposX", gx},
            {"guiposY", gy},
            {"diffX", static_cast<double>(rx - rox)},
            {"diffY", static_cast<double>(ry - roy)},
            {"rawdiffX", static_cast<double>(x - ox)},
            {"rawdiffY", static_cast<double>(y - oy)},
            {"guidiffX", static_cast<double>(gx - gox)},
            {"guidiffY", static_cast<double>(gy - goy)},
            {"rawstartposX", static_cast<double>(startX)},
            {"rawstartposY", static_cast<double>(startY)},
            {"guistartposX", gsx},
            {"guistartposY", gsy},
            {"viewstartposX", static_cast<double>(rsx)},
            {"viewstartposY", static_cast<double>(rsy)},
        });
    }

    // Whether the touch has been held long enough or moved far enough in the last frame to be a drag.
    bool BecomesDrag(int64_t now) const {
        return now - startTime > g_Settings.dragTime ||
               Gesture_DistanceInches(static_cast<float>(dx), static_cast<float>(dy)) > g_Settings.dragDistance;
    }

    int32_t device = -1;
    int32_t view = -1;
    int32_t curX = 0, curY = 0;
    int32_t prevX = 0, prevY = 0;
    int32_t startX = 0, startY = 0;
    int32_t dx = 0, dy = 0;
    float speed = 0;
};

// Starts a one-touch recogniser for a device: appended to the list, state 0.
template <typename T> T* StartSingle(int32_t device, int32_t x, int32_t y, int32_t sx, int32_t sy, int64_t now) {
    auto gesture = std::make_unique<T>();
    gesture->id = g_NextGestureId++;
    gesture->device = device;
    gesture->state = 0;
    gesture->startTime = gesture->lastUpdateTime = now;
    gesture->curX = x;
    gesture->curY = y;
    gesture->startX = sx;
    gesture->startY = sy;
    T* raw = gesture.get();
    g_Gestures.push_back(std::move(gesture));
    return raw;
}

class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag() { kind = 3; }

    void Update(int64_t now) override {
        UpdatePosition(now);
        if (state == 0) {
            Collect(kGestureDragStart, static_cast<float>(startX), static_cast<float>(startY), false);
            for (const int32_t k : {kGestureDragging, kGestureDragEnd, kGestureFlick})
                Collect(k, static_cast<float>(startX), static_cast<float>(startY), true);
            Queue(kGestureDragStart, MakeEventMap(startX, startY, startX, startY, now));
            state = 1;
            return;
        }
        if (Held(device)) {
            if (curX == prevX && curY == prevY) return;
            Queue(kGestureDragging, MakeEventMap(curX, curY, prevX, prevY, now));
            return;
        }
        const int32_t end = Queue(kGestureDragEnd, MakeEventMap(curX, curY, prevX, prevY, now));
        const float dt = static_cast<float>(now - lastUpdateTime) / kMicroseconds;
        float vx = 0, vy = 0;
        if (dt != 0.0f) {
            vx = static_cast<float>(curX - prevX) / dt;
            vy = static_cast<float>(curY - prevY) / dt;
        }
        const float flickSpeed = Gesture_DistanceInches(static_cast<float>(Real_TruncateToInt32(vx)),
                                                        static_cast<float>(Real_TruncateToInt32(vy)));
        const bool flick = flickSpeed > g_Settings.flickSpeed;
        AddReal(end, "isflick", flick ? 1.0 : 0.0);
        if (flick) {
            Collect(kGestureFlick, static_cast<float>(curX), static_cast<float>(curY), true);
            Queue(kGestureFlick, MakeEventMap(curX, curY, prevX, prevY, now));
        }
        state = -1;
    }
};

class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap() { kind = 1; }

    void Update(int64_t now) override {
        UpdatePosition(now);
        if (g_Settings.tapCount) {
            CountingUpdate(now);
        } else {
            SingleUpdate(now);
        }
    }

    int32_t tapCount = 0;

protected:
    void QueueTap(int32_t count, int64_t now) {
        Collect(kGestureTap, static_cast<float>(curX), static_cast<float>(curY), false);
        AddReal(Queue(kGestureTap, MakeEventMap(curX, curY, prevX, prevY, now)), "tapcount", count);
    }

private:
    float DistanceFromStart() const {
        return Gesture_DistanceInches(static_cast<float>(curX - startX), static_cast<float>(curY - startY));
    }

    void CountingUpdate(int64_t now);
    void SingleUpdate(int64_t now);
};

class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap() { kind = 2; }

    void Update(int64_t now) override {
        UpdatePosition(now);
        if (Held(device)) {
            if (!BecomesDrag(now)) return;
            if (!g_Settings.tapCount) {
                StartSingle<CGestureDrag>(device, startX, startY, startX, startY, now);
                Collect(kGestureTap, static_cast<float>(startX), static_cast<float>(startY), false);
                AddReal(Queue(kGestureTap, MakeEventMap(startX, startY, prevX, prevY, now)), "tapcount", 1);
            }
            state = -1;
            return;
        }
        Collect(kGestureDoubleTap, static_cast<float>(curX), static_cast<float>(curY), false);
        Queue(kGestureDoubleTap, MakeEventMap(curX, curY, prevX, prevY, now));
        state = -1;
    }
};

void CGestureTap::CountingUpdate(int64_t now) {
    switch (state) {
    case 0:
        tapCount = 1;
        QueueTap(tapCount, now);
        startTime = now;
        state = 1;
        return;
    case 1:
        if (now - startTime > g_Settings.doubleTapTime) {
            state = -1;
            return;
        }
        if (!Held(device)) return;
        if (DistanceFromStart() < g_Settings.doubleTapDistance) {
            startTime = now;
            state = 2;
            if (tapCount == 1) StartSingle<CGestureDoubleTap>(device, curX, curY, curX, curY, now);
        } else {
            state = -1;
        }
        return;
    case 2:
        if (Held(device)) {
            if (BecomesDrag(now)) {
                StartSingle<CGestureDrag>(device, startX, startY, startX, startY, now);
                state = -1;
            }
            return;
        }
        ++tapCount;
        QueueTap(tapCount, now);
        startTime = now;
        state = 1;
        return;
    default: return;
    }
}

void CGestureTap::SingleUpdate(int64_t now) {
    if (now - startTime > g_Settings.doubleTapTime) {
        QueueTap(1, now);
        state = -1;
        return;
    }
    if (!Held(device)) return;
    if (DistanceFromStart() < g_Settings.doubleTapDistance) {
        StartSingle<CGestureDoubleTap>(device, curX, curY, curX, curY, now);
    } else {
        QueueTap(1, now);
    }
    state = -1;
}

class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown() { kind = 0; }

    void Update(int64_t now) override {
        UpdatePosition(now);
        if (Held(device)) {
            if (BecomesDrag(now)) {
                StartSingle<CGestureDrag>(device, startX, startY, startX, startY, now);
                state = -1;
            }
            return;
        }
        StartSingle<CGestureTap>(device, curX, curY, startX, startY, now);
        state = -1;
    }
};

// ---- Two-touch recognisers ---------------------------------------------------------------------------

// What a two-touch recogniser reads of one of its tracks.
struct TouchEnd {
    const TouchTrack* track = nullptr;
    const TouchSample* newest = nullptr;
    int32_t device = -1;
    int32_t x = 0, y = 0;
    float xInches = 0, yInches = 0;
    bool ended = true;
};

TouchEnd ReadTouch(int32_t trackId) {
    TouchEnd t;
    t.track = FindTrack(trackId);
    if (!t.track) return t;
    t.device = t.track->device;
    t.newest = t.track->Newest();
    if (t.newest) {
        t.x = t.newest->x;
        t.y = t.newest->y;
        t.xInches = t.newest->xInches;
        t.yInches = t.newest->yInches;
    }
    t.ended = t.track->released;
    return t;
}

bool MovedSincePrevious(const TouchEnd& t) {
    if (!t.track || !t.newest) return false;
    const TouchSample* previous = t.track->Previous(t.newest);
    return previous && (previous->x != t.newest->x || previous->y != t.newest->y);
}

class CTwoTouchGesture : public CGesture {
public:
    bool UsesDevice(int32_t device) const override {
        for (const int32_t trackId : {track1, track2}) {
            const TouchTrack* track = FindTrack(trackId);
            if (track && track->device == device) return true;
        }
        return false;
    }
    bool UsesTouch(int32_t trackId) const override { return trackId == track1 || trackId == track2; }
    int32_t TouchCount() const override { return 2; }

    int32_t track1 = -1, track2 = -1;
    int32_t view = -1;

protected:
    void CollectAt(float x, float y, std::initializer_list<int32_t> kinds) {
        bool append = false;
        for (const int32_t k : kinds) {
            Collect(k, x, y, append);
            append = true;
        }
    }

    // The first 15 keys of a two-touch map, then the centre's six and the two values.
    int32_t MakeMap(const TouchEnd& a, const TouchEnd& b, float cx, float cy, const char* const centreKeys[6],
                    const char* valueKeys[2], double value1, double value2) {
        std::vector<GestureMapPair> pairs;
        pairs.push_back({"gesture", static_cast<double>(id)});
        pairs.push_back({"touch1", static_cast<double>(a.device)});
        pairs.push_back({"touch2", static_cast<double>(b.device)});
        static const char* const kTouchKeys[2][6] = {
            {"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
            {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"},
        };
        const TouchEnd* touches[2] = {&a, &b};
        for (int i = 0; i < 2; ++i) {
            const TouchEnd& t = *touches[i];
            int rx = 0, ry = 0;
            ToRoom(view, t.x, t.y, rx, ry);
            float gx = 0, gy = 0;
            ToGui(static_cast<float>(t.x), static_cast<float>(t.y), gx, gy);
            const double values[6] = {static_cast<double>(rx), static_cast<double>(ry), static_cast<double>(t.x),
                                      static_cast<double>(t.y), gx, gy};
            for (int k = 0; k < 6; ++k) pairs.push_back({kTouchKeys[i][k], values[k]});
        }
        int rx = 0, ry = 0;
        ToRoom(view, static_cast<int>(cx), static_cast<int>(cy), rx, ry);
        float gx = 0, gy = 0;
        ToGui(cx, cy, gx, gy);
        const double centre[6] = {static_cast<double>(rx), static_cast<double>(ry), cx, cy, gx, gy};
        for (int k = 0; k < 6; ++k) pairs.push_back({centreKeys[k], centre[k]});
        pairs.push_back({valueKeys[0], value1});
        pairs.push_back({valueKeys[1], value2});
        return CreateMap(pairs);
    }
};

class CGesturePinch : public CTwoTouchGesture {
public:
    CGesturePinch() { kind = 4; }

    void Update(int64_t) override {
        const TouchEnd a = ReadTouch(track1);
        const TouchEnd b = ReadTouch(track2);
        if (state == 0) {
            midX = static_cast<float>(a.x + b.x) * 0.5f;
            midY = static_cast<float>(a.y + b.y) * 0.5f;
            CollectAt(midX, midY, {kGesturePinchIn, kGesturePinchOut, kGesturePinchStart, kGesturePinchEnd});
            startDistance = lastDistance =
                Gesture_DistanceInches(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y));
            view = ViewAtPoint(static_cast<int>(midX), static_cast<int>(midY));
            QueuePinch(kGesturePinchStart, a, b, 1.0, 1.0);
            state = 1;
            return;
        }
        if (a.ended || b.ended) {
            QueuePinch(kGesturePinchEnd, a, b, 1.0, 1.0);
            state = -1;
            return;
        }
        if (!MovedSincePrevious(a) && !MovedSincePrevious(b)) return;
        const float distance = Gesture_DistanceInches(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y));
        const float absolute = startDistance > 0.0f ? distance / startDistance : 1.0f;
        if (!(lastDistance > 0.0f)) return;
        const float relative = distance / lastDistance;
        lastDistance = distance;
        if (relative > 1.0f) {
            QueuePinch(kGesturePinchOut, a, b, relative, absolute);
        } else if (relative < 1.0f) {
            QueuePinch(kGesturePinchIn, a, b, relative, absolute);
        }
    }

    float midX = 0, midY = 0;
    float startDistance = 0, lastDistance = 0;

private:
    void QueuePinch(int32_t k, const TouchEnd& a, const TouchEnd& b, double relative, double absolute) {
        static const char* const kCentre[6] = {"midpointX",    "midpointY",    "rawmidpointX",
                                               "rawmidpointY", "guimidpointX", "guimidpointY"};
        const char* values[2] = {"relativescale", "absolutescale"};
        Queue(k, MakeMap(a, b, midX, midY, kCentre, values, relative, absolute));
    }
};

class CGestureRotate : public CTwoTouchGesture {
public:
    CGestureRotate() { kind = 5; }

    void Update(int64_t) override {
        const TouchEnd a = ReadTouch(track1);
        const TouchEnd b = ReadTouch(track2);
        const float vx = b.xInches - a.xInches, vy = b.yInches - a.yInches;
        const float d = std::sqrt(vx * vx + vy * vy);
        if (state == 0) {
            pivotX = static_cast<float>(a.x + b.x) * 0.5f;
            pivotY = static_cast<float>(a.y + b.y) * 0.5f;
            CollectAt(pivotX, pivotY, {kGestureRotating, kGestureRotateStart, kGestureRotateEnd});
            if (d > 0.0f) startAngle = lastAngle = OffsetAngle(vx, vy, d);
            view = ViewAtPoint(static_cast<int>(pivotX), static_cast<int>(pivotY));
            QueueRotate(kGestureRotateStart, a, b, 0.0, 0.0);
            state = 1;
            return;
        }
        if (a.ended || b.ended) {
            QueueRotate(kGestureRotateEnd, a, b, 0.0, totalAngle * kDegreesPerRadian);
            state = -1;
            return;
        }
        if (!(d > 0.0f)) return;
        const float angle = OffsetAngle(vx, vy, d);
        if (angle == lastAngle) return;
        const float delta = WrapAngle(angle - lastAngle);
        totalAngle += delta;
        lastAngle = angle;
        QueueRotate(kGestureRotating, a, b, delta * kDegreesPerRadian, totalAngle * kDegreesPerRadian);
    }

    float pivotX = 0, pivotY = 0;
    float startAngle = 0, lastAngle = 0, totalAngle = 0;

private:
    void QueueRotate(int32_t k, const TouchEnd& a, const TouchEnd& b, double relative, double absolute) {
        static const char* const kCentre[6] = {"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX", "guipivotY"};
        const char* values[2] = {"relativeangle", "absoluteangle"};
        Queue(k, MakeMap(a, b, pivotX, pivotY, kCentre, values, relative, absolute));
    }
};

template <typename T> void StartPair(const TouchTrack& a, const TouchTrack& b, int64_t now) {
    auto gesture = std::make_unique<T>();
    gesture->id = g_NextGestureId++;
    gesture->track1 = a.id;
    gesture->track2 = b.id;
    gesture->state = 0;
    gesture->startTime = gesture->lastUpdateTime = now;
    g_Gestures.push_back(std::move(gesture));
}

// Whether the pair may not get a two-touch recogniser of this kind: it has one already, or another
// two-touch recogniser holds exactly one of its tracks.
bool PairTaken(int32_t kind, int32_t idA, int32_t idB) {
    for (const auto& g : g_Gestures) {
        const bool usesA = g->UsesTouch(idA), usesB = g->UsesTouch(idB);
        if (g->kind == kind && usesA && usesB) return true;
        if (g->TouchCount() >= 2 && usesA != usesB) return true;
    }
    return false;
}

// The pairs of live tracks, earlier track first.
template <typename Fn> void ForEachPair(Fn fn) {
    for (size_t i = 0; i < g_Tracks.size(); ++i) {
        if (g_Tracks[i]->released) continue;
        for (size_t j = i + 1; j < g_Tracks.size(); ++j) {
            if (g_Tracks[j]->released) continue;
            fn(*g_Tracks[i], *g_Tracks[j]);
        }
    }
}

struct Vec {
    float x = 0, y = 0;
};

float Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}

// A track's movement from its first sample to its newest, in inches.
Vec MovementInches(const TouchTrack& t) {
    const TouchSample* newest = t.Newest();
    if (!newest) return {};
    return {newest->xInches - t.first.xInches, newest->yInches - t.first.yInches};
}

void DetectPinch(int64_t now) {
    constexpr float kRadians = kPi / 180.0f;
    const float cT = std::cos(g_Settings.pinchAngleTowards * kRadians);
    const float cA = -std::cos(g_Settings.pinchAngleAway * kRadians);
    const float cO = -std::cos(g_Settings.oppositeAngle * kRadians);
    const float d2 = g_Settings.pinchDistance * g_Settings.pinchDistance;
    constexpr float kStill = 0.001f;
    ForEachPair([&](const TouchTrack& a, const TouchTrack& b) {
        if (PairTaken(4, a.id, b.id)) return;
        const Vec mA = MovementInches(a), mB = MovementInches(b);
        if (Dot(mA, mA) <= d2 && Dot(mB, mB) <= d2) return;
        const float lA = std::sqrt(Dot(mA, mA)), lB = std::sqrt(Dot(mB, mB));
        Vec n;
        const TouchSample* na = a.Newest();
        const TouchSample* nb = b.Newest();
        if (na && nb) {
            const Vec between{nb->xInches - na->xInches, nb->yInches - na->yInches};
            const float length = std::sqrt(Dot(between, between));
            if (length > 0.0f) n = {between.x / length, between.y / length};
        }
        // A direction exists only for a touch that moved at all; without one no test on it passes.
        const bool hasA = lA > 0.0f, hasB = lB > 0.0f;
        const Vec uA = hasA ? Vec{mA.x / lA, mA.y / lA} : Vec{};
        const Vec uB = hasB ? Vec{mB.x / lB, mB.y / lB} : Vec{};
        const float pA = Dot(uA, n);
        const float pB = -Dot(uB, n);
        const auto steep = [&](float p, bool has) { return has && (p > cT || p < cA); };
        bool qualifies = false;
        if (lA < kStill) {
            qualifies = lB < kStill ? steep(pA, hasA) : steep(pB, hasB);
        } else if (lB < kStill) {
            qualifies = steep(pA, hasA);
        } else {
            if (!(Dot(uA, uB) < cO)) return;
            qualifies = steep(pA, hasA) || steep(pB, hasB);
        }
        if (qualifies) StartPair<CGesturePinch>(a, b, now);
    });
}

void DetectRotate(int64_t now) {
    const float theta = g_Settings.rotateAngle * (kPi / 180.0f);
    const int64_t window = g_Settings.rotateTime;
    // "Older than the limit (now - rotate time)", written so that no subtraction can overflow.
    const auto olderThanLimit = [&](int64_t time) { return now - time > window; };
    ForEachPair([&](const TouchTrack& trackA, const TouchTrack& trackB) {
        if (PairTaken(5, trackA.id, trackB.id)) return;
        const TouchSample* a = trackA.Newest();
        const TouchSample* b = trackB.Newest();
        int64_t t = now;
        float total = 0, previousAngle = 0;
        bool first = true;
        while (a && b) {
            t = std::min(a->time, b->time);
            if (olderThanLimit(a->time) && olderThanLimit(b->time)) break;
            const float vx = b->xInches - a->xInches, vy = b->yInches - a->yInches;
            const float d = std::sqrt(vx * vx + vy * vy);
            if (d > 0.0f) {
                const float angle = OffsetAngle(vx, vy, d);
                if (first) {
                    total = 0;
                    first = false;
                } else {
                    const float newTotal = total + WrapAngle(angle - previousAngle);
                    if (newTotal * total < 0.0f) break;
                    total = newTotal;
                }
                previousAngle = angle;
            }
            if (a->time == b->time) {
                a = trackA.Previous(a);
                b = trackB.Previous(b);
            } else if (a->time > b->time) {
                a = trackA.Previous(a);
            } else {
                b = trackB.Previous(b);
            }
        }
        if (now - t >= window && std::fabs(total) > theta) StartPair<CGestureRotate>(trackA, trackB, now);
    });
}

// ---- The steps of the frame ---------------------------------------------------------------------------

void ClearQueue() {
    for (const GestureEvent& event : g_Queue) DestroyMap(event.map);
    g_Queue.clear();
}

void TrackTouches(int64_t now) {
    std::erase_if(g_Tracks, [](const std::unique_ptr<TouchTrack>& t) { return t->released; });
    for (auto& track : g_Tracks) {
        if (Held(track->device)) {
            track->AddSample(now, DeviceX(track->device), DeviceY(track->device));
        } else {
            track->released = true;
            track->releaseTime = now;
        }
    }
    for (int device = 0; device < kDevices; ++device) {
        if (!Held(device)) continue;
        const bool tracked = std::any_of(g_Tracks.begin(), g_Tracks.end(),
                                         [&](const std::unique_ptr<TouchTrack>& t) { return t->device == device; });
        if (tracked) continue;
        auto track = std::make_unique<TouchTrack>();
        track->device = device;
        track->id = g_NextTrackId++;
        track->AddSample(now, DeviceX(device), DeviceY(device));
        track->first = *track->Newest();
        g_Tracks.push_back(std::move(track));
    }
}

void StartNew(int64_t now) {
    for (int device = 0; device < kDevices; ++device) {
        if (!Held(device)) continue;
        const bool used = std::any_of(g_Gestures.begin(), g_Gestures.end(),
                                      [&](const std::unique_ptr<CGesture>& g) { return g->UsesDevice(device); });
        if (used) continue;
        const int x = DeviceX(device), y = DeviceY(device);
        StartSingle<CGestureUnknown>(device, x, y, x, y, now);
    }
}

} // namespace

GestureSettings& Gesture_Settings() {
    return g_Settings;
}

int32_t Gesture_EventSubtype(int32_t kind, bool global) {
    if (kind < kGestureTap || kind > kGestureRotateEnd) return -1;
    return global ? 64 + kind : kind;
}

const std::vector<GestureEvent>& Gesture_QueuedEvents() {
    return g_Queue;
}

void Gesture_SetHost(const GestureHost& host) {
    g_Host = host;
}

void Gesture_SetClock(int64_t (*clock)()) {
    g_Clock = clock;
}

float Gesture_DistanceInches(float dx, float dy) {
    const float x = dx / g_DpiX, y = dy / g_DpiY;
    return std::sqrt(x * x + y * y);
}

void Gesture_Update() {
    if (!GameHeader_IsVersionTwoMode()) return;
    ClearQueue();
    const int64_t now = Now();
    // The DPI is asked for only when a touch or a recogniser may use it (the query may have to start
    // the display's video subsystem).
    bool anyTouch = !g_Tracks.empty() || !g_Gestures.empty();
    for (int device = 0; device < kDevices && !anyTouch; ++device) anyTouch = Held(device);
    if (anyTouch) {
        g_DpiX = ReadDpi(g_Host.dpiX);
        g_DpiY = ReadDpi(g_Host.dpiY);
    }
    TrackTouches(now);
    // Recognisers started during the walk are updated in it too, after those before them.
    for (size_t i = 0; i < g_Gestures.size(); ++i) {
        CGesture* gesture = g_Gestures[i].get();
        gesture->Update(now);
        gesture->lastUpdateTime = now;
    }
    Gesture_DispatchEvents();
    std::erase_if(g_Gestures, [](const std::unique_ptr<CGesture>& g) { return g->state == -1; });
    StartNew(now);
    DetectPinch(now);
    DetectRotate(now);
}

void Gesture_DispatchEvents() {
    if (!g_Host.perform) return;
    // Handlers cannot reach the queue; the events stay in place until the next step clears them.
    for (const GestureEvent& event : g_Queue) g_Host.perform(event);
}

void Gesture_Shutdown() {
    g_Gestures.clear();
    ClearQueue();
    g_Tracks.clear();
}

void Gesture_Reset() {
    Gesture_Shutdown();
    g_NextGestureId = 0;
    g_NextTrackId = 0;
    g_Settings = GestureSettings{};
}

std::vector<GestureTrackInfo> Gesture_Tracks() {
    std::vector<GestureTrackInfo> out;
    for (const auto& t : g_Tracks) out.push_back({t->device, t->id, t->released});
    return out;
}

std::vector<GestureRecogniserInfo> Gesture_Recognisers() {
    std::vector<GestureRecogniserInfo> out;
    for (const auto& g : g_Gestures) out.push_back({g->id, g->kind, g->state});
    return out;
}
