// A small compiled game for the fuzz programs, and game data files for it written with the tests'
// data-file writer.
//
// The compiled game has three instance slots, four scripts (one of them a constructor, one that
// raises), a global script and references to two built-ins. FuzzGame_Install makes it the compiled
// game whose link GameData_Load installs. FuzzGame_Seeds gives data files that load with it and some
// that do not: the relative-offset and the older layout, variable and function references (so that
// the loader's reference-chain walk runs), and broken or disagreeing files.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "tests/support/game_data_writer.h"

namespace fuzzgame {

// ---------------------------------------------------------------------------------------------------
// The compiled game

inline NameIdRef v_x{"x", 100000}, v_y{"y", 100001}, v_total{"total", 100002};
inline NameIdRef* g_variableRefs[] = {&v_x, &v_y, &v_total, nullptr};
inline constexpr int32_t kSlotCount = 3;
inline const char* const kSlotNames[kSlotCount] = {"x", "y", "total"};

inline NameIdRef f_length{"array_length", 0}, f_new{"@@NewTWCObject@@", 0};
inline NameIdRef* g_functionRefs[] = {&f_length, &f_new, nullptr};

// echo(v): v.
inline RValue& twc_Script_echo(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_Script_echo", self, other, result, argc, args);
    return s.Return(s.Arg(0));
}

// function Pair(x, y) constructor { self.x = x; self.y = y; }
inline RValue& twc_Script_Pair(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_Script_Pair", self, other, result, argc, args);
    if (self) {
        s.SetSelf(v_x, s.Arg(0));
        s.SetSelf(v_y, s.Arg(1));
    }
    return s.Return();
}

// fail(): raises.
inline RValue& twc_Script_fail(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ScriptEntry s("twc_Script_fail", self, other, result, argc, args);
    ScriptEntry::Fail("fail was called");
    return s.Return();
}

// compare(a, b): a - b as reals (a sort comparator).
inline RValue& twc_Script_compare(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc,
                                  RValue** args) {
    ScriptEntry s("twc_Script_compare", self, other, result, argc, args);
    return s.Return(s.Arg(0).Real() - s.Arg(1).Real());
}

inline RValue& twc_GlobalScript_init(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc,
                                     RValue** args) {
    ScriptEntry s("twc_GlobalScript_init", self, other, result, argc, args);
    ScriptEntry::SetGlobal(v_total, 0);
    return s.Return();
}

inline NameIdRef r_echo{"twc_Script_echo", 100000}, r_pair{"twc_Script_Pair", 100001},
    r_fail{"twc_Script_fail", 100002}, r_compare{"twc_Script_compare", 100003},
    r_init{"twc_GlobalScript_init", 100004};
inline ScriptTableEntry g_scriptTable[] = {
    {"twc_Script_echo", twc_Script_echo, &r_echo},
    {"twc_Script_Pair", twc_Script_Pair, &r_pair},
    {"twc_Script_fail", twc_Script_fail, &r_fail},
    {"twc_Script_compare", twc_Script_compare, &r_compare},
    {"twc_GlobalScript_init", twc_GlobalScript_init, &r_init},
};
inline constexpr uint32_t kInitCode = 4;
inline ScriptStackFrame* g_gameCallStack = nullptr;

inline GameCodeLink* FillLink(GameCodeLink* link) {
    link->embeddedData = nullptr;
    link->embeddedDataSize = 0;
    link->globalVariableCount = kSlotCount;
    link->instanceVariableCount = kSlotCount;
    link->scriptCount = static_cast<int32_t>(std::size(g_scriptTable));
    link->variableRefs = g_variableRefs;
    link->functionRefs = g_functionRefs;
    link->scriptTable = g_scriptTable;
    link->callStackHead = &g_gameCallStack;
    return link;
}

// Makes this the compiled game (the built-ins it names must be registered before a load).
inline void FuzzGame_Install() { GameCodeLink_SetFillFunction(FillLink); }

// ---------------------------------------------------------------------------------------------------
// Game data files

inline uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// File offset of the body of the first chunk with the tag; 0 when there is none.
inline size_t ChunkBody(const std::vector<uint8_t>& b, const char* tag) {
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + GetU32(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return at + 8;
    return 0;
}

inline std::vector<GameDataWriter::Variable> SlotVariables() {
    std::vector<GameDataWriter::Variable> vars;
    for (int32_t k = 0; k < kSlotCount; ++k) vars.push_back({kSlotNames[k], VARIABLE_SCOPE_SELF, k});
    return vars;
}

inline std::vector<std::string> CodeNames() {
    std::vector<std::string> names;
    for (const ScriptTableEntry& e : g_scriptTable) names.push_back(e.name);
    return names;
}

// The built-ins the game's function chunk names (the compiled game refers to these two).
inline std::vector<GameDataWriter::Function> FunctionNames() { return {"array_length", "@@NewTWCObject@@"}; }

// The game's data: header of that format version, slots, code names, functions, scripts and the
// global script.
inline GameDataWriter GameData(uint8_t version = 17, uint32_t infoFlags = 0,
                               std::vector<GameDataWriter::Variable> variables = SlotVariables(),
                               std::vector<GameDataWriter::Function> functions = FunctionNames()) {
    GameDataWriter w;
    w.Header(version, 2, infoFlags)
        .Variables(kSlotCount, kSlotCount, variables)
        .CodeNames(CodeNames())
        .Functions(functions)
        .Scripts({{"twc_Script_echo", 0},
                  {"twc_Script_Pair", 1u | kScriptConstructorBit},
                  {"", 0},
                  {"twc_Script_fail", 2},
                  {"twc_Script_compare", 3}})
        .GlobalScripts({kInitCode});
    return w;
}

// The game's data with reference chains: every variable entry and every function entry gets a chain of
// `length` references, `stride` bytes apart, whose words lie in a passed-over "DAFL" chunk at the end
// of the file.
inline std::vector<uint8_t> GameDataWithReferences(uint32_t length, uint32_t stride) {
    std::vector<GameDataWriter::Variable> vars = SlotVariables();
    std::vector<GameDataWriter::Function> functions = FunctionNames();
    const size_t area = (vars.size() + functions.size()) * (length * stride + 8);
    auto build = [&](std::vector<uint8_t> words) {
        return GameData(17, 0, vars, functions).Raw("DAFL", std::move(words)).Build();
    };
    // The chunks' sizes do not depend on the references: a first build gives the area's offset.
    const size_t base = build(std::vector<uint8_t>(area, 0)).size() - area;
    std::vector<uint8_t> words(area, 0);
    size_t next = 0;
    auto chain = [&](uint32_t* references, uint32_t* first, uint32_t operand, bool function) {
        *references = length;
        *first = static_cast<uint32_t>(base + next);
        for (uint32_t i = 0; i < length; ++i) {
            // A variable reference keeps its top five bits (the instruction) and carries the step in the
            // low 28; a function reference is all step.
            const uint32_t word = function ? stride : (0xA0000000u | stride);
            std::memcpy(words.data() + next + operand, &word, 4);
            next += stride;
        }
        next += 8; // the next chain's words start past this one's last word
    };
    for (auto& v : vars) chain(&v.references, &v.first, 4, false);
    for (auto& f : functions) chain(&f.references, &f.first, 0, true);
    return build(std::move(words));
}

// The seed files, by name.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzGame_Seeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    auto add = [&](const char* name, std::vector<uint8_t> bytes) { seeds.emplace_back(name, std::move(bytes)); };

    add("game.bin", GameData().Build());
    add("game_prototype_flag.bin", GameData(17, kGameInfoPrototypeObjectModel).Build());
    add("header_only.bin", GameDataWriter().Header(17).Build());
    add("header_v7.bin", GameDataWriter().Header(7).Build());
    add("strings_only.bin", GameDataWriter().Raw("STRG", {0, 0, 0, 0}).Build());

    // References: short chains and long ones.
    add("references.bin", GameDataWithReferences(3, 8));
    add("references_long.bin", GameDataWithReferences(24, 4));

    // Variables of every scope, the global and built-in ones with slots of their own.
    add("variable_scopes.bin",
        GameData()
            .Variables(kSlotCount, kSlotCount,
                       {{"x", VARIABLE_SCOPE_SELF, 0},
                        {"y", VARIABLE_SCOPE_SELF, 1},
                        {"total", VARIABLE_SCOPE_SELF, 2},
                        {"total", VARIABLE_SCOPE_GLOBAL, 2},
                        {"health", VARIABLE_SCOPE_OTHER, 7},
                        {"speed", VARIABLE_SCOPE_BUILTIN, 3},
                        {"temp", VARIABLE_SCOPE_LOCAL, 0},
                        {"odd", 5, 1}})
            .Build());

    // The older layout: 12-byte variable entries (name, count, first), with references.
    {
        GameDataWriter w;
        w.Header(14).CodeNames(CodeNames());
        std::vector<uint8_t> probe = w.Raw("VARI", std::vector<uint8_t>(24, 0)).Raw("DAFL", std::vector<uint8_t>(64, 0)).Build();
        // Names from the string table: the code names are there, so "twc_Script_echo" serves as a name.
        const uint32_t name = GetU32(probe, 20);
        const size_t area = probe.size() - 64;
        const size_t variBody = ChunkBody(probe, "VARI");
        PutU32(probe, variBody, name);
        PutU32(probe, variBody + 4, 2);
        PutU32(probe, variBody + 8, static_cast<uint32_t>(area));
        PutU32(probe, area + 4, 16); // delta in the low 29 bits
        PutU32(probe, variBody + 12, name);
        add("old_layout.bin", std::move(probe));
    }

    // Files the loader must refuse.
    add("unknown_chunk.bin", GameData().Raw("ZZZZ", {1, 2, 3, 4}).Build());
    add("slot_disagrees.bin",
        GameData().Variables(kSlotCount, kSlotCount, {{"health", VARIABLE_SCOPE_SELF, 0}}).Build());
    add("function_unknown.bin", GameData().Functions({"no_such_function"}).Build());
    add("script_outside.bin", GameData().Scripts({{"twc_Script_echo", 40}}).Build());
    add("global_outside.bin", GameData().GlobalScripts({99}).Build());
    {
        std::vector<uint8_t> bytes = GameData().Build();
        PutU32(bytes, 20, 0xFFFFFF00u); // first string outside the file
        add("string_outside.bin", std::move(bytes));
    }
    return seeds;
}

} // namespace fuzzgame
