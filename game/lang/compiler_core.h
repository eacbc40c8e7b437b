// The single-pass compiler's working object (internal to game/lang/compiler*.cpp): it parses a token
// list by recursive descent and precedence climbing and emits each function's code as it goes.
//
//   compiler_core.cpp          the driver, the token cursor, errors and recovery, emission, function
//                              compilers and scopes, locals, upvalues and globals
//   compiler_expressions.cpp   the rule table, the precedence loop, operators, names, assignment,
//                              increments, calls and properties, this and super
//   compiler_statements.cpp    declarations and statements: var, print, return, blocks, if, while,
//                              for, break, continue, switch
//   compiler_declarations.cpp  functions, methods and classes
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "game/lang/compiler_records.h"
#include "game/lang/error_list.h"

namespace lang::compiler {

inline constexpr int kMaxArguments = 32;
inline constexpr int kMaxParameters = 32;
// Nesting of expressions, statements and function bodies together; deeper input is a compile error.
inline constexpr int kMaxNesting = 200;
// The most code one compile makes, in code elements of all its functions together, each function
// counting kFunctionElementCost elements more for its function and chunk records (about 1.5 KB, as
// much as 48 elements). Each element takes 32 bytes (the element and its line), so what a compile
// makes stays within 128 MB. An ordinary program of the runner's size limit (1 MiB) compiles to well
// under it (at most some 3 million elements); a program reaches it only by repeating what makes much
// code from little text: a break or continue emits a pop for every local of its loop's body and every
// switch around it, a read of a variable through many nested functions an upvalue in each, and a
// function of a few characters a whole function's records. A compile that would pass the limit is the
// error "Program too large: its code would pass N elements." (N the limit), and makes no more code.
inline constexpr size_t kMaxCodeElements = size_t{1} << 22;
inline constexpr size_t kFunctionElementCost = 48;
// The global through which a postfix ++ or -- on a property keeps the property's old value; no program
// can name it (no identifier holds "@").
inline constexpr const char* kPostfixScratchGlobal = "@postfix";

enum Precedence : int {
    PREC_NONE = 0,
    PREC_ASSIGNMENT = 1,
    PREC_CONDITIONAL = 2,
    PREC_OR = 3,
    PREC_AND = 4,
    PREC_LOGICAL = 5,
    PREC_BITWISE = 6,
    PREC_EQUALITY = 7,
    PREC_COMPARISON = 8,
    PREC_SHIFT = 9,
    PREC_TERM = 10,
    PREC_FACTOR = 11,
    PREC_UNARY = 12,
    PREC_CALL = 15,
};

enum Handler {
    H_NONE,
    H_GROUPING,
    H_CALL,
    H_DOT,
    H_UNARY,
    H_BINARY,
    H_NUMBER,
    H_STRING,
    H_LITERAL,
    H_VARIABLE,
    H_PRE_INCREMENT,
    H_PRE_DECREMENT,
    H_POST_INCREMENT,
    H_POST_DECREMENT,
    H_AND,
    H_OR,
    H_SUPER,
    H_THIS,
};

struct Rule {
    Handler prefix = H_NONE;
    Handler infix = H_NONE;
    int precedence = PREC_NONE;
};

// The code limit in force: kMaxCodeElements unless a test has set another (0 restores it).
size_t CodeLimit();
void SetCodeLimit(size_t limit);

// The rule of a token type (the none rule for types without a row and for any other number).
const Rule& RuleOf(int64_t type);

class Core {
  public:
    // `tokens` ends with the end token.
    // Errors are reported through `errors`.
    Core(const ScriptEntry& s, TokenList tokens, Globals& globals, ErrorBatch& errors);

    // Compiles the whole list; the top-level function, or undefined when an error was reported.
    ScriptValue CompileProgram();

    // The top-level functions named update and draw, undefined when there was none.
    const ScriptValue& UpdateFunction() const { return m_update; }
    const ScriptValue& DrawFunction() const { return m_draw; }
    bool HadError() const { return m_hadError; }

  private:
    // --- token cursor, errors, recovery (compiler_core.cpp)
    const Token& Previous() const { return m_tokens[m_previous]; }
    const Token& Current() const { return m_tokens[m_current]; }
    std::string_view Lexeme(const Token& t) const { return m_tokens.Lexeme(t); }
    void Advance();
    bool Check(int64_t type) const { return Current().type == type; }
    bool Match(int64_t type);
    void Consume(int64_t type, std::string_view message);
    void ErrorAt(const Token& token, std::string_view message);
    void Error(std::string_view message) { ErrorAt(Previous(), message); }
    void ErrorAtCurrent(std::string_view message) { ErrorAt(Current(), message); }
    void Synchronize();
    // Nesting: Enter counts one level; when the limit is passed it reports at the current token,
    // consumes it and returns false (the caller then returns at once).
    bool Enter();
    void Leave() { --m_nesting; }

    // --- emission
    // Counts code about to be made against the limit; false (after the error, once) past it.
    bool Spend(size_t elements);
    void Emit(const ScriptValue& element);
    void EmitOp(int64_t op);
    void EmitNumber(double value) { Emit(ScriptValue(value)); }
    size_t EmitJump(int64_t op);
    void PatchJump(size_t operand);
    void EmitLoop(size_t start);
    void EmitReturn();

    // --- function compilers and scopes
    void InitFunction(FunctionState& f, FunctionType type);
    ScriptValue EndFunction();
    void BeginScope() { ++m_fn->scopeDepth; }
    void EndScope();

    // --- locals, upvalues, globals
    int ResolveLocal(FunctionState& f, const std::string& name);
    int ResolveUpvalue(FunctionState& f, const std::string& name);
    int AddUpvalue(FunctionState& f, int index, bool isLocal);
    void AddLocal(const std::string& name);
    int IdentifierConstant(const std::string& name) { return m_globals.Slot(name); }
    void DeclareVariable();
    std::string ParseVariable(std::string_view message);
    void MarkInitialized();
    void DefineVariable(const std::string& global);
    // The get and set opcodes and the operand of a name, as resolution finds it.
    void ResolveName(const std::string& name, int64_t* getOp, int64_t* setOp, double* operand);

    // --- expressions (compiler_expressions.cpp)
    void Expression() { ParsePrecedence(PREC_ASSIGNMENT); }
    void ParsePrecedence(int precedence);
    void Invoke(Handler handler, bool assignAllowed);
    void Grouping();
    void Literal();
    void Number();
    void String();
    void Unary();
    void Binary();
    void And();
    void Or();
    void Call();
    void Dot(bool assignAllowed);
    int ArgumentList();
    void Variable(bool assignAllowed) { NamedVariable(std::string(Lexeme(Previous())), assignAllowed); }
    void NamedVariable(const std::string& name, bool assignAllowed);
    void NamedGet(const std::string& name);
    void Increment(const Token& op, double delta, bool prefix);
    void This();
    void Super();

    // --- statements (compiler_statements.cpp)
    void Declaration();
    void Statement();
    void Block();
    void VarDeclaration();
    void ExpressionStatement();
    void PrintStatement();
    void ReturnStatement();
    void IfStatement();
    void WhileStatement();
    void ForStatement();
    void ContinueStatement();
    void BreakStatement();
    void SwitchStatement();
    // Pops what a break or continue leaves behind: the locals (switch subjects included) above the loop's.
    void DropLoopValues(const Loop& loop);

    // --- functions and classes (compiler_declarations.cpp)
    void FunDeclaration();
    void Function(FunctionType type);
    void Method();
    void ClassDeclaration();

    const ScriptEntry& m_s;
    TokenList m_tokens;
    Globals& m_globals;
    ErrorBatch& m_errors;
    size_t m_position = 0;
    size_t m_current = 0;
    size_t m_previous = 0;
    bool m_hadError = false;
    bool m_panicMode = false;
    int m_nesting = 0;
    size_t m_spent = 0;       // code elements and function costs so far, against the limit
    bool m_codeFull = false;  // the limit was passed: nothing more is emitted or reported
    FunctionState* m_fn = nullptr;
    ClassState* m_class = nullptr;
    Place m_place;
    ScriptValue m_update;
    ScriptValue m_draw;
};

} // namespace lang::compiler
