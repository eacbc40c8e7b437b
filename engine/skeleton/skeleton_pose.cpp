/*
 * Turns a skeleton's setup data into a live pose and then into world-space bone matrices and
 * vertices. Animation or game code changes the local values of bones, slots and constraints;
 * UpdateWorldTransform copies the bones' local values into applied ones, builds world matrices
 * from them, runs the active constraints in sorted order and adds the skeleton's position last.
 * Constraints edit either applied values or world matrices and must leave the two in step, because
 * later constraints read both. Bones are expected parent before child, since several single passes
 * depend on it. The vertex functions read the bones' world matrices, so call them after
 * UpdateWorldTransform.
 */
#include "engine/skeleton/skeleton_pose.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegRad = kPi / 180.0f;
constexpr float kRadDeg = 180.0f / kPi;

// Brings an angle into -180 up to but not including 180, so that a difference of angles becomes
// the short way round. For 190 the floor of 370 / 360 is 1, giving -170; 180 itself becomes -180.
float WrapDegrees(float d) { return d - 360.0f * std::floor((d + 180.0f) / 360.0f); }
float WrapRadians(float r) { return r - 2 * kPi * std::floor((r + kPi) / (2 * kPi)); }

// The world transform a bone's local values are taken in: its parent's axes and origin, or the
// skeleton's scale for a root.
struct ParentSpace {
    float a, b, c, d, x, y;
};
ParentSpace ParentSpaceOf(const skel::Skeleton& skeleton, const skel::Bone& bone) {
    // A root's origin is zero here, not the skeleton's x and y, because the position is added only
    // after the constraints have run. This has to agree with the root case in UpdateBone.
    if (bone.parent < 0) return {skeleton.scaleX, 0, 0, skeleton.scaleY, 0, 0};
    const skel::Bone& p = skeleton.bones[static_cast<size_t>(bone.parent)];
    return {p.a, p.b, p.c, p.d, p.worldX, p.worldY};
}

// The local 2 x 2 of rotation, scale and shear (degrees).
void LocalMatrix(float rotation, float scaleX, float scaleY, float shearX, float shearY, float* m) {
    // Each axis gets its own angle, the Y axis 90 degrees on from the X axis, and shear moves one
    // without the other. The X axis is m[0], m[2] and the Y axis m[1], m[3]; scales 2 and 3 with
    // no rotation or shear give 2, 0, 0, 3.
    const float rx = (rotation + shearX) * kDegRad, ry = (rotation + 90 + shearY) * kDegRad;
    m[0] = std::cos(rx) * scaleX;
    m[1] = std::cos(ry) * scaleY;
    m[2] = std::sin(rx) * scaleX;
    m[3] = std::sin(ry) * scaleY;
}

} // namespace

// Resets the local values only. The applied values and the world matrix stay as they were until
// the next UpdateWorldTransform.
void Bone::SetToSetupPose() {
    x = data->x, y = data->y, rotation = data->rotation, scaleX = data->scaleX, scaleY = data->scaleY;
    shearX = data->shearX, shearY = data->shearY;
    inherit = data->inherit;
}

float Bone::WorldRotationX() const { return std::atan2(c, a) * kRadDeg; }
float Bone::WorldRotationY() const { return std::atan2(d, b) * kRadDeg; }
// A length of the X axis, so it is never negative and does not show mirroring.
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

// Keeps a pointer to the data, and the bones, slots and constraints point into its vectors. The
// data must outlive the skeleton and those vectors must not be reallocated meanwhile.
Skeleton::Skeleton(const SkeletonData& data) : data_(&data) {
    bones.resize(data.bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &data.bones[i];
        bones[i].parent = data.bones[i].parent;
    }
    slots.resize(data.slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &data.slots[i];
        slots[i].bone = data.slots[i].bone;
    }
    for (const IkData& d : data.ik) ik.push_back(IkConstraint{&d});
    for (const TransformData& d : data.transforms) transforms.push_back(TransformConstraint{&d});
    for (const PathData& d : data.paths) paths.push_back(PathConstraint{&d});
    // Each entry is a kind (0 ik, 1 transform, 2 path) and an index into that kind's vector;
    // UpdateWorldTransform dispatches on the same numbers.
    for (size_t i = 0; i < ik.size(); ++i) order_.push_back({0, static_cast<int32_t>(i)});
    for (size_t i = 0; i < transforms.size(); ++i) order_.push_back({1, static_cast<int32_t>(i)});
    for (size_t i = 0; i < paths.size(); ++i) order_.push_back({2, static_cast<int32_t>(i)});
    auto orderOf = [&](const std::pair<int32_t, int32_t>& e) {
        switch (e.first) {
        case 0: return data.ik[static_cast<size_t>(e.second)].order;
        case 1: return data.transforms[static_cast<size_t>(e.second)].order;
        default: return data.paths[static_cast<size_t>(e.second)].order;
        }
    };
    // The sort is stable, so constraints with equal order run ik first, then transform, then path,
    // and by index within a kind.
    std::stable_sort(order_.begin(), order_.end(), [&](const auto& l, const auto& r) { return orderOf(l) < orderOf(r); });
    SetToSetupPose();
    UpdateActive();
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone& b : bones) b.SetToSetupPose();
    for (IkConstraint& c : ik) {
        c.mix = c.data->mix, c.softness = c.data->softness, c.bendDirection = c.data->bendDirection;
        c.compress = c.data->compress, c.stretch = c.data->stretch;
    }
    for (TransformConstraint& c : transforms) {
        const TransformData& d = *c.data;
        c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY, c.mixScaleX = d.mixScaleX;
        c.mixScaleY = d.mixScaleY, c.mixShearY = d.mixShearY;
    }
    for (PathConstraint& c : paths) {
        const PathData& d = *c.data;
        c.position = d.position, c.spacing = d.spacing, c.mixRotate = d.mixRotate, c.mixX = d.mixX, c.mixY = d.mixY;
    }
}

void Skeleton::SetSlotsToSetupPose() {
    drawOrder.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        drawOrder[i] = static_cast<int32_t>(i);
        Slot& s = slots[i];
        s.colour = s.data->colour;
        s.dark = s.data->dark;
        // The setup name is looked up through the current skin, so the same slot can get a
        // different attachment after SetSkin.
        const Attachment* a = s.data->hasAttachment ? GetAttachment(static_cast<int32_t>(i), s.data->attachment) : nullptr;
        // Emptying the slot first makes SetAttachment see a change even when the same attachment
        // returns. With a null attachment it returns early, which is why deform and sequence are
        // also reset below.
        s.attachment = nullptr;
        SetAttachment(static_cast<int32_t>(i), a);
        s.deform.clear();
        s.sequenceIndex = -1;
    }
}

// The current skin wins and the default skin fills the gaps; null means that neither has the key
// for this slot.
const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& key) const {
    if (skin_)
        if (const Attachment* a = skin_->Get(slot, key)) return a;
    return data_->defaultSkin ? data_->defaultSkin->Get(slot, key) : nullptr;
}

void Skeleton::SetAttachment(int32_t index, const Attachment* attachment) {
    if (index < 0 || static_cast<size_t>(index) >= slots.size()) return;
    Slot& s = slots[static_cast<size_t>(index)];
    // Setting the attachment already shown keeps its deform and sequence frame, so repeated calls
    // do not disturb a running animation.
    if (s.attachment == attachment) return;
    auto timelineOf = [](const Attachment* a) -> const void* {
        // Region and point attachments stand for themselves and must not reach the cast below. The
        // other types compare by timelineAttachment, so two meshes sharing one count as the same
        // target for deform keys.
        if (!a || a->type == AttachmentType::kRegion || a->type == AttachmentType::kPoint) return a;
        return static_cast<const VertexAttachment*>(a)->timelineAttachment;
    };
    // Deform keys of the source mesh keep applying to its linked meshes.
    if (!attachment || !s.attachment || timelineOf(attachment) != timelineOf(s.attachment)) s.deform.clear();
    s.sequenceIndex = -1;
    s.attachment = attachment;
}

// Finds the key under which an attachment is stored, the reverse of GetAttachment, trying the
// current skin and then the default one. The map is sorted by slot and then name, so the scan
// starts at the slot's first entry and stops at the next slot. An attachment in neither skin gives
// its own name.
std::string Skeleton::AttachmentKey(int32_t slot, const Attachment* attachment) const {
    for (const Skin* skin : {skin_, data_->defaultSkin}) {
        if (!skin) continue;
        for (auto it = skin->attachments.lower_bound({slot, std::string()});
             it != skin->attachments.end() && it->first.first == slot; ++it)
            if (it->second == attachment) return it->first.second;
    }
    return attachment ? attachment->name : std::string();
}

// Changes skin while keeping what the slots show where possible. Coming from another skin, a slot
// showing one of that skin's attachments takes the new skin's attachment of the same key; with no
// skin before, slots take the new skin's version of their setup attachment. Where the new skin has
// no match the slot is left alone, and a null skin changes no attachment.
void Skeleton::SetSkin(const Skin* skin) {
    if (skin == skin_) return;
    if (skin) {
        if (skin_) {
            for (size_t i = 0; i < slots.size(); ++i) {
                const int32_t slot = static_cast<int32_t>(i);
                const Attachment* current = slots[i].attachment;
                if (!current) continue;
                for (auto it = skin_->attachments.lower_bound({slot, std::string()});
                     it != skin_->attachments.end() && it->first.first == slot; ++it) {
                    if (it->second != current) continue;
                    if (const Attachment* a = skin->Get(slot, it->first.second)) SetAttachment(slot, a);
                    break;
                }
            }
        } else {
            for (size_t i = 0; i < slots.size(); ++i) {
                const SlotData& d = *slots[i].data;
                if (!d.hasAttachment) continue;
                if (const Attachment* a = skin->Get(static_cast<int32_t>(i), d.attachment))
                    SetAttachment(static_cast<int32_t>(i), a);
            }
        }
    }
    // Set only after the loops, which still search the old skin, and before UpdateActive, which
    // reads the new one.
    skin_ = skin;
    UpdateActive();
}

void Skeleton::UpdateActive() {
    auto listed = [](const std::vector<int32_t>& list, int32_t i) {
        return std::find(list.begin(), list.end(), i) != list.end();
    };
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone& b = bones[i];
        b.active = !b.data->skinRequired || (skin_ && listed(skin_->bones, static_cast<int32_t>(i)));
        // The parent's flag is already final because it sits earlier in the array, so one pass
        // switches off a whole branch below an inactive bone.
        if (b.parent >= 0 && !bones[static_cast<size_t>(b.parent)].active) b.active = false;
    }
    // A constraint runs only if every bone it moves is active, as an inactive bone's world matrix
    // is not refreshed. The loops below ask the same of the target, which for a path is the bone
    // of its slot.
    auto bonesActive = [&](const ConstraintData& d) {
        for (int32_t b : d.bones)
            if (!bones[static_cast<size_t>(b)].active) return false;
        return true;
    };
    for (size_t i = 0; i < ik.size(); ++i) {
        const IkData& d = *ik[i].data;
        ik[i].active = (!d.skinRequired || (skin_ && listed(skin_->ik, static_cast<int32_t>(i)))) && bonesActive(d) &&
                       bones[static_cast<size_t>(d.target)].active;
    }
    for (size_t i = 0; i < transforms.size(); ++i) {
        const TransformData& d = *transforms[i].data;
        transforms[i].active = (!d.skinRequired || (skin_ && listed(skin_->transform, static_cast<int32_t>(i)))) &&
                               bonesActive(d) && bones[static_cast<size_t>(d.target)].active;
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        const PathData& d = *paths[i].data;
        paths[i].active = (!d.skinRequired || (skin_ && listed(skin_->path, static_cast<int32_t>(i)))) &&
                          bonesActive(d) && bones[static_cast<size_t>(slots[static_cast<size_t>(d.targetSlot)].bone)].active;
    }
}

// ---- world transforms ------------------------------------------------------------------------------------

void Skeleton::UpdateBone(Bone& bone) {
    // Builds the world matrix from the applied values, not the local ones, so constraint edits are
    // taken in. The parent's world matrix must already be up to date.
    float l[4];
    LocalMatrix(bone.arotation, bone.ascaleX, bone.ascaleY, bone.ashearX, bone.ashearY, l);
    const float sx = scaleX, sy = scaleY;
    if (bone.parent < 0) {
        bone.a = sx * l[0], bone.b = sx * l[1], bone.c = sy * l[2], bone.d = sy * l[3];
        bone.worldX = sx * bone.ax;
        bone.worldY = sy * bone.ay;
        return;
    }
    const Bone& p = bones[static_cast<size_t>(bone.parent)];
    // The position goes through the parent's full matrix in every inherit mode; the modes differ
    // only in how the axes are formed.
    bone.worldX = p.a * bone.ax + p.b * bone.ay + p.worldX;
    bone.worldY = p.c * bone.ax + p.d * bone.ay + p.worldY;
    if (bone.inherit == Inherit::kNormal) {
        bone.a = p.a * l[0] + p.b * l[2];
        bone.b = p.a * l[1] + p.b * l[3];
        bone.c = p.c * l[0] + p.d * l[2];
        bone.d = p.c * l[1] + p.d * l[3];
        return;
    }
    // The other modes work on the parent without the skeleton's own scale, which is put back last so
    // that mirroring the whole skeleton mirrors these bones too.
    const float isx = sx != 0 ? 1 / sx : 0, isy = sy != 0 ? 1 / sy : 0;
    const float pa = p.a * isx, pb = p.b * isx, pc = p.c * isy, pd = p.d * isy;
    float m[4] = {l[0], l[1], l[2], l[3]};
    switch (bone.inherit) {
    // The local matrix is kept as it is, so the parent affects only the position.
    case Inherit::kOnlyTranslation: break;
    case Inherit::kNoRotationOrReflection: {
        // The parent's matrix with its X axis turned onto the x axis and any mirroring taken out.
        const float s = pa * pa + pc * pc;
        // Stays zero if the parent's X axis has collapsed, which avoids dividing by its length and
        // collapses this bone's axes too.
        float k[4] = {0, 0, 0, 0};
        if (s > 1e-8f) {
            const float len = std::sqrt(s), cs = pa / len, sn = pc / len;
            // k[2] stays 0 because the X axis now lies along x. A parent turned by 90 degrees has
            // pa 0, pb -1, pc 1, pd 0, which gives k[0] = 1, k[1] = 0 and k[3] = 1, so its
            // rotation is gone.
            k[0] = len;
            k[1] = cs * pb + sn * pd;
            k[3] = -sn * pb + cs * pd;
            if (k[3] < 0) k[1] = -k[1], k[3] = -k[3];
        }
        m[0] = k[0] * l[0] + k[1] * l[2];
        m[1] = k[0] * l[1] + k[1] * l[3];
        m[2] = k[3] * l[2];
        m[3] = k[3] * l[3];
        break;
    }
    case Inherit::kNoScale:
    case Inherit::kNoScaleOrReflection: {
        // The bone's direction through the parent, normalised; the Y axis perpendicular to it.
        const float r = bone.arotation * kDegRad;
        float ux = pa * std::cos(r) + pb * std::sin(r), uy = pc * std::cos(r) + pd * std::sin(r);
        const float len = std::sqrt(ux * ux + uy * uy);
        // Dividing by the length removes the parent's scale. If the direction has collapsed, the
        // bone falls back to its own local rotation instead of dividing by almost zero.
        if (len > 1e-6f) ux /= len, uy /= len;
        else ux = std::cos(r), uy = std::sin(r);
        float vx = -uy, vy = ux;
        // A negative determinant means that the parent mirrors. kNoScale keeps this by flipping
        // the Y axis, while kNoScaleOrReflection drops it.
        if (bone.inherit == Inherit::kNoScale && pa * pd - pb * pc < 0) vx = -vx, vy = -vy;
        float k[4];
        LocalMatrix(0, bone.ascaleX, bone.ascaleY, bone.ashearX, bone.ashearY, k);
        m[0] = ux * k[0] + vx * k[2];
        m[1] = ux * k[1] + vx * k[3];
        m[2] = uy * k[0] + vy * k[2];
        m[3] = uy * k[1] + vy * k[3];
        break;
    }
    default: break;
    }
    bone.a = sx * m[0], bone.b = sx * m[1], bone.c = sy * m[2], bone.d = sy * m[3];
}

// Solves world = parent * local for the applied values after a constraint has written the world
// matrix directly. Many combinations give the same matrix, so shear X is fixed at 0 and any skew
// goes into shear Y.
void Skeleton::UpdateAppliedFromWorld(Bone& bone) {
    const auto [pa, pb, pc, pd, px, py] = ParentSpaceOf(*this, bone);
    const float det = pa * pd - pb * pc;
    // A flattened parent has no inverse, so the applied values keep what they held.
    if (std::fabs(det) < 1e-12f) return;
    const float ia = pd / det, ib = -pb / det, ic = -pc / det, id = pa / det;
    const float dx = bone.worldX - px, dy = bone.worldY - py;
    bone.ax = ia * dx + ib * dy;
    bone.ay = ic * dx + id * dy;
    const float la = ia * bone.a + ib * bone.c, lb = ia * bone.b + ib * bone.d;
    const float lc = ic * bone.a + id * bone.c, ld = ic * bone.b + id * bone.d;
    bone.ashearX = 0;
    bone.ascaleX = std::sqrt(la * la + lc * lc);
    float sy = std::sqrt(lb * lb + ld * ld);
    const float cross = la * ld - lb * lc, dot = la * lb + lc * ld;
    if (bone.ascaleX > 1e-6f) {
        bone.arotation = std::atan2(lc, la) * kRadDeg;
        // phi is the angle between the two axes, 90 when there is no shear. A mirrored bone with
        // axes (1, 0) and (0, -1) gives -90; the negative scale turns it back to 90, so the shear
        // comes out as 0.
        float phi = std::atan2(cross, dot) * kRadDeg;
        if (cross < 0) sy = -sy, phi += 180;
        bone.ascaleY = sy;
        bone.ashearY = WrapDegrees(phi - 90);
    } else {
        bone.ascaleX = 0;
        bone.ascaleY = sy;
        bone.ashearY = 0;
        // With no X axis to measure, the rotation comes from the Y axis, which lies 90 degrees
        // ahead of it.
        bone.arotation = std::atan2(ld, lb) * kRadDeg - 90;
    }
}

// Rebuilds the bones below the given ones after a constraint, but not those bones themselves,
// whose matrices the caller has already set. Marks spread downwards in one pass since parents come
// first: with root 1, a child 2 and its child 3 are both rebuilt. An inactive bone is skipped and
// passes no mark on.
void Skeleton::UpdateDescendants(const std::vector<int32_t>& roots) {
    std::vector<uint8_t> moved(bones.size(), 0);
    for (int32_t r : roots) moved[static_cast<size_t>(r)] = 1;
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone& b = bones[i];
        if (moved[i] || b.parent < 0 || !moved[static_cast<size_t>(b.parent)] || !b.active) continue;
        UpdateBone(b);
        moved[i] = 1;
    }
}

void Skeleton::UpdateWorldTransform() {
    for (Bone& b : bones) {
        // Constraints change these copies and never the local pose, so calling this again does not
        // pile their effect up.
        b.ax = b.x, b.ay = b.y, b.arotation = b.rotation, b.ascaleX = b.scaleX, b.ascaleY = b.scaleY;
        b.ashearX = b.shearX, b.ashearY = b.shearY;
        if (b.active) UpdateBone(b);
    }
    for (const auto& [kind, index] : order_) {
        const size_t i = static_cast<size_t>(index);
        if (kind == 0 && ik[i].active) ApplyIk(ik[i]);
        else if (kind == 1 && transforms[i].active) ApplyTransform(transforms[i]);
        else if (kind == 2 && paths[i].active) ApplyPath(paths[i]);
    }
    // Place the skeleton: translate, and mirror for y-down.
    for (Bone& b : bones) {
        b.worldX += x;
        if (yDown) {
            // Mirroring negates the Y half of the matrix along with the position, so axes and
            // origin stay consistent. With y = 100 a bone at height 30 ends at 70.
            b.worldY = y - b.worldY;
            b.c = -b.c;
            b.d = -b.d;
        } else {
            b.worldY += y;
        }
    }
}

// ---- constraints ----------------------------------------------------------------------------------------

void Skeleton::ApplyIk(IkConstraint& c) {
    const IkData& d = *c.data;
    const Bone& target = bones[static_cast<size_t>(d.target)];
    if (c.mix == 0) return;
    Bone& first = bones[static_cast<size_t>(d.bones[0])];
    // The parent space of the first bone.
    const auto [pa, pb, pc, pd, px, py] = ParentSpaceOf(*this, first);
    const float det = pa * pd - pb * pc;
    if (std::fabs(det) < 1e-12f) return;
    const float dx = target.worldX - px, dy = target.worldY - py;
    // The target is moved into the first bone's parent space by the inverse matrix, since the
    // applied rotation and scale being solved for live there.
    float tx = (pd * dx - pb * dy) / det, ty = (pa * dy - pc * dx) / det;
    if (d.bones.size() == 1) {
        const float ddx = tx - first.ax, ddy = ty - first.ay;
        // Shear X is taken off because LocalMatrix adds it to the rotation again.
        const float rotationIK = std::atan2(ddy, ddx) * kRadDeg - first.ashearX;
        const float length = first.data->length * std::fabs(first.ascaleX);
        if ((c.compress || c.stretch) && length > 1e-4f) {
            const float dist = std::sqrt(ddx * ddx + ddy * ddy);
            if ((c.compress && dist < length) || (c.stretch && dist > length)) {
                // The mix blends the scale factor from 1 to the full fit: length 100, distance 150
                // and mix 0.5 give 1.25.
                const float s = (dist / length - 1) * c.mix + 1;
                first.ascaleX *= s;
                if (d.uniform) first.ascaleY *= s;
            }
        }
        // Wrapping the difference turns the bone the short way: from 170 to -170 is +20, not -340.
        first.arotation += WrapDegrees(rotationIK - first.arotation) * c.mix;
        UpdateBone(first);
        UpdateDescendants({d.bones[0]});
        return;
    }
    Bone& child = bones[static_cast<size_t>(d.bones[1])];
    // Everything in the parent bone's parent space. k: the first bone's scale and shear.
    float k[4], kc[4];
    LocalMatrix(0, first.ascaleX, first.ascaleY, first.ashearX, first.ashearY, k);
    LocalMatrix(child.arotation, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY, kc);
    // The vector from the first bone's origin to the child's, with the first bone unrotated. The
    // child need not lie on the X axis, so alpha1 records how far off it is and is subtracted
    // again when the rotation is found.
    const float v1x = k[0] * child.ax + k[1] * child.ay, v1y = k[2] * child.ax + k[3] * child.ay;
    const float l1 = std::sqrt(v1x * v1x + v1y * v1y);
    const float alpha1 = std::atan2(v1y, v1x);
    const float len = child.data->length;
    const float tipx = kc[0] * len, tipy = kc[2] * len;
    // The child's tip goes through both matrices, so l2 includes the first bone's scale and shear,
    // measured at the child's current rotation.
    const float v2x = k[0] * tipx + k[1] * tipy, v2y = k[2] * tipx + k[3] * tipy;
    const float l2 = std::sqrt(v2x * v2x + v2y * v2y);
    float ddx = tx - first.ax, ddy = ty - first.ay;
    float dist = std::sqrt(ddx * ddx + ddy * ddy);
    const float reach = l1 + l2;
    const float soft = c.softness;
    if (soft > 0 && dist > reach - soft && dist > 1e-6f) {
        // Ease the last stretch: straight only once the target is `soft` beyond full reach.
        const float over = dist - (reach - soft);
        // Meets both ends without a jump. With reach 100 and softness 20, a target at 100 has over
        // = 20 and is treated as 95; at 120, over = 40 gives exactly 100.
        const float eased = over >= 2 * soft ? reach : reach - soft + over - over * over / (4 * soft);
        ddx *= eased / dist, ddy *= eased / dist;
        tx = first.ax + ddx, ty = first.ay + ddy;
        dist = eased;
    }
    float stretchBy = 1;
    // Stretching applies only without softness, beyond reach, and with equal scales on the first
    // bone. Reach 100, distance 120 and mix 1 give 1.2.
    if (c.stretch && soft == 0 && dist > reach && reach > 1e-4f && std::fabs(first.ascaleX - first.ascaleY) < 1e-4f)
        stretchBy = (dist / reach - 1) * c.mix + 1;
    const float thetaT = std::atan2(ddy, ddx);
    float angleA = 0;
    if (l1 > 1e-6f && dist > 1e-6f) {
        // Law of cosines for the angle at the first bone: sides 3 and 5 with distance 4 give
        // cosine 0, a right angle. A target out of reach gives a value above 1, and the clamp
        // turns that into a straight chain where acos would give NaN.
        float cosA = (l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist);
        cosA = std::clamp(cosA, -1.0f, 1.0f);
        angleA = std::acos(cosA);
    }
    // The sign of bendDirection picks which of the two mirrored solutions is used, that is, the
    // side on which the joint bends.
    const float thetaAB = thetaT - static_cast<float>(c.bendDirection) * angleA;
    const float bx = first.ax + l1 * std::cos(thetaAB), by = first.ay + l1 * std::sin(thetaAB);
    const float thetaBT = std::atan2(ty - by, tx - bx);
    const float parentRotation = (thetaAB - alpha1) * kRadDeg;
    // The child's direction seen from inside the first bone: undo its rotation, then its scale/shear.
    const float wr = thetaBT - parentRotation * kDegRad;
    const float wx = std::cos(wr), wy = std::sin(wr);
    const float kdet = k[0] * k[3] - k[1] * k[2];
    float childRotation = child.arotation;
    // If the first bone's scale or shear is singular, the direction cannot be undone and the child
    // keeps its rotation.
    if (std::fabs(kdet) > 1e-12f) {
        const float ix = (k[3] * wx - k[1] * wy) / kdet, iy = (k[0] * wy - k[2] * wx) / kdet;
        childRotation = std::atan2(iy, ix) * kRadDeg - child.ashearX;
    }
    first.arotation += WrapDegrees(parentRotation - first.arotation) * c.mix;
    child.arotation += WrapDegrees(childRotation - child.arotation) * c.mix;
    if (stretchBy != 1) {
        first.ascaleX *= stretchBy;
        if (d.uniform) first.ascaleY *= stretchBy;
    }
    UpdateBone(first);
    // Only the child's applied values were changed above; its matrix is rebuilt here as a
    // descendant of the first bone.
    UpdateDescendants({d.bones[0]});
}

void Skeleton::ApplyTransform(TransformConstraint& c) {
    const TransformData& d = *c.data;
    Bone& target = bones[static_cast<size_t>(d.target)];
    if (d.local) {
        for (int32_t i : d.bones) {
            Bone& b = bones[static_cast<size_t>(i)];
            if (d.relative) {
                b.arotation += (target.arotation + d.offsetRotation) * c.mixRotate;
                b.ax += (target.ax + d.offsetX) * c.mixX;
                b.ay += (target.ay + d.offsetY) * c.mixY;
                // Relative scale works as a factor around 1: target scale 1.5, no offset and mix
                // 0.5 multiply by 1.25, and a target at scale 1 changes nothing.
                b.ascaleX *= (target.ascaleX - 1 + d.offsetScaleX) * c.mixScaleX + 1;
                b.ascaleY *= (target.ascaleY - 1 + d.offsetScaleY) * c.mixScaleY + 1;
                b.ashearY += (target.ashearY + d.offsetShearY) * c.mixShearY;
            } else {
                b.arotation += WrapDegrees(target.arotation + d.offsetRotation - b.arotation) * c.mixRotate;
                b.ax += (target.ax + d.offsetX - b.ax) * c.mixX;
                b.ay += (target.ay + d.offsetY - b.ay) * c.mixY;
                // A bone scaled to zero stays at zero rather than being blown up towards the
                // target.
                if (b.ascaleX != 0) b.ascaleX += (target.ascaleX + d.offsetScaleX - b.ascaleX) * c.mixScaleX;
                if (b.ascaleY != 0) b.ascaleY += (target.ascaleY + d.offsetScaleY - b.ascaleY) * c.mixScaleY;
                b.ashearY += WrapDegrees(target.ashearY + d.offsetShearY - b.ashearY) * c.mixShearY;
            }
            UpdateBone(b);
        }
        UpdateDescendants(d.bones);
        return;
    }
    const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
    const float targetRotation = std::atan2(tc, ta);
    // The angle between the target's axes, a quarter turn when it is not sheared; the relative
    // shear below subtracts that quarter turn.
    const float targetShear = std::atan2(td, tb) - targetRotation;
    const float offR = d.offsetRotation * kDegRad, offShear = d.offsetShearY * kDegRad;
    for (int32_t i : d.bones) {
        Bone& b = bones[static_cast<size_t>(i)];
        if (c.mixRotate != 0) {
            // Relative mode adds the target's whole rotation, absolute mode only the difference
            // still to go. Both axes turn together, so the bone's scale and shear survive.
            float r = d.relative ? targetRotation + offR : targetRotation - std::atan2(b.c, b.a) + offR;
            r = WrapRadians(r) * c.mixRotate;
            const float cs = std::cos(r), sn = std::sin(r);
            const float a = b.a, bb = b.b;
            b.a = cs * a - sn * b.c;
            b.b = cs * bb - sn * b.d;
            b.c = sn * a + cs * b.c;
            b.d = sn * bb + cs * b.d;
        }
        if (c.mixX != 0 || c.mixY != 0) {
            // The offset is a point in the target's own space, so it turns and scales with the
            // target.
            const float px = ta * d.offsetX + tb * d.offsetY + target.worldX;
            const float py = tc * d.offsetX + td * d.offsetY + target.worldY;
            if (d.relative) {
                b.worldX += px * c.mixX;
                b.worldY += py * c.mixY;
            } else {
                b.worldX += (px - b.worldX) * c.mixX;
                b.worldY += (py - b.worldY) * c.mixY;
            }
        }
        if (c.mixScaleX != 0) {
            const float s = std::sqrt(b.a * b.a + b.c * b.c), ts = std::sqrt(ta * ta + tc * tc);
            const float f = d.relative ? (ts - 1 + d.offsetScaleX) * c.mixScaleX + 1
                                       : (s > 1e-5f ? (s + (ts - s + d.offsetScaleX) * c.mixScaleX) / s : 1);
            b.a *= f, b.c *= f;
        }
        if (c.mixScaleY != 0) {
            const float s = std::sqrt(b.b * b.b + b.d * b.d), ts = std::sqrt(tb * tb + td * td);
            const float f = d.relative ? (ts - 1 + d.offsetScaleY) * c.mixScaleY + 1
                                       : (s > 1e-5f ? (s + (ts - s + d.offsetScaleY) * c.mixScaleY) / s : 1);
            b.b *= f, b.d *= f;
        }
        // Shear comes last because it measures the angles that the rotation step may have changed.
        // Only the Y axis turns, and its length is kept.
        if (c.mixShearY != 0) {
            const float by = std::atan2(b.d, b.b);
            float r = d.relative ? targetShear - kPi / 2 + offShear
                                 : targetShear - (by - std::atan2(b.c, b.a)) + offShear;
            r = by + WrapRadians(r) * c.mixShearY;
            const float s = std::sqrt(b.b * b.b + b.d * b.d);
            b.b = std::cos(r) * s;
            b.d = std::sin(r) * s;
        }
        // Brings the applied values in line with the edited matrix, so a later constraint that
        // calls UpdateBone starts from this result.
        UpdateAppliedFromWorld(b);
    }
    UpdateDescendants(d.bones);
}

namespace {

// Evaluates a cubic Bezier curve and its derivative at t; the derivative gives the tangent
// direction, not a unit vector.
void BezierPoint(const float* p, float t, float* x, float* y, float* tx, float* ty) {
    const float u = 1 - t;
    *x = u * u * u * p[0] + 3 * u * u * t * p[2] + 3 * u * t * t * p[4] + t * t * t * p[6];
    *y = u * u * u * p[1] + 3 * u * u * t * p[3] + 3 * u * t * t * p[5] + t * t * t * p[7];
    *tx = 3 * u * u * (p[2] - p[0]) + 6 * u * t * (p[4] - p[2]) + 3 * t * t * (p[6] - p[4]);
    *ty = 3 * u * u * (p[3] - p[1]) + 6 * u * t * (p[5] - p[3]) + 3 * t * t * (p[7] - p[5]);
}

constexpr int kPathSegments = 16;

} // namespace

void Skeleton::ApplyPath(PathConstraint& c) {
    const PathData& d = *c.data;
    const Slot& slot = slots[static_cast<size_t>(d.targetSlot)];
    if (!slot.attachment || slot.attachment->type != AttachmentType::kPath) return;
    if (c.mixRotate == 0 && c.mixX == 0 && c.mixY == 0) return;
    const auto& path = *static_cast<const PathAttachment*>(slot.attachment);
    // A knot takes six floats: incoming handle, the point itself and outgoing handle. Four knots
    // make four curves when closed, the last one returning to the first knot, and three when open.
    const size_t knots = static_cast<size_t>(path.worldVerticesLength) / 6;
    const size_t curves = path.closed ? knots : (knots > 0 ? knots - 1 : 0);
    if (curves == 0) return;
    // World vertices of the path without the skeleton's placement (constraints run before it).
    std::vector<float>& world = scratch_;
    world.resize(static_cast<size_t>(path.worldVerticesLength));
    ComputeWorldVertices(slot, path, 0, world.size(), world.data());
    // Control points per curve, and arc lengths sampled along each.
    std::vector<float> control(curves * 8);
    for (size_t i = 0; i < curves; ++i) {
        const size_t k0 = i, k1 = (i + 1) % knots;
        const size_t idx[4] = {k0 * 3 + 1, k0 * 3 + 2, k1 * 3, k1 * 3 + 1};
        for (int j = 0; j < 4; ++j) {
            control[i * 8 + static_cast<size_t>(j) * 2] = world[idx[j] * 2];
            control[i * 8 + static_cast<size_t>(j) * 2 + 1] = world[idx[j] * 2 + 1];
        }
    }
    // A running length over the whole path, 16 straight steps per curve; entry i * 16 + s is the
    // length up to step s of curve i, and entry 0 is 0.
    std::vector<float> arc(curves * kPathSegments + 1, 0);
    for (size_t i = 0; i < curves; ++i) {
        float lx, ly, tx, ty;
        BezierPoint(&control[i * 8], 0, &lx, &ly, &tx, &ty);
        for (int s = 1; s <= kPathSegments; ++s) {
            float x2, y2;
            BezierPoint(&control[i * 8], static_cast<float>(s) / kPathSegments, &x2, &y2, &tx, &ty);
            const size_t at = i * kPathSegments + static_cast<size_t>(s);
            arc[at] = arc[at - 1] + std::sqrt((x2 - lx) * (x2 - lx) + (y2 - ly) * (y2 - ly));
            lx = x2, ly = y2;
        }
    }
    const float total = arc.back();
    // Without constant speed the attachment's stored running lengths are used, one per curve,
    // provided that their count fits. Otherwise distances come from the measured samples.
    const bool setupLengths = !path.constantSpeed && path.lengths.size() == curves && path.lengths.back() > 0;
    const float pathLength = setupLengths ? path.lengths.back() : total;
    if (pathLength <= 0) return;
    // Point and tangent angle at a distance along the path.
    auto at = [&](float s, float* x, float* y, float* angle) {
        if (path.closed) {
            // A closed path wraps round: on a length of 100, -10 becomes 90. fmod keeps the sign,
            // hence the added length.
            s = std::fmod(s, pathLength);
            if (s < 0) s += pathLength;
        }
        float extra = 0;
        if (s < 0) extra = s, s = 0;
        if (s > pathLength) extra = s - pathLength, s = pathLength;
        size_t curve = 0;
        float t = 0;
        if (setupLengths) {
            while (curve + 1 < curves && s > path.lengths[curve]) ++curve;
            const float start = curve ? path.lengths[curve - 1] : 0;
            const float span = path.lengths[curve] - start;
            t = span > 0 ? (s - start) / span : 0;
        } else {
            // Finds the first sample beyond s; the clamp covers s at the very end, where there is
            // none. Sample 18 ends the second step of curve 1, so t is (1 + f) / 16.
            const size_t seg = static_cast<size_t>(std::upper_bound(arc.begin(), arc.end(), s) - arc.begin());
            const size_t i = std::clamp<size_t>(seg, 1, arc.size() - 1);
            const float span = arc[i] - arc[i - 1];
            const float f = span > 0 ? (s - arc[i - 1]) / span : 0;
            curve = (i - 1) / kPathSegments;
            t = (static_cast<float>((i - 1) % kPathSegments) + f) / kPathSegments;
        }
        float tx, ty;
        BezierPoint(&control[curve * 8], std::clamp(t, 0.0f, 1.0f), x, y, &tx, &ty);
        *angle = std::atan2(ty, tx);
        // Beyond an open path's ends the path goes on straight.
        *x += std::cos(*angle) * extra;
        *y += std::sin(*angle) * extra;
    };
    const size_t n = d.bones.size();
    std::vector<float> lengths(n);
    float lengthSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const Bone& b = bones[static_cast<size_t>(d.bones[i])];
        lengths[i] = b.data->length * b.WorldScaleX();
        lengthSum += lengths[i];
    }
    float position = c.position * (d.positionMode == PositionMode::kPercent ? pathLength : 1);
    // One point more than there are bones, so that the last bone also has a next point to aim at.
    std::vector<float> px(n + 1), py(n + 1), angle(n + 1);
    for (size_t i = 0; i <= n; ++i) {
        at(position, &px[i], &py[i], &angle[i]);
        if (i == n) break;
        switch (d.spacingMode) {
        case SpacingMode::kLength: position += lengths[i] + c.spacing; break;
        case SpacingMode::kFixed: position += c.spacing; break;
        case SpacingMode::kPercent: position += c.spacing * pathLength; break;
        case SpacingMode::kProportional:
            // Shares one total out by bone length: spacing 0.5 on a path of 200 gives bones of
            // length 10 and 30 steps of 25 and 75.
            position += lengthSum > 0 ? c.spacing * pathLength * lengths[i] / lengthSum : 0;
            break;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        Bone& b = bones[static_cast<size_t>(d.bones[i])];
        b.worldX += (px[i] - b.worldX) * c.mixX;
        b.worldY += (py[i] - b.worldY) * c.mixY;
        float direction = angle[i];
        if (d.rotateMode != RotateMode::kTangent) {
            // Chain modes aim from one path point to the next instead of along the tangent. The
            // points are used even when the translation mix leaves the bone elsewhere.
            const float dx = px[i + 1] - px[i], dy = py[i + 1] - py[i];
            direction = std::atan2(dy, dx);
            if (d.rotateMode == RotateMode::kChainScale && lengths[i] > 1e-5f) {
                // Scales the X axis so the bone spans the gap: points 60 apart and a length of 50
                // give 1.2 at full mix.
                const float s = (std::sqrt(dx * dx + dy * dy) / lengths[i] - 1) * c.mixRotate + 1;
                b.a *= s, b.c *= s;
            }
        }
        if (c.mixRotate != 0) {
            const float r = WrapRadians(direction + d.offsetRotation * kDegRad - std::atan2(b.c, b.a)) * c.mixRotate;
            const float cs = std::cos(r), sn = std::sin(r);
            const float a = b.a, bb = b.b;
            b.a = cs * a - sn * b.c;
            b.b = cs * bb - sn * b.d;
            b.c = sn * a + cs * b.c;
            b.d = sn * bb + cs * b.d;
        }
        UpdateAppliedFromWorld(b);
    }
    UpdateDescendants(d.bones);
}

// ---- vertices -------------------------------------------------------------------------------------------

void Skeleton::ComputeWorldVertices(const Slot& slot, const VertexAttachment& att, size_t start, size_t count,
                                    float* out) const {
    const std::vector<float>& deform = slot.deform;
    // Deform values are used only if their count matches this attachment; otherwise the undeformed
    // vertices are drawn. Start and count are in floats, two per vertex, and the end is clipped to
    // the attachment.
    const bool deformed = deform.size() == att.DeformLength() && !deform.empty();
    const size_t end = std::min(start + count, static_cast<size_t>(att.worldVerticesLength));
    if (!att.Weighted()) {
        const Bone& b = bones[static_cast<size_t>(slot.bone)];
        for (size_t i = start; i + 2 <= end && i + 1 < att.vertices.size(); i += 2) {
            const float vx = att.vertices[i] + (deformed ? deform[i] : 0);
            const float vy = att.vertices[i + 1] + (deformed ? deform[i + 1] : 0);
            *out++ = vx * b.a + vy * b.b + b.worldX;
            *out++ = vx * b.c + vy * b.d + b.worldY;
        }
        return;
    }
    // The bones list holds, for each vertex, a count and then that many bone indices: 2, 4, 7, 1,
    // 4 is one vertex on bones 4 and 7 and one on bone 4. Each influence has x, y and weight in
    // vertices and two floats in deform.
    size_t bi = 0, vi = 0;
    // Starts at vertex 0 even for a later start, because where a vertex's data begins depends on
    // the counts before it. Earlier vertices are worked through but not written.
    for (size_t v = 0; v * 2 < end; ++v) {
        if (bi >= att.bones.size()) break;
        const int32_t k = att.bones[bi++];
        float wx = 0, wy = 0;
        for (int32_t j = 0; j < k; ++j, ++vi) {
            const Bone& b = bones[static_cast<size_t>(att.bones[bi++])];
            const float vx = att.vertices[vi * 3] + (deformed ? deform[vi * 2] : 0);
            const float vy = att.vertices[vi * 3 + 1] + (deformed ? deform[vi * 2 + 1] : 0);
            const float w = att.vertices[vi * 3 + 2];
            wx += (vx * b.a + vy * b.b + b.worldX) * w;
            wy += (vx * b.c + vy * b.d + b.worldY) * w;
        }
        if (v * 2 >= start) {
            *out++ = wx;
            *out++ = wy;
        }
    }
}

// Writes four corners as x, y pairs, so out needs room for eight floats. The corners come from the
// frame chosen by the slot's sequenceIndex, which is -1 after a reset or a change of attachment.
void Skeleton::ComputeRegionVertices(const Slot& slot, const RegionAttachment& att, float* out) const {
    const Bone& b = bones[static_cast<size_t>(slot.bone)];
    const RegionAttachment::Frame& f = att.FrameAt(slot.sequenceIndex);
    for (int i = 0; i < 4; ++i) {
        const float vx = f.offset[i * 2], vy = f.offset[i * 2 + 1];
        out[i * 2] = vx * b.a + vy * b.b + b.worldX;
        out[i * 2 + 1] = vx * b.c + vy * b.d + b.worldY;
    }
}

} // namespace skel
