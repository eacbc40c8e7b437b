/*
 * Decodes the header chunk into the shared record that GameHeader_Facts returns. The first pass
 * takes texts, flags, classifications and the major version, and copies two mode switches to
 * globals. The second pass takes the ids, GUID, room order and game speed, and relies on the
 * versionTwo value the first pass left. Both take the window fields through ReadWindow. Facts are
 * stored as they are read, so a failed pass can leave the record partly filled.
 */
#include "engine/app/game_file_header.h"

#include <cstdio>
#include <cstring>

#include "engine/app/game_data_bytes.h"
#include "engine/base/settings.h"

namespace {

// The format must take an int and then an unsigned, in that order. The result is false so that a
// caller can report and return in one statement.
bool Fail(std::string* error, const char* format, int a, unsigned b) {
    if (error) {
        char line[256];
        std::snprintf(line, sizeof line, format, a, b);
        *error += line;
        *error += '\n';
    }
    return false;
}

// A u32 field that V says is present.
bool Field(const uint8_t* body, uint32_t length, uint32_t at, uint32_t* out, int32_t version, std::string* error) {
    if (GameDataView::U32(body, length, at, out)) return true;
    // The message is formatted in two steps: this one writes the offset and turns the doubled
    // percent signs into %d and %u, which Fail then fills with the version and the length.
    char format[128];
    std::snprintf(format, sizeof format, "Header chunk of format version %%d is too short (%%u bytes) for its field at +%u",
                  at);
    return Fail(error, format, version, length);
}

// A text field: 0 gives `absent` false; an offset whose text does not end inside the file fails.
bool TextField(const uint8_t* body, uint32_t length, uint32_t at, const GameDataView& file, int32_t version,
               std::string* out, bool* present, std::string* error) {
    uint32_t offset = 0;
    if (!Field(body, length, at, &offset, version, error)) return false;
    // An absent text is a success and leaves `out` as it was, so the caller chooses the default.
    if (offset == 0) {
        if (present) *present = false;
        return true;
    }
    const char* text = file.Text(offset);
    if (!text) return Fail(error, "Header chunk: the text named at +%d (offset %u) lies outside the game data",
                           static_cast<int>(at), offset);
    *out = text;
    if (present) *present = true;
    return true;
}

// Clears the full-screen bit while the game is to run in a window, so readers of the stored flags
// see the windowed choice.
uint32_t WindowFlags(uint32_t flags) { return GameHeader_IsInAWindow() ? flags & ~kGameInfoFullScreen : flags; }

bool ReadWindow(const uint8_t* body, uint32_t length, int32_t version, GameHeaderFacts& h, std::string* error) {
    // Older versions succeed without storing anything, so the window size and flags keep their
    // earlier values.
    if (version < 8) return true;
    uint32_t w = 0, ht = 0, flags = 0;
    if (!Field(body, length, 60, &w, version, error) || !Field(body, length, 64, &ht, version, error) ||
        !Field(body, length, 68, &flags, version, error))
        return false;
    // Checked while still unsigned and before anything is stored, so a refused size leaves the
    // earlier window facts in place.
    if (w > kGameWindowMaxSide || ht > kGameWindowMaxSide) {
        if (error) {
            char line[160];
            std::snprintf(line, sizeof line, "Header chunk: the window size %ux%u is larger than %ux%u pixels\n", w,
                          ht, kGameWindowMaxSide, kGameWindowMaxSide);
            *error += line;
        }
        return false;
    }
    h.windowWidth = static_cast<int32_t>(w);
    h.windowHeight = static_cast<int32_t>(ht);
    h.infoFlags = WindowFlags(flags);
    return true;
}

} // namespace

// The room order follows the fixed fields, so its position grows as versions add fields: version
// 12 ends its classifications at 120, and version 13 puts four more bytes there and moves the list
// to 124.
uint32_t GameHeader_RoomOrderOffset(int32_t version) {
    if (version < 8) return 36;
    if (version <= 9) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}


bool GameHeader_ReadFirstPass(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    GameHeaderFacts& h = GameHeader_Facts();
    // 48 bytes cover the fields read for all versions, the last being the major version at 44 to
    // 47. That is why the results of the plain U32 reads at 20 and 44 need no check.
    if (length < 48) return Fail(error, "Header chunk is too short (%d bytes; at least %u needed)",
                                 static_cast<int>(length), 48);
    h.pointer = body;
    h.debugByte = body[0];
    h.version = body[1];
    h.debuggerDisabled = (body[0] & 1) != 0;
    const int32_t v = h.version;
    bool present = false;
    std::string config;
    if (!TextField(body, length, 8, file, v, &config, &present, error)) return false;
    h.config = present ? config : kGameHeaderDefaultConfig;
    if (!TextField(body, length, 40, file, v, &h.gameName, &h.hasGameName, error)) return false;
    if (!TextField(body, length, 4, file, v, &h.overlayName, &h.hasOverlayName, error)) return false;
    GameDataView::U32(body, length, 20, &h.gameId);
    // The Steam bit counts whatever the version says, when the body reaches it.
    uint32_t rawFlags = 0;
    h.steamFlag = GameDataView::U32(body, length, 68, &rawFlags) && (rawFlags & kGameInfoSteam) != 0;
    if (v >= 10) {
        std::string display;
        if (!TextField(body, length, 100, file, v, &display, &present, error)) return false;
        if (present) h.displayName = display;
    }
    if (v >= 12) {
        uint32_t lo = 0, hi = 0;
        if (!Field(body, length, 112, &lo, v, error) || !Field(body, length, 116, &hi, v, error)) return false;
        // Stored low word first: lo 5 and hi 1 give 0x100000005. Widening hi before the shift
        // keeps its bits.
        h.classifications = (uint64_t{hi} << 32) | lo;
    } else {
        h.classifications = ~uint64_t{0};
    }
    if (v >= 13 && !Field(body, length, 120, &h.steamAppId, v, error)) return false;
    if (v >= 14 && !Field(body, length, 124, &h.debuggerPort, v, error)) return false;
    if (!ReadWindow(body, length, v, h, error)) return false;
    // Must follow ReadWindow, which stores the infoFlags tested here.
    h.prototypes = (h.infoFlags & kGameInfoPrototypeObjectModel) != 0;
    uint32_t major = 0;
    GameDataView::U32(body, length, 44, &major);
    h.major = static_cast<int32_t>(major);
    h.versionTwo = h.major >= 2;
    g_HeaderObjectRuntime = h.prototypes;
    g_Settings.version2Mode = h.versionTwo;
    return true;
}

bool GEN8_Read(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    GameHeaderFacts& h = GameHeader_Facts();
    // Repeated here because the id and GUID reads below ignore their results and depend on this
    // length.
    if (length < 48) return Fail(error, "Header chunk is too short (%d bytes; at least %u needed)",
                                 static_cast<int>(length), 48);
    h.pointer = body;
    h.version = body[1];
    const int32_t v = h.version;
    GameDataView::U32(body, length, 20, &h.gameId);
    for (int i = 0; i < 4; ++i) GameDataView::U32(body, length, 24 + 4 * static_cast<size_t>(i), &h.guid[i]);
    GameDataView::U32(body, length, 12, &h.lastInstanceId);
    GameDataView::U32(body, length, 16, &h.lastTileId);
    if (!ReadWindow(body, length, v, h, error)) return false;

    const uint32_t r = GameHeader_RoomOrderOffset(v);
    int32_t count = 0;
    if (!GameDataView::I32(body, length, r, &count))
        return Fail(error, "Header chunk of format version %d is too short (%u bytes) for its room order", v, length);
    // The count was read at r, so length is at least r + 4 and the subtraction cannot wrap.
    // Negative counts are refused before the cast. For version 14 with 200 bytes, (200 - 128 - 4)
    // / 4 allows at most 17 rooms. This also bounds the allocation below by the size of the chunk.
    if (count < 0 || (length - r - 4) / 4 < static_cast<uint32_t>(count))
        return Fail(error, "Header chunk: its room order of %d rooms runs past the chunk (%u bytes)", count, length);
    h.roomOrder.assign(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i)
        GameDataView::I32(body, length, r + 4 + 4 * static_cast<size_t>(i), &h.roomOrder[static_cast<size_t>(i)]);

    // Cleared first, so a speed from an earlier read is not taken for this file's.
    h.hasGameSpeed = false;
    if (v >= 14 && h.versionTwo) {
        uint32_t bits = 0;
        // The position depends on the room count: with r 128 and 3 rooms it is 128 + 44 + 12 =
        // 184. A body that ends sooner is accepted, with hasGameSpeed left false.
        if (GameDataView::U32(body, length, r + 44 + 4 * static_cast<size_t>(count), &bits)) {
            float speed;
            // Copies the bit pattern into the float; an assignment would convert the integer's
            // value instead.
            std::memcpy(&speed, &bits, 4);
            h.gameSpeed = speed;
            h.hasGameSpeed = true;
        }
    }
    return true;
}
