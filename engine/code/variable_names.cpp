/*
 * Hands out ids in order of first registration and maps both ways: a hash map from name to id, and
 * a vector indexed by id - 100000. The two must grow together.
 */
#include "engine/code/variable_names.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Registry {
    std::unordered_map<std::string, int> ids;
    std::vector<std::unique_ptr<std::string>> names;
};

Registry& Names() {
    static auto* registry = new Registry();
    return *registry;
}

} // namespace

int Code_Variable_FindAllocSlot(const char* name) {
    if (!name) return -1;
    Registry& r = Names();
    auto it = r.ids.find(name);
    if (it != r.ids.end()) return it->second;
    // The size before the push gives the id, so the third name registered gets 100002.
    int id = kFirstUserVariableId + static_cast<int>(r.names.size());
    // Each string has its own allocation, so growing the vector leaves texts returned by
    // Code_Variable_GetName in place.
    r.names.push_back(std::make_unique<std::string>(name));
    r.ids.emplace(name, id);
    return id;
}

int Code_Variable_Find(const char* name) {
    if (!name) return -1;
    Registry& r = Names();
    auto it = r.ids.find(name);
    return it == r.ids.end() ? -1 : it->second;
}

const char* Code_Variable_GetName(int id) {
    Registry& r = Names();
    int position = id - kFirstUserVariableId;
    if (position < 0 || position >= static_cast<int>(r.names.size())) return "<unknown variable>";
    return r.names[static_cast<size_t>(position)]->c_str();
}
