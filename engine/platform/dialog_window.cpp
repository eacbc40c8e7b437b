#include "engine/platform/dialog_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/base/utf8.h"
#include "engine/platform/clipboard.h"
#include "engine/platform/dialog_glyphs.h"
#include "engine/platform/main_window.h"
#include "engine/platform/sdl_video.h"
#include "engine/platform/window_messages.h"

namespace {

// Sizes in window pixels.
constexpr int kMargin = 20;
constexpr int kGap = 16;
constexpr int kEntryPadding = 6;
constexpr int kButtonWidth = 96;
constexpr int kWideWidth = 480; // input, question and message
constexpr int kLoginWidth = 320;

constexpr uint32_t kBackground = 0xFFF0F0F0;
constexpr uint32_t kInk = 0xFF000000;
constexpr uint32_t kEntryFill = 0xFFFFFFFF;
constexpr uint32_t kEntryBorder = 0xFF7A7A7A;
constexpr uint32_t kFocusBorder = 0xFF0078D7;
constexpr uint32_t kButtonFill = 0xFFE1E1E1;
constexpr uint32_t kButtonPressed = 0xFFCCE4F7;
constexpr uint32_t kButtonBorder = 0xFFADADAD;

int LineHeight() {
    return DialogGlyphs_LineHeight();
}
// Edit boxes and buttons: a line and room round it.
int BoxHeight() {
    return std::max(28, LineHeight() + 10);
}

// ---- Text ------------------------------------------------------------------------------------------

std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> out;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        if (*p == '\0') { // a zero byte inside the text: shown as a character without a glyph
            out.push_back(0);
            ++p;
            continue;
        }
        out.push_back(Utf8_Decode(&p));
    }
    return out;
}

// The bytes of the first `count` code points of a line.
size_t BytesOfCodePoints(const std::string& text, size_t count) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (count-- > 0 && p < end)
        p = *p ? Utf8_Next(p) : p + 1;
    return static_cast<size_t>(p - text.c_str());
}

// The pen's place before each character and after the last: positions[i] is the width of the first i.
std::vector<int> Positions(const std::vector<uint32_t>& points) {
    std::vector<int> positions(points.size() + 1, 0);
    for (size_t i = 0; i < points.size(); ++i)
        positions[i + 1] = positions[i] + DialogGlyphs_Get(points[i]).advance;
    return positions;
}

// Splits at line feeds (a last empty piece after the final feed is no line; carriage returns before a
// feed are dropped), then wraps each piece at `width` pixels, between words where it can. Stops once
// there are more lines than are shown, so that a text of any length costs no more than they do.
std::vector<std::string> WrapText(const std::string& text, int width) {
    std::vector<std::string> lines;
    const auto full = [&lines] { return static_cast<int>(lines.size()) > kDialogMostTextLines; };
    std::vector<size_t> starts; // the byte offsets of the characters looked at, for one line
    size_t start = 0;
    while (start < text.size() && !full()) {
        size_t feed = text.find('\n', start);
        if (feed == std::string::npos) feed = text.size();
        size_t end = feed;
        if (end > start && text[end - 1] == '\r') --end;
        if (start == end) lines.emplace_back();
        size_t from = start;
        while (from < end && !full()) {
            // The characters from here that fit the width, and the first that does not (if any).
            starts.clear();
            size_t p = from;
            int used = 0;
            bool over = false;
            while (p < end) {
                const char* at = text.c_str() + p;
                const uint32_t c = *at ? Utf8_Decode(&at) : (++at, 0u);
                starts.push_back(p);
                used += DialogGlyphs_Get(c).advance;
                if (used > width && starts.size() > 1) {
                    over = true;
                    break;
                }
                p = std::min(end, static_cast<size_t>(at - text.c_str()));
            }
            if (!over) {
                lines.push_back(text.substr(from, end - from));
                break;
            }
            // The last space up to the first character that does not fit ends the line; a word wider
            // than the line is broken before that character.
            const size_t fit = starts.size() - 1;
            size_t cut = fit;
            for (size_t i = fit; i > 0; --i) {
                if (text[starts[i]] == ' ') {
                    cut = i;
                    break;
                }
            }
            const size_t at = starts[cut];
            lines.push_back(text.substr(from, at - from));
            from = at;
            while (from < end && text[from] == ' ')
                ++from;
        }
        start = feed + 1;
    }
    if (full()) {
        lines.resize(kDialogMostTextLines);
        std::string& last = lines.back();
        const int room = width - DialogGlyphs_Width("...");
        const std::vector<int> positions = Positions(CodePoints(last));
        size_t keep = 0;
        while (keep + 1 < positions.size() && positions[keep + 1] <= room)
            ++keep;
        last.resize(BytesOfCodePoints(last, keep));
        last += "...";
    }
    return lines;
}

// ---- Layout ----------------------------------------------------------------------------------------

DialogRect Rect(int x, int y, int w, int h) { return {x, y, w, h}; }

} // namespace

DialogWindowLayout DialogWindow_Layout(const DialogWindowContent& content) {
    DialogWindowLayout layout;
    const int lineHeight = LineHeight();
    const int boxHeight = BoxHeight();
    layout.lineHeight = lineHeight;
    if (content.kind == DialogWindowKind::Login) {
        layout.width = kLoginWidth;
        const int labelWidth =
            std::max(DialogGlyphs_Width(kDialogLoginLabels[0]), DialogGlyphs_Width(kDialogLoginLabels[1]));
        const int entryX = kMargin + labelWidth + 12;
        for (int row = 0; row < 2; ++row) {
            const int y = 16 + row * (boxHeight + 10);
            layout.labels.push_back(Rect(kMargin, y + (boxHeight - lineHeight) / 2, labelWidth, lineHeight));
            layout.entries.push_back(Rect(entryX, y, layout.width - kMargin - entryX, boxHeight));
        }
        const int buttonsY = layout.entries.back().y + boxHeight + kGap;
        layout.buttons = {Rect(kMargin, buttonsY, kButtonWidth, boxHeight),
                          Rect(layout.width - kMargin - kButtonWidth, buttonsY, kButtonWidth, boxHeight)};
        layout.buttonTexts = {"OK", "Cancel"};
        layout.text = Rect(kMargin, 16, 0, 0);
        layout.height = buttonsY + boxHeight + kGap;
        return layout;
    }
    layout.width = kWideWidth;
    const int textWidth = layout.width - 2 * kMargin;
    layout.lines = WrapText(content.text, textWidth);
    layout.centred = content.kind == DialogWindowKind::Question;
    layout.text = Rect(kMargin, 16, textWidth, static_cast<int>(layout.lines.size()) * lineHeight);
    int y = layout.text.y + layout.text.h + 8;
    if (content.kind == DialogWindowKind::Input) {
        layout.entries.push_back(Rect(kMargin, y, textWidth, boxHeight));
        y += boxHeight;
    }
    y += kGap;
    const int right = layout.width - kMargin - kButtonWidth;
    switch (content.kind) {
    case DialogWindowKind::Input:
        layout.buttons = {Rect(right - 12 - kButtonWidth, y, kButtonWidth, boxHeight),
                          Rect(right, y, kButtonWidth, boxHeight)};
        layout.buttonTexts = {"OK", "Cancel"};
        break;
    case DialogWindowKind::Question:
        layout.buttons = {Rect(layout.width / 4 - kButtonWidth / 2, y, kButtonWidth, boxHeight),
                          Rect(3 * layout.width / 4 - kButtonWidth / 2, y, kButtonWidth, boxHeight)};
        layout.buttonTexts = {"Yes", "No"};
        break;
    default:
        layout.buttons = {Rect(right, y, kButtonWidth, boxHeight)};
        layout.buttonTexts = {"OK"};
        break;
    }
    layout.height = y + boxHeight + kGap;
    return layout;
}

namespace {

// ---- The open dialog -------------------------------------------------------------------------------

struct Entry {
    std::string text;
    size_t caret = 0;  // a byte offset at a character's start
    size_t scroll = 0; // the first character shown
    bool masked = false;
};

struct Dialog {
    std::unique_ptr<SdlVideoScope> video;
    SDL_Window* window = nullptr;
    uint32_t id = 0;
    DialogWindowContent content;
    DialogWindowLayout layout;
    std::vector<Entry> entries;
    int focus = 0;    // the entry with the focus
    int pressed = -1; // the button the mouse went down on
    // The text an input method is composing at the focused entry's caret, not yet typed, and its
    // cursor in characters; empty while nothing is being composed.
    std::string composition;
    size_t compositionCursor = 0;
    bool startedTextInput = false; // text input was off and the dialog turned it on
    DialogRect caret;              // where the focused entry's caret is drawn
    DialogWindowDone done = nullptr;
    void* user = nullptr;
    std::vector<uint32_t> pixels;
};

std::unique_ptr<Dialog> g_Dialog;
void (*g_OpenedHook)(uint32_t) = nullptr;

// Text of at most the entry limit, cut between characters; control characters are dropped.
std::string Printable(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F) out.push_back(*p);
    return out;
}

void Insert(Entry& entry, const char* typed) {
    const std::string text = Printable(typed);
    if (entry.text.size() >= kDialogEntryMostBytes) return;
    const size_t room = kDialogEntryMostBytes - entry.text.size();
    const size_t length = Utf8_CutLength(text.data(), text.size(), room);
    entry.text.insert(entry.caret, text, 0, length);
    entry.caret += length;
}

size_t PreviousStart(const std::string& text, size_t at) {
    if (at == 0) return 0;
    size_t p = at - 1;
    for (int back = 0; back < 3 && p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80; ++back)
        --p;
    return p;
}

size_t NextStart(const std::string& text, size_t at) {
    if (at >= text.size()) return text.size();
    const char* p = text.c_str() + at;
    const char* next = *p ? Utf8_Next(p) : p + 1;
    return std::min(text.size(), static_cast<size_t>(next - text.c_str()));
}

// ---- Drawing ---------------------------------------------------------------------------------------

void Fill(Dialog& d, const DialogRect& r, uint32_t colour) {
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(d.layout.width, r.x + r.w), y1 = std::min(d.layout.height, r.y + r.h);
    for (int y = y0; y < y1; ++y)
        std::fill(d.pixels.begin() + y * d.layout.width + x0, d.pixels.begin() + y * d.layout.width + x1,
                  colour);
}

void Frame(Dialog& d, const DialogRect& r, int thickness, uint32_t colour) {
    Fill(d, Rect(r.x, r.y, r.w, thickness), colour);
    Fill(d, Rect(r.x, r.y + r.h - thickness, r.w, thickness), colour);
    Fill(d, Rect(r.x, r.y, thickness, r.h), colour);
    Fill(d, Rect(r.x + r.w - thickness, r.y, thickness, r.h), colour);
}

// Blends the colour into a pixel by a coverage (0 leaves it, 255 replaces it).
uint32_t Blend(uint32_t under, uint32_t colour, uint32_t coverage) {
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t a = under >> shift & 0xFF, b = colour >> shift & 0xFF;
        out |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    }
    return out;
}

// Draws characters with the pen from x on the line whose top is y, clipped to [clipLeft, clipRight).
void DrawText(Dialog& d, int x, int y, const std::vector<uint32_t>& points, int clipLeft, int clipRight,
              uint32_t colour) {
    const int baseline = y + DialogGlyphs_Ascent();
    clipLeft = std::max(0, clipLeft);
    clipRight = std::min(d.layout.width, clipRight);
    for (const uint32_t c : points) {
        if (x >= clipRight) break;
        const DialogGlyph& glyph = DialogGlyphs_Get(c);
        const int left = x + glyph.left, top = baseline - glyph.top;
        for (int gy = 0; gy < glyph.height; ++gy) {
            const int py = top + gy;
            if (py < 0 || py >= d.layout.height) continue;
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int px = left + gx;
                const uint8_t coverage = glyph.coverage[static_cast<size_t>(gy * glyph.width + gx)];
                if (px < clipLeft || px >= clipRight || coverage == 0) continue;
                uint32_t& pixel = d.pixels[static_cast<size_t>(py) * d.layout.width + px];
                pixel = Blend(pixel, colour, coverage);
            }
        }
        x += glyph.advance;
    }
}

void DrawEntry(Dialog& d, int index) {
    Entry& entry = d.entries[static_cast<size_t>(index)];
    const DialogRect& r = d.layout.entries[static_cast<size_t>(index)];
    const bool focused = index == d.focus;
    Fill(d, r, kEntryFill);
    Frame(d, r, focused ? 2 : 1, focused ? kFocusBorder : kEntryBorder);
    // What is being composed shows at the caret, as it will be typed.
    const bool composing = focused && !d.composition.empty();
    std::string shownText = entry.text;
    if (composing) shownText.insert(entry.caret, d.composition);
    std::vector<uint32_t> points = CodePoints(shownText);
    if (entry.masked) std::fill(points.begin(), points.end(), static_cast<uint32_t>('*'));
    const size_t compositionStart = CodePoints(entry.text.substr(0, entry.caret)).size();
    const size_t compositionEnd =
        composing ? compositionStart + CodePoints(d.composition).size() : compositionStart;
    const size_t caretIndex =
        compositionStart + (composing ? std::min(d.compositionCursor, compositionEnd - compositionStart) : 0);
    const std::vector<int> positions = Positions(points);
    // The caret stays in view: the text scrolls by whole characters.
    const int visible = std::max(1, r.w - 2 * kEntryPadding);
    entry.scroll = std::min(entry.scroll, points.size());
    if (caretIndex < entry.scroll) entry.scroll = caretIndex;
    while (entry.scroll < caretIndex && positions[caretIndex] - positions[entry.scroll] > visible)
        ++entry.scroll;
    const int origin = r.x + kEntryPadding - positions[entry.scroll];
    const int textY = r.y + (r.h - LineHeight()) / 2;
    const std::vector<uint32_t> shown(points.begin() + static_cast<std::ptrdiff_t>(entry.scroll),
                                      points.end());
    DrawText(d, r.x + kEntryPadding, textY, shown, r.x + 2, r.x + r.w - 2, kInk);
    if (composing) {
        // The composition is underlined.
        const int from = std::max(r.x + 2, origin + positions[compositionStart]);
        const int to = std::min(r.x + r.w - 2, origin + positions[compositionEnd]);
        Fill(d, Rect(from, textY + DialogGlyphs_Ascent() + 2, to - from, 1), kInk);
    }
    if (focused) {
        d.caret = Rect(origin + positions[caretIndex] - 1, textY + 1, 2, LineHeight() - 2);
        Fill(d, d.caret, kInk);
    }
}

void Draw(Dialog& d) {
    const DialogWindowLayout& l = d.layout;
    d.pixels.assign(static_cast<size_t>(l.width) * l.height, kBackground);
    for (size_t i = 0; i < l.lines.size(); ++i) {
        const std::vector<uint32_t> points = CodePoints(l.lines[i]);
        const int width = Positions(points).back();
        const int x = l.centred ? l.text.x + (l.text.w - width) / 2 : l.text.x;
        DrawText(d, std::max(l.text.x, x), l.text.y + static_cast<int>(i) * l.lineHeight, points, l.text.x,
                 l.text.x + l.text.w, kInk);
    }
    for (size_t i = 0; i < l.labels.size() && i < 2; ++i)
        DrawText(d, l.labels[i].x, l.labels[i].y, CodePoints(kDialogLoginLabels[i]), l.labels[i].x,
                 l.labels[i].x + l.labels[i].w, kInk);
    for (int i = 0; i < static_cast<int>(d.entries.size()); ++i)
        DrawEntry(d, i);
    for (size_t i = 0; i < l.buttons.size(); ++i) {
        const DialogRect& r = l.buttons[i];
        Fill(d, r, static_cast<int>(i) == d.pressed ? kButtonPressed : kButtonFill);
        Frame(d, r, i == 0 ? 2 : 1, i == 0 ? kFocusBorder : kButtonBorder);
        const std::vector<uint32_t> points = CodePoints(l.buttonTexts[i]);
        DrawText(d, r.x + (r.w - Positions(points).back()) / 2, r.y + (r.h - l.lineHeight) / 2, points, r.x,
                 r.x + r.w, kInk);
    }
}

// Shows what was drawn in the window.
void Present(Dialog& d) {
    Draw(d);
    SDL_Surface* surface = SDL_GetWindowSurface(d.window);
    if (!surface) return;
    const int w = std::min(surface->w, d.layout.width);
    const int h = std::min(surface->h, d.layout.height);
    if (w <= 0 || h <= 0) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, d.pixels.data(), d.layout.width * 4,
                      surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(d.window);
    // An input method shows what it offers beside the caret.
    if (!d.entries.empty()) {
        SDL_Rect caret{d.caret.x, d.caret.y, d.caret.w, d.caret.h};
        SDL_SetTextInputRect(&caret);
    }
}

// ---- Answers ---------------------------------------------------------------------------------------

void DestroyWindow(Dialog& d) {
    if (d.startedTextInput) SDL_StopTextInput();
    d.startedTextInput = false;
    if (d.window) SDL_DestroyWindow(d.window);
    d.window = nullptr;
    d.id = 0;
}

// Ends the open dialog with the answer: the window goes, then the answer is handed on.
void Answer(bool ok) {
    std::unique_ptr<Dialog> d = std::move(g_Dialog);
    DialogWindowAnswer answer;
    answer.ok = ok;
    if (!d->entries.empty()) answer.entry = d->entries[0].text;
    if (d->entries.size() > 1) answer.password = d->entries[1].text;
    DestroyWindow(*d);
    const DialogWindowDone done = d->done;
    void* user = d->user;
    d.reset(); // the video subsystem is let go with it
    // The game's window takes the keyboard back.
    if (Window_Exists()) Window_TakeFocus();
    if (done) done(answer, user);
}

// Return, Escape and closing the window: the default button's answer, or Cancel / No (a message's
// only answer is OK).
void AnswerDefault(bool accept) {
    Answer(accept || g_Dialog->content.kind == DialogWindowKind::Message);
}

void Press(int button) {
    if (g_Dialog->content.kind == DialogWindowKind::Message)
        Answer(true);
    else
        Answer(button == 0);
}

void OnKey(const SDL_KeyboardEvent& key) {
    Dialog& d = *g_Dialog;
    // While an input method composes, the keys are its own (Return ends the composition, it does not
    // answer the dialog).
    if (!d.composition.empty()) return;
    Entry* entry = d.entries.empty() ? nullptr : &d.entries[static_cast<size_t>(d.focus)];
    switch (key.keysym.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        AnswerDefault(true);
        return;
    case SDL_SCANCODE_ESCAPE:
        AnswerDefault(false);
        return;
    case SDL_SCANCODE_TAB:
        if (!d.entries.empty()) {
            const int step = (key.keysym.mod & KMOD_SHIFT) ? -1 : 1;
            const int count = static_cast<int>(d.entries.size());
            d.focus = (d.focus + step + count) % count;
        }
        break;
    case SDL_SCANCODE_BACKSPACE:
        if (entry && entry->caret > 0) {
            const size_t from = PreviousStart(entry->text, entry->caret);
            entry->text.erase(from, entry->caret - from);
            entry->caret = from;
        }
        break;
    case SDL_SCANCODE_DELETE:
        if (entry) entry->text.erase(entry->caret, NextStart(entry->text, entry->caret) - entry->caret);
        break;
    case SDL_SCANCODE_LEFT:
        if (entry) entry->caret = PreviousStart(entry->text, entry->caret);
        break;
    case SDL_SCANCODE_RIGHT:
        if (entry) entry->caret = NextStart(entry->text, entry->caret);
        break;
    case SDL_SCANCODE_HOME:
        if (entry) entry->caret = 0;
        break;
    case SDL_SCANCODE_END:
        if (entry) entry->caret = entry->text.size();
        break;
    case SDL_SCANCODE_V:
        if (entry && (key.keysym.mod & KMOD_CTRL)) {
            std::string pasted;
            if (Clipboard_GetText(pasted)) Insert(*entry, pasted.c_str());
        }
        break;
    default:
        return;
    }
    Present(d);
}

void OnMouse(const SDL_MouseButtonEvent& button) {
    Dialog& d = *g_Dialog;
    if (button.button != SDL_BUTTON_LEFT) return;
    const std::vector<DialogRect>& buttons = d.layout.buttons;
    if (button.type == SDL_MOUSEBUTTONDOWN) {
        d.pressed = -1;
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].Contains(button.x, button.y)) d.pressed = static_cast<int>(i);
        for (size_t i = 0; i < d.layout.entries.size(); ++i) {
            const DialogRect& r = d.layout.entries[i];
            if (!r.Contains(button.x, button.y)) continue;
            d.focus = static_cast<int>(i);
            // The caret goes to the character boundary nearest the click.
            Entry& entry = d.entries[i];
            std::vector<uint32_t> points = CodePoints(entry.text);
            if (entry.masked) std::fill(points.begin(), points.end(), static_cast<uint32_t>('*'));
            const std::vector<int> positions = Positions(points);
            const int target =
                button.x - r.x - kEntryPadding + positions[std::min(entry.scroll, points.size())];
            size_t column = 0;
            while (column < points.size() && (positions[column] + positions[column + 1]) / 2 < target)
                ++column;
            entry.caret = BytesOfCodePoints(entry.text, column);
        }
        Present(d);
        return;
    }
    const int pressed = d.pressed;
    d.pressed = -1;
    if (pressed >= 0 && buttons[static_cast<size_t>(pressed)].Contains(button.x, button.y)) {
        Press(pressed);
        return;
    }
    Present(d);
}

uint32_t EventWindow(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_TEXTEDITING:
        return event.edit.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

} // namespace

bool DialogWindow_Open(const DialogWindowContent& content, DialogWindowDone done, void* user) {
    DialogWindow_Close();
    auto d = std::make_unique<Dialog>();
    d->video = std::make_unique<SdlVideoScope>();
    if (!d->video->Ok()) return false;
    // Closing the dialog must not end the program (it may be the only window).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window surface is the video driver's own memory where the driver has such (X11, offscreen,
    // dummy), not a texture of a renderer: the dialog draws in software and needs no graphics driver
    // loaded for it. Other drivers (Wayland) show a surface through a renderer.
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* own : {"x11", "offscreen", "dummy"})
        if (driver && std::strcmp(driver, own) == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    d->content = content;
    d->layout = DialogWindow_Layout(content);
    d->window =
        SDL_CreateWindow(content.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         d->layout.width, d->layout.height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!d->window) return false;
    d->id = SDL_GetWindowID(d->window);
    d->done = done;
    d->user = user;
    auto cut = [](const std::string& text) {
        return text.substr(0, Utf8_CutLength(text.data(), text.size(), kDialogEntryMostBytes));
    };
    if (content.kind == DialogWindowKind::Input) {
        d->entries.push_back(Entry{cut(content.entry), 0, 0, false});
    } else if (content.kind == DialogWindowKind::Login) {
        d->entries.push_back(Entry{cut(content.entry), 0, 0, false});
        d->entries.push_back(Entry{cut(content.password), 0, 0, true});
    }
    for (Entry& entry : d->entries)
        entry.caret = entry.text.size();
    // Typed text and input methods' compositions come as text events.
    if (!d->entries.empty() && !SDL_IsTextInputActive()) {
        SDL_StartTextInput();
        d->startedTextInput = true;
    }
    g_Dialog = std::move(d);
    SDL_RaiseWindow(g_Dialog->window);
    Present(*g_Dialog);
    if (g_OpenedHook) g_OpenedHook(g_Dialog->id);
    return true;
}

void DialogWindow_Close() {
    if (!g_Dialog) return;
    DestroyWindow(*g_Dialog);
    g_Dialog.reset();
}

bool DialogWindow_IsOpen() {
    return g_Dialog != nullptr;
}

SDL_Window* DialogWindow_Window() {
    return g_Dialog ? g_Dialog->window : nullptr;
}

uint32_t DialogWindow_Id() {
    return g_Dialog ? g_Dialog->id : 0;
}

bool DialogWindow_HandleEvent(const SDL_Event& event) {
    if (!g_Dialog || EventWindow(event) != g_Dialog->id) return false;
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            AnswerDefault(false);
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            Present(*g_Dialog);
        break;
    case SDL_KEYDOWN:
        OnKey(event.key);
        break;
    case SDL_TEXTINPUT:
        if (!g_Dialog->entries.empty()) {
            g_Dialog->composition.clear();
            Insert(g_Dialog->entries[static_cast<size_t>(g_Dialog->focus)], event.text.text);
            Present(*g_Dialog);
        }
        break;
    case SDL_TEXTEDITING:
        // An input method's composition (empty when it ends); the typed text follows as text input.
        if (!g_Dialog->entries.empty()) {
            g_Dialog->composition = Printable(event.edit.text);
            g_Dialog->compositionCursor = static_cast<size_t>(std::max(0, event.edit.start));
            Present(*g_Dialog);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnMouse(event.button);
        break;
    default:
        break;
    }
    return true;
}

std::optional<DialogWindowAnswer> DialogWindow_RunModal(const DialogWindowContent& content) {
    struct Outcome {
        bool answered = false;
        DialogWindowAnswer answer;
    } outcome;
    const auto done = [](const DialogWindowAnswer& answer, void* user) {
        auto* o = static_cast<Outcome*>(user);
        o->answered = true;
        o->answer = answer;
    };
    if (!DialogWindow_Open(content, done, &outcome)) return std::nullopt;
    bool quit = false;
    while (!outcome.answered && g_Dialog) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100) != 1) continue;
        if (event.type == SDL_QUIT) {
            // The program is asked to end: the dialog is cancelled and the request left for the pump.
            quit = true;
            AnswerDefault(false);
            break;
        }
        if (!DialogWindow_HandleEvent(event)) Window_HandleEvent(event);
    }
    if (quit) {
        SDL_Event event{};
        event.type = SDL_QUIT;
        event.quit.timestamp = SDL_GetTicks();
        SDL_PushEvent(&event);
    }
    if (!outcome.answered) return std::nullopt;
    return outcome.answer;
}

void DialogWindow_SetOpenedHook(void (*hook)(uint32_t windowId)) {
    g_OpenedHook = hook;
}
