#include "engine/render/sprite_table.h"

#include <string>
#include <vector>

#include "engine/base/name_hash_map.h"
#include "engine/render/sprite.h"
#include "engine/world/instance_first_forms.h"

namespace {

struct SpriteTable {
    std::vector<std::unique_ptr<CSprite>> sprites;
    std::vector<std::unique_ptr<std::string>> names; // null: an empty slot
    NameHashMap nameMap;
};

SpriteTable& Table() {
    static SpriteTable table;
    return table;
}

bool FactsOf(int32_t index, SpriteFacts* out) {
    const CSprite* s = Sprite_Data(index);
    if (!s) return false;
    out->width = s->width;
    out->height = s->height;
    out->xOrigin = s->xOrigin;
    out->yOrigin = s->yOrigin;
    out->frameCount = s->frameCount;
    out->skeleton = s->kind == kSpriteSkeleton;
    return true;
}

[[maybe_unused]] const bool s_factsInstalled = (Sprite_SetFactsProvider(FactsOf), true);

} // namespace

void Sprite_Init() {
    SpriteTable& t = Table();
    t.sprites.clear();
    t.names.clear();
    t.nameMap.Init();
}

void Sprite_FreeAll() { Sprite_Init(); }

void Sprite_ResetSlots(uint32_t count) {
    Sprite_Init();
    SpriteTable& t = Table();
    t.sprites.resize(count);
    t.names.resize(count);
}

bool Sprite_FillSlot(int32_t index, std::unique_ptr<CSprite> sprite, const char* name) {
    SpriteTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.sprites.size()) return false;
    const size_t i = static_cast<size_t>(index);
    t.names[i] = std::make_unique<std::string>(name ? name : "");
    t.nameMap.Insert(t.names[i]->c_str(), index);
    if (sprite) {
        sprite->index = index;
        sprite->name = t.names[i]->c_str();
    }
    t.sprites[i] = std::move(sprite);
    return true;
}

CSprite* Sprite_Data(int32_t index) {
    SpriteTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.sprites.size()) return nullptr;
    return t.sprites[static_cast<size_t>(index)].get();
}

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

int32_t Sprite_Find(const char* name) { return name ? Table().nameMap.FindValue(name) : -1; }

const char* Sprite_GetName(int32_t index) {
    SpriteTable& t = Table();
    if (index < 0 || static_cast<size_t>(index) >= t.names.size() || !t.names[static_cast<size_t>(index)])
        return "<undefined>";
    return t.names[static_cast<size_t>(index)]->c_str();
}

int32_t Sprite_Number() { return static_cast<int32_t>(Table().sprites.size()); }

int32_t Sprite_CountUsed() {
    int32_t used = 0;
    for (const auto& s : Table().sprites) used += s ? 1 : 0;
    return used;
}
