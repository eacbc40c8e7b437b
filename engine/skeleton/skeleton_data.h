// Skeleton data: what a skeleton JSON text describes, shared by every skeleton posed from it. Bones,
// slots, constraints, skins with their attachments, events and animations, all referring to each
// other by index. Made by SkeletonJson_Read (skeleton_json.h); never changed while skeletons use it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/skeleton/skeleton_atlas.h"

namespace skel {

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
};

enum class Inherit : uint8_t { kNormal, kOnlyTranslation, kNoRotationOrReflection, kNoScale, kNoScaleOrReflection };
enum class BlendMode : uint8_t { kNormal, kAdditive, kMultiply, kScreen };

struct BoneData {
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    Inherit inherit = Inherit::kNormal;
    bool skinRequired = false;
};

struct SlotData {
    std::string name;
    int32_t bone = 0;
    Colour colour;
    Colour dark{0, 0, 0, 1};
    bool hasDark = false;
    std::string attachment; // setup attachment (skin key)
    bool hasAttachment = false;
    BlendMode blend = BlendMode::kNormal;
};

struct ConstraintData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    std::vector<int32_t> bones;
};

struct IkData : ConstraintData {
    int32_t target = 0;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1;
    bool compress = false, stretch = false, uniform = false;
};

struct TransformData : ConstraintData {
    int32_t target = 0;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool local = false, relative = false;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
};

enum class PositionMode : uint8_t { kFixed, kPercent };
enum class SpacingMode : uint8_t { kLength, kFixed, kPercent, kProportional };
enum class RotateMode : uint8_t { kTangent, kChain, kChainScale };

struct PathData : ConstraintData {
    int32_t targetSlot = 0;
    PositionMode positionMode = PositionMode::kPercent;
    SpacingMode spacingMode = SpacingMode::kLength;
    RotateMode rotateMode = RotateMode::kTangent;
    float offsetRotation = 0, position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

// ---- attachments --------------------------------------------------------------------------------------

enum class AttachmentType : uint8_t { kRegion, kMesh, kBoundingBox, kClipping, kPath, kPoint };

struct Attachment {
    AttachmentType type = AttachmentType::kRegion;
    std::string name;
    virtual ~Attachment() = default;
};

// Frame-by-frame texture regions (`path` + a zero-padded number); `regions` holds one per frame.
struct Sequence {
    int32_t start = 1, digits = 0, setupIndex = 0;
    std::vector<const AtlasRegion*> regions;
    // The region shown at a slot's sequence index (-1: the setup frame); null when there is none.
    const AtlasRegion* RegionAt(int32_t index) const;
};

struct RegionAttachment : Attachment {
    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Colour colour;
    Sequence sequence; // one region when the attachment has no sequence
    const Atlas* atlas = nullptr;
    // Per region of the sequence: corner positions in bone space (bottom left, top left, top right,
    // bottom right as x, y pairs) and their texture coordinates.
    struct Frame {
        float offset[8];
        float uvs[8];
    };
    std::vector<Frame> frames;
    void UpdateFrames();
    const Frame& FrameAt(int32_t index) const;
};

// Attachments whose vertices are weighted by bones or transformed by the slot's bone.
struct VertexAttachment : Attachment {
    int32_t id = 0; // unique in the skeleton data
    // Weighted: per vertex a bone count k followed by k bone indices; empty for unweighted vertices.
    std::vector<int32_t> bones;
    // Unweighted: x, y per vertex. Weighted: bind x, bind y, weight per influence.
    std::vector<float> vertices;
    int32_t worldVerticesLength = 0; // 2 x vertex count
    // Whose deform and sequence keys this attachment follows (itself, or a linked mesh's source).
    const VertexAttachment* timelineAttachment = this;
    bool Weighted() const { return !bones.empty(); }
    // Length of a deform array: 2 per vertex, or 2 per influence when weighted.
    size_t DeformLength() const { return Weighted() ? vertices.size() / 3 * 2 : vertices.size(); }
};

struct MeshAttachment : VertexAttachment {
    std::string path;
    std::vector<float> regionUVs;
    std::vector<uint16_t> triangles;
    std::vector<int32_t> edges;
    int32_t hull = 0;
    float width = 0, height = 0;
    Colour colour;
    Sequence sequence;
    const Atlas* atlas = nullptr;
    std::vector<std::vector<float>> frameUVs; // page UVs per region of the sequence
    void UpdateFrames();
    const std::vector<float>& UVsAt(int32_t index) const;
};

struct BoundingBoxAttachment : VertexAttachment {};

struct ClippingAttachment : VertexAttachment {
    int32_t endSlot = -1; // -1: to the end of the draw order
};

struct PathAttachment : VertexAttachment {
    bool closed = false, constantSpeed = true;
    std::vector<float> lengths;
};

struct PointAttachment : Attachment {
    float x = 0, y = 0, rotation = 0;
};

struct Skin {
    std::string name;
    // (slot index, skin key) -> attachment, owned by the skeleton data.
    std::map<std::pair<int32_t, std::string>, const Attachment*> attachments;
    std::vector<int32_t> bones, ik, transform, path;
    const Attachment* Get(int32_t slot, const std::string& key) const;
};

struct EventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
    std::string audio;
    float volume = 1, balance = 0;
};

struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
    float volume = 1, balance = 0;
};

// ---- animations ---------------------------------------------------------------------------------------

enum class TimelineKind : uint8_t {
    kRotate,
    kTranslate,
    kTranslateX,
    kTranslateY,
    kScale,
    kScaleX,
    kScaleY,
    kShear,
    kShearX,
    kShearY,
    kInherit,
    kAttachment,
    kRGBA,
    kRGB,
    kAlpha,
    kRGBA2,
    kRGB2,
    kDeform,
    kSequence,
    kDrawOrder,
    kEvent,
    kIk,
    kTransform,
    kPathPosition,
    kPathSpacing,
    kPathMix
};

enum class CurveType : uint8_t { kLinear, kStepped, kBezier };
enum class SequenceMode : uint8_t { kHold, kOnce, kLoop, kPingpong, kOnceReverse, kLoopReverse, kPingpongReverse };

// A timeline's keys. Continuous kinds keep `channels` values per key and, per key, the curve to the
// next key; a Bézier holds four numbers per channel in absolute units (times in seconds, values in the
// channel's own units; deform curves run from 0 to 1).
struct Timeline {
    TimelineKind kind = TimelineKind::kRotate;
    int32_t target = 0; // bone, slot or constraint index
    int32_t channels = 0;
    std::vector<float> times;
    std::vector<float> values;     // keys x channels
    std::vector<CurveType> curves; // per key
    std::vector<float> bezier;     // keys x channels x 4
    // Attachment keys (empty with hasName 0 = no attachment), inherit keys.
    std::vector<std::string> names;
    std::vector<uint8_t> hasName;
    std::vector<Inherit> inherits;
    // Draw order keys: (slot, offset from its setup place) pairs; none for the setup order.
    std::vector<std::vector<int32_t>> drawOrders;
    std::vector<Event> events;
    // Deform keys: the offsets a key lists and where in the whole offset array they start (the rest
    // are 0); none for the setup shape.
    std::vector<std::vector<float>> deforms;
    std::vector<int32_t> deformStarts;
    const VertexAttachment* attachment = nullptr; // deform and sequence keys
    // IK keys' stepped flags.
    std::vector<int8_t> bend;
    std::vector<uint8_t> compress, stretch;
    // Sequence keys.
    std::vector<SequenceMode> modes;
    std::vector<int32_t> indices;
    std::vector<float> delays;

    size_t Keys() const { return times.size(); }
    // The channel's value at `time` (time at or after the first key).
    float Value(size_t channel, float time) const;
    // The fraction of the way from key i to key i + 1 at `time`, through key i's curve (channel 0).
    float Percent(size_t key, float time) const;
    // The last key at or before `time`, or -1 when time is before the first key.
    int32_t KeyAt(float time) const;
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
    std::vector<uint64_t> properties; // sorted ids of every property a timeline keys
    bool Keys(uint64_t property) const;
};

// Property ids that tell which timelines key the same thing.
uint64_t Timeline_Property(const Timeline& timeline, int32_t channel);
int32_t Timeline_PropertyCount(const Timeline& timeline);

// ---- the whole -----------------------------------------------------------------------------------------

struct SkeletonData {
    std::string version, hash;
    int32_t major = 0, minor = 0;
    float x = 0, y = 0, width = 0, height = 0, fps = 30;
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<IkData> ik;
    std::vector<TransformData> transforms;
    std::vector<PathData> paths;
    std::vector<std::unique_ptr<Skin>> skins;
    const Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<Animation> animations;
    std::vector<std::unique_ptr<Attachment>> attachments; // every attachment of every skin

    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    const Skin* FindSkin(const std::string& name) const;
    const Animation* FindAnimation(const std::string& name) const;
    const EventData* FindEvent(const std::string& name) const;
};

} // namespace skel
