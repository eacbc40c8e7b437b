// The draw pass over games written by the game-data builder, with C++ handlers that log which draw
// event runs: the order of a frame's draw events, the clear the pass owes the frame, and (on a GL
// context) the frame read back after presentation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/draw_pass.h"
#include "engine/app/game_variables.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_call_stack.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/frame_present.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/gui_settings.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/input/input_state.h"
#include "engine/platform/window_sources.h"
#include "engine/render/draw_builtins.h"
#include "engine/render/surfaces.h"
#include "engine/world/event_context.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include <SDL.h>
#include "tests/gpu/gl_test_window.h"
#include "tests/support/error_of.h"
#include "tests/support/frame_driver.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

// ---- The compiled game: one handler for every draw event; it logs the event and the clears done so
// far, then runs the test's hook.

struct Logged {
    std::string event;
    int clears; // Graphics_ClearCount() when the event started
};
std::vector<Logged> g_log;
std::function<void(CInstance* self, int subtype)> g_hook;

std::string DrawEventName(int subtype) {
    switch (subtype) {
    case 0: return "draw";
    case 64: return "gui";
    case 72: return "draw begin";
    case 73: return "draw end";
    case 74: return "gui begin";
    case 75: return "gui end";
    case 76: return "pre-draw";
    case 77: return "post-draw";
    default: return std::to_string(subtype);
    }
}

RValue& Handler(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    g_log.push_back({DrawEventName(g_CurrentEventSubtype), Graphics_ClearCount()});
    if (g_hook) g_hook(static_cast<CInstance*>(self), g_CurrentEventSubtype);
    return result;
}

// A layer script: logs "layer <event number>" and checks the event values it runs with.
struct LayerScriptRun {
    int eventType, eventNumber, eventObject;
};
std::vector<LayerScriptRun> g_layerRuns;
RValue& LayerScript(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    g_log.push_back({"layer " + std::to_string(g_CurrentEventSubtype), Graphics_ClearCount()});
    g_layerRuns.push_back({g_CurrentEventType, g_CurrentEventSubtype, g_CurrentObjectIndex});
    return result;
}

NameIdRef r_handler{"handler", 0}, r_layerScript{"scr_layer", 0};
ScriptTableEntry g_scripts[] = {{"handler", Handler, &r_handler}, {"scr_layer", LayerScript, &r_layerScript}};
NameIdRef* g_variables[] = {nullptr};
NameIdRef* g_functions[] = {nullptr};
ScriptStackFrame* g_stack = nullptr;

GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 1, 1, 2, g_variables, g_functions, g_scripts, &g_stack};
    return link;
}

constexpr uint32_t kAllDrawEvents[] = {76, 72, 0, 73, 77, 74, 64, 75};

// One room of the given size with one instance of an object that handles the listed draw subtypes; on
// a layer of its own when asked.
gamedata::GameDataContents OneObjectGame(const std::vector<uint32_t>& subtypes, bool onLayer, int32_t width,
                                         int32_t height) {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.header.windowWidth = width;
    g.header.windowHeight = height;
    g.codeNames = {"handler", "scr_layer"};
    g.scripts = {{"scr_layer", 1}};
    ObjectDef drawer;
    drawer.name = "obj_drawer";
    for (uint32_t subtype : subtypes) drawer.events.push_back({8, subtype, 0});
    g.objects = {drawer};
    RoomDef room;
    room.name = "rm_draw";
    room.width = width;
    room.height = height;
    room.instances = {{4, 4, 0, 0, -1, -1}};
    if (onLayer) {
        RoomLayerDef layer;
        layer.name = "Instances";
        layer.id = 1;
        layer.instances = {0};
        room.layers = {layer};
    }
    g.rooms = {room};
    return g;
}

void LoadGame(const gamedata::GameDataContents& game) {
    GameCodeLink_SetFillFunction(Fill);
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(game);
    std::string error;
    ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    ASSERT_TRUE(Script_Prepare()); // binds the scripts to their compiled functions
}

void EndGame() {
    g_hook = nullptr;
    Game_EndAll();
    GameData_Free();
    GameCodeLink_SetFillFunction(nullptr);
    Render_ResetDrawState();
}

std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const Logged& l : g_log) out.push_back(l.event);
    return out;
}

// ---- Without a device --------------------------------------------------------------------------------

class DrawPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_hook = nullptr;
        Caption_InitLabels();
    }
    void TearDown() override { EndGame(); }
    FrameDriver driver;
};

// One frame runs each draw event once, in the pass's order, for a room with and without layers.
TEST_F(DrawPassTest, AFrameRunsTheDrawEventsInTheirOrder) {
    for (const bool onLayer : {false, true}) {
        SCOPED_TRACE(onLayer ? "on a layer" : "no layers");
        LoadGame(OneObjectGame({std::begin(kAllDrawEvents), std::end(kAllDrawEvents)}, onLayer, 64, 48));
        Run_Start();
        g_log.clear();
        driver.Step();
        EXPECT_EQ(Events(), (std::vector<std::string>{"pre-draw", "draw begin", "draw", "draw end", "post-draw",
                                                      "gui begin", "gui", "gui end"}));
        EndGame();
    }
}

// An invisible instance gets no draw event; view_current is 0 outside the view loop; GUI events run
// with the GUI flag set and only then.
TEST_F(DrawPassTest, OnlyVisibleInstancesDrawAndTheGuiFlagBracketsTheGuiEvents) {
    LoadGame(OneObjectGame({0, 64, 77}, true, 64, 48));
    Run_Start();
    std::vector<bool> inGui;
    g_hook = [&](CInstance*, int) { inGui.push_back(g_GuiSettings.inGui); };
    g_log.clear();
    driver.Step();
    EXPECT_EQ(Events(), (std::vector<std::string>{"draw", "post-draw", "gui"}));
    EXPECT_EQ(inGui, (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(g_GuiSettings.inGui);
    auto* instance = static_cast<CInstance*>(Instance_FindFirst(nullptr, nullptr, 0));
    ASSERT_NE(instance, nullptr);
    instance->flags &= ~kInstanceFlagVisible;
    g_log.clear();
    driver.Step();
    EXPECT_TRUE(g_log.empty());
}

// A deactivated instance's element ends the walk of its layer: an instance after it on the layer is
// not drawn.
TEST_F(DrawPassTest, TheLayerWalkStopsAtADeactivatedInstance) {
    gamedata::GameDataContents game = OneObjectGame({0}, true, 64, 48);
    game.rooms[0].instances.push_back({8, 8, 0, 0, -1, -1});
    game.rooms[0].layers[0].instances = {0, 1};
    LoadGame(game);
    Run_Start();
    std::vector<int32_t> drawn;
    g_hook = [&](CInstance* self, int) { drawn.push_back(self->id); };
    driver.Step();
    ASSERT_EQ(drawn.size(), 2u);
    CRoom* room = Room_GetCurrent();
    ASSERT_NE(room, nullptr);
    ASSERT_NE(room->firstLayer, nullptr);
    auto* first = static_cast<CLayerInstanceElement*>(room->firstLayer->elements.first);
    ASSERT_EQ(first->kind, kLayerElementInstance);
    // The first element's instance is deactivated in place (the layer keeps its order).
    first->instance->flags |= kInstanceFlagDeactivated;
    drawn.clear();
    driver.Step();
    EXPECT_TRUE(drawn.empty());
    first->instance->flags &= ~kInstanceFlagDeactivated;
}

// While no layer script has run, a draw event that no instance has runs no layer script, and an event
// of the one instance runs only its layer's; once a layer script has run, every visible layer's scripts
// run for every draw event. The script sees the layer as event_object and the event's type and number.
TEST_F(DrawPassTest, LayerScriptsRunOnceAnyHasRun) {
    Layer_DeleteScriptInstance();
    LoadGame(OneObjectGame({0}, true, 64, 48));
    Run_Start();
    CLayer* layer = Room_GetCurrent()->firstLayer;
    ASSERT_NE(layer, nullptr);
    const int32_t layerId = layer->id;
    layer->SetBeginScript(RValue_MakeReal(0)); // scr_layer
    g_log.clear();
    g_layerRuns.clear();
    driver.Step();
    EXPECT_EQ(Events(), (std::vector<std::string>{"layer 0", "draw", "layer 73", "layer 77", "layer 74", "layer 64",
                                                  "layer 75"}));
    g_log.clear();
    driver.Step();
    EXPECT_EQ(Events(), (std::vector<std::string>{"layer 76", "layer 72", "layer 0", "draw", "layer 73", "layer 77",
                                                  "layer 74", "layer 64", "layer 75"}));
    for (const LayerScriptRun& run : g_layerRuns) {
        EXPECT_EQ(run.eventType, 8);
        EXPECT_EQ(run.eventObject, layerId);
    }
    EXPECT_NE(g_CurrentObjectIndex, layerId); // put back after each run
    Layer_DeleteScriptInstance();
}

// ---- On a GL context (llvmpipe under SDL's offscreen driver) --------------------------------------

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// A "RAW " texture-page block of 32-bit texels, rows from the top.
std::vector<uint8_t> RawBlock(uint32_t width, const std::vector<uint32_t>& texels) {
    std::vector<uint8_t> block;
    const auto height = static_cast<uint32_t>(texels.size() / width);
    for (uint32_t word : {0x20574152u, width, height, 0u})
        for (int k = 0; k < 4; ++k) block.push_back(static_cast<uint8_t>(word >> (8 * k)));
    for (uint32_t texel : texels)
        for (int k = 0; k < 4; ++k) block.push_back(static_cast<uint8_t>(texel >> (8 * k)));
    return block;
}

// One texture item covering a whole page of width x height.
gamedata::TextureItem WholePageItem(int16_t width, int16_t height) {
    gamedata::TextureItem item;
    const int16_t fields[10] = {0, 0, width, height, 0, 0, width, height, width, height};
    std::copy(fields, fields + 10, item.fields);
    return item;
}

// Sprite 0: a red 4 x 3 block with its origin at (1, 1), the game's only page and item.
void AddRedBlockSprite(gamedata::GameDataContents& game) {
    game.texturePages = {{0, 0, RawBlock(4, std::vector<uint32_t>(12, kRed))}};
    game.textureItems = {WholePageItem(4, 3)};
    gamedata::SpriteDef sprite;
    sprite.name = "spr_block";
    sprite.width = 4;
    sprite.height = 3;
    sprite.xOrigin = 1;
    sprite.yOrigin = 1;
    sprite.frames = {0};
    game.sprites = {sprite};
}

// Background 0: a 4 x 2 image, two yellow columns, then A B over C D; the game's only page and item.
constexpr uint32_t kPairA = 0xFF102030u, kPairB = 0xFF405060u, kPairC = 0xFF708090u, kPairD = 0xFFA0B0C0u,
                   kYellow = 0xFF00FFFFu;
void AddPairBackground(gamedata::GameDataContents& game) {
    game.texturePages = {{0, 0, RawBlock(4, {kYellow, kYellow, kPairA, kPairB, kYellow, kYellow, kPairC, kPairD})}};
    game.textureItems = {WholePageItem(4, 2)};
    gamedata::BackgroundDef image;
    image.name = "bg_pair";
    image.item = 0;
    game.backgrounds = {image};
}

// A window of the game's size with the graphics layer started on it; the frame loop's presentation
// is watched so that the window can be read back after the frame texture was drawn onto it.
class DrawPassGlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gltest::StartVideo(); }
    void StartGraphics(int width, int height, uint32_t flags) {
        // The GPU state as a new process has it: its stack keeps the snapshot of the first room start
        // of any earlier game in this process, which the room start here would bring back.
        GPU_State() = CGPUState();
        GPU_State().Reset();
        if (std::string why = gltest::OpenWindow(width, height, flags, window, backend); !why.empty())
            GTEST_SKIP() << why;
        windowWidth = width;
        windowHeight = height;
        s_self = this;
        FramePacer_Reset();
        Graphics_SetFrameBatchHooks({NoteFrameBlit, ReadAfterFlush, VertexBatch_EndFrame});
    }
    void SetUp() override {
        g_log.clear();
        g_hook = nullptr;
        Caption_InitLabels();
    }
    void TearDown() override {
        EndGame();
        Graphics_SetFrameBatchHooks(FrameBatchHooks{});
        FramePacer_Reset();
        Surface_ResetAll();
        s_self = nullptr;
        gltest::CloseWindow(window, backend);
    }
    // The window as the last presented frame left it (rows from the top).
    std::vector<uint32_t> Step() {
        shown.clear();
        driver.Step();
        return shown;
    }
    uint32_t At(const std::vector<uint32_t>& p, int x, int y) const {
        return p[static_cast<size_t>(y) * static_cast<size_t>(windowWidth) + static_cast<size_t>(x)];
    }

    // The flush right after the frame texture was drawn onto the window reads it back.
    static void* NoteFrameBlit(int type, GRTexture* texture, int format, int count) {
        if (texture == Texture_Frame()) s_blitPending = true;
        return VertexBatch_Alloc(type, texture, format, count);
    }
    static void ReadAfterFlush() {
        VertexBatch_Flush();
        DrawPassGlTest* self = s_self;
        if (!self || !s_blitPending) return;
        s_blitPending = false;
        self->shown.assign(static_cast<size_t>(self->windowWidth) * static_cast<size_t>(self->windowHeight), 0);
        self->backend->ReadPixels(0, 0, self->windowWidth, self->windowHeight, self->shown.data());
    }

    static inline DrawPassGlTest* s_self = nullptr;
    static inline bool s_blitPending = false;
    SDL_Window* window = nullptr;
    GlBackend* backend = nullptr;
    int windowWidth = 0, windowHeight = 0;
    std::vector<uint32_t> shown;
    FrameDriver driver;
};

// The clear owed to the frame while the room clears the display and the application surface is on:
// just before the first pre-draw event when an instance has one, else just before post-draw; once.
TEST_F(DrawPassGlTest, TheOwedClearComesBeforePreDrawOrElseBeforePostDraw) {
    StartGraphics(32, 32, 0);
    struct Case {
        const char* name;
        std::vector<uint32_t> events;
        int clearsBeforePreDraw; // clears between the frame's start and the pre-draw event
        int clearsBeforePostDraw; // clears between draw end and post-draw
    };
    const Case cases[] = {
        {"with pre-draw", {76, 73, 77}, 1, 0},
        {"without pre-draw", {73, 77}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadGame(OneObjectGame(c.events, true, 32, 32));
        Run_Start();
        driver.Step(); // the application surface is made in the first frame
        g_log.clear();
        const int before = Graphics_ClearCount();
        driver.Step();
        ASSERT_EQ(Events().back(), "post-draw");
        const Logged& drawEnd = g_log[g_log.size() - 2];
        const Logged& postDraw = g_log.back();
        if (c.clearsBeforePreDraw) {
            EXPECT_EQ(g_log.front().event, "pre-draw");
            EXPECT_EQ(g_log.front().clears - before, c.clearsBeforePreDraw);
        }
        EXPECT_EQ(postDraw.clears - drawEnd.clears, c.clearsBeforePostDraw);
        EndGame();
    }
}

// An object whose draw event draws a filled rectangle: the room's colour fills the application
// surface, the rectangle lands where it was drawn, and the window shows it after presentation.
TEST_F(DrawPassGlTest, ADrawEventsRectangleReachesTheWindow) {
    StartGraphics(32, 32, 0);
    gamedata::GameDataContents game = OneObjectGame({0}, true, 32, 32);
    game.rooms[0].colour = 0xFF0000; // blue (0xBBGGRR)
    LoadGame(game);
    g_hook = [](CInstance*, int) {
        RValue result = RValue_MakeUndefined();
        RValue colour = RValue_MakeReal(0x0000FF); // red
        F_DrawSetColour(result, nullptr, nullptr, 1, &colour);
        RValue corners[5] = {RValue_MakeReal(8), RValue_MakeReal(4), RValue_MakeReal(23), RValue_MakeReal(11),
                             RValue_MakeReal(0)};
        F_DrawRectangle(result, nullptr, nullptr, 5, corners);
    };
    Run_Start();
    const std::vector<uint32_t> p = Step();
    ASSERT_EQ(p.size(), 32u * 32u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 8 && x <= 23 && y >= 4 && y <= 11;
            ASSERT_EQ(At(p, x, y), inside ? kRed : kBlue) << x << "," << y;
        }
    EXPECT_GE(Surface_GetApplicationSurface(), 0);
    EXPECT_EQ(Surface_GetWidth(Surface_GetApplicationSurface()), 32);
}

// An object without a draw event is drawn with its sprite: a 4 x 3 red frame with its origin at
// (1, 1) on a blue room, at the instance's position (4, 4). Another instance that is not visible is not
// drawn.
TEST_F(DrawPassGlTest, AnObjectWithoutADrawEventShowsItsSprite) {
    StartGraphics(32, 32, 0);
    gamedata::GameDataContents game = OneObjectGame({}, true, 32, 32);
    game.rooms[0].colour = 0xFF0000; // blue
    AddRedBlockSprite(game);
    game.objects[0].sprite = 0;
    LoadGame(game);
    Run_Start();
    const std::vector<uint32_t> p = Step();
    ASSERT_EQ(p.size(), 32u * 32u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 3 && y < 6;
            ASSERT_EQ(At(p, x, y), inside ? kRed : kBlue) << x << "," << y;
        }
    auto* instance = static_cast<CInstance*>(Instance_FindFirst(nullptr, nullptr, 0));
    ASSERT_NE(instance, nullptr);
    instance->flags &= ~kInstanceFlagVisible;
    const std::vector<uint32_t> hidden = Step();
    ASSERT_EQ(hidden.size(), 32u * 32u);
    EXPECT_EQ(At(hidden, 4, 4), kBlue);
}

// A built room of layers drawn from the highest depth down: a background layer tiling a one-pixel
// sprite over the room, a tilemap layer over a tile set of the background chunk (offset by its layer;
// the second cell mirrored), and an assets layer with a sprite element and a legacy tile.
TEST_F(DrawPassGlTest, ARoomOfLayersDrawsEveryElementKind) {
    StartGraphics(32, 32, 0);
    gamedata::GameDataContents game = OneObjectGame({}, false, 32, 32);
    game.rooms[0].instances.clear();
    // One 8 x 2 page: a tile set image of two 2 x 2 tiles (tile 0 never drawn), a green pixel, a red
    // 2 x 2 block.
    game.texturePages = {{0, 0, RawBlock(8, {kYellow, kYellow, kPairA, kPairB, kGreen, kRed, kRed, kBlack, //
                                             kYellow, kYellow, kPairC, kPairD, kBlack, kRed, kRed, kBlack})}};
    const int16_t items[3][10] = {{0, 0, 4, 2, 0, 0, 4, 2, 4, 2}, {4, 0, 1, 1, 0, 0, 1, 1, 1, 1}, {5, 0, 2, 2, 0, 0, 2, 2, 2, 2}};
    game.textureItems.resize(3);
    for (int i = 0; i < 3; ++i) std::copy(items[i], items[i] + 10, game.textureItems[static_cast<size_t>(i)].fields);
    gamedata::SpriteDef green;
    green.name = "spr_green";
    green.width = green.height = 1;
    green.frames = {1};
    gamedata::SpriteDef red = green;
    red.name = "spr_red";
    red.width = red.height = 2;
    red.frames = {2};
    game.sprites = {green, red};
    gamedata::BackgroundDef tiles;
    tiles.name = "ts_pair";
    tiles.item = 0;
    tiles.tileWidth = tiles.tileHeight = 2;
    tiles.columns = 2;
    tiles.tileCount = 2;
    tiles.frames = {0, 1};
    game.backgrounds = {tiles};

    gamedata::RoomLayerDef back;
    back.name = "Back";
    back.id = 1;
    back.type = 1;
    back.depth = 300;
    back.background.sprite = 0;
    back.background.htiled = back.background.vtiled = true;
    gamedata::RoomLayerDef map;
    map.name = "Tiles";
    map.id = 2;
    map.type = 4;
    map.depth = 200;
    map.x = 4;
    map.y = 6;
    map.tileSet = 0;
    map.tilemapWidth = 2;
    map.tilemapHeight = 1;
    map.cells = {1, 1 | 0x10000000u};
    gamedata::RoomLayerDef assets;
    assets.name = "Assets";
    assets.id = 3;
    assets.type = 3;
    assets.depth = 100;
    gamedata::RoomLayerAssetDef sprite;
    sprite.name = "red_block";
    sprite.index = 1;
    sprite.x = 20;
    sprite.y = 20;
    assets.sprites = {sprite};
    gamedata::RoomTileDef tile;
    tile.background = 1; // a sprite: its first frame's region
    tile.x = 10;
    tile.y = 1;
    tile.sourceLeft = 1;
    tile.width = 1;
    tile.height = 2;
    assets.tiles = {tile};
    game.rooms[0].layers = {assets, map, back};
    LoadGame(game);
    Run_Start();
    const std::vector<uint32_t> p = Step();
    ASSERT_EQ(p.size(), 32u * 32u);
    auto expected = [&](int x, int y) -> uint32_t {
        if (x >= 20 && x < 22 && y >= 20 && y < 22) return kRed;
        if (x == 10 && y >= 1 && y < 3) return kRed;
        if (y >= 6 && y < 8 && x >= 4 && x < 8) {
            const bool top = y == 6;
            const int column = (x - 4) % 2;
            const bool mirrored = x >= 6;
            const bool left = mirrored ? column == 1 : column == 0;
            return top ? (left ? kPairA : kPairB) : (left ? kPairC : kPairD);
        }
        return kGreen;
    };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(At(p, x, y), expected(x, y)) << x << "," << y;
    // A hidden layer draws none of its elements; scrolling the tilemap's layer moves it.
    CLayer* assetLayer = Layer_FindByName(Room_GetCurrent(), "assets");
    ASSERT_NE(assetLayer, nullptr);
    assetLayer->visible = false;
    Layer_FindByName(Room_GetCurrent(), "Tiles")->x = 14;
    const std::vector<uint32_t> hidden = Step();
    ASSERT_EQ(hidden.size(), 32u * 32u);
    EXPECT_EQ(At(hidden, 20, 20), kGreen);
    EXPECT_EQ(At(hidden, 10, 1), kGreen);
    EXPECT_EQ(At(hidden, 4, 6), kGreen);
    EXPECT_EQ(At(hidden, 14, 6), kPairA);
    EXPECT_EQ(At(hidden, 17, 7), kPairC);
}

// A room without layers draws its legacy tiles from the highest depth down, each a part of its
// background at its place.
TEST_F(DrawPassGlTest, ARoomWithoutLayersDrawsItsTilesDeepestFirst) {
    StartGraphics(32, 32, 0);
    gamedata::GameDataContents game = OneObjectGame({}, false, 32, 32);
    game.rooms[0].instances.clear();
    game.rooms[0].colour = 0xFF0000; // blue
    AddPairBackground(game);
    gamedata::RoomTileDef deep;
    deep.background = 0;
    deep.x = 5;
    deep.y = 5;
    deep.sourceLeft = 2;
    deep.width = deep.height = 2;
    deep.depth = 10;
    gamedata::RoomTileDef shallow = deep;
    shallow.id = 1;
    shallow.x = 6;
    shallow.y = 6;
    shallow.sourceLeft = 0;
    shallow.depth = -10;
    // Listed shallow first: the room sorts its tiles by depth before drawing.
    game.rooms[0].tiles = {shallow, deep};
    LoadGame(game);
    Run_Start();
    const std::vector<uint32_t> p = Step();
    ASSERT_EQ(p.size(), 32u * 32u);
    auto expected = [&](int x, int y) -> uint32_t {
        if (x >= 6 && x < 8 && y >= 6 && y < 8) return kYellow;
        if (x >= 5 && x < 7 && y >= 5 && y < 7) {
            const bool left = x == 5;
            return y == 5 ? (left ? kPairA : kPairB) : (left ? kPairC : kPairD);
        }
        return kBlue;
    };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(At(p, x, y), expected(x, y)) << x << "," << y;
}

// A background slot of a room without layers: stretched, its 4 x 2 image is scaled to cover the
// 32 x 32 room (each texel 8 x 16 pixels); not stretched (and not tiled) it covers its own 4 x 2 pixels.
TEST_F(DrawPassGlTest, AStretchedBackgroundSlotCoversTheRoom) {
    StartGraphics(32, 32, 0);
    for (const bool stretch : {true, false}) {
        SCOPED_TRACE(stretch ? "stretched" : "as it is");
        gamedata::GameDataContents game = OneObjectGame({}, false, 32, 32);
        game.rooms[0].instances.clear();
        game.rooms[0].colour = 0xFF0000; // blue
        AddPairBackground(game);
        gamedata::RoomBackgroundDef slot;
        slot.background = 0;
        slot.stretch = stretch;
        game.rooms[0].backgrounds = {slot};
        LoadGame(game);
        Run_Start();
        const RoomBackground& loaded = Room_GetCurrent()->backgrounds[0];
        EXPECT_EQ(loaded.xscale, stretch ? 8.0f : 1.0f);
        EXPECT_EQ(loaded.yscale, stretch ? 16.0f : 1.0f);
        const std::vector<uint32_t> p = Step();
        ASSERT_EQ(p.size(), 32u * 32u);
        const int texelWidth = stretch ? 8 : 1, texelHeight = stretch ? 16 : 1;
        auto expected = [&](int x, int y) -> uint32_t {
            const int column = x / texelWidth, row = y / texelHeight;
            if (column >= 4 || row >= 2) return kBlue;
            if (column < 2) return kYellow;
            return row == 0 ? (column == 2 ? kPairA : kPairB) : (column == 2 ? kPairC : kPairD);
        };
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) ASSERT_EQ(At(p, x, y), expected(x, y)) << x << "," << y;
        EndGame();
    }
}

// The cursor sprite is drawn last, over the GUI, with its origin at the mouse's window position in
// frame pixels whatever the GUI's size; an index that names no sprite draws no cursor.
TEST_F(DrawPassGlTest, TheCursorSpriteIsDrawnLastAtTheMouse) {
    StartGraphics(32, 32, 0);
    gamedata::GameDataContents game = OneObjectGame({64}, true, 32, 32);
    AddRedBlockSprite(game);
    LoadGame(game);
    g_hook = [](CInstance*, int) { // the GUI event covers the GUI in green
        RValue result = RValue_MakeUndefined();
        RValue colour = RValue_MakeReal(0x00FF00);
        F_DrawSetColour(result, nullptr, nullptr, 1, &colour);
        RValue corners[5] = {RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(31), RValue_MakeReal(31),
                             RValue_MakeReal(0)};
        F_DrawRectangle(result, nullptr, nullptr, 5, corners);
    };
    Run_Start();
    const struct {
        int32_t cursor;
        int mouseX, mouseY;
        int32_t guiSize; // -1: the application surface's
        bool drawn;
    } kRows[] = {
        {0, 10, 20, -1, true},
        {0, 20, 20, 8, true}, // a GUI of 8 x 8 drawn 4 times its size: the cursor is not scaled or moved
        {7, 10, 20, -1, false},
        {-1, 10, 20, -1, false},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::to_string(row.cursor) + " at " + std::to_string(row.mouseX) + "," + std::to_string(row.mouseY));
        Game_Status().cursorSprite = row.cursor;
        IO_OnMouseMove(row.mouseX, row.mouseY);
        g_GuiSettings.guiWidth = g_GuiSettings.guiHeight = row.guiSize;
        const std::vector<uint32_t> p = Step();
        ASSERT_EQ(p.size(), 32u * 32u);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool cursor = row.drawn && x >= row.mouseX - 1 && x < row.mouseX + 3 && y >= row.mouseY - 1 &&
                                    y < row.mouseY + 2;
                ASSERT_EQ(At(p, x, y), cursor ? kRed : kGreen) << x << "," << y;
            }
    }
    IO_OnMouseMove(0, 0);
    g_GuiSettings.guiWidth = g_GuiSettings.guiHeight = -1;
}

// A 128 x 128 application surface in a 576 x 512 window with keep-aspect: the picture fills 512 x 512
// from x = 32, with black bars (the window colour) left and right.
TEST_F(DrawPassGlTest, KeepAspectLetterboxesTheApplicationSurface) {
    StartGraphics(576, 512, kGpuFlagKeepAspect);
    gamedata::GameDataContents game = OneObjectGame({}, true, 576, 512);
    game.rooms[0].colour = 0x00FF00; // green
    LoadGame(game);
    g_AppSurfaceSize.width = g_AppSurfaceSize.height = 128;
    Run_Start();
    const std::vector<uint32_t> p = Step();
    ASSERT_EQ(p.size(), 576u * 512u);
    EXPECT_EQ(Surface_GetWidth(Surface_GetApplicationSurface()), 128);
    for (const int y : {0, 255, 511})
        for (int x = 0; x < 576; ++x)
            ASSERT_EQ(At(p, x, y), x >= 32 && x < 544 ? kGreen : kBlack) << x << "," << y;
}

// Two views side by side, each through its own camera: the draw event runs once per view with
// view_current naming it, and each port shows its part of the room.
TEST_F(DrawPassGlTest, EachViewShowsItsPartOfTheRoomInItsPort) {
    StartGraphics(64, 32, 0);
    gamedata::GameDataContents game = OneObjectGame({0}, true, 200, 100);
    game.header.windowWidth = 64;
    game.header.windowHeight = 32;
    game.rooms[0].colour = 0xFF0000; // blue
    game.rooms[0].enableViews = true;
    gamedata::RoomViewDef left, right;
    left.x = 0, left.y = 0, left.width = 32, left.height = 32;
    left.portX = 0, left.portY = 0, left.portWidth = 32, left.portHeight = 32;
    right = left;
    right.x = 100;
    right.portX = 32;
    game.rooms[0].views = {left, right};
    LoadGame(game);
    static std::vector<int32_t> views;
    views.clear();
    g_hook = [](CInstance*, int) {
        views.push_back(Render_FrameState().viewIndex);
        RValue result = RValue_MakeUndefined();
        RValue colour = RValue_MakeReal(0x0000FF); // red
        F_DrawSetColour(result, nullptr, nullptr, 1, &colour);
        RValue corners[5] = {RValue_MakeReal(100), RValue_MakeReal(0), RValue_MakeReal(131), RValue_MakeReal(15),
                             RValue_MakeReal(0)};
        F_DrawRectangle(result, nullptr, nullptr, 5, corners);
    };
    Run_Start();
    const std::vector<uint32_t> p = Step();
    EXPECT_EQ(views, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Render_FrameState().viewIndex, 0); // back to 0 after the frame
    ASSERT_EQ(p.size(), 64u * 32u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(At(p, x, y), x >= 32 && y < 16 ? kRed : kBlue) << x << "," << y;

    // The right view with a surface of its own: it is drawn there, whole, and the stack is balanced.
    const int32_t own = Surface_Create(32, 32);
    ASSERT_GE(own, 0);
    Room_GetCurrent()->views[1].surfaceId = own;
    views.clear();
    Step();
    EXPECT_EQ(views, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Surface_StackDepth(), 0);
    std::unique_ptr<TBitmap> grabbed = Surface_GrabPixels(own, 0, 0, 32, 32);
    ASSERT_NE(grabbed, nullptr);
    for (int y = 0; y < 32; ++y) {
        uint8_t* row = nullptr;
        grabbed->ScanLine(y, &row, nullptr);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < 32; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, row + 4 * x, 4);
            ASSERT_EQ(pixel, y < 16 ? kRed : kBlue) << x << "," << y;
        }
    }
}

// The application surface over frames: a resize asked for takes effect when the next frame starts;
// disabled, the room is drawn straight onto the frame and the surface is freed; enabled again, it is
// made at the size it had when it was disabled.
TEST_F(DrawPassGlTest, TheApplicationSurfaceFollowsResizeDisableAndEnable) {
    StartGraphics(32, 32, 0);
    gamedata::GameDataContents game = OneObjectGame({}, true, 32, 32);
    game.rooms[0].colour = 0x00FF00; // green
    LoadGame(game);
    Run_Start();
    driver.Step();
    const int32_t first = Surface_GetApplicationSurface();
    ASSERT_GE(first, 0);
    EXPECT_EQ(Surface_GetWidth(first), 32);

    Surface_SetPendingApplicationSize(16, 8);
    EXPECT_EQ(Surface_GetWidth(first), 32); // not before the frame starts
    std::vector<uint32_t> p = Step();
    EXPECT_EQ(Surface_GetApplicationSurface(), first);
    EXPECT_EQ(Surface_GetWidth(first), 16);
    EXPECT_EQ(Surface_GetHeight(first), 8);
    ASSERT_EQ(p.size(), 32u * 32u);
    EXPECT_EQ(At(p, 31, 31), kGreen); // the smaller surface still fills the frame, stretched

    // application_surface_enable(false), as the built-in does it: the size is kept.
    g_AppSurfaceSize.savedWidth = g_AppSurfaceSize.width;
    g_AppSurfaceSize.savedHeight = g_AppSurfaceSize.height;
    g_WindowSources.appSurfaceEnabled = false;
    p = Step();
    EXPECT_EQ(Surface_GetApplicationSurface(), kNoApplicationSurface);
    EXPECT_FALSE(Surface_Exists(first));
    ASSERT_EQ(p.size(), 32u * 32u);
    EXPECT_EQ(At(p, 0, 0), kGreen); // the room's clear, straight onto the frame

    g_WindowSources.appSurfaceEnabled = true;
    Step();
    const int32_t again = Surface_GetApplicationSurface();
    ASSERT_GE(again, 0);
    EXPECT_NE(again, first); // ids are not reused
    EXPECT_EQ(Surface_GetWidth(again), 16);
    EXPECT_EQ(Surface_GetHeight(again), 8);
}

// A surface target set in a draw event and never reset: after post-draw the stack is emptied and the
// error is raised without the GUI events; the next frame runs in full.
TEST_F(DrawPassGlTest, AnUnbalancedSurfaceStackIsEmptiedAndReported) {
    StartGraphics(32, 32, 0);
    LoadGame(OneObjectGame({0, 64}, true, 32, 32));
    Run_Start();
    static int32_t surface = -1;
    surface = Surface_Create(8, 8);
    ASSERT_GE(surface, 0);
    driver.Step(); // the application surface is made
    g_hook = [](CInstance*, int subtype) {
        if (subtype == 0) Surface_SetTarget(0, surface);
    };
    g_log.clear();
    const std::string message = ErrorOf([] { Render_DrawFrame(); });
    EXPECT_EQ(message, "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"draw"}));
    g_hook = nullptr;
    g_log.clear();
    Render_DrawFrame();
    EXPECT_EQ(Events(), (std::vector<std::string>{"draw", "gui"}));
    EXPECT_EQ(Surface_StackDepth(), 0);
}

// The keep-aspect placement: taller targets get bars above and below, wider ones left and right.
TEST(KeepAspectRect, FitsAndCentresThePicture) {
    struct Case {
        int32_t sw, sh;
        float width, height;
        BlitRect want;
    };
    const Case cases[] = {
        {128, 128, 576, 512, {32, 0, 512, 512}},
        {320, 240, 1000, 600, {100, 0, 800, 600}},
        {320, 240, 640, 960, {0, 240, 640, 480}},
        {320, 240, 640, 480, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const BlitRect r = Render_KeepAspectRect(c.sw, c.sh, 0, 0, c.width, c.height);
        EXPECT_FLOAT_EQ(r.x, c.want.x) << c.sw << "x" << c.sh << " in " << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.y, c.want.y);
        EXPECT_FLOAT_EQ(r.width, c.want.width);
        EXPECT_FLOAT_EQ(r.height, c.want.height);
    }
}

} // namespace
