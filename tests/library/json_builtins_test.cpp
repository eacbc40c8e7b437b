// json_encode, json_decode, json_stringify and json_parse through the built-in table: number text,
// the 64-bit marker, containers, escapes, json_decode's wrapping and creation order, and repeats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_list_builtins.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_map_builtins.h"
#include "engine/library/ds_proxy.h"
#include "engine/library/ds_tables.h"
#include "tests/library/file_builtin_fixture.h"
#include "engine/library/json_values.h"
#include "tests/library/ds_test_support.h"

namespace {

using builtincall::Owned;
namespace vt = valuetext;

// Gives the caller a separate Owned to hand away. Stringify consumes its argument, so a value that
// is still needed afterwards, or that sits in a const table, goes through here first.
Owned CopyOf(const RValue* value) {
    Owned copy;
    RValue_Copy(&copy.v, value);
    return copy;
}

// Each test starts and ends with empty map and list tables, so indices count from 0.
// DecodeBuildsInnerStructuresFirst depends on this when it names maps 0 and 1 outright.
class JsonBuiltins : public FileBuiltinFixture {
protected:
    void SetUp() override {
        FileBuiltinFixture::SetUp();
        // Emptying the tables has to come before a test creates anything, because leftover entries
        // would shift the indices that tests compare against.
        DS_FreeAll();
        DsList_RegisterFunctions();
        DsMap_RegisterFunctions();
    }
    void TearDown() override {
        DS_FreeAll();
        FileBuiltinFixture::TearDown();
    }

    // Takes the value by value and moves it into the call, so the caller's Owned is spent. Use
    // CopyOf to keep the original.
    static std::string Stringify(Owned value) { return Str("json_stringify", {Arg(std::move(value))}); }
    static Owned Parse(const std::string& text) { return builtincall::CallArgs("json_parse", {Arg(text)}); }

    // The value of a string key of a live map (null when absent).
    static const RValue* MapValue(int32_t map, const char* key) {
        // The result points into the map's own entry, so it is good only while that entry stays in
        // the map. The key built here serves the lookup alone and is freed before returning.
        CDS_Map* m = g_DsMapTable.Get(map);
        if (!m) return nullptr;
        RValue k = ds_test::Str(key);
        DsMapEntry* entry = m->Find(&k);
        k.Free();
        return entry ? &entry->value : nullptr;
    }
    static std::string TextOf(const RValue* value) {
        // A null pointer must not reach std::string's constructor. The placeholder turns a missing
        // value into a readable mismatch instead of a crash.
        const char* text = value ? RValue_GetCString(value) : nullptr;
        return text ? text : "<no text>";
    }
};

TEST_F(JsonBuiltins, StringifyScalars) {
    // The Int64 rows sit on the switch points. 2147483646 is written as plain digits, 2147483647
    // as a real, and so on up to 2^53. 2^53 + 1 no longer fits a double, so it becomes the marker
    // string with the hex digits 20000000000001. Negatives past -2^53 use two's complement, hence
    // ffdf... for -(2^53 + 1).
    const struct {
        Owned value;
        const char* text;
    } cases[] = {
        {vt::Real(5), "5.0"},
        {vt::Real(0.1), "0.10000000000000000555111512312578"},
        {vt::Real(std::nan("")), "\"nan\""},
        {vt::Real(-std::numeric_limits<double>::infinity()), "\"-infinity\""},
        {vt::Int32(7), "7"},
        {vt::Bool(1), "true"},
        {vt::Bool(0), "false"},
        {vt::Bool(std::nan("")), "true"},
        {vt::Raw(VALUE_UNDEFINED), "null"},
        {vt::Ptr(nullptr), "null"},
        {vt::Raw(VALUE_VEC3), "null"},
        {vt::Int64(2147483646), "2147483646"},
        {vt::Int64(-2147483647), "-2147483647"},
        {vt::Int64(2147483647), "2147483647.0"},
        {vt::Int64(-2147483648LL), "-2147483648.0"},
        {vt::Int64(9007199254740992LL), "9007199254740992.0"},
        {vt::Int64(9007199254740993LL), "\"@i64@20000000000001$i64$\""},
        {vt::Int64(-9007199254740993LL), "\"@i64@ffdfffffffffffff$i64$\""},
        {vt::Int64(std::numeric_limits<int64_t>::max()), "\"@i64@7fffffffffffffff$i64$\""},
        {vt::Int64(std::numeric_limits<int64_t>::min()), "-9223372036854775808.0"},
        {vt::Str("a/b\\\"\x01\x0c\t"), "\"a\\/b\\\\\\\"\\u0001\\u000c\\t\""},
        {vt::Str("\xC3\xA9t\xC3\xA9"), "\"\xC3\xA9t\xC3\xA9\""},
    };
    for (const auto& c : cases) {
        Owned copy;
        RValue_Copy(&copy.v, c.value.get());
        EXPECT_EQ(Stringify(std::move(copy)), c.text) << c.text;
    }
    EXPECT_EQ(Err("json_stringify", {}), "json_stringify expects a parameter");
}

TEST_F(JsonBuiltins, StringifyContainers) {
    Owned array;
    array.v.kind = VALUE_ARRAY;
    array.v.arr = Array_Create();
    // The array must have its two slots before items[0] and items[1] are written.
    array.v.arr->Grow(2);
    RValue_InitString(&array.v.arr->items[0], "a");
    RValue_InitString(&array.v.arr->items[1], "b");

    Owned empty;
    empty.v.kind = VALUE_ARRAY;
    empty.v.arr = Array_Create();
    EXPECT_EQ(Stringify(CopyOf(empty.get())), "[ ]");
    EXPECT_EQ(Stringify(CopyOf(array.get())), "[ \"a\", \"b\" ]");

    Owned emptyStruct;
    RValue_NewStruct(&emptyStruct.v);
    EXPECT_EQ(Stringify(CopyOf(emptyStruct.get())), "{ }");

    Owned structure;
    PLObjectBase* object = RValue_NewStruct(&structure.v);
    GCRootScope root(object);
    object->AddReal("a", 1, 0);
    Owned method;
    RValue_NewMethodRef(&method.v);
    object->AddValue("m", method.get(), 0);
    // The same array was already written on its own above, so its text inside the struct must
    // match that earlier result.
    object->AddValue("list", array.get(), 0);
    // Members come in the property map's order; the method is left out.
    const std::string text = Stringify(CopyOf(structure.get()));
    // Both orders are accepted because the test must not depend on how the property map arranges
    // its names.
    EXPECT_TRUE(text == "{ \"a\": 1.0, \"list\": [ \"a\", \"b\" ] }" ||
                text == "{ \"list\": [ \"a\", \"b\" ], \"a\": 1.0 }")
        << text;
}

TEST_F(JsonBuiltins, ParseValues) {
    // Hex 20000000000001 is 9007199254740993, which a double would round to ...992. Checking the
    // kind as well as the number shows that no real was involved on the way.
    Owned marker = Parse("\"@i64@20000000000001$i64$\"");
    ASSERT_EQ(marker.v.Kind(), VALUE_INT64);
    EXPECT_EQ(marker.v.i64, 9007199254740993LL);
    // A marker with no digits between its two ends is not a number and stays an ordinary string.
    EXPECT_EQ(TextOf(Parse("\"@i64@$i64$\"").get()), "@i64@$i64$");
    // Stringify writes a NaN as this string, but parsing does not turn it back into a number.
    EXPECT_EQ(TextOf(Parse("\"nan\"").get()), "nan");

    const struct {
        const char* text;
        double real;
    } reals[] = {{"5", 5}, {"3000000000", 3000000000.0}, {"true", 1}, {"false", 0}, {"-2.5e1", -25}};
    for (const auto& r : reals) {
        Owned v = Parse(r.text);
        // The kind is asserted first because the real field only means something for a real.
        // Booleans arrive here too, as 1 and 0.
        ASSERT_EQ(v.v.Kind(), VALUE_REAL) << r.text;
        EXPECT_EQ(v.v.real, r.real) << r.text;
    }

    // Parsing stops after the first complete value, so the trailing word is ignored rather than
    // reported.
    Owned array = Parse("[1, 2] rest");
    ASSERT_EQ(array.v.Kind(), VALUE_ARRAY);
    EXPECT_EQ(array.v.arr->length, 2);
    EXPECT_EQ(array.v.arr->items[1].real, 2);

    Owned object = Parse("{\"a\": [null, {\"b\": \"x\"}], \"c\": null}");
    ASSERT_EQ(object.v.Kind(), VALUE_OBJECT);
    GCRootScope root(object.v.obj);
    EXPECT_STREQ(object.v.obj->className, "___struct___");
    RValue* a = object.v.obj->FindSlotByName("a");
    ASSERT_TRUE(a && a->Kind() == VALUE_ARRAY);
    // A null inside a container becomes a pointer value holding null, not undefined. The member
    // "c" below follows the same rule and still exists as a slot.
    EXPECT_EQ(a->arr->items[0].Kind(), VALUE_PTR);
    EXPECT_EQ(a->arr->items[1].Kind(), VALUE_OBJECT);
    RValue* c = object.v.obj->FindSlotByName("c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Kind(), VALUE_PTR);
    EXPECT_EQ(c->ptr, nullptr);

    // What stringify writes, parse reads back to the same text.
    const std::string text = "{ \"s\": \"\\u0001 \\/ \xC3\xA9\", \"n\": [ 1.5, true, { } ] }";
    // One value does change on the way: true is parsed as the real 1, so it is written back as
    // 1.0.
    EXPECT_EQ(Stringify(Parse(text)), "{ \"s\": \"\\u0001 \\/ \xC3\xA9\", \"n\": [ 1.5, 1.0, { } ] }");

    // A bare null is refused as a whole document, although null is accepted inside arrays and
    // objects.
    for (const char* bad : {"null", "", "[1,", "{\"a\"}", "NaN"})
        EXPECT_EQ(builtincall::ErrorOfArgs("json_parse", {Arg(bad)}), "JSON parse error") << bad;
    EXPECT_EQ(Err("json_parse", {5}), "json_parse : expects a string argument");
}

TEST_F(JsonBuiltins, ParseDepth) {
    // With 31 brackets the number inside sits at level 32 and still parses. One more bracket
    // pushes it to level 33 and the whole text fails.
    for (int depth : {31, 32}) {
        std::string text(static_cast<size_t>(depth), '[');
        text += "1";
        text.append(static_cast<size_t>(depth), ']');
        EXPECT_EQ(builtincall::ErrorOfArgs("json_parse", {Arg(text)}), depth == 31 ? "<no error>" : "JSON parse error");
    }
}

TEST_F(JsonBuiltins, DecodeWrapsText) {
    // Text that is not JSON is kept unchanged, outer spaces included, under "default". A number
    // argument is turned to text first, with two decimals, so 3.14159 gives "3.14".
    const struct {
        Arg argument;
        const char* defaultText; // the "default" member's text
    } texts[] = {
        {Arg("hello"), "hello"},
        {Arg(3.14159), "3.14"},
        {Arg(""), ""},
        {Arg("{ broken"), "{ broken"},
        {Arg("  plain words  "), "  plain words  "},
    };
    for (const auto& t : texts) {
        const double map = Num("json_decode", {Arg(CopyOf(t.argument.value.get()))});
        ASSERT_GE(map, 0) << t.defaultText;
        EXPECT_EQ(TextOf(MapValue(static_cast<int32_t>(map), "default")), t.defaultText);
    }
    // These are refused with -1 and not wrapped, unlike "{ broken" above.
    for (const char* refused : {"\"abc\"", "{\"a\":}"}) EXPECT_EQ(Num("json_decode", {refused}), -1) << refused;

    const double list = Num("json_decode", {"[1,2]"});
    const RValue* marked = MapValue(static_cast<int32_t>(list), "default");
    ASSERT_TRUE(marked);
    // The mark sits in the raw kind field, while the real field carries the index of the list in
    // its table.
    EXPECT_EQ(marked->kind, kDsNestedListMark);
    ASSERT_TRUE(g_DsListTable.Get(static_cast<int32_t>(marked->real)));
    EXPECT_EQ(g_DsListTable.Get(static_cast<int32_t>(marked->real))->Size(), 2);

    // The leading UTF-8 byte order mark is skipped. The hex escape ends at the brace, since a
    // brace is not a hex digit.
    const double bom = Num("json_decode", {"\xEF\xBB\xBF{\"k\": \"v\"}"});
    EXPECT_EQ(TextOf(MapValue(static_cast<int32_t>(bom), "k")), "v");
}

TEST_F(JsonBuiltins, DecodeBuildsInnerStructuresFirst) {
    // The result is 1 because the inner map {"b": 1} is created first and takes index 0, leaving 1
    // for the outer map.
    EXPECT_EQ(Num("json_decode", {"{\"a\": {\"b\": 1}, \"n\": null, \"l\": [null, 2]}"}), 1);
    const RValue* inner = MapValue(1, "a");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->kind, kDsNestedMapMark);
    EXPECT_EQ(inner->real, 0);
    EXPECT_EQ(MapValue(0, "b")->real, 1);
    EXPECT_EQ(MapValue(1, "n")->Kind(), VALUE_PTR);
    CDS_List* list = g_DsListTable.Get(static_cast<int32_t>(MapValue(1, "l")->real));
    ASSERT_TRUE(list);
    // A null in a list is stored as undefined, whereas the null member "n" of the map above is a
    // null pointer value.
    EXPECT_EQ(list->GetItem(0)->Kind(), VALUE_UNDEFINED);
    // The encoder writes the nested structures back in the map's order.
    EXPECT_EQ(Str("json_encode", {0}), "{ \"b\": 1.0 }");
}

TEST_F(JsonBuiltins, DecodeIntoAnExistingMap) {
    const int32_t map = ds_test::NewTableMap();
    RValue key = ds_test::Str("a"), five = RValue_MakeReal(5);
    g_DsMapTable.Get(map)->Add(&key, &five);
    key.Free();
    const int32_t lists = DsList_LiveCount();
    // The call returns -1 here even though "b" is stored, so the outcome has to be read from the
    // map itself.
    EXPECT_EQ(Json_DecodeToDsMap("{\"a\": [1], \"b\": [2]}", map), -1);
    EXPECT_EQ(DsList_LiveCount(), lists + 1); // the list for the refused "a" is not left behind
    EXPECT_EQ(MapValue(map, "a")->real, 5); // present keys keep their values
    ASSERT_TRUE(MapValue(map, "b"));
    EXPECT_EQ(MapValue(map, "b")->kind, kDsNestedListMark);

    // Passing -1 asks for a new map. Broken text and a top-level array both give -1, and the
    // unchanged count shows that neither leaves a map behind.
    const int32_t maps = DsMap_LiveCount();
    EXPECT_EQ(Json_DecodeToDsMap("{\"a\":", -1), -1);
    EXPECT_EQ(Json_DecodeToDsMap("[1]", -1), -1);
    EXPECT_EQ(DsMap_LiveCount(), maps);
    const int32_t fresh = Json_DecodeToDsMap("{\"k\": \"v\"}", -1);
    EXPECT_EQ(TextOf(MapValue(fresh, "k")), "v");
}

TEST_F(JsonBuiltins, EncodeMaps) {
    const int32_t map = ds_test::NewTableMap();
    // Real keys turn into JSON names: 3 becomes "3" and 3.5 becomes "3.50". The test searches for
    // each pair separately, so the order of the entries does not matter.
    RValue three = RValue_MakeReal(3), threeAndHalf = RValue_MakeReal(3.5), value = RValue_MakeReal(1);
    g_DsMapTable.Get(map)->Add(&three, &value);
    g_DsMapTable.Get(map)->Add(&threeAndHalf, &value);
    const std::string text = Str("json_encode", {map});
    EXPECT_NE(text.find("\"3\": 1.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"3.50\": 1.0"), std::string::npos) << text;

    // An index with no live map behind it gives empty text, whether it was never valid or, as
    // below, its map was destroyed.
    EXPECT_EQ(Str("json_encode", {-1}), "");
    const int32_t dead = ds_test::NewTableMap();
    DsMap_DestroyIndex(dead);
    EXPECT_EQ(Str("json_encode", {dead}), "");

    // A map holding itself: written once more inside, then null.
    const int32_t self = ds_test::NewTableMap();
    RValue key = ds_test::Str("me");
    RValue mark = ds_test::Marked(self, kDsNestedMapMark);
    g_DsMapTable.Get(self)->Add(&key, &mark);
    EXPECT_EQ(Str("json_encode", {self}), "{ \"me\": { \"me\": null } }");
    g_DsMapTable.Get(self)->Delete(&key); // drop the mark without nested destruction
    key.Free();
}

TEST_F(JsonBuiltins, CyclesEndInNull) {
    // Two maps holding each other (the stamps alone would not stop this).
    const int32_t a = ds_test::NewTableMap();
    const int32_t b = ds_test::NewTableMap();
    RValue key1 = ds_test::Str("x"), key2 = ds_test::Str("y");
    RValue toB = ds_test::Marked(b, kDsNestedMapMark), toA = ds_test::Marked(a, kDsNestedMapMark);
    // Both keys of each map lead to the other map, so every level branches in two. Without an
    // early stop the output would double with each level.
    g_DsMapTable.Get(a)->Add(&key1, &toB);
    g_DsMapTable.Get(a)->Add(&key2, &toB);
    g_DsMapTable.Get(b)->Add(&key1, &toA);
    g_DsMapTable.Get(b)->Add(&key2, &toA);
    const std::string text = Str("json_encode", {a});
    // The prefix follows the "x" links: a, then b, then a once more, where the next link to b is
    // written as null.
    EXPECT_EQ(text.find("{ \"x\": { \"x\": { \"x\": null"), 0u) << text;
    g_DsMapTable.Get(a)->Delete(&key1);
    g_DsMapTable.Get(a)->Delete(&key2);
    g_DsMapTable.Get(b)->Delete(&key1);
    g_DsMapTable.Get(b)->Delete(&key2);
    key1.Free();
    key2.Free();

    // An array holding itself, and two structs holding each other.
    Owned array;
    array.v.kind = VALUE_ARRAY;
    array.v.arr = Array_Create();
    array.v.arr->Grow(1);
    // The copy refers to the same array, which makes the array its own first element. Here the
    // inner occurrence is null straight away, without the extra round that maps get.
    RValue_Copy(&array.v.arr->items[0], array.get());
    EXPECT_EQ(Stringify(CopyOf(array.get())), "[ null ]");
    // The self-reference is dropped before the Owned lets go of the array, and the slot is
    // refilled with a plain real so that no stale reference remains in it.
    array.v.arr->items[0].Free();
    array.v.arr->items[0] = RValue_MakeReal(0);

    Owned first, second;
    PLObjectBase* p = RValue_NewStruct(&first.v);
    GCRootScope rootP(p);
    PLObjectBase* q = RValue_NewStruct(&second.v);
    GCRootScope rootQ(q);
    // The structs point at each other: writing starts at the first, enters the second through "q",
    // and finds the first again under "p", which becomes null.
    p->AddValue("q", second.get(), 0);
    q->AddValue("p", first.get(), 0);
    EXPECT_EQ(Stringify(CopyOf(first.get())), "{ \"q\": { \"p\": null } }");
}

TEST_F(JsonBuiltins, DeepNestingIsCutOff) {
    // A chain of lists deeper than the writer goes: it ends in null instead of exhausting the stack.
    int32_t inner = ds_test::NewTableList();
    const int32_t innermost = inner;
    // Each pass wraps the previous list in a new one, so inner ends up as the outermost list. The
    // extra ten levels put the empty list at the bottom well past the limit.
    for (int i = 0; i < kJsonMaxWriteDepth + 10; ++i) {
        const int32_t outer = ds_test::NewTableList();
        RValue mark = ds_test::Marked(inner, kDsNestedListMark);
        g_DsListTable.Get(outer)->Add(&mark);
        inner = outer;
    }
    (void)innermost;
    Owned top = vt::Real(inner);
    // Changing the kind turns the plain index into a marked list value, which json_stringify then
    // follows like a nested one.
    top.v.kind = kDsNestedListMark;
    const std::string text = Stringify(std::move(top));
    EXPECT_NE(text.find("[ null ]"), std::string::npos);
    // The only empty list is the one at the very bottom, so finding no "[ ]" shows that the writer
    // stopped before reaching it.
    EXPECT_EQ(text.find("[ ]"), std::string::npos);
}

} // namespace
