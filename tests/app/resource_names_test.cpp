// The global "resource" object of games whose header switches the object runtime on: every asset's
// name with its index, a later kind's asset winning a name over an earlier kind's; no such property
// without the header flag.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/global_object.h"
#include "engine/core/object_base.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/property_iterator.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/manifest.h"

namespace {

RValue& Handler(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) { return result; }

// Two objects (the loader adds a third, internal one), two sprites, two sounds (the first named like
// the second sprite), a path, a script and a room.
std::vector<uint8_t> Build(bool objectRuntime) {
    gamedata::GameDataContents g;
    std::string error;
    const std::string manifest = std::string(R"({"header": {"name": "Res", "infoFlags": )") +
                                 (objectRuntime ? R"(["object_runtime"])" : "[]") + R"(},
        "code": ["handler"],
        "scripts": [{"code": "handler"}],
        "objects": [{"name": "obj_a"}, {"name": "obj_b"}],
        "rooms": [{"name": "rm_a"}],
        "sounds": [{"name": "snd_a"}, {"name": "snd_b"}]})";
    EXPECT_TRUE(gamedata::ReadManifest(manifest, ".", &g, &error)) << error;
    buildersprites::AddSprite(g, "spr_a", 2, 2, 0, 0);
    buildersprites::AddSprite(g, "snd_a", 2, 2, 0, 0);
    gamedata::PathDef path;
    path.name = "pth_a";
    path.points = {{0, 0, 100}, {10, 0, 100}};
    g.paths.push_back(path);
    return gamedata::WriteGameData(g);
}

class ResourceNames : public ::testing::Test {
  protected:
    void TearDown() override {
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
    }
};

// The object's own properties as "name=value/attributes", sorted.
std::string Properties(PLObjectBase* object) {
    std::set<std::string> lines;
    PropertyIterator walk(object, 0);
    walk.withHidden = true;
    for (RValue name; walk.Next(&name);) {
        RValue value;
        JS_GetOwnProperty(object, &value, RValue_GetCString(&name));
        lines.insert(std::string(RValue_GetCString(&name)) + "=" +
                     (value.Kind() == VALUE_REAL ? std::to_string(static_cast<int>(value.real)) : "?") + "/" +
                     std::to_string(value.flags));
        RValue_FreeToUndefined(&name);
    }
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

TEST_F(ResourceNames, TheHeaderFlagPutsEveryAssetsNameAndIndexOnTheGlobalObject) {
    const struct {
        bool objectRuntime;
        const char* expected; // the properties of "resource"; empty: the global object has none
    } rows[] = {
        {true, "__PLInternalObject__2=2/1 handler=0/1 obj_a=0/1 obj_b=1/1 pth_a=0/1 rm_a=0/1 snd_a=0/1 snd_b=1/1 spr_a=0/1"},
        {false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.objectRuntime);
        const std::vector<uint8_t> bytes = Build(row.objectRuntime);
        GameCodeLink_SetFillFunction(testsupport::HandlerLink<Handler>::Fill);
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        PLObjectBase* global = Variable_GetGlobalObject();
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->HasProperty("resource"), *row.expected != '\0');
        if (*row.expected) {
            RValue resource;
            JS_GetOwnProperty(global, &resource, "resource");
            EXPECT_EQ(resource.flags, kValueFlagEnumerable);
            ASSERT_EQ(resource.Kind(), VALUE_OBJECT);
            EXPECT_STREQ(resource.obj->className, "Object");
            EXPECT_EQ(Properties(resource.obj), row.expected);
        }
        GameData_Free();
    }
}

} // namespace
