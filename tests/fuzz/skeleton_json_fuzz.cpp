// Fuzz target for the skeleton library's readers: the atlas text and the skeleton JSON.
//
// An input holding a zero byte is an atlas text (before it) and a JSON text (after it); one without
// is a JSON text read with a small fixed atlas. Data that loads is posed through every animation,
// alone and mixed, with every skin, and its bounds, world vertices and clipping are computed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton_bounds.h"
#include "engine/skeleton/skeleton_clipper.h"
#include "engine/skeleton/skeleton_json.h"
#include "engine/skeleton/skeleton_state.h"

namespace {

// The regions differ in form so that more of the reader's results get used: arm is stored rotated,
// gem is an 8 by 8 trim of a 10 by 10 original, and frame1 and frame2 are names that differ only
// in their number.
const char kAtlas[] = "page.png\nsize: 64, 64\nfilter: Linear, Linear\nhead\nbounds: 0, 0, 20, 40\narm\nbounds: 20, 0, 40, 10\n"
                      "rotate: 90\ngem\nxy: 0, 40\nsize: 8, 8\norig: 10, 10\noffset: 1, 1\nframe1\nbounds: 1, 1, 2, 2\n"
                      "frame2\nbounds: 3, 3, 2, 2\n";

// Walks the slots in draw order because clipping carries over from one slot to the next. The
// vector xy is scratch space, resized for each attachment and reused by the caller between poses.
void Geometry(const skel::Skeleton& sk, skel::SkeletonClipper& clipper, std::vector<float>& xy) {
    for (int32_t slot : sk.drawOrder) {
        const skel::Slot& s = sk.slots[static_cast<size_t>(slot)];
        const skel::Attachment* a = s.attachment;
        if (!a) continue;
        if (a->type == skel::AttachmentType::kClipping) {
            clipper.ClipStart(sk, slot, *static_cast<const skel::ClippingAttachment*>(a));
            // Skips the ClipEnd below, so the slot that opens a clip does not also close it.
            continue;
        }
        if (a->type == skel::AttachmentType::kRegion) {
            const auto& r = *static_cast<const skel::RegionAttachment*>(a);
            // Four corners of x and y make eight floats, drawn as two triangles that share corners
            // 0 and 2.
            xy.resize(8);
            sk.ComputeRegionVertices(s, r, xy.data());
            const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
            if (clipper.IsClipping()) clipper.ClipTriangles(xy.data(), r.FrameAt(s.sequenceIndex).uvs, 4, quad, 6);
        } else if (a->type != skel::AttachmentType::kPoint) {
            const auto& v = *static_cast<const skel::VertexAttachment*>(a);
            // This length counts floats, not vertices, which is why the vertex count passed to the
            // clipper is half of it.
            xy.resize(static_cast<size_t>(v.worldVerticesLength));
            sk.ComputeWorldVertices(s, v, 0, xy.size(), xy.data());
            if (a->type == skel::AttachmentType::kMesh && clipper.IsClipping()) {
                const auto& m = static_cast<const skel::MeshAttachment&>(v);
                const std::vector<float>& uv = m.UVsAt(s.sequenceIndex);
                // Each vertex needs a uv pair as well as a position, so a mesh with too few uvs is
                // not clipped.
                if (uv.size() >= xy.size())
                    clipper.ClipTriangles(xy.data(), uv.data(), xy.size() / 2, m.triangles.data(), m.triangles.size());
            }
        }
        clipper.ClipEnd(slot);
    }
    // Closes a clip whose end slot was never reached, so it cannot leak into the next pose.
    clipper.ClipEnd();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(data, 0, size);
    std::string atlasText = kAtlas, jsonText(text, size);
    if (zero) {
        // Only the first zero byte splits the input. For the five bytes a, b, 0, {, } this is 2,
        // giving the atlas text "ab" and the JSON text "{}".
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
        atlasText.assign(text, at);
        jsonText.assign(text + at + 1, size - at - 1);
    }
    skel::Atlas atlas;
    std::string error;
    if (!atlas.Read(atlasText.data(), atlasText.size(), &error)) {
        // Rejecting an input is a normal result, but a rejection without a message counts as a
        // failure.
        if (error.empty()) std::abort();
        return 0;
    }
    std::unique_ptr<skel::SkeletonData> sd = skel::SkeletonJson_Read(jsonText.data(), jsonText.size(), atlas, &error);
    if (!sd) {
        if (error.empty()) std::abort();
        return 0;
    }
    skel::Skeleton sk(*sd);
    skel::AnimationStateData stateData(*sd);
    stateData.defaultMix = 0.2f;
    skel::AnimationState state(stateData);
    skel::SkeletonBounds bounds;
    skel::SkeletonClipper clipper;
    std::vector<float> xy;
    // Runs one round past the last animation, so data with no animations is still posed once. The
    // state lives across rounds, so a new animation mixes from the one before.
    for (size_t i = 0; i <= sd->animations.size(); ++i) {
        if (i < sd->skins.size()) sk.SetSkin(sd->skins[i].get());
        if (i < sd->animations.size()) {
            state.SetAnimation(0, &sd->animations[i], (i & 1) != 0);
            state.AddAnimation(0, &sd->animations[0], true, 0);
            state.SetAnimation(1, &sd->animations[(i + 1) % sd->animations.size()], true)->alpha = 0.5f;
        } else {
            state.SetEmptyAnimation(1, 0.1f);
        }
        sk.yDown = (i & 1) != 0;
        // The steps add up to 0, 0.15, 0.85 and 3.35 seconds, which samples the 0.2 second default
        // mix at its start, partway through and after its end.
        for (float step : {0.0f, 0.15f, 0.7f, 2.5f}) {
            state.Update(step);
            state.Apply(sk);
            state.TakeEvents();
            sk.UpdateWorldTransform();
            bounds.Update(sk);
            bounds.ContainsPoint(bounds.minX + 1, bounds.minY + 1);
            bounds.IntersectsSegment(bounds.minX, bounds.minY, bounds.maxX, bounds.maxY);
            Geometry(sk, clipper, xy);
        }
        sk.SetToSetupPose();
    }
    return 0;
}
