// The object runtime's JSON object: parse into plain and Array objects with the error texts and
// positions, the nesting bound, stringify through the engine's encoder (methods left out, cycles cut,
// extra arguments ignored) and the round trip between them.
#include "engine/library/json_runtime_object.h"

#include <gtest/gtest.h>

#include <json-c/json.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/property_iterator.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/library/json_values.h"
#include "engine/storage/json.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using jsrt::Obj;
using jsrt::Str;

// A value as text: arrays "[a,b]", objects "{name=value/bits,...}" with the names sorted (the property
// map keeps no definition order), reals by ToString, int64 "int64 n", a null pointer "nullptr".
std::string Describe(const RValue& v) {
    if (v.Kind() == VALUE_PTR) return v.ptr ? "pointer" : "nullptr";
    if (v.Kind() == VALUE_INT64) return "int64 " + std::to_string(v.i64);
    if (v.Kind() == VALUE_REAL) return jsrt::Text(v).substr(5);
    if (v.Kind() != VALUE_OBJECT) return jsrt::Text(v);
    const bool array = JS_IsClass(v.obj, "Array");
    std::set<std::string> members;
    std::vector<std::string> elements;
    PropertyIterator walk(v.obj, 0);
    for (RValue name; walk.Next(&name);) {
        const char* key = RValue_GetCString(&name);
        if (array && std::string(key) == "length") {
            RValue_FreeToUndefined(&name);
            continue;
        }
        RValue own;
        JS_GetOwnProperty(v.obj, &own, key);
        RValue value = RValue_MakeUndefined();
        JS_GetPropertyValue(v.obj, &value, key);
        if (array)
            elements.push_back(Describe(value) + "/" + std::to_string(own.flags));
        else
            members.insert(std::string(key) + "=" + Describe(value) + "/" + std::to_string(own.flags));
        RValue_FreeToUndefined(&value);
        RValue_FreeToUndefined(&name);
    }
    std::string text;
    for (const std::string& part : elements)
        text += (text.empty() ? "" : ",") + part;
    for (const std::string& part : members)
        text += (text.empty() ? "" : ",") + part;
    return array ? "[" + text + "]" : std::string("{") + v.obj->className + ": " + text + "}";
}

class JsonObject : public ::testing::Test {
  protected:
    // JSON.parse of the text: the result described, or the error it raised.
    std::string Parse(const std::string& text) {
        RValue result = RValue_MakeUndefined();
        const std::string error = jsrt::Call(JS_JsonParse, result, {Str(text.c_str())});
        const std::string outcome = error.empty() ? Describe(result) : error;
        RValue_FreeToUndefined(&result);
        return outcome;
    }
    std::string Stringify(std::vector<RValue> args) {
        RValue result = RValue_MakeUndefined();
        const std::string error = jsrt::Call(JS_JsonStringify, result, std::move(args));
        const std::string outcome = error.empty() ? jsrt::Text(result) : error;
        RValue_FreeToUndefined(&result);
        return outcome;
    }
    PLObjectBase* Plain() { return JS_NewPlainObject(&holder); }

    jsrt::GlobalOn global;
    jsrt::RuntimeOn runtime;
    RValue holder;
};

TEST_F(JsonObject, TheSetUpPutsJsonOnTheGlobalObject) {
    RValue json;
    JS_GetOwnProperty(Variable_GetGlobalObject(), &json, "JSON");
    ASSERT_EQ(json.Kind(), VALUE_OBJECT);
    EXPECT_EQ(json.flags, 0u);
    EXPECT_STREQ(json.obj->className, "JSON");
    EXPECT_EQ(json.obj->prototype, JS_GetObjectPrototype());
    const struct {
        const char* name;
        BuiltinFunctionPtr routine;
    } functions[] = {{"parse", JS_JsonParse}, {"stringify", JS_JsonStringify}};
    for (const auto& function : functions) {
        RValue value;
        JS_GetOwnProperty(json.obj, &value, function.name);
        ASSERT_EQ(value.Kind(), VALUE_OBJECT) << function.name;
        EXPECT_EQ(value.flags, 6u);
        EXPECT_EQ(static_cast<CScriptRef*>(value.obj)->builtinFn, function.routine);
        EXPECT_EQ(jsrt::Read(value.obj, "length"), "real 0");
    }
}

TEST_F(JsonObject, ParseMakesObjectsArraysAndScalars) {
    const struct {
        const char* text;
        const char* value;
    } rows[] = {
        {"[1,2]", "[1/6,2/6]"},
        {"[]", "[]"},
        {R"({"b":1,"a":"x"})", "{Object: a=x/7,b=1/7}"},
        {R"({"b":[true,null,{"c":false}],"a":{}})",
         "{Object: a={Object: }/7,b=[1/6,nullptr/6,{Object: c=0/7}/6]/7}"},
        // A number alone, closing the text, is a whole document.
        {"42", "42"},
        {" -1.5e3 ", "-1500"},
        {"null", "nullptr"},
        {"true", "1"},
        {R"("text")", "text"},
        {R"("@i64@ff$i64$")", "int64 255"},
        // json-c's lenient reading: single quotes, a trailing comma, a number cut at the end.
        {"['a',]", "[a/6]"},
        {"[1,2]  \n", "[1/6,2/6]"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Parse(row.text), row.value) << row.text;
}

TEST_F(JsonObject, ParseErrorsAndTheirPositions) {
    const std::string unexpected = "SyntaxError: JSON.parse - unexpected non-whitespace character at pos ";
    const char* const failed = "SyntaxError: JSON.parse - error parsing input data";
    // The engine's own reader's bound: the innermost value counts as a level.
    std::string deepest = "1", tooDeep;
    for (int i = 0; i < kJsonMaxParseDepth; ++i)
        deepest = "[" + deepest + "]";
    tooDeep = "[" + deepest + "]";
    const struct {
        std::string text;
        std::string error;
    } rows[] = {
        {"1 2", unexpected + "2 of input"},
        {"[1] x", unexpected + "4 of input"},
        {"{} {}", unexpected + "3 of input"},
        {"[1,x]", unexpected + "3 of input"},
        {R"({"a":1)", failed},
        {"[1,", failed},
        {"\"open", failed},
        {"tru", failed},
        {"", failed},
        {"   ", failed},
        // The tokener stops at the first level too deep.
        {tooDeep, unexpected + std::to_string(kJsonMaxParseDepth + 1) + " of input"},
        {deepest, ""},
    };
    for (const auto& row : rows) {
        const std::string outcome = Parse(row.text);
        if (row.error.empty())
            EXPECT_EQ(outcome.find("Error"), std::string::npos) << row.text;
        else
            EXPECT_EQ(outcome, row.error) << row.text;
    }
}

TEST_F(JsonObject, ParseConvertsItsArgumentToText) {
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(jsrt::Call(JS_JsonParse, result, {RValue_MakeReal(12.5)}), "");
    EXPECT_EQ(Describe(result), "12.5");
    // No argument parses the text "undefined".
    EXPECT_EQ(jsrt::Call(JS_JsonParse, result, {}),
              "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 0 of input");
    // An object without a way to text cannot be parsed.
    PLObjectBase* bare = JS_NewPlainObjectWithPrototype(&holder, nullptr, nullptr);
    EXPECT_EQ(jsrt::Call(JS_JsonParse, result, {Obj(bare)}),
              "TypeError: Could not convert JSON.parse argument to string before parsing");
}

TEST_F(JsonObject, StringifyWritesTheEncodersDocumentInPlainText) {
    PLObjectBase* object = Plain();
    object->AddReal("n", 1.5, 7);
    RValue text = Str("a/\"b\"");
    object->AddValue("s", &text, 7);
    RValue method = RValue_MakeObject(Function_CreateNative(JS_JsonParse, 0, false));
    object->AddValue("m", &method, 7);
    PLObjectBase* cyclic = Plain();
    cyclic->AddObject("self", cyclic, 7);
    PLObjectBase* emptied = Plain();
    emptied->AddReal("gone", 1, 7);
    RValue removed;
    JS_DeleteProperty(emptied, &removed, "gone", false);
    // Internal slots (here the constructor link that wrapper and error objects carry) are no members.
    PLObjectBase* linked = Plain();
    JS_AttachConstructorLink(linked);
    RValue function = RValue_MakeUndefined();
    const struct {
        std::vector<RValue> args;
        std::string text;
    } rows[] = {
        {{}, "null"},
        {{RValue_MakeUndefined()}, "null"},
        {{RValue_MakeReal(3)}, "3.0"},
        {{Str("x")}, "\"x\""},
        {{RValue_MakeInt64(int64_t{1} << 60)}, "1.152921504606847e+18"},
        {{Obj(cyclic)}, R"({"self":null})"},
        {{Obj(emptied)}, "{}"},
        {{Obj(linked)}, "{}"},
        // A replacer and an indent are not used.
        {{Obj(cyclic), function, RValue_MakeReal(4)}, R"({"self":null})"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Stringify(row.args), row.text);
    // The method is left out; the other members, in the property map's order, come back by parsing.
    const std::string written = Stringify({Obj(object)});
    EXPECT_EQ(written.find("\"m\""), std::string::npos) << written;
    EXPECT_EQ(Parse(written), "{Object: n=1.5/7,s=a/\"b\"/7}");
}

TEST_F(JsonObject, ParsedDocumentsStringifyBackToTheSameDocument) {
    const char* const texts[] = {
        R"({"list":[1.5,"two",[],{}],"flag":true,"none":null})",
        R"([[[["deep"]]],-0.25,"\u00e9\n"])",
    };
    for (const char* text : texts) {
        RValue parsed = RValue_MakeUndefined();
        ASSERT_EQ(jsrt::Call(JS_JsonParse, parsed, {Str(text)}), "") << text;
        const std::string written = Stringify({parsed});
        EXPECT_EQ(Parse(written), Parse(text)) << written;
        RValue_FreeToUndefined(&parsed);
    }
}

} // namespace
