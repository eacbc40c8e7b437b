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

} // namespace

int32_t Asset_FindByName(const char* name, int32_t* kind) {
    if (!name) return -1;
    for (const AssetName& asset : Names()) {
        if (asset.name == name) {
            if (kind) *kind = asset.kind;
            return asset.index;
        }
    }
    return -1;
}

void Asset_RegisterName(const char* name, int32_t kind, int32_t index) {
    Names().push_back({name ? name : "", kind, index});
}

void Asset_ClearNames() {
    Names().clear();
}
