// The object runtime's standard objects come from the game data's header flag: with it the set-up
// makes its prototypes and constructors in order, linked to each other and to the global object;
// without it nothing of it exists.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/constants.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/engine_object.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script_array.h"
#include "tests/support/handler_link.h"
#include "tests/support/object_runtime_calls.h"
#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/manifest.h"

namespace {

RValue& Handler(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) { return result; }

std::vector<uint8_t> Build(const char* infoFlags) {
    gamedata::GameDataContents contents;
    std::string error;
    const std::string manifest =
        std::string(R"({"header": {"name": "Proto", "infoFlags": )") + infoFlags + R"(}, "code": ["handler"]})";
    EXPECT_TRUE(gamedata::ReadManifest(manifest, ".", &contents, &error)) << error;
    return gamedata::WriteGameData(contents);
}

class ObjectRuntimeSetup : public ::testing::Test {
  protected:
    void Load(const char* infoFlags) {
        const std::vector<uint8_t> bytes = Build(infoFlags);
        GameCodeLink_SetFillFunction(testsupport::HandlerLink<Handler>::Fill);
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    }
    void TearDown() override {
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
    }
};

PLObjectBase* Global(const char* name) {
    RValue value;
    JS_GetOwnProperty(Variable_GetGlobalObject(), &value, name);
    return value.Kind() == VALUE_OBJECT ? value.obj : nullptr;
}

// Each constructor on the global object: its class, its prototype, the prototype slot's object with its
// class, that object's prototype and own names. Objects are named by what the global object calls them.
std::string Snapshot() {
    const char* const constructors[] = {"Function",  "Object",     "Boolean",        "Error",
                                        "EvalError", "RangeError", "ReferenceError", "SyntaxError",
                                        "TypeError", "URIError",   "Number"};
    std::map<const PLObjectBase*, std::string> known{{nullptr, "none"}, {Variable_GetGlobalObject(), "global"}};
    for (const char* name : constructors) {
        PLObjectBase* constructor = Global(name);
        if (!constructor) continue;
        known[constructor] = name;
        const RValue* slot = constructor->FindSlot(0);
        if (slot && slot->Kind() == VALUE_OBJECT) known[slot->obj] = std::string(name) + ".prototype";
    }
    std::string text;
    for (const char* name : constructors) {
        PLObjectBase* constructor = Global(name);
        if (!constructor) {
            text += std::string(name) + ": missing\n";
            continue;
        }
        PLObjectBase* prototype = constructor->FindSlot(0)->obj;
        text += std::string(name) + ": " + constructor->className + " under " + known[constructor->prototype] + "\n";
        text += std::string("  prototype ") + prototype->className + " under " + known[prototype->prototype] + ": " +
                jsrt::OwnNames(prototype) + "\n";
    }
    text += "global under " + known[Variable_GetGlobalObject()->prototype] + "\n";
    return text;
}

TEST_F(ObjectRuntimeSetup, TheHeaderFlagMakesTheStandardObjectsInOrder) {
    Load(R"(["object_runtime"])");
    ASSERT_TRUE(GameHeader_IsPrototypeObjectModel());
    EXPECT_EQ(Snapshot(),
              "Function: Function under Function.prototype\n"
              "  prototype [[Function]] under Object.prototype: apply/6 bind/6 call/6 constructor/0 length/0 "
              "toString/6\n"
              "Object: Function under Function.prototype\n"
              "  prototype [[Object]] under none: constructor/6 hasOwnProperty/6 isPrototypeOf/6 "
              "propertyIsEnumerable/6 toLocaleString/6 toString/6 valueOf/6\n"
              "Boolean: Function under Function.prototype\n"
              "  prototype Boolean under Object.prototype: [[PrimitiveValue]]/0 constructor/0 toString/0 valueOf/0\n"
              "Error: Function under Function.prototype\n"
              "  prototype [[Error]] under Object.prototype: constructor/0 message/6 name/6 toString/6\n"
              "EvalError: Function under Function.prototype\n"
              "  prototype [[Error]] under Error.prototype: constructor/0 message/6 name/6 toString/6\n"
              "RangeError: Function under Function.prototype\n"
              "  prototype [[Error]] under Error.prototype: constructor/0 message/6 name/6 toString/6\n"
              "ReferenceError: Function under Function.prototype\n"
              "  prototype [[Error]] under Error.prototype: constructor/0 message/6 name/6 toString/6\n"
              "SyntaxError: Function under Function.prototype\n"
              "  prototype [[Error]] under Error.prototype: constructor/0 message/6 name/6 toString/6\n"
              "TypeError: Function under Function.prototype\n"
              "  prototype [[Error]] under Error.prototype: constructor/0 message/6 name/6 toString/6\n"
              "URIError: Function under Function.prototype\n"
              "  prototype [[Error]] under Error.prototype: constructor/0 message/6 name/6 toString/6\n"
              "Number: Function under Object.prototype\n"
              "  prototype Number under Object.prototype: [[PrimitiveValue]]/0 constructor/0 toExponential/6 "
              "toFixed/6 toLocaleString/6 toPrecision/6 toString/6 valueOf/6\n"
              "global under Object.prototype\n");
    // The runtime's own prototypes are the ones the global constructors refer to.
    EXPECT_EQ(JS_GetObjectPrototype(), Global("Object")->FindSlot(0)->obj);
    EXPECT_EQ(JS_GetErrorPrototype("TypeError"), Global("TypeError")->FindSlot(0)->obj);
    EXPECT_EQ(JS_GetStandardPrototype(StandardPrototype::Number), Global("Number")->FindSlot(0)->obj);
    // New plain objects now inherit from the Object prototype.
    RValue plain;
    EXPECT_EQ(JS_NewPlainObject(&plain)->prototype, JS_GetObjectPrototype());
}

TEST_F(ObjectRuntimeSetup, TheHeaderFlagMakesTheMathAndJsonObjects) {
    Load(R"(["object_runtime"])");
    std::string text;
    for (const char* name : {"Math", "JSON"}) {
        PLObjectBase* object = Global(name);
        ASSERT_NE(object, nullptr) << name;
        text += std::string(name) + ": " + object->className + " under " +
                (object->prototype == JS_GetObjectPrototype() ? "Object.prototype" : "another") + ": " +
                jsrt::OwnNames(object) + "\n";
    }
    EXPECT_EQ(text, "Math: Math under Object.prototype: E/0 LN10/0 LN2/0 LOG10E/0 LOG2E/0 PI/0 SQRT1_2/0 SQRT2/0 "
                    "abs/0 acos/0 asin/0 atan/0 atan2/0 ceil/0 cos/0 exp/0 floor/0 log/0 max/0 min/0 pow/0 "
                    "random/0 round/0 sin/0 sqrt/0 tan/0\n"
                    "JSON: JSON under Object.prototype: parse/6 stringify/6\n");
}

TEST_F(ObjectRuntimeSetup, WithoutTheFlagNoStandardObjectExists) {
    // A game with the flag first, so that what it made must go.
    Load(R"(["object_runtime"])");
    GameData_Free();
    Load(R"(["show_cursor"])");
    ASSERT_FALSE(GameHeader_IsPrototypeObjectModel());
    for (int i = 0; i < static_cast<int>(StandardPrototype::Count); ++i)
        EXPECT_EQ(JS_GetStandardPrototype(static_cast<StandardPrototype>(i)), nullptr) << i;
    EXPECT_EQ(JS_GetObjectConstructor(), nullptr);
    for (const char* name :
         {"Function", "Object", "Boolean", "Error", "TypeError", "Number", "NaN", "parseInt", "Math", "JSON"})
        EXPECT_FALSE(Variable_GetGlobalObject()->HasProperty(name)) << name;
    RValue plain;
    EXPECT_EQ(JS_NewPlainObject(&plain)->prototype, nullptr);
}

// The global object a load made, and its container, go with the game data: when it is freed and when
// the load is refused after making them (no root keeps them then, so a collection frees them; left
// current, the next load or call looked at a freed object).
TEST_F(ObjectRuntimeSetup, TheGlobalObjectGoesWithTheGameData) {
    std::vector<uint8_t> refused = Build(R"(["object_runtime"])");
    // A path chunk too short for its count: the second pass fails after the global object is made.
    refused.insert(refused.end(), {'P', 'A', 'T', 'H', 1, 0, 0, 0, 1});
    const uint32_t formLength = static_cast<uint32_t>(refused.size() - 8);
    std::memcpy(refused.data() + 4, &formLength, 4);

    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "freed");
        Load(R"(["object_runtime"])");
        ASSERT_NE(Variable_GetGlobalObject(), nullptr);
        ASSERT_NE(ObjectContainer_GetGlobal(), nullptr);
        if (refuse) {
            std::string error;
            ASSERT_FALSE(GameData_Load(refused.data(), refused.size(), &error));
            EXPECT_NE(error.find("Path chunk"), std::string::npos) << error;
        } else {
            GameData_Free();
        }
        EXPECT_EQ(Variable_GetGlobalObject(), nullptr);
        EXPECT_EQ(ObjectContainer_GetGlobal(), nullptr);
    }
}

} // namespace

namespace {

// The engine object is made empty at set-up, at the end of the global object's scope chain, and
// filled on the first read of "tw": every built-in as a function object, the exposed built-in
// variables as accessors.
bool ReadSeven(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, 7);
    return true;
}

TEST_F(ObjectRuntimeSetup, TheEngineObjectIsFilledOnFirstUse) {
    Load(R"(["object_runtime"])");
    const bool registered = Variable_BuiltIn_Find("room_speed") >= 0;
    if (!registered) {
        Variable_BuiltIn_Add("room_speed", ReadSeven, nullptr);
        Variable_BuiltIn_Add("image_index", ReadSeven, nullptr);
    }
    PLObjectBase* global = Variable_GetGlobalObject();
    PLObjectBase* made = JS_GetHeldEngineObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(global->ScopeLink(), made);
    EXPECT_FALSE(made->HasProperty("room_speed")); // not filled yet
    RValue tw = RValue_MakeUndefined();
    JS_GetPropertyValue(global, &tw, "tw");
    ASSERT_EQ(tw.Kind(), VALUE_OBJECT);
    PLObjectBase* engine = tw.obj;
    EXPECT_EQ(engine, made);
    EXPECT_EQ(global->ScopeLink(), engine);
    EXPECT_EQ(engine->prototype, JS_GetObjectPrototype());
    // "tw" is now the object itself, enumerable only; a second read gives the same object.
    RValue again;
    JS_GetOwnProperty(global, &again, "tw");
    EXPECT_EQ(again.obj, engine);
    EXPECT_EQ(again.flags, 1u);
    // Built-ins of the table are there as function objects with their declared argument counts.
    for (int32_t i = 0; i < Code_Function_GetCount(); ++i) {
        const char* name = nullptr;
        BuiltinFunctionPtr routine = nullptr;
        int32_t count = 0;
        Code_Function_GetEx(i, &name, &routine, &count);
        if (!name || !routine) continue;
        RValue function;
        JS_GetOwnProperty(engine, &function, name);
        ASSERT_EQ(function.Kind(), VALUE_OBJECT) << name;
        EXPECT_EQ(static_cast<CScriptRef*>(function.obj)->builtinFn, routine) << name;
        EXPECT_EQ(function.flags, 1u);
    }
    // An exposed built-in variable is an accessor of its routines; one outside the list is absent.
    ASSERT_GE(Variable_BuiltIn_Find("room_speed"), 0);
    ASSERT_GE(Variable_BuiltIn_Find("image_index"), 0);
    for (int32_t i = 0; i < Variable_BuiltIn_GetCount(); ++i) {
        const char* name = Variable_BuiltIn_GetName(i);
        RValue property;
        JS_GetOwnProperty(engine, &property, name);
        EXPECT_EQ(JS_IsAccessorValue(&property), String_IsGlobalBuiltinName(name)) << name;
    }
    EXPECT_FALSE(String_IsGlobalBuiltinName("image_index"));
    EXPECT_TRUE(String_IsGlobalBuiltinName("view_yview"));
    // Reading tw.room_speed calls the variable's getter.
    RValue speed = RValue_MakeUndefined();
    JS_GetPropertyValue(engine, &speed, "room_speed");
    if (!registered) {
        EXPECT_EQ(speed.real, 7.0);
    }
    RValue_FreeToUndefined(&speed);
    RValue_FreeToUndefined(&tw);
    if (!registered) Variable_BuiltIn_FreeAll();
}

// Look-ups through the global scope find the named constants and the exposed built-in variables as
// soon as the game is loaded, before anything has read "tw"; "tw" then holds the engine object.
TEST_F(ObjectRuntimeSetup, GlobalScopeLookUpsReachTheEngineObjectBeforeTwIsRead) {
    Code_Constant_AddReal("scope_test_constant", 5);
    const bool registered = Variable_BuiltIn_Find("room_speed") >= 0;
    if (!registered) Variable_BuiltIn_Add("room_speed", ReadSeven, nullptr);
    Load(R"(["object_runtime"])");
    const struct {
        const char* name;
        double expected;
    } rows[] = {
        {"scope_test_constant", 5},
        {"room_speed", registered ? -1.0 : 7.0}, // the getter's value (any number with the real getter)
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RValue out = RValue_MakeUndefined();
        EXPECT_TRUE(Variable_GetGlobalScoped(Code_Variable_FindAllocSlot(row.name), kNoIndex, &out));
        ASSERT_EQ(out.Kind(), VALUE_REAL);
        if (row.expected >= 0) {
            EXPECT_EQ(out.real, row.expected);
        }
        RValue_FreeToUndefined(&out);
    }
    RValue tw;
    JS_GetOwnProperty(Variable_GetGlobalObject(), &tw, "tw");
    ASSERT_EQ(tw.Kind(), VALUE_OBJECT);
    EXPECT_EQ(tw.obj, JS_GetHeldEngineObject());
    if (!registered) Variable_BuiltIn_FreeAll();
}

} // namespace
