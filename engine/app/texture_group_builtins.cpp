/*
 * Gives scripts control over which textures are on the device and lets them list what a texture
 * group holds. The residency functions take a texture id or a group name: Residence and
 * F_TextureIsReady resolve it to pages and act on each page's texture. F_TextureGroupGet copies a
 * group's list into a script array. The debug level set by F_TextureDebugMessages is read by
 * LogResidency, which the texture code calls through a hook installed at static initialization.
 */
#include "engine/app/texture_group_builtins.h"

#include <cstring>
#include <vector>

#include "engine/app/texture_groups.h"
#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"

namespace {

// 0 writes nothing, 1 reports textures that belong to a group, and 2 or more also reports those
// without one.
int32_t g_DebugLevel = 0;

// Null both for an id without a page and for a page without a texture; Handle and IsResident
// accept either.
GRTexture* TextureOf(int32_t id) {
    TexturePage* page = Texture_GetPage(id);
    return page ? page->texture : nullptr;
}

void LogResidency(const GRTexture* texture, bool unpacked) {
    // The level is tested before the group search, which walks the page lists of the groups, so a
    // silent game does not pay for it.
    if (!texture || texture->textureId == -1 || g_DebugLevel == 0) return;
    const char* what = unpacked ? "unpacked" : "flushed";
    const TextureGroup* group = TextureGroup_FindByPage(texture->textureId);
    if (group) {
        ErrorConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, group->name,
                             texture->textureId, texture->width, texture->height);
    } else if (g_DebugLevel >= 2) {
        ErrorConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                             texture->textureId, texture->width, texture->height);
    }
}

// The comma expression exists for its side effect: it installs the hook while the statics are
// initialized, without a call from start-up code. The level is constant-initialized to 0, so an
// early call finds it ready.
[[maybe_unused]] const bool s_residencyLogInstalled = (Texture_SetResidencyLog(LogResidency), true);

enum class Residency { Prefetch, Flush };

void Handle(GRTexture* texture, Residency what) {
    if (!texture) return;
    if (what == Residency::Prefetch) GRTexture_Prepare(texture);
    else GRTexture_ReleaseGPU(texture);
}

// Shared body of prefetch and flush. The result is set first, so that each way out returns -1, an
// unknown group included.
void Residence(RValue& result, RValue* args, const char* name, Residency what) {
    RValue_SetReal(&result, -1);
    // Vertices still waiting in the batch may use a texture about to leave the device, so they are
    // drawn first. Prefetching takes nothing away and needs no flush.
    if (what == Residency::Flush) VertexBatch_Flush();
    // Anything but a string is read as a single texture id; only a string names a group.
    if (args[0].Kind() != VALUE_STRING) {
        Handle(TextureOf(Arg_GetInt32(args, 0)), what);
        return;
    }
    const char* groupName = Arg_GetString(args, 0);
    const TextureGroup* group = TextureGroup_Find(groupName);
    if (!group) {
        DebugConsole->Output("%s(): Texture group %s not found\n", name, groupName);
        return;
    }
    for (int32_t id : group->pages) Handle(TextureOf(id), what);
}

void F_TexturePrefetch(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Residence(result, args, "texture_prefetch", Residency::Prefetch);
}

void F_TextureFlush(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Residence(result, args, "texture_flush", Residency::Flush);
}

bool IsResident(int32_t id) {
    const GRTexture* texture = TextureOf(id);
    return texture && texture->resident;
}

// Only asks and does not load: a texture that is not on the device gives 0 until something else
// brings it there.
void F_TextureIsReady(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, 0);
    if (args[0].Kind() != VALUE_STRING) {
        RValue_SetReal(&result, IsResident(Arg_GetInt32(args, 0)) ? 1 : 0);
        return;
    }
    const char* groupName = Arg_GetString(args, 0);
    const TextureGroup* group = TextureGroup_Find(groupName);
    if (!group) {
        DebugConsole->Output("texture_is_ready(): Texture group %s not found\n", groupName);
        return;
    }
    // Starts true, so a group without pages counts as ready. One page that is not resident makes
    // the answer 0 for the whole group.
    bool ready = true;
    for (int32_t id : group->pages) ready = ready && IsResident(id);
    RValue_SetReal(&result, ready ? 1 : 0);
}

// Copies a group's list out of the file image, where it need not be aligned for int32_t. A null
// list or a count of 0 or less gives an empty vector.
std::vector<int32_t> Ids(const uint8_t* list, int32_t count) {
    std::vector<int32_t> ids(static_cast<size_t>(count > 0 && list ? count : 0));
    if (!ids.empty()) std::memcpy(ids.data(), list, ids.size() * 4);
    return ids;
}

// The order must match kNames in F_TextureGroupGet, which is indexed by these values.
enum class List { Textures, Sprites, Fonts, Tilesets };

// A template because the built-in table takes a plain function pointer: each list gets its own
// function, and the choice is fixed at compile time.
template <List Which> void F_TextureGroupGet(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    static const char* const kNames[] = {"texturegroup_get_textures", "texturegroup_get_sprites",
                                         "texturegroup_get_fonts", "texturegroup_get_tilesets"};
    if (argc != 1) Error_Runtime("%s() - needs the name of the texture group", kNames[static_cast<int>(Which)]);
    std::vector<int32_t> ids;
    // An unknown group leaves the vector empty, so the script gets an empty array and no message.
    if (const TextureGroup* group = TextureGroup_Find(Arg_GetString(args, 0))) {
        switch (Which) {
        // These are texture ids once the pages have been loaded, and they include the atlas pages
        // of the group's skeleton sprites.
        case List::Textures: ids = group->pages; break;
        case List::Sprites: ids = Ids(group->sprites, group->spriteCount); break;
        case List::Fonts: ids = Ids(group->fonts, group->fontCount); break;
        case List::Tilesets: ids = Ids(group->tilesets, group->tilesetCount); break;
        }
    }
    // Script numbers are doubles, and a double holds every 32-bit integer exactly.
    std::vector<double> reals(ids.begin(), ids.end());
    Array_SetRealsResult(result, reals.data(), static_cast<int32_t>(reals.size()));
}

void F_TextureDebugMessages(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    g_DebugLevel = Arg_GetInt32(args, 0);
    RValue_SetReal(&result, -1);
}

} // namespace

// The names here are separate from those the functions put in their messages, so a renamed
// built-in has to be changed in both places.
void TextureGroupBuiltins_Register() {
    Code_Function_Add("texture_is_ready", F_TextureIsReady, 1);
    Code_Function_Add("texture_prefetch", F_TexturePrefetch, 1);
    Code_Function_Add("texture_flush", F_TextureFlush, 1);
    Code_Function_Add("texturegroup_get_textures", F_TextureGroupGet<List::Textures>, 1);
    Code_Function_Add("texturegroup_get_sprites", F_TextureGroupGet<List::Sprites>, 1);
    Code_Function_Add("texturegroup_get_fonts", F_TextureGroupGet<List::Fonts>, 1);
    Code_Function_Add("texturegroup_get_tilesets", F_TextureGroupGet<List::Tilesets>, 1);
    Code_Function_Add("texture_debug_messages", F_TextureDebugMessages, 1);
}

int32_t TextureGroupBuiltins_DebugLevel() {
    return g_DebugLevel;
}
