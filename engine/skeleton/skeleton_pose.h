// A skeleton posed from skeleton data: bones with their local pose and world transforms, slots with
// colours and attachments, the draw order, the constraints' current values and the current skin.
// World transforms are computed parent first, with the constraints applied in their order; in y-down
// mode the finished world is mirrored so that y grows downward from the skeleton's position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton_data.h"

namespace skel {

struct Bone {
    const BoneData* data = nullptr;
    int32_t parent = -1;
    // Local pose (animations write these).
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    Inherit inherit = Inherit::kNormal;
    // Applied values: the local values the world transform was made from (constraints change them).
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    // World transform: the bone's axes (a, c) and (b, d), and its origin.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    bool active = true;

    void SetToSetupPose();
    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
};

struct Slot {
    const SlotData* data = nullptr;
    int32_t bone = 0;
    Colour colour;
    Colour dark{0, 0, 0, 1};
    const Attachment* attachment = nullptr;
    // Deform offsets of the current vertex attachment; empty for its setup shape.
    std::vector<float> deform;
    int32_t sequenceIndex = -1; // -1: the attachment's setup frame
};

struct IkConstraint {
    const IkData* data = nullptr;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1;
    bool compress = false, stretch = false;
    bool active = true;
};

struct TransformConstraint {
    const TransformData* data = nullptr;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    bool active = true;
};

struct PathConstraint {
    const PathData* data = nullptr;
    float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
    bool active = true;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData& data);

    const SkeletonData& Data() const { return *data_; }

    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<int32_t> drawOrder;
    std::vector<IkConstraint> ik;
    std::vector<TransformConstraint> transforms;
    std::vector<PathConstraint> paths;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    bool yDown = false;

    void UpdateWorldTransform();
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();

    const Skin* CurrentSkin() const { return skin_; }
    // Changes the skin: slots showing an attachment of the old skin take the new skin's attachment of
    // the same key; with no old skin every slot takes its setup attachment from the new one.
    void SetSkin(const Skin* skin);
    // The attachment at (slot, key): current skin first, then the default skin.
    const Attachment* GetAttachment(int32_t slot, const std::string& key) const;
    // Sets a slot's attachment; a different attachment drops the slot's deform and sequence frame.
    void SetAttachment(int32_t slot, const Attachment* attachment);
    // The attachment's skin key in the slot's current skin or the default skin (its name when none).
    std::string AttachmentKey(int32_t slot, const Attachment* attachment) const;

    // World x, y pairs of a vertex attachment on a slot (deform applied): `count` numbers from `start`.
    void ComputeWorldVertices(const Slot& slot, const VertexAttachment& att, size_t start, size_t count,
                              float* out) const;
    // The four world corners of a region attachment (bottom left, top left, top right, bottom right).
    void ComputeRegionVertices(const Slot& slot, const RegionAttachment& att, float* out) const;

private:
    void UpdateBone(Bone& bone);
    void UpdateActive();
    void ApplyIk(IkConstraint& c);
    void ApplyTransform(TransformConstraint& c);
    void ApplyPath(PathConstraint& c);
    void UpdateAppliedFromWorld(Bone& bone);
    void UpdateDescendants(const std::vector<int32_t>& roots);

    const SkeletonData* data_;
    const Skin* skin_ = nullptr;
    // Constraints of every kind in their order: kind (0 IK, 1 transform, 2 path) and index.
    std::vector<std::pair<int32_t, int32_t>> order_;
    std::vector<float> scratch_;
};

} // namespace skel
