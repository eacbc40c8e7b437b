// The global "resource" object of games whose header switches the object runtime on: every asset's
// name with its index, a later kind's asset winning a name over an earlier kind's; no such property
// without the header flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/global_object.h"
#include "engine/core/object_base.h"
#include "engine/core/script/property_defaults.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/handler_link.h"
#include "tests/support/object_runtime_calls.h"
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

TEST_F(ResourceNames, TheHeaderFlagPutsEveryAssetsNameAndIndexOnTheGlobalObject) {
    // With the header flag: the names, all enumerable, and each one's index; a sprite and a sound
    // share snd_a, which holds the sound's index.
    const std::string names = "__PLInternalObject__2/1 handler/1 obj_a/1 obj_b/1 pth_a/1 rm_a/1 snd_a/1 snd_b/1 spr_a/1";
    const std::pair<const char*, const char*> indices[] = {
        {"obj_a", "real 0"}, {"obj_b", "real 1"}, {"__PLInternalObject__2", "real 2"}, {"spr_a", "real 0"},
        {"snd_a", "real 0"}, {"snd_b", "real 1"}, {"pth_a", "real 0"},  {"handler", "real 0"}, {"rm_a", "real 0"},
    };
    for (const bool objectRuntime : {true, false}) {
        SCOPED_TRACE(objectRuntime);
        const std::vector<uint8_t> bytes = Build(objectRuntime);
        GameCodeLink_SetFillFunction(testsupport::HandlerLink<Handler>::Fill);
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        PLObjectBase* global = Variable_GetGlobalObject();
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->HasProperty("resource"), objectRuntime);
        if (objectRuntime) {
            RValue resource;
            JS_GetOwnProperty(global, &resource, "resource");
            EXPECT_EQ(resource.flags, kValueFlagEnumerable);
            ASSERT_EQ(resource.Kind(), VALUE_OBJECT);
            EXPECT_STREQ(resource.obj->className, "Object");
            EXPECT_EQ(jsrt::OwnNames(resource.obj), names);
            for (const auto& [name, index] : indices) EXPECT_EQ(jsrt::Read(resource.obj, name), index) << name;
        }
        GameData_Free();
    }
}

} // namespace
