// Skeleton sprites on a small animation runtime made here: the presets of every skeleton built-in
// without a state (and the shipped runtime refusing texts it cannot read), the image-index clock and pose,
// vertex colour packing, slot blend modes with the blend state saved and restored, the order of
// slots under a point, payload bounds checks and the scrambled texts, skeleton files, bounds and
// collision tests, bone maps and animation event maps.
#include <gtest/gtest.h>


#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/app/resource_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/skeleton_builtins.h"
#include "engine/world/async_event.h"
#include "engine/library/ds_tables.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/world/instance_state.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/program_folder_scope.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::Arg;
using builtincall::Owned;

// ---- a small runtime ----------------------------------------------------------------------------------

struct FakeSlot {
    // An empty attachment name stands for no attachment: FakeRig::SlotAttachment then gives null,
    // and drawing skips the slot without asking for its geometry.
    std::string name, bone, attachment;
    SkeletonAttachmentType type = SkeletonAttachmentType::kRegion;
    // Flat x, y pairs along the outline. When this is empty SlotGeometry gives false, so a slot
    // made by Slot() draws nothing until a test fills it in.
    std::vector<float> xy; // world geometry
    // The blend test uses 0 for normal, 1 for additive, 2 for multiply and 3 for screen.
    int32_t blend = 0;
    SkeletonColour colour;
    SkeletonColour attachmentColour;
};

// A region slot on the root bone holding `attachment` (none when empty).
FakeSlot Slot(const char* name, const char* attachment) {
    FakeSlot slot;
    slot.name = name;
    // The bone must be one that FakeRig::FindBone knows if a test means to look it up, and it
    // knows just "root" and "arm".
    slot.bone = "root";
    slot.attachment = attachment;
    return slot;
}

// Counts what the engine asked of the rigs. The log belongs to the model and is shared by its
// rigs, so it can still be read after a rig is gone, and tests clear or snapshot it before the
// step they measure.
struct FakeLog {
    std::vector<float> advanced; // seconds per Advance
    int applies = 0;
    int worldUpdates = 0;
    // Raised in the FakeRig constructor and lowered in its destructor, so a difference between two
    // readings shows whether a state was made or released.
    int rigsAlive = 0;
    // Blend states (6, 7, 34, 35) in force when each slot's geometry was asked for.
    std::vector<std::vector<uint32_t>> blendAtGeometry;
};

// FakeRig keeps a reference to the model while FakeModel creates rigs, so one has to be declared
// first. The rig methods that look inside the model are defined after FakeModel for the same
// reason.
class FakeModel;

// A rig that computes no pose: its geometry, bounds and bone values are whatever a test writes
// into the public fields, already in world coordinates. Placement is only recorded, so the
// position given to UpdatePose never moves the polygons. The model must outlive the rig, because
// the destructor still writes to the model's log.
class FakeRig final : public SkeletonRig {
public:
    FakeRig(const FakeModel& model, FakeLog& log);
    ~FakeRig() override { --m_log.rigsAlive; }
    int32_t TrackCount() const override { return static_cast<int32_t>(tracks.size()); }
    bool SetAnimation(int32_t track, const char* name, float* mix) override;
    // Emptying the name is what frees a track. Its time stays, but Advance no longer moves it, and
    // the next SetAnimation starts it from 0.
    void ClearTrack(int32_t track) override { tracks[static_cast<size_t>(track)].name.clear(); }
    // Gives null both for a track out of range and for a track with nothing on it. The pointer
    // looks into the track's own string, so it holds only until the track is set or cleared.
    const char* TrackAnimation(int32_t track) const override {
        if (track < 0 || track >= TrackCount()) return nullptr;
        const std::string& n = tracks[static_cast<size_t>(track)].name;
        return n.empty() ? nullptr : n.c_str();
    }
    // The time accessors don't check the track, so it must lie from 0 to TrackCount() - 1.
    float TrackTime(int32_t track) const override { return tracks[static_cast<size_t>(track)].time; }
    void SetTrackTime(int32_t track, float t) override { tracks[static_cast<size_t>(track)].time = t; }
    // Mix times are accepted and dropped, so no test here can observe them.
    void SetMix(const char*, const char*, float) override {}
    // Notes the step as given, negative steps included, then reports the prepared keys whatever
    // the time is, and only then moves the tracks. A sink that reads TrackTime therefore sees the
    // time before the step.
    void Advance(float seconds, SkeletonEventSink sink, void* context) override {
        m_log.advanced.push_back(seconds);
        for (const SkeletonEventKey& key : events) sink(context, key);
        // Only tracks with an animation run. A track without one stays where it was.
        for (Track& t : tracks)
            if (!t.name.empty()) t.time += seconds;
    }
    void Apply() override { ++m_log.applies; }
    // UpdatePose writes position, scale and rotation through this reference, and the clock test
    // reads them back from the field.
    SkeletonPlacement& Placement() override { return placement; }
    void RootSetupScale(float* x, float* y) const override { *x = 1, *y = 1; }
    void UpdateWorldTransform() override { ++m_log.worldUpdates; }
    void UpdateBounds() override {}
    const char* SkinName() const override { return skin.empty() ? nullptr : skin.c_str(); }
    bool SetSkin(const char* name) override;
    void ResetSlots() override;
    // The two indices match the two entries of setup and local. Another bone name needs larger
    // arrays as well.
    int32_t FindBone(const char* name) const override {
        if (name && std::string(name) == "root") return 0;
        if (name && std::string(name) == "arm") return 1;
        return -1;
    }
    // Only "arm" has a parent. The null for the root is what makes skeleton_bone_data_get write an
    // empty parent text and skeleton_bone_state_get write no parent key.
    const char* BoneParent(int32_t bone) const override { return bone == 1 ? "root" : nullptr; }
    SkeletonBoneValues& BoneSetup(int32_t bone) override { return setup[static_cast<size_t>(bone)]; }
    SkeletonBoneValues& BoneLocal(int32_t bone) override { return local[static_cast<size_t>(bone)]; }
    // One shared value serves each bone, so a test sets world once and reads it back for "arm" and
    // "root" alike.
    SkeletonBoneWorld BoneWorld(int32_t) const override { return world; }
    int32_t SlotCount() const override { return static_cast<int32_t>(slots.size()); }
    // The first slot of that name wins. A null or unknown name gives -1.
    int32_t FindSlot(const char* name) const override {
        for (size_t i = 0; i < slots.size(); ++i)
            if (name && slots[i].name == name) return static_cast<int32_t>(i);
        return -1;
    }
    const char* SlotName(int32_t s) const override { return slots[static_cast<size_t>(s)].name.c_str(); }
    const char* SlotBoneName(int32_t s) const override { return slots[static_cast<size_t>(s)].bone.c_str(); }
    SkeletonColour& SlotColour(int32_t s) override { return slots[static_cast<size_t>(s)].colour; }
    bool SlotDarkColour(int32_t, SkeletonColour*) const override { return false; }
    int32_t SlotBlendMode(int32_t s) const override { return slots[static_cast<size_t>(s)].blend; }
    // Slots are drawn in index order, so a later slot lies on top of an earlier one. The test of
    // slots under a point relies on this for its topmost-first lists.
    std::vector<int32_t> DrawOrder() const override {
        std::vector<int32_t> order;
        for (size_t i = 0; i < slots.size(); ++i) order.push_back(static_cast<int32_t>(i));
        return order;
    }
    const char* SlotAttachment(int32_t s) const override {
        const std::string& a = slots[static_cast<size_t>(s)].attachment;
        return a.empty() ? nullptr : a.c_str();
    }
    SkeletonAttachmentType SlotAttachmentType(int32_t s) const override { return slots[static_cast<size_t>(s)].type; }
    SkeletonColour SlotAttachmentColour(int32_t s) const override {
        return slots[static_cast<size_t>(s)].attachmentColour;
    }
    // Notes the blend state first, even when the slot turns out to have no geometry. That lets the
    // blend test use slots without corners: each slot asked for leaves one entry, whether or not
    // anything is drawn.
    bool SlotGeometry(int32_t s, SkeletonGeometry* out) const override {
        const CGPUState& gpu = GPU_State();
        m_log.blendAtGeometry.push_back({gpu.GetRenderState(6), gpu.GetRenderState(7), gpu.GetRenderState(34),
                                         gpu.GetRenderState(35)});
        const FakeSlot& slot = slots[static_cast<size_t>(s)];
        if (slot.xy.empty()) return false;
        out->xy = slot.xy;
        out->uv.assign(slot.xy.size(), 0.0f);
        const size_t n = slot.xy.size() / 2;
        // Fans the outline from corner 0: n corners give n - 2 triangles, so a square gives (0, 1,
        // 2) and (0, 2, 3). Fewer than three corners give none. The outline has to be convex for
        // the fan to cover it exactly.
        for (size_t i = 1; i + 1 < n; ++i)
            out->triangles.insert(out->triangles.end(), {0, static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1)});
        out->texture = texture;
        return true;
    }
    // A null name empties the slot and counts as success. A name that no skin offers for this slot
    // gives false and leaves the attachment as it was.
    bool SetSlotAttachmentFromSkins(int32_t s, const char* name) override {
        if (!name) {
            slots[static_cast<size_t>(s)].attachment.clear();
            return true;
        }
        if (!SkinsHaveAttachment(s, name)) return false;
        slots[static_cast<size_t>(s)].attachment = name;
        return true;
    }
    bool SkinsHaveAttachment(int32_t s, const char* name) const override;
    // Keeps only the name. The handle is the position in created, which never shrinks, so handles
    // stay valid for the rig's lifetime.
    int32_t AddRegionAttachment(const char* name, int32_t, float, float, float, float, float, float, float, float,
                                float, float, float, const SkeletonColour&) override {
        created.push_back(name);
        return static_cast<int32_t>(created.size()) - 1;
    }
    // The handle must come from AddRegionAttachment of the same rig, since it is used as an index
    // without a check.
    void SetSlotCreatedAttachment(int32_t s, int32_t handle) override {
        slots[static_cast<size_t>(s)].attachment = created[static_cast<size_t>(handle)];
    }
    int32_t BoundsCount() const override { return static_cast<int32_t>(polygons.size()); }
    // The index isn't checked here, so a caller has to compare it with BoundsCount() first. The
    // builtin test asks for polygon 5 of two and expects an empty result.
    bool BoundsPolygon(int32_t index, std::string* name, std::vector<float>* xy) const override {
        *name = "poly" + std::to_string(index);
        *xy = polygons[static_cast<size_t>(index)];
        return true;
    }
    // Gives false without touching the outputs when there are no polygons. Otherwise it is the
    // union over the polygons: squares at 10 (size 20) and at 100 (size 4) give 10, 10, 104, 104.
    bool BoundsBox(float* minX, float* minY, float* maxX, float* maxY) const override {
        if (polygons.empty()) return false;
        *minX = *minY = 1e30f, *maxX = *maxY = -1e30f;
        // The box starts inside out, so the first point sets both ends. A polygon without points
        // would leave it that way, so tests give each polygon its corners.
        for (const auto& p : polygons)
            for (size_t i = 0; i + 1 < p.size(); i += 2) {
                *minX = std::min(*minX, p[i]), *maxX = std::max(*maxX, p[i]);
                *minY = std::min(*minY, p[i + 1]), *maxY = std::max(*maxY, p[i + 1]);
            }
        return true;
    }
    // Even-odd test per polygon: it counts the edges crossed by a ray running from the point
    // towards larger x. For (15, 15) in a square from 10 to 30, only the right edge is crossed (15
    // < 30, but not 15 < 10), so the count is odd and the point is inside.
    bool PointInBounds(float x, float y) const override {
        for (const auto& p : polygons) {
            bool inside = false;
            const size_t n = p.size() / 2;
            // j trails i by one and starts at the last corner, so the closing edge is tested too.
            for (size_t i = 0, j = n - 1; i < n; j = i++) {
                const float xi = p[i * 2], yi = p[i * 2 + 1], xj = p[j * 2], yj = p[j * 2 + 1];
                // The first comparison admits only edges whose ends lie on different sides of y.
                // It skips horizontal edges, so the division by yj - yi never meets zero, and it
                // counts a corner shared by two edges once.
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
            }
            if (inside) return true;
        }
        return false;
    }
    // Tests the segment against the polygons' edges only, so one lying wholly inside gives false.
    // The tests for a rectangle or a skeleton wholly inside expect no hit because of this.
    bool SegmentInBounds(float x1, float y1, float x2, float y2) const override {
        // The sign tells on which side of the line a-b the point c lies; 0 means that it is on the
        // line.
        const auto cross = [](float ax, float ay, float bx, float by, float cx, float cy) {
            return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        };
        for (const auto& p : polygons) {
            const size_t n = p.size() / 2;
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + 1) % n;
                const float d1 = cross(x1, y1, x2, y2, p[i * 2], p[i * 2 + 1]);
                const float d2 = cross(x1, y1, x2, y2, p[j * 2], p[j * 2 + 1]);
                const float d3 = cross(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1], x1, y1);
                const float d4 = cross(p[i * 2], p[i * 2 + 1], p[j * 2], p[j * 2 + 1], x2, y2);
                // Both pairs must be split: the edge's ends by the segment and the segment's ends
                // by the edge. For (0, 20)-(20, 20) and the edge (10, 30)-(10, 10), d1 to d4 are
                // 200, -200, -200 and 200, so they cross. A value of 0 counts with the negative
                // side.
                if (((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0))) return true;
            }
        }
        return false;
    }

    // An empty name marks a free track. The time is in seconds and isn't wrapped at the
    // animation's length.
    struct Track {
        std::string name;
        float time = 0;
    };
    // The size is fixed at four and TrackCount() reports it. The tests ask for tracks up to 2.
    std::vector<Track> tracks = std::vector<Track>(4);
    std::vector<SkeletonEventKey> events; // crossed on every advance
    // Indexed by the result of FindBone: 0 is "root", 1 is "arm".
    SkeletonBoneValues setup[2], local[2];
    std::vector<std::vector<float>> polygons; // bounds, in world coordinates
    SkeletonBoneWorld world;
    SkeletonPlacement placement;
    // Empty until SetSkin succeeds; SkinName gives null for it.
    std::string skin;
    std::vector<FakeSlot> slots;
    std::vector<std::string> created;
    // One texture for the whole rig. The drawing test replaces the -1 with a real texture id once
    // the rig exists.
    int32_t texture = -1;

private:
    // Read for animation lengths, skin names and the setup slots. It is a reference, so the model
    // has to stay where it is while rigs are alive.
    const FakeModel& m_model;
    FakeLog& m_log;
};

// A skeleton with nothing read from a file: tests change its public fields before giving it to
// AddSkeletonSprite, and keep a raw pointer to reach the log and the newest rig. Slots are copied
// into a rig when it is made, so later changes to the model's slots reach existing rigs only
// through ResetSlots.
class FakeModel final : public SkeletonModel {
public:
    std::unique_ptr<SkeletonRig> NewRig() override {
        auto rig = std::make_unique<FakeRig>(*this, log);
        // A borrowed pointer to the newest rig. A test has to use it before another state is made
        // if it means this one, and not after the state that owns the rig is gone.
        lastRig = rig.get();
        return rig;
    }
    std::vector<std::string> Animations() const override {
        std::vector<std::string> names;
        for (const auto& [name, seconds] : animations) names.push_back(name);
        return names;
    }
    std::vector<std::string> Skins() const override { return skins; }
    std::vector<std::string> Bones() const override { return {"root"}; }
    std::vector<SlotInfo> Slots() const override {
        std::vector<SlotInfo> out;
        for (const FakeSlot& s : slots) out.push_back({s.name, s.bone, s.attachment});
        return out;
    }
    const char* DefaultSkin() const override { return "default"; }
    // A negative length means that there is no such animation, also for a null name. SetAnimation
    // and EventTimes use it as their existence check.
    float AnimationDuration(const char* name) const override {
        for (const auto& [n, seconds] : animations)
            if (name && n == name) return seconds;
        return -1;
    }
    // Knows no event timelines: the result says only whether the animation exists, and the list of
    // times is left untouched.
    bool EventTimes(const char* animation, const char*, bool* hasTimeline, std::vector<float>*) const override {
        *hasTimeline = false;
        return AnimationDuration(animation) >= 0;
    }
    std::vector<int32_t> PageTextures() const override { return pages; }

    // The order matters: a new state starts on the first entry, "walk". At the sprite's 10 frames
    // per second its 1 s is 10 frames, while "idle" is 20 frames at the game's 40 per second.
    std::vector<std::pair<std::string, float>> animations = {{"walk", 1.0f}, {"idle", 0.5f}};
    std::vector<std::string> skins = {"default", "red"};
    std::vector<int32_t> pages; // the atlas pages' texture ids
    // Attachments each skin offers: skin -> slot name -> names.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> skinAttachments;
    std::vector<FakeSlot> slots;
    mutable FakeLog log;
    FakeRig* lastRig = nullptr;
};

// The rig gets its own copy of the slots, so emptying or recolouring one in a state leaves the
// model's setup values intact for ResetSlots.
FakeRig::FakeRig(const FakeModel& model, FakeLog& log) : slots(model.slots), m_model(model), m_log(log) {
    ++m_log.rigsAlive;
}

// An unknown animation or a track out of range gives false and leaves the track as it is. On
// success the track restarts at 0 even if the same animation was already on it.
bool FakeRig::SetAnimation(int32_t track, const char* name, float* mix) {
    if (m_model.AnimationDuration(name) < 0 || track < 0 || track >= TrackCount()) return false;
    tracks[static_cast<size_t>(track)] = {name, 0};
    *mix = 0;
    return true;
}

// A name that the model doesn't list leaves the current skin in place.
bool FakeRig::SetSkin(const char* name) {
    for (const std::string& s : m_model.skins)
        if (name && s == name) {
            skin = name;
            return true;
        }
    return false;
}

// Puts back the attachment and the colour only. Slots are matched by index, so the rig's list must
// keep the length and order that it copied from the model.
void FakeRig::ResetSlots() {
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].attachment = m_model.slots[i].attachment;
        slots[i].colour = m_model.slots[i].colour;
    }
}

// Looks through the attachments of each skin, not only those of the skin in use, and matches by
// the slot's name. A model without skinAttachments offers none.
bool FakeRig::SkinsHaveAttachment(int32_t s, const char* name) const {
    for (const auto& [skinName, bySlot] : m_model.skinAttachments) {
        const auto it = bySlot.find(slots[static_cast<size_t>(s)].name);
        if (it == bySlot.end()) continue;
        for (const std::string& n : it->second)
            if (n == name) return true;
    }
    return false;
}

// A runtime that accepts any text and records what it was handed, so payload and file tests can
// check the bytes that arrive without needing a readable skeleton.
class FakeRuntime final : public SkeletonRuntime {
public:
    std::unique_ptr<SkeletonModel> Load(const char* json, size_t jsonLength, const char* atlas, size_t atlasLength,
                                        const char* folderName, const std::vector<SkeletonPageImage>& pages,
                                        std::string*, SkeletonAtlasFirsts*) override {
        ++loads;
        folder = folderName;
        // Copied by length, so a text with the wrong length would show up as a difference in the
        // comparison, as would one that is still scrambled.
        jsonText.assign(json, jsonLength);
        atlasText.assign(atlas, atlasLength);
        pageCount = pages.size();
        return std::make_unique<FakeModel>();
    }
    std::string jsonText, atlasText, folder;
    size_t pageCount = 0;
    // Lets a test prove that the runtime wasn't called at all, which the texts alone can't show.
    int loads = 0;
};

// A square region's world corners: top-left, top-right, bottom-right, bottom-left.
std::vector<float> Square(float x, float y, float size) { return {x, y, x + size, y, x + size, y + size, x, y + size}; }

// The engine keeps its device, sprites, draw state, builtin table and game speed in globals. SetUp
// brings them to a known start and TearDown releases them, so tests don't see each other's
// leftovers.
class SkeletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, 32, 32, 0));
        TexturePageTable_Clear();
        Draw_ResetState();
        Draw_ResetBuiltinSwitches();
        GPU_State().Reset();
        Sprite_Init();
        // The builtin table is emptied before Graphic_RegisterFunctions fills it further down. The
        // resource builtins aren't among those registered here; the prefetch test adds them
        // itself.
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(true);
        // Has to be read before the next line changes the speed, as TearDown puts this value back.
        m_savedSpeed = GameSpeed_GetSpeed();
        // Chosen to differ from the 10 frames per second of the test sprite, so that a result
        // shows which of the two speeds was used: 1 s is 40 frames by one and 10 by the other.
        GameSpeed_Set(40, 0);
        Graphic_RegisterFunctions();
    }
    void TearDown() override {
        // Tests pass the address of a FakeRuntime local to the test body, which is already gone
        // here. Null brings back the shipped runtime before anything else could reach the old one.
        SkeletonRuntime_Set(nullptr);
        Code_Function_FreeAll();
        Sprite_FreeAll();
        // Pending vertices go out while the textures and the device still exist; both are released
        // further down.
        VertexBatch_Flush();
        Draw_ResetState();
        Draw_ResetBuiltinSwitches();
        DS_FreeAll();
        TexturePages_FreeAll();
        GR_Shutdown();
        GameHeader_SetVersionTwoMode(false);
        GameSpeed_Set(m_savedSpeed, 0);
        // Here the instances go after their sprites have been freed. The opposite order has its
        // own test, which deletes its instance first.
        for (CInstance* i : m_instances) delete i;
    }

    // Sprite 0: a skeleton sprite whose data comes from `model` (playback 10 frames per second).
    FakeModel* AddSkeletonSprite(std::unique_ptr<FakeModel> model) {
        // Taken before the model is moved away. It stays valid only while sprite 0 keeps its
        // skeleton data.
        FakeModel* raw = model.get();
        Sprite_ResetSlots(1);
        auto sprite = std::make_unique<CSprite>();
        sprite->kind = kSpriteSkeleton;
        sprite->frameCount = kSkeletonFrameCount;
        // Speed type 0 counts frames per second, so "walk" (1 s) has 10 frames. Type 1 ties the
        // frames to the game's speed instead.
        sprite->playbackSpeed = 10;
        sprite->playbackSpeedType = 0;
        Sprite_FillSlot(0, std::move(sprite), "spine");
        auto data = std::make_unique<CSkeletonSprite>();
        // Setting the model directly goes round payloads and runtimes, so these tests depend on
        // neither.
        data->model = std::move(model);
        Skeleton_AttachToSprite(Sprite_Data(0), std::move(data));
        return raw;
    }
    // The instance belongs to the fixture and is deleted in TearDown, so a test must not delete
    // it. Ids count up from 100000 to stay distinct; a sprite of -1 gives an instance without a
    // skeleton.
    CInstance* NewInstance(int32_t sprite) {
        auto* instance = new CInstance(0, 0, 100000 + static_cast<int32_t>(m_instances.size()), -1, false);
        instance->spriteIndex = sprite;
        m_instances.push_back(instance);
        return instance;
    }
    // Calls a builtin with the instance as both self and other. The values are borrowed from args,
    // which lives until the end of the calling expression.
    static Owned On(CInstance* self, const char* name, std::initializer_list<Arg> args) {
        std::vector<const RValue*> values;
        for (const Arg& a : args) values.push_back(a.value.get());
        return builtincall::CallValuesOn(self, self, name, values);
    }

    RecordingBackend backend;
    std::vector<CInstance*> m_instances;
    double m_savedSpeed = 0;
};

// Gives an empty list when the value isn't an array, and -999 for an item that isn't a real, so a
// wrong shape or type fails the comparison instead of being read as a number.
std::vector<double> RealsOfArray(const RValue& v) {
    std::vector<double> out;
    RefDynamicArrayOfRValue* array = RValue_GetArray(&v);
    if (!array) return out;
    for (int32_t i = 0; i < Array_GetLength(array); ++i) {
        const RValue* item = Array_GetItem(array, i);
        out.push_back(item->Kind() == VALUE_REAL ? item->real : -999);
    }
    return out;
}

// ---- without a state --------------------------------------------------------------------------------

// An argument of a table row: a number or a text.
struct ArgSpec {
    // The int constructor is needed for a literal 0, which would otherwise fit both double and
    // const char* equally well and not compile.
    ArgSpec(int n) : number(n) {}
    ArgSpec(double d) : number(d) {}
    ArgSpec(const char* t) : text(t) {}
    double number = 0;
    const char* text = nullptr;
};

// Runs the per-instance builtins where there is no skeleton state to act on: once on an instance
// without a sprite, once with no instance at all. Both must give the same fixed results and raise
// nothing.
TEST_F(SkeletonTest, PerInstanceBuiltinsGiveTheirPresetsWithoutAState) {
    CInstance* plain = NewInstance(-1);
    struct Case {
        const char* name;
        std::vector<ArgSpec> args;
        double real; // NaN: a text result
    };
    // NaN is unequal to itself, so rows with a text result have to be recognised with std::isnan
    // and not by comparison.
    const double kText = std::nan("");
    const std::vector<Case> cases = {
        {"skeleton_animation_set", {"walk"}, 0},
        {"skeleton_animation_set_ext", {"walk", 1}, -1},
        {"skeleton_animation_get", {}, kText},
        {"skeleton_animation_get_ext", {2}, kText},
        {"skeleton_animation_clear", {0}, 0},
        {"skeleton_animation_mix", {"a", "b", 1}, -1},
        {"skeleton_animation_get_duration", {"walk"}, 0},
        {"skeleton_animation_get_frames", {"walk"}, 0},
        {"skeleton_animation_get_frame", {0}, -1},
        {"skeleton_animation_set_frame", {0, 3}, 0},
        {"skeleton_skin_set", {"red", 0}, -1},
        {"skeleton_skin_get", {0, 0}, kText},
        {"skeleton_attachment_get", {"slot", 0}, kText},
        {"skeleton_attachment_set", {"slot", "a"}, -1},
        {"skeleton_attachment_create", {"a", 0, 0, 0, 0, 1, 1, 0}, -1},
        {"skeleton_attachment_create_colour", {"a", 0, 0, 0, 0, 1, 1, 0, 255, 1}, -1},
        {"skeleton_attachment_create_color", {"a", 0, 0, 0, 0, 1, 1, 0, 255, 1}, -1},
        {"skeleton_bone_data_get", {"root", 0}, -1},
        {"skeleton_bone_data_set", {"root", 0}, -1},
        {"skeleton_bone_state_get", {"root", 0}, -1},
        {"skeleton_bone_state_set", {"root", 0}, -1},
        {"skeleton_slot_colour_set", {"slot", 255, 1}, -1},
        {"skeleton_slot_color_set", {"slot", 255, 1}, -1},
        {"skeleton_slot_colour_get", {"slot"}, -1},
        {"skeleton_slot_color_get", {"slot"}, -1},
        {"skeleton_slot_alpha_get", {"slot"}, -1},
        {"skeleton_slot_data_instance", {0}, -1},
        {"skeleton_collision_draw_set", {1}, -1},
        {"skeleton_get_num_bounds", {}, 0},
        {"draw_skeleton", {0, "walk", "", 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, -1},
        {"draw_skeleton_time", {0, "walk", "", 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, -1},
        {"draw_skeleton_collision", {0, "walk", 0, 0, 0, 1, 1, 0, 0xFFFFFF}, -1},
    };
    for (CInstance* self : {plain, static_cast<CInstance*>(nullptr)}) {
        for (const Case& c : cases) {
            std::vector<Owned> owned;
            for (const ArgSpec& a : c.args) owned.push_back(a.text ? valuetext::Str(a.text) : valuetext::Real(a.number));
            // The pointers are collected in a second pass, because owned may move its elements
            // while it is still growing.
            std::vector<const RValue*> values;
            for (const Owned& o : owned) values.push_back(o.get());
            Owned r = builtincall::CallValuesOn(self, self, c.name, values);
            if (std::isnan(c.real)) {
                ASSERT_EQ(r.v.Kind(), VALUE_STRING) << c.name;
                EXPECT_STREQ(RValue_GetCString(r.get()), "") << c.name;
            } else {
                ASSERT_EQ(r.v.Kind(), VALUE_REAL) << c.name;
                EXPECT_EQ(r.v.real, c.real) << c.name;
            }
        }
        EXPECT_EQ(RealsOfArray(On(self, "skeleton_get_minmax", {}).v), (std::vector<double>{0, 0, 0, 0}));
        EXPECT_EQ(RealsOfArray(On(self, "skeleton_animation_get_event_frames", {"walk", "step"}).v),
                  (std::vector<double>{-1}));
        // The result without polygons is a two-item array, a corner count of 0 and an empty name,
        // and not an empty array.
        Owned bounds = On(self, "skeleton_get_bounds", {0});
        RefDynamicArrayOfRValue* array = RValue_GetArray(bounds.get());
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(Array_GetLength(array), 2);
        EXPECT_EQ(Array_GetItem(array, 0)->real, 0);
        EXPECT_STREQ(RValue_GetCString(Array_GetItem(array, 1)), "");
    }
}

TEST_F(SkeletonTest, TheShippedRuntimeRefusesTextsItCannotReadAndSpriteListsRaiseTheirErrors) {
    // Four little-endian words and the texts: version 2, a JSON length of 1, an atlas length of 1,
    // no pages, then one byte for each text. The lengths are right, so the load gets as far as the
    // reader, which refuses the text.
    std::vector<uint8_t> payload = {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'x', 'y'};
    CSkeletonSprite sprite;
    std::string error;
    EXPECT_FALSE(sprite.LoadFromPayload(payload.data(), payload.size(), &error));
    EXPECT_EQ(error, "the skeleton text is not valid JSON near byte 0: unexpected character");
    EXPECT_FALSE(sprite.IsValid());

    Sprite_ResetSlots(1);
    Sprite_FillSlot(0, std::make_unique<CSprite>(), "bitmap");
    const int32_t list = DsList_CreateIndex();
    // The messages are compared whole, including that skeleton_slot_data reports itself as
    // skeleton_slot_map.
    struct Case {
        const char* name;
        const char* error;
    } cases[] = {
        {"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(builtincall::ErrorOfArgs(c.name, {0, list}), c.error) << c.name;
    // Sprite 0 is still a bitmap here, so this also fixes the order of the checks: the missing
    // list is reported before the sprite's kind.
    EXPECT_EQ(builtincall::ErrorOfArgs("skeleton_animation_list", {0, 99}), "Data structure with index does not exist.");
}

// ---- payloads ---------------------------------------------------------------------------------------

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // Low byte first, as the payload's header words are stored: 2 becomes 2, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds a payload by hand, 77 bytes long: 16 of header, 12 of JSON, 19 of atlas and two pages of
// 15. It loads it whole, then cuts it at each shorter length and damages each header word in turn.
TEST_F(SkeletonTest, PayloadTextsAreDescrambledAndEveryLengthIsChecked) {
    FakeRuntime runtime;
    SkeletonRuntime_Set(&runtime);
    std::string json = "{\"bones\":[]}", atlas = "page.png\nsize: 4,4\n";
    std::vector<uint8_t> j(json.begin(), json.end()), a(atlas.begin(), atlas.end());
    Skeleton_Scramble(j.data(), j.size());
    Skeleton_Scramble(a.data(), a.size());
    // Without this check the test would also succeed with a scrambler that changes nothing.
    EXPECT_NE(std::string(j.begin(), j.end()), json);
    std::vector<uint8_t> payload;
    PutU32(payload, 2);
    PutU32(payload, static_cast<uint32_t>(j.size()));
    PutU32(payload, static_cast<uint32_t>(a.size()));
    PutU32(payload, 2);
    payload.insert(payload.end(), j.begin(), j.end());
    payload.insert(payload.end(), a.begin(), a.end());
    // A page is two dimension words, a byte count and that many bytes. The bytes needn't be a real
    // image, because the fake runtime only counts the pages.
    for (int page = 0; page < 2; ++page) {
        PutU32(payload, 4);
        PutU32(payload, 4);
        PutU32(payload, 3);
        payload.insert(payload.end(), {1, 2, 3});
    }
    {
        // Loading gets a copy because it takes a writable buffer. The scrambled original is needed
        // unchanged for the cuts and patches below.
        std::vector<uint8_t> copy = payload;
        CSkeletonSprite sprite;
        std::string error;
        ASSERT_TRUE(sprite.LoadFromPayload(copy.data(), copy.size(), &error)) << error;
        EXPECT_EQ(runtime.jsonText, json);
        EXPECT_EQ(runtime.atlasText, atlas);
        EXPECT_EQ(runtime.pageCount, 2u);
    }
    // Every cut short of the whole payload fails with a message; so do oversized counts.
    for (size_t cut = 0; cut < payload.size(); ++cut) {
        std::vector<uint8_t> copy(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut));
        CSkeletonSprite sprite;
        std::string error;
        EXPECT_FALSE(sprite.LoadFromPayload(copy.data(), copy.size(), &error)) << cut;
        EXPECT_FALSE(error.empty()) << cut;
    }
    // The offsets are those of the header words. 0xFFFFFFF0 lies just under the 32-bit limit:
    // adding the 16 header bytes in 32 bits would wrap it to 0, so a length check done that way
    // would let it pass.
    struct Patch {
        size_t at;
        uint32_t value;
        const char* what;
    } patches[] = {{0, 3, "version"}, {4, 0xFFFFFFF0u, "JSON length"}, {8, 0xFFFFFFF0u, "atlas length"},
                   {12, 0x7FFFFFFF, "page count"}};
    for (const Patch& p : patches) {
        std::vector<uint8_t> copy = payload;
        // Overwrites one header word in the byte order of PutU32 and leaves the rest of the
        // payload valid, so that word alone must cause the refusal.
        for (int i = 0; i < 4; ++i) copy[p.at + static_cast<size_t>(i)] = static_cast<uint8_t>(p.value >> (8 * i));
        CSkeletonSprite sprite;
        std::string error;
        EXPECT_FALSE(sprite.LoadFromPayload(copy.data(), copy.size(), &error)) << p.what;
    }
}

// Walks one folder through three states in order: the JSON alone, then both files, then both files
// with a runtime that can't read them. Each step relies on what the one before it wrote.
TEST_F(SkeletonTest, SkeletonFilesLoadBesideTheirAtlas) {
    ProgramFolderScope folder("skeleton-files");
    ASSERT_TRUE(folder.Made());
    const auto write = [&](const char* name, const std::string& text) { folder.Write(std::string("art/") + name, text); };
    FakeRuntime runtime;
    SkeletonRuntime_Set(&runtime);
    write("hero.json", "{json}");
    CSkeletonSprite missingAtlas;
    EXPECT_FALSE(missingAtlas.LoadFromFiles("art/hero.json"));
    EXPECT_EQ(runtime.loads, 0) << "nothing is read without both files";
    write("hero.atlas", "atlas text");
    CSkeletonSprite loaded;
    EXPECT_TRUE(loaded.LoadFromFiles("art/hero.json"));
    EXPECT_EQ(runtime.jsonText, "{json}");
    EXPECT_EQ(runtime.atlasText, "atlas text");
    // The runtime receives the folder with its closing slash, ready to have a page's file name
    // appended.
    EXPECT_EQ(runtime.folder, "art/");
    CSprite sprite;
    // The extension in capitals must still select the skeleton loader.
    EXPECT_TRUE(sprite.LoadFromFile("art/hero.JSON", 1, true, false, false, true, 0, 0, false));
    EXPECT_EQ(sprite.kind, kSpriteSkeleton);
    EXPECT_EQ(sprite.frameCount, kSkeletonFrameCount);
    EXPECT_NE(Skeleton_SpriteData(&sprite), nullptr);
    // The shipped runtime refuses: the file is then tried as an image, which it is not.
    SkeletonRuntime_Set(nullptr);
    CSprite refused;
    EXPECT_FALSE(refused.LoadFromFile("art/hero.json", 1, true, false, false, true, 0, 0, false));
    // A failed load leaves the sprite's kind as it was and doesn't mark it as a skeleton.
    EXPECT_EQ(refused.kind, kSpriteBitmap);
}

// ---- clock and pose ---------------------------------------------------------------------------------

TEST_F(SkeletonTest, TheImageIndexDrivesTheClock) {
    auto owned = std::make_unique<FakeModel>();
    FakeModel* model = AddSkeletonSprite(std::move(owned));
    CSprite* sprite = Sprite_Data(0);
    CSkeletonSprite* data = Skeleton_SpriteData(sprite);
    ASSERT_NE(data, nullptr);
    // "walk" lasts 1 s at 10 frames per second: F = 10.
    struct Case {
        float last, frame;
        int32_t previousDirection;
        float seconds; // advanced
        int32_t direction;
    } cases[] = {
        {9, 0, 1, 0.1f, 0},  // a forward wrap: one frame on, not nine back
        {0, 9, 0, 0.9f, 0},  // |v - w| >= F / 2: no direction, and nine frames on
        {2, 4, 0, 0.2f, 1},  // plain forward
        {4, 3, 0, -0.1f, -1}, // backward
        {4, 3, 1, 0.9f, -1},  // backward after forward play wraps forward
    };
    for (const Case& c : cases) {
        // A new state for each row, so no time or direction carries over from the previous one.
        CSkeletonInstance state(data);
        ASSERT_EQ(state.GetTrackFrameCount(sprite, 0), 10.0f);
        state.UpdatePose(c.last, 5, 5, 1, 1, 0, nullptr, sprite);
        // Set after the first pose, which may itself change the direction. The log is cleared next
        // for the same reason: only the second pose is measured.
        state.playDirection = c.previousDirection;
        model->log.advanced.clear();
        state.UpdatePose(c.frame, 5, 5, 1, 1, 0, nullptr, sprite);
        ASSERT_EQ(model->log.advanced.size(), 1u) << c.last << " -> " << c.frame;
        EXPECT_NEAR(model->log.advanced[0], c.seconds, 1e-5) << c.last << " -> " << c.frame;
        EXPECT_EQ(state.playDirection, c.direction) << c.last << " -> " << c.frame;
        EXPECT_EQ(state.lastFrame, c.frame);
    }

    CSkeletonInstance state(data);
    // The sign of the x scale goes to scaleX and its size to the root: -2 becomes -1 and 2. The
    // angle changes sign because the engine's y axis points down.
    state.UpdatePose(3, 1, 2, -2, 1, 30, nullptr, sprite);
    const SkeletonPlacement& p = model->lastRig->placement;
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    EXPECT_EQ(p.scaleX, -1);
    EXPECT_EQ(p.rootScaleX, 2);
    EXPECT_EQ(p.rootRotation, -30);
    // The same pose again without an owner changes nothing.
    const int applies = model->log.applies, updates = model->log.worldUpdates;
    model->log.advanced.clear();
    state.UpdatePose(3, 1, 2, -2, 1, 30, nullptr, sprite);
    EXPECT_EQ(model->log.applies, applies);
    EXPECT_EQ(model->log.worldUpdates, updates);
    EXPECT_TRUE(model->log.advanced.empty());
    // Setting a track frame marks the pose dirty: the same image index is posed again.
    state.SetTrackFrame(0, 7);
    EXPECT_TRUE(state.poseDirty);
    EXPECT_NEAR(state.GetTrackFrame(0), 7.0f, 1e-4);
    state.UpdatePose(3, 1, 2, -2, 1, 30, nullptr, sprite);
    EXPECT_EQ(model->log.applies, applies + 1);
    EXPECT_FALSE(state.poseDirty);
}

// An instance's state goes with the instance, so that freeing the sprite later touches no instance
// that is gone.
TEST_F(SkeletonTest, AnInstanceThatGoesTakesItsStateWithIt) {
    FakeModel* model = AddSkeletonSprite(std::make_unique<FakeModel>());
    const int before = model->log.rigsAlive;
    // Made directly and not through NewInstance, because the test deletes it itself and TearDown
    // would delete it a second time.
    auto* instance = new CInstance(0, 0, 100000, -1, false);
    instance->spriteIndex = 0;
    CSkeletonInstance* state = Skeleton_InstanceState(instance);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(model->log.rigsAlive, before + 1);
    EXPECT_EQ(Skeleton_InstanceState(instance), state) << "made once";
    delete instance;
    // Has to be read before Sprite_FreeAll, which releases the model and its log with it.
    EXPECT_EQ(model->log.rigsAlive, before);
    Sprite_FreeAll();
}

TEST_F(SkeletonTest, ASkeletonWithoutAnimationsAppliesWithoutAdvancing) {
    auto owned = std::make_unique<FakeModel>();
    // Cleared before any state is made, because a state picks its starting animation when it is
    // created.
    owned->animations.clear();
    FakeModel* model = AddSkeletonSprite(std::move(owned));
    CSkeletonInstance state(Skeleton_SpriteData(Sprite_Data(0)));
    EXPECT_EQ(state.GetTrackFrameCount(Sprite_Data(0), 0), 0.0f);
    state.UpdatePose(4, 0, 0, 1, 1, 0, nullptr, Sprite_Data(0));
    EXPECT_TRUE(model->log.advanced.empty());
    // The pose is still applied once, so that a skeleton with no animation can be placed and
    // drawn.
    EXPECT_EQ(model->log.applies, 1);
}

// ---- built-ins with a state -------------------------------------------------------------------------

TEST_F(SkeletonTest, BuiltinsActOnTheInstancesState) {
    auto owned = std::make_unique<FakeModel>();
    owned->slots = {Slot("body", "torso")};
    AddSkeletonSprite(std::move(owned));
    CInstance* self = NewInstance(0);
    // A value other than 0, so that the reset by skeleton_animation_set below can be seen.
    self->imageIndex = 6;
    EXPECT_EQ(On(self, "skeleton_animation_get", {}).v.Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(On(self, "skeleton_animation_get", {}).get()), "walk");
    // Counted at the sprite's own speed: 1 s at 10 per second. The frames builtin below uses the
    // game's speed instead.
    EXPECT_EQ(Instance_GetImageNumber(self), 10.0f) << "the track-0 animation's length in frames";
    EXPECT_EQ(Instance_GetSkeletonInstance(self), Skeleton_InstanceState(self));
    // A name that does not exist: result 1, image index and track time back to 0.
    EXPECT_EQ(On(self, "skeleton_animation_set", {"fly"}).v.real, 1);
    EXPECT_EQ(self->imageIndex, 0);
    EXPECT_EQ(On(self, "skeleton_animation_get_frames", {"idle"}).v.real, 20) << "0.5 s at 40 frames per second";
    EXPECT_EQ(On(self, "skeleton_slot_colour_get", {"body"}).v.real, 4294967295.0);
    // A slot that doesn't exist gives the same full white as an untouched one, so the result can't
    // tell the two apart.
    EXPECT_EQ(On(self, "skeleton_slot_colour_get", {"nothing"}).v.real, 4294967295.0);
    EXPECT_EQ(On(self, "skeleton_slot_colour_set", {"body", 0x0080FF, 0.5}).v.real, 1);
    // The top byte stays FF although the alpha was set to 0.5. The alpha is read through
    // skeleton_slot_alpha_get.
    EXPECT_EQ(On(self, "skeleton_slot_colour_get", {"body"}).v.real, static_cast<double>(0xFF0080FFu));
    EXPECT_EQ(On(self, "skeleton_slot_alpha_get", {"body"}).v.real, 0.5);
    EXPECT_STREQ(RValue_GetCString(On(self, "skeleton_attachment_get", {"body", 0}).get()), "torso");
    // A number of -1 in place of a name empties the slot.
    EXPECT_EQ(On(self, "skeleton_attachment_set", {"body", -1}).v.real, 1);
    EXPECT_STREQ(RValue_GetCString(On(self, "skeleton_attachment_get", {"body", 0}).get()), "") << "slot emptied";
    EXPECT_EQ(On(self, "skeleton_attachment_create", {"a", 0, -1, 0, 0, 1, 1, 0}).v.real, -1) << "negative frame";
    EXPECT_STREQ(RValue_GetCString(On(self, "skeleton_skin_get", {0, 0}).get()), "default");
    // The call gives 1 and keeps the skin, yet it still resets the slots, so the slot emptied
    // above holds "torso" again.
    EXPECT_EQ(On(self, "skeleton_skin_set", {"nope", 0}).v.real, 1);
    EXPECT_STREQ(RValue_GetCString(On(self, "skeleton_skin_get", {0, 0}).get()), "default");
    EXPECT_STREQ(RValue_GetCString(On(self, "skeleton_attachment_get", {"body", 0}).get()), "torso")
        << "the slots go back to the setup pose";
    EXPECT_STREQ(RValue_GetCString(On(self, "skeleton_animation_get_ext", {2}).get()), "");
    const int32_t list = DsList_CreateIndex();
    EXPECT_EQ(builtincall::CallArgs("skeleton_animation_list", {0, list}).v.real, -1);
    CDS_List* names = DsList_Get(list);
    // The order is the model's own, so the first name is the animation that a new state starts on.
    ASSERT_EQ(names->count, 2);
    EXPECT_STREQ(RValue_GetCString(&names->items[0]), "walk");
    EXPECT_STREQ(RValue_GetCString(&names->items[1]), "idle");
}

// ---- drawing ----------------------------------------------------------------------------------------

TEST_F(SkeletonTest, VertexColoursPackChannelProducts) {
    // Each channel is the product of slot, attachment and draw value times 255, cut to a whole
    // number and kept in one byte, with alpha on top, then blue, green and red. 0.5 gives 127.5,
    // so 7F. An alpha of 2 gives 510, which is 1FE, and its low byte is FE.
    struct Case {
        SkeletonColour slot, attachment;
        float r, g, b, alpha;
        uint32_t packed;
    } cases[] = {
        {{1, 1, 1, 1}, {1, 1, 1, 1}, 1, 1, 1, 1, 0xFFFFFFFFu},
        {{0.5f, 1, 1, 1}, {1, 1, 1, 1}, 1, 1, 1, 1, 0xFFFFFF7Fu},       // 127.5 truncates
        {{1, 0.5f, 1, 1}, {1, 1, 0.5f, 1}, 1, 1, 1, 0.5f, 0x7F7F7FFFu}, // green, blue and alpha halved
        {{1, 1, 1, 1}, {1, 1, 1, 1}, 1, 1, 1, 2, 0xFEFFFFFFu},           // alpha above 1 wraps
        {{1, 1, 1, 1}, {1, 1, 1, 1}, 0, 0, 1, 1, 0xFFFF0000u},           // blue only
    };
    for (const Case& c : cases)
        EXPECT_EQ(Skeleton_PackColour(c.slot, c.attachment, c.r, c.g, c.b, c.alpha), c.packed) << std::hex << c.packed;
}

TEST_F(SkeletonTest, AnInstanceDrawsItsOwnPosedStateSlotBySlot) {
    auto owned = std::make_unique<FakeModel>();
    FakeSlot body = Slot("body", "body"), hidden = Slot("hidden", "");
    body.xy = Square(2, 3, 4);
    body.colour = {1, 0.5f, 1, 1};
    // The hidden slot has corners but no attachment, so it would draw a square if it were skipped
    // for lack of geometry and not for its empty attachment.
    hidden.xy = Square(0, 0, 8);
    owned->slots = {hidden, body};
    FakeModel* model = AddSkeletonSprite(std::move(owned));
    const uint32_t pixels[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const int texture = Texture_CreateFromPixels(2, 2, pixels, sizeof pixels);
    ASSERT_GE(texture, 0);
    CInstance* self = NewInstance(0);
    ASSERT_NE(Skeleton_InstanceState(self), nullptr);
    // The rig exists only since Skeleton_InstanceState made the state, so its texture can't be set
    // any earlier.
    model->lastRig->texture = texture;
    self->imageIndex = 15; // wraps to 5 of 10 frames
    self->imageBlend = 0x0000FF;
    self->imageAlpha = 0.5f;
    VertexBatch_Flush();
    backend.draws.clear();
    model->log.advanced.clear();
    Sprite_Data(0)->DrawInstance(self);
    VertexBatch_Flush();
    ASSERT_EQ(model->log.advanced.size(), 1u);
    EXPECT_NEAR(model->log.advanced[0], 0.5f, 1e-5);
    EXPECT_EQ(Skeleton_GetOwner(), nullptr) << "the owner is set only while the instance draws";
    ASSERT_EQ(backend.draws.size(), 1u);
    const auto& draw = backend.draws[0];
    ASSERT_EQ(draw.count, 6) << "one vertex per triangle index; the empty slot draws nothing";
    ASSERT_EQ(draw.stride, 24);
    // Red full, green halved by the slot then zeroed by the blend, blue zeroed, alpha halved.
    const uint32_t packed = 0x7F0000FFu;
    const float corners[4][2] = {{2, 3}, {6, 3}, {6, 7}, {2, 7}};
    // The corners in the order of the fan built by SlotGeometry, two triangles that share corner
    // 0.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int v = 0; v < 6; ++v) {
        QuadVertex vertex;
        std::memcpy(&vertex, draw.vertices.data() + v * 24, sizeof vertex);
        EXPECT_EQ(vertex.colour, packed) << v;
        EXPECT_EQ(vertex.x, corners[order[v]][0]) << v;
        EXPECT_EQ(vertex.y, corners[order[v]][1]) << v;
    }
}

// Declared ahead because the bone test uses it before its body appears.
std::string MapText(int32_t map, const char* key);

TEST_F(SkeletonTest, BoundsAndCollisionTests) {
    FakeModel* model = AddSkeletonSprite(std::make_unique<FakeModel>());
    CSkeletonInstance state(Skeleton_SpriteData(Sprite_Data(0)));
    // A reference to the rig of state. It keeps naming that rig after lastRig moves on to the
    // states made below.
    FakeRig& rig = *model->lastRig;
    int32_t l = 0, t = 0, r = 0, b = 0;
    // Compared after the call to show that, with no polygons, the box is refused before any posing
    // is done.
    const int applies = model->log.applies;
    EXPECT_FALSE(state.GetBoundingBox(&l, &t, &r, &b, 0, 1, 1, 1, 1, 0)) << "no polygons";
    EXPECT_EQ(model->log.applies, applies) << "and no pose";

    // Polygons are world coordinates as given, so the position passed to the collision calls
    // doesn't shift them.
    rig.polygons = {Square(10, 10, 20), Square(100, 100, 4)};
    ASSERT_TRUE(state.GetBoundingBox(&l, &t, &r, &b, 0, 0, 0, 1, 1, 0));
    EXPECT_EQ(l, 10);
    EXPECT_EQ(b, 104);
    // The rows show two ways of testing. Lines and rectangles hit only where they cross an edge,
    // so a rectangle wholly inside misses. An ellipse hits by the points that it covers, so one
    // wholly inside hits and one without width covers nothing.
    struct Case {
        const char* what;
        bool hit;
        std::function<bool()> test;
    } cases[] = {
        {"point inside", true, [&] { return state.CollidePoint(0, 0, 0, 1, 1, 0, 15, 15); }},
        {"point outside", false, [&] { return state.CollidePoint(0, 0, 0, 1, 1, 0, 50, 50); }},
        {"line across an edge", true, [&] { return state.CollideLine(0, 0, 0, 1, 1, 0, 0, 20, 20, 20); }},
        {"rectangle wholly inside", false, [&] { return state.CollideRectangle(0, 0, 0, 1, 1, 0, 12, 12, 20, 20); }},
        {"rectangle across", true, [&] { return state.CollideRectangle(0, 0, 0, 1, 1, 0, 5, 12, 15, 20); }},
        {"ellipse inside", true, [&] { return state.CollideEllipse(0, 0, 0, 1, 1, 0, 14, 14, 22, 22); }},
        {"ellipse apart", false, [&] { return state.CollideEllipse(0, 0, 0, 1, 1, 0, 50, 50, 60, 60); }},
        {"ellipse of no width", false, [&] { return state.CollideEllipse(0, 0, 0, 1, 1, 0, 15, 15, 15, 20); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(), c.hit) << c.what;

    CSkeletonInstance other(Skeleton_SpriteData(Sprite_Data(0)));
    // lastRig is now the rig of other. Its square from 14 to 18 lies inside the one from 10 to 30,
    // so no edges cross. The next one, from 25 to 35, does cross it.
    model->lastRig->polygons = {Square(14, 14, 4)};
    EXPECT_FALSE(state.CollideSkeleton(0, 0, 0, 1, 1, 0, other, 0, 0, 0, 1, 1, 0)) << "wholly inside, no edge crossed";
    model->lastRig->polygons = {Square(25, 25, 10)};
    EXPECT_TRUE(state.CollideSkeleton(0, 0, 0, 1, 1, 0, other, 0, 0, 0, 1, 1, 0));

    CInstance* self = NewInstance(0);
    ASSERT_NE(Skeleton_InstanceState(self), nullptr);
    model->lastRig->polygons = {Square(10, 10, 20), Square(100, 100, 4)};
    EXPECT_EQ(On(self, "skeleton_get_num_bounds", {}).v.real, 2);
    EXPECT_EQ(RealsOfArray(On(self, "skeleton_get_minmax", {}).v), (std::vector<double>{10, 10, 104, 104}));
    Owned polygon = On(self, "skeleton_get_bounds", {1});
    RefDynamicArrayOfRValue* array = RValue_GetArray(polygon.get());
    ASSERT_NE(array, nullptr);
    // Two leading items, the corner count and the name, then x and y for each of the four corners:
    // 2 + 4 * 2 = 10. The last item is the y of the bottom-left corner, 104.
    ASSERT_EQ(Array_GetLength(array), 10);
    EXPECT_EQ(Array_GetItem(array, 0)->real, 4);
    EXPECT_STREQ(RValue_GetCString(Array_GetItem(array, 1)), "poly1");
    EXPECT_EQ(Array_GetItem(array, 9)->real, 104);
    Owned none = On(self, "skeleton_get_bounds", {5});
    array = RValue_GetArray(none.get());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Array_GetLength(array), 2) << "[0, an empty text] past the last polygon";
}

TEST_F(SkeletonTest, BoneBuiltinsReadAndWriteThroughMaps) {
    FakeModel* model = AddSkeletonSprite(std::make_unique<FakeModel>());
    CInstance* self = NewInstance(0);
    ASSERT_NE(Skeleton_InstanceState(self), nullptr);
    FakeRig& rig = *model->lastRig;
    // Only the length, 12, and the angle, 30, are read back below. "root" keeps its defaults,
    // which is how the test sees the map being cleared between the two calls.
    rig.setup[1] = {12, 3, 4, 30, 2, 0.5f};
    // The x axis is (0, 2), so its angle is 90 degrees; the y axis is (-2, 0), so its length is 2.
    // The final 15 comes back as appliedAngle.
    rig.world = {5, 6, 0, -2, 2, 0, 15}; // a 90-degree turn scaled by 2
    const int32_t map = DsMap_CreateIndex();
    EXPECT_EQ(On(self, "skeleton_bone_data_get", {"arm", map}).v.real, 1);
    EXPECT_EQ(MapText(map, "length"), "12");
    EXPECT_EQ(MapText(map, "angle"), "30");
    EXPECT_EQ(MapText(map, "parent"), "root");
    EXPECT_EQ(On(self, "skeleton_bone_data_get", {"root", map}).v.real, 1);
    EXPECT_EQ(MapText(map, "parent"), "") << "the root's parent is an empty text";
    EXPECT_EQ(MapText(map, "length"), "0") << "the map is cleared first";
    // Only the keys present are written back.
    DsMapClear_ByIndex(map);
    DsMapAdd_Real(map, "x", 9);
    EXPECT_EQ(On(self, "skeleton_bone_data_set", {"arm", map}).v.real, 1);
    EXPECT_EQ(rig.setup[1].x, 9);
    // The map held only "x", so the length must still be the one set above.
    EXPECT_EQ(rig.setup[1].length, 12);
    EXPECT_EQ(On(self, "skeleton_bone_state_get", {"arm", map}).v.real, 1);
    EXPECT_EQ(MapText(map, "worldAngleX"), "90");
    EXPECT_EQ(MapText(map, "worldScaleY"), "2");
    EXPECT_EQ(MapText(map, "appliedAngle"), "15");
    // The call for "arm" has just written a parent into this same map, so its absence now also
    // shows that the map is cleared first.
    EXPECT_EQ(On(self, "skeleton_bone_state_get", {"root", map}).v.real, 1);
    EXPECT_EQ(MapText(map, "parent"), "<no key>") << "written only for a bone with a parent";
    DsMapClear_ByIndex(map);
    DsMapAdd_Real(map, "yscale", 4);
    EXPECT_EQ(On(self, "skeleton_bone_state_set", {"root", map}).v.real, 1);
    EXPECT_EQ(rig.local[0].scaleY, 4);
    // A bone or a map that does not exist gives 0 and raises nothing.
    EXPECT_EQ(On(self, "skeleton_bone_data_get", {"leg", map}).v.real, 0);
    EXPECT_EQ(On(self, "skeleton_bone_state_set", {"arm", 77}).v.real, 0);
}

// Gives a map entry as text so that numbers and texts can be compared alike. Numbers are cut to
// whole ones, so 0.5 would read "0". The two texts in angle brackets keep a missing map or key
// apart from an empty value.
std::string MapText(int32_t map, const char* key) {
    CDS_Map* m = DsMap_Get(map);
    if (!m) return "<no map>";
    Owned k = valuetext::Str(key);
    const DsMapEntry* e = m->Find(k.get());
    if (!e) return "<no key>";
    if (e->value.Kind() == VALUE_STRING) return RValue_GetCString(&e->value);
    return std::to_string(static_cast<long long>(e->value.real));
}

TEST_F(SkeletonTest, AnimationEventMapsFallBackToTheEventDataString) {
    // The key's own string wins, then the string of the event data, and without either the map
    // holds an empty text and not a missing key.
    struct Case {
        const char* own;
        const char* data;
        const char* string;
    } cases[] = {{"own", "data", "own"}, {nullptr, "data", "data"}, {nullptr, nullptr, ""}};
    for (const Case& c : cases) {
        SkeletonEventKey key;
        key.name = "step";
        key.track = 2;
        key.intValue = 7;
        key.floatValue = 3;
        key.stringValue = c.own;
        key.dataStringValue = c.data;
        // The map belongs to the caller, who destroys it at the end of each round.
        const int32_t map = Skeleton_MakeEventMap(key);
        EXPECT_EQ(MapText(map, "string"), c.string);
        EXPECT_EQ(MapText(map, "name"), "step");
        EXPECT_EQ(MapText(map, "track"), "2");
        EXPECT_EQ(MapText(map, "integer"), "7");
        EXPECT_EQ(MapText(map, "float"), "3");
        DsMap_DestroyIndex(map);
    }

    // Posing the owner's state fires the event with event_data naming the map, which goes afterwards
    // (a spy around the destroyer sees both).
    static std::vector<std::pair<int32_t, std::string>> destroyed; // event_data then, the map's name
    destroyed.clear();
    Skeleton_SetEventMapHooks(Skeleton_MakeEventMap, [](int32_t map) {
        // Both facts are read before the map is destroyed. The -2 marks an event_data that names
        // some other map, which the check for 0 or more then catches.
        destroyed.push_back({EventDataMapIndex == map ? map : -2, MapText(map, "name")});
        DsMap_DestroyIndex(map);
    });
    auto owned = std::make_unique<FakeModel>();
    FakeModel* model = AddSkeletonSprite(std::move(owned));
    CInstance* self = NewInstance(0);
    ASSERT_NE(Skeleton_InstanceState(self), nullptr);
    SkeletonEventKey key;
    key.name = "step";
    model->lastRig->events = {key};
    // Taken before the draw, so that the later comparison shows the event's map was released and
    // not leaked.
    const int32_t liveMaps = DsMap_LiveCount();
    // A new image index makes the draw pose the state, and posing is what advances the rig and
    // reports its events.
    self->imageIndex = 3;
    Sprite_Data(0)->DrawInstance(self);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_GE(destroyed[0].first, 0) << "event_data names the map while the event runs";
    EXPECT_EQ(destroyed[0].second, "step");
    EXPECT_EQ(EventDataMapIndex, -1);
    EXPECT_EQ(DsMap_LiveCount(), liveMaps);
    // Without an owner no event is handed on.
    CSkeletonInstance temporary(Skeleton_SpriteData(Sprite_Data(0)));
    // The temporary state's rig has become lastRig and starts without events, so the key has to be
    // set again.
    model->lastRig->events = {key};
    temporary.UpdatePose(4, 0, 0, 1, 1, 0, nullptr, Sprite_Data(0));
    EXPECT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(DsMap_LiveCount(), liveMaps);
    // The hooks outlive the test, so the spy is replaced by a plain destroyer that no longer
    // records anything.
    Skeleton_SetEventMapHooks(Skeleton_MakeEventMap, [](int32_t map) { DsMap_DestroyIndex(map); });
}

TEST_F(SkeletonTest, SlotBlendModesApplyPerSlotAndTheBlendStateComesBack) {
    auto owned = std::make_unique<FakeModel>();
    // None of these slots has corners, so nothing reaches the device. The test looks only at the
    // states noted when a geometry is asked for.
    FakeSlot normal = Slot("a", "a"), additive = Slot("b", "b"), multiply = Slot("c", "c"),
        screen = Slot("d", "d"), empty = Slot("e", "");
    additive.blend = 1, multiply.blend = 2, screen.blend = 3;
    owned->slots = {normal, additive, multiply, screen, empty};
    FakeModel* model = AddSkeletonSprite(std::move(owned));
    CSkeletonInstance state(Skeleton_SpriteData(Sprite_Data(0)));
    // Values that differ from the ones the four blend modes set, so both a state left alone and a
    // state put back can be recognised.
    GPU_State().SetRenderState(6, 3);
    GPU_State().SetRenderState(7, 4);
    GPU_State().SetRenderState(34, 7);
    GPU_State().SetRenderState(35, 8);

    // Switched off: the blend state is left alone.
    Skeleton_DrawSkeleton(state, 0xFFFFFF, 1);
    ASSERT_EQ(model->log.blendAtGeometry.size(), 4u) << "the empty slot is skipped";
    for (const auto& seen : model->log.blendAtGeometry) EXPECT_EQ(seen, (std::vector<uint32_t>{3, 4, 7, 8}));

    model->log.blendAtGeometry.clear();
    Owned on = builtincall::Call("draw_enable_skeleton_blendmodes", {1});
    Skeleton_DrawSkeleton(state, 0xFFFFFF, 1);
    // One row per slot in draw order: normal, additive, multiply and screen. Within a row the
    // states 34 and 35 take the same pair as 6 and 7.
    const std::vector<std::vector<uint32_t>> expected = {{5, 6, 5, 6}, {5, 2, 5, 2}, {9, 6, 9, 6}, {2, 4, 2, 4}};
    EXPECT_EQ(model->log.blendAtGeometry, expected);
    const CGPUState& gpu = GPU_State();
    EXPECT_EQ(gpu.GetRenderState(6), 3u);
    EXPECT_EQ(gpu.GetRenderState(7), 4u);
    EXPECT_EQ(gpu.GetRenderState(34), 7u);
    EXPECT_EQ(gpu.GetRenderState(35), 8u);
}

// Drawn with no instance and no owner, a skeleton sprite poses a temporary state at the frame's place in
// its first animation, the frame counted at the sprite's playback speed: frame 5 of "walk" (1 s) at 10
// frames a second is 0.5 s in, whatever the game's speed (40 here); frame 15 wraps to 5 and -2 to 8;
// with frames per game frame the game's speed counts.
TEST_F(SkeletonTest, WithoutAnOwnerTheFrameIsPlacedInTheFirstAnimationAtTheSpritesSpeed) {
    FakeModel* model = AddSkeletonSprite(std::make_unique<FakeModel>());
    CSprite* sprite = Sprite_Data(0);
    // The wrapped frame is divided by the frames per second: 15 wraps to 5 of 10, so 0.5 s, and -2
    // to 8, so 0.8 s. With speed type 1 the animation has 40 frames, so 8 of them are 8 / 40 = 0.2
    // s.
    struct Case {
        float frame;
        int32_t speedType;
        float seconds; // advanced from the start
    } cases[] = {{5, 0, 0.5f}, {15, 0, 0.5f}, {-2, 0, 0.8f}, {8, 1, 0.2f}, {0, 0, 0}};
    for (const Case& c : cases) {
        sprite->playbackSpeedType = c.speedType;
        model->log.advanced.clear();
        sprite->Draw(c.frame, 3, 4, 1, 1, 0, 0xFFFFFF, 1);
        // Frame 0 also advances once, by 0 s. The temporary state is gone by now, so only the
        // model's log can be read.
        ASSERT_EQ(model->log.advanced.size(), 1u) << c.frame;
        EXPECT_NEAR(model->log.advanced[0], c.seconds, 1e-5) << c.frame << " speed type " << c.speedType;
    }
}

// The bounds are lines in the draw colour at the draw depth, the box first, then each polygon closed:
// plain lines at the draw offset without a game shader; with one, lines of textured vertices (texture
// coordinates 0, 0), which the shader's inputs may ask for, at the bounds' own coordinates.
TEST_F(SkeletonTest, BoundsLinesTakeTheTexturedLayoutUnderAGameShader) {
    FakeModel* model = AddSkeletonSprite(std::make_unique<FakeModel>());
    CSkeletonInstance state(Skeleton_SpriteData(Sprite_Data(0)));
    model->lastRig->polygons = {{10, 20, 30, 20, 30, 40}};
    Draw_SetColour(0x336699);
    Draw_SetAlpha(0.5);
    Draw_SetDepthValue(7);
    // The triangle's box runs from (10, 20) to (30, 40). Its four sides come first, then the three
    // sides of the triangle, the last one returning to its first corner.
    const float ends[][4] = {{10, 20, 10, 40}, {10, 40, 30, 40}, {30, 40, 30, 20}, {30, 20, 10, 20},
                             {10, 20, 30, 20}, {30, 20, 30, 40}, {30, 40, 10, 20}};
    for (const bool shader : {false, true}) {
        if (shader) CurrentShader_Set(0, 0, 0);
        VertexBatch_Flush();
        backend.draws.clear();
        Skeleton_DrawBounds(state);
        VertexBatch_Flush();
        // Reset before the checks, because a failed ASSERT leaves the test at once and would let
        // the shader reach later tests.
        CurrentShader_Reset();
        const std::string what = shader ? "with a game shader" : "without a shader";
        // The batch may hand them over in several draws.
        std::vector<uint8_t> bytes;
        for (const auto& draw : backend.draws) {
            EXPECT_EQ(draw.topology, GpuTopology::LineList) << what;
            ASSERT_EQ(draw.stride, shader ? 24 : 16) << what;
            bytes.insert(bytes.end(), draw.vertices.begin(), draw.vertices.end());
        }
        const size_t stride = shader ? 24 : 16;
        // Seven lines of two ends each make 14 vertices.
        ASSERT_EQ(bytes.size(), 14 * stride) << what;
        const float offset = shader ? 0.0f : 1.0f;
        for (size_t i = 0; i < 14; ++i) {
            float x, y, z, u = 0, v = 0;
            uint32_t colour;
            const uint8_t* at = bytes.data() + i * stride;
            if (shader) {
                QuadVertex q;
                std::memcpy(&q, at, sizeof q);
                x = q.x, y = q.y, z = q.z, u = q.u, v = q.v, colour = q.colour;
            } else {
                ColourVertex c;
                std::memcpy(&c, at, sizeof c);
                x = c.x, y = c.y, z = c.z, colour = c.colour;
            }
            const float* line = ends[i / 2];
            EXPECT_EQ(x, line[(i % 2) * 2] + offset) << what << " vertex " << i;
            EXPECT_EQ(y, line[(i % 2) * 2 + 1] + offset) << what << " vertex " << i;
            EXPECT_EQ(z, 7.0f) << what;
            EXPECT_EQ(colour, 0x7F336699u) << what;
            EXPECT_EQ(u, 0.0f) << what;
            EXPECT_EQ(v, 0.0f) << what;
        }
    }
}

// Prefetching a skeleton sprite makes the texture of each of its atlas pages resident, flushing
// releases them; a page without a texture is reported. The single forms keep their result -1, the
// multi forms end with 0; a skeleton sprite without skeleton data is reported as such.
TEST_F(SkeletonTest, PrefetchAndFlushActOnTheAtlasPagesTextures) {
    const uint32_t pixels[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const int first = Texture_CreateFromPixels(2, 2, pixels, sizeof pixels);
    const int second = Texture_CreateFromPixels(2, 2, pixels, sizeof pixels);
    auto owned = std::make_unique<FakeModel>();
    // The page without a texture sits between the two good ones, so the last page shows that the
    // work goes on after the report.
    owned->pages = {first, -1, second};
    AddSkeletonSprite(std::move(owned));
    Resource_RegisterFunctions();
    GRTexture* textures[2] = {Texture_GetGRTexture(first), Texture_GetGRTexture(second)};
    ASSERT_NE(textures[0], nullptr);
    ASSERT_NE(textures[1], nullptr);
    VertexBatch_Flush();
    ASSERT_FALSE(textures[0]->resident);
    ASSERT_FALSE(textures[1]->resident);
    // The rows depend on their order: each flush releases what the prefetch before it made
    // resident.
    const struct {
        const char* builtin;
        double result;
        bool resident;
    } rows[] = {
        {"sprite_prefetch", -1, true},
        {"sprite_flush", -1, false},
        {"sprite_prefetch_multi", 0, true},
        {"sprite_flush_multi", 0, false},
    };
    for (const auto& row : rows) {
        CapturingConsole debug;
        const bool multi = std::strstr(row.builtin, "_multi") != nullptr;
        // Kept in a variable because the array argument is built from a pointer to it.
        const Owned zero = valuetext::Real(0);
        Owned r = multi ? builtincall::CallArgs(row.builtin, {valuetext::Array({&zero})})
                        : builtincall::CallArgs(row.builtin, {0});
        ASSERT_EQ(r.v.Kind(), VALUE_REAL) << row.builtin;
        EXPECT_EQ(r.v.real, row.result) << row.builtin;
        EXPECT_EQ(textures[0]->resident, row.resident) << row.builtin;
        EXPECT_EQ(textures[1]->resident, row.resident) << row.builtin;
        EXPECT_EQ(debug.Pieces(), (std::vector<std::string>{std::string(row.builtin) +
                                                             ": spine sprite atlas texture not valid (sprite id 0)\n"}))
            << row.builtin;
    }
    // The sprite stays a skeleton sprite but has no data any more, which leads to the second
    // message.
    Skeleton_AttachToSprite(Sprite_Data(0), nullptr);
    CapturingConsole debug;
    EXPECT_EQ(builtincall::CallArgs("sprite_prefetch", {0}).v.real, -1);
    EXPECT_EQ(debug.Pieces(), (std::vector<std::string>{"sprite_prefetch: spine sprite does not have skeleton (sprite id 0)\n"}));
}

TEST_F(SkeletonTest, SlotsUnderAPointAreListedTopmostFirst) {
    auto owned = std::make_unique<FakeModel>();
    FakeSlot back = Slot("back", "back"), front = Slot("front", "front"), far = Slot("far", "far"),
        box = Slot("box", "box");
    back.xy = Square(0, 0, 10);
    front.xy = Square(5, 5, 10);
    far.xy = Square(40, 40, 4);
    box.type = SkeletonAttachmentType::kBoundingBox;
    // A bounding polygon counts with the other winding (every edge positive).
    box.xy = {0, 0, 0, 20, 20, 20, 20, 0};
    // The order here is the draw order, so box lies on top. At (7, 7) the point is in box, front
    // and back, listed from the top down; at (41, 41) only far, which runs from 40 to 44, is under
    // it.
    owned->slots = {back, front, far, box};
    AddSkeletonSprite(std::move(owned));
    CInstance* self = NewInstance(0);
    const int32_t list = DsList_CreateIndex();
    struct Case {
        double x, y;
        std::vector<std::string> names;
    } cases[] = {
        {7, 7, {"box", "front", "back"}},
        {2, 2, {"box", "back"}},
        {12, 12, {"box", "front"}},
        {41, 41, {"far"}},
        {30, 30, {}},
    };
    for (const Case& c : cases) {
        Owned r = On(self, "skeleton_find_slot", {c.x, c.y, list});
        EXPECT_NE(r.v.Kind(), VALUE_ARRAY) << "no array is promised";
        CDS_List* names = DsList_Get(list);
        std::vector<std::string> got;
        for (int32_t i = 0; i < names->count; ++i) got.push_back(RValue_GetCString(&names->items[i]));
        // The same list serves each row, so the comparison also shows that the builtin clears it
        // before filling it.
        EXPECT_EQ(got, c.names) << c.x << "," << c.y;
    }
}

} // namespace
