// The skeleton-animation runtime as the engine sees it: a narrow interface that loads skeleton data
// from a JSON text and an atlas text and makes rigs (one skeleton with its animation state and bounds)
// from that data. The engine keeps its own records (engine/render/skeleton.h) around these objects.
//
// The program ships the runtime of engine/skeleton (skeleton JSON of editor versions 3.8 and 4.0 to
// 4.2 with its texture atlas); another can be installed with SkeletonRuntime_Set (tests use a small
// one of their own).
//
// Coordinates are y-down, as on screen. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/skeleton/skeleton_data.h"

// Red, green, blue and alpha, 0 to 1 (white by default).
using SkeletonColour = skel::Colour;

enum class SkeletonAttachmentType { kRegion, kMesh, kBoundingBox, kClipping, kOther };

// The world geometry of one slot's attachment: x, y pairs, their texture coordinates and triangles.
struct SkeletonGeometry {
    std::vector<float> xy;
    std::vector<float> uv;
    std::vector<uint16_t> triangles;
    int32_t texture = -1; // texture id of the attachment's atlas page
};

// The skeleton's root placement, as set by a pose.
struct SkeletonPlacement {
    float x = 0, y = 0;           // skeleton position
    float scaleX = 1, scaleY = 1; // skeleton scale (its signs)
    float rootScaleX = 1, rootScaleY = 1, rootRotation = 0;
};

// A bone's values: its setup values (bone data) or its current local values (bone state).
struct SkeletonBoneValues {
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};
// A bone's world transform: position, the 2 x 2 matrix (a b / c d) and the applied rotation.
struct SkeletonBoneWorld {
    float x = 0, y = 0, a = 1, b = 0, c = 0, d = 1, appliedRotation = 0;
};

// Called from SkeletonRig::Advance for every event key crossed.
struct SkeletonEventKey {
    const char* name = nullptr; // event data name
    int32_t track = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    const char* stringValue = nullptr;     // the key's own string, or null
    const char* dataStringValue = nullptr; // the event data's string, or null
};
using SkeletonEventSink = void (*)(void* context, const SkeletonEventKey& key);

// One skeleton with its animation state and its bounds.
class SkeletonRig {
public:
    virtual ~SkeletonRig() = default;

    // ---- animation state ----------------------------------------------------------------------------
    virtual int32_t TrackCount() const = 0;
    // Sets the animation looping on the track; false (nothing changed) for a name that does not exist.
    // `mixDuration` receives the new entry's mix duration.
    virtual bool SetAnimation(int32_t track, const char* name, float* mixDuration) = 0;
    virtual void ClearTrack(int32_t track) = 0;
    // The track's animation name, or null for an empty track.
    virtual const char* TrackAnimation(int32_t track) const = 0;
    virtual float TrackTime(int32_t track) const = 0;
    virtual void SetTrackTime(int32_t track, float seconds) = 0;
    virtual void SetMix(const char* from, const char* to, float seconds) = 0;
    // The mix durations set on the state data: (from, to, seconds) triples.
    virtual std::vector<std::tuple<std::string, std::string, float>> Mixes() const { return {}; }
    // Advances every track; event keys crossed go to the sink (at the latest when the state is next
    // applied).
    virtual void Advance(float seconds, SkeletonEventSink sink, void* context) = 0;
    // Applies the state to the skeleton.
    virtual void Apply() = 0;

    // ---- skeleton -----------------------------------------------------------------------------------
    virtual SkeletonPlacement& Placement() = 0;
    // The root bone's x and y scale in the setup pose.
    virtual void RootSetupScale(float* x, float* y) const = 0;
    virtual void UpdateWorldTransform() = 0;
    virtual void UpdateBounds() = 0;

    // Current skin name, or null. SetSkin is false, the skin unchanged, for a name that does not exist.
    virtual const char* SkinName() const = 0;
    virtual bool SetSkin(const char* name) = 0;
    // Draw order, every slot's attachment and colour back from the current skin.
    virtual void ResetSlots() = 0;

    // ---- bones --------------------------------------------------------------------------------------
    virtual int32_t FindBone(const char* name) const = 0; // -1 when none
    virtual const char* BoneParent(int32_t bone) const = 0; // null for the root
    virtual SkeletonBoneValues& BoneSetup(int32_t bone) = 0;
    virtual SkeletonBoneValues& BoneLocal(int32_t bone) = 0;
    virtual SkeletonBoneWorld BoneWorld(int32_t bone) const = 0;

    // ---- slots --------------------------------------------------------------------------------------
    virtual int32_t SlotCount() const = 0;
    virtual int32_t FindSlot(const char* name) const = 0; // -1 when none
    virtual const char* SlotName(int32_t slot) const = 0;
    virtual const char* SlotBoneName(int32_t slot) const = 0;
    virtual SkeletonColour& SlotColour(int32_t slot) = 0;
    // The slot's dark (tint-black) colour; false when it has none.
    virtual bool SlotDarkColour(int32_t slot, SkeletonColour* out) const = 0;
    // 0 normal, 1 additive, 2 multiply, 3 screen.
    virtual int32_t SlotBlendMode(int32_t slot) const = 0;
    // Slots in draw order.
    virtual std::vector<int32_t> DrawOrder() const = 0;
    // The slot's attachment name, or null when empty.
    virtual const char* SlotAttachment(int32_t slot) const = 0;
    virtual SkeletonAttachmentType SlotAttachmentType(int32_t slot) const = 0;
    // The region or mesh attachment's colour (white for other types).
    virtual SkeletonColour SlotAttachmentColour(int32_t slot) const = 0;
    // The attachment's world geometry (region: four corners and the quad's two triangles; mesh: all
    // vertices and its triangles; bounding box: its polygon). False when the attachment has none.
    virtual bool SlotGeometry(int32_t slot, SkeletonGeometry* out) const = 0;
    // Sets the slot's attachment from the skins (current skin first, then the others in order); false
    // (slot unchanged) when none has it. Null empties the slot.
    virtual bool SetSlotAttachmentFromSkins(int32_t slot, const char* name) = 0;
    virtual bool SkinsHaveAttachment(int32_t slot, const char* name) const = 0;
    // Places a region attachment made by AddRegionAttachment (returns its handle) in the slot.
    virtual int32_t AddRegionAttachment(const char* name, int32_t texture, float width, float height, float u,
                                        float v, float u2, float v2, float x, float y, float xscale, float yscale,
                                        float rotation, const SkeletonColour& colour) = 0;
    virtual void SetSlotCreatedAttachment(int32_t slot, int32_t handle) = 0;

    // ---- clipping (the draw path, slot by slot in draw order) -----------------------------------------
    // When the slot shows a clipping attachment, clipping starts with its polygon (unless a clip is
    // already on) and the result is true.
    virtual bool ClipStart(int32_t slot) { return false; }
    // Ends the clip when the slot is its end slot.
    virtual void ClipEnd(int32_t slot) {}
    // Ends any clip (after the last slot).
    virtual void ClipEndAll() {}
    virtual bool Clipping() const { return false; }
    // Replaces the geometry's vertices, texture coordinates and triangles by the clipped ones.
    virtual void ClipGeometry(SkeletonGeometry* geometry) {}

    // ---- bounds -------------------------------------------------------------------------------------
    virtual int32_t BoundsCount() const = 0;
    virtual bool BoundsPolygon(int32_t index, std::string* name, std::vector<float>* xy) const = 0;
    virtual bool BoundsBox(float* minX, float* minY, float* maxX, float* maxY) const = 0;
    virtual bool PointInBounds(float x, float y) const = 0;
    virtual bool SegmentInBounds(float x1, float y1, float x2, float y2) const = 0;
};

// Shared skeleton data of one skeleton sprite.
class SkeletonModel {
public:
    virtual ~SkeletonModel() = default;
    virtual std::unique_ptr<SkeletonRig> NewRig() = 0;
    virtual std::vector<std::string> Animations() const = 0;
    virtual std::vector<std::string> Skins() const = 0;
    virtual std::vector<std::string> Bones() const = 0;
    // Slots: name, bone name, setup attachment name (empty when none).
    struct SlotInfo {
        std::string name, bone, attachment;
    };
    virtual std::vector<SlotInfo> Slots() const = 0;
    virtual const char* DefaultSkin() const = 0; // null when none
    // Seconds; negative for a name that does not exist.
    virtual float AnimationDuration(const char* name) const = 0;
    // Event key times (seconds) of the animation's first event timeline whose event is named `event`;
    // `hasTimeline` tells whether the animation has one. False for an animation that does not exist.
    virtual bool EventTimes(const char* animation, const char* event, bool* hasTimeline,
                            std::vector<float>* times) const = 0;
    // Atlas pages' texture ids.
    virtual std::vector<int32_t> PageTextures() const = 0;
};

// One atlas page image given to the runtime by the loader: encoded image data and its size.
struct SkeletonPageImage {
    const uint8_t* data = nullptr;
    uint32_t length = 0, width = 0, height = 0;
};

// The atlas's first region (its name and place on its page) and first page (its name and size, that
// of its image once the image is in), as a load found them.
struct SkeletonAtlasFirsts {
    bool read = false; // the atlas text was read (the skeleton data may still have failed)
    bool hasRegion = false;
    std::string regionName;
    int32_t regionX = 0, regionY = 0;
    bool hasPage = false;
    std::string pageName;
    int32_t pageWidth = 0, pageHeight = 0;
};

class SkeletonRuntime {
public:
    virtual ~SkeletonRuntime() = default;
    // Loads skeleton data. Pages take their images from `pages` in order (surplus atlas pages reuse the
    // last); with no pages they are read from `folder`. Null, with the reason in `error`, on failure.
    // `firsts` (when given) tells of the atlas once it is read, whether or not the data then is.
    virtual std::unique_ptr<SkeletonModel> Load(const char* json, size_t jsonLength, const char* atlas,
                                                size_t atlasLength, const char* folder,
                                                const std::vector<SkeletonPageImage>& pages, std::string* error,
                                                SkeletonAtlasFirsts* firsts) = 0;
};

// The installed runtime (never null). Null installs the program's own (engine/skeleton).
SkeletonRuntime& SkeletonRuntime_Get();
void SkeletonRuntime_Set(SkeletonRuntime* runtime);
