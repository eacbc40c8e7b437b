// Running programs in tests: source text is compiled by the game's compiler and run by a new virtual
// machine that takes the compiler's globals. What the program printed is read from the console list
// (oldest first), the runtime errors from the error list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/lang/vm.h"
#include "tests/game/lang/compiler_fixture.h"

namespace langtest {

class VmTest : public CompilerTest {
protected:
    // Compiles and runs a program; the run's result, or -1 when it did not compile.
    int64_t RunSource(const std::string& source) {
        const ScriptValue function = CompileSource(source);
        if (function.Kind() != VALUE_OBJECT) return lang::kRunCompileError;
        NewMachine();
        printedBefore = ConsoleLines().size();
        return vm->Execute(function);
    }
    void NewMachine() {
        vm = std::make_unique<lang::VirtualMachine>();
        vm->Init(Field(compiler, lang::v_globals), Field(compiler, lang::v_globalNames));
    }
    // The lines printed since the run started, oldest first.
    std::vector<std::string> Printed() const {
        std::vector<std::string> lines = ConsoleLines();
        std::vector<std::string> out;
        for (size_t i = 0; i + printedBefore < lines.size(); ++i) out.insert(out.begin(), lines[i]);
        return out;
    }
    // The printed lines joined by "|", each without its trailing space.
    std::string Output() const {
        std::string out;
        for (std::string line : Printed()) {
            if (!line.empty() && line.back() == ' ') line.pop_back();
            out += (out.empty() ? "" : "|") + line;
        }
        return out;
    }

    // The short texts of the error list's records (the machine's records have no width).
    static std::vector<std::string> ErrorShorts() {
        std::vector<std::string> out;
        const ScriptValue list = GlobalVar(lang::v_CODE_ERROR_ARRAY_LIST);
        for (int32_t i = 0; i < Length(list); ++i) out.push_back(Str(Field(At(list, i), lang::v_short)));
        return out;
    }
    // The column of every record.
    static std::vector<double> ErrorColumns() {
        std::vector<double> out;
        const ScriptValue list = GlobalVar(lang::v_CODE_ERROR_ARRAY_LIST);
        for (int32_t i = 0; i < Length(list); ++i) out.push_back(Field(At(list, i), lang::v_column).Real());
        return out;
    }

    std::unique_ptr<lang::VirtualMachine> vm;
    size_t printedBefore = 0;
};

} // namespace langtest
