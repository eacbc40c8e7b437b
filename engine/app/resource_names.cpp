/*
 * Walks a table of asset kinds, each paired with a function that counts its assets, and turns
 * every index that has a name into a property of one plain object. The finished object is attached
 * to the global object last, so scripts never see it half filled.
 */
#include "engine/app/resource_names.h"

#include <cstdint>

#include "engine/app/asset_kinds.h"
#include "engine/audio/sound_assets.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/render/background_table.h"
#include "engine/render/font_table.h"
#include "engine/render/game_shaders.h"
#include "engine/render/sprite_table.h"
#include "engine/world/object_table.h"
#include "engine/world/path_table.h"
#include "engine/world/room.h"
#include "engine/world/timelines.h"

namespace {

constexpr int32_t kSoundKind = 2;

struct KindCount {
    int32_t kind; // as the asset look-ups number them (engine/app/asset_kinds.h)
    int32_t (*count)();
};

// Row order is precedence, not number order: scripts (6) come before rooms (3), so a room's index
// replaces that of a script with the same name.
constexpr KindCount kKinds[] = {
    {0, [] { return g_ObjectNumber; }},
    {1, Sprite_Number},
    {kSoundKind, Audio_GetSoundCount},
    {4, Background_Number},
    {5, Path_Number},
    {7, Font_Number},
    {8, TimeLine_Number},
    {6, Script_GetCount},
    {3, Room_Count},
    {10, [] { return static_cast<int32_t>(Shader_Count()); }},
};

const char* NameOf(int32_t index, int32_t kind) {
    return kind == kSoundKind ? Audio_GetSoundName(index) : AssetKinds_Name(index, kind);
}

} // namespace

void Resources_CreateNameObject() {
    PLObjectBase* global = Variable_GetGlobalObject();
    if (!global || !JS_GetObjectPrototype()) return;
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* names = JS_NewPlainObject(&holder);
    if (!names) return;
    // Nothing else refers to the new object until the last line, so this root keeps it from being
    // collected while properties are added.
    GCRootScope keep(names);
    for (const KindCount& k : kKinds) {
        const int32_t count = k.count();
        // Indices without a name are skipped but not closed up: names at 0 and 2 keep the values 0
        // and 2.
        for (int32_t index = 0; index < count; ++index)
            if (const char* name = NameOf(index, k.kind)) names->AddReal(name, index, kValueFlagEnumerable);
    }
    global->AddObject("resource", names, kValueFlagEnumerable);
}
