/*
 * Draws the debug overlay and its text, rectangle and bar primitives through the shared vertex
 * batch. Overlay_StartFrame clears the draw counters; Overlay_Draw later reads them, closes the
 * frame's timing, passes on a mouse press and, if a display bit is set, switches to window-pixel
 * matrices and plain render states, draws the chosen panels, flushes and puts the state back. The
 * formatted text calls expand into a local buffer and end in DrawTextRun, which turns characters
 * into textured quads. The primitives set no state themselves, so they rely on the set-up made by
 * Overlay_Draw.
 */
#include "engine/gpu/debug_overlay.h"

#include <cstdarg>
#include <cstdio>

#include "engine/audio/audio_debug_overlay.h"
#include "engine/base/colour_words.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/adapter_info.h"
#include "engine/gpu/builtin_images.h"
#include "engine/gpu/builtin_images_font.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/input/input_state.h"
#include "engine/platform/debug_overlay_state.h"
#include "engine/platform/main_window.h"

namespace {

constexpr int kLineList = 2;
constexpr int kTriangleList = 4;
constexpr int kTextBytes = 2048;
constexpr float kFrameScale = 66666.664f; // microseconds across the window: four 60 Hz frames
// The depth test is off while the overlay draws, so what is drawn later covers what came before,
// whatever these depths say.
constexpr float kTextDepth = 0.7f;
constexpr float kBarDepth = 0.5f;
constexpr float kTickDepth = 0.4f;
constexpr float kRectDepth = 0.0f;
using colour_words::kBlack;
using colour_words::kWhite;
// Black with alpha 192 of 255, so the picture under the banner still shows faintly.
constexpr uint32_t kBannerShade = 0xC0000000u;
// The bits that make Overlay_Draw draw at all. kOverlayToggles is left out because it only adds
// lines to the banner.
constexpr uint32_t kDisplayBits = kOverlayBanner | kOverlayBars | kOverlayAudio | kOverlayAudioSync;
// The render states the overlay changes and puts back: depth test, cull mode, fog, lighting.
constexpr int kSavedStates[4] = {1, 8, 13, 21};
// Not among kSavedStates: Overlay_Draw sets it to 1 before and after drawing without reading the
// former value.
constexpr int kBlendState = 12;

// Written straight into the memory the batch hands out for kVertexFormatColoured, so the field
// order and the 16 bytes must stay in step with that format.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColourVertex) == 16);

// Both pointers are null until Overlay_SetHooks copies a set in, so each use tests its pointer
// first.
OverlayHooks g_hooks;
// Owned here. Overlay_FreeFont sets it back to null, so the next text drawn makes a new texture
// instead of using the freed one.
GRTexture* g_font = nullptr;

GRTexture* Font() {
    if (!g_font) g_font = BuiltinImages_CreateTexture(kBuiltinOverlayFontImage);
    return g_font;
}

// A glyph's table entry: x, y, width, height. Codes without a glyph of their own (controls, and codes
// above the table) take the blank's.
const uint8_t* Glyph(unsigned char code) {
    const int32_t index = code < kOverlayFontFirst || code > kOverlayFontLast ? 0 : code - kOverlayFontFirst;
    return OverlayFont_GlyphTable() + index * 4;
}

// Characters that need a quad. Blanks, controls and codes above the table only move the pen on.
bool Inked(unsigned char code) { return code > ' ' && code <= kOverlayFontLast; }

// 0xAARRGGBB to the engine's colour word.
uint32_t FromArgb(uint32_t argb) {
    // Alpha and green stay in place while red and blue change ends: 0x80FF2010 becomes 0x801020FF.
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

// Writes two triangles that share the diagonal from top right to bottom left; v must have room for
// six vertices.
void Quad(ColourVertex* v, float x1, float y1, float x2, float y2, float z, uint32_t colour) {
    v[0] = {x1, y1, z, colour};
    v[1] = {x2, y1, z, colour};
    v[2] = {x1, y2, z, colour};
    v[3] = {x2, y1, z, colour};
    v[4] = {x2, y2, z, colour};
    v[5] = {x1, y2, z, colour};
}

// Reserves six vertices for each character, the most the run can need, then fills them from the
// front and gives back the rest. Returns the distance advanced, or 0 when the text is empty or the
// batch gives no memory.
float DrawTextRun(float x, float y, uint32_t colour, const char* text, int32_t length) {
    if (length <= 0) return 0;
    GRTexture* font = Font();
    auto* v = static_cast<QuadVertex*>(VertexBatch_Alloc(kTriangleList, font, kVertexFormatTextured, length * 6));
    if (!v) return 0;
    const float sw = static_cast<float>(kOverlayFontSheetWidth), sh = static_cast<float>(kOverlayFontSheetHeight);
    float at = 0; // advance from x
    int32_t used = 0;
    for (int32_t i = 0; i < length; ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (code == '\t') {
            // Moves on to the next multiple of 64 measured from x, not from the window's edge: 40
            // becomes 64. A position already on a multiple stays there, so a second tab in a row
            // adds nothing.
            at = static_cast<float>(static_cast<int32_t>((at + 63) / 64) * 64);
            continue;
        }
        const uint8_t* g = Glyph(code);
        const float w = g[2], h = g[3];
        if (Inked(code)) {
            const float x1 = x + at, x2 = x1 + w, y2 = y + h;
            // Glyph entries are in sheet pixels, so dividing by the sheet's size gives texture
            // coordinates from 0 to 1.
            const float u1 = g[0] / sw, v1 = g[1] / sh, u2 = (g[0] + w) / sw, v2 = (g[1] + h) / sh;
            // Indexed by the vertices used, not by the character, so that skipped characters leave
            // no gaps and the unused part is all at the end.
            QuadVertex* q = v + used;
            q[0] = {u1, v1, colour, x1, y, kTextDepth};
            q[1] = {u2, v1, colour, x2, y, kTextDepth};
            q[2] = {u1, v2, colour, x1, y2, kTextDepth};
            q[3] = {u2, v1, colour, x2, y, kTextDepth};
            q[4] = {u2, v2, colour, x2, y2, kTextDepth};
            q[5] = {u1, v2, colour, x1, y2, kTextDepth};
            used += 6;
        }
        at += w;
    }
    // "a b" reserves 18 vertices and uses 12, so 6 go back. This has to come before the next
    // allocation, or unwritten vertices would be drawn.
    VertexBatch_Unreserve(length * 6 - used);
    return at;
}

// Returns the number of characters really in the buffer. vsnprintf reports the full length even
// when it cuts the text, so 3000 becomes 2047; a formatting error gives 0 and nothing is drawn.
int32_t Format(char (&out)[kTextBytes], const char* format, va_list args) {
    const int n = std::vsnprintf(out, sizeof out, format, args);
    return n < 0 ? 0 : (n >= kTextBytes ? kTextBytes - 1 : n);
}

// The overlay's own text sizes, for the audio table and the Ogg sync-group figures.
class OverlayCanvas : public AudioDebugCanvas {
  public:
    int32_t TextWidth(const char* text) override {
        int32_t n = 0;
        while (text[n]) ++n;
        return Debug_TextWidth(text, n);
    }
    int32_t LineHeight() override { return Debug_LineHeight(); }
    void PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* text) override {
        // The text goes in as an argument, so a percent sign in it is printed and not read as a
        // format.
        Debug_PrintOutlined(x, y, outline, colour, "%s", text);
    }
    void FillRect(float x, float y, float width, float height, uint32_t colour) override {
        Debug_FillRect(x, y, width, height, colour);
    }
};

void DrawBars(float width) {
    int32_t count = 0;
    const TimingBar* bars = TimingBars(&count);
    const int64_t start = Overlay_FrameStart();
    // Time since the frame's start as a window x: 16667 microseconds in a window 1280 wide lands
    // at about 320.
    auto at = [&](int64_t t) { return static_cast<float>(t - start) / kFrameScale * width; };
    if (count > 0) {
        // One quad more than there are bars: the first is a white strip from the left edge to the
        // end of bar 0, and the bars are then drawn over it in order.
        auto* v = static_cast<ColourVertex*>(
            VertexBatch_Alloc(kTriangleList, nullptr, kVertexFormatColoured, (count + 1) * 6));
        if (v) {
            Quad(v, 0, 10, at(bars[0].end), 20, kBarDepth, kWhite);
            for (int32_t i = 0; i < count; ++i)
                Quad(v + (i + 1) * 6, at(bars[i].start), 10, at(bars[i].end), 20, kBarDepth, FromArgb(bars[i].colour));
        }
    }
    // Two vertices for each of the five ticks, which are drawn even when there are no bars.
    auto* t = static_cast<ColourVertex*>(VertexBatch_Alloc(kLineList, nullptr, kVertexFormatColoured, 10));
    if (!t) return;
    // Whole pixels, so the last tick can stop just short of the edge: a width of 1366 gives 341
    // and a last tick at 1364.
    const int32_t quarter = static_cast<int32_t>(width) / 4;
    for (int32_t i = 0; i < 5; ++i) {
        const auto x = static_cast<float>(i * quarter);
        t[i * 2] = {x, 8, kTickDepth, kWhite};
        t[i * 2 + 1] = {x, 20, kTickDepth, kWhite};
    }
}

void DrawBanner() {
    const uint32_t flags = Overlay_Flags();
    const auto w = static_cast<float>(Window_State().engineWidth);
    // The shade has to come first, or it would darken the banner's own text.
    Debug_FillRect(0, 0, w, 100, kBannerShade);
    Debug_DrawTextCentred(40, w, kWhite, "Pellarin Games Dorevu v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                          Overlay_SpriteMarker() != 0 ? '*' : ' ');
    if (const char* name = GameHeader_GetOverlayName()) {
        int32_t major = 0, minor = 0;
        // Without the hook the version is shown as 0.0.
        if (g_hooks.gameVersion) g_hooks.gameVersion(&major, &minor);
        Debug_DrawTextCentred(54, w, kWhite, "Game : %s v%d.%d", name, major, minor);
    }
    Debug_DrawText(w - 80, 80, kWhite, "CLOSE");
    if (flags & kOverlayToggles) {
        Debug_DrawText(10, 10, kWhite, "FPS : %s", flags & kOverlayBars ? "ON" : "OFF");
        Debug_DrawText(10, 30, kWhite, "AUDIO : %s", flags & kOverlayAudio ? "ON" : "OFF");
    }
}

// A press of the left button of mouse 0 this frame, in room coordinates, goes to the taps.
void HandleTaps(float backWidth, float backHeight) {
    if (!IO_MouseButtonPressed(1, 0)) return;
    float x = static_cast<float>(IO_DeviceMouseX(0)), y = static_cast<float>(IO_DeviceMouseY(0));
    int32_t roomWidth = 0, roomHeight = 0;
    // Scales window pixels to the room: x = 640 on a back buffer 1280 wide with a room 320 wide
    // becomes 160. Without a room size, or with an empty back buffer, the position is passed on
    // unscaled, which also avoids dividing by zero.
    if (g_hooks.roomSize && g_hooks.roomSize(&roomWidth, &roomHeight) && backWidth > 0 && backHeight > 0) {
        x = x * static_cast<float>(roomWidth) / backWidth;
        y = y * static_cast<float>(roomHeight) / backHeight;
    }
    Overlay_HandlePress(x, y, Window_State().engineWidth, Window_State().engineHeight);
}

} // namespace

void Overlay_SetHooks(const OverlayHooks& hooks) { g_hooks = hooks; }

void Overlay_FreeFont() {
    if (g_font) GRTexture_Free(g_font);
    g_font = nullptr;
}

void Overlay_StartFrame() {
    // Bars opened since the last overlay drawing (the frame wait) belong to this frame.
    if (!Overlay_FrameBegun()) Overlay_BeginFrame();
    VertexBatch_ResetFrameCounts();
    Texture_ResetBindCount();
}

void Overlay_Draw() {
    // Both counts are read before the overlay draws, so the figures shown leave out its own work.
    const int32_t binds = Texture_BindCount();
    const int32_t drawCalls = VertexBatch_Stats().drawCalls;
    // Timing and taps run before the display bits are tested, so they go on while nothing is
    // shown. The flags are read after the tap, so a change it makes to them counts in this same
    // frame.
    Overlay_EndFrame(FramePacer_State().presentTime);
    const auto w = static_cast<float>(Gpu_BackBufferWidth()), h = static_cast<float>(Gpu_BackBufferHeight());
    HandleTaps(w, h);
    const uint32_t flags = Overlay_Flags();
    // Leaves before Push, so there is nothing to undo on this path.
    if (!(flags & kDisplayBits) || w <= 0 || h <= 0) return;

    CGPUState& state = GPU_State();
    state.Push();
    uint32_t saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = state.GetRenderState(kSavedStates[i]);
    float view[16], projection[16];
    Matrix_Get(kMatrixView, view);
    Matrix_Get(kMatrixProjection, projection);

    float ortho[16], shift[16];
    // The negative height turns y downwards, as in window pixels.
    Matrix_BuildOrtho(ortho, w, -h, 1, 32000);
    Matrix_Identity(shift);
    const int32_t iw = static_cast<int32_t>(w), ih = static_cast<int32_t>(h);
    // Moves the origin from the centre to the top left corner: 1280 by 720 gives about -640 and
    // -360. The z shift of 16000 puts the small overlay depths well inside the range from 1 to
    // 32000.
    shift[12] = static_cast<float>(-(iw / 2)) - 1 / w;
    shift[13] = static_cast<float>(-(ih / 2)) + 1 / h;
    shift[14] = 16000;
    Matrix_SetAll(nullptr, shift, ortho);
    for (int s : kSavedStates) state.SetRenderState(s, 0);
    state.SetRenderState(kBlendState, 1);

    if (flags & kOverlayBars) {
        DrawBars(w);
        Debug_PrintOutlined(0, 0, kBlack, kWhite, "%dfps\t\t(%d)(%d)", static_cast<int32_t>(Overlay_Stats().shownFps),
                            binds, drawCalls);
    }
    if (flags & kOverlayBanner) DrawBanner();
    OverlayCanvas canvas;
    if (flags & kOverlayAudio) Audio_DrawDebug(canvas);
    if (flags & kOverlayAudioSync) Audio_OggDebugDump(canvas);

    // The queued vertices must be drawn while the overlay's matrices and states are still set;
    // flushed later, they would be drawn with the restored ones.
    VertexBatch_Flush();
    for (int i = 0; i < 4; ++i) state.SetRenderState(kSavedStates[i], saved[i]);
    state.SetRenderState(kBlendState, 1);
    Matrix_SetAll(nullptr, view, projection);
    state.Pop();
}

void Debug_FillRect(float x, float y, float w, float h, uint32_t colour) {
    auto* v = static_cast<ColourVertex*>(VertexBatch_Alloc(kTriangleList, nullptr, kVertexFormatColoured, 6));
    if (v) Quad(v, x, y, x + w, y + h, kRectDepth, colour);
}

float Debug_DrawText(float x, float y, uint32_t colour, const char* format, ...) {
    char text[kTextBytes];
    va_list args;
    va_start(args, format);
    const int32_t n = Format(text, format, args);
    va_end(args);
    return DrawTextRun(x, y, colour, text, n);
}

void Debug_DrawTextCentred(float y, float width, uint32_t colour, const char* format, ...) {
    char text[kTextBytes];
    va_list args;
    va_start(args, format);
    const int32_t n = Format(text, format, args);
    va_end(args);
    // Text wider than the given width gets a negative x and runs over both sides equally.
    const float x = (width + 1 - static_cast<float>(Debug_TextWidth(text, n))) * 0.5f;
    DrawTextRun(x, y, colour, text, n);
}

float Debug_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    char text[kTextBytes];
    va_list args;
    va_start(args, format);
    const int32_t n = Format(text, format, args);
    va_end(args);
    // The outline copies go first so that the coloured text ends up on top. The text is formatted
    // once and reused, since an argument list cannot be read again after vsnprintf.
    DrawTextRun(x - 1, y - 1, outline, text, n);
    DrawTextRun(x + 1, y - 1, outline, text, n);
    DrawTextRun(x - 1, y + 1, outline, text, n);
    DrawTextRun(x + 1, y + 1, outline, text, n);
    return DrawTextRun(x, y, colour, text, n) + 2;
}

// Stops early at a terminating zero. A tab counts as a blank's width here, while DrawTextRun moves
// to a multiple of 64, so the two agree for text without tabs.
int32_t Debug_TextWidth(const char* text, int32_t length) {
    int32_t width = 0;
    for (int32_t i = 0; i < length && text[i]; ++i) width += Glyph(static_cast<unsigned char>(text[i]))[2];
    return width;
}

int32_t Debug_LineHeight() { return Glyph('@')[3] + 2; }
