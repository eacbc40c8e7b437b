/*
 * Keeps script records in a growing table where a script's index is its position, and finds them
 * by index, id, name or compiled function. Records are only appended, and leave only when
 * Script_Init empties the whole table, so an index holds until then.
 */
#include "engine/code/scripts.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Slot {
    std::string name;
    std::unique_ptr<CScript> script;
};

// The vector is allocated once and never deleted, so it outlasts the destructors of other statics
// at exit.
std::vector<Slot>& Slots() {
    static auto* slots = new std::vector<Slot>();
    return *slots;
}

constexpr int32_t kFirstScriptId = 100000;
constexpr const char kScriptPrefix[] = "twc_Script_";

} // namespace

void Script_Init() {
    // This destroys the records as well, so pointers obtained from Script_Data end here.
    Slots().clear();
}

int32_t Script_AddName(const char* name) {
    std::vector<Slot>& slots = Slots();
    slots.push_back(Slot{name ? name : "", std::make_unique<CScript>()});
    slots.back().script->name = slots.back().name.c_str();
    // Earlier records' name pointers stay valid: moving a std::string may move its characters only
    // when they live inside it (short names), so every record is pointed at its slot's text again.
    for (Slot& slot : slots) slot.script->name = slot.name.c_str();
    return static_cast<int32_t>(slots.size()) - 1;
}

int32_t Script_GetCount() {
    return static_cast<int32_t>(Slots().size());
}

int32_t Script_Find(const char* name) {
    if (!name) return -1;
    const std::vector<Slot>& slots = Slots();
    // Going backwards makes the latest of several equal names win; the test comes before the
    // decrement, so slot 0 is still visited.
    for (size_t i = slots.size(); i-- > 0;) {
        if (slots[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

CScript* Script_Data(int32_t index) {
    if (index < 0 || index >= Script_GetCount()) return nullptr;
    return Slots()[static_cast<size_t>(index)].script.get();
}

bool Script_Exists(int32_t id) {
    return Script_Data(id >= kFirstScriptId ? id - kFirstScriptId : id) != nullptr;
}

const char* Script_GetName(int32_t id) {
    // Id 100002 and index 2 both lead to slot 2.
    CScript* script = Script_Data(id >= kFirstScriptId ? id - kFirstScriptId : id);
    if (!script || !script->name) return "<undefined>";
    // sizeof counts the terminator, which must stay out of the prefix comparison.
    constexpr size_t kPrefixLength = sizeof(kScriptPrefix) - 1;
    if (std::strncmp(script->name, kScriptPrefix, kPrefixLength) == 0) return script->name + kPrefixLength;
    return script->name;
}

CScript* Script_FindByFunction(CompiledScriptFunction function) {
    for (const Slot& slot : Slots())
        if (slot.script && slot.script->entry && slot.script->entry->function == function) return slot.script.get();
    return nullptr;
}
