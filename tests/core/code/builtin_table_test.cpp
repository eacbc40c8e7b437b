/*
 * Exercises the table of built-in functions: registering, finding by name, replacing bodies, the
 * version number, and calling an entry by its index. A name is looked up among scripts first, then
 * extension functions, then built-ins, and the range of the id tells which kind was found. The
 * call tests register small bodies that record or change what they receive, then check arguments,
 * result, reference counts and the current built-in around the call. The tables are global, so
 * every test begins and ends with a reset, and indices follow the order of registration.
 */
#include "engine/core/code/builtin_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/code/scripts.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/code/extension_functions.h"
#include "tests/support/recording_console.h"

namespace {

// Extension functions by name, ids in list order (the extension tables answer through the same hook).
std::vector<std::string> g_extensions;
// Returns the position in the list, or -1 for an unknown name. The look-up turns that position
// into an id, so position 2 becomes 500002.
int32_t FindExtension(const char* name) {
    const auto at = std::find(g_extensions.begin(), g_extensions.end(), name);
    return at == g_extensions.end() ? -1 : static_cast<int32_t>(at - g_extensions.begin());
}

// Takes a plain function pointer, so only lambdas without captures can be passed. That is why
// several tests below keep their values in static variables.
std::string ErrorOf(void (*call)()) {
    try {
        call();
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}

// Each test starts with an empty table and no scripts or extension functions.
class BuiltinTable : public ::testing::Test {
protected:
    // Resetting on both sides keeps a test independent of whatever ran before it and leaves
    // nothing behind for the next.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        Code_Function_FreeAll();
        Script_Init();
        g_extensions.clear();
        // Only the look-up by name is provided; the other two hooks stay null, as these tests find
        // extension functions but do not call them.
        Extension_SetHooks({FindExtension, nullptr, nullptr});
        Builtin_SetCurrent(nullptr);
    }
};

// Two bodies that do nothing, so the tests can tell by address which one an entry holds.
void Nop(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}
void Other(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}

// The table grows in blocks of 500, so 1001 entries need three blocks and a capacity of 1500.
// Every entry is checked after the last growth, which shows that names, bodies and counts survived
// each move.
TEST_F(BuiltinTable, PositionsFollowRegistrationOrderAcrossGrowth) {
    char name[32];
    for (int i = 0; i < 1001; ++i) {
        std::snprintf(name, sizeof(name), "fn_%d", i);
        // The declared count runs through -1, 0, 1, 2 and 3, so neighbouring entries differ and a
        // shifted entry would be noticed.
        Code_Function_Add(name, i % 2 ? Other : Nop, i % 5 - 1);
        // With i at 499 the table holds 500 entries and is exactly full, but it must not have
        // grown yet; the next addition makes it 1000.
        if (i == 499) {
            EXPECT_EQ(Code_Function_GetCapacity(), 500);
        }
        if (i == 500) {
            EXPECT_EQ(Code_Function_GetCapacity(), 1000);
        }
    }
    EXPECT_EQ(Code_Function_GetCount(), 1001);
    EXPECT_EQ(Code_Function_GetCapacity(), 1500);
    for (int i = 0; i < 1001; ++i) {
        std::snprintf(name, sizeof(name), "fn_%d", i);
        const char* stored = nullptr;
        BuiltinFunctionPtr function = nullptr;
        // A start value that no entry uses, so a count that was never written cannot pass. The id
        // below starts at -7 for the same reason.
        int32_t argc = 99;
        Code_Function_GetEx(i, &stored, &function, &argc);
        ASSERT_STREQ(stored, name);
        ASSERT_EQ(function, i % 2 ? Other : Nop);
        ASSERT_EQ(argc, i % 5 - 1);
        ASSERT_EQ(Code_Function_GetEntry(i)->reserved, -1);
        int32_t id = -7;
        ASSERT_TRUE(Code_Function_Find(name, &id));
        ASSERT_EQ(id, i);
    }
}

// The field has room for one character less than its size, because of the terminating zero. A name
// of exactly that length stays whole and can be found; a longer one is stored as its leading part.
TEST_F(BuiltinTable, LongNamesAreCutToTheNameField) {
    const std::string exact(kBuiltinNameSize - 1, 'a');
    const std::string longer(kBuiltinNameSize + 20, 'b');
    Code_Function_Add(exact.c_str(), Nop, 0);
    Code_Function_Add(longer.c_str(), Nop, 0);
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(exact.c_str(), &id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(std::string(Code_Function_GetEntry(1)->name), longer.substr(0, kBuiltinNameSize - 1));
}

// One look-up: the names registered in each of the three tables, the name asked for, and the
// expected answer. The position within each list decides the id.
struct FindCase {
    const char* label;
    std::vector<const char*> builtins;
    std::vector<const char*> scripts;
    std::vector<const char*> extensions;
    // May be null, which has to count as not found.
    const char* name;
    bool found;
    int32_t id;
};

class BuiltinFind : public BuiltinTable, public ::testing::WithParamInterface<FindCase> {};

TEST_P(BuiltinFind, ScriptsThenExtensionsThenTheEarliestBuiltin) {
    const FindCase& c = GetParam();
    for (const char* name : c.builtins) Code_Function_Add(name, Nop, -1);
    for (const char* name : c.scripts) Script_AddName(name);
    for (const char* name : c.extensions) g_extensions.emplace_back(name);
    // Neither a valid answer nor -1, so the rows that find nothing also show that a failed look-up
    // writes -1.
    int32_t id = 12345;
    EXPECT_EQ(Code_Function_Find(c.name, &id), c.found);
    EXPECT_EQ(id, c.id);
}

// Script ids start at 100000 and extension ids at 500000, while a built-in's id is its bare index.
// "draw" as the second script is therefore 100001. Duplicates differ by table: the earliest
// built-in wins, but the latest script does, so "dup" in slots 0 and 2 gives 100002. An empty name
// is not found even when all three tables contain one.
INSTANTIATE_TEST_SUITE_P(
    Precedence, BuiltinFind,
    ::testing::Values(
        FindCase{"BuiltinOnly", {"a", "draw", "b"}, {}, {}, "draw", true, 1},
        FindCase{"RegisteredTwiceGivesTheFirst", {"a", "sprite_add", "b", "sprite_add"}, {}, {}, "sprite_add", true, 1},
        FindCase{"ScriptBeatsBuiltin", {"draw"}, {"s0", "draw"}, {"draw"}, "draw", true, 100001},
        FindCase{"ExtensionBeatsBuiltin", {"a", "draw"}, {"other"}, {"e0", "e1", "draw"}, "draw", true, 500002},
        FindCase{"LaterScriptOfTheSameNameWins", {}, {"dup", "x", "dup"}, {}, "dup", true, 100002},
        FindCase{"CaseSensitive", {"draw"}, {"Draw_"}, {}, "Draw", false, -1},
        FindCase{"Unknown", {"draw"}, {"s"}, {"e"}, "nothing", false, -1},
        FindCase{"EmptyName", {""}, {""}, {""}, "", false, -1},
        FindCase{"NullName", {"draw"}, {}, {}, nullptr, false, -1}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return info.param.label; });

// Script names are looked up through an index that every change of the table drops: a look-up after
// a change sees the table as it is then, also when adding moved the earlier slots' names.
TEST_F(BuiltinTable, ScriptLookUpsFollowTheTableAsItChanges) {
    int32_t id = 0;
    Script_AddName("a");
    ASSERT_TRUE(Code_Function_Find("a", &id));
    EXPECT_EQ(id, 100000);
    // Looked up before it exists, so a remembered miss would make the later search for "b" fail.
    EXPECT_FALSE(Code_Function_Find("b", &id));
    // Fills slots 1 to 100, so s7 is in slot 8. The second "a" then lands in slot 101 and takes
    // over the name from slot 0.
    for (int i = 0; i < 100; ++i) Script_AddName(("s" + std::to_string(i)).c_str());
    Script_AddName("a");
    Script_AddName("b");
    ASSERT_TRUE(Code_Function_Find("a", &id));
    EXPECT_EQ(id, 100101);
    ASSERT_TRUE(Code_Function_Find("s7", &id));
    EXPECT_EQ(id, 100008);
    ASSERT_TRUE(Code_Function_Find("b", &id));
    EXPECT_EQ(id, 100102);
    Script_Init();
    EXPECT_FALSE(Code_Function_Find("a", &id));
    Script_AddName("b");
    ASSERT_TRUE(Code_Function_Find("b", &id));
    EXPECT_EQ(id, 100000);
}

// The script table's set-up and shutdown name themselves on the error console: set-up with the count
// of the table it drops, and only when there is one.
TEST_F(BuiltinTable, ScriptTableSetUpAndShutdownAreLogged) {
    // The fixture has already set up a table. It is freed before capturing starts, so that this
    // call's own message is not recorded and the next Script_Init finds no table to drop.
    Script_Free();
    CapturingConsole errors(ErrorConsole);
    Script_Init();
    EXPECT_TRUE(errors.pieces.empty());
    for (const char* name : {"x", "y", "z"}) Script_AddName(name);
    // Drops the three names and logs their count; the call right after it finds nothing to drop
    // and stays silent.
    Script_Init();
    Script_Init();
    Script_AddName("x");
    Script_Free();
    // Two messages for five calls and additions that matter: the second set-up and the final free.
    EXPECT_EQ(errors.pieces, (std::vector<std::string>{"Script_Init called with Script_Main_number 3\n",
                                                       "Script_Free called\n"}));
}

// The three outputs start with recognisable values that must survive. Index 1 is just past the
// only entry, though still inside the block of 500, and index 500 is past the block as well.
TEST_F(BuiltinTable, GetExOutsideTheTableWritesNothing) {
    Code_Function_Add("only", Nop, 2);
    for (int32_t index : {-1, 1, 500}) {
        const char* name = "untouched";
        BuiltinFunctionPtr function = Other;
        int32_t argc = 77;
        Code_Function_GetEx(index, &name, &function, &argc);
        EXPECT_STREQ(name, "untouched") << index;
        EXPECT_EQ(function, Other);
        EXPECT_EQ(argc, 77);
        EXPECT_EQ(Code_Function_GetEntry(index), nullptr);
    }
}

// Replacing goes by exact, case-sensitive name. An unknown name is ignored and adds no entry, so
// the count stays at 3.
TEST_F(BuiltinTable, ReplaceChangesOnlyTheEarliestEntryOfThatName) {
    Code_Function_Add("ds_grid_set", Nop, 4);
    Code_Function_Add("ds_grid_get", Nop, 3);
    Code_Function_Add("ds_grid_set", Nop, 5);
    Code_Function_Replace("ds_grid_set", Other);
    Code_Function_Replace("ds_grid_nothing", Other);
    Code_Function_Replace("DS_GRID_GET", Other);
    EXPECT_EQ(Code_Function_GetEntry(0)->function, Other);
    EXPECT_EQ(Code_Function_GetEntry(0)->argumentCount, 4);
    EXPECT_EQ(Code_Function_GetEntry(1)->function, Nop);
    EXPECT_EQ(Code_Function_GetEntry(2)->function, Nop);
    EXPECT_EQ(Code_Function_GetCount(), 3);
}

// An entry renamed in place (as a test hides a built-in) is no longer found by its old name; a later
// entry of that name is, and the earliest again once the name is put back.
TEST_F(BuiltinTable, AnEntryRenamedInPlaceIsFoundByItsNameOnly) {
    Code_Function_Add("power", Nop, 2);
    Code_Function_Add("sqrt", Nop, 1);
    // The pointer leads to the stored entry itself, so writing through it changes the table
    // without telling it. Any index kept for look-ups has to check the name it finds.
    BuiltinFunction* entry = const_cast<BuiltinFunction*>(Code_Function_GetEntry(0));
    int32_t id = 0;
    entry->name[0] = '_';
    EXPECT_FALSE(Code_Function_Find("power", &id));
    EXPECT_EQ(id, -1);
    // Lands at index 2, after "sqrt", and is now the only entry with this name.
    Code_Function_Add("power", Other, 2);
    ASSERT_TRUE(Code_Function_Find("power", &id));
    EXPECT_EQ(id, 2);
    // Replacing has to follow the changed name too: the new body goes to index 2 and the renamed
    // entry 0 keeps its own.
    Code_Function_Replace("power", Other);
    EXPECT_EQ(Code_Function_GetEntry(0)->function, Nop);
    // Entry 0 is called "power" again and is earlier than entry 2, so it wins once more.
    entry->name[0] = 'p';
    ASSERT_TRUE(Code_Function_Find("power", &id));
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(Code_Function_Find("sqrt", &id));
    EXPECT_EQ(id, 1);
}

// Freeing gives back the storage as well as the entries, and the table can be used again at once,
// with indices starting from 0.
TEST_F(BuiltinTable, FreeAllEmptiesTheTable) {
    Code_Function_Add("a", Nop, 0);
    Code_Function_FreeAll();
    EXPECT_EQ(Code_Function_GetCount(), 0);
    EXPECT_EQ(Code_Function_GetCapacity(), 0);
    int32_t id = 0;
    EXPECT_FALSE(Code_Function_Find("a", &id));
    EXPECT_EQ(id, -1);
    Code_Function_Add("b", Nop, 0);
    EXPECT_TRUE(Code_Function_Find("b", &id));
    EXPECT_EQ(id, 0);
}

// Code that remembers ids can compare versions to learn whether they still hold. A version
// therefore must not come back after a free, even when the same names are registered again.
TEST_F(BuiltinTable, TheVersionChangesWithEveryAdditionAndFreeingAndOnlyThen) {
    std::vector<uint32_t> seen{Code_Function_TableVersion()};
    // Passes if the version differs from every one seen so far, not merely from the last, and is
    // not 0. It also records the version, so it must be called once after each change.
    const auto changed = [&seen] {
        const uint32_t now = Code_Function_TableVersion();
        const bool fresh = std::find(seen.begin(), seen.end(), now) == seen.end();
        seen.push_back(now);
        return fresh && now != 0;
    };
    Code_Function_Add("a", Nop, 0);
    EXPECT_TRUE(changed());
    // Growing past a block of 500 entries is a change like any other.
    for (int i = 0; i < 600; ++i) Code_Function_Add("b", Nop, 0);
    EXPECT_TRUE(changed());
    // Reading, finding, replacing a body and marking an entry change no id.
    int32_t id = -1;
    Code_Function_Find("a", &id);
    Code_Function_Replace("a", Other);
    Code_Function_MarkActsInPlace(0);
    // Compared directly with the last recorded version, since the helper above would demand a new
    // one.
    EXPECT_EQ(Code_Function_TableVersion(), seen.back());
    Code_Function_FreeAll();
    EXPECT_TRUE(changed());
    // The same names registered again in another order are another table.
    Code_Function_Add("b", Nop, 0);
    EXPECT_TRUE(changed());
}

// What the recording built-in saw during its call.
struct Seen {
    int calls = 0;
    PLObjectBase* self = nullptr;
    PLObjectBase* other = nullptr;
    // Starts at -1, so a body that never ran cannot be mistaken for one called with no arguments.
    int argc = -1;
    std::vector<double> reals;
    // The reference count of each string argument during the call, which shows whether the call
    // took references.
    std::vector<int32_t> stringCounts;
    uint32_t resultKindOnEntry = 0;
    // A copy of the name, because the current built-in changes back when the call ends.
    std::string current;
};
Seen g_Seen;

// Leaves the result alone on purpose, so the tests can see what the call itself put there.
// Arguments that are not strings are read as reals without a further check.
void Recorder(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    ++g_Seen.calls;
    g_Seen.self = self;
    g_Seen.other = other;
    g_Seen.argc = argc;
    g_Seen.resultKindOnEntry = result.Kind();
    g_Seen.current = Builtin_GetCurrentName();
    for (int i = 0; i < argc; ++i) {
        if (args[i].Kind() == VALUE_STRING) {
            g_Seen.stringCounts.push_back(args[i].str->count);
        } else {
            g_Seen.reals.push_back(args[i].real);
        }
    }
}

void Answer(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue*) {
    // Puts the argument count into the result: two arguments give 42.
    RValue_SetReal(&result, 40 + argc);
}

// Raises through the reader when argument 0 is no number, while this entry is the current
// built-in.
void ReadsARealArgument(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, Arg_GetReal(args, 0));
}

// The kinds of the first three arguments (its declared count), read whatever argc is.
std::vector<uint32_t> g_KindsRead;
void ReadsThreeKinds(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    g_KindsRead = {args[0].Kind(), args[1].Kind(), args[2].Kind()};
}
void ReadsFirstKind(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) { g_KindsRead = {args[0].Kind()}; }

class BuiltinCall : public BuiltinTable {
protected:
    // The base set-up has to come first because it empties the table. The three entries then have
    // indices 0, 1 and 2, which the tests pass as numbers, and entries added by a test start at 3.
    void SetUp() override {
        BuiltinTable::SetUp();
        g_Seen = Seen{};
        Code_Function_Add("answer", Answer, -1);
        Code_Function_Add("record", Recorder, 3);
        Code_Function_Add("read_real", ReadsARealArgument, 1);
    }
};

// Bodies read their declared arguments without looking at argc: those not passed read as undefined.
TEST_F(BuiltinCall, ArgumentsNotPassedReadAsUndefinedUpToTheDeclaredCount) {
    Code_Function_Add("three_kinds", ReadsThreeKinds, 3); // index 3
    Code_Function_Add("first_kind", ReadsFirstKind, -1);  // index 4
    RValue one = RValue_MakeReal(1);
    RValue* args[] = {&one};
    RValue result = RValue_MakeUndefined();
    // One argument is passed to a body that reads three, so the other two must be filled in as
    // undefined.
    Builtin_CallByIndex(nullptr, nullptr, result, 1, 3, args);
    EXPECT_EQ(g_KindsRead, (std::vector<uint32_t>{VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED}));
    // Even with a declared count of -1 and no argument array at all, the body can read argument 0
    // as undefined.
    Builtin_CallByIndex(nullptr, nullptr, result, 0, 4, nullptr);
    EXPECT_EQ(g_KindsRead, (std::vector<uint32_t>{VALUE_UNDEFINED}));
}

TEST_F(BuiltinCall, PassesSelfOtherAndTheArgumentsInOrderWithoutTakingReferences) {
    // Made-up addresses: they are compared and never followed.
    auto* self = reinterpret_cast<PLObjectBase*>(0x1000);
    auto* other = reinterpret_cast<PLObjectBase*>(0x2000);
    // More arguments than the declared count, and more than fit the call's stack array.
    const int n = 20;
    std::vector<RValue> values(n);
    std::vector<RValue*> pointers;
    for (int i = 0; i < n; ++i) {
        // One string among the reals, to observe the reference count during the call.
        if (i == 3) {
            RValue_InitString(&values[i], "text");
        } else {
            values[i] = RValue_MakeReal(i * 1.5);
        }
        pointers.push_back(&values[i]);
    }
    RValue result = RValue_MakeReal(9);

    RValue& returned = Builtin_CallByIndex(self, other, result, n, 1, pointers.data());

    // The call returns the very result object it was given, not a copy.
    EXPECT_EQ(&returned, &result);
    EXPECT_EQ(g_Seen.calls, 1);
    EXPECT_EQ(g_Seen.self, self);
    EXPECT_EQ(g_Seen.other, other);
    EXPECT_EQ(g_Seen.argc, n);
    ASSERT_EQ(g_Seen.reals.size(), static_cast<size_t>(n - 1));
    // The recorder stored the string elsewhere, so r counts the reals alone and falls one behind i
    // after position 3.
    for (int i = 0, r = 0; i < n; ++i) {
        if (i != 3) {
            EXPECT_DOUBLE_EQ(g_Seen.reals[static_cast<size_t>(r++)], i * 1.5);
        }
    }
    // A count of 1 during the call means the arguments were handed over without adding references.
    // The body must not release them unless its entry is marked as acting in place.
    EXPECT_EQ(g_Seen.stringCounts, std::vector<int32_t>{1});
    EXPECT_EQ(values[3].str->count, 1);
    // It held 9 before the call. The result is set to undefined first, and the recorder stores
    // nothing.
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    values[3].Free();
}

// The old value is cleared before the body runs, not afterwards, and the payload and flags are
// cleared along with the kind.
TEST_F(BuiltinCall, NoArgumentsAndAnUntouchedResultGiveUndefined) {
    RValue result = RValue_MakeReal(5);
    Builtin_CallByIndex(nullptr, nullptr, result, 0, 1, nullptr);
    EXPECT_EQ(g_Seen.argc, 0);
    EXPECT_EQ(g_Seen.resultKindOnEntry, VALUE_UNDEFINED);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(result.flags, 0u);
    EXPECT_EQ(result.i64, 0);
}

// The call itself releases the previous result. A count of 1 afterwards shows one release: none
// would leave 2, and two would destroy the record.
TEST_F(BuiltinCall, AStringHeldByTheResultLosesOneReference) {
    RValue result;
    RValue_InitString(&result, "old result");
    RefString* record = result.str;
    ++record->count; // a second holder keeps the record alive
    RValue two = RValue_MakeReal(2);
    RValue* args[] = {&two, &two};
    Builtin_CallByIndex(nullptr, nullptr, result, 2, 0, args);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 42);
    record->Unref();
}

// The call puts its entry in place of the outer one and restores that one on return, so nested
// calls report the right name.
TEST_F(BuiltinCall, TheCalledEntryIsTheCurrentBuiltinOnlyDuringTheCall) {
    BuiltinFunction outer{};
    std::snprintf(outer.name, sizeof(outer.name), "outer");
    CurrentBuiltinScope scope(&outer);
    RValue result = RValue_MakeUndefined();
    Builtin_CallByIndex(nullptr, nullptr, result, 0, 1, nullptr);
    EXPECT_EQ(g_Seen.current, "record");
    EXPECT_EQ(Builtin_GetCurrent(), &outer);
}

TEST_F(BuiltinCall, ArgumentErrorsNameTheCalledBuiltinAndTheCurrentOneIsRestored) {
    // Static, so that the lambda can reach it without a capture.
    static RValue text;
    RValue_InitString(&text, "abc");
    const std::string message = ErrorOf([] {
        RValue* args[] = {&text};
        RValue result = RValue_MakeUndefined();
        Builtin_CallByIndex(nullptr, nullptr, result, 1, 2, args);
    });
    // Index 0 is reported as argument 1, with the name of the entry that was called.
    EXPECT_EQ(message, "read_real argument 1 incorrect type (string) expecting a Number (PLGR)");
    // The exception left the call early, yet the current built-in is back to the null set by the
    // fixture.
    EXPECT_EQ(Builtin_GetCurrent(), nullptr);
    EXPECT_STREQ(Builtin_GetCurrentName(), "");
    RValue_FreeToUndefined(&text);
    CallStack_Reset();
}

// Releases argument 0 and replaces argument 1 with a real, then raises when argument 2 is a real 1.
void ReleasesAndReplaces(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_FreeToUndefined(&args[0]);
    if (argc > 1) {
        RValue_FreeToUndefined(&args[1]);
        args[1] = RValue_MakeReal(7);
    }
    if (argc > 2 && args[2].Kind() == VALUE_REAL && args[2].real == 1) Error_Runtime("raised after changing");
}

// A marked entry works on the caller's own values: what it releases or replaces must appear there
// after a return and after an exception alike. Otherwise the caller would still hold, and later
// free, a reference that is already gone.
TEST_F(BuiltinCall, AnEntryActingInPlaceChangesTheCallersValuesOnceAlsoWhenItRaises) {
    // The declared count is 1 but three are passed, so the changes have to reach the arguments
    // beyond the declared ones too.
    Code_Function_Add("in_place", ReleasesAndReplaces, 1); // index 3
    Code_Function_MarkActsInPlace(3);
    EXPECT_TRUE(Code_Function_GetEntry(3)->actsInPlace);
    EXPECT_FALSE(Code_Function_GetEntry(2)->actsInPlace);

    struct Case {
        const char* name;
        bool raise;
    };
    for (const Case& c : {Case{"returns", false}, Case{"raises", true}}) {
        static RValue first, second, flag;
        RValue_InitString(&first, "first");
        RValue_InitString(&second, "second");
        flag = RValue_MakeReal(c.raise ? 1 : 0);
        RefString* a = first.str;
        RefString* b = second.str;
        // Each string now has a count of 2. One release by the body leaves 1, and a second by the
        // call would destroy the record before the checks.
        ++a->count; // the test's own references
        ++b->count;
        const std::string message = ErrorOf([] {
            RValue* args[] = {&first, &second, &flag};
            RValue result = RValue_MakeUndefined();
            Builtin_CallByIndex(nullptr, nullptr, result, 3, 3, args);
        });
        EXPECT_EQ(message, c.raise ? "raised after changing" : "<no error>") << c.name;
        EXPECT_EQ(first.Kind(), VALUE_UNDEFINED) << c.name;
        EXPECT_EQ(second.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(second.real, 7) << c.name;
        EXPECT_EQ(a->count, 1) << c.name;
        EXPECT_EQ(b->count, 1) << c.name;
        a->Unref();
        b->Unref();
        CallStack_Reset();
    }

    // The same value passed twice and released through the first copy stays released.
    RValue text;
    RValue_InitString(&text, "twice");
    RefString* record = text.str;
    ++record->count;
    // Both arguments refer to one value. The body releases the first, and the second must not
    // bring the old string back into the caller's value, which would leave it with a reference
    // already given up.
    RValue* twice[] = {&text, &text};
    Code_Function_Add("release_first", [](RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
        RValue_FreeToUndefined(&args[0]);
    }, 2); // index 4
    Code_Function_MarkActsInPlace(4);
    RValue result = RValue_MakeUndefined();
    Builtin_CallByIndex(nullptr, nullptr, result, 2, 4, twice);
    EXPECT_EQ(text.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(record->count, 1);
    record->Unref();
}

// Three entries are registered, so 3 is the first index outside the table, and -1 covers the lower
// end.
TEST_F(BuiltinCall, AnIndexOutsideTheTableRaises) {
    EXPECT_EQ(ErrorOf([] {
                  RValue result = RValue_MakeUndefined();
                  Builtin_CallByIndex(nullptr, nullptr, result, 0, 3, nullptr);
              }),
              "attempting to call invalid built-in function with index 3");
    EXPECT_EQ(ErrorOf([] {
                  RValue result = RValue_MakeUndefined();
                  Builtin_CallByIndex(nullptr, nullptr, result, 0, -1, nullptr);
              }),
              "attempting to call invalid built-in function with index -1");

    // When the error is suppressed the call returns normally: the result changes from 3 to
    // undefined and no body runs.
    ErrorSuppressionScope quiet;
    RValue result = RValue_MakeReal(3);
    Builtin_CallByIndex(nullptr, nullptr, result, 0, 100000, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(g_Seen.calls, 0);
    // The suppressed error left the global flag set, and a later test should not see it.
    g_ErrorPending = false;
}

} // namespace
