#include "engine/core/code/extension_functions.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string>& Names() {
    static auto* names = new std::vector<std::string>();
    return *names;
}

} // namespace

void Extension_ClearFunctions() {
    Names().clear();
}

int32_t Extension_AddFunctionName(const char* name) {
    Names().emplace_back(name ? name : "");
    return static_cast<int32_t>(Names().size()) - 1;
}

int32_t Extension_FindFunction(const char* name) {
    if (!name) return -1;
    const std::vector<std::string>& names = Names();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
}
