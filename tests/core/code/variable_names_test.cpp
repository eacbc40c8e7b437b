#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/game_file_header.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/variable_names.h"

namespace {

bool GetNothing(PLObjectBase*, int32_t, RValue*) { return true; }

// A registry with two built-in variables ("bx" at 0, "broom" at 1) and no user names.
class VariableNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Variable_BuiltIn_FreeAll();
        Variable_BuiltIn_Add("bx", GetNothing, nullptr);
        Variable_BuiltIn_Add("broom", GetNothing, nullptr);
        GameHeader_SetFormatVersion(0);
        Code_Variable_Init(0, 0, 0);
    }
    void TearDown() override {
        GameHeader_SetFormatVersion(0);
        Code_Variable_Init(0, 0, 0);
        Variable_BuiltIn_Init();
    }
};

TEST_F(VariableNamesTest, AddGivesIdsByScope) {
    struct Case {
        const char* name;
        int32_t scope;
        int32_t slot;
        int32_t id;       // Code_Variable_Add
        int32_t foundAs;  // Code_Variable_Find afterwards
        const char* nameOfId;
    };
    const Case cases[] = {
        {"self_var", VARIABLE_SCOPE_SELF, 3, 100003, 100003, "self_var"},
        {"global_var", VARIABLE_SCOPE_GLOBAL, 4, 100004, 100004, "global_var"},
        {"static_var", VARIABLE_SCOPE_STATIC, 0, 100000, 100000, "static_var"},
        {"x", VARIABLE_SCOPE_LOCAL, 5, 100005, -1, "<unknown variable>"},
        {"other_var", VARIABLE_SCOPE_OTHER, 6, 100006, -1, "<unknown variable>"},
        {"all_var", VARIABLE_SCOPE_ALL, 7, 100007, -1, "<unknown variable>"},
        {"broom", VARIABLE_SCOPE_BUILTIN, -6, 1, -1, "broom"},
        {"nobody_knows", VARIABLE_SCOPE_BUILTIN, 2, 1000002, 1000002, "nobody_knows"},
        {"arguments", VARIABLE_SCOPE_SELF, kArgumentsVariableSlot, kArgumentsVariableId, kArgumentsVariableId,
         "arguments"},
        // Slots that cannot be stored register nothing.
        {"negative_slot", VARIABLE_SCOPE_SELF, -1, -1, -1, nullptr},
        {"huge_slot", VARIABLE_SCOPE_GLOBAL, kVariableIdLimit, -1, -1, nullptr},
        // Nor for other scopes, whose id would not fit (an unknown scope with a slot near INT32_MAX).
        {"unknown_scope_huge", 12345, 2147483647, -1, -1, nullptr},
        {"local_negative", VARIABLE_SCOPE_LOCAL, -7, -1, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Code_Variable_Add(c.name, c.scope, c.slot), c.id);
        EXPECT_EQ(Code_Variable_Find(c.name), c.foundAs);
        if (c.nameOfId) {
            EXPECT_STREQ(Code_Variable_GetName(c.id), c.nameOfId);
        }
    }
    // Slot 5 was never stored ("x" is local), and `arguments` did not stretch the slot list.
    EXPECT_EQ(Code_Variable_GetSlotNameCount(), 5);
}

TEST_F(VariableNamesTest, BuiltinScopeNamesResolveInOrder) {
    Code_Variable_AddGlobalName("score_total");
    Code_Variable_Add("known_member", VARIABLE_SCOPE_SELF, 0);
    // A global name gives the global's id, a known name its id, a built-in its index.
    EXPECT_EQ(Code_Variable_Add("score_total", VARIABLE_SCOPE_BUILTIN, -6), 100000);
    EXPECT_EQ(Code_Variable_Add("known_member", VARIABLE_SCOPE_BUILTIN, -6), 100000);
    EXPECT_EQ(Code_Variable_Add("bx", VARIABLE_SCOPE_BUILTIN, -6), 0);
    // A name nothing knows, with the slot -6 that game data gives it, takes the first free slot.
    int32_t id = Code_Variable_Add("fresh_name", VARIABLE_SCOPE_BUILTIN, -6);
    EXPECT_EQ(id, 1000001);
    EXPECT_STREQ(Code_Variable_GetName(1000001), "fresh_name");
    EXPECT_EQ(Code_Variable_Add("fresh_name", VARIABLE_SCOPE_BUILTIN, -6), id);
}

TEST_F(VariableNamesTest, ALaterRegistrationOfANameWinsInTheMap) {
    Code_Variable_Add("moved", VARIABLE_SCOPE_SELF, 1);
    Code_Variable_Add("moved", VARIABLE_SCOPE_SELF, 9);
    EXPECT_EQ(Code_Variable_Find("moved"), 100009);
    EXPECT_STREQ(Code_Variable_GetName(100001), "moved");
    EXPECT_STREQ(Code_Variable_GetName(100009), "moved");
}

TEST_F(VariableNamesTest, FindAllocSlotRegistersOnceAndFillsGaps) {
    Code_Variable_Init(0, 4, 0);
    Code_Variable_Add("p", VARIABLE_SCOPE_SELF, 0);
    Code_Variable_Add("q", VARIABLE_SCOPE_SELF, 2);
    ASSERT_EQ(Code_Variable_GetSlotNameCount(), 3);

    int32_t first = Code_Variable_FindAllocSlot("member_a");
    EXPECT_EQ(first, 100001) << "the gap below the used count is taken first";
    EXPECT_EQ(Code_Variable_FindAllocSlot("member_a"), first);
    EXPECT_EQ(Code_Variable_GetSlotNameCount(), 3);

    EXPECT_EQ(Code_Variable_FindAllocSlot("member_b"), 100003);
    EXPECT_EQ(Code_Variable_FindAllocSlot("p"), 100000);
    EXPECT_EQ(Code_Variable_GetSlotNameCount(), 4);
    EXPECT_STREQ(Code_Variable_GetName(100003), "member_b");

    // Growing far past the initial length keeps every name.
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("grown_" + std::to_string(i));
    for (int i = 0; i < 300; ++i) EXPECT_EQ(Code_Variable_FindAllocSlot(names[i].c_str()), 100004 + i);
    for (int i = 0; i < 300; ++i) EXPECT_STREQ(Code_Variable_GetName(100004 + i), names[i].c_str());
}

// The names are kept packed together: many names, names of every length up to far longer than
// any a script uses, and a name read back after thousands more were added all come back whole.
TEST_F(VariableNamesTest, ManyAndLongNamesKeepTheirTexts) {
    std::vector<std::string> names;
    for (int i = 0; i < 6000; ++i) {
        const size_t length = i % 97 == 0 ? static_cast<size_t>(i) * 7 + 1 : static_cast<size_t>(i % 61) + 1;
        std::string name = "n" + std::to_string(i) + "_";
        name.resize(std::max(length, name.size()), static_cast<char>('a' + i % 26));
        names.push_back(name);
    }
    std::vector<int32_t> ids;
    for (const std::string& name : names) ids.push_back(Code_Variable_FindAllocSlot(name.c_str()));
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_GE(ids[i], kFirstUserVariableId) << names[i];
        EXPECT_STREQ(Code_Variable_GetName(ids[i]), names[i].c_str());
        EXPECT_EQ(Code_Variable_Find(names[i].c_str()), ids[i]);
    }
    // After Init the old texts are gone from the map, and new ones are kept as before.
    Code_Variable_Init(0, 0, 0);
    EXPECT_EQ(Code_Variable_Find(names[5].c_str()), -1);
    const int32_t again = Code_Variable_FindAllocSlot(names[970].c_str());
    EXPECT_STREQ(Code_Variable_GetName(again), names[970].c_str());
}

TEST_F(VariableNamesTest, InitForgetsEverythingButLegacyNames) {
    Code_Variable_Add("gone", VARIABLE_SCOPE_SELF, 0);
    Code_Variable_AddGlobalName("gone_global");
    int32_t legacy = Code_Variable_FindAlloc("kept_legacy");
    Code_Variable_Init(2, 2, 0);
    EXPECT_EQ(Code_Variable_Find("gone"), -1);
    EXPECT_STREQ(Code_Variable_GetName(100000), "<unknown variable>");
    EXPECT_EQ(Code_Variable_GetGlobalNameCount(), 0);
    EXPECT_EQ(Code_Variable_FindAlloc("kept_legacy"), legacy);
}

TEST_F(VariableNamesTest, GetNameOfUnknownIds) {
    EXPECT_STREQ(Code_Variable_GetName(100000), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_GetName(2000000), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_GetName(INT32_MAX), "<unknown variable>");
    // Every id below 100000 is a built-in index.
    EXPECT_STREQ(Code_Variable_GetName(1), "broom");
    EXPECT_STREQ(Code_Variable_GetName(2), "<unknown built-in variable>");
    EXPECT_STREQ(Code_Variable_GetName(99999), "<unknown built-in variable>");
    EXPECT_STREQ(Code_Variable_GetName(-1), "<unknown built-in variable>");
}

TEST_F(VariableNamesTest, FindAllocUsesBuiltinsThenLegacyNames) {
    // Legacy names live for the whole process: fresh names keep the test repeatable in one process.
    static int run = 0;
    ++run;
    const std::string nameA = "legacy_test_a" + std::to_string(run);
    const std::string nameB = "legacy_test_b" + std::to_string(run);
    const int32_t before = Code_Variable_GetLegacyNameCount();
    EXPECT_EQ(Code_Variable_FindAlloc("broom"), 1);
    int32_t a = Code_Variable_FindAlloc(nameA.c_str());
    int32_t b = Code_Variable_FindAlloc(nameB.c_str());
    EXPECT_EQ(a, 100000 + before);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Code_Variable_FindAlloc(nameA.c_str()), a);
    EXPECT_EQ(Code_Variable_GetLegacyNameCount(), before + 2);
    EXPECT_EQ(Code_Variable_Find(nameA.c_str()), -1) << "legacy names are not in the name map";

    // Game data of format 14 and below names ids through the legacy names only.
    Code_Variable_Add("slot_name", VARIABLE_SCOPE_SELF, a - 100000);
    GameHeader_SetFormatVersion(14);
    EXPECT_STREQ(Code_Variable_GetName(a), nameA.c_str());
    EXPECT_STREQ(Code_Variable_GetName(b + 1), "<unknown variable>");
    GameHeader_SetFormatVersion(17);
    EXPECT_STREQ(Code_Variable_GetName(a), "slot_name");
}

TEST_F(VariableNamesTest, FindByKind) {
    Code_Variable_Add("inst", VARIABLE_SCOPE_SELF, 0);
    struct Case {
        const char* name;
        int32_t kind;
        int32_t id;
    };
    const Case cases[] = {
        {"bx", VARIABLE_KIND_LOCAL, 0},        {"inst", VARIABLE_KIND_GLOBAL, 100000},
        {"inst", VARIABLE_KIND_INSTANCE, 100000}, {"inst", VARIABLE_KIND_ANY, 100000},
        {"inst", VARIABLE_KIND_LOCAL, -1},     {"missing", VARIABLE_KIND_ANY, -1},
        {"inst", 3, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Code_Variable_FindByKind(c.name, c.kind), c.id) << c.name << " " << c.kind;
}

// Builds game data holding texts and a local-name table.
struct LocalTableBuilder {
    std::vector<uint8_t> data;
    std::vector<uint8_t> table;

    int32_t Text(const char* text) {
        int32_t offset = static_cast<int32_t>(data.size());
        data.insert(data.end(), text, text + std::strlen(text) + 1);
        return offset;
    }
    void Int(int32_t v) {
        uint8_t bytes[4];
        std::memcpy(bytes, &v, 4);
        table.insert(table.end(), bytes, bytes + 4);
    }
};

TEST_F(VariableNamesTest, LoadLocalNamesKeepsCopiesAndPassesOverBadRecords) {
    LocalTableBuilder b;
    b.data.push_back(0);
    int32_t code1 = b.Text("gml_Script_first");
    int32_t i = b.Text("i");
    int32_t j = b.Text("j");
    int32_t code2 = b.Text("gml_Object_step");
    b.Int(2);
    b.Int(2), b.Int(code1);
    b.Int(1), b.Int(j);
    b.Int(0), b.Int(i);
    b.Int(3), b.Int(code2);
    b.Int(0), b.Int(i);
    b.Int(7), b.Int(j);                                // index outside the entry
    b.Int(1), b.Int(static_cast<int32_t>(b.data.size())); // offset outside the game data

    Code_Variable_LoadLocalNames(b.table.data(), b.table.size(), b.data.data(), b.data.size());
    b.data.assign(b.data.size(), 0); // the registry keeps copies
    ASSERT_EQ(Code_Variable_GetLocalNameTableCount(), 2);
    const LocalVariableNames* first = Code_Variable_GetLocalNames(0);
    EXPECT_STREQ(first->codeName, "gml_Script_first");
    ASSERT_EQ(first->count, 2);
    EXPECT_STREQ(first->names[0], "i");
    EXPECT_STREQ(first->names[1], "j");
    const LocalVariableNames* second = Code_Variable_GetLocalNames(1);
    ASSERT_EQ(second->count, 3);
    EXPECT_STREQ(second->names[0], "i");
    EXPECT_EQ(second->names[1], nullptr);
    EXPECT_EQ(second->names[2], nullptr);
    EXPECT_EQ(Code_Variable_GetLocalNames(2), nullptr);
}

TEST_F(VariableNamesTest, LoadLocalNamesStopsAtATruncatedTable) {
    LocalTableBuilder b;
    int32_t code = b.Text("code");
    int32_t name = b.Text("n");
    b.Int(3);
    b.Int(1), b.Int(code);
    b.Int(0), b.Int(name);
    b.Int(1000000), b.Int(code); // a count far beyond the table
    Code_Variable_LoadLocalNames(b.table.data(), b.table.size(), b.data.data(), b.data.size());
    ASSERT_EQ(Code_Variable_GetLocalNameTableCount(), 1);
    EXPECT_STREQ(Code_Variable_GetLocalNames(0)->names[0], "n");
}

} // namespace
