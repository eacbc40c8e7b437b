/*
 * Checks the text written for a struct, either from its own properties alone or followed by those
 * of its prototype chain. The tests build structs, link them through properties or prototypes, and
 * compare the braced text that OwnText or ChainText returns. Where a struct has several
 * properties, Joined builds the expected text from the object's own key order, so the map is free
 * to choose that order. Cases with cycles also check that the printing state shared between calls
 * is back at rest afterwards.
 */
#include "engine/core/struct_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/code/variable_names.h"
#include "tests/core/value_text_support.h"

namespace {

using namespace valuetext;

// The result is set to undefined first because Struct_ToString replaces a value that is already
// there; an uninitialised kind word could pass for a reference to release.
std::string OwnText(PLObjectBase* self) {
    RValue result;
    RValue_SetUndefinedRaw(&result);
    Struct_ToString(result, self, self, 0, nullptr);
    return TakeText(result);
}

std::string ChainText(PLObjectBase* self) {
    RValue result;
    RValue_SetUndefinedRaw(&result);
    Struct_ToStringWithPrototypes(result, self, self, 0, nullptr);
    return TakeText(result);
}

// "name : text" pieces of an object's properties in map order, joined with ", ".
std::string Joined(PLObjectBase* object, const std::function<std::string(const char*)>& valueText) {
    std::string text;
    for (int32_t key : OwnKeys(object)) {
        if (!text.empty()) text += ", ";
        const char* name = Code_Variable_GetName(key);
        text += std::string(name) + " : " + valueText(name);
    }
    return text;
}

// The opening "{ " and the closing " }" each bring a space, so nothing between them leaves two. A
// null object gives the same text.
TEST(StructText, EmptyStruct) {
    EXPECT_EQ(OwnText(NewStruct(false)), "{  }");
    EXPECT_EQ(ChainText(NewStruct(false)), "{  }");
    EXPECT_EQ(OwnText(nullptr), "{  }");
}

TEST(StructText, PropertyValuesInMapOrder) {
    PLObjectBase* s = NewStruct(false);
    s->AddReal("sx", 1.0, 7);
    s->AddReal("sy", 0.5, 7);
    s->AddInt("sz", -3, 7);
    Owned undefined = Undefined();
    s->AddValue("su", undefined.get(), 7);
    Owned one = Int32(1);
    Owned array = Array({&one});
    s->AddValue("sa", array.get(), 7);

    // A whole real is written without decimals and 0.5 with two. The last return serves "sa", the
    // one name not tested above it.
    const std::string expected = "{ " + Joined(s, [](const std::string& name) -> std::string {
        if (name == "sx") return "1";
        if (name == "sy") return "0.50";
        if (name == "sz") return "-3";
        if (name == "su") return "undefined";
        return "[ 1 ]";
    }) + " }";
    EXPECT_EQ(OwnText(s), expected);
}

TEST(StructText, DeletedPropertiesAreSkipped) {
    PLObjectBase* s = NewStruct(false);
    s->AddReal("kept", 1.0, 7);
    s->AddReal("gone", 2.0, 7);
    RValue* cell = s->FindSlot(Code_Variable_Find("gone"));
    ASSERT_NE(cell, nullptr);
    // Only the cell changes: the key stays in the map with an unset value, and the printer has to
    // pass over it without leaving a separator.
    RValue_SetUnset(cell);
    EXPECT_EQ(OwnText(s), "{ kept : 1 }");
}

// The struct is marked while it is being written, so meeting it again gives the quoted warning. A
// mark or depth left behind would spoil the next print.
TEST(StructText, StructContainingItself) {
    PLObjectBase* s = NewStruct(false);
    s->AddObject("self", s, 7);
    EXPECT_EQ(OwnText(s), "{ self : \"Warning: recursive struct found\" }");
    EXPECT_EQ(ValueText_GetDepth(), 0);
    EXPECT_FALSE(ValueText_IsBeingPrinted(s));
}

TEST(StructText, NestedStructsAreWrittenThroughTheirToString) {
    PLObjectBase* inner = NewStruct();
    inner->AddString("name", "bob", 7);
    PLObjectBase* outer = NewStruct(false);
    outer->AddObject("inner", inner, 7);
    outer->AddObject("again", inner, 7);
    // The inner struct appears twice side by side: both are written. Strings inside it are quoted.
    const std::string expected =
        "{ " + Joined(outer, [](const std::string&) { return std::string("{ name : \"bob\" }"); }) + " }";
    EXPECT_EQ(OwnText(outer), expected);
}

// The warning appears at the third level: a writes b, b writes its property a, and a is still
// being printed.
TEST(StructText, IndirectCycleThroughAnotherStruct) {
    PLObjectBase* a = NewStruct();
    PLObjectBase* b = NewStruct();
    a->AddObject("b", b, 7);
    b->AddObject("a", a, 7);
    EXPECT_EQ(OwnText(a), "{ b : { a : \"Warning: recursive struct found\" } }");
}

TEST(StructText, OwnTextLeavesThePrototypeOut) {
    PLObjectBase* prototype = NewStruct(false);
    prototype->AddReal("fromPrototype", 2.0, 7);
    PLObjectBase* s = NewStruct(false);
    s->AddReal("own", 1.0, 7);
    PLObjectBase_SetPrototype(s, prototype);
    EXPECT_EQ(OwnText(s), "{ own : 1 }");
}

TEST(StructText, ChainTextWalksEveryPrototype) {
    PLObjectBase* grand = NewStruct(false);
    grand->AddReal("level2", 3.0, 7);
    PLObjectBase* parent = NewStruct(false);
    parent->AddReal("level1", 2.0, 7);
    PLObjectBase_SetPrototype(parent, grand);
    PLObjectBase* s = NewStruct(false);
    s->AddReal("level0", 1.0, 7);
    PLObjectBase_SetPrototype(s, parent);
    // Only the starting struct is stamped here, so a 77 on the other two must come from the walk.
    s->SetPrintStamp(77);

    EXPECT_EQ(ChainText(s), "{ level0 : 1, level1 : 2, level2 : 3 }");
    // Each prototype takes over the stamp of the object it was reached from.
    EXPECT_EQ(parent->PrintStamp(), 77);
    EXPECT_EQ(grand->PrintStamp(), 77);
}

// The separator is written before the prototype's properties are known: "{ a : 1", then ", ", then
// nothing, then " }".
TEST(StructText, ChainTextSeparatesEvenAnEmptyPrototype) {
    PLObjectBase* prototype = NewStruct(false);
    PLObjectBase* s = NewStruct(false);
    s->AddReal("a", 1.0, 7);
    PLObjectBase_SetPrototype(s, prototype);
    EXPECT_EQ(ChainText(s), "{ a : 1,  }");
}

// The struct has no properties of its own, so the text opens with a bare separator. Both objects
// count as being printed while the prototype's properties are written, hence two warnings.
TEST(StructText, ChainTextOfAPrototypeHoldingTheStruct) {
    PLObjectBase* prototype = NewStruct(false);
    PLObjectBase* s = NewStruct(false);
    PLObjectBase_SetPrototype(s, prototype);
    prototype->AddObject("owner", s, 7);
    prototype->AddObject("itself", prototype, 7);
    const std::string expected =
        "{ , " + Joined(prototype, [](const std::string&) { return std::string("\"Warning: recursive struct found\""); }) +
        " }";
    EXPECT_EQ(ChainText(s), expected);
}

// The walk ends at an object already being printed, with neither a warning nor a further
// separator.
TEST(StructText, ChainTextStopsWhereThePrototypeChainLoops) {
    PLObjectBase* a = NewStruct(false);
    PLObjectBase* b = NewStruct(false);
    a->AddReal("inA", 1.0, 7);
    b->AddReal("inB", 2.0, 7);
    PLObjectBase_SetPrototype(a, b);
    PLObjectBase_SetPrototype(b, a);
    EXPECT_EQ(ChainText(a), "{ inA : 1, inB : 2 }");
    EXPECT_FALSE(ValueText_IsBeingPrinted(a));
    EXPECT_FALSE(ValueText_IsBeingPrinted(b));
}

TEST(StructText, ResultReplacesWhatTheResultHeld) {
    PLObjectBase* s = NewStruct(false);
    s->AddReal("v", 5.0, 7);
    Owned result = Str("old text");
    Struct_ToString(result.v, s, s, 0, nullptr);
    EXPECT_STREQ(RValue_GetCString(result.get()), "{ v : 5 }");
}

} // namespace
