/*
 * Compiles functions, methods and classes to code in a single pass. Function is the shared core:
 * FunDeclaration calls it for a named function and Method for a class member, and it ends by
 * emitting a closure. ClassDeclaration puts the class value on the stack before compiling the
 * methods, and m_class points to the innermost class being compiled, which the handlers of `this`
 * and `super` consult.
 */
#include "game/lang/compiler_core.h"
#include "game/lang/opcodes.h"
#include "game/lang/script_support.h"
#include "game/lang/token_types.h"

namespace lang::compiler {

void Core::FunDeclaration() {
    const std::string global = ParseVariable("Expect function name.");
    // Marked before the body is compiled, so that the function can refer to itself by name.
    MarkInitialized();
    Function(TYPE_FUNCTION);
    DefineVariable(global);
}

void Core::Function(FunctionType type) {
    if (!Enter()) return;
    FunctionState f;
    InitFunction(f, type);
    BeginScope();
    Consume(TOKEN_LEFT_PAREN, "Expect '(' after function name.");
    if (!Check(TOKEN_RIGHT_PAREN)) {
        do {
            ++f.arity;
            if (f.arity > kMaxParameters)
                ErrorAtCurrent("Can't have more than " + std::to_string(kMaxParameters) + " parameters.");
            DefineVariable(ParseVariable("Expect parameter name."));
        } while (Match(TOKEN_COMMA));
    }
    Consume(TOKEN_RIGHT_PAREN, "Expect ')' after parameters.");
    Consume(TOKEN_LEFT_BRACE, "Expect '{' before function body.");
    Block();
    const ScriptValue function = EndFunction();
    EmitOp(OP_CLOSURE);
    Emit(function);
    // Each capture follows OP_CLOSURE as a pair: local slot 2 gives 1, 2. f must therefore outlive
    // EndFunction.
    for (const Upvalue& u : f.upvalues) {
        EmitNumber(u.isLocal ? 1 : 0);
        EmitNumber(u.index);
    }
    Leave();
}

void Core::Method() {
    Consume(TOKEN_IDENTIFIER, "Expect method name.");
    const std::string name(Lexeme(Previous()));
    Function(name == "init" ? TYPE_INITIALIZER : TYPE_METHOD);
    EmitOp(OP_METHOD);
    Emit(Text(name));
}

void Core::ClassDeclaration() {
    Consume(TOKEN_IDENTIFIER, "Expect class name.");
    const std::string className(Lexeme(Previous()));
    IdentifierConstant(className);
    DeclareVariable();
    // The class records its name as text.
    EmitOp(OP_CLASS);
    Emit(Text(className));
    DefineVariable(className);

    ClassState klass{m_class, std::string(Lexeme(Previous())), false};
    m_class = &klass;
    if (Match(TOKEN_LESS)) {
        Consume(TOKEN_IDENTIFIER, "Expect superclass name.");
        Variable(false);
        if (className == Lexeme(Previous())) Error("A class can't inherit from itself.");
        // The superclass value becomes the slot of a local named super, which Super later reads by
        // name. EndScope below closes this scope after the methods.
        BeginScope();
        AddLocal("super");
        DefineVariable("");
        NamedGet(className);
        EmitOp(OP_INHERIT);
        klass.hasSuperclass = true;
    }
    NamedGet(className);
    Consume(TOKEN_LEFT_BRACE, "Expect '{' before class body.");
    while (!Check(TOKEN_RIGHT_BRACE) && !Check(TOKEN_EOF))
        Method();
    Consume(TOKEN_RIGHT_BRACE, "Expect '}' after class body.");
    EmitOp(OP_POP);
    if (klass.hasSuperclass) EndScope();
    // klass dies with this call, so m_class must stop pointing to it.
    m_class = klass.enclosing;
}

} // namespace lang::compiler
