/*
 * Builds token records from the scanner's raw counters and turns them into text, with toString
 * shared through the prototype.
 */
#include "game/lang/token.h"

#include "engine/core/code/script_helpers.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace lang {

namespace {

void TokenStatics(PLObjectBase* statics) { SetMethod(statics, v_toString, twc_Script_Token_toString); }

} // namespace

LANG_SCRIPT(twc_Script_Token) {
    ScriptEntry s("twc_Script_Token", self, other, result, argc, args);
    EnsureStatics(self, TokenStatics);
    s.SetSelf(v_type, s.Arg(0));
    s.SetSelf(v_lexeme, s.Arg(1));
    s.SetSelf(v_literal, s.Arg(2));
    s.SetSelf(v_line, Add(s.Arg(3), ScriptValue(1)));
    // With a column counter of 7 and a width of 3 this gives (7 + 1) - 3 = 5, for characters 5 to
    // 7.
    s.SetSelf(v_column, Sub(Add(s.Arg(4), ScriptValue(1)), s.Arg(5)));
    s.SetSelf(v_width, s.Arg(5));
    return s.Return();
}

LANG_SCRIPT(twc_Script_Token_toString) {
    ScriptEntry s("twc_Script_Token_toString", self, other, result, argc, args);
    const ScriptValue blank(" ");
    // Each field goes through string first, because Add raises an error when a string meets a
    // number.
    ScriptValue text = s.Call(f_string, {s.Self(v_type)});
    text = Add(Add(text, blank), s.Call(f_string, {s.Self(v_lexeme)}));
    text = Add(Add(text, blank), s.Call(f_string, {s.Self(v_literal)}));
    return s.Return(text);
}

} // namespace lang
