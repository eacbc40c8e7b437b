// Compile errors: the exact records the compiler adds to the compile-error list (message, short
// text, line, column, width), one per declaration, and what a failed compile returns.
#include <string>
#include <vector>

#include "tests/game/lang/compiler_fixture.h"

namespace {

using langtest::CompilerTest;
using langtest::ErrorRecord;

// The record of a compiler error at a token: place is "'lexeme'", "End" or "" (an error token).
ErrorRecord E(int line, int column, int width, const std::string& place, const std::string& message) {
    const std::string text = "Error" + (place.empty() ? "" : " at " + place) + ": " + message + "\n";
    const std::string l = std::to_string(line);
    return {"[" + l + "][" + std::to_string(column) + "] Error at Compiler: " + text, l + ": " + text,
            double(line), double(column), double(width)};
}

struct Case {
    std::string source;
    std::vector<ErrorRecord> errors;
};

class CompilerErrors : public CompilerTest {
  protected:
    // The compiler's records only (the scanner reports its own as well).
    static std::vector<ErrorRecord> CompilerRecords() {
        std::vector<ErrorRecord> out;
        for (const ErrorRecord& r : ErrorRecords())
            if (r.message.find("] Error at Compiler: ") != std::string::npos) out.push_back(r);
        return out;
    }
    void Run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            const ScriptValue result = CompileSource(c.source);
            EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << c.source;
            EXPECT_EQ(CompilerRecords(), c.errors) << c.source;
        }
    }
};

TEST_F(CompilerErrors, ExpressionsAndStatements) {
    Run({
        {"print 1", {E(1, 1, 11, "End", "Expect ';' after value.")}},
        {"var x = 1", {E(1, 1, 11, "End", "Expect ';' after variable declaration.")}},
        {"a + b = c;", {E(1, 7, 1, "'='", "Invalid assignment target.")}},
        {"1 = 2;", {E(1, 3, 1, "'='", "Invalid assignment target.")}},
        {"1 + ;", {E(1, 5, 1, "';'", "Expect expression.")}},
        {"print;", {E(1, 6, 1, "';'", "Expect expression.")}},
        {"(1;", {E(1, 3, 1, "';'", "Expect ')' after expression.")}},
        {"x = 1 y = 2;", {E(1, 7, 1, "'y'", "Expect ';' after expression.")}},
        {"a.b += 1;", {E(1, 5, 2, "'+='", "Expect ';' after expression.")}},
        {"x ~= 1;", {E(1, 3, 2, "'~='", "Expect ';' after expression.")}},
        {"f(1,);", {E(1, 5, 1, "')'", "Expect expression.")}},
        {"f(1 2);", {E(1, 5, 1, "'2'", "Expect ')' after arguemnts.")}},
        // Recovery stops at the keyword print, which then starts a statement of its own.
        {"a.print;",
         {E(1, 3, 5, "'print'", "Expect property name after '.' ."),
          E(1, 8, 1, "';'", "Expect expression.")}},
        {"case 1: print 1;", {E(1, 1, 4, "'case'", "Expect expression.")}},
        {"if (x) var y = 1;", {E(1, 8, 3, "'var'", "Expect expression.")}},
        {"return 1;", {E(1, 1, 6, "'return'", "Can't return from top-level code.")}},
        // The statement's error is cleared in the body, whose own end is then missing.
        {"fn f() { return 1 }",
         {E(1, 19, 1, "'}'", "Expect ';' after return value."),
          E(1, 1, 11, "End", "Expect '}' after block.")}},
        {"{ print 1;", {E(1, 1, 11, "End", "Expect '}' after block.")}},
        // An error token: its own text is the message, with no place.
        {"print 1 @;", {E(1, 9, 1, "", "@")}},
    });
}

TEST_F(CompilerErrors, VariablesAndIncrements) {
    Run({
        {"var = 1;", {E(1, 5, 1, "'='", "Expect variable name.")}},
        {"{ var a = 1; var a = 2; }", {E(1, 18, 1, "'a'", "Already variable with this name in this scope.")}},
        {"fn f(a) { var a; }", {E(1, 15, 1, "'a'", "Already variable with this name in this scope.")}},
        {"{ var a = a; }", {E(1, 11, 1, "'a'", "Can't read local variable in its own initializer.")}},
        {"5++;", {E(1, 2, 2, "'++'", "Invalid assignment target.")}},
        {"f()++;", {E(1, 4, 2, "'++'", "Invalid assignment target.")}},
        {"--(a or b);", {E(1, 1, 2, "'--'", "Invalid assignment target.")}},
        {"++;", {E(1, 3, 1, "';'", "Expect expression.")}},
    });
}

TEST_F(CompilerErrors, FunctionsAndClasses) {
    Run({
        {"fn (a) {}", {E(1, 4, 1, "'('", "Expect function name.")}},
        {"fn f a) {}", {E(1, 6, 1, "'a'", "Expect '(' after function name.")}},
        {"fn f(1) {}",
         {E(1, 6, 1, "'1'", "Expect parameter name."), E(1, 1, 11, "End", "Expect '}' after block.")}},
        {"fn f(a {}", {E(1, 8, 1, "'{'", "Expect ')' after parameters.")}},
        {"fn f() return;",
         {E(1, 8, 6, "'return'", "Expect '{' before function body."),
          E(1, 1, 11, "End", "Expect '}' after block.")}},
        {"class {}", {E(1, 7, 1, "'{'", "Expect class name.")}},
        {"class A < {}", {E(1, 11, 1, "'{'", "Expect superclass name.")}},
        {"class A < A {}", {E(1, 11, 1, "'A'", "A class can't inherit from itself.")}},
        {"class A }", {E(1, 9, 1, "'}'", "Expect '{' before class body.")}},
        {"class A { fn m() {} }",
         {E(1, 11, 2, "'fn'", "Expect method name."), E(1, 1, 11, "End", "Expect '}' after block.")}},
        {"class A {", {E(1, 1, 11, "End", "Expect '}' after class body.")}},
        {"class A { init() { return 1; } }",
         {E(1, 20, 6, "'return'", "Can't return a value from an initializer.")}},
        {"this;", {E(1, 1, 4, "'this'", "Can't use 'this' outside of a class.")}},
        {"fn f() { return self; }", {E(1, 17, 4, "'self'", "Can't use 'this' outside of a class.")}},
        {"super.x;", {E(1, 1, 5, "'super'", "Can't use 'super' outside of a class.")}},
        {"class A { m() { super.m(); } }",
         {E(1, 17, 5, "'super'", "Can't use 'super' in a class with no superclass.")}},
        {"class B < A { m() { super m; } }", {E(1, 27, 1, "'m'", "Expect '.' after 'super'.")}},
        {"class B < A { m() { super.true; } }", {E(1, 27, 4, "'true'", "Expect superclass method name.")}},
        // ".1" scans as a number.
        {"class B < A { m() { super.1; } }", {E(1, 26, 2, "'.1'", "Expect '.' after 'super'.")}},
    });
}

TEST_F(CompilerErrors, ControlFlow) {
    Run({
        {"if x", {E(1, 4, 1, "'x'", "Expect '(' after 'if'.")}},
        {"if (x print 1;", {E(1, 7, 5, "'print'", "Expect ')' after condition.")}},
        {"while x", {E(1, 7, 1, "'x'", "Expect '(' after 'while'.")}},
        {"for x", {E(1, 5, 1, "'x'", "Expect '(' after 'for'.")}},
        {"for (;x print 1;", {E(1, 9, 5, "'print'", "Expect ';' after loop condition.")}},
        {"for (;;x print 1;", {E(1, 10, 5, "'print'", "Expect ')' after for clauses.")}},
        {"while (a) continue", {E(1, 1, 11, "End", "Expect ';' after 'continue'.")}},
        {"while (a) break 1;", {E(1, 17, 1, "'1'", "Expect ';' after 'break'.")}},
        {"break;", {E(1, 1, 5, "'break'", "Cannot use 'break' outside of a loop.")}},
        {"continue;", {E(1, 1, 8, "'continue'", "Cannot use 'continue' outside of a loop.")}},
        // Loops do not reach into the functions declared in them.
        {"while (a) { fn f() { break; } }",
         {E(1, 22, 5, "'break'", "Cannot use 'break' outside of a loop.")}},
        {"while (a) { fn f() { continue; } }",
         {E(1, 22, 8, "'continue'", "Cannot use 'continue' outside of a loop.")}},
        {"switch (x) { case 1: break; }", {E(1, 22, 5, "'break'", "Cannot use 'break' outside of a loop.")}},
        {"switch x", {E(1, 8, 1, "'x'", "Expect '(' after 'switch'.")}},
        {"switch (x {", {E(1, 11, 1, "'{'", "Expect ')' after value.")}},
        {"switch (x) case", {E(1, 12, 4, "'case'", "Expect '{' before switch cases.")}},
        {"switch (x) { case 1 print 1; }", {E(1, 21, 5, "'print'", "Expect ':' after case value.")}},
        {"switch (x) { default print 1; }", {E(1, 22, 5, "'print'", "Expect ':' after default.")}},
        {"switch (x) { print 1; }", {E(1, 12, 1, "'{'", "Can't have statements before any case.")}},
        {"switch (x) { default: default: }",
         {E(1, 23, 7, "'default'", "Can't have another case or default after the default case.")}},
    });
}

TEST_F(CompilerErrors, OneReportPerDeclarationAndRecoveryAtStatementBoundaries) {
    Run({
        // The second error of a declaration is not reported.
        {"print (1 + ;", {E(1, 12, 1, "';'", "Expect expression.")}},
        {"var x = ) + ;", {E(1, 9, 1, "')'", "Expect expression.")}},
        // An error in each of two declarations: both.
        {"var = 1;\nprint;",
         {E(1, 5, 1, "'='", "Expect variable name."), E(2, 6, 1, "';'", "Expect expression.")}},
        // Recovery stops at a statement keyword without a ";" before it.
        {"x = ) print 1 print;",
         {E(1, 5, 1, "')'", "Expect expression."), E(1, 15, 5, "'print'", "Expect ';' after value."),
          E(1, 20, 1, "';'", "Expect expression.")}},
        // An error inside a block is cleared by the block's own declaration loop.
        {"{ x = ); y = ); }",
         {E(1, 7, 1, "')'", "Expect expression."), E(1, 14, 1, "')'", "Expect expression.")}},
        // The end of the tokens stands on the line of the last token.
        {"fn f() {\n  print 1;\n", {E(2, 1, 11, "End", "Expect '}' after block.")}},
    });
}

TEST_F(CompilerErrors, ArgumentAndParameterLimits) {
    auto list = [](int n, const char* prefix) {
        std::string out;
        for (int i = 1; i <= n; ++i)
            out += (i > 1 ? ", " : "") + std::string(prefix) + std::to_string(i);
        return out;
    };
    // 32 pass.
    EXPECT_EQ(CompileSource("f(" + list(32, "") + ");").Kind(), VALUE_OBJECT);
    EXPECT_EQ(CompileSource("fn f(" + list(32, "p") + ") {}").Kind(), VALUE_OBJECT);
    // The 33rd argument is reported at its last token, once; the count is still the true one.
    const std::string call = "f(" + list(34, "") + ");";
    Run({{call, {E(1, 122, 2, "'33'", "Can't have more than 32 arguments")}}});
    const std::string params = "fn f(" + list(34, "p") + ") {}";
    Run({{params, {E(1, 157, 3, "'p33'", "Can't have more than 32 parameters.")}}});
}

TEST_F(CompilerErrors, NestingDeeperThanTheLimitIsAnErrorNotACrash) {
    const std::string open(300, '('), close(300, ')');
    Run({{"print " + open + "1" + close + ";", {E(1, 206, 1, "'('", "Can't nest deeper than 200 levels.")}}});
    // Deep blocks, functions and statements: the error is reported (the enclosing blocks then report
    // their missing ends, more than the error list keeps, so the report is looked up in the debug
    // output) and the compile fails.
    // The same 100,000 levels deep: the limit holds the compiler's own depth, whatever the input's.
    std::vector<std::string> sources;
    for (const int levels : {300, 100000}) {
        std::string functions;
        for (int i = 0; i < levels; ++i)
            functions += "fn f() {";
        std::string ifs;
        for (int i = 0; i < levels; ++i)
            ifs += "if (a) ";
        sources.push_back(std::string(levels, '{') + std::string(levels, '}'));
        sources.push_back(functions + std::string(levels, '}'));
        sources.push_back(ifs + "print 1;");
    }
    for (const std::string& source : sources) {
        debugLines.pieces.clear();
        EXPECT_EQ(CompileSource(source).Kind(), VALUE_UNDEFINED) << source.substr(0, 40);
        bool reported = false;
        for (const std::string& line : debugLines.pieces)
            reported = reported || line.find("Can't nest deeper than 200 levels.") != std::string::npos;
        EXPECT_TRUE(reported) << source.substr(0, 40);
    }
    // Just inside the limit compiles.
    EXPECT_EQ(CompileSource("print " + std::string(150, '(') + "1" + std::string(150, ')') + ";").Kind(),
              VALUE_OBJECT);
    EXPECT_EQ(CompileSource(std::string(150, '{') + std::string(150, '}')).Kind(), VALUE_OBJECT);
}

} // namespace
