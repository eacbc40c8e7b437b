// The asset look-ups by name and by index over every asset manager, in the fixed order of kinds.
#include "engine/app/asset_kinds.h"

#include <cstring>

#include "engine/audio/sound_assets.h"
#include "engine/core/code/asset_lookup.h"
#include "engine/core/code/scripts.h"
#include "engine/render/background_table.h"
#include "engine/render/font_table.h"
#include "engine/render/game_shaders.h"
#include "engine/render/sprite_table.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "engine/world/object_names.h"
#include "engine/world/object_table.h"
#include "engine/world/path_table.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"
#include "engine/world/timelines.h"

namespace {

int32_t ShaderFind(const char* name) { return Shader_Find(name); }

// find must answer a negative number for a miss, since AssetKinds_Find takes 0 and up as a hit.
struct KindFinder {
    int32_t kind;
    int32_t (*find)(const char* name);
};

// The row order settles shared names: an object and a sprite both called door resolve to the
// object, kind 0. It is not kind order, as scripts (6) come after timelines (8) and rooms (3)
// later still.
constexpr KindFinder kFinders[] = {
    {0, Object_FindByName}, {1, Sprite_Find},    {2, Audio_FindSoundByName}, {4, Background_Find},
    {5, Path_Find},         {7, Font_Find},      {8, TimeLine_Find},         {6, Script_FindId},
    {3, Room_Find},         {10, ShaderFind},    {11, Sequence_Find},        {12, AnimCurve_Find},
};

} // namespace

int32_t AssetKinds_Find(const char* name, int32_t* kind) {
    for (const KindFinder& finder : kFinders) {
        const int32_t index = finder.find(name);
        // Index 0 is a valid asset. The kind is written only on a hit, so callers preset it.
        if (index >= 0) {
            *kind = finder.kind;
            return index;
        }
    }
    return -1;
}

namespace {

// A name from a look-up that answers "<undefined>" for a missing index.
const char* Defined(const char* name) {
    // Maps that text and null alike to null, so callers have one thing to test.
    return name && std::strcmp(name, "<undefined>") != 0 ? name : nullptr;
}

} // namespace

const char* AssetKinds_Name(int32_t index, int32_t kind) {
    // Stops negative indices before they reach a manager.
    if (index < 0) return nullptr;
    switch (kind) {
    // Objects and timelines get no existence test here; a missing one shows by its name text.
    case 0: return Defined(Object_GetName(index));
    case 1: return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    case 3: return Room_Exists(index) ? Defined(Room_Name(index)) : nullptr;
    case 4: return Background_Exists(index) ? Background_GetName(index) : nullptr;
    case 5: return Path_Exists(index) ? Path_GetName(index) : nullptr;
    case 6: return Script_Exists(index) ? Script_GetName(index) : nullptr;
    case 7: return Font_Exists(index) ? Font_GetName(index) : nullptr;
    case 8: return Defined(TimeLine_Name(index));
    case 10: return Shader_Exists(index) ? Shader_GetName(index) : nullptr;
    // Sequence and curve names are handed on as they come, without a test at this level.
    case 11: return Sequence_GetName(index);
    case 12: return AnimCurve_GetName(index);
    default: return nullptr; // sounds have no name here; 9 is no kind
    }
}
