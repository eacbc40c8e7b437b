/*
 * Drives the compile and supplies what the parsing methods build on: a token cursor, error
 * recovery, code emission and name resolution. CompileProgram opens a FunctionState for the top
 * level, reads declarations up to the end token and closes it again. Nested functions form a chain
 * through enclosing, with m_fn as the innermost, and emission and scope changes act on that one.
 * An error sets panic mode, which silences further reports until Synchronize; passing the code
 * limit silences them for good. InitFunction and EndFunction must therefore pair up even in a
 * failing compile.
 */
#include "game/lang/compiler_core.h"

#include <algorithm>

#include "game/lang/chunk.h"
#include "game/lang/error_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/opcodes.h"
#include "game/lang/scan_text.h"
#include "game/lang/script_support.h"
#include "game/lang/token_types.h"

namespace lang::compiler {

namespace {

// Shared by all compiles and read anew whenever code is counted.
size_t g_codeLimit = kMaxCodeElements;

} // namespace

size_t CodeLimit() { return g_codeLimit; }

void SetCodeLimit(size_t limit) { g_codeLimit = limit ? limit : kMaxCodeElements; }

// The token list is owned here, but the script entry, globals and error batch are held by
// reference and must outlive the Core.
Core::Core(const ScriptEntry& s, TokenList tokens, Globals& globals, ErrorBatch& errors)
    : m_s(s), m_tokens(std::move(tokens)), m_globals(globals), m_errors(errors) {}

ScriptValue Core::CompileProgram() {
    FunctionState top;
    InitFunction(top, TYPE_SCRIPT);
    m_hadError = false;
    m_panicMode = false;
    // Moves from the initial state onto the first token that is neither a comment nor an error,
    // which may already be the end token.
    Advance();
    while (!Match(TOKEN_EOF))
        Declaration();
    // The function is closed before the error check, so m_fn is back to null even when the result
    // is thrown away.
    ScriptValue function = EndFunction();
    return m_hadError ? ScriptValue() : function;
}

// ---------------------------------------------------------------------------------------------------
// Token cursor, errors and recovery

void Core::Advance() {
    m_previous = m_current;
    const size_t last = m_tokens.size() - 1;
    for (;;) {
        // Past the end the cursor stays on the end token: with 3 tokens, position 5 still gives
        // index 2. The loop stops there because that token is neither an error nor a comment.
        m_current = std::min(m_position, last);
        ++m_position;
        const Token& t = m_tokens[m_current];
        if (t.type == TOKEN_ERROR) {
            ErrorAtCurrent(Lexeme(t));
            continue;
        }
        if (t.type == TOKEN_COMMENT) continue;
        break;
    }
}

bool Core::Match(int64_t type) {
    if (!Check(type)) return false;
    Advance();
    return true;
}

void Core::Consume(int64_t type, std::string_view message) {
    if (Check(type)) {
        Advance();
        return;
    }
    // The unexpected token is not consumed, so Previous() still names the token before it.
    ErrorAtCurrent(message);
}

void Core::ErrorAt(const Token& token, std::string_view message) {
    // Reports that follow from an earlier error are dropped here, so callers can go on parsing
    // without checking for failure.
    if (m_panicMode || m_codeFull) return;
    m_panicMode = true;
    std::string text = "Error";
    if (token.type == TOKEN_EOF)
        text += " at End";
    else if (token.type != TOKEN_ERROR)
        text += " at '" + std::string(Lexeme(token)) + "'";
    text += ": ";
    text += message;
    text += '\n';
    ScanText width;
    width.Assign(std::string(Lexeme(token)).c_str());
    m_errors.Report(m_tokens.Line(token), m_tokens.Column(token), ScriptValue("Compiler"), Text(text),
                    ScriptValue(static_cast<double>(width.Length())));
    m_hadError = true;
}

void Core::Synchronize() {
    m_panicMode = false;
    while (Current().type != TOKEN_EOF) {
        // A semicolon just passed ends the broken statement; otherwise skipping stops in front of
        // a keyword that can start a new one. In "var = 3; print 1;" the error is at "=", and
        // parsing resumes at print.
        if (Previous().type == TOKEN_SEMICOLON) return;
        switch (Current().type) {
        case TOKEN_CLASS:
        case TOKEN_FUNCTION:
        case TOKEN_VAR:
        case TOKEN_FOR:
        case TOKEN_IF:
        case TOKEN_WHILE:
        case TOKEN_SWITCH:
        case TOKEN_BREAK:
        case TOKEN_CONTINUE:
        case TOKEN_DEFAULT:
        case TOKEN_PRINT:
        case TOKEN_RETURN:
            return;
        default:
            break;
        }
        Advance();
    }
}

bool Core::Enter() {
    if (m_nesting >= kMaxNesting) {
        ErrorAtCurrent("Can't nest deeper than " + std::to_string(kMaxNesting) + " levels.");
        // One token is consumed so that a caller's loop still makes progress. The level is not
        // counted on failure, so a false result must not be paired with Leave.
        Advance();
        return false;
    }
    ++m_nesting;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Emission

bool Core::Spend(size_t elements) {
    if (m_codeFull) return false;
    m_spent += elements;
    if (m_spent <= CodeLimit()) return true;
    // This must come before m_codeFull is set, because ErrorAt reports nothing once it is. In
    // panic mode the report is dropped, which is why m_hadError is also set by hand.
    Error("Program too large: its code would pass " + std::to_string(CodeLimit()) + " elements.");
    m_hadError = true;
    m_codeFull = true;
    // The rest of the program is passed over: the compile has failed, and every enclosing
    // construct ends at the end token without further reports.
    m_current = m_position = m_tokens.size() - 1;
    return false;
}

void Core::Emit(const ScriptValue& element) {
    if (!Spend(1)) return;
    // The element takes the line of the token just consumed, so an instruction emitted late
    // carries the line reached by then.
    m_fn->code.Append(element, m_tokens.LineNumber(Previous()));
}

void Core::EmitOp(int64_t op) {
    Emit(Int64(op));
}

size_t Core::EmitJump(int64_t op) {
    EmitOp(op);
    Emit(Int64(kJumpPlaceholder));
    // Gives the index of the placeholder operand, for PatchJump to fill in once the target is
    // known.
    return m_fn->code.size() - 1;
}

void Core::PatchJump(size_t operand) {
    // After the limit was passed, EmitJump appended nothing and its index points at no
    // placeholder.
    if (m_codeFull) return;
    const size_t count = m_fn->code.size();
    // The distance counts from the element after the operand: with the operand at 5 and 9 elements
    // so far it is 3, skipping elements 6 to 8.
    m_fn->code.Set(operand, ScriptValue(static_cast<double>(count - operand - 1)));
    m_fn->lastJumpTarget = std::max(m_fn->lastJumpTarget, count);
}

void Core::EmitLoop(size_t start) {
    EmitOp(OP_LOOP);
    // The added 1 covers the operand itself. With start 4 and OP_LOOP put at 10, the size is 11
    // and the operand 8; it stands at 11, and 8 back from 12 is 4.
    EmitNumber(static_cast<double>(m_fn->code.size() - start + 1));
}

void Core::EmitReturn() {
    // An initializer returns slot 0, where InitFunction placed "this", instead of nil.
    if (m_fn->type == TYPE_INITIALIZER) {
        EmitOp(OP_GET_LOCAL);
        EmitNumber(0);
    } else {
        EmitOp(OP_NIL);
    }
    EmitOp(OP_RETURN);
}

// ---------------------------------------------------------------------------------------------------
// Function compilers and scopes

void Core::InitFunction(FunctionState& f, FunctionType type) {
    f.enclosing = m_fn;
    m_fn = &f;
    // The result is ignored on purpose: past the limit the function object is still made, so that
    // EndFunction has one to complete.
    Spend(kFunctionElementCost);
    f.function = m_s.Call(f_new, {ScriptValue(f_ObjFunction.id)});
    f.type = type;
    const ScriptValue chunk = ScriptEntry::Field(f.function, v_chunk);
    f.code.Start(ScriptEntry::Field(chunk, v_code), ScriptEntry::Field(chunk, v_lines), chunk.Obj());
    m_place = Place();
    if (type != TYPE_SCRIPT) {
        // The name is the token just consumed, so a caller must not advance past it before opening
        // the function.
        const std::string name(Lexeme(Previous()));
        ScriptEntry::SetField(f.function, v_name, Text(name));
        // Only functions declared at the top level of the program are its update and draw.
        const FunctionState* outer = f.enclosing;
        if (type == TYPE_FUNCTION && outer && outer->type == TYPE_SCRIPT && outer->scopeDepth == 0) {
            // The object is noted before its body is compiled, and EndFunction completes that same
            // object. A later top-level function of the same name replaces it.
            if (name == "update")
                m_update = f.function;
            else if (name == "draw")
                m_draw = f.function;
        }
    }
    // Slot 0 is taken in every function, so further locals start at slot 1. A plain function gives
    // it an empty name, which no identifier matches, so "this" inside it resolves outwards.
    f.locals.Push(type == TYPE_FUNCTION ? "" : "this", 0);
}

ScriptValue Core::EndFunction() {
    // Emitted while this function is still current; after m_fn moves outwards the code would land
    // in the enclosing one.
    EmitReturn();
    FunctionState& f = *m_fn;
    ScriptEntry::SetField(f.function, v_arity, ScriptValue(static_cast<double>(f.arity)));
    ScriptEntry::SetField(f.function, v_upvalueCount, ScriptValue(static_cast<double>(f.upvalues.size())));
    Chunk_Adopt(ScriptEntry::Field(f.function, v_chunk), f.code.Code(), f.code.Lines());
    m_fn = f.enclosing;
    m_place = Place();
    return f.function;
}

void Core::EndScope() {
    FunctionState& f = *m_fn;
    --f.scopeDepth;
    while (!f.locals.empty() && f.locals.back().depth > f.scopeDepth) {
        // A local captured by an inner function has its upvalue closed rather than merely being
        // popped. Leaving depth 2 with locals at depths 1, 2, 2 emits two instructions.
        EmitOp(f.locals.back().isCaptured ? OP_CLOSE_UPVALUE : OP_POP);
        f.locals.Pop();
    }
}

// ---------------------------------------------------------------------------------------------------
// Locals, upvalues and globals

int Core::ResolveLocal(FunctionState& f, const std::string& name) {
    const int slot = f.locals.Latest(name);
    // Depth -1 marks a local that is declared but not yet initialised, as the second a in "{ var a
    // = a; }".
    if (slot != -1 && f.locals[static_cast<size_t>(slot)].depth == -1)
        Error("Can't read local variable in its own initializer.");
    return slot;
}

int Core::ResolveUpvalue(FunctionState& f, const std::string& name) {
    if (!f.enclosing) return -1;
    const int local = ResolveLocal(*f.enclosing, name);
    if (local != -1) {
        f.enclosing->locals.SetCaptured(static_cast<size_t>(local));
        return AddUpvalue(f, local, true);
    }
    // The search recurses outwards and adds an upvalue to each function on the way back. For a
    // local two functions out, the middle function captures the local itself and the inner one
    // refers to the middle's upvalue. A result of -1 means no enclosing function has the name.
    const int upvalue = ResolveUpvalue(*f.enclosing, name);
    if (upvalue != -1) return AddUpvalue(f, upvalue, false);
    return -1;
}

int Core::AddUpvalue(FunctionState& f, int index, bool isLocal) {
    // Folds both fields into one key, so a repeated capture reuses its entry: local 3 gives 7,
    // upvalue 3 gives 6.
    const int64_t key = static_cast<int64_t>(index) * 2 + (isLocal ? 1 : 0);
    const auto [found, added] = f.upvalueSlots.try_emplace(key, static_cast<int>(f.upvalues.size()));
    if (added) f.upvalues.push_back({index, isLocal});
    return found->second;
}

void Core::AddLocal(const std::string& name) {
    m_fn->locals.Push(name, -1);
}

void Core::DeclareVariable() {
    FunctionState& f = *m_fn;
    // At depth 0 a name is a global, which may be declared again and takes no local slot.
    if (f.scopeDepth == 0) return;
    const std::string name(Lexeme(Previous()));
    // A name is taken when its last slot lies above every initialised local of an enclosing scope.
    const int same = f.locals.Latest(name);
    // In "{ var a; { var a; } }" the outer a is itself the last local below the inner scope, so
    // the inner one is allowed; a third a beside the inner one would lie above it and is refused.
    if (same != -1 && same > f.locals.LastInitializedBelow(f.scopeDepth))
        Error("Already variable with this name in this scope.");
    AddLocal(name);
}

std::string Core::ParseVariable(std::string_view message) {
    Consume(TOKEN_IDENTIFIER, message);
    DeclareVariable();
    // When no identifier was found this is the text of the token before it, which does no harm to
    // the result because the compile has already failed.
    return std::string(Lexeme(Previous()));
}

void Core::MarkInitialized() {
    if (m_fn->scopeDepth == 0) return;
    // Acts on the newest local alone, so it must be called before another is declared.
    m_fn->locals.SetLastDepth(m_fn->scopeDepth);
}

void Core::DefineVariable(const std::string& global) {
    // A local needs no instruction, since its value stays on the stack as its slot; a global is
    // stored by OP_DEFINE_GLOBAL.
    if (m_fn->scopeDepth > 0) {
        MarkInitialized();
        return;
    }
    const int slot = IdentifierConstant(global);
    EmitOp(OP_DEFINE_GLOBAL);
    EmitNumber(slot);
}

// Looks from the innermost function outwards and falls back to a global, so an unknown name is no
// compile error. The lookup itself can add upvalues or a new global slot.
void Core::ResolveName(const std::string& name, int64_t* getOp, int64_t* setOp, double* operand) {
    int slot = ResolveLocal(*m_fn, name);
    if (slot != -1) {
        *getOp = OP_GET_LOCAL;
        *setOp = OP_SET_LOCAL;
    } else if ((slot = ResolveUpvalue(*m_fn, name)) != -1) {
        *getOp = OP_GET_UPVALUE;
        *setOp = OP_SET_UPVALUE;
    } else {
        slot = IdentifierConstant(name);
        *getOp = OP_GET_GLOBAL;
        *setOp = OP_SET_GLOBAL;
    }
    *operand = slot;
}

} // namespace lang::compiler
