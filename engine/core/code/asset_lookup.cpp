/*
 * Answers asset look-ups in both directions, from installed callbacks or from a plain list of
 * registered names. The list is searched in registration order, so the earliest of duplicate names
 * wins.
 */
#include "engine/core/code/asset_lookup.h"

#include <string>
#include <vector>

namespace {

struct AssetName {
    std::string name;
    int32_t kind;
    int32_t index;
};

std::vector<AssetName>& Names() {
    static auto* names = new std::vector<AssetName>();
    return *names;
}

AssetFinder g_Finder = nullptr;
AssetNamer g_Namer = nullptr;

} // namespace

int32_t Asset_FindByName(const char* name, int32_t* kind) {
    if (!name) return -1;
    if (g_Finder) {
        int32_t found = -1;
        const int32_t index = g_Finder(name, &found);
        // A miss by the finder is not final: the registered names are tried next, and found is
        // dropped so that *kind stays untouched.
        if (index >= 0) {
            if (kind) *kind = found;
            return index;
        }
    }
    for (const AssetName& asset : Names()) {
        if (asset.name == name) {
            if (kind) *kind = asset.kind;
            return asset.index;
        }
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t kind) {
    // Unlike the finder, an installed namer has the last word, even when it returns null.
    if (g_Namer) return g_Namer(index, kind);
    for (const AssetName& asset : Names()) {
        if (asset.index == index && asset.kind == kind && kind != 2) return asset.name.c_str();
    }
    return nullptr;
}

void Asset_SetLookups(AssetFinder finder, AssetNamer namer) {
    g_Finder = finder;
    g_Namer = namer;
}

void Asset_RegisterName(const char* name, int32_t kind, int32_t index) {
    Names().push_back({name ? name : "", kind, index});
}

void Asset_ClearNames() {
    Names().clear();
}
