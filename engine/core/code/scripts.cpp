/*
 * Keeps the table of scripts by index and runs them as compiled functions or on the bytecode
 * interpreter. Script_Load or Script_AddName fills the slots; Script_Prepare then binds each
 * record to a compiled table entry or to a CCode, and runs the global scripts. The look-ups by
 * name, id, function and code index read the same slot vector, and Script_RunByIndex chooses how a
 * script runs. The code link and the values from Script_SetGameDataInputs must be in place before
 * Script_Prepare, which reads both.
 */
#include "engine/core/code/scripts.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/code/argument_variables.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"

namespace {

struct Slot {
    std::string name;
    std::unique_ptr<CScript> script; // null: empty slot
};

std::vector<Slot>& Slots() {
    // Never destroyed, so look-ups made from destructors at exit still find a live table.
    static auto* slots = new std::vector<Slot>();
    return *slots;
}

// Script_Find's index: each name's last slot holding a script. The functions that add, remove or name
// slots drop it (their names' characters may move); the next look-up builds it again.
struct NameIndex {
    // Kept apart from the map being empty, so a table without scripts is not scanned again on
    // every look-up.
    bool built = false;
    std::unordered_map<std::string_view, int32_t> last;
};

NameIndex& Names() {
    static auto* index = new NameIndex();
    return *index;
}

// Has to run before the slots change, because the map's keys are views of the slot names and would
// be left pointing at moved or freed text.
void DropNameIndex() {
    NameIndex& index = Names();
    index.built = false;
    index.last.clear();
}

std::vector<CCode*>& GlobalScripts() {
    static auto* codes = new std::vector<CCode*>();
    return *codes;
}

// The game data's global-script list and info flags, as the loader set them.
struct GameDataInputs {
    std::vector<int32_t> globalScripts;
    uint32_t infoFlags = 0;
};

GameDataInputs& Inputs() {
    static auto* inputs = new GameDataInputs();
    return *inputs;
}

// The list owns its code objects through raw pointers, so they are deleted before the pointers are
// dropped.
void FreeGlobalScripts() {
    for (CCode* code : GlobalScripts()) delete code;
    GlobalScripts().clear();
}

constexpr int32_t kFirstScriptId = 100000;
constexpr const char kScriptPrefix[] = "twc_Script_";
constexpr const char kUndefinedName[] = "<undefined>";

// Accepts an id or a bare index: 100007 and 7 both give 7. A negative value passes through and is
// rejected by Script_Data.
int32_t IndexOfId(int32_t id) { return id >= kFirstScriptId ? id - kFirstScriptId : id; }

bool ReadU32(const uint8_t* base, size_t length, size_t at, uint32_t* out) {
    // Subtracting instead of computing at + 4 cannot wrap around. With length 10 and at 7, only 3
    // bytes remain, so the read is refused and *out stays untouched.
    if (at > length || length - at < 4) return false;
    std::memcpy(out, base + at, 4);
    return true;
}

// The zero-terminated text at a file offset, or null when it does not lie wholly inside the data.
const char* TextAt(const uint8_t* data, size_t size, uint32_t offset) {
    // Offset 0 counts as no text. The search for the terminator is limited to the bytes left after
    // the offset, so it never reads past the data.
    if (offset == 0 || offset >= size) return nullptr;
    return std::memchr(data + offset, 0, size - offset) ? reinterpret_cast<const char*>(data + offset) : nullptr;
}

// Restores the current argument area on every exit.
class ArgumentAreaScope {
public:
    ArgumentAreaScope()
        : m_area(Argument_GetCurrentArea()), m_count(Argument_GetCurrentCount()),
          m_capacity(Argument_GetCurrentCapacity()) {}
    // Runs on exceptions as well, so a nested script run cannot leave its caller with the wrong
    // arguments.
    ~ArgumentAreaScope() { Argument_SetCurrent(m_area, m_count, m_capacity); }
    ArgumentAreaScope(const ArgumentAreaScope&) = delete;
    ArgumentAreaScope& operator=(const ArgumentAreaScope&) = delete;

private:
    RValue* m_area;
    int32_t m_count;
    int32_t m_capacity;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// CScript

uint64_t g_ScriptTableVersion = 1;

CScript::~CScript() { delete code; }

// Only the name pointer is kept, so the text must outlive the record or be repointed. The old code
// object goes away here, and PrepareCode has to follow to bind the new code index.
bool CScript::Load(const char* recordName, int32_t recordCodeIndex) {
    ++g_ScriptTableVersion;
    name = recordName;
    delete code;
    code = nullptr;
    codeIndex = recordCodeIndex;
    return true;
}

bool CScript::PrepareCode() {
    // The constructor bit is a marker inside codeIndex and not part of the position, so it is
    // cleared before either table is searched. The CCode below still receives the unmasked value.
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(codeIndex) & ~kScriptConstructorBit);
    ++g_ScriptTableVersion;
    // A compiled entry takes precedence; bytecode is considered only when the link has no entry at
    // this index.
    entry = GameCodeLink_GetEntry(index);
    // A script of the game data's bytecode runs on the interpreter.
    if (!entry && !code && Code_GetBytecode(index)) code = new CCode(codeIndex, 0);
    return entry != nullptr || code != nullptr;
}

// ---------------------------------------------------------------------------------------------------
// The table

void Script_Init() {
    ++g_ScriptTableVersion;
    DropNameIndex();
    // Capacity is tested rather than size, so a table still holding storage is reported even when
    // it has no scripts.
    if (Slots().capacity() > 0)
        ErrorConsole->Output("Script_Init called with Script_Main_number %d\n",
                             static_cast<int32_t>(Slots().size()));
    Slots().clear();
    Slots().shrink_to_fit();
}

int32_t Script_AddName(const char* name) {
    ++g_ScriptTableVersion;
    DropNameIndex();
    std::vector<Slot>& slots = Slots();
    // A null name is stored as empty text. The new script always takes the last position, so
    // existing indices do not change.
    slots.push_back(Slot{name ? name : "", std::make_unique<CScript>()});
    // Moving a std::string may move its characters (short names), so every record is pointed at its
    // slot's text again.
    for (Slot& slot : slots)
        if (slot.script) slot.script->name = slot.name.c_str();
    return static_cast<int32_t>(slots.size()) - 1;
}

// The body holds a count followed by that many 32-bit offsets. Each offset points into data, not
// into body, at a record of two 32-bit values: name offset, then code index. Any failure empties
// the whole table, so a partly loaded one is never left behind.
bool Script_Load(const uint8_t* body, size_t length, const uint8_t* data, size_t dataSize, std::string* error) {
    ++g_ScriptTableVersion;
    DropNameIndex();
    std::vector<Slot>& slots = Slots();
    slots.clear();
    auto fail = [&](const char* what, uint32_t i) {
        slots.clear();
        if (error) {
            char line[256];
            std::snprintf(line, sizeof line, "Script chunk: %s (script %u)\n", what, i);
            *error += line;
        }
        return false;
    };
    uint32_t count = 0;
    if (!ReadU32(body, length, 0, &count)) return fail("too short for its count", 0);
    // Dividing the remaining length avoids overflow in 4 * count. A 20-byte chunk has room for 4
    // offsets, so a count of 5 fails, and it does so before resize allocates anything.
    if ((length - 4) / 4 < count) return fail("count runs past the chunk", count);
    slots.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        ReadU32(body, length, 4 + 4 * static_cast<size_t>(i), &offset);
        // A zero offset leaves an empty slot in place, so the scripts after it keep their indices.
        if (offset == 0) continue;
        uint32_t nameOffset = 0, codeIndex = 0;
        if (offset > dataSize || !ReadU32(data, dataSize, offset, &nameOffset) ||
            !ReadU32(data, dataSize, static_cast<size_t>(offset) + 4, &codeIndex))
            return fail("record lies outside the game data", i);
        const char* name = TextAt(data, dataSize, nameOffset);
        if (!name) return fail("name lies outside the game data", i);
        slots[i].script = std::make_unique<CScript>();
        // The record's name points into the game data, while the slot stores a copy of its own.
        // The data must therefore stay in memory until Script_AddName repoints the records.
        slots[i].script->Load(name, static_cast<int32_t>(codeIndex));
        slots[i].name = name;
    }
    return true;
}

bool Script_Prepare() {
    // The method prototype exists before any script runs.
    Method_GetPrototype();

    std::vector<Slot>& slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        CScript* script = slots[i].script.get();
        // Empty slots are skipped. PrepareCode fails only when the index has neither a compiled
        // entry nor bytecode.
        if (!script || script->PrepareCode()) continue;
        char reason[256];
        std::snprintf(reason, sizeof reason, "code index %d names no entry of the compiled script table (%d entries)",
                      static_cast<int32_t>(static_cast<uint32_t>(script->codeIndex) & ~kScriptConstructorBit),
                      GameCodeLink_GetScriptCount());
        Error_Runtime("COMPILATION ERROR in Script: %s\n%s", slots[i].name.c_str(), reason);
        // Needed because Error_Runtime returns normally while errors are suppressed.
        return false;
    }

    // Drops the code objects of an earlier call, so preparing twice does not run the global
    // scripts twice over.
    FreeGlobalScripts();
    PLObjectBase* global = Variable_GetGlobalObject();
    // Every code object is created before the first one runs, so a running global script already
    // sees the full list.
    for (int32_t codeIndex : Inputs().globalScripts) GlobalScripts().push_back(new CCode(codeIndex, 0));
    for (CCode* code : GlobalScripts()) {
        RValue result = RValue_MakeUndefined();
        // The global object serves as both self and other, so it has to be created before this
        // function is called.
        Code_RunChecked(global, global, code, &result, 0);
        RValue_FreeToUndefined(&result);
    }

    // With the prototype object model, scripts whose code starts at offset 0 run once here. Scripts of
    // the compiled configuration have no code record: they have nothing to run at this point.
    if (Inputs().infoFlags & kGameInfoPrototypeObjectModel) {
        for (size_t i = 0; i < slots.size(); ++i) {
            CScript* script = slots[i].script.get();
            if (!script || !script->GetCode() || script->GetCode()->startOffset != 0) continue;
            RValue result;
            RValue_SetUnset(&result);
            Script_RunByIndex(static_cast<int32_t>(i), global, global, 0, &result, nullptr);
            RValue_FreeToUndefined(&result);
        }
    }
    return true;
}

void Script_SetGameDataInputs(std::vector<int32_t> globalScripts, uint32_t infoFlags) {
    Inputs().globalScripts = std::move(globalScripts);
    Inputs().infoFlags = infoFlags;
}

// Leaves the inputs from Script_SetGameDataInputs in place; only the table and the global code
// objects are released.
void Script_Free() {
    ErrorConsole->Output("Script_Free called\n");
    ++g_ScriptTableVersion;
    DropNameIndex();
    Slots().clear();
    Slots().shrink_to_fit();
    FreeGlobalScripts();
}

int32_t Script_GetCount() {
    return static_cast<int32_t>(Slots().size());
}

// Matches the full stored name, prefix included, and returns a bare index, unlike Script_FindId.
int32_t Script_Find(const char* name) {
    if (!name) return -1;
    NameIndex& index = Names();
    if (!index.built) {
        const std::vector<Slot>& slots = Slots();
        // Walking upwards lets later slots overwrite earlier ones: a name held by slots 2 and 5
        // maps to 5.
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].script) index.last[slots[i].name] = static_cast<int32_t>(i);
        index.built = true;
    }
    const auto found = index.last.find(name);
    return found == index.last.end() ? -1 : found->second;
}

int32_t Script_FindId(const char* text) {
    if (!text) return -1;
    char prefixed[1024];
    std::snprintf(prefixed, sizeof prefixed, "twc_Script_%s", text);
    const std::vector<Slot>& slots = Slots();
    // Searches from the end, so the highest matching slot wins whichever of the two spellings it
    // carries. Text "jump" with slot 3 named "twc_Script_jump" gives 100003.
    for (size_t i = slots.size(); i-- > 0;) {
        if (!slots[i].script) continue;
        if (slots[i].name == prefixed || slots[i].name == text) return kFirstScriptId + static_cast<int32_t>(i);
    }
    return -1;
}

CScript* Script_Data(int32_t index) {
    const std::vector<Slot>& slots = Slots();
    // A negative index turns into a huge unsigned value, so the single comparison rejects both
    // ends of the range.
    return static_cast<size_t>(index) < slots.size() ? slots[static_cast<size_t>(index)].script.get() : nullptr;
}

bool Script_Exists(int32_t id) {
    return Script_Data(IndexOfId(id)) != nullptr;
}

const char* Script_GetName(int32_t id) {
    CScript* script = Script_Data(IndexOfId(id));
    if (!script || !script->name) return kUndefinedName;
    // sizeof counts the terminator, hence the minus one: 11 characters are skipped, and
    // "twc_Script_jump" is reported as "jump". The result points into the script's own name and is
    // no copy.
    constexpr size_t kPrefixLength = sizeof(kScriptPrefix) - 1;
    if (std::strncmp(script->name, kScriptPrefix, kPrefixLength) == 0) return script->name + kPrefixLength;
    return script->name;
}

const char* Script_GetFullName(int32_t index) {
    CScript* script = Script_Data(index);
    return script && script->name ? script->name : kUndefinedName;
}

// Entries are bound by PrepareCode, so nothing matches before Script_Prepare has run. When several
// scripts share a function, the lowest index is returned.
int32_t Script_FindIndexByFunction(CompiledScriptFunction function) {
    const std::vector<Slot>& slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        const CScript* script = slots[i].script.get();
        if (script && script->entry && script->entry->function == function) return static_cast<int32_t>(i);
    }
    return -1;
}

CScript* Script_FindByFunction(CompiledScriptFunction function) {
    const int32_t index = Script_FindIndexByFunction(function);
    return index >= 0 ? Slots()[static_cast<size_t>(index)].script.get() : nullptr;
}

// Finds only scripts that own a code object; those bound to a compiled entry alone are passed
// over.
CScript* Script_FindByCode(int32_t codeIndex) {
    for (const Slot& slot : Slots())
        if (slot.script && slot.script->GetCode() && slot.script->GetCode()->index == codeIndex)
            return slot.script.get();
    return nullptr;
}

bool Script_RunByIndex(int32_t id, PLObjectBase* self, PLObjectBase* other, int n, RValue* result,
                       RValue* arguments) {
    // Declared first so that every return below, and an exception from the script, restores the
    // caller's argument area.
    ArgumentAreaScope savedArguments;
    CScript* script = Script_Data(IndexOfId(id));
    // False means that no script has this id. A script with nothing to run still returns true
    // further down and leaves *result untouched.
    if (!script) return false;
    CCode* code = script->GetCode();
    // A script with a code record runs as bytecode.
    if (code) {
        VM_RunScript(script, self, other, result, n < 0 || !arguments ? 0 : n, arguments);
        return true;
    }
    if (!script->entry || !script->entry->function) return true;
    if (n < 0 || !arguments) n = 0;
    // The compiled function can reach its arguments in two ways, through the current argument area
    // set here and through the pointer array built next. Both refer to the caller's values, so
    // writes through either change them.
    Argument_SetCurrent(arguments, n);
    std::vector<RValue*> pointers(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) pointers[static_cast<size_t>(i)] = &arguments[i];
    script->entry->function(self, other, *result, n, pointers.data());
    return true;
}

int32_t Script_GetGlobalScriptCount() { return static_cast<int32_t>(GlobalScripts().size()); }

CCode* Script_GetGlobalScript(int32_t index) {
    if (index < 0 || index >= Script_GetGlobalScriptCount()) return nullptr;
    return GlobalScripts()[static_cast<size_t>(index)];
}
