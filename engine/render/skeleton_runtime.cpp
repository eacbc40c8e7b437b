// The program's skeleton runtime: the interface of skeleton_runtime.h on the library of
// engine/skeleton. A model keeps the atlas (with one texture per page), the skeleton data and the
// setup values the bone built-ins may change; a rig keeps one posed skeleton with its animation state,
// bounds, clipper and the region attachments made at run time.
#include "engine/render/skeleton_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/texture_pages.h"
#include "engine/skeleton/skeleton_atlas.h"
#include "engine/skeleton/skeleton_bounds.h"
#include "engine/skeleton/skeleton_clipper.h"
#include "engine/skeleton/skeleton_json.h"
#include "engine/skeleton/skeleton_pose.h"
#include "engine/skeleton/skeleton_state.h"
#include "engine/storage/save_area.h"

namespace {

// Turns a skeleton JSON text and an atlas text into a shared model, then lets rigs pose, draw and
// hit-test it. Load fills the atlas, gives its pages textures, reads the skeleton data against it
// and copies every bone's setup values; NewRig builds a rig on that model. A frame runs Advance,
// Apply, UpdateWorldTransform and UpdateBounds, after which geometry, bone transforms and bounds
// can be read. Setup values are shared by the model's rigs and reach the bone data at the next
// SyncSetup, while local bone values belong to one rig and are written back before its next pose
// step.
class LibraryModel;

// Maps the library's type tag to the interface's, with an empty slot (null) and unlisted types
// both becoming kOther.
SkeletonAttachmentType TypeOf(const skel::Attachment* a) {
    if (!a) return SkeletonAttachmentType::kOther;
    switch (a->type) {
    case skel::AttachmentType::kRegion: return SkeletonAttachmentType::kRegion;
    case skel::AttachmentType::kMesh: return SkeletonAttachmentType::kMesh;
    case skel::AttachmentType::kBoundingBox: return SkeletonAttachmentType::kBoundingBox;
    case skel::AttachmentType::kClipping: return SkeletonAttachmentType::kClipping;
    default: return SkeletonAttachmentType::kOther;
    }
}

// Shared by the rigs made from it, which hold a plain reference to it and pointers into its data,
// so it must outlive them. Load fills the members directly.
class LibraryModel final : public SkeletonModel {
public:
    // Drops the skeleton data first, then frees one texture per page. Pages whose image was
    // missing or failed hold a negative id and are skipped. Textures passed to a rig's
    // AddRegionAttachment are not in this list and stay with the caller.
    ~LibraryModel() override {
        data.reset();
        for (int32_t texture : textures)
            if (texture >= 0) Texture_Free(texture);
    }

    std::unique_ptr<SkeletonRig> NewRig() override;
    std::vector<std::string> Animations() const override {
        std::vector<std::string> out;
        for (const skel::Animation& a : data->animations) out.push_back(a.name);
        return out;
    }
    std::vector<std::string> Skins() const override {
        std::vector<std::string> out;
        for (const auto& s : data->skins) out.push_back(s->name);
        return out;
    }
    std::vector<std::string> Bones() const override {
        std::vector<std::string> out;
        for (const skel::BoneData& b : data->bones) out.push_back(b.name);
        return out;
    }
    std::vector<SlotInfo> Slots() const override {
        std::vector<SlotInfo> out;
        for (const skel::SlotData& s : data->slots)
            out.push_back({s.name, data->bones[static_cast<size_t>(s.bone)].name, s.hasAttachment ? s.attachment : ""});
        return out;
    }
    // The pointer is into the skeleton data and lasts no longer than the model.
    const char* DefaultSkin() const override { return data->defaultSkin ? data->defaultSkin->name.c_str() : nullptr; }
    // An unknown or null name gives -1 rather than 0, so that an animation of zero length can be
    // told from a missing one.
    float AnimationDuration(const char* name) const override {
        const skel::Animation* a = name ? data->FindAnimation(name) : nullptr;
        return a ? a->duration : -1.0f;
    }
    // Both outputs are reset before the lookup, so they hold no old values even when the result is
    // false. With keys "step" at 0.2, "hit" at 0.5 and "step" at 0.9, asking for "step" gives 0.2
    // and 0.9. A null event name still reports whether there is a timeline, but collects no times.
    bool EventTimes(const char* animation, const char* event, bool* hasTimeline,
                    std::vector<float>* times) const override {
        *hasTimeline = false;
        times->clear();
        const skel::Animation* a = animation ? data->FindAnimation(animation) : nullptr;
        if (!a) return false;
        for (const skel::Timeline& t : a->timelines) {
            if (t.kind != skel::TimelineKind::kEvent) continue;
            *hasTimeline = true;
            for (const skel::Event& e : t.events)
                if (event && e.data->name == event) times->push_back(e.time);
            // The search ends at the first event timeline even if it had no matching key; later
            // ones are not looked at.
            break;
        }
        return true;
    }
    std::vector<int32_t> PageTextures() const override {
        std::vector<int32_t> out;
        for (const skel::AtlasPage& p : atlas.Pages()) out.push_back(p.texture);
        return out;
    }

    // Copies the setup values the bone built-ins may have changed into the skeleton data.
    void SyncSetup() {
        for (size_t i = 0; i < setup.size(); ++i) {
            skel::BoneData& b = data->bones[i];
            const SkeletonBoneValues& v = setup[i];
            b.length = v.length, b.x = v.x, b.y = v.y, b.rotation = v.rotation, b.scaleX = v.scaleX, b.scaleY = v.scaleY;
        }
    }

    skel::Atlas atlas; // before the data, which points into it
    std::unique_ptr<skel::SkeletonData> data;
    // One entry per bone in bone order. Callers write here through BoneSetup and SyncSetup carries
    // it over, so a value written straight into the bone data would be overwritten.
    std::vector<SkeletonBoneValues> setup;
    // One id per atlas page in page order, -1 for a page without a texture; owned by the model.
    std::vector<int32_t> textures;
};

// Bone indices are the same in the model's data, its setup values, the skeleton and local_, so one
// index from FindBone serves everywhere. Names handed out as pointers live in the model or in
// created_, not in the caller's hands.
class LibraryRig final : public SkeletonRig {
public:
    // The comma expression in the initialiser syncs the setup values before the skeleton is built,
    // so that the new pose starts from changes made earlier through BoneSetup. The placement takes
    // the root's setup scale and rotation, because UpdateWorldTransform writes the placement over
    // the root bone; with the defaults of 1, 1 and 0 the root's own setup values would be lost.
    // The data must have at least one bone.
    explicit LibraryRig(LibraryModel& model)
        : model_(model), skeleton_((model.SyncSetup(), *model.data)), stateData_(*model.data), state_(stateData_) {
        // Has to be set before the first world transform below, which already works in screen
        // coordinates.
        skeleton_.yDown = true;
        local_.resize(skeleton_.bones.size());
        handed_.assign(skeleton_.bones.size(), 0);
        const skel::BoneData& root = model.data->bones[0];
        placement_.rootScaleX = root.scaleX;
        placement_.rootScaleY = root.scaleY;
        placement_.rootRotation = root.rotation;
        // Posed and bounded in the setup pose from the start, so that an instance tested for
        // collisions before it is first drawn already has its bounding polygons.
        UpdateWorldTransform();
        UpdateBounds();
    }

    // ---- animation state ----------------------------------------------------------------------------
    int32_t TrackCount() const override { return state_.TrackCount(); }
    bool SetAnimation(int32_t track, const char* name, float* mixDuration) override {
        const skel::Animation* a = name ? model_.data->FindAnimation(name) : nullptr;
        // Refusals come before the state is touched, and leave mixDuration unwritten. Track
        // numbers 0 to 1024 pass; 1025 is refused.
        if (!a || track < 0 || track > kMaxTracks) return false;
        skel::TrackEntry* e = state_.SetAnimation(track, a, true);
        if (mixDuration) *mixDuration = e ? e->mixDuration : 0;
        return e != nullptr;
    }
    void ClearTrack(int32_t track) override { state_.ClearTrack(track); }
    const char* TrackAnimation(int32_t track) const override {
        const skel::TrackEntry* e = state_.Current(track);
        return e && e->animation ? e->animation->name.c_str() : nullptr;
    }
    float TrackTime(int32_t track) const override {
        const skel::TrackEntry* e = state_.Current(track);
        return e ? e->trackTime : 0;
    }
    void SetTrackTime(int32_t track, float seconds) override {
        skel::TrackEntry* e = state_.Current(track);
        if (!e) return;
        // A time set from outside is a jump: the keys passed over do not fire.
        e->trackTime = seconds;
        e->eventTime = seconds;
    }
    // Mix times are kept per rig, in its own state data, so setting one does not affect other rigs
    // of the model. A null or unknown name is passed on as a null animation.
    void SetMix(const char* from, const char* to, float seconds) override {
        stateData_.SetMix(from ? model_.data->FindAnimation(from) : nullptr, to ? model_.data->FindAnimation(to) : nullptr,
                          seconds);
    }
    std::vector<std::tuple<std::string, std::string, float>> Mixes() const override { return stateData_.Mixes(); }
    // Moves the track times on and remembers the sink; the calls to it come from Apply. The
    // context must therefore stay valid until the next Apply, and a second Advance before it
    // replaces the sink for events still waiting.
    void Advance(float seconds, SkeletonEventSink sink, void* context) override {
        sink_ = sink;
        context_ = context;
        state_.Update(seconds);
    }
    void Apply() override {
        // Pending bone writes go in before the animation, so the animation has the last word on
        // the values it sets. Pushed afterwards, an old copy would overwrite the pose just
        // applied.
        PushHanded();
        model_.SyncSetup();
        state_.Apply(skeleton_);
        // Taking the events empties the queue whether or not there is a sink, so without one they
        // are dropped rather than kept for later. Other state events, which are not key events,
        // are skipped.
        for (const skel::StateEvent& e : state_.TakeEvents()) {
            if (e.type != skel::StateEventType::kEvent || !e.event || !sink_) continue;
            const skel::Event& k = *e.event;
            SkeletonEventKey key;
            key.name = k.data->name.c_str();
            key.track = e.track;
            key.intValue = k.intValue;
            key.floatValue = k.floatValue;
            // These pointers lead into the model's event data, and a null tells a key with no
            // string from one whose string is empty.
            key.stringValue = k.hasString ? k.stringValue.c_str() : nullptr;
            key.dataStringValue = k.data->hasString ? k.data->stringValue.c_str() : nullptr;
            sink_(context_, key);
        }
    }

    // ---- skeleton -----------------------------------------------------------------------------------
    SkeletonPlacement& Placement() override { return placement_; }
    // Reads the editable setup values, so a change made through BoneSetup shows here before it is
    // synced.
    void RootSetupScale(float* x, float* y) const override {
        *x = model_.setup[0].scaleX;
        *y = model_.setup[0].scaleY;
    }
    // Turns local values into world ones; BoneWorld, slot geometry and bounds show a new pose only
    // after this has run. The order matters for the root bone: its pending local values are pushed
    // first, then the placement replaces scale and rotation. With BoneLocal(0).rotation set to 30
    // and rootRotation at 0, the root ends at 0, while an x or y written the same way stays.
    void UpdateWorldTransform() override {
        PushHanded();
        model_.SyncSetup();
        skeleton_.x = placement_.x;
        skeleton_.y = placement_.y;
        skeleton_.scaleX = placement_.scaleX;
        skeleton_.scaleY = placement_.scaleY;
        skel::Bone& root = skeleton_.bones[0];
        root.scaleX = placement_.rootScaleX;
        root.scaleY = placement_.rootScaleY;
        root.rotation = placement_.rootRotation;
        skeleton_.UpdateWorldTransform();
    }
    // Takes the polygons from the skeleton as it is now posed, so it belongs after
    // UpdateWorldTransform. The bounds queries below answer from this snapshot and do not follow
    // later pose changes by themselves.
    void UpdateBounds() override { bounds_.Update(skeleton_); }
    const char* SkinName() const override {
        const skel::Skin* s = skeleton_.CurrentSkin();
        return s ? s->name.c_str() : nullptr;
    }
    bool SetSkin(const char* name) override {
        const skel::Skin* s = name ? model_.data->FindSkin(name) : nullptr;
        if (!s) return false;
        skeleton_.SetSkin(s);
        return true;
    }
    void ResetSlots() override { skeleton_.SetSlotsToSetupPose(); }

    // ---- bones --------------------------------------------------------------------------------------
    int32_t FindBone(const char* name) const override { return name ? model_.data->FindBone(name) : -1; }
    const char* BoneParent(int32_t bone) const override {
        const int32_t p = model_.data->bones[static_cast<size_t>(bone)].parent;
        return p < 0 ? nullptr : model_.data->bones[static_cast<size_t>(p)].name.c_str();
    }
    // The caller writes straight into the shared setup values; the effect comes at the next sync,
    // made by whichever rig is used first.
    SkeletonBoneValues& BoneSetup(int32_t bone) override { return model_.setup[static_cast<size_t>(bone)]; }
    SkeletonBoneValues& BoneLocal(int32_t bone) override {
        // Handed out as a copy; what the caller writes goes back before the skeleton is next used.
        const size_t i = static_cast<size_t>(bone);
        // A write still waiting from an earlier call is saved first, or the refill below would
        // erase it. If the caller set x to 5 and asks again, 5 goes into the bone and is read back
        // as 5.
        if (handed_[i]) Push(i);
        const skel::Bone& b = skeleton_.bones[i];
        // The length comes from the bone data, as a posed bone has none of its own here; Push does
        // not write it back. local_ keeps its size after construction, so the reference itself
        // stays valid.
        local_[i] = {b.data->length, b.x, b.y, b.rotation, b.scaleX, b.scaleY};
        // Marks the copy for one write-back. After the next Apply or UpdateWorldTransform the mark
        // is gone, so a caller that kept the reference must call BoneLocal again for further
        // writes to count.
        handed_[i] = 1;
        return local_[i];
    }
    // Gives the result of the last UpdateWorldTransform; local values written since then are not
    // in it yet.
    SkeletonBoneWorld BoneWorld(int32_t bone) const override {
        const skel::Bone& b = skeleton_.bones[static_cast<size_t>(bone)];
        return {b.worldX, b.worldY, b.a, b.b, b.c, b.d, b.arotation};
    }

    // ---- slots --------------------------------------------------------------------------------------
    int32_t SlotCount() const override { return static_cast<int32_t>(skeleton_.slots.size()); }
    int32_t FindSlot(const char* name) const override { return name ? model_.data->FindSlot(name) : -1; }
    const char* SlotName(int32_t slot) const override { return Slot(slot).data->name.c_str(); }
    const char* SlotBoneName(int32_t slot) const override {
        return model_.data->bones[static_cast<size_t>(Slot(slot).bone)].name.c_str();
    }
    // Unlike BoneLocal this is the slot's own colour, so a write takes effect at once and needs no
    // push.
    SkeletonColour& SlotColour(int32_t slot) override { return skeleton_.slots[static_cast<size_t>(slot)].colour; }
    bool SlotDarkColour(int32_t slot, SkeletonColour* out) const override {
        const skel::Slot& s = Slot(slot);
        if (!s.data->hasDark) return false;
        *out = s.dark;
        return true;
    }
    int32_t SlotBlendMode(int32_t slot) const override { return static_cast<int32_t>(Slot(slot).data->blend); }
    std::vector<int32_t> DrawOrder() const override { return skeleton_.drawOrder; }
    const char* SlotAttachment(int32_t slot) const override {
        const skel::Attachment* a = Slot(slot).attachment;
        return a ? a->name.c_str() : nullptr;
    }
    SkeletonAttachmentType SlotAttachmentType(int32_t slot) const override { return TypeOf(Slot(slot).attachment); }
    // The casts rest on the type tag checked just before them. An empty slot gets the default
    // colour, like the types that carry none.
    SkeletonColour SlotAttachmentColour(int32_t slot) const override {
        const skel::Attachment* a = Slot(slot).attachment;
        if (a && a->type == skel::AttachmentType::kRegion) return static_cast<const skel::RegionAttachment*>(a)->colour;
        if (a && a->type == skel::AttachmentType::kMesh) return static_cast<const skel::MeshAttachment*>(a)->colour;
        return {};
    }
    bool SlotGeometry(int32_t slot, SkeletonGeometry* out) const override;
    bool SetSlotAttachmentFromSkins(int32_t slot, const char* name) override {
        if (!name) {
            skeleton_.SetAttachment(slot, nullptr);
            return true;
        }
        const skel::Skin* current = skeleton_.CurrentSkin();
        const skel::Attachment* a = current ? current->Get(slot, name) : nullptr;
        // The loop runs only while nothing is found, so the first skin in model order that has the
        // name wins. The current skin comes up again here, which changes nothing as it has already
        // failed.
        for (size_t i = 0; !a && i < model_.data->skins.size(); ++i) a = model_.data->skins[i]->Get(slot, name);
        if (!a) return false;
        skeleton_.SetAttachment(slot, a);
        return true;
    }
    bool SkinsHaveAttachment(int32_t slot, const char* name) const override {
        for (const auto& s : model_.data->skins)
            if (name && s->Get(slot, name)) return true;
        return false;
    }
    // Builds a region with a one-region atlas of its own, so that SlotGeometry can treat it like
    // one from the model. The handle is its index in created_: the first is 0, the next 1. Entries
    // are not removed while the rig lives, so handles stay valid. A null name becomes an empty
    // one.
    int32_t AddRegionAttachment(const char* name, int32_t texture, float width, float height, float u, float v,
                                float u2, float v2, float x, float y, float xscale, float yscale, float rotation,
                                const SkeletonColour& colour) override {
        Created c;
        c.atlas = std::make_unique<skel::Atlas>(skel::Atlas::Single(name ? name : "", texture, width, height, u, v, u2, v2));
        c.region = std::make_unique<skel::RegionAttachment>();
        skel::RegionAttachment& r = *c.region;
        r.type = skel::AttachmentType::kRegion;
        r.name = r.path = name ? name : "";
        r.width = width, r.height = height, r.x = x, r.y = y, r.scaleX = xscale, r.scaleY = yscale;
        r.rotation = rotation;
        // Each channel is held to 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0.
        r.colour = SkeletonColour{std::clamp(colour.r, 0.0f, 1.0f), std::clamp(colour.g, 0.0f, 1.0f),
                                  std::clamp(colour.b, 0.0f, 1.0f), std::clamp(colour.a, 0.0f, 1.0f)};
        r.atlas = c.atlas.get();
        // Points into the atlas that c owns on the heap, so moving c into created_ below leaves
        // the pointer good.
        r.sequence.regions.push_back(&c.atlas->Regions()[0]);
        // Comes last because the frames are worked out from the size, offset, scale, rotation and
        // region set above; changing one of those later would need another call.
        r.UpdateFrames();
        created_.push_back(std::move(c));
        return static_cast<int32_t>(created_.size() - 1);
    }
    void SetSlotCreatedAttachment(int32_t slot, int32_t handle) override {
        // A bad slot or handle is ignored and the slot keeps what it shows; a handle counts only
        // for the rig that returned it.
        if (slot < 0 || slot >= SlotCount() || handle < 0 || static_cast<size_t>(handle) >= created_.size()) return;
        skeleton_.SetAttachment(slot, created_[static_cast<size_t>(handle)].region.get());
    }

    // ---- clipping -----------------------------------------------------------------------------------
    bool ClipStart(int32_t slot) override {
        const skel::Attachment* a = Slot(slot).attachment;
        if (!a || a->type != skel::AttachmentType::kClipping) return false;
        clipper_.ClipStart(skeleton_, slot, *static_cast<const skel::ClippingAttachment*>(a));
        return true;
    }
    void ClipEnd(int32_t slot) override { clipper_.ClipEnd(slot); }
    void ClipEndAll() override { clipper_.ClipEnd(); }
    bool Clipping() const override { return clipper_.IsClipping(); }
    void ClipGeometry(SkeletonGeometry* g) override {
        if (!clipper_.IsClipping()) return;
        // Counts whole vertices present in both arrays: 8 position and 8 texture floats make 4.
        // The smaller array decides, so neither is read past its end.
        const size_t vertices = std::min(g->xy.size(), g->uv.size()) / 2;
        clipper_.ClipTriangles(g->xy.data(), g->uv.data(), vertices, g->triangles.data(), g->triangles.size());
        // Copied, not moved, so the clipper keeps its buffers for the next slot. All three must be
        // replaced together, since the new triangles index the new vertices. The texture id stays
        // as it was.
        g->xy = clipper_.clippedXY;
        g->uv = clipper_.clippedUV;
        g->triangles = clipper_.clippedTriangles;
    }

    // ---- bounds -------------------------------------------------------------------------------------
    int32_t BoundsCount() const override { return static_cast<int32_t>(bounds_.Count()); }
    bool BoundsPolygon(int32_t index, std::string* name, std::vector<float>* xy) const override {
        if (index < 0 || static_cast<size_t>(index) >= bounds_.Count()) return false;
        *name = bounds_.Attachment(static_cast<size_t>(index))->name;
        *xy = bounds_.Polygon(static_cast<size_t>(index));
        return true;
    }
    bool BoundsBox(float* minX, float* minY, float* maxX, float* maxY) const override {
        // With no polygons there is no box, and the outputs are left unwritten.
        if (bounds_.Count() == 0) return false;
        *minX = bounds_.minX, *minY = bounds_.minY, *maxX = bounds_.maxX, *maxY = bounds_.maxY;
        return true;
    }
    // The library answers with the index of the polygon hit, negative for none, so index 0 is a
    // hit as well.
    bool PointInBounds(float x, float y) const override { return bounds_.ContainsPoint(x, y) >= 0; }
    bool SegmentInBounds(float x1, float y1, float x2, float y2) const override {
        return bounds_.IntersectsSegment(x1, y1, x2, y2) >= 0;
    }

private:
    // Tracks are numbered by scripts; a number this high is no real use and would only cost memory.
    static constexpr int32_t kMaxTracks = 1024;

    const skel::Slot& Slot(int32_t slot) const { return skeleton_.slots[static_cast<size_t>(slot)]; }
    // Writes one handed-out copy back into the bone and clears its mark, so the same copy is not
    // written again over a later pose.
    void Push(size_t i) {
        skel::Bone& b = skeleton_.bones[i];
        const SkeletonBoneValues& v = local_[i];
        b.x = v.x, b.y = v.y, b.rotation = v.rotation, b.scaleX = v.scaleX, b.scaleY = v.scaleY;
        handed_[i] = 0;
    }
    void PushHanded() {
        for (size_t i = 0; i < handed_.size(); ++i)
            if (handed_[i]) Push(i);
    }

    // The region points into the atlas. Declared second, it is destroyed first, so the atlas
    // outlives what refers to it.
    struct Created {
        std::unique_ptr<skel::Atlas> atlas;
        std::unique_ptr<skel::RegionAttachment> region;
    };

    LibraryModel& model_;
    skel::Skeleton skeleton_;
    // Declared before state_, which is constructed on it; members are built in declaration order,
    // so the two must not be swapped.
    skel::AnimationStateData stateData_;
    skel::AnimationState state_;
    skel::SkeletonBounds bounds_;
    skel::SkeletonClipper clipper_;
    SkeletonPlacement placement_;
    // Copies lent out by BoneLocal; an entry means something only while its mark in handed_ is
    // set.
    std::vector<SkeletonBoneValues> local_;
    std::vector<uint8_t> handed_;
    // Slots hold raw pointers to these regions. The vector may move its entries as it grows, but
    // each region stays at its heap address, so the slots' pointers stay good.
    std::vector<Created> created_;
    SkeletonEventSink sink_ = nullptr;
    void* context_ = nullptr;
};

// Gives -1, the interface's "no texture", for a missing atlas or region and for a page index
// outside the atlas.
int32_t PageTexture(const skel::Atlas* atlas, const skel::AtlasRegion* region) {
    if (!atlas || !region || region->page < 0 || static_cast<size_t>(region->page) >= atlas->Pages().size()) return -1;
    return atlas->Pages()[static_cast<size_t>(region->page)].texture;
}

// Fills the output from the slot's attachment in its current pose and sequence frame. An empty
// slot or an unlisted type returns false with the output untouched, so callers must check the
// result before using a reused buffer.
bool LibraryRig::SlotGeometry(int32_t slot, SkeletonGeometry* out) const {
    const skel::Slot& s = Slot(slot);
    const skel::Attachment* a = s.attachment;
    if (!a) return false;
    switch (a->type) {
    case skel::AttachmentType::kRegion: {
        const auto& r = *static_cast<const skel::RegionAttachment*>(a);
        out->xy.resize(8);
        skeleton_.ComputeRegionVertices(s, r, out->xy.data());
        const skel::RegionAttachment::Frame& f = r.FrameAt(s.sequenceIndex);
        out->uv.assign(f.uvs, f.uvs + 8);
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        out->triangles = {0, 1, 2, 2, 3, 0};
        out->texture = PageTexture(r.atlas, r.sequence.RegionAt(s.sequenceIndex));
        return true;
    }
    case skel::AttachmentType::kMesh: {
        const auto& m = *static_cast<const skel::MeshAttachment*>(a);
        // The length counts floats, not vertices: a mesh of 6 vertices needs 12.
        out->xy.resize(static_cast<size_t>(m.worldVerticesLength));
        skeleton_.ComputeWorldVertices(s, m, 0, out->xy.size(), out->xy.data());
        out->uv = m.UVsAt(s.sequenceIndex);
        out->triangles = m.triangles;
        out->texture = PageTexture(m.atlas, m.sequence.RegionAt(s.sequenceIndex));
        return true;
    }
    case skel::AttachmentType::kBoundingBox:
    case skel::AttachmentType::kClipping: {
        const auto& v = *static_cast<const skel::VertexAttachment*>(a);
        out->xy.resize(static_cast<size_t>(v.worldVerticesLength));
        skeleton_.ComputeWorldVertices(s, v, 0, out->xy.size(), out->xy.data());
        // A polygon has no texture coordinates or triangles; clearing them removes what an earlier
        // slot left in a reused output. The texture id is not written here.
        out->uv.clear();
        out->triangles.clear();
        return true;
    }
    default: return false;
    }
}

std::unique_ptr<SkeletonRig> LibraryModel::NewRig() { return std::make_unique<LibraryRig>(*this); }

// Lets unique_ptr give file blocks back to the memory manager rather than to delete, on every way
// out of PageFromFile.
struct FreeBlock {
    void operator()(uint8_t* block) const { MemoryManager_Free(block); }
};

// A page image file beside the atlas (save area first, then the program folder), as a texture; -1
// when it is missing or does not decode.
int32_t PageFromFile(const std::string& path, int32_t* width, int32_t* height) {
    int32_t size = 0;
    std::unique_ptr<uint8_t, FreeBlock> block;
    // The choice rests on existence alone: a save file that is there but reads as empty gives -1,
    // and the program folder is not tried.
    if (LoadSave_SaveFileExists(path.c_str())) block.reset(LoadSave_ReadSaveFile(path.c_str(), &size));
    else if (LoadSave_BundleFileExists(path.c_str())) block.reset(LoadSave_ReadBundleFile(path.c_str(), &size));
    if (!block || size <= 0) return -1;
    int32_t w = 0, h = 0;
    const uint8_t* pixels = Texture_DecodePNG(block.get(), static_cast<size_t>(size), &w, &h, false);
    int32_t texture = -1;
    if (pixels && w > 0 && h > 0) {
        // Four bytes per pixel, multiplied as size_t to avoid overflowing int32_t: 64 by 32 gives
        // 8192. The size is reported even if making the texture fails.
        texture = Texture_CreateFromPixels(w, h, pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        *width = w, *height = h;
    }
    // Called after the texture is made from the decoded pixels, and also when decoding failed.
    PNGReader_Free();
    return texture;
}

class LibraryRuntime final : public SkeletonRuntime {
public:
    std::unique_ptr<SkeletonModel> Load(const char* json, size_t jsonLength, const char* atlasText, size_t atlasLength,
                                        const char* folder, const std::vector<SkeletonPageImage>& pages,
                                        std::string* error, SkeletonAtlasFirsts* firsts) override {
        // Created on the heap at once, so the atlas keeps its address when the model is returned;
        // the skeleton data points into it.
        auto model = std::make_unique<LibraryModel>();
        std::string reason;
        // A null atlas text is read as an empty one, with its length forced to 0. On failure
        // firsts has not been written yet.
        if (!model->atlas.Read(atlasText ? atlasText : "", atlasText ? atlasLength : 0, &reason)) {
            if (error) *error = reason;
            return nullptr;
        }
        for (size_t i = 0; i < model->atlas.Pages().size(); ++i) {
            int32_t texture = -1, width = 0, height = 0;
            if (!pages.empty()) {
                // Surplus atlas pages reuse the last image.
                const SkeletonPageImage& image = pages[std::min(i, pages.size() - 1)];
                if (image.data && image.length > 0)
                    texture = Texture_CreateFromPixels(0, 0, image.data, image.length);
                // Capped before the conversion, so that a huge unsigned size does not turn
                // negative: 0xFFFFFFFF becomes 2147483647.
                width = static_cast<int32_t>(std::min<uint32_t>(image.width, 0x7FFFFFFF));
                height = static_cast<int32_t>(std::min<uint32_t>(image.height, 0x7FFFFFFF));
            } else {
                texture = PageFromFile(std::string(folder ? folder : "") + model->atlas.Pages()[i].name, &width, &height);
            }
            // Recorded even when it is -1, to keep the list in step with the pages.
            model->textures.push_back(texture);
            model->atlas.SetPageTexture(i, texture);
            // Without a usable image size the page keeps the size read from the atlas text. This
            // comes before firsts is filled and the skeleton data is read, so both see the final
            // size.
            if (width > 0 && height > 0) model->atlas.SetPageSize(i, width, height);
        }
        if (firsts) {
            *firsts = SkeletonAtlasFirsts();
            firsts->read = true;
            if (!model->atlas.Regions().empty()) {
                const skel::AtlasRegion& r = model->atlas.Regions().front();
                firsts->hasRegion = true;
                firsts->regionName = r.name;
                firsts->regionX = r.x, firsts->regionY = r.y;
            }
            if (!model->atlas.Pages().empty()) {
                const skel::AtlasPage& p = model->atlas.Pages().front();
                firsts->hasPage = true;
                firsts->pageName = p.name;
                firsts->pageWidth = p.width, firsts->pageHeight = p.height;
            }
        }
        // The atlas must be complete by now, as the attachments refer to its regions from here on.
        model->data = skel::SkeletonJson_Read(json, json ? jsonLength : 0, model->atlas, &reason);
        if (!model->data) {
            if (error) *error = reason;
            return nullptr; // the model's destructor frees the page textures
        }
        // Starts the editable values equal to the data, so the first SyncSetup changes nothing.
        for (const skel::BoneData& b : model->data->bones)
            model->setup.push_back({b.length, b.x, b.y, b.rotation, b.scaleX, b.scaleY});
        return model;
    }
};

LibraryRuntime s_library;
// The installed runtime is not owned: one passed to SkeletonRuntime_Set must stay alive until it
// is replaced.
SkeletonRuntime* s_runtime = &s_library;

} // namespace

SkeletonRuntime& SkeletonRuntime_Get() { return *s_runtime; }
void SkeletonRuntime_Set(SkeletonRuntime* runtime) { s_runtime = runtime ? runtime : &s_library; }
