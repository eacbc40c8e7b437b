/*
 * Compiles expressions by operator precedence, emitting stack code while reading and building no
 * tree. ParsePrecedence takes one token, runs its prefix handler, then runs infix handlers for as
 * long as the next token binds tightly enough; RuleOf supplies both from a table and Invoke
 * dispatches them. Handlers find their own token in Previous() and call ParsePrecedence again for
 * operands, so an operand's code comes before its operator's. A plain read of a variable or
 * property is also noted in m_place, which Increment uses to turn that read into an update.
 */
#include <array>

#include "engine/core/code/string_parsers.h"
#include "engine/core/shared_texts.h"
#include "game/lang/compiler_core.h"
#include "game/lang/opcodes.h"
#include "game/lang/scan_text.h"
#include "game/lang/script_support.h"
#include "game/lang/token_types.h"

namespace lang::compiler {

namespace {

using Table = std::array<Rule, TOKEN_EOF + 1>;

// The precedence column matters only where a token follows a complete operand. A token with just a
// prefix handler has PREC_NONE there, while TOKEN_MINUS has both handlers and its PREC_TERM
// describes subtraction; Unary parses its operand at PREC_UNARY instead.
Table MakeRules() {
    Table t{};
    auto row = [&t](int64_t type, Handler prefix, Handler infix, int precedence) {
        t[type] = {prefix, infix, precedence};
    };
    row(TOKEN_LEFT_PAREN, H_GROUPING, H_CALL, PREC_CALL);
    row(TOKEN_DOT, H_NONE, H_DOT, PREC_CALL);
    // "?" has no working rule: it ends an expression like any token of precedence 0.
    row(TOKEN_BANG, H_UNARY, H_NONE, PREC_NONE);
    row(TOKEN_BANG_EQUAL, H_NONE, H_BINARY, PREC_EQUALITY);
    row(TOKEN_PERCENT, H_NONE, H_BINARY, PREC_FACTOR);
    row(TOKEN_DIV, H_NONE, H_BINARY, PREC_FACTOR);
    row(TOKEN_PLUS, H_UNARY, H_BINARY, PREC_TERM);
    row(TOKEN_PLUS_PLUS, H_PRE_INCREMENT, H_POST_INCREMENT, PREC_CALL);
    row(TOKEN_MINUS, H_UNARY, H_BINARY, PREC_TERM);
    row(TOKEN_MINUS_MINUS, H_PRE_DECREMENT, H_POST_DECREMENT, PREC_CALL);
    row(TOKEN_STAR, H_NONE, H_BINARY, PREC_FACTOR);
    row(TOKEN_SLASH, H_NONE, H_BINARY, PREC_FACTOR);
    row(TOKEN_EQUAL_EQUAL, H_NONE, H_BINARY, PREC_EQUALITY);
    row(TOKEN_GREATER, H_NONE, H_BINARY, PREC_COMPARISON);
    row(TOKEN_GREATER_EQUAL, H_NONE, H_BINARY, PREC_COMPARISON);
    row(TOKEN_LESS, H_NONE, H_BINARY, PREC_COMPARISON);
    row(TOKEN_LESS_EQUAL, H_NONE, H_BINARY, PREC_COMPARISON);
    row(TOKEN_AMP_AMP, H_NONE, H_BINARY, PREC_BITWISE);
    row(TOKEN_BAR_BAR, H_NONE, H_BINARY, PREC_BITWISE);
    row(TOKEN_CARET_CARET, H_NONE, H_BINARY, PREC_BITWISE);
    row(TOKEN_TILDE, H_UNARY, H_NONE, PREC_NONE);
    row(TOKEN_LESS_LESS, H_NONE, H_BINARY, PREC_SHIFT);
    row(TOKEN_GREATER_GREATER, H_NONE, H_BINARY, PREC_SHIFT);
    row(TOKEN_AMP, H_NONE, H_BINARY, PREC_LOGICAL);
    row(TOKEN_BAR, H_NONE, H_BINARY, PREC_LOGICAL);
    row(TOKEN_CARET, H_NONE, H_BINARY, PREC_LOGICAL);
    row(TOKEN_IDENTIFIER, H_VARIABLE, H_NONE, PREC_NONE);
    row(TOKEN_STRING, H_STRING, H_NONE, PREC_NONE);
    row(TOKEN_NUMBER, H_NUMBER, H_NONE, PREC_NONE);
    row(TOKEN_SUPER, H_SUPER, H_NONE, PREC_NONE);
    row(TOKEN_THIS, H_THIS, H_NONE, PREC_NONE);
    row(TOKEN_TRUE, H_LITERAL, H_NONE, PREC_NONE);
    row(TOKEN_FALSE, H_LITERAL, H_NONE, PREC_NONE);
    row(TOKEN_NIL, H_LITERAL, H_NONE, PREC_NONE);
    row(TOKEN_AND, H_NONE, H_AND, PREC_AND);
    row(TOKEN_OR, H_NONE, H_OR, PREC_OR);
    return t;
}

// Has a case for each token whose row names H_BINARY. A new H_BINARY row needs one too, or Binary
// would emit -1 as an opcode. Note that the doubled tokens such as TOKEN_AMP_AMP are the bitwise
// operators and the single ones the logical operators, the reverse of C.
int64_t BinaryOpcode(int64_t type) {
    switch (type) {
    case TOKEN_BANG_EQUAL:
        return OP_NOT_EQUAL;
    case TOKEN_EQUAL_EQUAL:
        return OP_EQUAL;
    case TOKEN_GREATER:
        return OP_GREATER;
    case TOKEN_GREATER_EQUAL:
        return OP_GREATER_EQUAL;
    case TOKEN_LESS:
        return OP_LESS;
    case TOKEN_LESS_EQUAL:
        return OP_LESS_EQUAL;
    case TOKEN_PLUS:
        return OP_ADD;
    case TOKEN_MINUS:
        return OP_SUBTRACT;
    case TOKEN_STAR:
        return OP_MULTIPLY;
    case TOKEN_SLASH:
        return OP_DIVIDE;
    case TOKEN_PERCENT:
        return OP_MODULO;
    case TOKEN_DIV:
        return OP_INTEGER_DIVIDE;
    case TOKEN_AMP_AMP:
        return OP_BITWISE_AND;
    case TOKEN_BAR_BAR:
        return OP_BITWISE_OR;
    case TOKEN_CARET_CARET:
        return OP_BITWISE_XOR;
    case TOKEN_LESS_LESS:
        return OP_SHIFT_LEFT;
    case TOKEN_GREATER_GREATER:
        return OP_SHIFT_RIGHT;
    case TOKEN_AMP:
        return OP_LOGICAL_AND;
    case TOKEN_BAR:
        return OP_LOGICAL_OR;
    case TOKEN_CARET:
        return OP_LOGICAL_XOR;
    default:
        return -1;
    }
}

// The opcode a compound assignment applies; 0 for plain "="; -1 for a token that assigns nothing.
int64_t AssignmentOpcode(int64_t type) {
    // NamedVariable tells the three results apart by sign alone, so an opcode returned here has to
    // be greater than 0.
    switch (type) {
    case TOKEN_EQUAL:
        return 0;
    case TOKEN_PLUS_EQUAL:
        return OP_ADD;
    case TOKEN_MINUS_EQUAL:
        return OP_SUBTRACT;
    case TOKEN_STAR_EQUAL:
        return OP_MULTIPLY;
    case TOKEN_SLASH_EQUAL:
        return OP_DIVIDE;
    case TOKEN_PERCENT_EQUAL:
        return OP_MODULO;
    case TOKEN_AMP_EQUAL:
        return OP_BITWISE_AND;
    case TOKEN_BAR_EQUAL:
        return OP_BITWISE_OR;
    case TOKEN_CARET_EQUAL:
        return OP_BITWISE_XOR;
    case TOKEN_LESS_LESS_EQUAL:
        return OP_SHIFT_LEFT;
    case TOKEN_GREATER_GREATER_EQUAL:
        return OP_SHIFT_RIGHT;
    default:
        return -1;
    }
}

// A string literal's value. A short text takes the record the shared-text table keeps for it: every
// literal of that text, and every short text a join makes equal to it, then holds the same record, so
// that the machine tells them equal by the record and two different kept records apart at once.
ScriptValue StringConstant(std::string_view text) {
    ScriptValue value = Text(text);
    RValue& raw = value.Raw();
    if (raw.Kind() == VALUE_STRING && raw.str && raw.str->length <= kSharedTextMaxLength) {
        // The lookup reads the text of the record that value holds, so it must come before that
        // record is released. When it returns null, value keeps its own record.
        if (RefString* kept = SharedText_Keep(raw.str->text)) {
            RValue_FreeToUndefined(&raw);
            raw.str = kept;
            raw.flags = 0;
            raw.kind = VALUE_STRING;
        }
    }
    return value;
}

} // namespace

const Rule& RuleOf(int64_t type) {
    // The table is built on the first call and shared afterwards. The range check matters because
    // a token's type can be -1, which would otherwise index outside the table.
    static const Table rules = MakeRules();
    static const Rule none{};
    return type >= 0 && type < static_cast<int64_t>(rules.size()) ? rules[type] : none;
}

void Core::ParsePrecedence(int precedence) {
    // A refused Enter is not paired with Leave, but each path after a successful one must reach
    // Leave, the early return below included.
    if (!Enter()) return;
    Advance();
    const Handler prefix = RuleOf(Previous().type).prefix;
    if (prefix == H_NONE) {
        Error("Expect expression.");
        Leave();
        return;
    }
    // Assignment is allowed only at the loosest level. In `a + b = c`, b is parsed as the operand
    // of + at a tighter level, so NamedVariable leaves the = alone, and the outer call reports it
    // after its loop.
    const bool assignAllowed = precedence <= PREC_ASSIGNMENT;
    Invoke(prefix, assignAllowed);
    // The next token is looked up afresh on each turn, because the handler just run has consumed
    // its own operands. A token that binds more loosely than this level stays unread for the
    // caller.
    while (precedence <= RuleOf(Current().type).precedence) {
        Advance();
        Invoke(RuleOf(Previous().type).infix, assignAllowed);
    }
    if (assignAllowed && Match(TOKEN_EQUAL)) Error("Invalid assignment target.");
    Leave();
}

void Core::Invoke(Handler handler, bool assignAllowed) {
    switch (handler) {
    case H_NONE:
        break;
    case H_GROUPING:
        Grouping();
        break;
    case H_CALL:
        Call();
        break;
    case H_DOT:
        Dot(assignAllowed);
        break;
    case H_UNARY:
        Unary();
        break;
    case H_BINARY:
        Binary();
        break;
    case H_NUMBER:
        Number();
        break;
    case H_STRING:
        String();
        break;
    case H_LITERAL:
        Literal();
        break;
    case H_VARIABLE:
        Variable(assignAllowed);
        break;
    case H_PRE_INCREMENT:
    case H_PRE_DECREMENT: {
        // Copied because parsing the operand moves Previous() on, and Increment needs the
        // operator's own position for its error. The postfix forms parse nothing in between and
        // can pass Previous() directly.
        const Token op = Previous();
        // Calls and property reads bind tighter than PREC_UNARY, so `++a.b` compiles the whole of
        // a.b first, and the place left for Increment is the property b.
        ParsePrecedence(PREC_UNARY);
        Increment(op, handler == H_PRE_INCREMENT ? 1.0 : -1.0, true);
        break;
    }
    case H_POST_INCREMENT:
    case H_POST_DECREMENT:
        Increment(Previous(), handler == H_POST_INCREMENT ? 1.0 : -1.0, false);
        break;
    case H_AND:
        And();
        break;
    case H_OR:
        Or();
        break;
    case H_SUPER:
        Super();
        break;
    case H_THIS:
        This();
        break;
    }
}

void Core::Grouping() {
    Expression();
    Consume(TOKEN_RIGHT_PAREN, "Expect ')' after expression.");
}

void Core::Literal() {
    switch (Previous().type) {
    case TOKEN_FALSE:
        EmitOp(OP_FALSE);
        break;
    case TOKEN_NIL:
        EmitOp(OP_NIL);
        break;
    case TOKEN_TRUE:
        EmitOp(OP_TRUE);
        break;
    default:
        break;
    }
}

void Core::Number() {
    const Token& token = Previous();
    bool failed = false;
    const std::string lexeme(Lexeme(token));
    const double value = String_ToReal(lexeme.c_str(), false, &failed);
    // The scanner has reported a number it could not read; the program does not compile.
    if (failed) Error("Malformed number: " + lexeme);
    EmitOp(OP_NUMBER);
    // The operand is emitted even after a failure, so that OP_NUMBER is still followed by its
    // number.
    EmitNumber(failed ? 0 : value);
}

void Core::String() {
    ScanText text;
    text.Assign(std::string(Lexeme(Previous())).c_str());
    EmitOp(OP_STRING);
    // The count leaves out the two delimiters: a lexeme of 5 characters asks for 3.
    Emit(StringConstant(text.Copy(2, text.Length() - 2)));
}

void Core::Unary() {
    // Saved first, since parsing the operand moves Previous(). The opcode follows the operand's
    // code and works on the value that code leaves on the stack.
    const int64_t op = Previous().type;
    ParsePrecedence(PREC_UNARY);
    switch (op) {
    case TOKEN_BANG:
        EmitOp(OP_NOT);
        break;
    case TOKEN_MINUS:
        EmitOp(OP_NEGATE);
        break;
    case TOKEN_TILDE:
        EmitOp(OP_BITWISE_NOT);
        break;
    default:
        break; // unary plus is its operand alone
    }
}

void Core::Binary() {
    const int64_t op = Previous().type;
    // One level tighter than the operator itself makes equal operators group to the left. In `a -
    // b - c` the inner call reads b and stops at the second minus, which the outer loop then
    // applies to the result of a - b.
    ParsePrecedence(RuleOf(op).precedence + 1);
    EmitOp(BinaryOpcode(op));
}

void Core::And() {
    // The jump leaves the tested value on the stack. If the left side is false, that value is the
    // result and the right side is skipped; otherwise it is popped and the right side supplies the
    // result.
    const size_t end = EmitJump(OP_JUMP_IF_FALSE);
    EmitOp(OP_POP);
    ParsePrecedence(PREC_AND);
    PatchJump(end);
}

void Core::Or() {
    // A false left side jumps to the pop and the right side. A true one falls into the second
    // jump, which goes to the end with the left value still on the stack as the result.
    const size_t elseJump = EmitJump(OP_JUMP_IF_FALSE);
    const size_t endJump = EmitJump(OP_JUMP);
    PatchJump(elseJump);
    EmitOp(OP_POP);
    ParsePrecedence(PREC_OR);
    PatchJump(endJump);
}

// Expects the opening parenthesis to be consumed already, and leaves one value on the stack for
// each argument, in source order. Passing the limit reports an error but parsing goes on to the
// closing parenthesis.
int Core::ArgumentList() {
    int count = 0;
    if (!Check(TOKEN_RIGHT_PAREN)) {
        do {
            Expression();
            if (count >= kMaxArguments)
                Error("Can't have more than " + std::to_string(kMaxArguments) + " arguments");
            ++count;
        } while (Match(TOKEN_COMMA));
    }
    Consume(TOKEN_RIGHT_PAREN, "Expect ')' after arguemnts.");
    return count;
}

void Core::Call() {
    const int count = ArgumentList();
    EmitOp(OP_CALL);
    EmitNumber(count);
}

// The receiver is already on the stack. An assignment puts the new value above it, a call puts the
// arguments there and looks up and calls in one OP_INVOKE, and only the bare read is recorded in
// m_place, since ++ and -- can act on nothing else here.
void Core::Dot(bool assignAllowed) {
    Consume(TOKEN_IDENTIFIER, "Expect property name after '.' .");
    const std::string name(Lexeme(Previous()));
    if (assignAllowed && Match(TOKEN_EQUAL)) {
        Expression();
        EmitOp(OP_SET_PROPERTY);
        Emit(Text(name));
    } else if (Match(TOKEN_LEFT_PAREN)) {
        const int count = ArgumentList();
        EmitOp(OP_INVOKE);
        Emit(Text(name));
        EmitNumber(count);
    } else {
        const size_t start = m_fn->code.size();
        EmitOp(OP_GET_PROPERTY);
        Emit(Text(name));
        m_place = {Place::PROPERTY,  m_fn, OP_GET_PROPERTY, OP_SET_PROPERTY, 0, name, start,
                   m_fn->code.size()};
    }
}

void Core::NamedVariable(const std::string& name, bool assignAllowed) {
    int64_t getOp = 0, setOp = 0;
    double operand = 0;
    ResolveName(name, &getOp, &setOp, &operand);
    const int64_t assignment = assignAllowed ? AssignmentOpcode(Current().type) : -1;
    if (assignment >= 0) {
        Advance();
        // A compound assignment stores x op e: the variable is the left operand.
        if (assignment > 0) {
            // For `x += 2` the code is: get x, the number 2, OP_ADD, set x. The whole right side
            // is compiled before the operator, so `x *= 2 + 3` multiplies x by 5.
            EmitOp(getOp);
            EmitNumber(operand);
        }
        Expression();
        if (assignment > 0) EmitOp(assignment);
        EmitOp(setOp);
        EmitNumber(operand);
        return;
    }
    // start and end enclose exactly the read instruction and its operand. Increment compares end
    // with the code size to see that nothing has been emitted since.
    const size_t start = m_fn->code.size();
    EmitOp(getOp);
    EmitNumber(operand);
    m_place = {Place::VARIABLE, m_fn, getOp, setOp, operand, name, start, m_fn->code.size()};
}

// Emits the same read as NamedVariable but records no place and takes no assignment, so `this++`
// and `this = 1` are rejected as invalid targets.
void Core::NamedGet(const std::string& name) {
    int64_t getOp = 0, setOp = 0;
    double operand = 0;
    ResolveName(name, &getOp, &setOp, &operand);
    EmitOp(getOp);
    EmitNumber(operand);
}

// ++ and -- act on the variable or property whose read ended the operand's code. Prefix forms leave
// the new value, postfix forms the old one; either way exactly one value.
void Core::Increment(const Token& op, double delta, bool prefix) {
    FunctionState& f = *m_fn;
    const Place place = m_place;
    // Cleared so that one read serves one operator: in `x++ ++` the second operator finds no place
    // and reports an error.
    m_place = Place();
    // The read must belong to this function and be the last code emitted. `(x)++` passes, because
    // parentheses emit nothing. `(a and b)++` also ends in a read, but the jump of `and` lands
    // after it, so the value may come from a instead; the lastJumpTarget test rejects that.
    const bool valid = place.kind != Place::NONE && place.function == &f && place.end == f.code.size() &&
                       f.lastJumpTarget <= place.start;
    if (!valid) {
        ErrorAt(op, "Invalid assignment target.");
        return;
    }
    if (place.kind == Place::VARIABLE) {
        // value on the stack: x
        if (!prefix) EmitOp(OP_DUPLICATE);
        EmitOp(OP_NUMBER);
        EmitNumber(delta);
        EmitOp(OP_ADD);
        EmitOp(place.setOp);
        EmitNumber(place.operand);
        if (!prefix) EmitOp(OP_POP);
        return;
    }
    // A property: take back its read, so that the receiver is on the stack.
    f.code.Truncate(place.start);
    const ScriptValue name = Text(place.name);
    // The receiver is duplicated instead of compiled again, so an expression such as `f().n++`
    // calls f once. One copy is used up by the read, the other waits for OP_SET_PROPERTY.
    EmitOp(OP_DUPLICATE);
    EmitOp(OP_GET_PROPERTY);
    Emit(name);
    int scratch = -1;
    if (!prefix) {
        // OP_SET_PROPERTY needs the receiver directly below the new value, so the old value can't
        // wait on the stack between them. It is kept in a scratch global and read back once the
        // new value has been stored and popped.
        scratch = IdentifierConstant(kPostfixScratchGlobal);
        EmitOp(OP_SET_GLOBAL);
        EmitNumber(scratch);
    }
    EmitOp(OP_NUMBER);
    EmitNumber(delta);
    EmitOp(OP_ADD);
    EmitOp(OP_SET_PROPERTY);
    Emit(name);
    if (!prefix) {
        EmitOp(OP_POP);
        EmitOp(OP_GET_GLOBAL);
        EmitNumber(scratch);
    }
}

void Core::This() {
    if (!m_class) {
        Error("Can't use 'this' outside of a class.");
        return;
    }
    // `self` is the same receiver as `this`.
    NamedGet("this");
}

void Core::Super() {
    if (!m_class)
        Error("Can't use 'super' outside of a class.");
    else if (!m_class->hasSuperclass)
        Error("Can't use 'super' in a class with no superclass.");
    // After either error above parsing carries on, so that the dot and the method name are still
    // consumed.
    Consume(TOKEN_DOT, "Expect '.' after 'super'.");
    Consume(TOKEN_IDENTIFIER, "Expect superclass method name.");
    const std::string name(Lexeme(Previous()));
    // The superclass goes on top, after the arguments: `super.f(a, b)` pushes this, a, b and
    // super, then emits OP_SUPER_INVOKE with f and 2.
    NamedGet("this");
    if (Match(TOKEN_LEFT_PAREN)) {
        const int count = ArgumentList();
        NamedGet("super");
        EmitOp(OP_SUPER_INVOKE);
        Emit(Text(name));
        EmitNumber(count);
    } else {
        NamedGet("super");
        EmitOp(OP_GET_SUPER);
        Emit(Text(name));
    }
}

} // namespace lang::compiler
