/*
 * Compiles statements and variable declarations by recursive descent, turning control flow into
 * jumps. Declaration is the entry that Block repeats, and it hands anything that declares nothing
 * to Statement. Forward jumps are emitted first and patched once their target is reached, while
 * backward jumps use a code position saved earlier. Each finished statement leaves the stack as it
 * found it, apart from slots of newly declared locals. The loops list of the current function
 * connects break and continue to the innermost loop.
 */
#include "game/lang/compiler_core.h"
#include "game/lang/opcodes.h"
#include "game/lang/token_types.h"

namespace lang::compiler {

namespace {
// The name of a switch subject's slot: no identifier is spelled so.
constexpr const char* kSwitchSubject = "@switch";
} // namespace

void Core::Declaration() {
    if (Match(TOKEN_CLASS))
        ClassDeclaration();
    else if (Match(TOKEN_FUNCTION))
        FunDeclaration();
    else if (Match(TOKEN_VAR))
        VarDeclaration();
    else
        Statement();
    // After a syntax error, parsing resumes from a recovery point here, so that one mistake does
    // not hide errors in later declarations.
    if (m_panicMode) Synchronize();
}

void Core::Statement() {
    if (!Enter()) return;
    switch (Current().type) {
    case TOKEN_PRINT:
        Advance();
        PrintStatement();
        break;
    case TOKEN_IF:
        Advance();
        IfStatement();
        break;
    case TOKEN_FOR:
        Advance();
        ForStatement();
        break;
    case TOKEN_CONTINUE:
        Advance();
        ContinueStatement();
        break;
    case TOKEN_BREAK:
        Advance();
        BreakStatement();
        break;
    case TOKEN_RETURN:
        Advance();
        ReturnStatement();
        break;
    case TOKEN_WHILE:
        Advance();
        WhileStatement();
        break;
    case TOKEN_SWITCH:
        Advance();
        SwitchStatement();
        break;
    case TOKEN_LEFT_BRACE:
        Advance();
        BeginScope();
        Block();
        EndScope();
        break;
    default:
        ExpressionStatement();
        break;
    }
    Leave();
}

void Core::Block() {
    // The end-of-file test stops the loop when the closing brace is missing; Consume then reports
    // it. The opening brace has been consumed by the caller.
    while (!Check(TOKEN_RIGHT_BRACE) && !Check(TOKEN_EOF))
        Declaration();
    Consume(TOKEN_RIGHT_BRACE, "Expect '}' after block.");
}

void Core::VarDeclaration() {
    const std::string global = ParseVariable("Expect variable name.");
    // One value is pushed either way, nil when there is no initializer, because a local's slot is
    // that very stack position.
    if (Match(TOKEN_EQUAL))
        Expression();
    else
        EmitOp(OP_NIL);
    Consume(TOKEN_SEMICOLON, "Expect ';' after variable declaration.");
    DefineVariable(global);
}

void Core::ExpressionStatement() {
    Expression();
    Consume(TOKEN_SEMICOLON, "Expect ';' after expression.");
    EmitOp(OP_POP);
}

void Core::PrintStatement() {
    Expression();
    Consume(TOKEN_SEMICOLON, "Expect ';' after value.");
    EmitOp(OP_PRINT);
}

void Core::ReturnStatement() {
    if (m_fn->type == TYPE_SCRIPT) Error("Can't return from top-level code.");
    if (Match(TOKEN_SEMICOLON)) {
        EmitReturn();
        return;
    }
    if (m_fn->type == TYPE_INITIALIZER) Error("Can't return a value from an initializer.");
    Expression();
    Consume(TOKEN_SEMICOLON, "Expect ';' after return value.");
    EmitOp(OP_RETURN);
}

void Core::IfStatement() {
    Consume(TOKEN_LEFT_PAREN, "Expect '(' after 'if'.");
    Expression();
    Consume(TOKEN_RIGHT_PAREN, "Expect ')' after condition.");
    // The jump leaves the condition on the stack, so each path pops it once: here after a true
    // condition, and after thenJump's target for a false one. The jump to the end is needed even
    // without an else, or the true path would run the second pop too.
    const size_t thenJump = EmitJump(OP_JUMP_IF_FALSE);
    EmitOp(OP_POP);
    Statement();
    const size_t elseJump = EmitJump(OP_JUMP);
    PatchJump(thenJump);
    EmitOp(OP_POP);
    if (Match(TOKEN_ELSE)) Statement();
    PatchJump(elseJump);
}

void Core::WhileStatement() {
    m_fn->loops.push_back({m_fn->code.size(), m_fn->locals.size(), {}});
    // Kept as an index, not a reference: a nested loop in the body pushes to the same vector and
    // may move its elements.
    const size_t loop = m_fn->loops.size() - 1;
    Consume(TOKEN_LEFT_PAREN, "Expect '(' after 'while'.");
    Expression();
    Consume(TOKEN_RIGHT_PAREN, "Expect ')' after condition.");
    const size_t exitJump = EmitJump(OP_JUMP_IF_FALSE);
    EmitOp(OP_POP);
    Statement();
    EmitLoop(m_fn->loops[loop].start);
    PatchJump(exitJump);
    EmitOp(OP_POP);
    // Breaks land after the exit path's pop, because the condition was already popped before the
    // body began.
    for (size_t jump : m_fn->loops[loop].breakJumps)
        PatchJump(jump);
    m_fn->loops.pop_back();
}

void Core::ForStatement() {
    BeginScope();
    Consume(TOKEN_LEFT_PAREN, "Expect '(' after 'for'.");
    if (Match(TOKEN_VAR)) {
        VarDeclaration();
    } else if (Match(TOKEN_SEMICOLON)) {
        // no initializer
    } else {
        ExpressionStatement();
    }
    // Recorded after the initializer, so the loop variable counts among stackLocals and survives
    // break and continue. EndScope removes it at the end.
    m_fn->loops.push_back({m_fn->code.size(), m_fn->locals.size(), {}});
    const size_t loop = m_fn->loops.size() - 1;
    bool hasExit = false;
    size_t exitJump = 0;
    if (!Match(TOKEN_SEMICOLON)) {
        Expression();
        Consume(TOKEN_SEMICOLON, "Expect ';' after loop condition.");
        exitJump = EmitJump(OP_JUMP_IF_FALSE);
        hasExit = true;
        EmitOp(OP_POP);
    }
    if (!Match(TOKEN_RIGHT_PAREN)) {
        // The increment is read before the body but must run after it. The code is laid out as
        // condition, jump to body, increment, jump back to condition, body, jump back to
        // increment.
        const size_t bodyJump = EmitJump(OP_JUMP);
        const size_t incrementStart = m_fn->code.size();
        Expression();
        EmitOp(OP_POP);
        Consume(TOKEN_RIGHT_PAREN, "Expect ')' after for clauses.");
        EmitLoop(m_fn->loops[loop].start);
        // Changed only after the jump to the condition has been emitted. From here on, start is
        // the increment, so both continue and the end of the body run it before the next test.
        m_fn->loops[loop].start = incrementStart;
        PatchJump(bodyJump);
    }
    Statement();
    EmitLoop(m_fn->loops[loop].start);
    // Without a condition there is neither an exit jump to patch nor a value to pop.
    if (hasExit) {
        PatchJump(exitJump);
        EmitOp(OP_POP);
    }
    for (size_t jump : m_fn->loops[loop].breakJumps)
        PatchJump(jump);
    m_fn->loops.pop_back();
    EndScope();
}

void Core::DropLoopValues(const Loop& loop) {
    // With 5 locals now and 2 when the loop began, three pops are emitted. The locals stay
    // declared in the compiler, since the code after the break or continue is still compiled in
    // their scope.
    for (size_t i = m_fn->locals.size(); i > loop.stackLocals; --i)
        EmitOp(OP_POP);
}

void Core::ContinueStatement() {
    if (m_fn->loops.empty()) Error("Cannot use 'continue' outside of a loop.");
    Consume(TOKEN_SEMICOLON, "Expect ';' after 'continue'.");
    // The error does not stop parsing, and back() on an empty list is undefined, so the function
    // must leave here once the semicolon is consumed.
    if (m_fn->loops.empty()) return;
    DropLoopValues(m_fn->loops.back());
    EmitLoop(m_fn->loops.back().start);
}

void Core::BreakStatement() {
    if (m_fn->loops.empty()) Error("Cannot use 'break' outside of a loop.");
    Consume(TOKEN_SEMICOLON, "Expect ';' after 'break'.");
    if (m_fn->loops.empty()) return;
    DropLoopValues(m_fn->loops.back());
    const size_t jump = EmitJump(OP_JUMP);
    // The target is not known yet; the loop statement patches these jumps when it ends.
    m_fn->loops.back().breakJumps.push_back(jump);
}

void Core::SwitchStatement() {
    Consume(TOKEN_LEFT_PAREN, "Expect '(' after 'switch'.");
    Expression();
    Consume(TOKEN_RIGHT_PAREN, "Expect ')' after value.");
    Consume(TOKEN_LEFT_BRACE, "Expect '{' before switch cases.");
    // The subject stays on the stack to the end, in a slot of its own that no name reaches: the locals
    // of the cases lie above it, and a break or continue of an enclosing loop drops it.
    const size_t subjectSlot = m_fn->locals.size();
    m_fn->locals.Push(kSwitchSubject, m_fn->scopeDepth);
    enum { BEFORE_CASES, IN_CASE, IN_DEFAULT } state = BEFORE_CASES;
    std::vector<size_t> caseEnds;
    size_t skipJump = 0;
    while (!Match(TOKEN_RIGHT_BRACE) && !Check(TOKEN_EOF)) {
        if (Match(TOKEN_CASE) || Match(TOKEN_DEFAULT)) {
            const int64_t clause = Previous().type;
            if (state == IN_DEFAULT) Error("Can't have another case or default after the default case.");
            // Closes the previous case, which never falls through into the next. Its body jumps to
            // the end of the switch, while a failed comparison lands here with its result still on
            // the stack and pops it.
            if (state == IN_CASE) {
                caseEnds.push_back(EmitJump(OP_JUMP));
                PatchJump(skipJump);
                EmitOp(OP_POP);
            }
            if (clause == TOKEN_CASE) {
                state = IN_CASE;
                // Comparing uses up a copy: subject; subject subject; subject subject value;
                // subject result. The pop after the jump leaves the subject alone for the body.
                EmitOp(OP_DUPLICATE);
                Expression();
                Consume(TOKEN_COLON, "Expect ':' after case value.");
                EmitOp(OP_EQUAL);
                skipJump = EmitJump(OP_JUMP_IF_FALSE);
                EmitOp(OP_POP);
            } else {
                state = IN_DEFAULT;
                Consume(TOKEN_COLON, "Expect ':' after default.");
            }
        } else {
            if (state == BEFORE_CASES) Error("Can't have statements before any case.");
            // Calls Statement, not Declaration, so a variable can be declared only inside a block
            // within the case.
            Statement();
        }
    }
    // The last case has no following clause to close it. A default needs nothing, as its body runs
    // straight on to the end.
    if (state == IN_CASE) {
        caseEnds.push_back(EmitJump(OP_JUMP));
        PatchJump(skipJump);
        EmitOp(OP_POP);
    }
    for (size_t jump : caseEnds)
        PatchJump(jump);
    // All paths meet here with just the subject left, including a switch without clauses. The loop
    // below removes its slot from the compiler's list and emits no code.
    EmitOp(OP_POP);
    while (m_fn->locals.size() > subjectSlot)
        m_fn->locals.Pop();
}

} // namespace lang::compiler
