// Game data seeds of the older code layout (format version 14): bytecode inside the code entries,
// numbered the older way, with function and variable chunks of 12-byte entries. One whole game (a
// loop over locals, a global by name, a script called by name) and the same file with its first
// entry's bytecode cut inside its last instruction.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bytecode_game_file.h"

namespace fuzzseeds {

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> OlderCodeSeeds() {
    using namespace vm;
    bc::Assembler main;
    auto top = main.NewLabel(), end = main.NewLabel();
    main.PushInt(0).PopLocal(0, kTypeInt32).Bind(top);
    main.PushVar(kScopeLocal, 0).PushInt(3).Set(kCmpLess, kTypeInt32, kTypeValue).BF(end);
    main.PushVar(kScopeLocal, 0).PushInt(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(0).B(top);
    main.Bind(end).PushVar(kScopeLocal, 0).PopVarNamed(kScopeGlobal, "total").CallNamed("twice", 0).Ret(kTypeValue);
    bc::Assembler twice;
    twice.PushVarNamed(kScopeGlobal, "total").PushVarNamed(kScopeGlobal, "total").Op(kOpAdd, kTypeValue, kTypeValue);
    twice.Ret(kTypeValue);
    bc::CodeChunk code({{"gml_main", main}, {"gml_Script_twice", twice}}, true);
    std::vector<uint8_t> whole = bc::GameFile(code, {{"twice", 1}}, true);
    // Entry 0's length (after the count and two entry offsets, and its name) less 2.
    std::vector<uint8_t> cut = whole;
    const size_t length = bc::CodeChunkAt(cut) + 8 + 12 + 4;
    uint32_t bytes;
    std::memcpy(&bytes, cut.data() + length, 4);
    bytes -= 2;
    std::memcpy(cut.data() + length, &bytes, 4);
    return {{"older_code.bin", whole}, {"older_code_cut.bin", cut}};
}

} // namespace fuzzseeds
