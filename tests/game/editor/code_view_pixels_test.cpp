// The code editor drawn on llvmpipe: one frame of the editor over the default program (its Draw in the
// IDE's draw event, its Hud in the draw-end event), read back from the screen's 128 x 128 picture as
// palette indices and compared pixel for pixel with a reviewed golden picture.
//
// The golden picture is tests/game/editor/golden/editor_default_program.png: an 8-bit palette PNG whose
// pixel values are the picture's palette indices and whose palette holds the editor's 16 colours, so
// that it shows the frame as the player sees it. To write it afresh (after a reviewed change of what
// the editor draws), run the test with EDITOR_GOLDEN_WRITE=1 in the environment, look at the picture,
// and commit it:
//
//     EDITOR_GOLDEN_WRITE=1 build/release/tests/test_game_editor --gtest_filter='*GoldenPicture*'
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/console/palette.h"
#include "tests/game/editor/editor_session.h"
#include "tests/support/golden_picture.h"

namespace {

using editortest::EditorDrawTest;

constexpr int kSide = 128;
constexpr int kEditorColours = 32; // the editor's palette set in the master palette

std::string GoldenPath() { return DOREVU_TESTS_DIR "/game/editor/golden/editor_default_program.png"; }

using EditorViewPixels = EditorDrawTest;

TEST_F(EditorViewPixels, TheDefaultProgramMatchesItsGoldenPicture) {
    if (IsSkipped()) return;
    ASSERT_TRUE(Frame());
    const std::vector<int> picture = ScreenIndices();
    ASSERT_EQ(picture.size(), static_cast<size_t>(kSide * kSide));

    std::vector<uint32_t> colours;
    for (int i = 0; i < 16; ++i) colours.push_back(console::MasterPalette()[kEditorColours + i]);
    golden::ExpectMatchesGolden(picture, kSide, kSide, colours, GoldenPath(), "EDITOR_GOLDEN_WRITE");
}

} // namespace
