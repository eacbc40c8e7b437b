// The IDE room run headless for the tests of the IDE and its tabs (on the shell's game fixture,
// tests/game/shell/shell_game.h), with two stand-ins in the compiled game's script table for the
// length of a run:
//
//   - the code editor (tab 0) is a fake tab: its create event makes a single instance with the four
//     tab methods, which count their calls; its Draw covers the whole screen in palette colour 12 and
//     its Hud draws 2 x 2 squares of colour 14 at (2, 2) and (2, 123), on the bars;
//   - the controller's draw-end event first notes the pointer sprite `mouse` that the frame's earlier
//     draw-end events left for it, then runs as it is, and `mouse` is 10 again afterwards.
//
// The game reads the mouse position of device 0 straight from the row its frame reads, in screen
// pixels (in place of the window's position mapped through the views), so that every frame sees its
// row's position exactly.
//
// The run goes to the IDE room when it is not there at the first wait, and removes the fade-out's
// cover as soon as it appears, so that pictures show the IDE from the first frame on. Input row r is
// read by the frame that runs after wait r + 1, so the state it leads to is seen at wait r + 2.
//
// Main thread only; one run at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/core/code/script_helpers.h"
#include "tests/game/shell/shell_game.h"

namespace shelltest {

inline constexpr int kIdeRoom = 2;

// The calls the fake code editor received, in order ('I' Init, 'U' Update, 'D' Draw, 'H' Hud).
struct FakeTabCalls {
    std::vector<char> order;
    int Count(char call) const;
};

class IdeGame {
public:
    using Hook = std::function<bool(IdeGame& ide, int wait)>;

    explicit IdeGame(std::vector<InputRow> rows = {});
    ~IdeGame();
    IdeGame(const IdeGame&) = delete;
    IdeGame& operator=(const IdeGame&) = delete;

    int Run(const Hook& hook, int maxWaits = 600);

    // The wait at which the state after input row r is seen.
    static int WaitAfterRow(int row) { return row + 2; }

    const FakeTabCalls& CodeTabCalls() const;
    // The pointer sprite the controller found at its draw-end in the frame that read input row r
    // (absent when the controller did not draw in that frame).
    const std::map<int, double>& PointerByRow() const;

    // ---- Looking at the IDE, between frames ----
    static PLObjectBase* Ide();
    static ScriptValue IdeField(const NameIdRef& var);
    // `editor` of the IDE as instance ids.
    static std::vector<int32_t> Editors();
    // `tab`, or -1 when it is no number; `active` as an instance id, or -1 when undefined.
    static int Tab();
    static int32_t Active();
    // The object of an instance id, -1 when none.
    static int32_t ObjectOf(int32_t id);

    // The picture's pixels (0xAABBGGRR words, row by row) and the word the screen shows for a
    // palette index now.
    static uint32_t Colour(int paletteIndex);

    ShellGame& Game() { return m_game; }

private:
    std::vector<InputRow> m_rows;
    ShellGame m_game;
};

// Every pixel of a w x h block at (x, y) of the picture that differs from `expected`(dx, dy): text for
// a failure message, empty when none differs.
std::string PictureMismatch(const std::vector<uint32_t>& picture, int x, int y, int w, int h,
                            const std::function<uint32_t(int dx, int dy)>& expected);

} // namespace shelltest
