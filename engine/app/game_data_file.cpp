#include "engine/app/game_data_file.h"

#include "engine/app/world_chunks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/anim_curve_chunk.h"
#include "engine/app/background_chunk.h"
#include "engine/app/asset_tags.h"
#include "engine/app/code_chunk.h"
#include "engine/app/extension_chunk.h"
#include "engine/app/font_chunk.h"
#include "engine/app/game_data_bytes.h"
#include "engine/app/game_data_image.h"
#include "engine/app/game_file_header.h"
#include "engine/app/game_options.h"
#include "engine/app/game_strings.h"
#include "engine/app/particle_shapes_chunk.h"
#include "engine/app/language_chunk.h"
#include "engine/app/path_chunk.h"
#include "engine/app/resource_names.h"
#include "engine/app/sequence_chunk.h"
#include "engine/app/shader_chunk.h"
#include "engine/app/sprite_chunk.h"
#include "engine/app/texture_chunks.h"
#include "engine/app/texture_groups.h"
#include "engine/app/timeline_chunk.h"
#include "engine/audio/audio_groups.h"
#include "engine/audio/audio_tick.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/constants.h"
#include "engine/core/code/debug_symbols.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/gc.h"
#include "engine/core/object_container.h"
#include "engine/core/script/runtime_setup.h"
#include "engine/platform/game_message_box.h"
#include "engine/render/font_table.h"
#include "engine/render/game_shaders.h"
#include "engine/world/path_table.h"
#include "engine/platform/regular_file.h"
#include "engine/library/extensions.h"
#include "engine/sequence/sequence.h"
#include "engine/world/timelines.h"

namespace {

constexpr int32_t kRelativeOffsetVersion = 15;
constexpr size_t kChunkHeaderSize = 8;

struct VariableEntry {
    const char* name;
    int32_t scope;
    int32_t slot;
};

struct FunctionEntry {
    const char* name;
    uint32_t references;
    uint32_t first;
};

struct LoaderState {
    GameDataImage data;
    bool scanned = false; // the first pass has read the file
    bool loaded = false;  // the second pass and the name resolution succeeded
    bool codeSeen = false;
    int32_t version = 0;
    uint32_t infoFlags = 0;
    const uint8_t* stringTable = nullptr; // the STRG offsets array
    const uint8_t* variableTable = nullptr;
    uint32_t variableWords = 0;
    int32_t headerFamily = 0; // 700 for a "GEN7" or "GENL" header
    std::vector<const char*> strings;
    std::vector<const char*> codeNames;
    std::vector<int32_t> globalScripts;
    std::vector<VariableEntry> variables;
    std::vector<FunctionEntry> functions;
    // The global object the second pass made (the game's own while the data is loaded).
    PLObjectBase* global = nullptr;
};

LoaderState& S() {
    static auto* state = new LoaderState();
    return *state;
}

void (*g_registerBuiltins)() = nullptr;

// Script_Prepare reads the global-script list and the info flags from the scripts' registry.
void PushScriptInputs(const LoaderState& s) {
    Script_SetGameDataInputs(s.globalScripts, s.infoFlags);
}

// The sounds' data left on disk by GameDataImage::Read is read when a sound is prepared.
[[maybe_unused]] const bool s_imageReaderInstalled =
    (Audio_SetImageReader([](const uint8_t* at, size_t length) { return S().data.ReadDeferred(at, length); }), true);

// Local variable names are found among this file's strings.
[[maybe_unused]] const bool s_stringFinderInstalled = (Code_Variable_SetStringTableFinder(GameData_FindString), true);

// Reads a game data file with every access checked; problems are collected as lines of text.
class Reader {
public:
    Reader(uint8_t* data, size_t size, std::string* error) : m_data(data), m_size(size), m_error(error) {}

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (m_error) {
            *m_error += line;
            *m_error += '\n';
        }
        m_ok = false;
        return false;
    }
    bool ok() const { return m_ok; }

    static bool U32(const uint8_t* base, size_t length, size_t offset, uint32_t* out) {
        return GameDataView::U32(base, length, offset, out);
    }
    bool FileU32(size_t offset, uint32_t* out) const { return View().FileU32(offset, out); }
    const char* Text(uint32_t offset) const { return View().Text(offset); }
    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    GameDataView View() const { return GameDataView{m_data, m_size}; }
    std::string* Error() const { return m_error; }
    // A reader of another module failed: its message is in the error text already.
    bool Failed() {
        m_ok = false;
        return false;
    }
    // Reference chains patch each word of the file at most once, so all chains together hold at most
    // one reference per word: a step beyond that is a bad chain. False once the budget is spent.
    bool TakeReference() {
        if (m_referencesLeft == 0) return false;
        --m_referencesLeft;
        return true;
    }

private:
    uint8_t* m_data;
    size_t m_size;
    std::string* m_error;
    bool m_ok = true;
    size_t m_referencesLeft = m_size / 4;
};

struct Chunk {
    char tag[5];
    uint8_t* body;
    uint32_t length;
};

// Splits the container into chunks. False (with the reason) for a bad container.
bool ReadChunks(Reader& r, std::vector<Chunk>* chunks) {
    if (!GameData_CheckContainerHeader(r.Data(), r.Size(), r.Error())) return r.Failed();
    const uint8_t* d = r.Data();
    size_t at = kChunkHeaderSize;
    while (at < r.Size()) {
        if (r.Size() - at < kChunkHeaderSize)
            return r.Fail("Chunk header at offset %zu runs past the end of the game data", at);
        Chunk c{};
        std::memcpy(c.tag, d + at, 4);
        c.tag[4] = 0;
        r.FileU32(at + 4, &c.length);
        if (c.length > r.Size() - at - kChunkHeaderSize)
            return r.Fail("Chunk %s at offset %zu: body length %u runs past the end of the game data", c.tag, at,
                          c.length);
        c.body = r.Data() + at + kChunkHeaderSize;
        chunks->push_back(c);
        at += kChunkHeaderSize + c.length;
    }
    return true;
}

bool IsTag(const Chunk& c, const char* tag) { return std::memcmp(c.tag, tag, 4) == 0; }
bool IsHeaderTag(const Chunk& c) { return IsTag(c, "GEN8") || IsTag(c, "GEN7") || IsTag(c, "GENL"); }

// ---------------------------------------------------------------------------------------------------
// First pass

bool ReadHeader(Reader& r, const Chunk& c, LoaderState& s) {
    if (!GameHeader_ReadFirstPass(c.body, c.length, r.View(), r.Error())) return r.Failed();
    s.version = GameHeader_GetFormatVersion();
    s.infoFlags = GameHeader_GetInfoFlags();
    PushScriptInputs(s);
    return true;
}

// String table: count, then the file offsets of the strings; each string is stored as a u32 length,
// the text and a terminating zero, and its offset names the length word.
bool ReadStrings(Reader& r, const Chunk& c, LoaderState& s) {
    s.strings.clear();
    uint32_t count = 0;
    if (!Reader::U32(c.body, c.length, 0, &count) || (c.length - 4) / 4 < count)
        return r.Fail("String chunk: its count runs past the chunk");
    s.stringTable = c.body + 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, length = 0;
        Reader::U32(c.body, c.length, 4 + 4 * static_cast<size_t>(i), &offset);
        if (offset == 0 || !r.FileU32(offset, &length) || !r.View().Holds(offset + size_t{4}, size_t{length} + 1) ||
            r.Data()[offset + size_t{4} + length] != 0)
            return r.Fail("String chunk: string %u lies outside the game data", i);
        s.strings.push_back(reinterpret_cast<const char*>(r.Data() + offset + 4));
    }
    return true;
}

// Patches a reference chain: `count` words, the first at `position`; each word holds the distance to
// the next one (low bits, sign-extended) and receives the id in its low 27 bits. A chain longer than
// the file can hold, or a step that does not move while references remain, fails the load.
bool PatchChain(Reader& r, const char* name, uint32_t count, uint32_t position, int32_t id, uint32_t operand,
                int deltaBits, bool functionChain) {
    int64_t at = position;
    if (count > r.Size() / 4)
        return r.Fail("The references of %s (%u) are more than the game data can hold", name, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.TakeReference())
            return r.Fail("The references of %s and those before them are more than the game data can hold", name);
        uint32_t word = 0;
        if (at < 0 || !r.FileU32(static_cast<size_t>(at) + operand, &word))
            return r.Fail("Reference %u of %s lies outside the game data", i, name);
        uint8_t* place = r.Data() + static_cast<size_t>(at) + operand;
        int64_t delta;
        uint32_t patched;
        if (functionChain) {
            delta = static_cast<int32_t>(word);
            patched = static_cast<uint32_t>(id);
        } else {
            const uint32_t mask = (1u << deltaBits) - 1;
            uint32_t low = word & mask;
            delta = (low & (1u << (deltaBits - 1))) ? static_cast<int64_t>(low) - (int64_t{1} << deltaBits) : low;
            patched = (word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu);
        }
        std::memcpy(place, &patched, 4);
        if (delta == 0 && i + 1 < count)
            return r.Fail("Reference %u of %s does not lead on to the next one", i, name);
        at += delta;
    }
    return true;
}

bool ReadVariables(Reader& r, const Chunk& c, LoaderState& s) {
    const bool relative = s.version >= kRelativeOffsetVersion;
    const bool prototypes = GameHeader_IsPrototypeObjectModel();
    const size_t entrySize = relative ? 20 : 12;
    s.variables.clear();
    size_t at = 0;
    if (relative) {
        if (c.length < 32) {
            Code_Variable_Init(0, 0, 0);
            return true;
        }
        uint32_t globals = 0, instances = 0, locals = 0;
        Reader::U32(c.body, c.length, 0, &globals);
        Reader::U32(c.body, c.length, 4, &instances);
        Reader::U32(c.body, c.length, 8, &locals);
        if (instances == 0) instances = 2;
        Code_Variable_Init(static_cast<int32_t>(globals), static_cast<int32_t>(instances),
                           static_cast<int32_t>(locals));
        ReleaseConsole->Output("got %d global variables\n", static_cast<int32_t>(globals));
        ReleaseConsole->Output("got %d instance variables\n", static_cast<int32_t>(instances));
        ReleaseConsole->Output("got %d local variables\n", static_cast<int32_t>(locals));
        // The object runtime reads a call's arguments through the self variable `arguments`.
        if (prototypes) Code_Variable_Add("arguments", VARIABLE_SCOPE_SELF, kArgumentsVariableSlot);
        at = 12;
    }
    for (; c.length - at >= entrySize; at += entrySize) {
        uint32_t nameOffset = 0, scope = 0, slot = 0, count = 0, first = 0;
        Reader::U32(c.body, c.length, at, &nameOffset);
        if (relative && nameOffset == 0) break;
        const char* name = r.Text(nameOffset);
        if (!name) return r.Fail("Variable chunk: the name of entry %zu lies outside the game data", at / entrySize);
        int32_t id;
        if (relative) {
            Reader::U32(c.body, c.length, at + 4, &scope);
            Reader::U32(c.body, c.length, at + 8, &slot);
            Reader::U32(c.body, c.length, at + 12, &count);
            Reader::U32(c.body, c.length, at + 16, &first);
            int32_t entryScope = static_cast<int32_t>(scope);
            int32_t entrySlot = static_cast<int32_t>(slot);
            if (entrySlot == VARIABLE_SCOPE_BUILTIN) {
                const bool arguments = prototypes && std::strcmp(name, "arguments") == 0;
                entryScope = arguments ? VARIABLE_SCOPE_SELF : VARIABLE_SCOPE_BUILTIN;
                entrySlot = arguments ? kArgumentsVariableSlot : VARIABLE_SCOPE_BUILTIN;
            }
            id = Code_Variable_Add(name, entryScope, entrySlot);
            s.variables.push_back({name, entryScope, entrySlot});
        } else {
            Reader::U32(c.body, c.length, at + 4, &count);
            Reader::U32(c.body, c.length, at + 8, &first);
            id = Code_Variable_FindAlloc(name);
        }
        if (id < 0) return r.Fail("Error on load\nUnable to find variable %s", name);
        if (!PatchChain(r, name, count, first, id, 4, relative ? 28 : 29, false)) return false;
    }
    return true;
}

bool ReadCodeNames(Reader& r, const Chunk& c, LoaderState& s) {
    s.codeNames.clear();
    uint32_t count = 0;
    if (!Reader::U32(c.body, c.length, 0, &count) || (c.length - 4) / 4 < count)
        return r.Fail("Code chunk: its count runs past the chunk");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0, nameOffset = 0;
        Reader::U32(c.body, c.length, 4 + 4 * static_cast<size_t>(i), &entry);
        const char* name = r.FileU32(entry, &nameOffset) ? r.Text(nameOffset) : nullptr;
        if (!name) return r.Fail("Code chunk: entry %u or its name lies outside the game data", i);
        s.codeNames.push_back(name);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Second pass

bool ReadFunctions(Reader& r, const Chunk& c, LoaderState& s) {
    const bool relative = s.version >= kRelativeOffsetVersion;
    size_t at = 0;
    size_t end = c.length;
    s.functions.clear();
    if (relative) {
        uint32_t count = 0;
        if (!Reader::U32(c.body, c.length, 0, &count) || (c.length - 4) / 12 < count)
            return r.Fail("Function chunk: its count runs past the chunk");
        at = 4;
        end = 4 + 12 * static_cast<size_t>(count);
    }
    for (; end - at >= 12; at += 12) {
        uint32_t nameOffset = 0;
        FunctionEntry f{};
        Reader::U32(c.body, c.length, at, &nameOffset);
        Reader::U32(c.body, c.length, at + 4, &f.references);
        Reader::U32(c.body, c.length, at + 8, &f.first);
        f.name = r.Text(nameOffset);
        if (!f.name) return r.Fail("Function chunk: the name of entry %zu lies outside the game data", at / 12);
        s.functions.push_back(f);
    }
    // The local-name table that follows belongs to bytecode; compiled code has no locals to name.
    return true;
}

bool ReadGlobalScripts(Reader& r, const Chunk& c, LoaderState& s) {
    s.globalScripts.clear();
    PushScriptInputs(s);
    uint32_t count = 0;
    if (!Reader::U32(c.body, c.length, 0, &count) || (c.length - 4) / 4 < count)
        return r.Fail("Global-script chunk: its count runs past the chunk");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        Reader::U32(c.body, c.length, 4 + 4 * static_cast<size_t>(i), &index);
        s.globalScripts.push_back(static_cast<int32_t>(index));
    }
    PushScriptInputs(s);
    return true;
}

// The second pass's dispatch: which reader receives which chunk.
using ChunkReader = bool (*)(Reader& r, const Chunk& c, LoaderState& s);

#define READER_OF(fn) [](Reader& r, const Chunk& c, LoaderState&) { return fn(c.body, c.length, r.View(), r.Error()) || r.Failed(); }

bool ReadHeaderAgain(Reader& r, const Chunk& c, LoaderState&) {
    if (!GEN8_Read(c.body, c.length, r.View(), r.Error())) return r.Failed();
    // The object runtime's standard objects, for games whose header asks for them.
    JS_InitPrototypes(GameHeader_IsPrototypeObjectModel());
    return true;
}
bool ReadOldHeaderAgain(Reader& r, const Chunk& c, LoaderState& s) {
    s.headerFamily = 700;
    return ReadHeaderAgain(r, c, s);
}
bool PassOver(Reader&, const Chunk&, LoaderState&) { return true; }
bool ReadNineSlices(Reader&, const Chunk&, LoaderState&) {
    DebugConsole->Output("Nine-slice resource type not handled yet\n");
    return true;
}
bool ReadOptions(Reader& r, const Chunk& c, LoaderState&) {
    std::string message;
    if (Options_Load(c.body, c.length, r.View(), &message)) {
        Audio_SetEnabled(Options_Get().audioGroups);
        return true;
    }
    if (message.empty()) {
        DebugConsole->Output("Options chunk of an unknown layout version: the options keep their defaults\n");
        return true;
    }
    if (r.Error()) *r.Error() += message;
    return r.Failed();
}
bool ReadAudioGroups(Reader& r, const Chunk& c, LoaderState&) {
    if (!Options_Get().audioGroups) return true;
    return AudioGroup_Load(c.body, c.length, r.Data(), r.Size(), r.Error()) || r.Failed();
}
bool ReadSounds(Reader& r, const Chunk& c, LoaderState&) {
    return Audio_Load(c.body, c.length, r.Data(), r.Size(), r.Error()) || r.Failed();
}
bool ReadSoundData(Reader& r, const Chunk& c, LoaderState&) {
    return Audio_WAVs(c.body, c.length, r.Data(), r.Size(), 0, r.Error()) || r.Failed();
}
bool ReadScripts(Reader& r, const Chunk& c, LoaderState&) {
    return Script_Load(c.body, c.length, r.Data(), r.Size(), r.Error()) || r.Fail("Script chunk rejected");
}
bool ReadCodeAgain(Reader& r, const Chunk& c, LoaderState& s) {
    // Code indices without a compiled function run their bytecode (engine/app/code_chunk.h).
    if (!CodeChunk_ReadBytecode(c.body, c.length, r.View(), s.version, r.Error())) return r.Fail("Code chunk rejected");
    // The string constants of bytecode are the file's strings; with the object runtime on, reading an
    // unset variable is no error for bytecode.
    VM_SetStringSource([](int32_t index) { return S().strings[static_cast<size_t>(index)]; },
                       static_cast<int32_t>(s.strings.size()));
    VM_SetObjectRuntimeFlag((s.infoFlags & kGameInfoPrototypeObjectModel) != 0);
    return true;
}

struct Dispatch {
    const char* tag;
    ChunkReader read;
};

const Dispatch kDispatch[] = {
    {"GEN8", ReadHeaderAgain},
    {"GEN7", ReadOldHeaderAgain},
    {"GENL", ReadOldHeaderAgain},
    {"GLOB", ReadGlobalScripts},
    {"FUNC", ReadFunctions},
    {"BGND", READER_OF(Background_Load)},
    {"SOND", ReadSounds},
    {"CODE", ReadCodeAgain},
    {"NINE", ReadNineSlices},
    {"TPAG", READER_OF(TexturePageItems_Keep)},
    {"LANG", READER_OF(Language_Load)},
    {"PATH", READER_OF(Path_Load)},
    {"EMBI", READER_OF(EmbeddedImages_LoadWithParticleShapes)},
    {"ROOM", READER_OF(Room_Load)},
    {"TGIN", READER_OF(TextureGroups_Load)},
    {"TMLN", READER_OF(TimeLine_Load)},
    {"SEQN", READER_OF(Sequence_Load)},
    {"OPTN", ReadOptions},
    {"EXTN", READER_OF(Extension_Load)},
    {"AUDO", ReadSoundData},
    {"AGRP", ReadAudioGroups},
    {"SHDR", READER_OF(Shader_Load)},
    {"TXTR", READER_OF(Texture_Load)},
    {"TAGS", READER_OF(Tags_Load)},
    {"OBJT", READER_OF(Object_Load)},
    {"FONT", READER_OF(Font_Load)},
    {"SCPT", ReadScripts},
    {"SPRT", READER_OF(Sprite_Load)},
    {"ACRV", READER_OF(AnimCurve_Load)},
    // Read by the first pass, or carrying nothing the runtime reads.
    {"STRG", PassOver},
    {"VARI", PassOver},
    {"DAFL", PassOver},
    {"HELP", PassOver},
    {"RASP", PassOver},
    {"PSPS", PassOver},
    {"STAT", PassOver},
    {"TWEN", PassOver},
};

#undef READER_OF

const Dispatch* FindReader(const Chunk& c) {
    for (const Dispatch& d : kDispatch)
        if (IsTag(c, d.tag)) return &d;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Agreement between the game data and the compiled game

void CheckAgreement(Reader& r, const LoaderState& s) {
    GameCodeLink* link = GameCodeLink_Get();
    const int32_t scriptCount = GameCodeLink_GetScriptCount();

    for (const FunctionEntry& f : s.functions) {
        int32_t id = -1;
        if (!Code_Function_Find(f.name, &id)) {
            r.Fail("Error on load\nUnable to find function %s", f.name);
            continue;
        }
        const bool relative = s.version >= kRelativeOffsetVersion;
        PatchChain(r, f.name, f.references, f.first, id, relative ? 0 : 4, 32, true);
    }

    int32_t instanceRefs = 0;
    if (link && link->variableRefs)
        while (link->variableRefs[instanceRefs] && instanceRefs < link->instanceVariableCount) ++instanceRefs;
    for (const VariableEntry& v : s.variables) {
        if (v.scope != VARIABLE_SCOPE_SELF && v.scope != VARIABLE_SCOPE_GLOBAL) continue;
        if (v.slot < 0 || v.slot >= instanceRefs) continue;
        const char* compiled = link->variableRefs[v.slot]->name;
        if (!compiled || std::strcmp(compiled, v.name) != 0)
            r.Fail("Variable slot %d is \"%s\" in the game data but \"%s\" in the compiled game", v.slot, v.name,
                   compiled ? compiled : "");
    }

    // Every instance slot of the compiled game is listed when the game data lists its slots.
    std::vector<bool> listed(static_cast<size_t>(instanceRefs), false);
    bool slotsListed = false;
    for (const VariableEntry& v : s.variables)
        if (v.scope == VARIABLE_SCOPE_SELF && v.slot >= 0 && v.slot < instanceRefs) {
            listed[static_cast<size_t>(v.slot)] = true;
            slotsListed = true;
        }
    for (int32_t k = 0; slotsListed && k < instanceRefs; ++k)
        if (!listed[static_cast<size_t>(k)])
            r.Fail("Variable slot %d (\"%s\") of the compiled game is not in the game data", k,
                   link->variableRefs[k]->name ? link->variableRefs[k]->name : "");

    if (link && s.codeSeen && static_cast<int32_t>(s.codeNames.size()) != scriptCount)
        r.Fail("The game data has %zu code entries but the compiled game has %d", s.codeNames.size(), scriptCount);
    for (size_t i = 0; i < s.codeNames.size(); ++i) {
        ScriptTableEntry* entry = GameCodeLink_GetEntry(static_cast<int32_t>(i));
        if (!entry && Code_GetBytecode(static_cast<int32_t>(i))) continue; // runs as bytecode
        if (!entry) {
            r.Fail("Code entry %zu (%s) has no compiled function (the compiled game has %d)", i, s.codeNames[i],
                   scriptCount);
        } else if (!entry->name || std::strcmp(entry->name, s.codeNames[i]) != 0) {
            r.Fail("Code entry %zu is \"%s\" in the game data but \"%s\" in the compiled game", i, s.codeNames[i],
                   entry->name ? entry->name : "");
        }
    }

    for (int32_t i = 0; i < Script_GetCount(); ++i) {
        CScript* script = Script_Data(i);
        if (!script) continue;
        const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(script->codeIndex) & ~kScriptConstructorBit);
        ScriptTableEntry* entry = GameCodeLink_GetEntry(index);
        if (!entry && Code_GetBytecode(index)) continue; // runs as bytecode
        if (!entry) {
            r.Fail("Script %s names code index %d outside the compiled script table (%d entries)", script->name,
                   index, scriptCount);
            continue;
        }
        const char* entryName = entry->name ? entry->name : "";
        constexpr const char kPrefix[] = "twc_Script_";
        const bool sameName = std::strcmp(entryName, script->name) == 0 ||
                              (std::strncmp(entryName, kPrefix, sizeof kPrefix - 1) == 0 &&
                               std::strcmp(entryName + sizeof kPrefix - 1, script->name) == 0);
        if (!sameName)
            r.Fail("Script %s names code index %d, which is \"%s\" in the compiled game", script->name, index,
                   entryName);
    }

    for (int32_t index : s.globalScripts)
        if (!GameCodeLink_GetEntry(index) && !Code_GetBytecode(index))
            r.Fail("Global script code index %d lies outside the compiled script table (%d entries)", index,
                   scriptCount);
}

void ReadVariableTable(const Chunk& c, LoaderState& s) {
    s.variableTable = c.body;
    s.variableWords = c.length / 4;
}

// Fails a load: the reason is already in the error text.
bool FailLoad() {
    GC_SetNewGeneration(0);
    GameData_Free();
    return false;
}

} // namespace

namespace {

uint64_t g_maxBytesForTest = 0;

uint64_t MaxBytes() { return g_maxBytesForTest ? g_maxBytesForTest : kGameDataMaxBytes; }

bool HeaderProblem(std::string* error, const std::string& line) {
    if (error) *error += line + '\n';
    return false;
}

} // namespace

void GameData_SetMaxBytesForTest(uint64_t bytes) { g_maxBytesForTest = bytes; }

bool GameData_CheckContainerHeader(const uint8_t* header, uint64_t size, std::string* error) {
    if (size < kChunkHeaderSize || !header)
        return HeaderProblem(error, "Game data is too short for its header (" + std::to_string(size) + " bytes)");
    if (size > MaxBytes())
        return HeaderProblem(error, "Game data of " + std::to_string(size) + " bytes is larger than the " +
                                        std::to_string(MaxBytes()) + " bytes the runtime loads");
    if (std::memcmp(header, "FORM", 4) != 0 && std::memcmp(header, "MROF", 4) != 0)
        return HeaderProblem(error, "Game data does not begin with \"FORM\"");
    uint32_t formLength = 0;
    std::memcpy(&formLength, header + 4, 4);
    if (formLength != size - kChunkHeaderSize)
        return HeaderProblem(error, "Game data form length " + std::to_string(formLength) +
                                        " does not match the file size " + std::to_string(size));
    return true;
}

GameFileRead GameData_ReadFile(const char* path, std::vector<uint8_t>* bytes, std::string* error) {
    bytes->clear();
    std::string why;
    RegularFile file;
    switch (file.Open(path, &why)) {
    case RegularFileOpen::Opened:
        break;
    case RegularFileOpen::Missing:
        if (error) *error = why;
        return GameFileRead::Missing;
    case RegularFileOpen::Refused:
        if (error) *error = "The game file " + why;
        return GameFileRead::Refused;
    }
    uint8_t header[kChunkHeaderSize] = {};
    const uint64_t size = file.Size();
    const size_t headerBytes = size < kChunkHeaderSize ? static_cast<size_t>(size) : kChunkHeaderSize;
    std::string problem;
    if (!file.ReadAt(0, header, headerBytes)) problem = "Game data could not be read\n";
    else GameData_CheckContainerHeader(header, size, &problem);
    if (!problem.empty()) {
        problem.pop_back();
        if (error) *error = problem;
        return GameFileRead::Refused;
    }
    bytes->resize(static_cast<size_t>(size));
    if (!file.ReadAt(0, bytes->data(), bytes->size())) {
        bytes->clear();
        if (error) *error = std::string("The game file ") + path + " could not be read whole";
        return GameFileRead::Refused;
    }
    return GameFileRead::Read;
}

void GameFile_SetBuiltinRegistration(void (*registerBuiltins)()) { g_registerBuiltins = registerBuiltins; }

bool Code_LoadPreScan(const uint8_t* bytes, size_t size, std::string* error) {
    if (!bytes) size = 0;
    return Code_LoadPreScan(std::vector<uint8_t>(bytes, bytes + size), error);
}

bool Code_LoadPreScan(std::vector<uint8_t> bytes, std::string* error) {
    return Code_LoadPreScan(GameDataImage(std::move(bytes)), error);
}

bool Code_LoadPreScan(GameDataImage image, std::string* error) {
    GameData_Free();
    LoaderState& s = S();
    s.data = std::move(image);
    Reader r(s.data.Data(), s.data.Size(), error);
    // Everything made while the game data loads (the global object first) lives in the oldest
    // generation for the whole run.
    GC_SetNewGeneration(kGCOldestGeneration);
    // A global object of an earlier load is no root any more.
    if (PLObjectBase* earlier = Variable_GetGlobalObject()) GameData_DropGlobalRoot(earlier);
    GameCodeLink_Load();

    std::vector<Chunk> chunks;
    if (!ReadChunks(r, &chunks)) return FailLoad();
    for (const Chunk& c : chunks) {
        if (c.length == 0) continue;
        if (IsHeaderTag(c)) {
            ReleaseConsole->Output("Get Header Information\n");
            if (!ReadHeader(r, c, s)) return FailLoad();
            ReleaseConsole->Output("InitTWCFunctions\n");
            if (g_registerBuiltins) g_registerBuiltins();
        } else if (IsTag(c, "CODE")) {
            ReleaseConsole->Output("Code_Load()\n");
            s.codeSeen = true;
            ReadCodeNames(r, c, s);
        } else if (IsTag(c, "STRG")) {
            ReleaseConsole->Output("ID_STRG\n");
            ReadStrings(r, c, s);
        } else if (IsTag(c, "VARI")) {
            ReleaseConsole->Output("VARI_Load()\n");
            ReadVariableTable(c, s);
            ReadVariables(r, c, s);
        }
        if (!r.ok()) return FailLoad();
    }
    s.scanned = true;
    return true;
}

bool LoadGameData(std::string* error) {
    ReleaseConsole->Output("LoadGameData()\n");
    return ProcessChunks(error);
}

bool ProcessChunks(std::string* error) {
    LoaderState& s = S();
    if (!s.scanned) {
        if (error) *error += "No game data has been read (the first pass did not run or failed)\n";
        return false;
    }
    ReleaseConsole->Output("initialise everything!\n");
    Script_Init();
    Options_Init();
    TextureChunks_Reset();
    Sprite_Init();
    Font_Init();
    TimeLine_Init();
    Sequence_FreeAll();
    Sequence_BeginChunkPass();
    WorldChunks_Begin();
    GameCodeLink_BeginLoad();
    s.global = Variable_GetGlobalObject();
    // With the collector on (not with -headless) its thread runs from here, before any reader makes
    // collectable objects; a later load finds it running.
    if (GCEnabled) GC_StartThread();

    Reader r(s.data.Data(), s.data.Size(), error);
    std::vector<Chunk> chunks;
    if (!ReadChunks(r, &chunks)) return FailLoad();
    bool unknown = false;
    for (const Chunk& c : chunks) {
        ReleaseConsole->Output("Process Chunk: %s   %d\n", c.tag, static_cast<int>(c.length));
        if (c.length == 0) continue;
        const Dispatch* d = FindReader(c);
        if (!d) {
            int32_t asNumber = 0;
            std::memcpy(&asNumber, c.tag, 4);
            DebugConsole->Output("unknown Chunk %s:%d\n", c.tag, asNumber);
            r.Fail("unknown Chunk %s:%d", c.tag, asNumber);
            unknown = true;
            continue;
        }
        // A chunk that cannot be read stops the pass: later readers would see a half-read game.
        if (!d->read(r, c, s)) return FailLoad();
    }
    if (unknown) return FailLoad();

    CheckAgreement(r, s);
    // Older-layout bytecode is renumbered once its function references are in place.
    if (r.ok()) CodeChunk_FinishOlderLayout();
    std::string unresolved;
    if (r.ok() && !GameCodeLink_Resolve(&unresolved)) {
        if (error) *error += unresolved;
        r.Fail("The compiled game names variables that the game data has at other slots");
    }
    if (!r.ok()) return FailLoad();
    // The object runtime's names of every asset ("resource"), for games whose header asks for it.
    if (GameHeader_IsPrototypeObjectModel()) Resources_CreateNameObject();
    GC_SetNewGeneration(0);
    // The global container keeps what must never die (the rooms' instances among it); the global
    // object becomes a root of every collection through the oldest generation's remembered set.
    if (PLObjectBase* global = Variable_GetGlobalObject()) {
        ObjectContainer_CreateGlobal(global);
        GC_AddExtraRoot(GC_GetGeneration(kGCOldestGeneration), global);
    }
    WorldChunks_ApplyHeader();
    s.loaded = true;
    return true;
}

bool GameData_Load(const uint8_t* bytes, size_t size, std::string* error) {
    return Code_LoadPreScan(bytes, size, error) && LoadGameData(error);
}

namespace {

// Tests watch the preparation and freeing steps through this.
void (*g_StepObserver)(const char* name) = nullptr;

} // namespace

void GameFile_SetStepObserver(void (*observer)(const char* name)) { g_StepObserver = observer; }

bool PrepareGame_Finish() {
    if (g_StepObserver) g_StepObserver("Options_Apply");
    Options_Apply();
    struct Step {
        const char* name;
        const char* line;
        bool (*run)();
        const char* failure;
    };
    const Step steps[] = {
        {"Extension_Prepare", "Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
        {"Code_Constant_Prepare", "Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
        {"Script_Prepare", "Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
        {"TimeLine_Prepare", "TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
        {"Object_Prepare", "Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
        {"Room_Prepare", "Room_Prepare() \n", Room_Prepare, "Failed to compile the actions in the objects."},
        {"Audio_Init", nullptr, Audio_Init, "Failed to prepare Sequences"},
        {"Sequence_Prepare", nullptr, Sequence_Prepare, "Failed to prepare Sequences"},
        {"Audio_PrepareAll", nullptr, Audio_PrepareAll, nullptr},
        // The GPU state was made and applied when graphics started (Graphics_Start): the step only reports.
        {"InitGraphics", "InitGraphics() \n", nullptr, nullptr},
    };
    for (const Step& step : steps) {
        if (step.line) ReleaseConsole->Output("%s", step.line);
        if (g_StepObserver) g_StepObserver(step.name);
        if (step.run && !step.run() && step.failure) {
            ShowMessageBox(step.failure);
            return false;
        }
    }
    ReleaseConsole->Output("Finished PrepareGame() \n");
    return true;
}

// The load entered the global object in the oldest generation's set; the younger sets keep it where its
// stores put it, so that what it holds stays alive as long as the object itself and goes with it.
void GameData_DropGlobalRoot(PLObjectBase* global) { GC_GetGeneration(kGCOldestGeneration)->Remove(global); }

void GameFile_Free() {
    if (g_StepObserver) g_StepObserver("Path_FreeAll");
    Path_FreeAll();
    if (g_StepObserver) g_StepObserver("GameData_Free");
    GameData_Free();
    DebugSymbols_Free();
}

void GameData_Free() {
    // The sounds point into the file image: they go before it.
    AudioGroup_FreeAll();
    Audio_FreeAssets();
    // So do the fonts of the font chunk (their glyph pages' items) and the shaders' names and blocks.
    Font_Init();
    Shader_FreeAll();
    // Timelines read from the file are named by texts in it.
    TimeLine_FreeAll();
    Sequence_FreeAll();
    // The language table and the tags of the tag chunk hold texts of the image too.
    Language_Reset();
    Tags_Reset();
    LoaderState& s = S();
    // The global object this data made goes with it, whether the load succeeded or was refused: no
    // root keeps it any more (and its container no longer keeps what it held), so that the collector
    // frees it and nothing looks at it afterwards as the current one.
    if (s.global && s.global == Variable_GetGlobalObject()) {
        GameData_DropGlobalRoot(s.global);
        ObjectContainer_ClearGlobal();
        Variable_ClearGlobalObject();
    }
    s = LoaderState();
    PushScriptInputs(s);
    Script_Init();
    CodeChunk_Free();
    VM_SetStringSource(nullptr, 0);
    JS_InitPrototypes(false);
    VM_SetObjectRuntimeFlag(false);
    Options_Init();
    TextureChunks_Reset();
    WorldChunks_Free();
    GameHeader_Reset();
    GameCodeLink_Free();
}

bool GameData_IsCodeChunkSeen() { return S().codeSeen; }
const uint8_t* GameData_GetStringTable() { return S().stringTable; }
const uint8_t* GameData_GetVariableTable(uint32_t* words) {
    if (words) *words = S().variableWords;
    return S().variableTable;
}
int32_t GameData_GetHeaderFamily() { return S().headerFamily; }

const uint8_t* GameData_GetData() { return S().loaded ? S().data.Data() : nullptr; }
size_t GameData_GetSize() { return S().loaded ? S().data.Size() : 0; }

bool GameData_Contains(const void* address) {
    const uint8_t* data = GameData_GetData();
    if (!data || !address) return false;
    auto p = reinterpret_cast<uintptr_t>(address), base = reinterpret_cast<uintptr_t>(data);
    return p >= base && p - base < GameData_GetSize();
}

uint32_t GameData_GetInfoFlags() { return S().infoFlags; }

int32_t GameData_GetGlobalScriptCount() { return static_cast<int32_t>(S().globalScripts.size()); }
int32_t GameData_GetGlobalScript(int32_t index) {
    if (index < 0 || index >= GameData_GetGlobalScriptCount()) return -1;
    return S().globalScripts[static_cast<size_t>(index)];
}

int32_t GameData_GetCodeCount() { return static_cast<int32_t>(S().codeNames.size()); }
const char* GameData_GetCodeName(int32_t index) {
    if (index < 0 || index >= GameData_GetCodeCount()) return nullptr;
    return S().codeNames[static_cast<size_t>(index)];
}

int32_t GameData_GetStringCount() { return static_cast<int32_t>(S().strings.size()); }
const char* GameData_GetString(int32_t index) {
    if (index < 0 || index >= GameData_GetStringCount()) return nullptr;
    return S().strings[static_cast<size_t>(index)];
}
