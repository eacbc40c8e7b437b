// Compiling programs in tests: source text is scanned by the game's scanner and compiled by a new
// compiler object, and the compiled code is read back as text, one element a word:
//   opcodes, slots, counts and distances as numbers ("12 39"); a number constant as the number
//   (fractions as %g); a string as 'text'; a function object as F:name (F:? without a name).
// Every rendering also checks the code's shape: each opcode is a 64-bit integer from 0 to 54 followed
// by exactly its operands, numbers and distances are reals, names are strings, a closure's function is
// a function object, and no jump is left unpatched.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/lang/opcodes.h"
#include "tests/game/lang/lang_fixture.h"

namespace langtest {

struct ErrorRecord {
    std::string message;
    std::string shortText;
    double line;
    double column;
    double width;
    bool operator==(const ErrorRecord& o) const {
        return message == o.message && shortText == o.shortText && line == o.line && column == o.column &&
               width == o.width;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ErrorRecord& e) {
    return out << "{" << e.message << "|" << e.shortText << "|" << e.line << ":" << e.column << " w"
               << e.width << "}";
}

class CompilerTest : public LangGame {
  protected:
    // Scans source text (one string; its lines numbered from 1) into a token array.
    ScriptValue Scan(const std::string& source, int line = 0) {
        return CallMethod(NewScanner(), lang::v_Scan,
                          {ScriptValue(source.c_str()), ScriptValue(1), ScriptValue(line)});
    }
    // Scans a program as the editor holds it: pages of lines, each line scanned alone with its own
    // line number, into an array of pages of lines of tokens.
    ScriptValue ScanPages(const std::vector<std::vector<std::string>>& pages) {
        std::vector<ScriptValue> pageArrays;
        for (const auto& page : pages) {
            std::vector<ScriptValue> lines;
            for (size_t l = 0; l < page.size(); ++l)
                lines.push_back(Scan(page[l], static_cast<int>(l)));
            pageArrays.push_back(ArrayOf(lines));
        }
        return ArrayOf(pageArrays);
    }
    static ScriptValue ArrayOf(const std::vector<ScriptValue>& items) {
        ScriptValue out = Array({});
        for (size_t i = 0; i < items.size(); ++i)
            Array_SetValue(&out.Raw(), &items[i].Raw(), Global(), static_cast<int32_t>(i));
        return out;
    }

    ScriptValue NewCompiler() { return New(lang::f_Compiler, {}); }
    // Compiles tokens with the compiler object given; the result of Compile.
    ScriptValue CompileWith(const ScriptValue& compiler, const ScriptValue& tokens) {
        return CallMethod(compiler, lang::v_Compile, {tokens});
    }
    // Compiles source text with a new compiler (kept in `compiler`), after emptying the error list.
    ScriptValue CompileSource(const std::string& source) {
        CallGlobal(lang::v_EmptyErrors, {});
        compiler = NewCompiler();
        return CompileWith(compiler, Scan(source));
    }

    static std::vector<ErrorRecord> ErrorRecords() {
        std::vector<ErrorRecord> out;
        const ScriptValue list = GlobalVar(lang::v_CODE_ERROR_ARRAY_LIST);
        for (int32_t i = 0; i < Length(list); ++i) {
            const ScriptValue r = At(list, i);
            out.push_back({Str(Field(r, lang::v_message)), Str(Field(r, lang::v_short)),
                           Field(r, lang::v_line).Real(), Field(r, lang::v_column).Real(),
                           Field(r, lang::v_width).Real()});
        }
        return out;
    }

    static ScriptValue Code(const ScriptValue& function) {
        return Field(Field(function, lang::v_chunk), lang::v_code);
    }
    static ScriptValue Lines(const ScriptValue& function) {
        return Field(Field(function, lang::v_chunk), lang::v_lines);
    }

    // Number of operands after an opcode; -1 for the closure, whose count depends on its function.
    static bool NameOperand(int64_t op) {
        using namespace lang;
        return op == OP_STRING || op == OP_GET_PROPERTY || op == OP_SET_PROPERTY || op == OP_GET_SUPER ||
               op == OP_CLASS || op == OP_METHOD || op == OP_INVOKE || op == OP_SUPER_INVOKE;
    }

    static std::string Number(double d) {
        char buffer[64];
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            std::snprintf(buffer, sizeof buffer, "%.0f", d);
        else
            std::snprintf(buffer, sizeof buffer, "%g", d);
        return buffer;
    }
    static std::string Element(const ScriptValue& v) {
        switch (v.Kind()) {
        case VALUE_INT64:
            return Number(static_cast<double>(v.Raw().i64));
        case VALUE_REAL:
            return Number(v.Real());
        case VALUE_STRING:
            return "'" + Str(v) + "'";
        case VALUE_OBJECT: {
            const ScriptValue name = Field(v, lang::v_name);
            return "F:" + (name.Text() ? Str(name) : std::string("?"));
        }
        case VALUE_UNDEFINED:
            return "undefined";
        default:
            return "kind" + std::to_string(v.Kind());
        }
    }

    // The code of a function as text, after checking its shape.
    static std::string Render(const ScriptValue& function) {
        const ScriptValue code = Code(function);
        const int32_t n = Length(code);
        EXPECT_EQ(Field(Field(function, lang::v_chunk), lang::v_count).Real(), n);
        EXPECT_EQ(Length(Lines(function)), n);
        std::string out;
        for (int32_t i = 0; i < n;) {
            const ScriptValue op = At(code, i);
            EXPECT_EQ(op.Kind(), VALUE_INT64) << "element " << i << " should be an opcode";
            const int64_t opcode = op.Kind() == VALUE_INT64 ? op.Raw().i64 : -1;
            EXPECT_TRUE(opcode >= 0 && opcode < lang::kOpCodeCount) << "element " << i;
            out += (out.empty() ? "" : " ") + Element(op);
            ++i;
            int operands = lang::OperandCount(opcode);
            if (operands < 0) {
                const ScriptValue f = At(code, i);
                EXPECT_EQ(f.Kind(), VALUE_OBJECT) << "closure operand at " << i;
                if (f.Kind() == VALUE_OBJECT) {
                    EXPECT_EQ(Field(f, lang::v_type).Raw().i64, 3);
                }
                out += " " + Element(f);
                ++i;
                operands = f.Kind() == VALUE_OBJECT ? 2 * Field(f, lang::v_upvalueCount).Int() : 0;
            }
            for (int k = 0; k < operands && i < n; ++k, ++i) {
                const ScriptValue v = At(code, i);
                if (NameOperand(opcode) && k == 0)
                    EXPECT_EQ(v.Kind(), VALUE_STRING) << "name operand at " << i;
                else
                    EXPECT_EQ(v.Kind(), VALUE_REAL)
                        << "numeric operand at " << i << " (" << Element(v) << ")";
                out += " " + Element(v);
            }
        }
        return out;
    }

    // The function object of a closure instruction in a function's code, by its name.
    static ScriptValue Nested(const ScriptValue& function, const std::string& name) {
        const ScriptValue code = Code(function);
        for (int32_t i = 0; i < Length(code); ++i) {
            const ScriptValue v = At(code, i);
            if (v.Kind() == VALUE_OBJECT && Str(Field(v, lang::v_name)) == name) return v;
        }
        ADD_FAILURE() << "no function " << name;
        return ScriptValue();
    }

    ScriptValue compiler;
};

} // namespace langtest
