// The sprite and map placeholders in the running IDE: each draws its one line at (8, 16) in colour 3
// and nothing else, every time it is shown, reacts to nothing and changes no colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/console/console_names.h"
#include "game/editor/editor_names.h"
#include "game/lang/lang_names.h"
#include "tests/game/shell/ide_fixture.h"
#include "tests/game/shell/tab_pictures.h"

namespace {

using shelltest::IdeGame;
using shelltest::Input;
using shelltest::kMouseLeft;
using shelltest::ShellGame;

// The rest point lies well below the text line at y = 16, so the pointer drawn there never covers
// the pixels the test compares with the text.
constexpr int kRestX = 60, kRestY = 110;

// One case of the test. The tab index picks both the icon to click and the expected active tab,
// and the name becomes the test's suffix, so it must be unique and alphanumeric.
struct Placeholder {
    const char* name;
    int tab;
    int object;
    const char* text;
};

class ShellPlaceholderTabs : public ::testing::TestWithParam<Placeholder> {};

// Appends a whole click to the script and returns the index the press row will have, taken before
// the button goes down. WaitAfterRow turns that index into the wait at which the press has taken
// effect.
int Click(Input& input, int x, int y) {
    input.Move(x, y).Idle(1); // the first frame after a move may not see the new position yet
    const int press = static_cast<int>(input.Rows().size());
    input.ButtonDown(kMouseLeft).ButtonUp(kMouseLeft).Move(kRestX, kRestY).Idle(1);
    return press;
}

std::vector<uint32_t> Colours() {
    std::vector<uint32_t> out;
    for (int i = 0; i < 16; ++i) out.push_back(ShellGame::PaletteColour(i));
    return out;
}

// The whole input is scripted first, with row indices kept as marks. The callback then samples the
// game at the waits of those marks, and the checks run on the samples once the game has ended.
TEST_P(ShellPlaceholderTabs, DrawsItsLineAndNothingElseEachTimeItIsShown) {
    const Placeholder& p = GetParam();
    // Squares are 8 wide at a pitch of 9 from x = 81, and 3 more lands inside one: tab 1 gives 93,
    // tab 2 gives 102.
    const int iconX = 81 + 9 * p.tab + 3;
    Input input;
    input.Move(kRestX, kRestY).Idle(3);
    const int first = Click(input, iconX, 3);
    // Goes back to tab 0 in between, so that the second click really shows the placeholder anew.
    Click(input, 84, 3);
    const int second = Click(input, iconX, 3);
    // The mouse over the text, then a click on it.
    const int overText = static_cast<int>(input.Rows().size());
    input.Move(10, 18).Idle(2).ButtonDown(kMouseLeft).ButtonUp(kMouseLeft);
    const int end = static_cast<int>(input.Rows().size());

    std::vector<uint32_t> coloursBefore, coloursAfter, firstPicture, secondPicture;
    // The two start values differ, so the comparison fails if neither sample is taken.
    double backgroundBefore = -1, backgroundAfter = -2;
    int32_t activeObject = -1, activeAtEnd = -1;
    int methods = 0, tabAtEnd = -1;
    uint32_t textColour = 0, empty = 0;
    bool device = false;
    IdeGame game(input.Rows());
    game.Run([&](IdeGame&, int wait) {
        // One wait before the press takes effect the previous tab is still active, which gives the
        // baseline for the palette and background.
        if (wait == IdeGame::WaitAfterRow(first) - 1) {
            coloursBefore = Colours();
            backgroundBefore = ShellGame::Global(console::v_gBACKGROUND_COLOR).Real();
        }
        if (wait == IdeGame::WaitAfterRow(first)) {
            activeObject = IdeGame::ObjectOf(IdeGame::Active());
            PLObjectBase* tab = ShellGame::First(p.object);
            for (const NameIdRef* method : {&lang::v_Init, &editor::v_Update, &console::v_Draw, &editor::v_Hud})
                methods += tab && ShellGame::Field(tab, *method).Kind() == VALUE_OBJECT ? 1 : 0;
        }
        // Two waits later, because the click's own frame can still show the previous tab's
        // drawing.
        if (wait == IdeGame::WaitAfterRow(first) + 2) {
            firstPicture = ShellGame::Picture();
            device = ShellGame::HasDevice();
            coloursAfter = Colours();
            backgroundAfter = ShellGame::Global(console::v_gBACKGROUND_COLOR).Real();
            textColour = IdeGame::Colour(3);
            empty = IdeGame::Colour(0);
        }
        if (wait == IdeGame::WaitAfterRow(second) + 2) secondPicture = ShellGame::Picture();
        if (wait == IdeGame::WaitAfterRow(end)) {
            tabAtEnd = IdeGame::Tab();
            activeAtEnd = IdeGame::ObjectOf(IdeGame::Active());
        }
        return wait < IdeGame::WaitAfterRow(end);
    });
    EXPECT_EQ(activeObject, p.object);
    EXPECT_EQ(methods, 4) << "Init, Update, Draw and Hud";
    EXPECT_EQ(coloursAfter, coloursBefore) << "the palette is as the previous tab left it";
    EXPECT_EQ(backgroundAfter, backgroundBefore);
    EXPECT_EQ(tabAtEnd, p.tab);
    EXPECT_EQ(activeAtEnd, p.object);
    // Over the text and clicked there: the normal pointer throughout.
    for (int r = overText + 1; r < end; ++r) {
        ASSERT_TRUE(game.PointerByRow().count(r)) << r;
        EXPECT_EQ(game.PointerByRow().at(r), 10) << "row " << r;
    }

    // Skipping only here lets the state and pointer checks above run without a device too.
    if (!device) GTEST_SKIP() << "no GL device: nothing was drawn";
    shelltest::Ink ink;
    shelltest::AddText(ink, 8, 16, 3, p.text);
    ASSERT_EQ(firstPicture.size(), 128u * 128u);
    // Covers rows 8 to 120, between the bars. The callback's row counts from the region's top,
    // hence the 8 added back.
    EXPECT_EQ(shelltest::PictureMismatch(firstPicture, 0, 8, 128, 113,
                                         [&](int x, int dy) {
                                             const int y = dy + 8;
                                             // Pixels around the resting pointer are compared with
                                             // themselves, so its shape doesn't matter.
                                             if (x >= kRestX - 4 && x < kRestX + 12 && y >= kRestY - 6)
                                                 return firstPicture[static_cast<size_t>(y) * 128 + static_cast<size_t>(x)];
                                             return ink.count({x, y}) ? textColour : empty;
                                         }),
              "");
    ASSERT_EQ(secondPicture.size(), firstPicture.size());
    // No pointer exception is needed here: it rests at the same spot in both pictures.
    EXPECT_EQ(shelltest::PictureMismatch(secondPicture, 0, 8, 128, 113,
                                         [&](int x, int dy) {
                                             return firstPicture[static_cast<size_t>(dy + 8) * 128 + static_cast<size_t>(x)];
                                         }),
              "")
        << "shown again, it draws the same";
}

INSTANTIATE_TEST_SUITE_P(Shell, ShellPlaceholderTabs,
                         ::testing::Values(Placeholder{"Sprite", 1, shelltest::kObjEditorSprite, "Sprite editor."},
                                           Placeholder{"Map", 2, shelltest::kObjEditorMap, "Map editor."}),
                         [](const ::testing::TestParamInfo<Placeholder>& info) { return info.param.name; });

} // namespace
