/*
 * Keeps the backgrounds and their names in two parallel lists under one index, and answers the
 * layer code's questions about tile animation. Background_ResetSlots sizes both lists,
 * Background_FillSlot fills them, and Background_PrepareTextures then makes the GPU side. Lookups
 * by index go through Background_Data, whose range check guards the names as well.
 */
#include "engine/render/background_table.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/background.h"
#include "engine/world/layer_animation.h"

namespace {

struct BackgroundTable {
    std::vector<std::unique_ptr<CBackground>> backgrounds;
    std::vector<std::unique_ptr<std::string>> names; // null: no name
};

// Built on the first call, so it is ready even when used during static initialisation.
BackgroundTable& Table() {
    static BackgroundTable table;
    return table;
}

// A background without a tile set still answers true, with 0 frames per tile; only an empty or
// unknown slot answers false and leaves `out` alone.
bool AnimationOf(int32_t index, TilesetAnimation* out) {
    const CBackground* background = Background_Data(index);
    if (!background) return false;
    out->frameTime = background->frameLength;
    out->framesPerTile = background->framesPerTile;
    return true;
}

// Registers the reader during static initialisation; the comma expression only supplies a value
// for the constant.
[[maybe_unused]] const bool s_animationReaderInstalled = (Layers_SetTilesetAnimationReader(AnimationOf), true);

} // namespace

void Background_Init() { Background_DeleteAll(); Table().names.clear(); }

void Background_ResetSlots(uint32_t count) {
    Background_Init();
    Table().backgrounds.resize(count);
    Table().names.resize(count);
}

bool Background_FillSlot(int32_t index, std::unique_ptr<CBackground> background, const char* name) {
    BackgroundTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.backgrounds.size()) return false;
    t.backgrounds[static_cast<size_t>(index)] = std::move(background);
    t.names[static_cast<size_t>(index)] = name ? std::make_unique<std::string>(name) : nullptr;
    return true;
}

CBackground* Background_Data(int32_t index) {
    BackgroundTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.backgrounds.size()) return nullptr;
    return t.backgrounds[static_cast<size_t>(index)].get();
}

bool Background_Exists(int32_t index) { return Background_Data(index) != nullptr; }

int32_t Background_Find(const char* name) {
    if (!name) return -1;
    BackgroundTable& t = Table();
    for (size_t i = 0; i < t.backgrounds.size(); ++i)
        if (t.backgrounds[i] && i < t.names.size() && t.names[i] && std::strcmp(t.names[i]->c_str(), name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// The pointer stays valid until the slot is refilled or the names are cleared.
const char* Background_GetName(int32_t index) {
    BackgroundTable& t = Table();
    if (!Background_Exists(index) || !t.names[static_cast<size_t>(index)]) return "<undefined>";
    return t.names[static_cast<size_t>(index)]->c_str();
}

int32_t Background_Number() { return static_cast<int32_t>(Table().backgrounds.size()); }

void Background_PrepareTextures() {
    for (auto& background : Table().backgrounds) {
        if (!background) continue;
        // The texture comes first, because BuildTPEntry copies its id.
        background->CreateTexture();
        background->BuildTPEntry();
    }
}

// The names list stays as it is; Background_Init and Background_FreeAll clear it separately.
void Background_DeleteAll() { Table().backgrounds.clear(); }

void Background_FreeAll() {
    BackgroundTable& t = Table();
    t.names.clear();
    for (auto& background : t.backgrounds)
        if (background) background->FreeTexture();
    Background_DeleteAll();
}
