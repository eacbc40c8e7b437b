/*
 * Creates RegExp script objects and runs searches and replacements with them. The constructor
 * compiles the pattern text and hangs the result on the new object as an owned pointer, which
 * later calls fetch back through RegExp_Pattern. exec and test share ExecSearch, which converts
 * the subject and picks the start offset, then hands over to RegExp_Search. That function copies
 * the offsets out of the pattern right after the search, because the pattern keeps those of its
 * last successful search and a later one overwrites them. Between script calls the position of a
 * global search lives in the object's lastIndex property.
 */
#include "engine/core/script/regexp_prototype.h"


#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/held_value.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/regexp_pattern.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "engine/core/script/utf16_string.h"
#include "engine/core/value_text.h"

namespace {

constexpr const char kCode[] = "[[RegExpCode]]";

// The old content is released first; building an undefined value and then changing its kind gives
// a fully initialised cell.
void SetNull(RValue& result) {
    result.Free();
    result = RValue_MakeUndefined();
    result.kind = VALUE_NULL;
}

void SetLastIndex(PLObjectBase* regexp, double value, bool throwFlag) {
    const RValue v = RValue_MakeReal(value);
    JS_Put(regexp, "lastIndex", &v, throwFlag);
}

// The text of one of the object's properties read through the chain ("" when it is no string).
std::string PropertyText(PLObjectBase* object, const char* name) {
    // The std::string is built while value is still in scope, so the caller never holds a pointer
    // into the property's value.
    HeldValue value;
    JS_GetPropertyValue(object, &value.v, name);
    return value.v.Kind() == VALUE_STRING ? Utf8_Text(&value.v) : "";
}

// Runs exec's search on self for the subject in argument 0. Returns the match count (groups in
// *match, the subject's text in *subject) or a code below 0; -10 when the method must stop.
constexpr int kStop = -10;
int ExecSearch(PLObjectBase* self, int argc, RValue* args, HeldValue& subject, RegExpMatchRecord* match) {
    // The RegExp prototype has this class too and passes; it holds no compiled pattern, so its
    // search ends as kNoMatch.
    if (!JS_IsClass(self, "RegExp")) {
        JS_ThrowTypeError("NoMessage");
        return kStop;
    }
    const RValue none = RValue_MakeUndefined();
    // A missing argument is converted as undefined. The converted text goes into the caller's
    // HeldValue because exec still needs it after the search, for "input".
    if (!JS_ToStringOrThrow(&subject.v, argc > 0 ? &args[0] : &none, "Could not convert pattern argument to a string in new RegExp"))
        return kStop;
    const char* text = Utf8_Text(&subject.v);
    const int64_t length = Utf8_ByteLength(&subject.v);
    int64_t start = 0;
    if (RegExp_Flag(self, "global")) {
        HeldValue lastIndex;
        JS_GetPropertyValue(self, &lastIndex.v, "lastIndex");
        const double i = JS_ToInteger(&lastIndex.v);
        // The range is checked as a double, before the cast, so a huge lastIndex cannot overflow
        // the integer. An index equal to the length is valid, since an empty match can sit at the
        // end: for a 5-byte text 5 is searched, while 6 becomes -1 and gives no match.
        start = i < 0 || i > static_cast<double>(length) ? -1 : static_cast<int64_t>(i);
    }
    if (start < 0) return RegExpPattern::kNoMatch;
    return RegExp_Search(RegExp_Pattern(self), text, length, start, match);
}

} // namespace

bool RegExp_IsRegExpValue(const RValue* value) {
    return value->Kind() == VALUE_OBJECT && JS_IsClass(value->obj, "RegExp");
}

// Reads the own property without following the prototype chain. The returned pointer is borrowed:
// the RegExp object keeps ownership, so it must stay alive while the pattern is in use.
RegExpPattern* RegExp_Pattern(PLObjectBase* regexp) {
    if (!JS_IsClass(regexp, "RegExp")) return nullptr;
    RValue code = RValue_MakeUndefined();
    JS_DefaultGetOwnProperty(regexp, &code, kCode);
    // Both the pointer kind and the owned mark that RegExp_Construct sets are required before the
    // cast down to RegExpPattern.
    const bool owned = code.Kind() == VALUE_PTR && (code.flags & kValueFlagOwned);
    return owned ? static_cast<RegExpPattern*>(static_cast<OwnedObject*>(code.ptr)) : nullptr;
}

// A missing property or one that is not a boolean counts as false.
bool RegExp_Flag(PLObjectBase* regexp, const char* name) {
    RValue flag = RValue_MakeUndefined();
    JS_DefaultGetOwnProperty(regexp, &flag, name);
    return flag.Kind() == VALUE_BOOL && flag.real != 0.0;
}

int RegExp_Search(RegExpPattern* pattern, const char* text, int64_t length, int64_t start, RegExpMatchRecord* match,
                  const char* unknownText) {
    // RegExpPattern::Search subtracts start from length as unsigned numbers, so a start past the
    // end would wrap to an enormous position count; this check keeps its precondition.
    if (!pattern || start < 0 || start > length) return RegExpPattern::kNoMatch;
    const int count = pattern->Search(text, static_cast<size_t>(length), static_cast<size_t>(start), unknownText);
    if (count == RegExpPattern::kLimit) JS_ThrowRangeError("RegExp: match limit exceeded");
    if (count <= 0) return count < 0 ? count : RegExpPattern::kNoMatch;
    if (match) {
        // Resets the record, so one reused from an earlier match carries nothing over. The size is
        // the match count, not the pattern's group count: (a)|(b) on "a" gives 2 entries, on "b"
        // it gives 3, with group 1 left at start -1 and without text.
        match->assign(static_cast<size_t>(count), RegExpGroup{});
        for (int k = 0; k < count; ++k) {
            RegExpGroup& group = (*match)[static_cast<size_t>(k)];
            group.start = pattern->Start(k);
            group.end = pattern->End(k);
            if (group.start >= 0) group.text.assign(text + group.start, static_cast<size_t>(group.end - group.start));
        }
    }
    return count;
}

// The caller supplies start; lastIndex is written here but not read. match must not be null, as
// the end offset is taken from its group 0.
int64_t RegExp_ExecAt(PLObjectBase* regexp, const char* text, int64_t length, RegExpMatchRecord* match, int64_t start) {
    if (RegExp_Search(RegExp_Pattern(regexp), text, length, start, match) > 0) {
        const int64_t end = (*match)[0].end;
        SetLastIndex(regexp, static_cast<double>(end), true);
        return end;
    }
    SetLastIndex(regexp, 0, false);
    return -1;
}

// The matches must be in ascending order, each with at least group 0. With source "abcabc", start
// 0, matches of "b" at 1 and 4 and the template "[$&]", the pieces are "a", "[b]", "ca", "[b]" and
// "c".
void RegExp_BuildReplacement(std::string& out, const RValue* source, bool replacementIsFunction, const RValue* replacement,
                             int64_t start, const std::vector<RegExpMatchRecord>& matches, int patternGroups) {
    const std::string text(Utf8_Text(source), static_cast<size_t>(Utf8_ByteLength(source)));
    const int64_t length = static_cast<int64_t>(text.size());
    // Appends the bytes from..to, clamped to the text; a reversed range appends nothing. With
    // length 5, piece(4, 9) appends one byte and piece(3, 1) none.
    auto piece = [&](int64_t from, int64_t to) {
        from = from < 0 ? 0 : from > length ? length : from;
        to = to < from ? from : to > length ? length : to;
        out.append(text, static_cast<size_t>(from), static_cast<size_t>(to - from));
    };
    // The template is converted to text once, ahead of the loop, and reused for each match.
    std::string templateText;
    if (!replacementIsFunction) {
        TextBuffer buffer;
        buffer.AppendValue(replacement);
        templateText = buffer.data ? buffer.data : "";
        buffer.Free();
    }
    piece(start, matches.empty() ? length : matches[0][0].start);
    for (size_t m = 0; m < matches.size(); ++m) {
        const RegExpMatchRecord& match = matches[m];
        const int64_t matchStart = match[0].start, matchEnd = match[0].end;
        if (replacementIsFunction) {
            // Two slots follow the groups: with 3 groups, slots 0 to 2 hold their texts, 3 the
            // match offset and 4 the source.
            HeldValues arguments(match.size() + 2);
            for (size_t k = 0; k < match.size(); ++k) RValue_InitString(&arguments.v[k], match[k].text.c_str());
            arguments.v[match.size()] = RValue_MakeReal(static_cast<double>(matchStart));
            RValue_Copy(&arguments.v[match.size() + 1], source);
            HeldValue answer;
            PLObjectBase* global = Variable_GetGlobalObject();
            // A result of 2 abandons the replacement, leaving in out what was appended so far.
            if (Method_Invoke(global, global, &answer.v, replacement->obj, static_cast<int>(arguments.v.size()),
                              arguments.v.data()) == 2)
                return;
            TextBuffer buffer;
            buffer.AppendValue(&answer.v);
            if (buffer.data) out += buffer.data;
            buffer.Free();
        } else {
            for (size_t i = 0; i < templateText.size(); ++i) {
                const char c = templateText[i];
                // A '$' that ends the template has nothing to select and is kept as it is.
                if (c != '$' || i + 1 >= templateText.size()) {
                    out += c;
                    continue;
                }
                const char next = templateText[i + 1];
                if (next == '$') out += '$';
                else if (next == '&') out += match[0].text;
                else if (next == '\'') piece(matchEnd, length);
                else if (next == '`') piece(start, matchStart);
                else if (next >= '0' && next <= '9') {
                    size_t group = static_cast<size_t>(next - '0');
                    const char after = i + 2 < templateText.size() ? templateText[i + 2] : '\0';
                    // The second digit belongs to the number once the pattern has 10 groups or
                    // more: "$12" is then group 12, while with 3 groups it is group 1 followed by
                    // a literal "2".
                    if (patternGroups >= 10 && after >= '0' && after <= '9') {
                        group = group * 10 + static_cast<size_t>(after - '0');
                        ++i;
                    }
                    // A group number beyond the match expands to nothing.
                    if (group < match.size()) out += match[group].text;
                } else {
                    // An unknown sequence such as "$x" is copied unchanged.
                    out += '$';
                    out += next;
                }
                // Skips the character after '$'; the loop's own step passes the '$' itself.
                ++i;
            }
        }
        piece(matchEnd, m + 1 < matches.size() ? matches[m + 1][0].start : length);
    }
}

void RegExp_Construct(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    result.Free();
    PLObjectBase* regexp =
        JS_NewPlainObjectWithPrototype(&result, JS_GetStandardPrototype(StandardPrototype::RegExp), "RegExp");
    if (!regexp) return;
    // Holds the new object through the conversions and property additions below, which may
    // allocate.
    GCRootScope root(regexp);
    regexp->flags |= kObjectFlagExtensible;
    const RValue none = RValue_MakeUndefined();
    const RValue* pattern = argc > 0 ? &args[0] : &none;
    const RValue* flags = argc > 1 ? &args[1] : &none;
    std::string source, flagText;
    // Copying a RegExp compiles its source again instead of sharing the compiled pattern, because
    // each object owns and frees its own. The copy's lastIndex starts at 0.
    if (RegExp_IsRegExpValue(pattern)) {
        if (flags->Kind() != VALUE_UNDEFINED) {
            JS_ThrowTypeError("flags is not undefined at RegExp construction");
            return;
        }
        PLObjectBase* from = pattern->obj;
        source = PropertyText(from, "source");
        if (RegExp_Flag(from, "global")) flagText += 'g';
        if (RegExp_Flag(from, "ignoreCase")) flagText += 'i';
        if (RegExp_Flag(from, "multiline")) flagText += 'm';
    } else {
        HeldValue text;
        if (pattern->Kind() != VALUE_UNDEFINED) {
            if (!JS_ToStringOrThrow(&text.v, pattern, "Could not convert pattern argument to a string in new RegExp")) return;
            source = Utf8_Text(&text.v);
        }
        if (flags->Kind() != VALUE_UNDEFINED) {
            if (!JS_ToStringOrThrow(&text.v, flags, "Could not convert flags argument to a string in new RegExp")) return;
            flagText = Utf8_Text(&text.v);
        }
    }
    bool global = false, ignoreCase = false, multiline = false;
    for (char c : flagText) {
        bool* flag = c == 'g' ? &global : c == 'i' ? &ignoreCase : c == 'm' ? &multiline : nullptr;
        // Rejects an unknown letter (no flag to point to) as well as a repeated one: "gg" fails at
        // its second 'g'.
        if (!flag || *flag) {
            JS_ThrowSyntaxError("malformed flags in RegExp");
            return;
        }
        *flag = true;
    }
    std::string error;
    // The global flag is not passed on, as it does not affect compiling; ExecSearch reads it from
    // the property instead.
    RegExpPattern* compiled = RegExpPattern::Compile(source.c_str(), source.size(), ignoreCase, multiline, &error);
    if (!compiled) {
        JS_ThrowSyntaxError(error.c_str());
        return;
    }
    // From here the object owns the compiled pattern. The source and flag properties carry no
    // writable bit, which keeps them in step with what was compiled, whereas lastIndex must accept
    // the writes of exec.
    regexp->AddPtr(kCode, compiled, kValueFlagOwned);
    regexp->AddString("source", source.c_str(), 0);
    regexp->AddBool("global", global, 0);
    regexp->AddBool("ignoreCase", ignoreCase, 0);
    regexp->AddBool("multiline", multiline, 0);
    regexp->AddReal("lastIndex", 0, kValueFlagWritable);
}

void RegExp_Call(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    RegExp_Construct(result, self, other, argc, args);
}

void RegExp_ToString(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!JS_IsClass(self, "RegExp")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    std::string text = "/" + PropertyText(self, "source") + "/";
    // The flags come out in the fixed order g, i, m, however they were given: "mg" prints as "gm".
    if (RegExp_Flag(self, "global")) text += 'g';
    if (RegExp_Flag(self, "ignoreCase")) text += 'i';
    if (RegExp_Flag(self, "multiline")) text += 'm';
    RValue_SetString(&result, text.c_str());
}

void RegExp_Exec(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue subject;
    RegExpMatchRecord match;
    const int count = ExecSearch(self, argc, args, subject, &match);
    if (count == kStop) return;
    if (count <= 0) {
        SetLastIndex(self, 0, false);
        return SetNull(result);
    }
    SetLastIndex(self, static_cast<double>(match[0].end), true);
    // The pattern cannot be null here, since a count above 0 came from searching with it.
    const int groups = RegExp_Pattern(self)->GroupCount();
    // Sized by the pattern's groups, so the array length is the same for each match; (a)|(b) gives
    // 3 elements even when the count is 2.
    PLObjectBase* array = JS_CreateArrayObject(result, groups + 1);
    if (!array) return;
    GCRootScope root(array);
    const uint32_t bits = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;
    array->AddReal("index", static_cast<double>(match[0].start), bits);
    array->AddValue("input", &subject.v, bits);
    PLObjectBase* store = JS_ArrayStore(array);
    for (int k = 0; k <= groups; ++k) {
        HeldValue element;
        if (k < count) RValue_InitString(&element.v, match[static_cast<size_t>(k)].text.c_str());
        JS_ArraySetElement(store, static_cast<uint32_t>(k), &element.v);
    }
}

void RegExp_Test(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    HeldValue subject;
    // Passing no record spares copying the group texts, as the count alone decides the answer.
    const int count = ExecSearch(self, argc, args, subject, nullptr);
    if (count == kStop) return;
    RValue_SetBool(&result, count > 0);
}

void JS_InitRegExpPrototype() {
    RValue holder;
    PLObjectBase* prototype = JS_NewPlainObjectWithPrototype(&holder, JS_GetObjectPrototype(), "RegExp");
    if (!prototype) return;
    // RegExp_Construct looks the prototype up under this entry, so it must be registered before a
    // RegExp is created.
    JS_SetStandardPrototype(StandardPrototype::RegExp, prototype);
    Function_DefineMethod(prototype, "toString", RegExp_ToString, 0);
    Function_DefineMethod(prototype, "exec", RegExp_Exec, 1);
    Function_DefineMethod(prototype, "test", RegExp_Test, 1);
    CScriptRef* constructor = Function_CreateConstructor(RegExp_Call, RegExp_Construct, 2, prototype, 0);
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("RegExp", constructor, 0);
}
