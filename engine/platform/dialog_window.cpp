#include "engine/platform/dialog_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/base/utf8.h"
#include "engine/platform/clipboard.h"
#include "engine/platform/dialog_font.h"
#include "engine/platform/main_window.h"
#include "engine/platform/sdl_video.h"
#include "engine/platform/window_messages.h"

namespace {

// Sizes in window pixels.
constexpr int kScale = 2;
constexpr int kCellWidth = kDialogCellWidth * kScale;   // 12
constexpr int kLineHeight = kDialogCellHeight * kScale; // 20
constexpr int kMargin = 20;
constexpr int kGap = 16;
constexpr int kEntryHeight = 28;
constexpr int kEntryPadding = 6;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 28;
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

// Splits at line feeds (a last empty piece after the final feed is no line; carriage returns before a
// feed are dropped), then wraps each piece at `width` characters, between words where it can. Stops
// once there are more lines than are shown, so that a text of any length costs no more than they do.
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
            // The first width + 1 characters from here: all of them fit when there are no more.
            starts.clear();
            size_t p = from;
            while (p < end && static_cast<int>(starts.size()) <= width) {
                starts.push_back(p);
                p = std::min(end, text[p] ? static_cast<size_t>(Utf8_Next(text.c_str() + p) - text.c_str())
                                          : p + 1);
            }
            if (static_cast<int>(starts.size()) <= width) {
                lines.push_back(text.substr(from, end - from));
                break;
            }
            // The last space within the width ends the line; a word longer than the width is broken.
            int cut = width;
            for (int i = width; i > 0; --i) {
                if (text[starts[static_cast<size_t>(i)]] == ' ') {
                    cut = i;
                    break;
                }
            }
            const size_t at = starts[static_cast<size_t>(cut)];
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
        last.resize(BytesOfCodePoints(last, static_cast<size_t>(std::max(0, width - 3))));
        last += "...";
    }
    return lines;
}

// ---- Layout ----------------------------------------------------------------------------------------

DialogRect Rect(int x, int y, int w, int h) { return {x, y, w, h}; }

} // namespace

DialogWindowLayout DialogWindow_Layout(const DialogWindowContent& content) {
    DialogWindowLayout layout;
    layout.scale = kScale;
    if (content.kind == DialogWindowKind::Login) {
        layout.width = kLoginWidth;
        const int labelWidth = 9 * kCellWidth;
        const int entryX = kMargin + labelWidth + 8;
        for (int row = 0; row < 2; ++row) {
            const int y = 16 + row * (kEntryHeight + 10);
            layout.labels.push_back(
                Rect(kMargin, y + (kEntryHeight - kLineHeight) / 2, labelWidth, kLineHeight));
            layout.entries.push_back(Rect(entryX, y, layout.width - kMargin - entryX, kEntryHeight));
        }
        const int buttonsY = layout.entries.back().y + kEntryHeight + kGap;
        layout.buttons = {Rect(kMargin, buttonsY, kButtonWidth, kButtonHeight),
                          Rect(layout.width - kMargin - kButtonWidth, buttonsY, kButtonWidth, kButtonHeight)};
        layout.buttonTexts = {"OK", "Cancel"};
        layout.text = Rect(kMargin, 16, 0, 0);
        layout.height = buttonsY + kButtonHeight + kGap;
        return layout;
    }
    layout.width = kWideWidth;
    const int textWidth = layout.width - 2 * kMargin;
    layout.lines = WrapText(content.text, textWidth / kCellWidth);
    layout.centred = content.kind == DialogWindowKind::Question;
    layout.text = Rect(kMargin, 16, textWidth, static_cast<int>(layout.lines.size()) * kLineHeight);
    int y = layout.text.y + layout.text.h + 8;
    if (content.kind == DialogWindowKind::Input) {
        layout.entries.push_back(Rect(kMargin, y, textWidth, kEntryHeight));
        y += kEntryHeight;
    }
    y += kGap;
    const int right = layout.width - kMargin - kButtonWidth;
    switch (content.kind) {
    case DialogWindowKind::Input:
        layout.buttons = {Rect(right - 12 - kButtonWidth, y, kButtonWidth, kButtonHeight),
                          Rect(right, y, kButtonWidth, kButtonHeight)};
        layout.buttonTexts = {"OK", "Cancel"};
        break;
    case DialogWindowKind::Question:
        layout.buttons = {Rect(layout.width / 4 - kButtonWidth / 2, y, kButtonWidth, kButtonHeight),
                          Rect(3 * layout.width / 4 - kButtonWidth / 2, y, kButtonWidth, kButtonHeight)};
        layout.buttonTexts = {"Yes", "No"};
        break;
    default:
        layout.buttons = {Rect(right, y, kButtonWidth, kButtonHeight)};
        layout.buttonTexts = {"OK"};
        break;
    }
    layout.height = y + kButtonHeight + kGap;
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

// Draws characters from (x, y), the top of a line, clipped at `right`.
void DrawText(Dialog& d, int x, int y, const std::vector<uint32_t>& points, int right, uint32_t colour) {
    const int top = y + (kLineHeight - kDialogGlyphHeight * kScale) / 2;
    for (const uint32_t c : points) {
        if (x + kDialogGlyphWidth * kScale > right) break;
        for (int gy = 0; gy < kDialogGlyphHeight; ++gy)
            for (int gx = 0; gx < kDialogGlyphWidth; ++gx)
                if (DialogFont_Ink(c, gx, gy))
                    Fill(d, Rect(x + gx * kScale, top + gy * kScale, kScale, kScale), colour);
        x += kCellWidth;
    }
}

int TextWidth(size_t characters) {
    return static_cast<int>(characters) * kCellWidth - kScale;
}

void DrawEntry(Dialog& d, int index) {
    Entry& entry = d.entries[static_cast<size_t>(index)];
    const DialogRect& r = d.layout.entries[static_cast<size_t>(index)];
    const bool focused = index == d.focus;
    Fill(d, r, kEntryFill);
    Frame(d, r, focused ? 2 : 1, focused ? kFocusBorder : kEntryBorder);
    std::vector<uint32_t> points = CodePoints(entry.text);
    if (entry.masked) std::fill(points.begin(), points.end(), static_cast<uint32_t>('*'));
    const size_t caretIndex = CodePoints(entry.text.substr(0, entry.caret)).size();
    const size_t visible = static_cast<size_t>(std::max(1, (r.w - 2 * kEntryPadding) / kCellWidth));
    // The caret stays in view: the text scrolls by whole characters.
    if (caretIndex < entry.scroll) entry.scroll = caretIndex;
    if (caretIndex > entry.scroll + visible) entry.scroll = caretIndex - visible;
    const std::vector<uint32_t> shown(
        points.begin() + static_cast<std::ptrdiff_t>(std::min(entry.scroll, points.size())), points.end());
    const int textY = r.y + (r.h - kLineHeight) / 2;
    DrawText(d, r.x + kEntryPadding, textY, shown, r.x + r.w - kEntryPadding + kScale, kInk);
    if (focused) {
        const int caretX =
            r.x + kEntryPadding + static_cast<int>(caretIndex - entry.scroll) * kCellWidth - kScale;
        Fill(d, Rect(caretX, textY + 1, kScale, kLineHeight - 2), kInk);
    }
}

void Draw(Dialog& d) {
    const DialogWindowLayout& l = d.layout;
    d.pixels.assign(static_cast<size_t>(l.width) * l.height, kBackground);
    for (size_t i = 0; i < l.lines.size(); ++i) {
        const std::vector<uint32_t> points = CodePoints(l.lines[i]);
        const int width = TextWidth(points.size());
        const int x = l.centred ? l.text.x + (l.text.w - width) / 2 : l.text.x;
        DrawText(d, std::max(l.text.x, x), l.text.y + static_cast<int>(i) * kLineHeight, points,
                 l.text.x + l.text.w, kInk);
    }
    const char* labels[] = {"Username", "Password"};
    for (size_t i = 0; i < l.labels.size() && i < 2; ++i)
        DrawText(d, l.labels[i].x, l.labels[i].y, CodePoints(labels[i]), l.labels[i].x + l.labels[i].w, kInk);
    for (int i = 0; i < static_cast<int>(d.entries.size()); ++i)
        DrawEntry(d, i);
    for (size_t i = 0; i < l.buttons.size(); ++i) {
        const DialogRect& r = l.buttons[i];
        Fill(d, r, static_cast<int>(i) == d.pressed ? kButtonPressed : kButtonFill);
        Frame(d, r, i == 0 ? 2 : 1, i == 0 ? kFocusBorder : kButtonBorder);
        const std::vector<uint32_t> points = CodePoints(l.buttonTexts[i]);
        DrawText(d, r.x + (r.w - TextWidth(points.size())) / 2, r.y + (r.h - kLineHeight) / 2, points,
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
}

// ---- Answers ---------------------------------------------------------------------------------------

void DestroyWindow(Dialog& d) {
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
            const size_t column = static_cast<size_t>(
                std::max(0, button.x - r.x - kEntryPadding + kCellWidth / 2) / kCellWidth);
            entry.caret = BytesOfCodePoints(entry.text, entry.scroll + column);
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
            Insert(g_Dialog->entries[static_cast<size_t>(g_Dialog->focus)], event.text.text);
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
