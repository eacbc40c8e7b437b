/*
 * Loads skeletal animation data for sprites, keeps one posed state per instance, and collides and
 * draws instances through it. Data comes from a packed payload or a pair of files and is owned per
 * sprite; an instance's state is made on first need and dropped when its sprite's data changes.
 * Collision tests and sprite drawing first call UpdatePose, which moves the rig to a frame and
 * placement, and then read bounds or geometry from that pose. During posing and drawing s_owner
 * names the instance that events run on, so code that changes it puts the former value back. Hooks
 * registered at static initialisation connect this to the instance code.
 */
#include "engine/render/skeleton.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/code/game_header.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/number_conversion.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/shaders.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/storage/save_area.h"
#include "engine/world/async_event.h"
#include "engine/world/events.h"
#include "engine/world/instance_commands.h"
#include "engine/world/room.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

// The instance that animation keys are reported to. Null means keys are dropped, and nested posing
// restores the former value on the way out.
CInstance* s_owner = nullptr;
// Skeleton data by sprite and states by instance (function statics: sprites may be made during static
// initialisation).
std::unordered_map<const CSprite*, std::unique_ptr<CSkeletonSprite>>& SpriteData() {
    // States hold a raw pointer to the data owned here, so an entry may go only after the states
    // built on it; Skeleton_AttachToSprite keeps that order.
    static std::unordered_map<const CSprite*, std::unique_ptr<CSkeletonSprite>> data;
    return data;
}
std::unordered_map<CInstance*, std::unique_ptr<CSkeletonInstance>>& InstanceStates() {
    // The instance's skeletonState field mirrors the pointer owned here. Lookups accept an entry
    // only when the two agree, so code that changes one must change the other.
    static std::unordered_map<CInstance*, std::unique_ptr<CSkeletonInstance>> states;
    return states;
}

// The event type and its two subtypes as given to Event_PerformOnInstance: 58 when UpdatePose runs
// with an owner, 59 for a key passed while the animation advances.
constexpr int32_t kSkeletonOtherEvent = 7;
constexpr int32_t kAnimationUpdate = 58;
constexpr int32_t kAnimationEvent = 59;

// Blend constants of the engine (bm_*).
constexpr uint32_t kBmOne = 2, kBmInvSrcColour = 4, kBmSrcAlpha = 5, kBmInvSrcAlpha = 6, kBmDestColour = 9;
// Colour and alpha have separate factor slots. Skeleton_DrawSkeleton writes the same factors to
// both, but saves and restores them one by one since they may have differed before.
constexpr int kRsSrcBlend = 6, kRsDestBlend = 7, kRsSrcBlendAlpha = 34, kRsDestBlendAlpha = 35;

bool Version2() { return GameHeader_IsVersionTwoMode(); }

// Speed in frames per second outside version two mode; 30 is used while no room is current.
double RoomOrDefaultSpeed() {
    const CRoom* room = Room_GetCurrent();
    return room ? static_cast<double>(room->speed) : 30.0;
}

// Frames per second of the integer rule (truncated) and the real rule.
double FpsInteger() { return Version2() ? std::trunc(GameSpeed_GetFPS()) : RoomOrDefaultSpeed(); }
// The two rules differ only in version two mode. At 59.94 frames per second a 2 second animation
// has 118 frames by the integer rule and 119.88 by this one, so results of the two must not be
// mixed.
double FpsReal() { return Version2() ? GameSpeed_GetFPS() : RoomOrDefaultSpeed(); }

// A NaN fails both comparisons and comes back unchanged.
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Tint black: the shader last seen (kNoShader: none), its "tw_SpineTintBlackColour" handle and the
// four values last sent.
constexpr int kNoShader = INT32_MIN;
// Remembers what the shader was last given, so that a run of slots with the same tint needs
// neither a batch flush nor another upload. The none value is negative and so cannot match a
// shader accepted for drawing, whose handle is at least 0.
struct TintBlackCache {
    int shader = kNoShader;
    int handle = -1;
    float sent[4] = {};
};
TintBlackCache s_tintBlack;

// Both may stay null: without a maker, key events run with the map index at -1, and without a
// destroyer the map is left to its maker.
SkeletonEventMapMaker s_eventMapMaker = nullptr;
SkeletonEventMapDestroyer s_eventMapDestroyer = nullptr;

} // namespace

// Undoes Skeleton_Scramble in place. The key depends on the position alone, not on the text, and
// steps as k * (k + 1) cut to 8 bits: a key of 3 would be followed by 12, 156 and, since 156 * 157
// is 24492, 172. The text must therefore be processed from its first byte and in one go.
void Skeleton_Descramble(uint8_t* text, size_t length) {
    uint8_t key = kSkeletonScrambleSeed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = static_cast<uint8_t>(text[i] - key);
        key = static_cast<uint8_t>(key * (key + 1));
    }
}

// Exact inverse of Skeleton_Descramble because both walk the same key sequence and work modulo
// 256: byte 250 plus key 12 wraps to 6, and 6 minus 12 wraps back to 250. A change to the key step
// has to be made in both.
void Skeleton_Scramble(uint8_t* text, size_t length) {
    uint8_t key = kSkeletonScrambleSeed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = static_cast<uint8_t>(text[i] + key);
        key = static_cast<uint8_t>(key * (key + 1));
    }
}

void Skeleton_SetEventMapHooks(SkeletonEventMapMaker maker, SkeletonEventMapDestroyer destroyer) {
    s_eventMapMaker = maker;
    s_eventMapDestroyer = destroyer;
}

// Called by the rig from within Advance, once for a key that is passed. The key's data is
// published through EventDataMapIndex just for the length of the event, so event code must copy
// what it wants to keep.
void Skeleton_OnEventKey(void*, const SkeletonEventKey& key) {
    // A pose made with no owner in force, such as a collision test outside drawing, advances
    // silently because of this test.
    if (!s_owner || !key.name) return;
    const int32_t map = s_eventMapMaker ? s_eventMapMaker(key) : -1;
    EventDataMapIndex = map;
    Event_PerformOnInstance(s_owner, s_owner, kSkeletonOtherEvent, kAnimationEvent);
    // Destroyed only after the event has returned, as the event reads the map through its index.
    if (map >= 0 && s_eventMapDestroyer) s_eventMapDestroyer(map);
    // Without this, later code would find the index of a map that is already gone.
    EventDataMapIndex = -1;
}

// ---- Load errors --------------------------------------------------------------------------------------

namespace {

int32_t g_spineErrorCount = 0;
// A function static, so that an error can be recorded during static initialisation before this
// file's own globals are built.
std::string& SpineLastError() {
    static std::string text;
    return text;
}

// Used for failed loads: the count goes up and the newest text replaces the former one.
void CountSpineError(const std::string& text) {
    ++g_spineErrorCount;
    SpineLastError() = text;
}

} // namespace

int32_t Spine_ErrorCount() { return g_spineErrorCount; }
// The pointer goes into the stored string, so it holds only until the next error, set or clear;
// copy the text to keep it.
const char* Spine_LastError() { return SpineLastError().c_str(); }
// Replaces the text without counting an error.
void Spine_SetLastError(const std::string& text) { SpineLastError() = text; }
void Spine_ClearErrors() {
    g_spineErrorCount = 0;
    SpineLastError().clear();
}

// ---- CSkeletonSprite ---------------------------------------------------------------------------------

bool CSkeletonSprite::LoadFromPayload(uint8_t* payload, size_t size, std::string* error) {
    // The old model goes first, so a failed load leaves the sprite without a model rather than
    // with the former one. The payload is little-endian: version, JSON length and atlas length,
    // then page fields that depend on the version, then the two texts and the page images.
    model.reset();
    size_t at = 0;
    auto u32 = [&](uint32_t* out) {
        // The second test matters because the subtraction is unsigned: with the cursor past the
        // end it would wrap to a huge number and pass the first test.
        if (size - at < 4 || at > size) return false;
        *out = static_cast<uint32_t>(payload[at]) | static_cast<uint32_t>(payload[at + 1]) << 8 |
               static_cast<uint32_t>(payload[at + 2]) << 16 | static_cast<uint32_t>(payload[at + 3]) << 24;
        // The cursor moves only after a full read, so a failed read leaves it in place.
        at += 4;
        return true;
    };
    // Records the error globally and for the caller, and returns false so that a check can end
    // with a single return.
    auto fail = [&](const char* text) {
        CountSpineError(text);
        if (error) *error = text;
        return false;
    };
    // The reads below are chained with ||, which fixes their order and stops at the first that
    // fails.
    uint32_t version = 0, jsonLength = 0, atlasLength = 0;
    if (!payload || !u32(&version) || !u32(&jsonLength) || !u32(&atlasLength))
        return fail("skeleton payload is truncated");
    std::vector<SkeletonPageImage> pages;
    uint32_t pageCount = 0;
    // Versions 0 and 1 carry a single page whose three fields stand before the texts, while its
    // image bytes follow them.
    if (version == 0 || version == 1) {
        SkeletonPageImage page;
        // The length comes first here, whereas the version 2 records put it last; swapping the two
        // layouts would take a width for a byte count.
        if (!u32(&page.length) || !u32(&page.width) || !u32(&page.height)) return fail("skeleton payload is truncated");
        pages.push_back(page);
        pageCount = 1;
    } else if (version == 2) {
        // Just the count stands before the texts; each record comes later, directly in front of
        // its own image.
        if (!u32(&pageCount)) return fail("skeleton payload is truncated");
    } else {
        return fail("unknown skeleton payload version");
    }
    // Compared by subtraction so that adding two large lengths cannot overflow. With 100 bytes and
    // the cursor at 16, 84 are left: a JSON of 50 passes the first test and leaves 34, so an atlas
    // of 40 is refused.
    if (jsonLength > size - at || atlasLength > size - at - jsonLength) return fail("skeleton texts overrun the payload");
    uint8_t* json = payload + at;
    uint8_t* atlas = json + jsonLength;
    // The cursor now stands on the first byte after the texts, where the images or page records
    // begin.
    at += static_cast<size_t>(jsonLength) + atlasLength;
    if (version == 2) {
        // Each record is at least 12 bytes: a count past the remaining bytes cannot be right.
        if (pageCount > (size - at) / 12) return fail("skeleton page records overrun the payload");
        // Records have no fixed stride, because the image lies between one record and the next;
        // each length must be checked before the cursor can move on.
        for (uint32_t i = 0; i < pageCount; ++i) {
            SkeletonPageImage page;
            if (!u32(&page.width) || !u32(&page.height) || !u32(&page.length))
                return fail("skeleton page records overrun the payload");
            if (page.length > size - at) return fail("skeleton page image overruns the payload");
            // The page borrows its bytes from the payload, so the buffer has to outlive the Load
            // call below.
            page.data = payload + at;
            at += page.length;
            pages.push_back(page);
        }
    } else {
        // Bytes left over after the image are not an error.
        if (pages[0].length > size - at) return fail("skeleton page image overruns the payload");
        pages[0].data = payload + at;
    }
    // Done after the length checks, so a payload refused by them is unchanged. Past this point the
    // caller's buffer holds plain text; a second load needs a freshly scrambled copy, since
    // subtracting the keys twice would give garbage.
    Skeleton_Descramble(json, jsonLength);
    Skeleton_Descramble(atlas, atlasLength);
    std::string reason;
    model = SkeletonRuntime_Get().Load(reinterpret_cast<const char*>(json), jsonLength,
                                       reinterpret_cast<const char*>(atlas), atlasLength, "", pages, &reason, nullptr);
    // The general text covers a runtime that fails without giving a reason, so that the recorded
    // error is not blank.
    if (!model) return fail(reason.empty() ? "the skeleton data could not be read" : reason.c_str());
    return true;
}

namespace {

// File buffers are released through the engine's memory manager, not with delete[], so the smart
// pointer needs its own deleter.
struct FreeBlock {
    void operator()(uint8_t* block) const { MemoryManager_Free(block); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

// A whole file from the save area when it is there, else from the program folder; null when neither.
Block ReadFile(const std::string& name, int32_t* size) {
    *size = 0;
    if (LoadSave_SaveFileExists(name.c_str())) return Block(LoadSave_ReadSaveFile(name.c_str(), size));
    if (LoadSave_BundleFileExists(name.c_str())) return Block(LoadSave_ReadBundleFile(name.c_str(), size));
    return nullptr;
}

} // namespace

// The extension given does not matter: it is cut off, and .atlas and .json are put in its place.
// Both files must be found. A missing one returns false without counting an error, while files
// that are found but cannot be read do count.
bool CSkeletonSprite::LoadFromFiles(const char* path) {
    model.reset();
    if (!path) return false;
    // From the end: the first '.' (before any separator) ends the base name; the first separator
    // splits folder (with the separator) from base name. A name without a folder is all base name.
    const std::string text = path;
    // For "spine/hero.v2.json" the scan sets end to 13, the last dot, and split to 5, giving the
    // folder "spine/" and the base name "hero.v2".
    size_t end = text.size(), split = std::string::npos;
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '/' || text[i] == '\\') {
            split = i;
            break;
        }
        // end still equals the text's size until a dot is met, so the test keeps the last dot and
        // ignores those further left.
        if (text[i] == '.' && end == text.size()) end = i;
    }
    const std::string folder = split == std::string::npos ? "" : text.substr(0, split + 1);
    const size_t baseStart = split == std::string::npos ? 0 : split + 1;
    // For "dir/.json" the dot stands right at baseStart, so the base name is empty.
    const std::string base = text.substr(baseStart, end > baseStart ? end - baseStart : 0);
    int32_t atlasSize = 0, jsonSize = 0;
    Block atlas = ReadFile(folder + base + ".atlas", &atlasSize);
    Block json = ReadFile(folder + base + ".json", &jsonSize);
    // Each file is looked for on its own, so one may come from the save area and the other from
    // the program folder.
    if (!atlas || !json) return false;
    std::string reason;
    SkeletonAtlasFirsts firsts;
    // No page images are handed over as in the payload case; the folder goes along instead. The
    // buffers are freed when this method returns.
    model = SkeletonRuntime_Get().Load(reinterpret_cast<const char*>(json.get()), static_cast<size_t>(jsonSize),
                                       reinterpret_cast<const char*>(atlas.get()), static_cast<size_t>(atlasSize),
                                       folder.c_str(), {}, &reason, &firsts);
    // What the atlas holds first, once it is read (an atlas without regions or pages has no line).
    if (firsts.read && firsts.hasRegion)
        DebugConsole->Output("First region name: %s, x: %d, y: %d\n", firsts.regionName.c_str(), firsts.regionX,
                             firsts.regionY);
    if (firsts.read && firsts.hasPage)
        DebugConsole->Output("First page name: %s, size: %d, %d\n", firsts.pageName.c_str(), firsts.pageWidth,
                             firsts.pageHeight);
    if (model) {
        const char* skin = model->DefaultSkin();
        DebugConsole->Output("Default skin name: %s\n", skin ? skin : "");
    } else {
        // Counted as well as printed, so Spine_ErrorCount and Spine_LastError also cover failures
        // of this path.
        CountSpineError(reason);
        DebugConsole->Output("Error: %s\n", reason.c_str());
    }
    return model != nullptr;
}

int32_t CSkeletonSprite::GetAtlasPageCount() const {
    return model ? static_cast<int32_t>(model->PageTextures().size()) : 0;
}

// A page number out of range gives the first page rather than an error; -1 is returned only when
// there is no model or it has no pages.
int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t page) const {
    if (!model) return -1;
    const std::vector<int32_t> pages = model->PageTextures();
    if (pages.empty()) return -1;
    if (page < 0 || page >= static_cast<int32_t>(pages.size())) return pages[0];
    return pages[static_cast<size_t>(page)];
}

// ---- CSkeletonInstance -------------------------------------------------------------------------------

CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* owner) : sprite(owner) {
    // Leaving here without a rig is a valid result: the state then exists but does nothing, which
    // is why the other methods test rig before using it.
    if (!sprite || !sprite->model) return;
    rig = sprite->model->NewRig();
    if (!rig) return;
    // Read before a pose is applied, as UpdatePose multiplies the caller's scale by these values
    // and then overwrites the placement.
    rig->RootSetupScale(&rootSetupScaleX, &rootSetupScaleY);
    // A null name picks the model's first animation and starts it on track 0.
    if (!sprite->model->Animations().empty()) SetAnimation(nullptr);
    if (const char* skin = sprite->model->DefaultSkin()) rig->SetSkin(skin);
    // The slots are reset after the skin is in place, the same order SetSkin and CopyFrom follow.
    rig->ResetSlots();
}

// Rebuilds the source's setup step by step on a fresh rig instead of copying fields, because
// attachment handles and tracks belong to one rig. The order counts: animations, skin, slot reset,
// created attachments, slot choices, and the clock last.
std::unique_ptr<CSkeletonInstance> CSkeletonInstance::CopyFrom(const CSkeletonInstance& source) {
    auto copy = std::make_unique<CSkeletonInstance>(source.sprite);
    SkeletonRig* rig = copy->rig.get();
    const SkeletonRig* from = source.rig.get();
    // When either side has no rig, the fresh state is handed back as the constructor left it.
    if (!rig || !from) return copy;
    for (int32_t track = 0; track < from->TrackCount(); ++track) {
        const std::string name = source.GetTrackAnimationName(track);
        if (name.empty()) continue;
        // Track 0 goes through the state because that also records currentAnimation, from which
        // UpdatePose takes the duration. The other tracks have no such record and are set on the
        // rig directly.
        if (track == 0) {
            copy->SetAnimation(name.c_str());
        } else {
            float mix = 0;
            rig->SetAnimation(track, name.c_str(), &mix);
        }
    }
    if (const char* skin = from->SkinName()) rig->SetSkin(skin);
    rig->ResetSlots();
    // Made before the slots are filled, since SetSlotAttachment finds them by name in the copy's
    // own list. Keeping the source's order means that the same entry wins when two share a name.
    for (const Created& c : source.created)
        copy->CreateAttachment(c.name.c_str(), c.texture, c.width, c.height, c.u, c.v, c.u2, c.v2, c.x, c.y, c.xscale,
                               c.yscale, c.rotation, c.colour);
    for (int32_t slot = 0; slot < from->SlotCount(); ++slot) {
        const char* attachment = from->SlotAttachment(slot);
        if (attachment) copy->SetSlotAttachment(from->SlotName(slot), attachment, false);
    }
    // Mix times are kept per pair of animation names, so they carry over without regard to what is
    // playing.
    for (const auto& [a, b, seconds] : from->Mixes()) rig->SetMix(a.c_str(), b.c_str(), seconds);
    copy->drawBounds = source.drawBounds;
    // The copy's clock is the source's: each track at the source's time (a jump: no key fires), posed at
    // the source's last frame and placement without moving on. (Moving a fresh state on to the last
    // frame instead would count that frame at the speed of a pose without a sprite, and start every
    // track from 0, so the copy would show another moment than its source.)
    for (int32_t track = 0; track < from->TrackCount(); ++track)
        if (rig->TrackAnimation(track)) rig->SetTrackTime(track, from->TrackTime(track));
    const SkeletonPlacement& p = source.rig->Placement();
    // The scales the source was posed with (sign and size; the setup scale taken out again).
    const auto posedScale = [](float sign, float size, float setup) { return setup != 0 ? sign * size / setup : sign; };
    // With lastFrame already equal to the frame asked for, UpdatePose works out a step of 0, so
    // the track times set above stay as they are.
    copy->lastFrame = source.lastFrame;
    // Forces the pose to be applied even if frame and placement happen to match those of the fresh
    // rig.
    copy->poseDirty = true;
    // The placement holds scales already multiplied by the setup scale, and UpdatePose multiplies
    // again, so it is divided out first. With setup 0.5, size 1.5 and sign -1 the scale passed is
    // -3, which becomes -1.5 again. The rotation is stored negated and is turned back for the same
    // reason.
    copy->UpdatePose(source.lastFrame, p.x, p.y, posedScale(p.scaleX, p.rootScaleX, copy->rootSetupScaleX),
                     posedScale(p.scaleY, p.rootScaleY, copy->rootSetupScaleY), -p.rootRotation, nullptr, nullptr);
    // The copy has no last step of its own, so its first real update must not use the forward-play
    // wrap rule.
    copy->playDirection = 0;
    copy->poseDirty = false;
    return copy;
}

// Length of the track's animation in frames, 0 when there is nothing to measure. In version two
// mode the sprite's own speed counts as frames per second unless its speed type is 1; then, or
// without a sprite, game speed is used. Callers must therefore pass the same sprite throughout to
// stay on one scale.
float CSkeletonInstance::GetTrackFrameCount(const CSprite* s, int32_t track) const {
    if (!rig || track < 0 || track >= rig->TrackCount()) return 0;
    const char* name = rig->TrackAnimation(track);
    if (!name || !sprite || !sprite->model) return 0;
    const float duration = sprite->model->AnimationDuration(name);
    // The model reports an unknown animation with a negative duration.
    if (duration < 0) return 0;
    double fps;
    if (Version2())
        fps = s && s->playbackSpeedType != 1 ? static_cast<double>(s->playbackSpeed) : GameSpeed_GetFPS();
    else
        fps = RoomOrDefaultSpeed();
    // Not rounded: 1.25 seconds at 30 frames per second gives 37.5, and wrapping by this value
    // keeps the loop in step with the animation.
    return static_cast<float>(duration * fps);
}

// Moves the rig from lastFrame to frame f and places it. The animation is advanced by the
// difference, not set to a time, so that keys in between fire and mixes progress. With an owner
// the update event runs too, even if nothing has moved; without one an unchanged pose costs only
// the comparison.
void CSkeletonInstance::UpdatePose(float f, float x, float y, float xscale, float yscale, float angle, CInstance* owner,
                                   const CSprite* s) {
    if (!rig) return;
    // The sign and the size of the scale are stored apart in the placement, so both are split off
    // here in the form they are compared and saved in.
    const float sx = rootSetupScaleX * xscale, sy = rootSetupScaleY * yscale;
    const float sgnx = sx < 0 ? -1.0f : 1.0f, sgny = sy < 0 ? -1.0f : 1.0f;
    const float ax = std::fabs(sx), ay = std::fabs(sy);
    SkeletonPlacement& p = rig->Placement();
    const bool unchanged = !poseDirty && f == lastFrame && x == p.x && y == p.y && ax == p.rootScaleX &&
                           ay == p.rootScaleY && sgnx == p.scaleX && sgny == p.scaleY && -angle == p.rootRotation;
    // An owner still gets its update event, and the transforms are worked out again afterwards
    // because that event may have changed the rig.
    if (unchanged && !owner) return;
    CInstance* const previousOwner = s_owner;
    // A null owner leaves the current one in force, so keys passed during a nested pose still
    // reach the instance being drawn.
    if (owner) s_owner = owner;
    if (!unchanged) {
        if (!s && owner) s = Sprite_Data(owner->spriteIndex);
        const float F = GetTrackFrameCount(s, 0);
        if (F > 0) {
            // Both frames are wrapped into one loop. With 10 frames, playing forward from 9 to 11:
            // v is 1 and w is 9, the forward rule lifts v to 11, and the animation moves on by 2
            // frames instead of back by 8.
            float v = PositiveFmod(f, F);
            const float w = PositiveFmod(lastFrame, F);
            int32_t d = v > w ? 1 : (v < w ? -1 : 0);
            // A jump of half the loop or more could have gone either way round, so no direction is
            // remembered for the next update.
            if (std::fabs(v - w) >= F / 2) d = 0;
            // Uses the direction of the previous update. After a forward step a lower frame counts
            // as having gone round, so going from 30 to 29 in a 60 frame loop advances 59 frames;
            // the step is then remembered as backward, and a further step back runs in reverse.
            if (playDirection > 0 && v < w) v += F;
            // Catches the loop point when no forward direction is known: from 9.5 to 0.25 in 10
            // frames the gap is 9.25, at least 9, so v becomes 10.25 and the step is 0.75 frames.
            if (w - v >= F - 1) v += F;
            playDirection = d;
            const float duration = sprite && sprite->model && !currentAnimation.empty()
                                       ? sprite->model->AnimationDuration(currentAnimation.c_str())
                                       : 0.0f;
            // Turns the step from frames into seconds: 2 of 10 frames in a 0.5 second animation is
            // 0.1 seconds. Key events run inside this call, before the new placement is stored.
            rig->Advance((v - w) / F * std::max(duration, 0.0f), Skeleton_OnEventKey, this);
        }
        rig->Apply();
        // Stored as given, not wrapped, because the unchanged test compares it with what the
        // caller passes next.
        lastFrame = f;
        p.x = x;
        p.y = y;
        p.scaleX = sgnx;
        p.scaleY = sgny;
        p.rootScaleX = ax;
        p.rootScaleY = ay;
        // The rig turns the other way from the engine's angle, so the negated value is stored, and
        // code that reads it back must negate it again.
        p.rootRotation = -angle;
        // Cleared before the update event, so a track frame set by that event still forces the
        // next pose.
        poseDirty = false;
    }
    // Runs after the animation is applied but before world transforms and bounds are worked out,
    // so changes the event makes to slots or tracks' results are carried into both.
    if (owner) Event_PerformOnInstance(owner, owner, kSkeletonOtherEvent, kAnimationUpdate);
    rig->UpdateWorldTransform();
    rig->UpdateBounds();
    s_owner = previousOwner;
}

// Poses by time instead of frame, at the nearest whole frame and with no owner or sprite given.
void CSkeletonInstance::PoseAtTime(float seconds, float x, float y, float xscale, float yscale, float angle) {
    if (!rig || !sprite || !sprite->model) return;
    const char* track0 = rig->TrackAnimation(0);
    const float duration = track0 ? sprite->model->AnimationDuration(track0) : 0.0f;
    const double G = track0 ? duration * FpsReal() : 0.0;
    // At 30 frames per second a 2 second animation has 60 frames, so 0.51 seconds is 15.3 and
    // rounds to 15. Without a duration the pose is frame 0, which also avoids dividing by zero.
    const double frame = duration > 0 ? std::floor(seconds / duration * G + 0.5) : 0.0;
    UpdatePose(static_cast<float>(frame), x, y, xscale, yscale, angle, nullptr, nullptr);
}

bool CSkeletonInstance::SetAnimation(const char* name) { return SetAnimationOnTrack(name, 0); }

// The result does not mean success: it is true only when track 0 has changed with a mix from the
// former animation. Failure, another track and a hard cut all return false.
bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track) {
    if (!rig || !sprite || !sprite->model || track < 0) return false;
    std::string chosen;
    if (name) {
        chosen = name;
    } else {
        const std::vector<std::string> animations = sprite->model->Animations();
        // Only track 0 has a default animation; a null name on another track is refused.
        if (track != 0 || animations.empty()) return false;
        chosen = animations.front();
    }
    float mix = 0;
    if (!rig->SetAnimation(track, chosen.c_str(), &mix)) return false;
    if (track != 0) return false;
    currentAnimation = chosen;
    // During a mix lastFrame is kept, so the next step is measured from where the instance was.
    // After a hard cut it starts again from 0.
    if (mix != 0) return true;
    lastFrame = 0;
    return false;
}

void CSkeletonInstance::ClearTrack(int32_t track) {
    if (rig && track >= 0 && track < rig->TrackCount()) rig->ClearTrack(track);
}

// Names the model does not know are ignored, so the rig only gets pairs that exist.
void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds) {
    if (!rig || !sprite || !sprite->model) return;
    if (sprite->model->AnimationDuration(from) < 0 || sprite->model->AnimationDuration(to) < 0) return;
    rig->SetMix(from, to, seconds);
}

// Empty means no rig, a track out of range or a track with nothing on it; the frame methods below
// rely on this as their only check of the track.
std::string CSkeletonInstance::GetTrackAnimationName(int32_t track) const {
    if (!rig || track < 0 || track >= rig->TrackCount()) return {};
    const char* name = rig->TrackAnimation(track);
    return name ? name : "";
}

// The track's time keeps growing as it loops, so it is wrapped: 2.5 seconds of a 2 second
// animation at 30 frames per second is frame 75, returned as 15.
float CSkeletonInstance::GetTrackFrame(int32_t track) const {
    const std::string name = GetTrackAnimationName(track);
    if (name.empty()) return 0;
    const double fps = FpsInteger();
    if (fps <= 0) return 0;
    // A name was found, so there is a rig; this relies on the sprite still holding the model the
    // rig was made from.
    const float duration = sprite->model->AnimationDuration(name.c_str());
    return PositiveFmod(static_cast<float>(rig->TrackTime(track) * fps), static_cast<float>(duration * fps));
}

// Inverse of GetTrackFrame, using the same integer frame rate so that a value read there can be
// set here. Frame 75 of 60 wraps to 15 and becomes 0.5 seconds.
void CSkeletonInstance::SetTrackFrame(int32_t track, float frame) {
    const std::string name = GetTrackAnimationName(track);
    if (name.empty()) return;
    const double fps = FpsInteger();
    if (fps <= 0) return;
    const float duration = sprite->model->AnimationDuration(name.c_str());
    rig->SetTrackTime(track, static_cast<float>(PositiveFmod(frame, static_cast<float>(duration * fps)) / fps));
    // The rig's clock has changed behind UpdatePose's back; without this flag the same frame and
    // placement would count as unchanged and the old pose would stay.
    poseDirty = true;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    const float duration = sprite && sprite->model ? sprite->model->AnimationDuration(name) : -1.0f;
    if (duration < 0) {
        DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name);
        return 0;
    }
    return duration;
}

// Rounds to the nearest whole number, unlike GetTrackFrameCount: 1.25 seconds at 30 frames per
// second is 37.5 and gives 38.
int32_t CSkeletonInstance::GetAnimationFrameCount(const char* name) const {
    const float duration = sprite && sprite->model ? sprite->model->AnimationDuration(name) : -1.0f;
    if (duration < 0) {
        DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name);
        return 0;
    }
    return static_cast<int32_t>(FpsInteger() * duration + 0.5);
}

// Gives the times of one named event as frames, by the real frame rate rule and without rounding.
// The list is emptied first, so it is empty after each of the three failures, which differ only in
// the warning printed.
bool CSkeletonInstance::GetEventFrames(const char* animation, const char* event, std::vector<float>* frames) const {
    frames->clear();
    bool hasTimeline = false;
    std::vector<float> times;
    if (!sprite || !sprite->model || !sprite->model->EventTimes(animation, event, &hasTimeline, &times)) {
        DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", animation);
        return false;
    }
    if (!hasTimeline) {
        DebugConsole->Output("WARNING: Could not find any events in animation \"%s\"\n", animation);
        return false;
    }
    if (times.empty()) {
        DebugConsole->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event, animation);
        return false;
    }
    const double fps = FpsReal();
    for (float t : times) frames->push_back(static_cast<float>(t * fps));
    return true;
}

// A null name asks for the default skin. The slots are reset even when there is no skin to set, so
// slot choices made earlier should be applied again afterwards.
void CSkeletonInstance::SetSkin(const char* name) {
    if (!rig) return;
    if (!name && sprite && sprite->model) name = sprite->model->DefaultSkin();
    if (name) rig->SetSkin(name);
    rig->ResetSlots();
}

std::string CSkeletonInstance::GetSkinName() const {
    const char* name = rig ? rig->SkinName() : nullptr;
    return name ? name : "";
}

std::string CSkeletonInstance::GetSlotAttachmentName(const char* slot) const {
    const int32_t i = rig ? rig->FindSlot(slot) : -1;
    if (i < 0) return {};
    const char* name = rig->SlotAttachment(i);
    return name ? name : "";
}

// A null name empties the slot. Otherwise the skins are searched first and then the attachments
// created at run time; createdOnly skips the skins, so a created attachment can be chosen over one
// of the same name in a skin.
void CSkeletonInstance::SetSlotAttachment(const char* slot, const char* name, bool createdOnly) {
    const int32_t i = rig ? rig->FindSlot(slot) : -1;
    if (i < 0) return;
    if (!name) {
        rig->SetSlotAttachmentFromSkins(i, nullptr);
        return;
    }
    if (!createdOnly && rig->SetSlotAttachmentFromSkins(i, name)) return;
    // The first match wins, so a later attachment created under the same name is not reached. A
    // name found nowhere leaves the slot as it was.
    for (const Created& c : created) {
        if (c.name == name) {
            rig->SetSlotCreatedAttachment(i, c.handle);
            return;
        }
    }
}

bool CSkeletonInstance::HasAttachment(const char* slot, const char* name) const {
    const int32_t i = rig ? rig->FindSlot(slot) : -1;
    if (i >= 0 && name && rig->SkinsHaveAttachment(i, name)) return true;
    // Created attachments are not tied to a slot, so a match here counts even when the slot name
    // is unknown.
    for (const Created& c : created)
        if (name && c.name == name) return true;
    return false;
}

// Adds an attachment to this state's rig without showing it; SetSlotAttachment does that. The full
// set of values is kept beside the handle, since CopyFrom has to build it again on another rig,
// where this handle means nothing.
void CSkeletonInstance::CreateAttachment(const char* name, int32_t texture, float width, float height, float u,
                                         float v, float u2, float v2, float x, float y, float xscale, float yscale,
                                         float rotation, const SkeletonColour& colour) {
    if (!rig || !name) return;
    Created c;
    c.name = name;
    c.texture = texture;
    c.width = width, c.height = height, c.u = u, c.v = v, c.u2 = u2, c.v2 = v2;
    c.x = x, c.y = y, c.xscale = xscale, c.yscale = yscale, c.rotation = rotation;
    c.colour = colour;
    c.handle = rig->AddRegionAttachment(name, texture, width, height, u, v, u2, v2, x, y, xscale, yscale, rotation,
                                        colour);
    created.push_back(c);
}

// Turns one sprite frame into a created attachment. False means that the sprite had no usable
// frame; a cropped frame only gets a warning and is still used.
bool CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite& s, int32_t frame, float xorigin,
                                                   float yorigin, float xscale, float yscale, float rotation,
                                                   uint32_t colour, float alpha) {
    if (s.entries.empty() || s.frameCount <= 0) {
        DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", s.name ? s.name : "");
        return false;
    }
    TexturePageEntry* e = s.Entry(s.WrapFrame(frame));
    if (!e) {
        DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", s.name ? s.name : "");
        return false;
    }
    // Pixel positions times the size of one texel give texture coordinates: pixel 64 on a texture
    // 256 wide is 0.25.
    const float tw = Texture_GetTexelWidth(e->texture), th = Texture_GetTexelHeight(e->texture);
    const float u = e->sourceX * tw, v = e->sourceY * th;
    const float u2 = (e->sourceX + e->sourceWidth) * tw, v2 = (e->sourceY + e->sourceHeight) * th;
    if (e->sourceWidth != e->boundingWidth || e->sourceHeight != e->boundingHeight)
        DebugConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                             s.name ? s.name : "");
    // Red is the low byte of the colour, so 0x0000FF is pure red. Alpha comes from its own
    // argument and the top byte is ignored.
    SkeletonColour c{(colour & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, ((colour >> 16) & 255) / 255.0f, alpha};
    // The origin is given for the uncropped frame, so the offset of the stored image within that
    // frame is taken off.
    CreateAttachment(name, e->texture, e->sourceWidth, e->sourceHeight, u, v, u2, v2, xorigin - e->targetX,
                     yorigin - e->targetY, xscale, yscale, rotation, c);
    return true;
}

// The top byte is 255 whatever the slot's alpha, which has its own getter. Channels are clamped
// and then cut, not rounded: 0.5 gives 127. An unknown slot reads as opaque white.
uint32_t CSkeletonInstance::GetSlotColour(const char* slot) const {
    const int32_t i = rig ? rig->FindSlot(slot) : -1;
    if (i < 0) return 0xFFFFFFFFu;
    const SkeletonColour c = rig->SlotColour(i);
    const auto channel = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f); };
    return 0xFF000000u | channel(c.b) << 16 | channel(c.g) << 8 | channel(c.r);
}

// Writes straight into the rig's colour. The top byte of the argument is ignored and the slot
// keeps its own alpha, merely held to the range 0 to 1.
void CSkeletonInstance::SetSlotColour(const char* slot, uint32_t colour) {
    const int32_t i = rig ? rig->FindSlot(slot) : -1;
    if (i < 0) return;
    SkeletonColour& c = rig->SlotColour(i);
    c.r = Clamp01((colour & 255) / 255.0f);
    c.g = Clamp01(((colour >> 8) & 255) / 255.0f);
    c.b = Clamp01(((colour >> 16) & 255) / 255.0f);
    c.a = Clamp01(c.a);
}

// The counterpart of SetSlotColour: red, green and blue keep their values but are clamped along
// with the new alpha.
void CSkeletonInstance::SetSlotAlpha(const char* slot, float alpha) {
    const int32_t i = rig ? rig->FindSlot(slot) : -1;
    if (i < 0) return;
    SkeletonColour& c = rig->SlotColour(i);
    c.r = Clamp01(c.r), c.g = Clamp01(c.g), c.b = Clamp01(c.b), c.a = Clamp01(alpha);
}

float CSkeletonInstance::GetSlotAlpha(const char* slot) const {
    const int32_t i = rig ? rig->FindSlot(slot) : -1;
    return i < 0 ? 1.0f : rig->SlotColour(i).a;
}

// Keeps the current frame and placement but works out transforms and bounds again, so that bone or
// slot changes made since the last pose are included.
bool CSkeletonInstance::GetBoundsBox(float* minX, float* minY, float* maxX, float* maxY) {
    if (!rig || rig->BoundsCount() <= 0) return false;
    rig->UpdateWorldTransform();
    rig->UpdateBounds();
    return rig->BoundsBox(minX, minY, maxX, maxY);
}

bool CSkeletonInstance::GetBoundsPolygon(int32_t index, std::string* name, std::vector<float>* xy) {
    if (!rig || index < 0 || index >= rig->BoundsCount()) return false;
    rig->UpdateWorldTransform();
    rig->UpdateBounds();
    return rig->BoundsPolygon(index, name, xy);
}

// Attachments shown in the slots can change without a new pose, so the bounds are refreshed before
// they are counted.
int32_t CSkeletonInstance::GetBoundsCount() {
    if (!rig) return 0;
    rig->UpdateBounds();
    return rig->BoundsCount();
}

bool CSkeletonInstance::GetBoundingBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, float frame,
                                       float x, float y, float xscale, float yscale, float angle) {
    if (!rig || rig->BoundsCount() <= 0) return false;
    // Unlike the collision tests below, this passes the current owner on, so asking for the box
    // also runs that instance's update event.
    UpdatePose(frame, x, y, xscale, yscale, angle, s_owner, nullptr);
    float x0, y0, x1, y1;
    if (!rig->BoundsBox(&x0, &y0, &x1, &y1)) return false;
    // Held to the int range: a skeleton's box may reach far past it.
    *left = Real_SaturateToInt32(x0 + 0.5f);
    *top = Real_SaturateToInt32(y0 + 0.5f);
    *right = Real_SaturateToInt32(x1 + 0.5f);
    *bottom = Real_SaturateToInt32(y1 + 0.5f);
    return true;
}

bool CSkeletonInstance::CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px,
                                     float py) {
    if (!rig) return false;
    // The null owner means no update event. The pose itself stays changed, and the next draw
    // measures its step from the frame used here.
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    return rig->PointInBounds(px, py);
}

bool CSkeletonInstance::CollideLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                    float y1, float x2, float y2) {
    if (!rig) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    return rig->SegmentInBounds(x1, y1, x2, y2);
}

// The skeleton is posed once, then one diagonal and the four sides are tested as segments,
// stopping at the first hit.
bool CSkeletonInstance::CollideRectangle(float frame, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2) {
    if (!rig) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    return rig->SegmentInBounds(x1, y1, x2, y2) || rig->SegmentInBounds(x1, y1, x2, y1) ||
           rig->SegmentInBounds(x2, y1, x2, y2) || rig->SegmentInBounds(x2, y2, x1, y2) ||
           rig->SegmentInBounds(x1, y2, x1, y1);
}

// Scans whole pixels in the overlap of the skeleton's box and the ellipse's rectangle. The cheap
// tests come first, ellipse and then box, so that the polygon test runs for few pixels.
bool CSkeletonInstance::CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle,
                                       int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!rig) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    float x0, y0, x1, y1;
    if (!rig->BoundsBox(&x0, &y0, &x1, &y1)) return false;
    const float w = x1 - x0, h = y1 - y0;
    const SkeletonPlacement& p = rig->Placement();
    // Distance from the box's corner to the skeleton's position, used below to turn a pixel into a
    // place within the box.
    const float ox = p.x - x0, oy = p.y - y0;
    // Limits held to the int range (a box far out must not start the scan at the bottom of it).
    const int64_t sx0 = Real_SaturateToInt32(std::max(x0, static_cast<float>(left)));
    // 64-bit counters let the loop step past the largest 32-bit value and end, where a 32-bit
    // counter would overflow.
    const int64_t sx1 = Real_SaturateToInt32(std::min(x1, static_cast<float>(right)));
    const int64_t sy0 = Real_SaturateToInt32(std::max(y0, static_cast<float>(top)));
    const int64_t sy1 = Real_SaturateToInt32(std::min(y1, static_cast<float>(bottom)));
    // Whole-number centre and radius: for 10 to 21 the centre is 15 and the radius 5. The sums are
    // made in 64 bits because two limits near the end of the int range would overflow.
    const int64_t cx = (static_cast<int64_t>(left) + right) / 2, rx = (static_cast<int64_t>(right) - left) / 2;
    const int64_t cy = (static_cast<int64_t>(top) + bottom) / 2, ry = (static_cast<int64_t>(bottom) - top) / 2;
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const double theta = angle * (-3.14159265358979323846 / 180.0);
    const double sn = std::sin(theta), cs = std::cos(theta);
    for (int64_t py = sy0; py <= sy1; ++py) {
        for (int64_t px = sx0; px <= sx1; ++px) {
            const double ex = static_cast<double>(px - cx) / static_cast<double>(rx);
            const double ey = static_cast<double>(py - cy) / static_cast<double>(ry);
            // An ellipse without width or height divides by zero, giving infinity or NaN. Written
            // as a negated comparison the test skips both, so such an ellipse hits nothing.
            if (!(ex * ex + ey * ey <= 1)) continue;
            double lx, ly;
            if (plain) {
                // After the pose x equals p.x, so x - ox is the box's left edge and no rotation is
                // needed.
                lx = static_cast<double>(px - Real_SaturateToInt32(x - ox - 0.5f));
                ly = static_cast<double>(py - Real_SaturateToInt32(y - oy - 0.5f));
            } else {
                const double dx = static_cast<double>(px) - x, dy = static_cast<double>(py) - y;
                // Turns the offset back by the angle, divides out the scale and moves it to the
                // box's corner, so that the test below can use the box's width and height.
                lx = std::floor((dy * sn + dx * cs) / xscale + ox);
                ly = std::floor((dy * cs - dx * sn) / yscale + oy);
            }
            if (lx < 0 || lx >= w || ly < 0 || ly >= h) continue;
            if (rig->PointInBounds(static_cast<float>(px), static_cast<float>(py))) return true;
        }
    }
    return false;
}

// Poses both skeletons, then tests the edges of the other's polygons as segments against this
// one's bounds. The roles are not exchanged for a second pass.
bool CSkeletonInstance::CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                                        CSkeletonInstance& other, float otherFrame, float otherX, float otherY,
                                        float otherXscale, float otherYscale, float otherAngle) {
    if (!rig || !other.rig) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    other.UpdatePose(otherFrame, otherX, otherY, otherXscale, otherYscale, otherAngle, nullptr, nullptr);
    std::string name;
    std::vector<float> xy;
    for (int32_t i = 0; i < other.rig->BoundsCount(); ++i) {
        if (!other.rig->BoundsPolygon(i, &name, &xy)) continue;
        const size_t n = xy.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            // Wraps the last corner to the first to close the polygon: with 4 corners, corner 3
            // joins corner 0.
            const size_t m = (k + 1) % n;
            if (rig->SegmentInBounds(xy[k * 2], xy[k * 2 + 1], xy[m * 2], xy[m * 2 + 1])) return true;
        }
    }
    return false;
}

// Scans the overlap of the skeleton's box and the given box, maps each pixel into the other
// sprite's image, and tests the skeleton only where that image counts as solid.
bool CSkeletonInstance::CollideSprite(float frame, float x, float y, float xscale, float yscale, float angle,
                                      CSprite* other, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      int32_t otherFrame, float otherX, float otherY, float otherXscale,
                                      float otherYscale, float otherAngle) {
    if (!rig) return false;
    UpdatePose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    float x0, y0, x1, y1;
    if (!other || other->frameCount <= 0 || !rig->BoundsBox(&x0, &y0, &x1, &y1)) return false;
    // Must come before masksBuilt is read, as the mask lookup on the next line depends on it.
    other->DecodeChunkMasks();
    const std::vector<uint8_t>* mask = other->masksBuilt ? other->MaskFor(otherFrame) : nullptr;
    // A precise sprite without a mask has no solid pixels to test. For other sprites the whole
    // width and height counts as solid, and no mask is needed.
    if (other->precise && !mask) return false;
    const int64_t sx0 = Real_SaturateToInt32(std::max(x0, static_cast<float>(left)));
    const int64_t sx1 = Real_SaturateToInt32(std::min(x1, static_cast<float>(right)));
    const int64_t sy0 = Real_SaturateToInt32(std::max(y0, static_cast<float>(top)));
    const int64_t sy1 = Real_SaturateToInt32(std::min(y1, static_cast<float>(bottom)));
    const double theta = otherAngle * (-3.14159265358979323846 / 180.0);
    const double sn = std::sin(theta), cs = std::cos(theta);
    for (int64_t py = sy0; py <= sy1; ++py) {
        for (int64_t px = sx0; px <= sx1; ++px) {
            const double dx = static_cast<double>(px) - otherX, dy = static_cast<double>(py) - otherY;
            // Inverse of the sprite's placement: unturn, unscale, then add the origin. With the
            // sprite at 100, scale 2, origin 8 and no angle, pixel 110 maps to column 13.
            const double mxd = (dy * sn + dx * cs) * (1.0 / otherXscale) + other->xOrigin;
            const double myd = (dy * cs - dx * sn) * (1.0 / otherYscale) + other->yOrigin;
            // Filters out NaN and infinity, which a scale of 0 can produce, before the conversion
            // to integers that could not represent them. Values between -1 and 0 pass and are cut
            // to 0, so they count as the first row or column.
            if (!(mxd > -1 && myd > -1 && mxd < other->width && myd < other->height)) continue;
            const int64_t mx = static_cast<int64_t>(mxd), my = static_cast<int64_t>(myd);
            if (mx < 0 || my < 0 || mx >= other->width || my >= other->height) continue;
            if (other->precise) {
                // The mask has one byte per pixel, row after row; a place beyond its end counts as
                // empty.
                const size_t at = static_cast<size_t>(my) * static_cast<size_t>(other->width) + static_cast<size_t>(mx);
                if (at >= mask->size() || !(*mask)[at]) continue;
            }
            if (rig->PointInBounds(static_cast<float>(px), static_cast<float>(py))) return true;
        }
    }
    return false;
}

// ---- globals -----------------------------------------------------------------------------------------

void Skeleton_SetOwner(CInstance* owner) { s_owner = owner; }
CInstance* Skeleton_GetOwner() { return s_owner; }

// Null covers a sprite of another kind, one without data, and one whose data did not load, so
// callers need no further check of the model.
CSkeletonSprite* Skeleton_SpriteData(const CSprite* sprite) {
    if (!sprite || sprite->kind != kSpriteSkeleton) return nullptr;
    const auto it = SpriteData().find(sprite);
    return it == SpriteData().end() || !it->second->IsValid() ? nullptr : it->second.get();
}

int32_t Skeleton_DefaultFrameCount(const CSprite& sprite) {
    CSkeletonSprite* data = Skeleton_SpriteData(&sprite);
    if (!data) return 1;
    // A throwaway state is enough, because its constructor starts the first animation on track 0.
    // The count is then cut to a whole number.
    const CSkeletonInstance state(data);
    return static_cast<int32_t>(state.GetTrackFrameCount(&sprite, 0));
}

// Takes ownership of the data, replacing what the sprite had; null data just removes it.
void Skeleton_AttachToSprite(const CSprite* sprite, std::unique_ptr<CSkeletonSprite> data) {
    if (!sprite) return;
    const auto it = SpriteData().find(sprite);
    if (it != SpriteData().end()) {
        // States made on the old data go with it.
        for (auto state = InstanceStates().begin(); state != InstanceStates().end();) {
            if (state->second->sprite == it->second.get()) {
                // The field is cleared only when it points at the state being removed, and before
                // that state is destroyed.
                if (state->first->skeletonState == state->second.get()) state->first->skeletonState = nullptr;
                state = InstanceStates().erase(state);
            } else {
                ++state;
            }
        }
        // Comes after the loop, because the states there point into this data and are compared
        // with it.
        SpriteData().erase(it);
    }
    if (data) SpriteData()[sprite] = std::move(data);
}

// Finds the instance's state or makes one, so a call may allocate and may also destroy a state
// made for a former sprite. Pointers from an earlier call should not be kept across a sprite
// change.
CSkeletonInstance* Skeleton_InstanceState(CInstance* instance) {
    if (!instance) return nullptr;
    CSkeletonSprite* data = Skeleton_SpriteData(Sprite_Data(instance->spriteIndex));
    auto it = InstanceStates().find(instance);
    if (it != InstanceStates().end()) {
        // A state made for another sprite is dropped with the sprite change.
        if (it->second->sprite == data && instance->skeletonState == it->second.get()) return it->second.get();
        // Also reached when the new sprite has no skeleton, in which case the old state goes and
        // none is made.
        InstanceStates().erase(it);
        instance->skeletonState = nullptr;
    }
    if (!data) return nullptr;
    auto state = std::make_unique<CSkeletonInstance>(data);
    // Taken before the pointer is moved into the map; the object itself does not move.
    CSkeletonInstance* raw = state.get();
    InstanceStates()[instance] = std::move(state);
    instance->skeletonState = raw;
    return raw;
}

namespace {

// The second argument is not needed, because the sprite is read from the instance itself.
void* MakeStateHook(CInstance* instance, int32_t) { return Skeleton_InstanceState(instance); }

// An instance leaving the game takes its state with it.
void FreeStateHook(CInstance* instance) { InstanceStates().erase(instance); }

// The comma expression makes the registration part of a global's initialisation, so it runs at
// program start without a call from elsewhere; the value itself is not read.
[[maybe_unused]] const bool s_freeHookInstalled = (Instance_SetSkeletonFreeHook(FreeStateHook), true);

// Falls back to the sprite's own frame count for an instance without skeleton data.
float LengthHook(CInstance* instance, const SpriteFacts& facts) {
    CSkeletonInstance* state = Skeleton_InstanceState(instance);
    if (!state) return static_cast<float>(facts.frameCount);
    return state->GetTrackFrameCount(Sprite_Data(instance->spriteIndex), 0);
}

[[maybe_unused]] const bool s_stateHooksInstalled = (Skeleton_SetStateHooks(MakeStateHook, LengthHook), true);

// The instance's own state (null when it has none, or only one made for a sprite it no longer shows).
CSkeletonInstance* ExistingState(const CInstance* instance) {
    const auto it = InstanceStates().find(const_cast<CInstance*>(instance));
    return it != InstanceStates().end() && instance->skeletonState == it->second.get() ? it->second.get() : nullptr;
}

// A copied instance takes a copy of its source's state in place of its own.
void CopyStateHook(CInstance* to, const CInstance* from) {
    const CSkeletonInstance* source = ExistingState(from);
    // Without a source state the target keeps what it has, and an instance copied onto itself is
    // left alone.
    if (!source || to == from) return;
    std::unique_ptr<CSkeletonInstance> copy = CSkeletonInstance::CopyFrom(*source);
    // Pointed at the copy before the assignment below destroys the state the target held until
    // then.
    to->skeletonState = copy.get();
    InstanceStates()[to] = std::move(copy);
}

void RescaleHook(CInstance* instance, float ratio) {
    // lastFrame is scaled along with the instance's frame, so the next update does not see a jump:
    // at ratio 1.5 frame 10 becomes 15 and frame 7 becomes 10, cut from 10.5. No state is made
    // just for this.
    if (CSkeletonInstance* state = ExistingState(instance)) state->lastFrame = std::trunc(state->lastFrame * ratio);
}

[[maybe_unused]] const bool s_copyHooksInstalled = (Skeleton_SetStateCopyHooks(CopyStateHook, RescaleHook), true);

// The collision tests of an instance through its skeleton, posed as the instance shows it.
bool BoxHook(CInstance* instance, InstanceBounds* out) {
    CSkeletonInstance* state = Skeleton_InstanceState(instance);
    if (!state) return false;
    CInstance* const previous = s_owner;
    // GetBoundingBox hands s_owner to UpdatePose, so it must name this instance while the box is
    // worked out.
    s_owner = instance;
    int32_t l = 0, t = 0, r = 0, b = 0;
    const bool ok = state->GetBoundingBox(&l, &t, &r, &b, instance->imageIndex, instance->x, instance->y,
                                          instance->imageXScale, instance->imageYScale, instance->imageAngle);
    s_owner = previous;
    // The output is left untouched on failure.
    if (ok) *out = InstanceBounds{l, t, r, b};
    return ok;
}

// Like the hooks below, this makes the state if the instance has none yet, and reports no hit when
// its sprite has no skeleton data.
bool PointHook(CInstance* i, float x, float y) {
    CSkeletonInstance* s = Skeleton_InstanceState(i);
    return s && s->CollidePoint(i->imageIndex, i->x, i->y, i->imageXScale, i->imageYScale, i->imageAngle, x, y);
}

bool RectangleHook(CInstance* i, float x1, float y1, float x2, float y2) {
    CSkeletonInstance* s = Skeleton_InstanceState(i);
    return s && s->CollideRectangle(i->imageIndex, i->x, i->y, i->imageXScale, i->imageYScale, i->imageAngle, x1, y1,
                                    x2, y2);
}

bool EllipseHook(CInstance* i, const InstanceBounds& r) {
    CSkeletonInstance* s = Skeleton_InstanceState(i);
    return s && s->CollideEllipse(i->imageIndex, i->x, i->y, i->imageXScale, i->imageYScale, i->imageAngle, r.left,
                                  r.top, r.right, r.bottom);
}

bool LineHook(CInstance* i, float x1, float y1, float x2, float y2) {
    CSkeletonInstance* s = Skeleton_InstanceState(i);
    return s && s->CollideLine(i->imageIndex, i->x, i->y, i->imageXScale, i->imageYScale, i->imageAngle, x1, y1, x2, y2);
}

bool SkeletonHook(CInstance* i, CInstance* o) {
    CSkeletonInstance* s = Skeleton_InstanceState(i);
    // Making the second state may rearrange the map, but the first pointer stays valid because the
    // map holds pointers to the states, not the states themselves.
    CSkeletonInstance* other = Skeleton_InstanceState(o);
    return s && other &&
           s->CollideSkeleton(i->imageIndex, i->x, i->y, i->imageXScale, i->imageYScale, i->imageAngle, *other,
                              o->imageIndex, o->x, o->y, o->imageXScale, o->imageYScale, o->imageAngle);
}

// A sprite that cannot be found may come through as null; CollideSprite answers that with no hit.
bool SpriteHook(CInstance* i, const SpriteMaskPlacement& p) {
    CSkeletonInstance* s = Skeleton_InstanceState(i);
    return s && s->CollideSprite(i->imageIndex, i->x, i->y, i->imageXScale, i->imageYScale, i->imageAngle,
                                 Sprite_Data(p.sprite), p.box.left, p.box.top, p.box.right, p.box.bottom, p.frame,
                                 static_cast<float>(p.x), static_cast<float>(p.y), p.xscale, p.yscale, p.angle);
}

SkeletonCollisionHooks CollisionHooks() {
    SkeletonCollisionHooks h;
    h.box = BoxHook;
    h.point = PointHook;
    h.rectangle = RectangleHook;
    h.ellipse = EllipseHook;
    h.line = LineHook;
    h.skeleton = SkeletonHook;
    h.sprite = SpriteHook;
    return h;
}

[[maybe_unused]] const bool s_collisionHooksInstalled = (Skeleton_SetCollisionHooks(CollisionHooks()), true);

} // namespace

// ---- drawing -----------------------------------------------------------------------------------------

void Skeleton_BlendFactors(int32_t mode, uint32_t* source, uint32_t* destination) {
    // By their factors, mode 1 adds to the target, 2 multiplies with it, 3 screens, and other
    // values give ordinary alpha blending.
    switch (mode) {
        case 1: *source = kBmSrcAlpha, *destination = kBmOne; break;
        case 2: *source = kBmDestColour, *destination = kBmInvSrcAlpha; break;
        case 3: *source = kBmOne, *destination = kBmInvSrcColour; break;
        default: *source = kBmSrcAlpha, *destination = kBmInvSrcAlpha; break;
    }
}

uint32_t Skeleton_PackColour(const SkeletonColour& slot, const SkeletonColour& attachment, float drawR, float drawG,
                             float drawB, float alpha) {
    // The skeleton's own colour is white.
    const auto channel = [](float product) {
        // Cuts to a whole number and keeps the low byte, so a product above 1 wraps instead of
        // stopping at 255: 1.5 gives 382 and is stored as 126. Going through a signed 64-bit value
        // keeps small negative products well defined.
        return static_cast<uint32_t>(static_cast<int64_t>(product * 255.0f)) & 0xFFu;
    };
    const uint32_t r = channel(slot.r * attachment.r * drawR);
    const uint32_t g = channel(slot.g * attachment.g * drawG);
    const uint32_t b = channel(slot.b * attachment.b * drawB);
    const uint32_t a = channel(slot.a * attachment.a * alpha);
    // Red ends up in the low byte and alpha in the top one, the same order as the colour
    // arguments.
    return a << 24 | b << 16 | g << 8 | r;
}

namespace {

// One attachment's triangles into the batch, one vertex per triangle index.
void DrawSlotTriangles(const SkeletonGeometry& geometry, uint32_t packed, float depth) {
    const size_t vertices = geometry.xy.size() / 2;
    GRTexture* texture = Texture_GetGRTexture(geometry.texture);
    if (vertices == 0 || !texture || geometry.triangles.empty()) return;
    // Every triangle index must name a vertex with texture coordinates.
    bool sound = geometry.uv.size() >= geometry.xy.size();
    // The whole list is checked before batch space is taken, so a bad index drops the attachment
    // rather than leaving reserved vertices unfilled.
    for (uint16_t index : geometry.triangles) sound = sound && index < vertices;
    if (!sound) return;
    auto* out = static_cast<QuadVertex*>(VertexBatch_Alloc(kPrimitiveTriangleList, texture, kVertexFormatTextured,
                                                           static_cast<int>(geometry.triangles.size())));
    if (!out) return;
    // Shared corners are written out again for each triangle, because the batch is drawn without
    // an index list.
    for (uint16_t index : geometry.triangles) {
        out->x = geometry.xy[index * 2u];
        out->y = geometry.xy[index * 2u + 1];
        out->z = depth;
        out->colour = packed;
        out->u = geometry.uv[index * 2u];
        out->v = geometry.uv[index * 2u + 1];
        ++out;
    }
}

} // namespace

// Draws the rig as it is posed now, slot by slot from back to front. It does not pose, so
// UpdatePose has to come first.
void Skeleton_DrawSkeleton(CSkeletonInstance& state, uint32_t colour, float alpha) {
    SkeletonRig* rig = state.Rig();
    if (!rig) return;
    CGPUState& gpu = GPU_State();
    const bool blendModes = Draw_GetSkeletonBlendModes();
    uint32_t saved[4] = {};
    // The flag is read once and held, so the factors are restored at the end exactly when they
    // were saved here.
    if (blendModes) {
        saved[0] = gpu.GetRenderState(kRsSrcBlend);
        saved[1] = gpu.GetRenderState(kRsDestBlend);
        saved[2] = gpu.GetRenderState(kRsSrcBlendAlpha);
        saved[3] = gpu.GetRenderState(kRsDestBlendAlpha);
    }
    const float drawR = (colour & 255) / 255.0f, drawG = ((colour >> 8) & 255) / 255.0f,
                drawB = ((colour >> 16) & 255) / 255.0f;
    const float depth = Draw_GetDepth();
    const CurrentShader& current = CurrentShader_Get();
    const int shader = current.set && current.grShader >= 0 ? current.grShader : kNoShader;
    bool tintChanged = false;
    // The uniform's handle belongs to one shader, so it is looked up again when the shader
    // changes, and the first tint is then sent even if its values match the last ones.
    if (shader != s_tintBlack.shader) {
        s_tintBlack.shader = shader;
        tintChanged = true;
        s_tintBlack.handle = shader != kNoShader ? GRShader_GetUniform(shader, "tw_SpineTintBlackColour") : -1;
    }
    // The world-vertex scratch, reused across slots and draws (main thread only).
    static SkeletonGeometry geometry;
    for (int32_t slot : rig->DrawOrder()) {
        if (!rig->SlotAttachment(slot)) continue;
        if (blendModes) {
            uint32_t source = 0, destination = 0;
            Skeleton_BlendFactors(rig->SlotBlendMode(slot), &source, &destination);
            gpu.SetRenderState(kRsSrcBlend, source);
            gpu.SetRenderState(kRsSrcBlendAlpha, source);
            gpu.SetRenderState(kRsDestBlend, destination);
            // The factors are set before the slot's triangles are added, so each slot is drawn
            // with its own mode.
            gpu.SetRenderState(kRsDestBlendAlpha, destination);
        }
        if (shader != kNoShader && s_tintBlack.handle >= 0) {
            SkeletonColour dark{0, 0, 0, 0};
            // A slot without a dark colour sends zeros, so it does not inherit the tint of the
            // slot before it.
            if (!rig->SlotDarkColour(slot, &dark)) dark = SkeletonColour{0, 0, 0, 0};
            const float tint[4] = {dark.r * drawR, dark.g * drawG, dark.b * drawB, alpha};
            if (tintChanged || std::memcmp(tint, s_tintBlack.sent, sizeof tint) != 0) {
                // Vertices already in the batch belong to the former tint and must be drawn before
                // the uniform changes.
                VertexBatch_Flush();
                Shader_SetUniformFArray(s_tintBlack.handle, 4, tint);
                std::memcpy(s_tintBlack.sent, tint, sizeof tint);
                tintChanged = false;
            }
        }
        const SkeletonAttachmentType type = rig->SlotAttachmentType(slot);
        // A clipping attachment starts a clip that lasts through its end slot; its own slot does not
        // end it.
        if (type == SkeletonAttachmentType::kClipping) {
            rig->ClipStart(slot);
            continue;
        }
        if (type == SkeletonAttachmentType::kRegion || type == SkeletonAttachmentType::kMesh) {
            // The buffer is shared between slots, so leftovers from the previous one have to go
            // before new geometry is read.
            geometry.xy.clear(); // emptied, its room kept
            geometry.uv.clear();
            geometry.triangles.clear();
            geometry.texture = -1;
            if (rig->SlotGeometry(slot, &geometry)) {
                // Clipping can change corners as well as triangles, so it is done before the
                // vertices are counted and written.
                if (rig->Clipping()) rig->ClipGeometry(&geometry);
                DrawSlotTriangles(geometry, Skeleton_PackColour(rig->SlotColour(slot), rig->SlotAttachmentColour(slot),
                                                                drawR, drawG, drawB, alpha),
                                  depth);
            }
        }
        // Called after the slot is drawn, so that the slot named as the clip's end is itself still
        // clipped.
        rig->ClipEnd(slot);
    }
    // Ends a clip whose end slot was not reached in the loop, which would otherwise carry over
    // into the next draw of this rig.
    rig->ClipEndAll();
    if (blendModes) {
        gpu.SetRenderState(kRsSrcBlend, saved[0]);
        gpu.SetRenderState(kRsDestBlend, saved[1]);
        gpu.SetRenderState(kRsSrcBlendAlpha, saved[2]);
        gpu.SetRenderState(kRsDestBlendAlpha, saved[3]);
    }
}

void Skeleton_DrawSprite(CSprite& sprite, CInstance* instance, float frame, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha) {
    CSkeletonSprite* data = Skeleton_SpriteData(&sprite);
    if (!data) return;
    CInstance* const previousOwner = s_owner;
    // A null instance keeps the current owner, so a sprite drawn from within an instance's own
    // drawing can still use that instance's state.
    if (instance) s_owner = instance;
    CSkeletonInstance* own = s_owner ? Skeleton_InstanceState(s_owner) : nullptr;
    // The state fits only if it was built on this sprite's data; an instance drawing some other
    // skeletal sprite takes the temporary path, and its own animation is not disturbed.
    if (own && own->sprite == data && own->Rig()) {
        const float wrapped = PositiveFmod(frame, own->GetTrackFrameCount(&sprite, 0));
        // Passing the owner makes drawing the step that runs the update event, and keys passed
        // since the last pose go to the same instance.
        own->UpdatePose(wrapped, x, y, xscale, yscale, angle, s_owner, &sprite);
        Skeleton_DrawSkeleton(*own, colour, alpha);
        if (own->drawBounds) Skeleton_DrawBounds(*own);
    } else {
        // A temporary state: the first animation looping on track 0 and the default skin. The frame
        // counts the sprite's frames at its playback speed; the temporary state is posed on the clock
        // of a state without a sprite, so the frame goes over as the same place in the animation.
        CSkeletonInstance temporary(data);
        const std::vector<std::string> animations = data->model->Animations();
        const float duration = animations.empty() ? 0.0f : data->model->AnimationDuration(animations[0].c_str());
        const double speed = sprite.playbackSpeedType == 1 ? GameSpeed_GetFPS() : sprite.playbackSpeed;
        const float spriteFrames = static_cast<float>(duration * speed);
        float wrapped = PositiveFmod(frame, spriteFrames);
        // A 2 second animation at sprite speed 10 has 20 frames, so frame 25 wraps to 5. At a game
        // speed of 30 the temporary state counts 60, and 5 / 20 * 60 gives frame 15, the same
        // quarter of the animation.
        if (spriteFrames > 0) wrapped = wrapped / spriteFrames * temporary.GetTrackFrameCount(nullptr, 0);
        // A fresh state stands at frame 0, so this advances from there to the wanted frame in one
        // step.
        temporary.UpdatePose(wrapped, x, y, xscale, yscale, angle, nullptr, nullptr);
        Skeleton_DrawSkeleton(temporary, colour, alpha);
    }
    s_owner = previousOwner;
}

namespace {

// One line of the bounds. Without a game shader: a plain line. With one: a line list of two vertices
// in the textured layout, whose texture coordinate the shader's inputs may ask for (0, 0 on the
// texture plain lines use; nothing without it), at the given ends, in the draw colour and depth.
void DrawBoundsLine(float x1, float y1, float x2, float y2) {
    if (!CurrentShader_Get().set) {
        Draw_LineVertices(x1, y1, x2, y2);
        return;
    }
    GRTexture* texture = Texture_White();
    if (!texture) return;
    auto* v = static_cast<QuadVertex*>(VertexBatch_Alloc(kPrimitiveLineList, texture, kVertexFormatTextured, 2));
    if (!v) return;
    const uint32_t colour = Draw_GetColour();
    const float depth = Draw_GetDepth();
    // The values follow the vertex layout: texture coordinates first, then colour, then position
    // and depth.
    v[0] = {0.0f, 0.0f, colour, x1, y1, depth};
    v[1] = {0.0f, 0.0f, colour, x2, y2, depth};
}

} // namespace

// Outlines the whole box first and then each bounding polygon, using the bounds of the last pose
// without working them out again.
void Skeleton_DrawBounds(CSkeletonInstance& state) {
    SkeletonRig* rig = state.Rig();
    if (!rig) return;
    float x0, y0, x1, y1;
    if (rig->BoundsBox(&x0, &y0, &x1, &y1)) {
        DrawBoundsLine(x0, y0, x0, y1);
        DrawBoundsLine(x0, y1, x1, y1);
        DrawBoundsLine(x1, y1, x1, y0);
        DrawBoundsLine(x1, y0, x0, y0);
    }
    std::string name;
    std::vector<float> xy;
    for (int32_t i = 0; i < rig->BoundsCount(); ++i) {
        if (!rig->BoundsPolygon(i, &name, &xy)) continue;
        const size_t n = xy.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            const size_t m = (k + 1) % n;
            DrawBoundsLine(xy[k * 2], xy[k * 2 + 1], xy[m * 2], xy[m * 2 + 1]);
        }
    }
}

namespace {

// Cross product whose sign tells the side of the edge. For the edge from (0, 0) to (10, 0) the
// point (5, 5) gives -50, a point on the line gives 0, and one on the other side is positive.
float EdgeSide(float x0, float y0, float x1, float y1, float px, float py) {
    return (y1 - y0) * (px - x0) - (x1 - x0) * (py - y0);
}

// Every edge of the closed polygon on one side: negative when `negative`, else positive.
bool InsideAllEdges(const float* xy, size_t n, float px, float py, bool negative) {
    // Fewer than three corners enclose nothing; without this test an empty list would pass the
    // loop and count as a hit.
    if (n < 3) return false;
    for (size_t k = 0; k < n; ++k) {
        const size_t m = (k + 1) % n;
        const float c = EdgeSide(xy[k * 2], xy[k * 2 + 1], xy[m * 2], xy[m * 2 + 1], px, py);
        // Points exactly on an edge and NaN results count as outside. One side for all edges is a
        // test for convex shapes; a hollow in the outline would turn away points that lie inside.
        if (negative ? !(c < 0) : !(c > 0)) return false;
    }
    return true;
}

} // namespace

// Names the slots whose attachment covers the point, nearest to the viewer first. Given an owner,
// the pose also runs its update event.
std::vector<std::string> Skeleton_FindSlotsAtPoint(CSkeletonInstance& state, CInstance* owner, float frame, float x,
                                                   float y, float xscale, float yscale, float angle, float px,
                                                   float py) {
    std::vector<std::string> hits;
    SkeletonRig* rig = state.Rig();
    if (!rig) return hits;
    state.UpdatePose(frame, x, y, xscale, yscale, angle, owner, nullptr);
    SkeletonGeometry g;
    for (int32_t slot : rig->DrawOrder()) {
        if (!rig->SlotAttachment(slot)) continue;
        const SkeletonAttachmentType type = rig->SlotAttachmentType(slot);
        // Starts from empty geometry, so corners of the previous slot cannot be tested again.
        g = SkeletonGeometry{};
        if (type == SkeletonAttachmentType::kClipping || type == SkeletonAttachmentType::kOther) continue;
        if (!rig->SlotGeometry(slot, &g)) continue;
        const size_t n = g.xy.size() / 2;
        bool hit = false;
        if (type == SkeletonAttachmentType::kRegion) {
            // A region is tested by its first four corners, which must run so that the inside is
            // negative; bounding boxes below are expected to run the other way round.
            hit = n >= 4 && InsideAllEdges(g.xy.data(), 4, px, py, true);
        } else if (type == SkeletonAttachmentType::kBoundingBox) {
            hit = InsideAllEdges(g.xy.data(), n, px, py, false);
        } else {
            // Goes through whole triples only and stops at the first hit, so a slot is listed once
            // however many of its triangles cover the point.
            for (size_t t = 0; t + 2 < g.triangles.size() && !hit; t += 3) {
                const uint16_t a = g.triangles[t], b = g.triangles[t + 1], c = g.triangles[t + 2];
                // A triangle naming a missing corner is passed over, and the rest of the mesh is
                // still tested.
                if (a >= n || b >= n || c >= n) continue;
                const float tri[6] = {g.xy[a * 2u], g.xy[a * 2u + 1], g.xy[b * 2u],
                                      g.xy[b * 2u + 1], g.xy[c * 2u], g.xy[c * 2u + 1]};
                hit = InsideAllEdges(tri, 3, px, py, true);
            }
        }
        if (hit) hits.push_back(rig->SlotName(slot));
    }
    // Slots were gathered in draw order, back to front, so turning the list round puts the topmost
    // first.
    std::reverse(hits.begin(), hits.end());
    return hits;
}
