// Text form of the containers: golden texts, layouts and versions, and texts that are not to be
// trusted.
#include "engine/library/ds_text.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/gc.h"
#include "engine/base/memory_manager.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_stack.h"
#include "engine/storage/byte_stream.h"
#include "tests/core/collector_test_scope.h"
#include "tests/library/ds_collector_fixture.h"
#include "tests/library/ds_test_support.h"
#include "tests/support/recording_console.h"

namespace {

using ds_test::Str;

// Builds a byte stream field by field and gives its text.
class Bytes {
public:
    // Words go out with the low byte first, so version 303, which is 0x12F, appears in the text as
    // 2F010000.
    Bytes& I32(int32_t v) {
        m_stream.WriteInt32(v);
        return *this;
    }
    Bytes& I64(int64_t v) {
        m_stream.WriteInt64(v);
        return *this;
    }
    Bytes& Real(double d) {
        m_stream.WriteDouble(d);
        return *this;
    }
    // Writes a length word and then the bytes without a terminator: "ab" becomes 02000000 6162. A
    // null text is accepted too and reads back as an empty string.
    Bytes& Str(const char* text) {
        m_stream.WriteString(text);
        return *this;
    }
    // A real item of layout x02 / x03.
    Bytes& RealItem(double d) { return I32(0).Real(d); }
    // WriteHex hands over a buffer that the caller must release, so the digits are copied into a
    // std::string first.
    std::string Hex() const {
        char* text = nullptr;
        m_stream.WriteHex(&text);
        std::string out = text ? text : "";
        MemoryManager_Free(text);
        return out;
    }

private:
    CStream m_stream{0};
};

// Works for each container because they share the WriteText signature. A write that gives no text
// shows up as "<null>", which no expected hex text can equal.
template <typename T>
std::string TextOf(const T& container) {
    char* text = nullptr;
    container.WriteText(&text);
    std::string out = text ? text : "<null>";
    MemoryManager_Free(text);
    return out;
}

void AddReal(CDS_List& list, double d) {
    const RValue v = RValue_MakeReal(d);
    list.Add(&v);
}

// Builds an array value whose slots are filled by RValue_Copy, so the caller still releases its
// own items afterwards, and the returned array as well.
RValue ArrayOf(std::initializer_list<RValue> items) {
    RValue v = RValue_MakeUndefined();
    v.kind = VALUE_ARRAY;
    v.arr = Array_Create();
    v.arr->Grow(static_cast<int32_t>(items.size()));
    int32_t i = 0;
    for (const RValue& item : items) RValue_Copy(&v.arr->items[i++], &item);
    return v;
}

// ---------------------------------------------------------------------------------------------------
// Golden texts

TEST(DsTextTest, ListGoldenTexts) {
    // A list text is the version word, the item count, then the items, each a kind word followed
    // by its payload. For "ab" that is 2F010000 (303), 01000000 (one item), 01000000 (string),
    // 02000000 (length) and 6162. For the real 1 the kind word is 0 and the payload is the eight
    // bytes of the double, low byte first.
    struct Case {
        const char* name;
        std::vector<RValue> items;
        const char* text;
    };
    RValue ab = Str("ab");
    const Case cases[] = {
        {"empty", {}, "2F01000000000000"},
        {"real 1", {RValue_MakeReal(1)}, "2F0100000100000000000000000000000000F03F"},
        {"string ab", {ab}, "2F0100000100000001000000020000006162"},
    };
    for (const Case& c : cases) {
        CDS_List list;
        for (const RValue& v : c.items) list.Add(&v);
        EXPECT_EQ(TextOf(list), c.text) << c.name;
        CDS_List back;
        ASSERT_TRUE(back.ReadText(c.text, false)) << c.name;
        EXPECT_EQ(TextOf(back), c.text) << c.name;
    }
    ab.Free();
}

TEST(DsTextTest, GridGoldenTextIsColumnByColumn) {
    CDS_Grid grid(2, 1);
    const RValue one = RValue_MakeReal(1), two = RValue_MakeReal(2);
    grid.CellOp(0, kDsGridOpSet, 0, 0, &one);
    grid.CellOp(0, kDsGridOpSet, 1, 0, &two);
    // The header is the version 603 (5B020000), width 2 and height 1; then cell (0,0) holds 1 and
    // cell (1,0) holds 2.
    const char* golden = "5B020000020000000100000000000000000000000000F03F000000000000000000000040";
    EXPECT_EQ(TextOf(grid), golden);

    // Starts at another size on purpose, so the checks show that the read replaces width and
    // height along with the cells.
    CDS_Grid back(5, 5);
    ASSERT_TRUE(back.ReadText(golden, false));
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.height, 1);
    EXPECT_EQ(back.Cell(1, 0)->real, 2.0);

    // Two rows: x outer, y inner.
    CDS_Grid tall(1, 2);
    tall.CellOp(0, kDsGridOpSet, 0, 1, &two);
    EXPECT_EQ(TextOf(tall), Bytes().I32(603).I32(1).I32(2).RealItem(0).RealItem(2).Hex());
}

TEST(DsTextTest, QueueWritesEveryStorageSlot) {
    CDS_Queue queue;
    for (double d : {1.0, 2.0, 3.0}) {
        const RValue v = RValue_MakeReal(d);
        queue.Enqueue(&v);
    }
    queue.Dequeue();
    Bytes expected;
    // After the version come tail, head and capacity. Three items went in and one came out, so
    // tail is 3 and head is 1 in a storage of 16 slots.
    expected.I32(203).I32(3).I32(1).I32(16);
    // The dequeued 1.0 is still expected in slot 0, since slots before the head are written like
    // the others. The 13 slots behind the tail were not filled and come out as the real 0.
    for (double d : {1.0, 2.0, 3.0}) expected.RealItem(d);
    for (int i = 3; i < 16; ++i) expected.RealItem(0);
    const std::string text = TextOf(queue);
    EXPECT_EQ(text, expected.Hex());

    CDS_Queue back;
    ASSERT_TRUE(back.ReadText(text.c_str(), false));
    EXPECT_EQ(back.tail, 3);
    EXPECT_EQ(back.head, 1);
    EXPECT_EQ(back.capacity, 16);
    // The head position survives the trip: slot 1 holds 2.0, and the size is tail minus head, 3 -
    // 1 = 2.
    EXPECT_EQ(back.Head()->real, 2.0);
    EXPECT_EQ(back.Size(), 2);
}

TEST(DsTextTest, LowerCaseDigitsReadAsUpperCase) {
    CDS_List upper, lower;
    ASSERT_TRUE(upper.ReadText("2F0100000100000000000000000000000000F03F", false));
    ASSERT_TRUE(lower.ReadText("2f0100000100000000000000000000000000f03f", false));
    EXPECT_EQ(TextOf(upper), TextOf(lower));
    EXPECT_EQ(lower.GetItem(0)->real, 1.0);
}

// ---------------------------------------------------------------------------------------------------
// Every kind through one interface, for the version and untrusted-text tables

struct AnyContainer {
    // Lets one loop run over containers that have no common base class. Make picks the concrete
    // type, Read and Write go through the text form, and Seed gives contents that a later Write
    // can be compared with.
    virtual ~AnyContainer() = default;
    virtual std::string Write() const = 0;
    virtual bool Read(const std::string& text, bool legacy) = 0;
    // Puts some contents in (one real 7 and one string), so that a failed read shows whether it kept them.
    virtual void Seed() = 0;
};

// Owns the container. Seed has no general definition because each container adds items through a
// different call, so a new container type needs its own specialisation before Make can build it.
template <typename T>
struct Holder : AnyContainer {
    std::unique_ptr<T> c;
    explicit Holder(T* container) : c(container) {}
    std::string Write() const override { return TextOf(*c); }
    bool Read(const std::string& text, bool legacy) override { return c->ReadText(text.c_str(), legacy); }
    void Seed() override;
};

// The specialisations have to stand before Make, since Make instantiates the holders and a member
// may not be specialised after its first use. In each of them the local string is released at the
// end, because the container keeps a reference of its own.
template <>
void Holder<CDS_Stack>::Seed() {
    RValue s = Str("seed");
    const RValue r = RValue_MakeReal(7);
    c->Push(&r);
    c->Push(&s);
    s.Free();
}
template <>
void Holder<CDS_Queue>::Seed() {
    RValue s = Str("seed");
    const RValue r = RValue_MakeReal(7);
    c->Enqueue(&r);
    c->Enqueue(&s);
    s.Free();
}
template <>
void Holder<CDS_List>::Seed() {
    RValue s = Str("seed");
    AddReal(*c, 7);
    c->Add(&s);
    s.Free();
}
template <>
void Holder<CDS_Map>::Seed() {
    RValue s = Str("seed");
    const RValue r = RValue_MakeReal(7);
    c->Add(&r, &s);
    s.Free();
}
template <>
void Holder<CDS_Priority>::Seed() {
    RValue s = Str("seed");
    const RValue r = RValue_MakeReal(7);
    c->Add(&s, &r);
    s.Free();
}
template <>
void Holder<CDS_Grid>::Seed() {
    RValue s = Str("seed");
    const RValue r = RValue_MakeReal(7);
    // Make creates the grid with size 0 x 0, so it needs cells before anything can be set.
    c->Reset(2, 1);
    c->CellOp(0, kDsGridOpSet, 0, 0, &r);
    c->CellOp(0, kDsGridOpSet, 1, 0, &s);
    s.Free();
}

// The values index kKindNames and kVersionBase, so the enum and both arrays must keep the same
// order.
enum Kind { kStack, kQueue, kList, kMap, kPriority, kGrid };
const char* const kKindNames[] = {"stack", "queue", "list", "map", "priority", "grid"};
// The version in a text is this base plus the layout number 1, 2 or 3: a list in the newest layout
// is 300 + 3 = 303, a grid 603.
const int32_t kVersionBase[] = {100, 200, 300, 400, 500, 600};

std::unique_ptr<AnyContainer> Make(Kind kind) {
    switch (kind) {
    case kStack: return std::make_unique<Holder<CDS_Stack>>(new CDS_Stack());
    case kQueue: return std::make_unique<Holder<CDS_Queue>>(new CDS_Queue());
    case kList: return std::make_unique<Holder<CDS_List>>(new CDS_List());
    case kMap: return std::make_unique<Holder<CDS_Map>>(new CDS_Map());
    case kPriority: return std::make_unique<Holder<CDS_Priority>>(new CDS_Priority());
    case kGrid: return std::make_unique<Holder<CDS_Grid>>(new CDS_Grid(0, 0));
    }
    // Reached only with a value outside the enum; the switch covers each enumerator.
    return nullptr;
}

// A text of the kind holding one real 5 (one pair 5 -> 6 for a map and a priority queue; a 1 x 1 grid;
// a queue of capacity 1 holding it live) in the given item layout.
std::string OneItemText(Kind kind, int32_t version) {
    const bool legacy = version % 100 == 0; // marker: legacy items
    Bytes b;
    // A bare base such as 300 is only a request for legacy items and is not a valid version
    // itself, so the text is marked as layout 1, here 301.
    b.I32(legacy ? kVersionBase[kind] + 1 : version);
    auto item = [&](double d) {
        if (legacy) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", d);
            // A legacy item has three parts whatever its kind: kind word, real and string. The
            // real is left at 0 and the number goes into the string, so a test can tell which part
            // the reader used.
            b.I32(0).Real(0).Str(text);
        } else {
            b.RealItem(d);
        }
    };
    switch (kind) {
    case kStack:
    case kList: b.I32(1); item(5); break;
    // Tail 1, head 0 and capacity 1: the single slot is live.
    case kQueue: b.I32(1).I32(0).I32(1); item(5); break;
    case kMap:
    // The count is in pairs, so a count of 1 is followed by two items.
    case kPriority: b.I32(1); item(5); item(6); break;
    case kGrid: b.I32(1).I32(1); item(5); break;
    }
    return b.Hex();
}

TEST(DsTextTest, EveryKindReadsItsThreeVersionsAndNoOther) {
    for (Kind kind : {kStack, kQueue, kList, kMap, kPriority, kGrid}) {
        const int32_t base = kVersionBase[kind];
        // A plain real has the same bytes in all three layouts, so only the version word differs
        // between these texts.
        for (int32_t layout = 1; layout <= 3; ++layout) {
            auto c = Make(kind);
            c->Seed();
            EXPECT_TRUE(c->Read(OneItemText(kind, base + layout), false)) << kKindNames[kind] << " " << base + layout;
            // Read back and written again: the newest version with the same contents.
            EXPECT_EQ(c->Write(), OneItemText(kind, base + 3)) << kKindNames[kind] << " " << base + layout;
        }
        // A version that is valid, but for a different container: 303 for most kinds, and the
        // map's 403 when the list itself is tested.
        const int32_t otherKind = kind == kList ? 403 : 303;
        // The base and base + 4 lie just outside the accepted range; for a list these are 300 and
        // 304, around 301 to 303.
        for (int32_t version : {base, base + 4, otherKind, 0}) {
            auto c = Make(kind);
            c->Seed();
            const std::string before = c->Write();
            Bytes text;
            // Three zero words make a complete, empty body even for the queue, which has the
            // longest header (tail, head, capacity). The version is then the only reason to refuse
            // the text.
            text.I32(version).I32(0).I32(0).I32(0);
            EXPECT_FALSE(c->Read(text.Hex(), false)) << kKindNames[kind] << " " << version;
            // A failed read leaves the contents; a map is emptied by every read.
            auto empty = Make(kind);
            EXPECT_EQ(c->Write(), kind == kMap ? empty->Write() : before) << kKindNames[kind] << " " << version;
        }
    }
}

TEST(DsTextTest, LegacySwitchReadsKindRealAndStringAsText) {
    for (Kind kind : {kStack, kQueue, kList, kPriority, kGrid}) {
        auto c = Make(kind);
        // Legacy items decode to the strings "5" and "6"; rewritten as string items.
        ASSERT_TRUE(c->Read(OneItemText(kind, kVersionBase[kind]), true)) << kKindNames[kind];
        const std::string text = c->Write();
        // Looks for a string item: kind word 1, length word 1, then the byte 35, which is the
        // character 5. Had the item been read as a real, its kind word would be 0. A search is
        // used because the header before the first item differs between the containers.
        EXPECT_NE(text.find("0100000001000000" "35"), std::string::npos) << kKindNames[kind] << " " << text;
    }
    // A version out of range is refused with the switch on too.
    CDS_List list;
    EXPECT_FALSE(list.ReadText(Bytes().I32(304).I32(0).Hex().c_str(), true));
}

TEST(DsTextTest, LegacySwitchOnVersion301GivesStrings) {
    // With the switch on, both items take all three parts and keep only the string. The first has
    // kind 0 and the real 9 but becomes "x"; the second has kind 7 and a null string and becomes
    // "".
    const std::string text = Bytes().I32(301).I32(2).I32(0).Real(9).Str("x").I32(7).Real(0).Str(nullptr).Hex();
    CDS_List list;
    ASSERT_TRUE(list.ReadText(text.c_str(), true));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.GetItem(0)->Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(list.GetItem(0)), "x");
    EXPECT_EQ(list.GetItem(1)->Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(list.GetItem(1)), "");
}

TEST(DsTextTest, ArrayRowsDependOnTheVersion) {
    // One array item: n = 1, then a length of 3 and three reals.
    auto text = [](int32_t version) {
        // After the version come the item count 1, the array kind 2, the words 1 and 3, and the
        // three reals. Both versions get exactly the same bytes, so any difference in the result
        // comes from the version.
        return Bytes().I32(version).I32(1).I32(2).I32(1).I32(3).RealItem(1).RealItem(2).RealItem(3).Hex();
    };
    CDS_List flat, rows;
    ASSERT_TRUE(flat.ReadText(text(302).c_str(), false));
    ASSERT_TRUE(rows.ReadText(text(301).c_str(), false));

    // Version 302 turns a single row into a flat array of three reals.
    const RefDynamicArrayOfRValue* a = flat.GetItem(0)->arr;
    ASSERT_EQ(flat.GetItem(0)->Kind(), VALUE_ARRAY);
    ASSERT_EQ(a->length, 3);
    EXPECT_EQ(a->items[2].real, 3.0);

    // Version 301 keeps the row level even for a single row: an outer array of one element that
    // holds the three reals.
    const RefDynamicArrayOfRValue* outer = rows.GetItem(0)->arr;
    ASSERT_EQ(outer->length, 1);
    ASSERT_EQ(outer->items[0].Kind(), VALUE_ARRAY);
    ASSERT_EQ(outer->items[0].arr->length, 3);
    EXPECT_EQ(outer->items[0].arr->items[0].real, 1.0);

    // Version 302 with two rows: an array of two arrays.
    CDS_List two;
    ASSERT_TRUE(two.ReadText(
        Bytes().I32(302).I32(1).I32(2).I32(2).I32(1).RealItem(4).I32(0).Hex().c_str(), false));
    // The bytes after the kind word are row count 2, a row of length 1 with the real 4, and a row
    // of length 0. An empty row still becomes an array, not an undefined value.
    const RefDynamicArrayOfRValue* t = two.GetItem(0)->arr;
    ASSERT_EQ(t->length, 2);
    EXPECT_EQ(t->items[0].arr->items[0].real, 4.0);
    EXPECT_EQ(t->items[1].arr->length, 0);
}

TEST(DsTextTest, Version301KeepsOtherKindsWithoutPayload) {
    // Kinds 7 and 13 carry nothing in the oldest layout; the real that follows is the next item.
    const std::string text = Bytes().I32(301).I32(3).I32(7).I32(13).I32(0).Real(2.5).Hex();
    CDS_List list;
    ASSERT_TRUE(list.ReadText(text.c_str(), false));
    // If kind 7 took a payload here, the following 13 would be swallowed as its value and the
    // items after it would shift. Instead the value stays 0 and 13 is read as the next kind.
    EXPECT_EQ(list.GetItem(0)->Kind(), VALUE_INT32);
    EXPECT_EQ(list.GetItem(0)->i32, 0);
    EXPECT_EQ(list.GetItem(1)->Kind(), VALUE_BOOL);
    EXPECT_EQ(list.GetItem(2)->real, 2.5);
}

// ---------------------------------------------------------------------------------------------------
// Values

TEST(DsTextTest, EveryItemKindRoundTrips) {
    CDS_List list;
    RValue s = Str("hello");
    // The string sits in an array inside another array, so the trip covers nesting as well as a
    // string that several holders refer to.
    RValue inner = ArrayOf({RValue_MakeReal(1), s});
    RValue array = ArrayOf({inner, RValue_MakeInt32(-3)});
    const RValue values[] = {
        RValue_MakeReal(-0.5), s, array, RValue_MakeUndefined(), RValue_MakeInt32(-7),
        RValue_MakeInt64(0x123456789ALL), ds_test::Bool(true),
    };
    for (const RValue& v : values) list.Add(&v);
    const std::string text = TextOf(list);

    CDS_List back;
    ASSERT_TRUE(back.ReadText(text.c_str(), false));
    // Comparing the texts covers each item at once, including those that have no check of their
    // own below.
    EXPECT_EQ(TextOf(back), text);
    ASSERT_EQ(back.Size(), 7);
    EXPECT_STREQ(RValue_GetCString(back.GetItem(1)), "hello");
    EXPECT_STREQ(RValue_GetCString(&back.GetItem(2)->arr->items[0].arr->items[1]), "hello");
    EXPECT_EQ(back.GetItem(3)->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(back.GetItem(4)->i32, -7);
    EXPECT_EQ(back.GetItem(5)->i64, 0x123456789ALL);
    EXPECT_EQ(back.GetItem(6)->Kind(), VALUE_BOOL);
    EXPECT_EQ(back.GetItem(6)->real, 1.0);
    // Each local value holds its own reference, since ArrayOf and Add made theirs, so all three
    // are released separately.
    s.Free();
    inner.Free();
    array.Free();
}

TEST(DsTextTest, NestingMarksAreNotWritten) {
    CDS_List list;
    const RValue marked = ds_test::Marked(4, kDsNestedMapMark);
    list.Add(&marked);
    list.items[0].kind = marked.kind; // Add may drop marks; the mark built-ins set them on the slot
    EXPECT_EQ(TextOf(list), Bytes().I32(303).I32(1).RealItem(4).Hex());
    list.items[0].kind = VALUE_REAL; // the list does not own map 4
}

TEST(DsTextTest, KindsReadFromTextLoseHighBits) {
    // A kind word with a nesting mark (and other high bits) reads as its low 24 bits.
    const std::string text = Bytes().I32(303).I32(2).I32(static_cast<int32_t>(0xC0000000u)).Real(3)
                                 .I32(0x7F000007).I32(9).Hex();
    CDS_List list;
    ASSERT_TRUE(list.ReadText(text.c_str(), false));
    // Only the low 24 bits count: 0xC0000000 becomes 0, a real, and 0x7F000007 becomes 7, an
    // int32. The payload is then read for the reduced kind, 8 bytes for the first item and 4 for
    // the second.
    EXPECT_EQ(list.GetItem(0)->kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(list.GetItem(0)->real, 3.0);
    EXPECT_EQ(list.GetItem(1)->kind, static_cast<uint32_t>(VALUE_INT32));
    EXPECT_EQ(list.GetItem(1)->i32, 9);
}

TEST(DsTextTest, PointersAreWrittenAsNumbersAndNeverReadAsPointers) {
    CDS_List list;
    RValue p = RValue_MakeUndefined();
    p.kind = VALUE_PTR;
    // The low half is 0xFFFFFFF0, which is -16 as a signed 32-bit number; the upper part 0x1234
    // does not reach the text.
    p.ptr = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234FFFFFFF0ULL));
    list.Add(&p);
    const std::string text = TextOf(list);
    EXPECT_EQ(text, Bytes().I32(303).I32(1).I32(3).I64(-16).Hex()); // low 32 bits, sign-extended

    CDS_List back;
    ASSERT_TRUE(back.ReadText(text.c_str(), false));
    // Kind 3 in a text gives an int64, so no address can be brought in from outside.
    EXPECT_EQ(back.GetItem(0)->Kind(), VALUE_INT64);
    EXPECT_EQ(back.GetItem(0)->i64, -16);
    ASSERT_TRUE(back.ReadText(Bytes().I32(302).I32(1).I32(3).I64(0x7FFFFFFF12345678LL).Hex().c_str(), false));
    EXPECT_EQ(back.GetItem(0)->Kind(), VALUE_INT64);
    // The reader cuts to the low 32 bits as well: 0x7FFFFFFF12345678 leaves 0x12345678, whose top
    // bit is clear, so the result stays positive.
    EXPECT_EQ(back.GetItem(0)->i64, 0x12345678);
}

TEST(DsTextTest, UnsupportedKindsAreAnnounced) {
    CDS_List list;
    RValue holder;
    RValue_NewStruct(&holder);
    list.Add(&holder);
    holder.Free();
    // Created after the list is filled, so that it records only what the write and the read
    // announce.
    CapturingConsole console;
    const std::string text = TextOf(list);
    // The struct is written as its bare kind word 6 without a payload, so an item after it could
    // still be found.
    EXPECT_EQ(text, Bytes().I32(303).I32(1).I32(6).Hex());
    EXPECT_EQ(console.pieces, std::vector<std::string>{"Attempting to WriteValue for unsupported type 6\n"});

    // Cleared so that the next check sees the message of the read alone.
    console.pieces.clear();
    CDS_List back;
    ASSERT_TRUE(back.ReadText(text.c_str(), false));
    EXPECT_EQ(back.GetItem(0)->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(console.pieces, std::vector<std::string>{"Attempting to ReadValue for unsupported type 6\n"});
}

TEST(DsTextTest, AnArrayHoldingItselfWritesAsAnEmptyArrayWhereItRecurs) {
    RValue a = ArrayOf({RValue_MakeReal(1), RValue_MakeReal(2)});
    RValue_Copy(&a.arr->items[1], &a); // a = [1, a]
    CDS_List list;
    list.Add(&a);
    const std::string text = TextOf(list);
    // The outer array is written with length 2 and the real 1. Its second element is the array
    // already being written, so it appears as kind 2 with length 0, which ends the recursion.
    EXPECT_EQ(text, Bytes().I32(303).I32(1).I32(2).I32(2).RealItem(1).I32(2).I32(0).Hex());
    // The cycle is undone by hand before the array is released, and the slot gets a plain real so
    // that no stale reference remains in it.
    a.arr->items[1].Free();
    a.arr->items[1] = RValue_MakeReal(0);
    a.Free();
}

// Each level adds an array kind word and a length of 1, with the real 8 in the innermost array.
// Two levels in version 303 give 303, 1, 2, 1, 2, 1 and then the real item.
std::string NestedArrays(int32_t version, int32_t levels) {
    Bytes b;
    b.I32(version).I32(1);
    for (int32_t i = 0; i < levels; ++i) b.I32(2).I32(1);
    b.RealItem(8);
    return b.Hex();
}

TEST(DsTextTest, ArrayNestingIsBounded) {
    CDS_List list;
    AddReal(list, 1);
    ASSERT_TRUE(list.ReadText(NestedArrays(303, kDsMaxTextNesting).c_str(), false));
    const RValue* v = list.GetItem(0);
    // Steps down one array per level; after kDsMaxTextNesting steps the value must be the real
    // itself, which proves that the limit is inclusive.
    for (int32_t i = 0; i < kDsMaxTextNesting; ++i) v = &v->arr->items[0];
    EXPECT_EQ(v->real, 8.0);
    // Written back in full.
    EXPECT_EQ(TextOf(list), NestedArrays(303, kDsMaxTextNesting));

    const std::string before = TextOf(list);
    // One level more is refused, and so is a depth far beyond it, which has to be turned down
    // rather than followed to its end. Both attempts must leave the list as it was.
    EXPECT_FALSE(list.ReadText(NestedArrays(303, kDsMaxTextNesting + 1).c_str(), false));
    EXPECT_FALSE(list.ReadText(NestedArrays(303, 100000).c_str(), false));
    EXPECT_EQ(TextOf(list), before);
}

// ---------------------------------------------------------------------------------------------------
// Maps

TEST(DsTextTest, MapRoundTripsInIterationOrder) {
    CDS_Map map;
    RValue k = Str("key"), v = Str("value");
    const RValue r = RValue_MakeReal(2), i = RValue_MakeInt32(5);
    map.Add(&k, &v);
    map.Add(&r, &i);
    const std::string text = TextOf(map);
    CDS_Map back;
    ASSERT_TRUE(back.ReadText(text.c_str(), false));
    EXPECT_EQ(back.Size(), 2);
    // Equal texts mean that the pairs come back in the same order, not only with the same
    // contents.
    EXPECT_EQ(TextOf(back), text);
    EXPECT_STREQ(RValue_GetCString(&back.Find(&k)->value), "value");
    // A repeated key keeps its first value.
    const std::string repeated = Bytes().I32(403).I32(2).RealItem(1).RealItem(10).RealItem(1).RealItem(20).Hex();
    ASSERT_TRUE(back.ReadText(repeated.c_str(), false));
    // The map still held the two pairs of the former read, so a size of 1 also shows that reading
    // replaces them.
    EXPECT_EQ(back.Size(), 1);
    const RValue one = RValue_MakeReal(1);
    EXPECT_EQ(back.Find(&one)->value.real, 10.0);
    k.Free();
    v.Free();
}

TEST(DsTextTest, LegacyMapEntryText) {
    CDS_Map map;
    // The first field tells the types of the entry: 1 is added for a string key and 2 for a string
    // value. Here 1 means a string key, 61 for "a", and a real value, 3FF0 for 1.0. The entry is
    // read although the legacy switch is off.
    ASSERT_TRUE(map.ReadText("1:61:3FF0", false));
    ASSERT_EQ(map.Size(), 1);
    RValue a = Str("a");
    ASSERT_NE(map.Find(&a), nullptr);
    EXPECT_EQ(map.Find(&a)->value.Kind(), VALUE_REAL);
    EXPECT_EQ(map.Find(&a)->value.real, 1.0);

    // Several entries, every key/value combination, a trailing separator, and a repeated key kept twice.
    ASSERT_TRUE(map.ReadText("3:6162:63,0:4000:3FF0,2:4008:78,1:61:4010,", true));
    // The four entries have the types 3 (string to string), 0 (real to real), 2 (real to string)
    // and 1 (string to real). The key "a" of the former read is gone, and the lookup below finds
    // the new value 4010, which is 4.0.
    EXPECT_EQ(map.Size(), 4);
    RValue ab = Str("ab");
    EXPECT_STREQ(RValue_GetCString(&map.Find(&ab)->value), "c");
    const RValue two = RValue_MakeReal(2), three = RValue_MakeReal(3);
    EXPECT_EQ(map.Find(&two)->value.real, 1.0);
    EXPECT_STREQ(RValue_GetCString(&map.Find(&three)->value), "x");
    EXPECT_EQ(map.Find(&a)->value.real, 4.0);
    a.Free();
    ab.Free();
}

TEST(DsTextTest, LegacyFieldDecoders) {
    struct RealCase {
        const char* text;
        double value;
        size_t stop;
    };
    // The digits are the bits of the double from the top down, and missing ones count as zero:
    // 3FF0 stands for 3FF0000000000000, which is 1.0. The stop column is the offset at which the
    // pointer is left, on the separator or the end of the text, so that the next field can be read
    // from there.
    const RealCase reals[] = {
        {"3FF0", 1.0, 4},
        {"4000:xx", 2.0, 4},
        {"", 0.0, 0},
        {"3FF", 1.0, 3},                                 // a lone last digit is a high nibble
        {"3FF00000000000000000000000000000FFFF,", 1.0, 36}, // digits past 16 are skipped
    };
    for (const RealCase& c : reals) {
        const char* p = c.text;
        EXPECT_EQ(DsLegacy_ReadHexReal(&p), c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(p - c.text), c.stop) << c.text;
    }
    struct StringCase {
        const char* text;
        const char* value;
        size_t stop;
    };
    const StringCase strings[] = {
        {"6162,", "ab", 4},
        {"616", "a", 2}, // stops after the last pair
        {":", "", 0},
    };
    for (const StringCase& c : strings) {
        const char* p = c.text;
        // The decoded string is a new allocation that the caller releases; the pointer passed in
        // moves along the text.
        char* text = DsLegacy_ReadHexString(&p);
        EXPECT_STREQ(text, c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(p - c.text), c.stop) << c.text;
        MemoryManager_Free(text);
    }
}

TEST(DsTextTest, MapReadFailuresLeaveItEmpty) {
    // Besides null, empty and a lone digit, 94010000 is version 404, one past the newest map
    // version, and 9301000001000000 is version 403 with a count of 1 but no bytes for a pair. The
    // cast gives the list one element type, which a bare nullptr would prevent.
    for (const char* text : {(const char*)nullptr, "", "1", "94010000", "9301000001000000"}) {
        CDS_Map map;
        const RValue r = RValue_MakeReal(1);
        map.Add(&r, &r);
        EXPECT_FALSE(map.ReadText(text, false)) << (text ? text : "null");
        EXPECT_EQ(map.Size(), 0);
    }
}

// ---------------------------------------------------------------------------------------------------
// Untrusted texts

TEST(DsTextTest, StructurallyBadTextsFailAndKeepTheContents) {
    const int32_t kBig = 0x7FFFFFFF;
    struct Case {
        const char* name;
        Kind kind;
        std::string text;
        bool legacy;
    };
    // Sizes are held against the bytes that are left, using the least an item can take. In the
    // legacy list case 12 bytes remain for 2 items: enough for two bare kind words of 4 bytes, but
    // not for two legacy items, which need a kind, a real and a string length, 16 bytes each. In
    // the grid overflow case 0x10000 times 0x10000 is 2^32, which would wrap to 0 in 32 bits.
    const Case cases[] = {
        {"list count beyond the bytes", kList, Bytes().I32(303).I32(kBig).Hex(), false},
        {"list count negative", kList, Bytes().I32(303).I32(-1).Hex(), false},
        {"list count fits short items but not legacy ones", kList, Bytes().I32(301).I32(2).I32(0).Real(0).Hex(), true},
        {"array length beyond the bytes", kList, Bytes().I32(303).I32(1).I32(2).I32(kBig).Hex(), false},
        {"array length negative", kList, Bytes().I32(303).I32(1).I32(2).I32(-5).Hex(), false},
        {"x02 row count beyond the bytes", kList, Bytes().I32(302).I32(1).I32(2).I32(kBig).Hex(), false},
        {"x01 row length beyond the bytes", kList, Bytes().I32(301).I32(1).I32(2).I32(1).I32(kBig).Hex(), false},
        {"bad array after a good one", kList,
         Bytes().I32(303).I32(2).I32(2).I32(1).RealItem(1).I32(2).I32(kBig).Hex(), false},
        {"stack count beyond the bytes", kStack, Bytes().I32(103).I32(kBig).Hex(), false},
        {"queue head past tail", kQueue, Bytes().I32(203).I32(1).I32(2).I32(2).RealItem(0).RealItem(0).Hex(), false},
        {"queue tail past capacity", kQueue, Bytes().I32(203).I32(3).I32(0).I32(2).RealItem(0).RealItem(0).Hex(), false},
        {"queue head negative", kQueue, Bytes().I32(203).I32(0).I32(-1).I32(0).Hex(), false},
        {"queue capacity beyond the bytes", kQueue, Bytes().I32(203).I32(0).I32(0).I32(kBig).Hex(), false},
        {"priority count beyond the bytes", kPriority, Bytes().I32(503).I32(2).RealItem(1).Hex(), false},
        {"map count beyond the bytes", kMap, Bytes().I32(403).I32(kBig).Hex(), false},
        {"grid size overflows", kGrid, Bytes().I32(603).I32(0x10000).I32(0x10000).Hex(), false},
        {"grid size beyond the bytes", kGrid, Bytes().I32(603).I32(2).I32(kBig).RealItem(0).Hex(), false},
    };
    for (const Case& c : cases) {
        auto container = Make(c.kind);
        container->Seed();
        // The text taken before the read stands for the whole contents. In the case of a bad array
        // after a good one, equality shows that items already decoded do not replace the old ones
        // when a later item fails.
        const std::string before = container->Write();
        EXPECT_FALSE(container->Read(c.text, c.legacy)) << c.name;
        auto empty = Make(c.kind);
        EXPECT_EQ(container->Write(), c.kind == kMap ? empty->Write() : before) << c.name;
    }
}

TEST(DsTextTest, TextsThatEndEarlyReadZeros) {
    CDS_List list;
    // Version only: count 0.
    ASSERT_TRUE(list.ReadText("2F010000", false));
    EXPECT_EQ(list.Size(), 0);
    // Count 2 but one item: the second reads as the real 0.
    ASSERT_TRUE(list.ReadText(Bytes().I32(303).I32(2).RealItem(4).Hex().c_str(), false));
    // The count passes because 12 bytes remain after it and two items need at least 4 each. The
    // first item uses them all up, so the second finds no bytes, and both its kind and its value
    // read as zero.
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.GetItem(0)->real, 4.0);
    EXPECT_EQ(list.GetItem(1)->real, 0.0);
    // A string longer than the bytes left keeps the bytes there are; a real cut inside reads 0.
    ASSERT_TRUE(list.ReadText(Bytes().I32(303).I32(1).I32(1).I32(10).Hex().append("6162").c_str(), false));
    // The length word asks for 10 bytes but only 61 and 62 follow, so the string ends after "ab".
    EXPECT_STREQ(RValue_GetCString(list.GetItem(0)), "ab");
    ASSERT_TRUE(list.ReadText(Bytes().I32(303).I32(1).I32(0).Hex().append("0000F03F").c_str(), false));
    EXPECT_EQ(list.GetItem(0)->real, 0.0);
    // A grid header cut short: size 0 x 0.
    CDS_Grid grid(3, 3);
    ASSERT_TRUE(grid.ReadText("5B020000", false));
    EXPECT_EQ(grid.width, 0);
    // An empty grid keeps no cell storage, so the old 3 x 3 block must be gone and the pointer
    // null.
    EXPECT_EQ(grid.cells, nullptr);
}

TEST(DsTextTest, ReadTextSizesStorageExactly) {
    CDS_List list;
    // Forty items force a storage larger than 3, so the capacity check below shows that the read
    // allocates anew and does not reuse the old block.
    for (int i = 0; i < 40; ++i) AddReal(list, i);
    ASSERT_TRUE(list.ReadText(Bytes().I32(303).I32(3).RealItem(1).RealItem(2).RealItem(3).Hex().c_str(), false));
    EXPECT_EQ(list.capacity, 3);
    // A full storage of an odd size must still be able to grow; the next Add has no free slot
    // left.
    AddReal(list, 4); // grows from the exact size
    EXPECT_EQ(list.Size(), 4);
    CDS_Stack stack;
    ASSERT_TRUE(stack.ReadText(Bytes().I32(103).I32(2).RealItem(1).RealItem(2).Hex().c_str(), false));
    EXPECT_EQ(stack.capacity, 2);
    // Items are stored bottom first, so the last one in the text is the top.
    EXPECT_EQ(stack.Top()->real, 2.0);
    CDS_Priority priority;
    ASSERT_TRUE(priority.ReadText(Bytes().I32(503).I32(2).RealItem(1).RealItem(9).RealItem(10).RealItem(90).Hex().c_str(),
                                  false));
    EXPECT_EQ(priority.valueCapacity, 2);
    // In each pair the priority comes before the value: 1 with 9, and 10 with 90. The highest
    // priority is 10, so its value 90 is returned.
    EXPECT_EQ(priority.FindMax()->real, 90.0);
}

// ---------------------------------------------------------------------------------------------------
// The collector sees what a read stores

using DsTextCollectorTest = ds_test::CollectorFixture;

TEST_F(DsTextCollectorTest, ArraysReadIntoContainersStayAlive) {
    const std::string listText = Bytes().I32(303).I32(1).I32(2).I32(1).RealItem(5).Hex();
    const std::string mapText = Bytes().I32(403).I32(1).RealItem(1).I32(2).I32(1).RealItem(6).Hex();
    CDS_List list;
    CDS_Map map;
    ASSERT_TRUE(list.ReadText(listText.c_str(), false));
    ASSERT_TRUE(map.ReadText(mapText.c_str(), false));
    // The containers were empty and had no collected values before, so it is the read that must
    // have set up the proxies. Each proxy points back to its container, which is how the collector
    // gets to the arrays inside.
    ASSERT_NE(list.proxy, nullptr);
    ASSERT_NE(map.proxy, nullptr);
    EXPECT_EQ(list.proxy->container, &list);
    EXPECT_EQ(map.proxy->container, &map);
    // A plain pointer does not keep the array alive, so its survival below depends on the
    // container alone.
    PLObjectBase* listArray = list.GetItem(0)->arr;
    const RValue one = RValue_MakeReal(1);
    PLObjectBase* mapArray = map.Find(&one)->value.arr;

    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(listArray));
    EXPECT_TRUE(CollectorTestScope::Alive(mapArray));
    EXPECT_EQ(list.GetItem(0)->arr->items[0].real, 5.0);

    // Read again: the former arrays are let go.
    ASSERT_TRUE(list.ReadText("2F01000000000000", false));
    // The list lets go of its array by reading an empty text, the map by being cleared. From here
    // on the two pointers may refer to freed objects, so they are only handed to Alive and not
    // followed.
    map.Clear();
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(listArray));
    EXPECT_FALSE(CollectorTestScope::Alive(mapArray));
}

} // namespace
