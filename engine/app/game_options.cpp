/*
 * Turns the options chunk into the one GameOptions record that other code reads through
 * Options_Get. Options_Load picks a layout from the sign of the first word, checks the pair count
 * and each text, and only then lets ReadNewLayout or ReadOldLayout write the record, so a refused
 * chunk changes nothing. Options_Init goes back to the defaults. Options_Apply hands the cursor
 * and freeze settings to the runtime, so it belongs after the load. Init and Load both publish the
 * window options again, since each of them rewrites the record.
 */
#include "engine/app/game_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/platform/window_appearance.h"
#include "engine/platform/window_sources.h"
#include "engine/platform/timing.h"
#include "engine/world/frame_loop.h"

bool g_OptionAbortOnAllErrors = false;

std::vector<std::string> g_OptionConstantValues;

namespace {

GameOptions g_options;
// Kept outside GameOptions, so Options_Init leaves it alone. Options_Load consults it while
// reading the chunk, so it has to be set before the load to take effect there.
bool g_inAWindow = false;

// The count word ends where the pairs begin (60 + 4 = 64, 140 + 4 = 144). Options_Load relies on
// this: once the count could be read, the length minus the pairs offset cannot wrap below zero.
constexpr size_t kNewPairsAt = 64, kNewCountAt = 60;
constexpr size_t kOldPairsAt = 144, kOldCountAt = 140;

// Always returns false, so a caller can report and refuse in one return statement. Messages are
// appended, one per line, and a null error drops the text. A format with a single %u ignores b.
bool Fail(std::string* error, const char* format, unsigned a, unsigned b = 0) {
    if (error) {
        char line[256];
        std::snprintf(line, sizeof line, format, a, b);
        *error += line;
        *error += '\n';
    }
    return false;
}

// The result starts at 0, so a read that stores nothing yields 0, which the flag tests take as
// off.
uint32_t Word(const uint8_t* body, uint32_t length, size_t at) {
    uint32_t v = 0;
    GameDataView::U32(body, length, at, &v);
    return v;
}

void ReadNewLayout(const uint8_t* body, uint32_t length, const GameDataView& file, GameOptions& o) {
    // The low word is at +8, the high word at +12. The high one is widened before the shift,
    // because shifting a 32-bit value by 32 is undefined; a high word of 1 becomes bit 32.
    const uint64_t flags = uint64_t{Word(body, length, 8)} | (uint64_t{Word(body, length, 12)} << 32);
    auto has = [flags](uint64_t bit) { return (flags & bit) != 0; };
    o.fullScreen = has(kOptionFullScreen);
    o.audioGroups = has(kOptionAudioGroups);
    o.showCursor = has(kOptionShowCursor);
    o.changeDisplayMode = has(kOptionChangeDisplayMode);
    o.altEnterFullScreen = has(kOptionAltEnterFullScreen);
    o.freezeWhenInactive = has(kOptionFreezeWhenInactive);
    g_OptionAbortOnAllErrors = has(kOptionErrorsFatal);
    o.filesOutsideSandbox = has(kOptionFilesOutsideSandbox);
    // Keeps the bits that have no field of their own. Bit 23 is not in this mask, so it survives
    // here and is dropped just below for formats before 5.
    uint64_t stored = flags & ~uint64_t{kOptionFullScreen | kOptionAudioGroups | kOptionShowCursor |
                                        kOptionChangeDisplayMode | kOptionAltEnterFullScreen |
                                        kOptionFreezeWhenInactive | kOptionErrorsFatal | kOptionFilesOutsideSandbox};
    if (GameHeader_GetFormatVersion() < 5) stored &= ~uint64_t{kOptionFormatFiveFlag};
    o.storedFlags = stored;
    o.storedNumbers[0] = static_cast<int32_t>(Word(body, length, 16));
    o.windowColour = Word(body, length, 20);
    o.colourDepthCode = static_cast<int32_t>(Word(body, length, 24));
    o.resolutionCode = static_cast<int32_t>(Word(body, length, 28));
    o.frequencyCode = static_cast<int32_t>(Word(body, length, 32));
    o.storedNumbers[1] = static_cast<int32_t>(Word(body, length, 36));
    o.storedNumbers[2] = static_cast<int32_t>(Word(body, length, 40));
    const uint32_t address = Word(body, length, 52);
    // Points into the file's bytes without owning them, so it is good only while that data stays
    // loaded. An offset at or past the end becomes null.
    o.storedAddress = address < file.size ? file.data + address : nullptr;
    o.storedSwitch = Word(body, length, 56) != 0;
}

// This layout has no word for filesOutsideSandbox, which therefore keeps the value it had before.
void ReadOldLayout(const uint8_t* body, uint32_t length, const GameDataView& file, GameOptions& o) {
    auto flag = [&](size_t at) { return Word(body, length, at) != 0; };
    o.fullScreen = flag(0);
    o.audioGroups = flag(8);
    o.showCursor = flag(16);
    o.windowColour = Word(body, length, 32);
    o.changeDisplayMode = flag(36);
    o.colourDepthCode = static_cast<int32_t>(Word(body, length, 40));
    o.resolutionCode = static_cast<int32_t>(Word(body, length, 44));
    o.frequencyCode = static_cast<int32_t>(Word(body, length, 48));
    o.altEnterFullScreen = flag(60);
    o.freezeWhenInactive = flag(88);
    g_OptionAbortOnAllErrors = flag(128);
    // The stored flag words, by the bit they stand for in the new layout (bits 24 and 25 become false).
    static constexpr struct {
        size_t at;
        int bit;
    } kStored[] = {{4, 1},   {12, 3},  {24, 5},  {28, 6},  {52, 8},   {64, 10},  {68, 11},  {72, 12},
                   {76, 13}, {80, 14}, {92, 16}, {108, 17}, {116, 18}, {124, 20}, {132, 22}, {136, 23}};
    o.storedFlags = 0;
    // A non-zero word at +24, for example, sets bit 5 (0x20), so storedFlags has the same meaning
    // whichever layout was read.
    for (const auto& s : kStored) {
        // Bit 23 is kOptionFormatFiveFlag, left out before format 5 just as ReadNewLayout clears
        // it.
        if (s.bit == 23 && GameHeader_GetFormatVersion() < 5) continue;
        if (flag(s.at)) o.storedFlags |= uint64_t{1} << s.bit;
    }
    o.storedNumbers[0] = static_cast<int32_t>(Word(body, length, 20));
    o.storedNumbers[1] = static_cast<int32_t>(Word(body, length, 56));
    o.storedNumbers[2] = static_cast<int32_t>(Word(body, length, 84));
    const uint32_t address = Word(body, length, 104);
    o.storedAddress = address < file.size ? file.data + address : nullptr;
    o.storedSwitch = flag(112);
}

// The window reads the options that govern it as they are: whether it shows a cursor and whether
// Alt+Enter switches full screen.
void PublishWindowOptions() {
    g_WindowSources.optionShowCursor = g_options.showCursor;
    g_WindowSources.optionAllowFullscreenSwitch = g_options.altEnterFullScreen;
}

} // namespace

const GameOptions& Options_Get() { return g_options; }
void Options_SetInAWindow(bool on) { g_inAWindow = on; }

// Builds a default record, carries the four kept fields over and replaces the old record in one
// assignment. A field added to GameOptions is thus reset here unless it is copied as well.
void Options_Init() {
    GameOptions fresh;
    fresh.audioGroups = g_options.audioGroups;
    fresh.filesOutsideSandbox = g_options.filesOutsideSandbox;
    fresh.versionMajor = g_options.versionMajor;
    fresh.versionMinor = g_options.versionMinor;
    g_options = fresh;
    PublishWindowOptions();
    g_OptionAbortOnAllErrors = false;
    g_OptionConstantNames.clear();
    g_OptionConstantValues.clear();
}

bool Options_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    int32_t marker = 0;
    if (!GameDataView::I32(body, length, 0, &marker)) return Fail(error, "Options chunk is too short (%u bytes)", length);
    const bool newLayout = marker < 0;
    // A layout version other than 2 is refused without a message: the caller goes on without it.
    if (newLayout && Word(body, length, 4) != 2) return false;
    const size_t countAt = newLayout ? kNewCountAt : kOldCountAt, pairsAt = newLayout ? kNewPairsAt : kOldPairsAt;
    int32_t n = 0;
    if (!GameDataView::I32(body, length, countAt, &n))
        return Fail(error, "Options chunk is too short (%u bytes) for its layout (%u bytes)", length,
                    static_cast<unsigned>(pairsAt));
    // Dividing the space left avoids multiplying an unchecked n. An 80-byte body of the new layout
    // has room for (80 - 64) / 8 = 2 pairs, so n = 3 is refused.
    if (n < 0 || (length - pairsAt) / 8 < static_cast<uint32_t>(n))
        return Fail(error, "Options chunk: its %u text pairs run past the chunk (%u bytes)", static_cast<unsigned>(n),
                    length);

    // Every text is checked before any option changes.
    struct Pair {
        const char* name;
        const char* value;
    };
    // The pointers are needed only during this call; texts that become constants are copied into
    // strings below.
    std::vector<Pair> pairs;
    for (int32_t i = 0; i < n; ++i) {
        const size_t at = pairsAt + 8 * static_cast<size_t>(i);
        const uint32_t nameOffset = Word(body, length, at), valueOffset = Word(body, length, at + 4);
        // Value offset 0 means the pair has no value, so null is accepted then; null from any
        // other value offset is an error.
        Pair p{file.Text(nameOffset), valueOffset ? file.Text(valueOffset) : nullptr};
        if (!p.name || (valueOffset && !p.value))
            return Fail(error, "Options chunk: a text of pair %u lies outside the game data", static_cast<unsigned>(i));
        pairs.push_back(p);
    }

    GameOptions& o = g_options;
    if (newLayout) ReadNewLayout(body, length, file, o);
    else ReadOldLayout(body, length, file, o);
    // Has to follow the layout reader, which would otherwise overwrite it with the chunk's flag.
    if (g_inAWindow) o.fullScreen = false;
    Window_SetColour(o.windowColour);
    PublishWindowOptions();

    // Both lists are emptied and filled together, so equal positions stay a pair and a second load
    // replaces the first.
    g_OptionConstantNames.clear();
    g_OptionConstantValues.clear();
    for (const Pair& p : pairs) {
        if (std::strcmp(p.name, "@@SleepMargin") == 0) {
            Timing_SetSleepMargin(static_cast<int32_t>(std::strtol(p.value ? p.value : "0", nullptr, 10)));
        } else if (std::strcmp(p.name, "@@DrawColour") == 0) {
            o.hasDrawColour = true;
            // Base 0 lets the text choose its notation: "0xFF" and "255" both give 255. The sleep
            // margin and the version numbers are read as decimal only.
            o.drawColour = static_cast<uint32_t>(std::strtoul(p.value ? p.value : "0", nullptr, 0));
        } else {
            g_OptionConstantNames.emplace_back(p.name);
            g_OptionConstantValues.emplace_back(p.value ? p.value : "");
            if (std::strcmp(p.name, "VersionMajor") == 0)
                o.versionMajor = static_cast<int32_t>(std::strtol(p.value ? p.value : "0", nullptr, 10));
            else if (std::strcmp(p.name, "VersionMinor") == 0)
                o.versionMinor = static_cast<int32_t>(std::strtol(p.value ? p.value : "0", nullptr, 10));
        }
    }
    return true;
}

void Options_Apply() {
    // The drawing colour, the game-speed clock and the game-state words belong to the render and
    // frame-loop code; they read Options_Get() and the header's game speed when they start.
    Run_SetFreezeWhenInactive(Options_Get().freezeWhenInactive);
    const bool showCursor = Options_Get().showCursor;
    Window_SetCursor(showCursor ? 0 : -1);
    // While the options hide the cursor the window shows none, whatever cursor was current before.
    if (!showCursor) Window_ShowCursorSlot(-1);
    GPU_SetTextureInterpolation(GR_Display().interpolate);
}
