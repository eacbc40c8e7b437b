// The sound and music browsers in the running IDE: their lists as drawn, the hover over an entry's
// icon, the sound browser playing once per press and the music browser playing while the button is
// held and stopping every voice once it is up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_voices.h"
#include "game/console/console_names.h"
#include "tests/game/shell/ide_fixture.h"
#include "tests/game/shell/tab_pictures.h"

namespace {

using shelltest::IdeGame;
using shelltest::Input;
using shelltest::kMouseLeft;
using shelltest::ShellGame;

// Where the pointer waits while pictures are compared: below the last entry's row, which ends at y
// 95 in the sound browser (32 + 8 * 7 + 7), so the area masked around it hides no entry.
constexpr int kRestX = 100, kRestY = 104;

// What a test needs to know about one browser. `entries` and `assets` run in parallel: entry i
// plays sound asset assets[i], which differs from its number i. `firstY` is the top of entry 0's
// row, and each further entry is 8 pixels lower.
struct Browser {
    const char* name;
    int tab;
    std::vector<std::string> header;
    std::vector<std::string> entries;
    std::vector<int> assets;
    int firstY;
};

const Browser kSound{"Sound", 3, {"Available sounds.", "Use with \"sound(index)\"."},
                     {"Beeb", "Explosion", "Rise", "Hurt", "Power", "Coin", "Ping", "Dom"},
                     {6, 11, 3, 12, 7, 9, 2, 13}, 32};
const Browser kMusic{"Music", 4, {"Available music.", "Use with \"music(index)\".", "Tracks loop. Empty stops."},
                     {"Empty", "Hope", "Circus", "Rag", "Seek"}, {0, 4, 5, 8, 1}, 40};

// Opens the browser's tab; the mouse goes back to rest.
void Open(Input& input, const Browser& b) {
    // The pointer settles on the tab for a frame before the press. The tab's x follows from its
    // index: 81 + 9 * 3 + 3 = 111 for sound, 120 for music.
    input.Move(kRestX, kRestY).Idle(3).Move(81 + 9 * b.tab + 3, 3).Idle(1).ButtonDown(kMouseLeft).ButtonUp(kMouseLeft);
    input.Move(kRestX, kRestY).Idle(2);
}

// The voices of a sound that play and are not on their way out.
std::vector<int32_t> Sounding(int sound) {
    std::vector<int32_t> out;
    for (int32_t id : ShellGame::VoicesOf(sound)) {
        const CSoundVoice* v = Audio_FindVoice(id);
        // A voice that has begun to stop may still be found under its id, so both stop fields are
        // checked. A stop thus counts from the frame it begins, not from when the voice is gone.
        if (v && v->stopCountdown == 0 && !v->stopIssued) out.push_back(id);
    }
    return out;
}

class ShellBrowsers : public ::testing::TestWithParam<Browser> {};

TEST_P(ShellBrowsers, ListsEveryEntryWithItsNumberAndIconAndChangesNoColour) {
    const Browser& b = GetParam();
    Input input;
    input.Move(kRestX, kRestY).Idle(3);
    // The row count before a call is the index of the first row that call appends. The tests note
    // such indices while scripting the input and turn them into waits with WaitAfterRow.
    const int before = static_cast<int>(input.Rows().size());
    Open(input, b);
    const int end = static_cast<int>(input.Rows().size());
    std::vector<uint32_t> coloursBefore, coloursAfter, picture;
    bool device = false;
    uint32_t palette[16] = {};
    IdeGame game(input.Rows());
    game.Run([&](IdeGame&, int wait) {
        if (wait == IdeGame::WaitAfterRow(before)) {
            for (int i = 0; i < 16; ++i) coloursBefore.push_back(ShellGame::PaletteColour(i));
        }
        if (wait == IdeGame::WaitAfterRow(end - 1)) {
            for (int i = 0; i < 16; ++i) coloursAfter.push_back(ShellGame::PaletteColour(i));
            for (int i = 0; i < 16; ++i) palette[i] = IdeGame::Colour(i);
            picture = ShellGame::Picture();
            device = ShellGame::HasDevice();
        }
        return wait < IdeGame::WaitAfterRow(end - 1);
    });
    // The palette can be compared without a GL device, so this comes before the skip; the drawn
    // picture can't.
    EXPECT_EQ(coloursAfter, coloursBefore);
    if (!device) GTEST_SKIP() << "no GL device: nothing was drawn";
    shelltest::Ink ink;
    int y = 16;
    for (size_t k = 0; k < b.header.size(); ++k, y += 8) shelltest::AddText(ink, 8, y, k == 0 ? 3 : 5, b.header[k]);
    for (size_t i = 0; i < b.entries.size(); ++i, y += 8) {
        // Ties the table's firstY to the header drawn above it: lines start at y 16 and take 8
        // pixels each, so two lines give 32 and three give 40.
        ASSERT_EQ(y, b.firstY + 8 * static_cast<int>(i));
        shelltest::AddIcon(ink, 8, y, 3, 11);
        // The number shown is the entry's index, the one sound(index) or music(index) takes, and
        // not its asset: "0 - Beeb" plays asset 6.
        shelltest::AddText(ink, 20, y + 2, 3, std::to_string(i) + " - " + b.entries[i]);
    }
    ASSERT_EQ(picture.size(), 128u * 128u);
    EXPECT_EQ(shelltest::PictureMismatch(picture, 0, 8, 128, 113,
                                         [&](int x, int dy) {
                                             // The callback's row counts from the top of the
                                             // compared area, which is 8, while the ink and the
                                             // picture use screen rows.
                                             const int yy = dy + 8;
                                             // Under the pointer the expected pixel is the
                                             // picture's own, so it matches whatever is drawn
                                             // there.
                                             if (x >= kRestX - 4 && yy >= kRestY - 6 && yy < kRestY + 12)
                                                 return picture[static_cast<size_t>(yy) * 128 + static_cast<size_t>(x)];
                                             const auto it = ink.find({x, yy});
                                             // A pixel without ink must have colour 0, so anything
                                             // drawn beyond the header and entries is a mismatch
                                             // too.
                                             return palette[it == ink.end() ? 0 : it->second];
                                         }),
              "");
}

TEST_P(ShellBrowsers, OnlyTheIconSquareOfAnEntryIsHovered) {
    const Browser& b = GetParam();
    const int last = static_cast<int>(b.entries.size()) - 1;
    struct Spot {
        int x, y;
        int entry; // -1: none
    };
    const int y0 = b.firstY;
    // Both sides of each edge of the 8 by 8 icon square. With y0 = 32, (15, 39) is the last pixel
    // of entry 0, (16, 32) is just right of it and (8, 40) is already entry 1; for the sound
    // browser's eight entries (8, 95) is the last row and (8, 96) is below the list.
    const std::vector<Spot> spots = {
        {8, y0, 0},  {15, y0 + 7, 0}, {16, y0, -1},          {7, y0, -1},
        {8, y0 + 8, 1}, {20, y0 + 2, -1}, {8, y0 - 1, -1},   {8, y0 + 8 * last + 7, last},
        {8, y0 + 8 * last + 8, -1},
    };
    Input input;
    Open(input, b);
    std::vector<int> rows;
    for (const Spot& s : spots) {
        rows.push_back(static_cast<int>(input.Rows().size()));
        input.Move(s.x, s.y).Idle(3);
    }
    std::vector<std::vector<uint32_t>> pictures(spots.size());
    uint32_t hover = 0, plain = 0;
    bool device = false;
    IdeGame game(input.Rows());
    game.Run([&](IdeGame&, int wait) {
        // Taken two rows after the move, so the hover has had time to show in the drawn picture.
        for (size_t k = 0; k < spots.size(); ++k)
            if (wait == IdeGame::WaitAfterRow(rows[k] + 2)) pictures[k] = ShellGame::Picture();
        hover = IdeGame::Colour(7);
        plain = IdeGame::Colour(11);
        device = device || ShellGame::HasDevice();
        return wait < IdeGame::WaitAfterRow(rows.back() + 2);
    });
    for (size_t k = 0; k < spots.size(); ++k) {
        const Spot& s = spots[k];
        SCOPED_TRACE("(" + std::to_string(s.x) + ", " + std::to_string(s.y) + ")");
        // The pointer's shape tells the hover without a picture, so this part runs without a GL
        // device as well.
        for (int r = rows[k] + 1; r < rows[k] + 3; ++r) {
            ASSERT_TRUE(game.PointerByRow().count(r)) << r;
            EXPECT_EQ(game.PointerByRow().at(r), s.entry >= 0 ? 9 : 10) << "row " << r;
        }
        if (!device) continue;
        // Each icon's ink left of the pointer: colour 7 for the hovered entry only.
        for (int i = 0; i <= last; ++i) {
            // Just the positions of this ink are used; its colour 0 is a filler, as the expected
            // colour depends on the hover.
            shelltest::Ink ink;
            shelltest::AddIcon(ink, 8, y0 + 8 * i, 3, 0);
            for (const auto& [at, unused] : ink) {
                // The pointer covers part of the icons near it. At (15, y0 + 7) columns 8 to 11 of
                // entry 0 stay comparable; at (8, y0) its whole icon is masked, and the pointer's
                // shape checked above has to show the hover.
                if (at.first >= s.x - 3 && at.second >= s.y - 5 && at.second < s.y + 12) continue; // the pointer
                ASSERT_EQ(pictures[k].size(), 128u * 128u);
                EXPECT_EQ(pictures[k][static_cast<size_t>(at.second) * 128 + static_cast<size_t>(at.first)],
                          i == s.entry ? hover : plain)
                    << "entry " << i << " pixel (" << at.first << ", " << at.second << ")";
            }
        }
    }
}

// The browser's name becomes the end of the test's name, so it must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Shell, ShellBrowsers, ::testing::Values(kSound, kMusic),
                         [](const ::testing::TestParamInfo<Browser>& info) { return info.param.name; });

TEST(ShellSoundBrowser, PlaysOneVoicePerPressAndStopsNothing) {
    const int explosion = kSound.assets[1], rise = kSound.assets[2];
    Input input;
    Open(input, kSound);
    input.Move(8, kSound.firstY + 8).Idle(1);
    const int press = static_cast<int>(input.Rows().size());
    // Held three frames, then dragged onto the next entry.
    input.ButtonDown(kMouseLeft).Idle(2).Move(8, kSound.firstY + 16).Idle(2).ButtonUp(kMouseLeft);
    // Pressed again: a second voice beside the first.
    input.Move(8, kSound.firstY + 8).Idle(1);
    const int again = static_cast<int>(input.Rows().size());
    input.ButtonDown(kMouseLeft).ButtonUp(kMouseLeft);
    // A press on the entry's text plays nothing.
    input.Move(24, kSound.firstY + 10).Idle(1);
    const int onText = static_cast<int>(input.Rows().size());
    input.ButtonDown(kMouseLeft).ButtonUp(kMouseLeft).Idle(1);
    const int end = static_cast<int>(input.Rows().size());
    // Indexed by wait number: a script lengthened past 1000 waits needs larger vectors here.
    std::vector<size_t> explosions(1000), rises(1000);
    std::vector<int32_t> next(1000);
    float gain = 0;
    bool loop = true;
    IdeGame game(input.Rows());
    game.Run([&](IdeGame&, int wait) {
        explosions[wait] = Sounding(explosion).size();
        // Counts voices on their way out as well, unlike Sounding, so a voice started by the drag
        // shows even if it was stopped at once.
        rises[wait] = ShellGame::VoicesOf(rise).size();
        // The next id goes up by one for each voice started, which also reveals a voice too short
        // to be seen sounding at a wait.
        next[wait] = ShellGame::NextVoiceId();
        // If no voice started, `gain` and `loop` keep their initial values, which are the opposite
        // of what is expected below, and the checks fail instead of front() reading an empty list.
        if (wait == IdeGame::WaitAfterRow(press) && !Sounding(explosion).empty()) {
            const CSoundVoice* v = Audio_FindVoice(Sounding(explosion).front());
            gain = v->gain;
            loop = v->loop;
        }
        return wait < IdeGame::WaitAfterRow(end);
    });
    const int pressed = IdeGame::WaitAfterRow(press);
    EXPECT_EQ(explosions[pressed], 1u);
    EXPECT_EQ(next[pressed], next[pressed - 1] + 1) << "one voice started";
    EXPECT_FLOAT_EQ(gain, 0.8f);
    EXPECT_FALSE(loop);
    // Covers the hold, the drag to the next entry, the release and the move back, up to the frame
    // before the second press.
    for (int w = pressed + 1; w < IdeGame::WaitAfterRow(again); ++w) {
        EXPECT_EQ(next[w], next[pressed]) << "nothing more while held, wait " << w;
        EXPECT_EQ(rises[w], 0u) << "wait " << w;
        EXPECT_EQ(explosions[w], 1u) << "the release stops nothing, wait " << w;
    }
    const int second = IdeGame::WaitAfterRow(again);
    EXPECT_EQ(explosions[second], 2u) << "two overlapping voices";
    EXPECT_EQ(next[IdeGame::WaitAfterRow(onText)], next[second]);
    EXPECT_EQ(next[IdeGame::WaitAfterRow(end)], next[second]);
}

TEST(ShellMusicBrowser, PlaysATrackWhileTheButtonIsHeldAndStopsEveryVoiceWhenItIsUp) {
    const int hope = kMusic.assets[1], empty = kMusic.assets[0];
    // An asset that no music entry plays, so its voice can't be mistaken for a track's.
    constexpr int kOtherSound = 6;
    Input input;
    Open(input, kMusic);
    input.Move(8, kMusic.firstY + 8).Idle(1);
    const int press = static_cast<int>(input.Rows().size());
    input.ButtonDown(kMouseLeft).Idle(3);
    const int release = static_cast<int>(input.Rows().size());
    input.ButtonUp(kMouseLeft).Idle(2);
    input.Move(8, kMusic.firstY).Idle(1);
    const int pressEmpty = static_cast<int>(input.Rows().size());
    input.ButtonDown(kMouseLeft);
    const int releaseEmpty = static_cast<int>(input.Rows().size());
    input.ButtonUp(kMouseLeft).Idle(2);
    // A sound started from elsewhere while the button is up.
    const int other = static_cast<int>(input.Rows().size());
    input.Idle(3);
    const int end = static_cast<int>(input.Rows().size());
    std::vector<size_t> hopes(1000), empties(1000), others(1000);
    std::vector<int32_t> next(1000);
    float gain = 0;
    bool loop = false;
    int32_t otherVoice = -1;
    IdeGame game(input.Rows());
    game.Run([&](IdeGame&, int wait) {
        hopes[wait] = Sounding(hope).size();
        empties[wait] = Sounding(empty).size();
        others[wait] = Sounding(kOtherSound).size();
        next[wait] = ShellGame::NextVoiceId();
        if (wait == IdeGame::WaitAfterRow(press) && !Sounding(hope).empty()) {
            const CSoundVoice* v = Audio_FindVoice(Sounding(hope).front());
            gain = v->gain;
            loop = v->loop;
        }
        // Started between two frames, after this wait's counts were taken, so the count is taken
        // again to show the voice sounding before the browser's next frame runs.
        if (wait == IdeGame::WaitAfterRow(other) - 1) {
            otherVoice = Audio_PlaySimple(kOtherSound, 1, 0);
            others[wait] = Sounding(kOtherSound).size();
        }
        return wait < IdeGame::WaitAfterRow(end);
    });
    const int pressed = IdeGame::WaitAfterRow(press);
    EXPECT_EQ(hopes[pressed], 1u);
    EXPECT_FLOAT_EQ(gain, 0.6f);
    EXPECT_TRUE(loop);
    // Ends before the release row, whose frame already stops the track. The unchanged id shows
    // that the held track goes on as one looping voice and isn't started anew each frame.
    for (int w = pressed; w < IdeGame::WaitAfterRow(release); ++w) {
        EXPECT_EQ(hopes[w], 1u) << "plays while held, wait " << w;
        EXPECT_EQ(next[w], next[pressed]) << "one voice per press, wait " << w;
    }
    EXPECT_EQ(hopes[IdeGame::WaitAfterRow(release)], 0u) << "stopped in the frame the button is up";
    EXPECT_EQ(empties[IdeGame::WaitAfterRow(pressEmpty)], 1u) << "\"Empty\" plays asset 0 like any track";
    EXPECT_EQ(empties[IdeGame::WaitAfterRow(releaseEmpty)], 0u);
    // Without this, a sound that failed to start would look just like one the browser had stopped.
    ASSERT_GE(otherVoice, 0);
    EXPECT_EQ(others[IdeGame::WaitAfterRow(other) - 1], 1u);
    EXPECT_EQ(others[IdeGame::WaitAfterRow(other)], 0u) << "any voice stops in the browser's next frame";
}

} // namespace
