// The IDE obj_ide_hud in the running game: its five tabs, the tab protocol it drives (tab 0 is a fake
// code editor that counts its calls), the bars and icons it draws, and the tab switching by mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/instance_selection.h"
#include "engine/world/instance_commands.h"
#include "game/editor/editor_names.h"
#include "game/shell/shell_names.h"
#include "tests/game/shell/ide_fixture.h"

namespace {

using shelltest::IdeGame;
using shelltest::Input;
using shelltest::kMouseLeft;
using shelltest::ShellGame;

constexpr int kTabObjects[] = {shelltest::kObjEditorCode, shelltest::kObjEditorSprite, shelltest::kObjEditorMap,
                               shelltest::kObjEditorSound, shelltest::kObjEditorMusic};
constexpr int kIconX0 = 81, kIconPitch = 9;
// Where the mouse rests between actions: over the tab's area, on nothing clickable.
constexpr int kRestX = 40, kRestY = 60;

// A left click at (x, y): the row of the press, then the release; the mouse goes back to rest.
// Returns the row of the press.
int Click(Input& input, int x, int y) {
    input.Move(x, y).Idle(1); // the first frame after a move may not see the new position yet
    const int press = static_cast<int>(input.Rows().size());
    input.ButtonDown(kMouseLeft).ButtonUp(kMouseLeft).Move(kRestX, kRestY).Idle(1);
    return press;
}

TEST(ShellIdeHud, StartsWithItsFiveTabsAndDrivesTheCodeEditor) {
    Input input;
    input.Move(kRestX, kRestY).Idle(8);
    IdeGame game(input.Rows());
    int firstWait = 0;
    std::vector<int32_t> editors;
    std::vector<int32_t> objects, counts;
    int tab = -2;
    int32_t active = -2;
    double top = 0, bottom = 0, depth = 0;
    std::vector<char> callsAtStart, calls;
    bool activateIsSet = false;
    game.Run([&](IdeGame& g, int wait) {
        if (!firstWait && IdeGame::Ide()) {
            firstWait = wait;
            editors = IdeGame::Editors();
            for (int32_t id : editors) objects.push_back(IdeGame::ObjectOf(id));
            for (int object : kTabObjects) counts.push_back(ShellGame::Count(object));
            tab = IdeGame::Tab();
            active = IdeGame::Active();
            top = IdeGame::IdeField(editor::v_top).Real();
            bottom = IdeGame::IdeField(editor::v_bottom).Real();
            depth = ShellGame::Builtin(IdeGame::Ide(), "depth").Real();
            activateIsSet = IdeGame::IdeField(shell::v_Activate).Kind() == VALUE_OBJECT;
            callsAtStart = g.CodeTabCalls().order;
        }
        calls = g.CodeTabCalls().order;
        return wait < 8;
    });
    ASSERT_GT(firstWait, 0) << "the IDE room was reached";
    ASSERT_EQ(editors.size(), 5u);
    EXPECT_EQ(objects, (std::vector<int32_t>{2, 1, 3, 9, 8})) << "code, sprite, map, sound, music";
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(tab, 0);
    EXPECT_EQ(active, editors[0]);
    EXPECT_EQ(top, 8);
    EXPECT_EQ(bottom, 7);
    EXPECT_EQ(depth, -100);
    EXPECT_TRUE(activateIsSet);
    // Init once, at creation, before any frame; then per frame Update in the step, Draw in the draw
    // event and Hud in the draw-end event.
    EXPECT_EQ(callsAtStart, std::vector<char>{'I'});
    std::string expected = "I";
    for (int frame = firstWait; frame < 8; ++frame) expected += "UDH";
    EXPECT_EQ(std::string(calls.begin(), calls.end()), expected);
}

TEST(ShellIdeHud, DrawsTheBarsAndIconsOverTheTabsDrawingAndUnderItsHud) {
    Input input;
    input.Move(kRestX, kRestY).Idle(4);
    const int press = Click(input, kIconX0 + 4 * kIconPitch + 3, 3);
    input.Idle(2);
    std::vector<uint32_t> before, clickFrame, after;
    uint32_t bar = 0, draw = 0, hud = 0, active = 0, other = 0;
    bool device = false;
    IdeGame game(input.Rows());
    game.Run([&](IdeGame&, int wait) {
        if (wait == 4) {
            device = ShellGame::HasDevice();
            before = ShellGame::Picture();
            bar = IdeGame::Colour(3);
            draw = IdeGame::Colour(12);
            hud = IdeGame::Colour(14);
            active = IdeGame::Colour(7);
            other = IdeGame::Colour(11);
        }
        if (wait == IdeGame::WaitAfterRow(press)) clickFrame = ShellGame::Picture();
        if (wait == IdeGame::WaitAfterRow(press) + 2) after = ShellGame::Picture();
        return wait < IdeGame::WaitAfterRow(press) + 2;
    });
    if (!device) GTEST_SKIP() << "no GL device: nothing was drawn";
    int artW = 0, artH = 0;
    const std::vector<std::vector<bool>> icons = ShellGame::SpriteArt("icons.txt", &artW, &artH);
    ASSERT_EQ(artW, 8);
    ASSERT_GE(icons.size(), 5u);
    auto isIconInk = [&](int x, int y) {
        for (int i = 0; i < 5; ++i) {
            const int dx = x - (kIconX0 + kIconPitch * i);
            if (y < 8 && dx >= 0 && dx < 8 && icons[i][static_cast<size_t>(y * 8 + dx)]) return i;
        }
        return -1;
    };
    const int pressX = kIconX0 + 4 * kIconPitch + 3;
    auto isPointer = [&](int x, int y) {
        return (x >= kRestX - 4 && x < kRestX + 12 && y >= kRestY - 6 && y < kRestY + 12) ||
               (x >= pressX - 4 && y < 16); // in the click's frame the pointer is on icon 4
    };
    auto isHud = [&](int x, int y) { return (x == 2 || x == 3) && (y == 2 || y == 3 || y == 123 || y == 124); };
    auto check = [&](const std::vector<uint32_t>& picture, int highlighted, bool tabDrawn, const char* what) {
        ASSERT_EQ(picture.size(), 128u * 128u) << what;
        auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * 128 + static_cast<size_t>(x)]; };
        std::string wrong = shelltest::PictureMismatch(picture, 0, 0, 128, 128, [&](int x, int y) -> uint32_t {
            if (isPointer(x, y)) return at(x, y);
            const int icon = isIconInk(x, y);
            if (icon >= 0) return icon == highlighted ? active : other;
            if (tabDrawn && isHud(x, y)) return hud;
            if (y >= 8 && y <= 120) return tabDrawn ? draw : at(x, y);
            return bar;
        });
        EXPECT_EQ(wrong, "") << what;
    };
    check(before, 0, true, "tab 0 active");
    // The click's own frame still highlights the tab that was active when the icons were drawn; from
    // the next frame on the fake editor is no longer active and its drawing is gone.
    check(clickFrame, 0, true, "the click's frame");
    check(after, 4, false, "after the click");
}

// Each press, in order: where, the tab active after it, and whether it called the code editor's Init.
struct Press {
    int x, y;
    int tab;
    bool codeInit;
};

TEST(ShellIdeHud, APressOnAnIconSquareActivatesItsTab) {
    const Press presses[] = {
        {117, 7, 4, false}, {81, 0, 0, true},   // the first and last squares' corners
        {117, 7, 4, false}, {88, 7, 0, true},   // the far corner of square 0
        {89, 3, 0, false},                      // the column between two squares
        {80, 3, 0, false},                      // left of the strip
        {81, 8, 0, false},  {88, 8, 0, false},  // one row below the strip
        {117, 8, 0, false}, {124, 8, 0, false}, //
        {90, 0, 1, false},  {98, 3, 1, false},  // square 1; the gap after it
        {99, 4, 2, false},  {108, 7, 3, false}, //
        {124, 7, 4, false}, {125, 0, 4, false}, // square 4 ends at x = 124
        {84, 4, 0, true},   {84, 4, 0, true},   // the active tab's icon: Init again
    };
    Input input;
    input.Move(kRestX, kRestY).Idle(3);
    std::vector<int> rows;
    for (const Press& p : presses) rows.push_back(Click(input, p.x, p.y));
    input.Idle(2);
    std::vector<int> tabAt(1000, -2);
    std::vector<int32_t> activeAt(1000, -2);
    std::vector<int> initsAt(1000, -1);
    std::vector<int32_t> editors;
    IdeGame game(input.Rows());
    game.Run([&](IdeGame& g, int wait) {
        if (editors.empty()) editors = IdeGame::Editors();
        tabAt[wait] = IdeGame::Tab();
        activeAt[wait] = IdeGame::Active();
        initsAt[wait] = g.CodeTabCalls().Count('I');
        return wait < IdeGame::WaitAfterRow(rows.back()) + 2;
    });
    ASSERT_EQ(editors.size(), 5u);
    for (size_t k = 0; k < std::size(presses); ++k) {
        const Press& p = presses[k];
        const int seen = IdeGame::WaitAfterRow(rows[k]);
        SCOPED_TRACE("press " + std::to_string(k) + " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
        EXPECT_EQ(tabAt[seen], p.tab);
        EXPECT_EQ(activeAt[seen], editors[static_cast<size_t>(p.tab)]);
        EXPECT_EQ(initsAt[seen] - initsAt[seen - 1], p.codeInit ? 1 : 0);
        // The release and the frames after it change nothing.
        EXPECT_EQ(tabAt[seen + 2], p.tab);
        EXPECT_EQ(initsAt[seen + 2], initsAt[seen]);
    }
}

TEST(ShellIdeHud, OnlyTheFrameInWhichTheButtonGoesDownCounts) {
    Input input;
    input.Move(kRestX, kRestY).Idle(3);
    // Down away from the icons, then dragged over them.
    const int drag = static_cast<int>(input.Rows().size());
    input.ButtonDown(kMouseLeft).Move(90, 3).Idle(2).Move(117, 3).Idle(2).Move(81, 3).Idle(2).ButtonUp(kMouseLeft);
    // Down on icon 4, then held over icon 0 and let go there.
    input.Move(117, 3).Idle(1);
    const int press = static_cast<int>(input.Rows().size());
    input.ButtonDown(kMouseLeft).Move(81, 3).Idle(3).ButtonUp(kMouseLeft).Idle(2);
    const int end = static_cast<int>(input.Rows().size());
    std::vector<int> tabs(1000, -2), inits(1000, -1);
    IdeGame game(input.Rows());
    game.Run([&](IdeGame& g, int wait) {
        tabs[wait] = IdeGame::Tab();
        inits[wait] = g.CodeTabCalls().Count('I');
        return wait < IdeGame::WaitAfterRow(end);
    });
    for (int w = IdeGame::WaitAfterRow(drag); w < IdeGame::WaitAfterRow(press); ++w) {
        EXPECT_EQ(tabs[w], 0) << "wait " << w;
        EXPECT_EQ(inits[w], 1) << "wait " << w;
    }
    for (int w = IdeGame::WaitAfterRow(press); w < IdeGame::WaitAfterRow(end); ++w) {
        EXPECT_EQ(tabs[w], 4) << "wait " << w;
        EXPECT_EQ(inits[w], 1) << "wait " << w;
    }
}

TEST(ShellIdeHud, OverAnIconSquareThePointerIsTheClickableOneInEveryFrame) {
    struct Spot {
        int x, y;
        bool clickable;
    };
    const Spot spots[] = {
        {81, 0, true},   {88, 7, true},   {89, 3, false}, {124, 7, true}, {125, 7, false},
        {100, 8, false}, {60, 3, false},  {5, 124, false}, {108, 0, true},
    };
    Input input;
    input.Move(kRestX, kRestY).Idle(3);
    std::vector<int> rows;
    for (const Spot& s : spots) {
        rows.push_back(static_cast<int>(input.Rows().size()));
        input.Move(s.x, s.y).Idle(3);
    }
    // Pressed and held over icon 2: still the clickable pointer in each frame.
    input.Move(99, 2).Idle(1);
    const int held = static_cast<int>(input.Rows().size());
    input.ButtonDown(kMouseLeft).Idle(2).ButtonUp(kMouseLeft);
    IdeGame game(input.Rows());
    game.Run([&](IdeGame&, int wait) { return wait < static_cast<int>(input.Rows().size()) + 1; });
    const std::map<int, double>& pointer = game.PointerByRow();
    // From the second row at each spot (the first frame after a move may not see it yet).
    for (size_t k = 0; k < std::size(spots); ++k)
        for (int r = rows[k] + 1; r < rows[k] + 3; ++r) {
            ASSERT_TRUE(pointer.count(r)) << "row " << r;
            EXPECT_EQ(pointer.at(r), spots[k].clickable ? 9 : 10)
                << "(" << spots[k].x << ", " << spots[k].y << ") row " << r;
        }
    for (int r = held; r < held + 4; ++r) {
        ASSERT_TRUE(pointer.count(r)) << "row " << r;
        EXPECT_EQ(pointer.at(r), 9) << "row " << r;
    }
}

TEST(ShellIdeHud, ATabWhoseInstanceIsGoneGetsNoCalls) {
    Input input;
    input.Move(kRestX, kRestY).Idle(3);
    const int toSound = Click(input, 108, 3);
    const int toCode = Click(input, 81, 3);
    input.Idle(3);
    const int destroyAt = static_cast<int>(input.Rows().size());
    input.Idle(3);
    const int again = Click(input, 81, 3);
    input.Idle(3);
    const int end = static_cast<int>(input.Rows().size());
    std::vector<int32_t> editors;
    std::vector<int> tabs(1000, -2), calls(1000, -1);
    std::vector<int32_t> actives(1000, -2);
    std::vector<uint32_t> emptyPicture;
    uint32_t background = 0;
    bool device = false;
    IdeGame game(input.Rows());
    game.Run([&](IdeGame& g, int wait) {
        if (editors.empty()) {
            editors = IdeGame::Editors();
            // The sound browser is gone before its icon is pressed.
            if (editors.size() == 5) Command_InstanceDestroy(CInstance_Find(editors[3]));
        }
        // The active code editor goes too.
        if (wait == IdeGame::WaitAfterRow(destroyAt) && editors.size() == 5)
            Command_InstanceDestroy(CInstance_Find(editors[0]));
        if (wait == IdeGame::WaitAfterRow(toSound) + 2) {
            emptyPicture = ShellGame::Picture();
            background = IdeGame::Colour(0);
            device = ShellGame::HasDevice();
        }
        tabs[wait] = IdeGame::Tab();
        actives[wait] = IdeGame::Active();
        calls[wait] = static_cast<int>(g.CodeTabCalls().order.size());
        return wait < IdeGame::WaitAfterRow(end);
    });
    ASSERT_EQ(editors.size(), 5u);
    // Pressing the sound icon: no instance, so no tab is active and the frames call no tab.
    const int sound = IdeGame::WaitAfterRow(toSound);
    EXPECT_EQ(tabs[sound], 3);
    EXPECT_EQ(actives[sound], -1);
    EXPECT_EQ(calls[sound + 2], calls[sound]);
    if (device) {
        ASSERT_EQ(emptyPicture.size(), 128u * 128u);
        EXPECT_EQ(shelltest::PictureMismatch(emptyPicture, 0, 8, 128, 113, [&](int x, int y) {
                      const bool pointer = x >= kRestX - 4 && x < kRestX + 12 && y + 8 >= kRestY - 6 && y + 8 < kRestY + 12;
                      return pointer ? emptyPicture[static_cast<size_t>(y + 8) * 128 + static_cast<size_t>(x)]
                                     : background;
                  }),
                  "")
            << "between the bars nothing is drawn";
    }
    // Back on the code editor: Init, then calls every frame.
    const int code = IdeGame::WaitAfterRow(toCode);
    EXPECT_EQ(tabs[code], 0);
    EXPECT_EQ(actives[code], editors[0]);
    EXPECT_GT(calls[code + 2], calls[code]);
    // The active editor destroyed: it gets no more calls; pressing its icon finds no instance.
    const int gone = IdeGame::WaitAfterRow(destroyAt);
    EXPECT_EQ(calls[gone + 3], calls[gone + 1]);
    const int pressedAgain = IdeGame::WaitAfterRow(again);
    EXPECT_EQ(tabs[pressedAgain], 0);
    EXPECT_EQ(actives[pressedAgain], -1);
    EXPECT_EQ(calls[IdeGame::WaitAfterRow(end) - 1], calls[gone + 1]);
}

TEST(ShellIdeHud, ASecondIdeLeavesTheFirstAndItsFiveTabsTheOnlyOnes) {
    Input input;
    input.Move(kRestX, kRestY).Idle(3);
    const int later = static_cast<int>(input.Rows().size());
    input.Idle(2);
    const int press = Click(input, 117, 3);
    input.Idle(1);
    PLObjectBase* first = nullptr;
    std::vector<int32_t> editorsBefore, editorsAfter;
    int ides = -1, inits = -1, alive = 0;
    std::vector<int> tabCounts;
    int tabAfterPress = -2;
    int32_t activeAfterPress = -2;
    IdeGame game(input.Rows());
    game.Run([&](IdeGame& g, int wait) {
        if (!first && IdeGame::Ide()) {
            first = IdeGame::Ide();
            editorsBefore = IdeGame::Editors();
            ShellGame::Create(shelltest::kObjIdeHud);
        }
        if (wait == IdeGame::WaitAfterRow(later)) {
            ides = ShellGame::Count(shelltest::kObjIdeHud);
            editorsAfter = IdeGame::Editors();
            inits = g.CodeTabCalls().Count('I');
            for (int object : kTabObjects) tabCounts.push_back(ShellGame::Count(object));
            for (int32_t id : editorsAfter) alive += IdeGame::ObjectOf(id) != -1 ? 1 : 0;
            EXPECT_EQ(IdeGame::Ide(), first);
        }
        if (wait == IdeGame::WaitAfterRow(press)) {
            tabAfterPress = IdeGame::Tab();
            activeAfterPress = IdeGame::Active();
        }
        return wait < IdeGame::WaitAfterRow(press) + 1;
    });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ides, 1);
    EXPECT_EQ(tabCounts, (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(editorsAfter, editorsBefore);
    EXPECT_EQ(alive, 5);
    EXPECT_EQ(inits, 1) << "the second IDE's code editor was gone before its Activate";
    EXPECT_EQ(tabAfterPress, 4);
    ASSERT_EQ(editorsBefore.size(), 5u);
    EXPECT_EQ(activeAfterPress, editorsBefore[4]);
}

} // namespace
