// Skeleton sprites: CSkeletonSprite, the shared skeleton data of one sprite, and CSkeletonInstance,
// one instance's animation state on that data, both kept around the skeleton-animation runtime
// (engine/render/skeleton_runtime.h). An instance's image index drives the animation clock through the
// difference between successive poses. Drawing turns each slot's attachment into textured triangles
// with the slot's blend mode and tint; collision and bounds come from the runtime's bounding polygons.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/skeleton_runtime.h"

class CInstance;
class CSprite;

// The seed of the running key that scrambles a payload's JSON and atlas texts.
inline constexpr uint8_t kSkeletonScrambleSeed = 0x5A;
// Lowers every byte by the running key (seed, then key x (key + 1) mod 256), in place.
void Skeleton_Descramble(uint8_t* text, size_t length);
// The inverse, for writers of payloads.
void Skeleton_Scramble(uint8_t* text, size_t length);

// ---- Load errors ------------------------------------------------------------------------------------
// The skeleton loader counts the skeleton data it could not load (payloads, and files that were read
// but not understood) and keeps the last error text; the start-up error report reads both once the
// game data is loaded. Emptying the sprite table (every load begins so, and shutdown) clears them; the
// sprite chunk reader puts its report line in place of the kept text.
int32_t Spine_ErrorCount();
const char* Spine_LastError();
void Spine_SetLastError(const std::string& text);
void Spine_ClearErrors();

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    // Reads a skeleton payload (the skeleton part of a sprite record), descrambling its texts in place.
    // Every length and count is checked against `size`; an overrun or an unknown version fails with a
    // message in `error` and leaves the sprite invalid. True when the runtime built skeleton data; a
    // failure is counted as a load error with its message as the last error.
    bool LoadFromPayload(uint8_t* payload, size_t size, std::string* error);
    // Reads "<folder><base>.atlas" and "<folder><base>.json" (save area first, then the program
    // folder); false, writing nothing, when either is missing. Texts the runtime cannot read count as
    // a load error.
    bool LoadFromFiles(const char* path);

    bool IsValid() const { return model != nullptr; }
    int32_t GetAtlasPageCount() const;
    // The page's texture id; the first page's past the last; -1 without pages.
    int32_t GetAtlasPageTexture(int32_t page) const;

    std::unique_ptr<SkeletonModel> model;
};

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(CSkeletonSprite* sprite);
    // A new state copying the source's tracks with their times, skin, created attachments, slot
    // attachments, mixes, draw-bounds flag, last posed frame and pose.
    static std::unique_ptr<CSkeletonInstance> CopyFrom(const CSkeletonInstance& source);

    // Poses at image index `frame` (see the clock rules in the source); `owner` gets the animation
    // update event (other event 58) and the animation events.
    void UpdatePose(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* owner,
                    const CSprite* sprite);
    void PoseAtTime(float seconds, float x, float y, float xscale, float yscale, float angle);
    float GetTrackFrameCount(const CSprite* sprite, int32_t track) const;

    bool SetAnimation(const char* name);
    bool SetAnimationOnTrack(const char* name, int32_t track);
    void ClearTrack(int32_t track);
    void SetMix(const char* from, const char* to, float seconds);
    std::string GetTrackAnimationName(int32_t track) const;
    float GetTrackFrame(int32_t track) const;
    void SetTrackFrame(int32_t track, float frame);
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrameCount(const char* name) const;
    // False (after the console warning) when there are none.
    bool GetEventFrames(const char* animation, const char* event, std::vector<float>* frames) const;

    void SetSkin(const char* name);
    std::string GetSkinName() const;

    std::string GetSlotAttachmentName(const char* slot) const;
    void SetSlotAttachment(const char* slot, const char* name, bool createdOnly);
    bool HasAttachment(const char* slot, const char* name) const;
    void CreateAttachment(const char* name, int32_t texture, float width, float height, float u, float v, float u2,
                          float v2, float x, float y, float xscale, float yscale, float rotation,
                          const SkeletonColour& colour);
    // From a bitmap sprite's frame (wrapped); false after the console message for a sprite without
    // texture-page entries.
    bool CreateAttachmentFromSprite(const char* name, const CSprite& sprite, int32_t frame, float xorigin,
                                    float yorigin, float xscale, float yscale, float rotation, uint32_t colour,
                                    float alpha);

    uint32_t GetSlotColour(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    float GetSlotAlpha(const char* slot) const;

    bool GetBoundsBox(float* minX, float* minY, float* maxX, float* maxY);
    bool GetBoundsPolygon(int32_t index, std::string* name, std::vector<float>* xy);
    int32_t GetBoundsCount();
    bool GetBoundingBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, float frame, float x, float y,
                        float xscale, float yscale, float angle);
    bool CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollideLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2);
    bool CollideRectangle(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                          float x2, float y2);

    // The ellipse inscribed in the integer rectangle, scanned over its overlap with the bounds box.
    bool CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle, int32_t left,
                        int32_t top, int32_t right, int32_t bottom);
    // The pixels where this state's box and the other instance's box overlap: a hit is a pixel inside a
    // bounding polygon that falls inside the sprite placed as the other instance shows it (and, for a
    // precise sprite, on a set pixel of its mask for frame `otherFrame`).
    bool CollideSprite(float frame, float x, float y, float xscale, float yscale, float angle, CSprite* other,
                       int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t otherFrame, float otherX,
                       float otherY, float otherXscale, float otherYscale, float otherAngle);
    // Every edge of every polygon of the other's bounds against this state's bounds.
    bool CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance& other, float otherFrame, float otherX, float otherY, float otherXscale,
                         float otherYscale, float otherAngle);

    SkeletonRig* Rig() const { return rig.get(); }

    float lastFrame = 0;
    int32_t playDirection = 0;
    bool drawBounds = false;
    bool poseDirty = false;
    float rootSetupScaleX = 1, rootSetupScaleY = 1;
    struct Created {
        std::string name;
        int32_t handle = 0;
        int32_t texture = -1;
        float width = 0, height = 0, u = 0, v = 0, u2 = 0, v2 = 0, x = 0, y = 0, xscale = 1, yscale = 1,
              rotation = 0;
        SkeletonColour colour;
    };
    std::vector<Created> created;
    std::string currentAnimation; // the animation last set on track 0
    CSkeletonSprite* sprite = nullptr;

private:
    std::unique_ptr<SkeletonRig> rig;
};

// The instance whose own skeleton is being drawn or tested (null when none).
void Skeleton_SetOwner(CInstance* owner);
CInstance* Skeleton_GetOwner();

// The skeleton data of a sprite (null when it is not a skeleton sprite with data), and an instance's
// state, made on first use when its sprite has skeleton data.
CSkeletonSprite* Skeleton_SpriteData(const CSprite* sprite);
CSkeletonInstance* Skeleton_InstanceState(CInstance* instance);
// A skeleton sprite's frame count: that of its default animation, read on a temporary state (1 without
// skeleton data).
int32_t Skeleton_DefaultFrameCount(const CSprite& sprite);
// Attaches loaded skeleton data to a sprite (null detaches and frees it).
void Skeleton_AttachToSprite(const CSprite* sprite, std::unique_ptr<CSkeletonSprite> data);

// Animation events: the data structures install the maker of the event map {"name", "track",
// "integer", "float", "string"} and its destroyer. While the owner's animation event runs, event_data
// names the map; afterwards the map is destroyed and event_data is -1. Without a maker no map is made.
using SkeletonEventMapMaker = int32_t (*)(const SkeletonEventKey& key);
using SkeletonEventMapDestroyer = void (*)(int32_t map);
void Skeleton_SetEventMapHooks(SkeletonEventMapMaker maker, SkeletonEventMapDestroyer destroyer);
// The listener of event keys crossed while a state advances (the context is unused).
void Skeleton_OnEventKey(void* context, const SkeletonEventKey& key);

// Slot blend factors (engine blend constants) for a slot blend mode.
void Skeleton_BlendFactors(int32_t mode, uint32_t* source, uint32_t* destination);
// The vertex colour of a slot: each channel (skeleton x slot x attachment x draw colour) x 255,
// truncated, low 8 bits; alpha with `alpha` in place of the draw colour.
uint32_t Skeleton_PackColour(const SkeletonColour& slot, const SkeletonColour& attachment, float drawR, float drawG,
                             float drawB, float alpha);

// Draws the posed skeleton slot by slot in draw order (blend modes when switched on, restored after).
void Skeleton_DrawSkeleton(CSkeletonInstance& state, uint32_t colour, float alpha);
// The skeleton-sprite case of the sprite draw. With an instance, that instance is the skeleton owner
// while its own state is posed at its image index (wrapped into the track-0 frame count) and drawn,
// with its bounds when its draw-bounds flag is set. Without one, the owner's state is used when an
// owner is set; otherwise a temporary state on the first animation and the default skin is posed at
// the frame's place in the first animation (the frame wrapped into the animation's length in the
// sprite's frames).
void Skeleton_DrawSprite(CSprite& sprite, CInstance* instance, float frame, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha);
// Draws the bounds box and polygons as lines in the draw colour (with a game shader current, as lines of
// textured vertices, which its inputs may ask for).
void Skeleton_DrawBounds(CSkeletonInstance& state);
// Names of the slots whose attachment holds the point, topmost (last in draw order) first. The state
// is posed first with the instance as owner.
std::vector<std::string> Skeleton_FindSlotsAtPoint(CSkeletonInstance& state, CInstance* owner, float frame, float x,
                                                   float y, float xscale, float yscale, float angle, float px,
                                                   float py);
