// A line of 480,000 tokens in the code editor of the running game, driven by input playback: the line
// is pasted onto a row in view and the game runs 600 frames with it, then Ctrl+S, Escape to the console
// and Escape back.
//
// What a frame costs is bounded by what it draws, counted rather than timed: every text the frame draws
// (each draw_text_color call and the characters it is given) is recorded, and a frame with the long
// line in view draws no more than a frame of the default program plus one row's worth of the screen's
// 32 columns. Drawing every token of the row (480,000 calls a frame) or a long word whole would pass
// that bound by far. Keys act in the frame that reads them: Ctrl+S puts the whole program on the
// clipboard in its own frame, and each Escape changes the room in the frame after its release, so the
// console is left for the editor within a frame or two.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "engine/platform/clipboard.h"
#include "engine/storage/json.h"
#include "engine/world/room.h"
#include "game/editor/editor_names.h"
#include "tests/game/shell/program_shell_game.h"
#include "tests/game/shell/shell_game.h"
#include "tests/support/sanitizer.h"

namespace {

using shelltest::Input;
using shelltest::ShellGame;

constexpr int kKeyS = 83, kKeyV = 86;
constexpr int kFramesWithTheLine = 600;
constexpr int kIdeRoom = 2, kConsoleRoom = 0;

// The process's resident memory in bytes.
int64_t ResidentBytes() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
    std::fclose(f);
    return read ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : 0;
}

// What one frame drew as text: draw_text_color calls and the characters given to them.
struct FrameText {
    size_t calls = 0, characters = 0;
};

FrameText TakeFrameText() {
    FrameText f;
    for (const shellrun::DrawCall& call : shellrun::g_drawCalls) {
        if (call.builtin != "draw_text_color") continue;
        ++f.calls;
        f.characters += call.text.size();
    }
    shellrun::g_drawCalls.clear();
    return f;
}

// Line `line` of page `page` of the program in the clipboard's exchange text ("" when there is none).
std::string ExportedLine(int page, int line) {
    std::string text;
    Clipboard_GetText(text);
    json_object* root = nullptr;
    if (!Json_Parse(text.c_str(), &root) || !root) return "";
    std::string out;
    json_object* p = json_object_array_get_idx(root, static_cast<size_t>(page));
    json_object* l = p ? json_object_array_get_idx(p, static_cast<size_t>(line)) : nullptr;
    if (l && json_object_is_type(l, json_type_string))
        out.assign(json_object_get_string(l), static_cast<size_t>(json_object_get_string_len(l)));
    json_object_put(root);
    return out;
}

std::string PageLine(int line) {
    const ScriptValue page = ShellGame::Field(shelltest::kObjEditorCode, editor::v_page);
    const ScriptValue text = ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&page.Raw()), line));
    return text.Text() ? text.Text() : "";
}

TEST(ShellEditorLongLine, ALineOf480000TokensCostsAFrameWhatTheScreenShowsOfIt) {
    std::string line;
    line.reserve(960000);
    for (int i = 0; i < 480000; ++i)
        line += "a ";

    // Rows 0-2 the default program; row 3 pastes the line at the caret (on the empty row 2 of page 0);
    // then the frames with it, Ctrl+S, Escape to the console and Escape back.
    Input input;
    input.Idle(3).Tap(kKeyV, {shelltest::kKeyCtrl});
    const int pasteRow = 3;
    input.Idle(kFramesWithTheLine);
    const int saveRow = static_cast<int>(input.Rows().size());
    input.Tap(kKeyS, {shelltest::kKeyCtrl}).Idle(2);
    const int toConsoleRow = static_cast<int>(input.Rows().size()) + 1; // the release
    input.Tap(shelltest::kKeyEscape).Idle(3);
    const int backRow = static_cast<int>(input.Rows().size()) + 1;
    input.Tap(shelltest::kKeyEscape).Idle(4);
    const int lastRow = static_cast<int>(input.Rows().size()) - 1;

    std::vector<FrameText> frames; // frames[n]: the frame that read row n
    std::vector<int> rooms;        // the room after the frame that read row n
    std::string pasted, exported, afterwards;
    int64_t residentBefore = 0, residentAfter = 0;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        if (wait == 1) {
            shellrun::RecordDrawing();
            return true;
        }
        // The frame that read row wait - 2 has run.
        const int row = wait - 2;
        frames.push_back(TakeFrameText());
        rooms.push_back(g.Room());
        if (row == 0) {
            ScriptEntry::SetGlobal(editor::v_gCLIPBOARD, ScriptValue(line.c_str()));
            const ScriptValue cursor = g.Field(shelltest::kObjEditorCode, editor::v_cursor);
            for (const NameIdRef* field : {&editor::v_x, &editor::v_sx})
                ScriptEntry::SetField(cursor, *field, 0);
            for (const NameIdRef* field : {&editor::v_y, &editor::v_sy})
                ScriptEntry::SetField(cursor, *field, 2);
        }
        if (row == pasteRow) pasted = PageLine(2);
        // After the background syntax check of the page (a second after the paste) has come and gone.
        if (row == pasteRow + 100) residentBefore = ResidentBytes();
        if (row == pasteRow + kFramesWithTheLine) residentAfter = ResidentBytes();
        if (row == saveRow) exported = ExportedLine(0, 2);
        if (row == lastRow) {
            afterwards = PageLine(2);
            return false;
        }
        return true;
    });
    ASSERT_EQ(static_cast<int>(frames.size()), lastRow + 1);
    EXPECT_EQ(pasted, line);

    // Every frame with the line in view draws at most what a default-program frame draws plus 33 words
    // of one character (the row's words in the screen's columns).
    FrameText baseline;
    for (int row = 0; row < pasteRow; ++row) {
        baseline.calls = std::max(baseline.calls, frames[static_cast<size_t>(row)].calls);
        baseline.characters = std::max(baseline.characters, frames[static_cast<size_t>(row)].characters);
    }
    ASSERT_GT(baseline.calls, 0u);
    for (int row = pasteRow; row < saveRow; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_LE(frames[static_cast<size_t>(row)].calls, baseline.calls + 33);
        EXPECT_LE(frames[static_cast<size_t>(row)].characters, baseline.characters + 33);
        EXPECT_EQ(rooms[static_cast<size_t>(row)], kIdeRoom);
    }
    if (!testsupport::kAddressSanitizer) {
        EXPECT_LE(residentAfter - residentBefore, int64_t{64} << 20);
    }

    // Ctrl+S wrote the program with the line in the frame of its press.
    EXPECT_EQ(exported, line);
    // Escape: to the console in the frame of its release, and back to the editor the same way, the
    // program kept and the line drawn again within the bound.
    EXPECT_EQ(rooms[static_cast<size_t>(toConsoleRow)], kConsoleRoom);
    EXPECT_EQ(rooms[static_cast<size_t>(backRow)], kIdeRoom);
    EXPECT_EQ(afterwards, line);
    for (int row = backRow + 1; row <= lastRow; ++row) {
        EXPECT_LE(frames[static_cast<size_t>(row)].calls, baseline.calls + 33) << row;
        EXPECT_GT(frames[static_cast<size_t>(row)].calls, 0u) << row;
    }
}

} // namespace
