// String joins and array growth as programs meet them: `+` with string operands gives the text the
// built-in string gives each operand, joined; arrays grown by push keep every value, and the items a
// store past the end leaves between read as 0.
#include <string>

#include "game/lang/vm.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::ProgramCase;
using langtest::VmTest;

using Joins = VmTest;
INSTANTIATE_VM_TESTS(Joins);

TEST_P(Joins, StringOperandsJoinAsTheirTexts) {
    ExpectPrints({
        {"print \"ab\" + \"cd\"; print \"\" + \"\"; print \"x\" + \"\";", "abcd||x"},
        // The same string on both sides, and a string grown from itself.
        {"var s = \"ab\"; s = s + s; s = s + s; print s;", "abababab"},
        {"var s = \"\"; for (var i = 0; i < 300; i = i + 1) s = s + \"q\"; print s == s + \"\";", "1"},
        // A number, nil or an array on either side takes its text from string.
        {"print \"n\" + 1.5; print 2 + \"m\"; print \"v\" + nil; print \"a\" + array(2, \"s\");",
         "n1.50|2m|vundefined|a[ \"s\",\"s\" ]"},
        // A join leaves its operands as they were.
        {"var a = \"left\"; var b = \"right\"; var c = a + b; print a; print b; print c;", "left|right|leftright"},
        // Chains of joins: a text another variable, an array, a field or the code itself still holds
        // keeps its text while the chain grows a new one.
        {"var a = \"x\"; var b = a; a = a + \"y\" + \"z\"; print b; print a;", "x|xyz"},
        {"fun f() { return \"a\" + \"b\" + \"c\"; } print f(); print f();", "abc|abc"},
        {"var parts = array(0); var s = \"s\"; for (var i = 0; i < 3; i = i + 1) { s = s + \"-\" + \"k\";"
         " push(parts, s); } print get(parts, 0); print get(parts, 2);",
         "s-k|s-k-k-k"},
        {"class P { init() { this.n = \"p\"; } } var p = P(); var q = p.n + \"1\" + \"2\"; print p.n; print q;",
         "p|p12"},
        {"var s = \"n\"; var t = s + 1 + \"!\"; print s; print t;", "n|n1!"},
        // Equal literals of one program share their text: joins onto one never reach the others.
        {"fun f(i) { var s = \"lit\"; s = s + i; s = s + \"!\"; return s; } print f(0); print f(1);"
         " var t = \"lit\"; t = t + \"?\"; print \"lit\"; print t;",
         "lit0!|lit1!|lit|lit?"},
    });
}

TEST_P(Joins, ArraysGrownByPushKeepTheirValues) {
    ExpectPrints({
        {"var a = array(0); for (var i = 0; i < 2000; i = i + 1) push(a, i);"
         " var s = 0; for (var i = 0; i < length(a); i = i + 1) s = s + get(a, i);"
         " print length(a); print s; print get(a, 1999);",
         "2000|1999000|1999"},
        // Items a store past the end makes read as 0, in storage that grew before.
        {"var a = array(0); for (var i = 0; i < 700; i = i + 1) push(a, \"x\");"
         " set(a, 1500, 7); print length(a); print get(a, 700); print get(a, 1499); print get(a, 1500);",
         "1501|0|0|7"},
        // Shrunk by pop and delete, then grown again over the same storage.
        {"var a = array(0); for (var i = 0; i < 100; i = i + 1) push(a, array(1, i));"
         " delete(a, 0, 90); for (var i = 0; i < 5; i = i + 1) pop(a);"
         " set(a, 20, 1); print length(a); print get(a, 6); print get(get(a, 0), 0);",
         "21|0|90"},
    });
}

} // namespace
