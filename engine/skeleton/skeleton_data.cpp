/*
 * Turns loaded skeleton data into what posing and drawing read: corner positions and texture
 * coordinates per sequence frame, timeline values at a time, and lookups by name. The UpdateFrames
 * methods cache results from the sequence's regions, so they must run before FrameAt or UVsAt and
 * again whenever a region or the attachment's geometry changes. Timeline evaluation finds the key
 * with KeyAt and then follows that key's curve, solving Béziers numerically. Property ids pack
 * what a timeline keys into one integer, so that timelines and animations can be compared by
 * number.
 */
#include "engine/skeleton/skeleton_data.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// The page texture coordinates of a point of the packed part of a region (fractions from its top left).
void PackedToPage(const AtlasRegion& r, float rx, float ry, float* u, float* v) {
    float sx = rx, sy = ry;
    // Turns the point into the stored image's orientation. At 90 degrees the top left (0,0)
    // becomes (0,1), the bottom left of the page rectangle. Other angles count as upright.
    switch (r.degrees) {
    case 90: sx = ry, sy = 1 - rx; break;
    case 180: sx = 1 - rx, sy = 1 - ry; break;
    case 270: sx = 1 - ry, sy = rx; break;
    default: break;
    }
    *u = r.u + sx * (r.u2 - r.u);
    *v = r.v + sy * (r.v2 - r.v);
}

// Bernstein form: s = 0 gives p0 and s = 1 gives p3.
float Cubic(float p0, float p1, float p2, float p3, float s) {
    const float t = 1 - s;
    return t * t * t * p0 + 3 * t * t * s * p1 + 3 * t * s * s * p2 + s * s * s * p3;
}

// y of the cubic Bézier whose x runs from x0 to x3 through control x values cx1, cx2, at x = time.
float SolveBezier(float x0, float cx1, float cx2, float x3, float y0, float cy1, float cy2, float y3, float time) {
    // Keys at the same time have no span to solve over, so the end value applies. Written negated,
    // the test catches NaN too, and std::clamp below needs x0 <= x3.
    if (!(x3 > x0)) return y3;
    // Control times kept between the keys make x monotonic, so each time has one s and bisection
    // can find it.
    cx1 = std::clamp(cx1, x0, x3);
    cx2 = std::clamp(cx2, x0, x3);
    // Newton's method from the linear guess, which converges in a few steps on editor curves; bisection
    // (the curve's x is monotonic for control values between the key times) when it strays.
    const float span = x3 - x0, eps = span * 1e-6f;
    float s = std::clamp((time - x0) / span, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i) {
        const float f = Cubic(x0, cx1, cx2, x3, s) - time;
        if (std::fabs(f) <= eps) return Cubic(y0, cy1, cy2, y3, s);
        const float u = 1 - s;
        // Derivative of x with respect to s, the slope Newton's step divides by.
        const float d = 3 * u * u * (cx1 - x0) + 6 * u * s * (cx2 - cx1) + 3 * s * s * (x3 - cx2);
        // Too flat to divide by: bisection takes over.
        if (!(std::fabs(d) > 1e-9f)) break;
        const float next = s - f / d;
        if (!(next >= 0 && next <= 1)) break;
        s = next;
    }
    float lo = 0, hi = 1;
    // 24 halvings narrow s to about 6e-8, near the resolution of a float below 1.
    for (int i = 0; i < 24; ++i) {
        s = (lo + hi) * 0.5f;
        if (Cubic(x0, cx1, cx2, x3, s) < time) lo = s;
        else hi = s;
    }
    return Cubic(y0, cy1, cy2, y3, (lo + hi) * 0.5f);
}

// Starts at 1, so an id built from these is not 0, the value Timeline_Property returns for an
// unknown kind.
enum Prop : uint64_t {
    kPropRotate = 1,
    kPropX,
    kPropY,
    kPropScaleX,
    kPropScaleY,
    kPropShearX,
    kPropShearY,
    kPropInherit,
    kPropAttachment,
    kPropRGB,
    kPropAlpha,
    kPropRGB2,
    kPropDeform,
    kPropSequence,
    kPropDrawOrder,
    kPropEvent,
    kPropIk,
    kPropTransform,
    kPropPathPosition,
    kPropPathSpacing,
    kPropPathMix
};

// Property in the top 16 bits, target in the next 16, extra in the low 32: kPropX (2) on bone 3
// gives 0x0002000300000000. Only the low 16 bits of a target tell it apart.
uint64_t Id(uint64_t prop, int32_t target, uint64_t extra = 0) {
    return prop << 48 | (static_cast<uint64_t>(static_cast<uint32_t>(target)) & 0xFFFFu) << 32 | (extra & 0xFFFFFFFFu);
}

} // namespace

const AtlasRegion* Sequence::RegionAt(int32_t index) const {
    if (regions.empty()) return nullptr;
    // The setup index goes through the clamp as well, so it may be out of range; an index past the
    // end holds the last region.
    if (index < 0) index = setupIndex;
    return regions[static_cast<size_t>(std::clamp<int32_t>(index, 0, static_cast<int32_t>(regions.size()) - 1))];
}

void RegionAttachment::UpdateFrames() {
    frames.clear();
    for (const AtlasRegion* r : sequence.regions) {
        // Zeroed, so a frame whose region is null keeps texture coordinates of 0 but still gets
        // the full rectangle as corners.
        Frame f{};
        const float ow = r && r->originalWidth > 0 ? static_cast<float>(r->originalWidth) : width;
        const float oh = r && r->originalHeight > 0 ? static_cast<float>(r->originalHeight) : height;
        // Attachment units per pixel of the unstripped image. With width 100, scaleX 1, an
        // original width of 50, offsetX 5 and packed width 40, rsx is 2 and the quad runs from -50
        // + 10 = -40 to -40 + 80 = 40.
        const float rsx = ow != 0 ? width / ow * scaleX : scaleX;
        const float rsy = oh != 0 ? height / oh * scaleY : scaleY;
        const float lx = -width / 2 * scaleX + (r ? static_cast<float>(r->offsetX) : 0) * rsx;
        const float ly = -height / 2 * scaleY + (r ? static_cast<float>(r->offsetY) : 0) * rsy;
        const float lx2 = lx + (r ? static_cast<float>(r->width) : ow) * rsx;
        const float ly2 = ly + (r ? static_cast<float>(r->height) : oh) * rsy;
        const float c = std::cos(rotation * kDegRad), s = std::sin(rotation * kDegRad);
        const float corners[8] = {lx, ly, lx, ly2, lx2, ly2, lx2, ly};
        for (int i = 0; i < 4; ++i) {
            const float px = corners[i * 2], py = corners[i * 2 + 1];
            // Rotation turns about the attachment's own centre; the move to x, y comes after it.
            f.offset[i * 2] = px * c - py * s + x;
            f.offset[i * 2 + 1] = px * s + py * c + y;
        }
        if (r) {
            // Bottom left, top left, top right, bottom right of the packed image.
            PackedToPage(*r, 0, 1, &f.uvs[0], &f.uvs[1]);
            PackedToPage(*r, 0, 0, &f.uvs[2], &f.uvs[3]);
            PackedToPage(*r, 1, 0, &f.uvs[4], &f.uvs[5]);
            PackedToPage(*r, 1, 1, &f.uvs[6], &f.uvs[7]);
        }
        frames.push_back(f);
    }
}

const RegionAttachment::Frame& RegionAttachment::FrameAt(int32_t index) const {
    // Static because the method returns a reference, which must outlive the call. References into
    // frames last only until the next UpdateFrames.
    static const Frame kEmpty{};
    if (frames.empty()) return kEmpty;
    if (index < 0) index = sequence.setupIndex;
    return frames[static_cast<size_t>(std::clamp<int32_t>(index, 0, static_cast<int32_t>(frames.size()) - 1))];
}

void MeshAttachment::UpdateFrames() {
    frameUVs.clear();
    for (const AtlasRegion* r : sequence.regions) {
        // Starts at zeros, which stay when the region is null. An entry is still added, so indices
        // keep matching sequence.regions.
        std::vector<float> uvs(regionUVs.size());
        for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
            if (r) r->ImageToPage(regionUVs[i], regionUVs[i + 1], AtlasPage{}, &uvs[i], &uvs[i + 1]);
        }
        frameUVs.push_back(std::move(uvs));
    }
}

const std::vector<float>& MeshAttachment::UVsAt(int32_t index) const {
    // Without cached frames the mesh's own region fractions are returned instead of page
    // coordinates.
    if (frameUVs.empty()) return regionUVs;
    if (index < 0) index = sequence.setupIndex;
    return frameUVs[static_cast<size_t>(std::clamp<int32_t>(index, 0, static_cast<int32_t>(frameUVs.size()) - 1))];
}

const Attachment* Skin::Get(int32_t slot, const std::string& key) const {
    const auto it = attachments.find({slot, key});
    return it == attachments.end() ? nullptr : it->second;
}

int32_t Timeline::KeyAt(float time) const {
    if (times.empty() || time < times[0]) return -1;
    // Takes the last of several keys at one time: for times 0, 1, 1, 2 at 1, upper_bound stops at
    // index 3 and the result is 2. The times must be sorted.
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return static_cast<int32_t>(it - times.begin()) - 1;
}

float Timeline::Value(size_t channel, float time) const {
    const size_t n = Keys();
    const size_t ch = static_cast<size_t>(channels);
    int32_t k = KeyAt(time);
    // Keeps the index valid before the first key, but a linear curve would then extrapolate
    // backwards, hence the rule that time starts at the first key. At least one key must exist.
    if (k < 0) k = 0;
    const size_t i = static_cast<size_t>(k);
    const float v0 = values[i * ch + channel];
    if (i + 1 >= n) return v0;
    const float v1 = values[(i + 1) * ch + channel];
    const float t0 = times[i], t1 = times[i + 1];
    switch (curves[i]) {
    case CurveType::kStepped: return v0;
    case CurveType::kBezier: {
        // Numbers alternate time, value, time, value. With two channels, channel 1 of key 3 starts
        // at (3 * 2 + 1) * 4 = 28.
        const float* b = &bezier[(i * ch + channel) * 4];
        return SolveBezier(t0, b[0], b[2], t1, v0, b[1], b[3], v1, time);
    }
    // Linear: from 10 at time 1 to 20 at time 3, time 2 gives 15. Keys at equal times give the
    // later value instead of dividing by 0.
    default: return t1 > t0 ? v0 + (v1 - v0) * (time - t0) / (t1 - t0) : v1;
    }
}

float Timeline::Percent(size_t key, float time) const {
    // The last key has no next key to head for, so it counts as fully reached.
    if (key + 1 >= Keys()) return 1;
    const float t0 = times[key], t1 = times[key + 1];
    switch (curves[key]) {
    case CurveType::kStepped: return 0;
    case CurveType::kBezier: {
        const float* b = &bezier[key * static_cast<size_t>(channels) * 4];
        // Same solver with values running from 0 to 1, so the result is a blend fraction rather
        // than a channel value.
        return SolveBezier(t0, b[0], b[2], t1, 0, b[1], b[3], 1, time);
    }
    default: return t1 > t0 ? (time - t0) / (t1 - t0) : 1;
    }
}

// Counts properties, not value channels: kRGBA has two, colour and alpha. It is the range of
// `channel` to pass to Timeline_Property.
int32_t Timeline_PropertyCount(const Timeline& t) {
    switch (t.kind) {
    case TimelineKind::kTranslate:
    case TimelineKind::kScale:
    case TimelineKind::kShear:
    case TimelineKind::kRGBA:
    case TimelineKind::kRGB2: return 2;
    case TimelineKind::kRGBA2: return 3;
    default: return 1;
    }
}

// Combined and single kinds share ids on purpose of comparison: channel 0 of kTranslate equals
// kTranslateX on the same bone, so an overlap between them shows up.
uint64_t Timeline_Property(const Timeline& t, int32_t channel) {
    const uint64_t attachment = t.attachment ? static_cast<uint64_t>(t.attachment->id) : 0;
    switch (t.kind) {
    case TimelineKind::kRotate: return Id(kPropRotate, t.target);
    case TimelineKind::kTranslate: return Id(channel ? kPropY : kPropX, t.target);
    case TimelineKind::kTranslateX: return Id(kPropX, t.target);
    case TimelineKind::kTranslateY: return Id(kPropY, t.target);
    case TimelineKind::kScale: return Id(channel ? kPropScaleY : kPropScaleX, t.target);
    case TimelineKind::kScaleX: return Id(kPropScaleX, t.target);
    case TimelineKind::kScaleY: return Id(kPropScaleY, t.target);
    case TimelineKind::kShear: return Id(channel ? kPropShearY : kPropShearX, t.target);
    case TimelineKind::kShearX: return Id(kPropShearX, t.target);
    case TimelineKind::kShearY: return Id(kPropShearY, t.target);
    case TimelineKind::kInherit: return Id(kPropInherit, t.target);
    case TimelineKind::kAttachment: return Id(kPropAttachment, t.target);
    case TimelineKind::kRGBA: return Id(channel ? kPropAlpha : kPropRGB, t.target);
    case TimelineKind::kRGB: return Id(kPropRGB, t.target);
    case TimelineKind::kAlpha: return Id(kPropAlpha, t.target);
    case TimelineKind::kRGBA2: return Id(channel == 0 ? kPropRGB : (channel == 1 ? kPropAlpha : kPropRGB2), t.target);
    case TimelineKind::kRGB2: return Id(channel ? kPropRGB2 : kPropRGB, t.target);
    // The attachment's id is part of the property, so deforms of two meshes in one slot stay
    // separate.
    case TimelineKind::kDeform: return Id(kPropDeform, t.target, attachment);
    case TimelineKind::kSequence: return Id(kPropSequence, t.target, attachment);
    // Draw order and events belong to the whole skeleton, so the target is left out.
    case TimelineKind::kDrawOrder: return Id(kPropDrawOrder, 0);
    case TimelineKind::kEvent: return Id(kPropEvent, 0);
    case TimelineKind::kIk: return Id(kPropIk, t.target);
    case TimelineKind::kTransform: return Id(kPropTransform, t.target);
    case TimelineKind::kPathPosition: return Id(kPropPathPosition, t.target);
    case TimelineKind::kPathSpacing: return Id(kPropPathSpacing, t.target);
    case TimelineKind::kPathMix: return Id(kPropPathMix, t.target);
    }
    return 0;
}

bool Animation::Keys(uint64_t property) const {
    // Binary search: properties must be sorted, or present ids can be missed.
    return std::binary_search(properties.begin(), properties.end(), property);
}

// Linear scan; with duplicate names the lowest index wins, and -1 means not found.
int32_t SkeletonData::FindBone(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t SkeletonData::FindSlot(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// Skins are held by unique_ptr, so the returned pointer stays good even if the vector of skins
// grows.
const Skin* SkeletonData::FindSkin(const std::string& name) const {
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

// Animations are stored by value: unlike a skin's, this pointer goes stale if the vector
// reallocates.
const Animation* SkeletonData::FindAnimation(const std::string& name) const {
    for (const Animation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

const EventData* SkeletonData::FindEvent(const std::string& name) const {
    for (const auto& e : events)
        if (e->name == name) return e.get();
    return nullptr;
}

} // namespace skel
