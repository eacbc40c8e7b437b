/*
 * Carries out script calls on fonts, text and textures: the bodies read their arguments by index,
 * pass them to the font, text or texture modules and put answers back as script values. Drawing
 * takes its text through AnyText, so a value of another kind can be drawn too, while measuring and
 * font creation copy a string argument through TextArg. The font and alignments set here persist
 * in the text module, so they affect later drawing, and the font also affects later measuring. UV
 * queries go from a texture value through EntryOfValue to EntryUvs, with whole-texture values as
 * the fallback.
 */
#include "engine/render/text_builtins.h"

#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/value_text.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/render/sprite_table.h"
#include "engine/render/text.h"

namespace {

// Gives the builtins one common signature. The bodies index args without looking at argc, so the
// argument count has to be settled before the call: F_DrawTextExtTransformedColour, for one, reads
// indices 0 to 12. The two object parameters are unnamed, so no body can depend on them.
#define DOREVU_BODY(name)                                                                                        \
    void name([[maybe_unused]] RValue& result, PLObjectBase*, PLObjectBase*, [[maybe_unused]] int argc,          \
              [[maybe_unused]] RValue* args)

float F(const RValue* args, int i) { return Arg_GetFloat(args, i); }
int32_t I(const RValue* args, int i) { return Arg_GetInt32(args, i); }
// The cast keeps the bit pattern, so an argument of -1 arrives as 0xFFFFFFFF.
uint32_t C(const RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(args, i)); }
bool B(const RValue* args, int i) { return Arg_GetBool(args, i); }
void SetReal(RValue& result, double value) { RValue_SetReal(&result, value); }

// A value's text form. A string whose text form is its own text (outside the text of an array or
// struct, where strings are quoted) is read in place; any other value's text is made in a block from
// the memory manager that starts at 1024 bytes.
class AnyText {
public:
    // A string read in place is only borrowed: the value must outlive this object and keep its
    // text unchanged until drawing is done.
    explicit AnyText(const RValue* value) {
        if (const char* own = OwnText(value)) {
            m_text = own;
            return;
        }
        // A failed allocation leaves the capacity at 0, so the conversion is never told of room
        // that does not exist.
        m_start = static_cast<char*>(MemoryManager_Alloc(kInitialSize, __FILE__, __LINE__, true));
        m_capacity = m_start ? kInitialSize : 0;
        char* position = m_start;
        // The conversion receives the addresses of the block, the write position and the capacity,
        // so it can replace the block with a larger one. That is why m_text is taken from m_start
        // only afterwards.
        RValue_ToText(&position, &m_start, &m_capacity, value);
        m_text = m_start ? m_start : "";
    }
    // m_start stays null for a string read in place, so the script's own text is never released
    // here.
    ~AnyText() { MemoryManager_Free(m_start); }
    // A copy would hold the same m_start, and the block would be freed twice.
    AnyText(const AnyText&) = delete;
    AnyText& operator=(const AnyText&) = delete;
    const char* Text() const { return m_text; }

private:
    static constexpr int32_t kInitialSize = 1024;
    // The string's text when it is exactly the value's text form, else null.
    static const char* OwnText(const RValue* value) {
        if (value->Kind() != VALUE_STRING || ValueText_GetDepth() != 0) return nullptr;
        const RefString* record = value->str;
        // An empty string rather than null, because null tells the constructor to build a
        // converted text.
        if (!record || !record->text) return "";
        // The terminator must sit exactly at the recorded length. A record of length 2 over "abc"
        // finds 'c' there and goes through the conversion instead, since drawing in place would
        // show one character too many. A negative length is rejected before it is used as an
        // index.
        return record->length >= 0 && record->text[record->length] == '\0' ? record->text : nullptr;
    }
    const char* m_text = "";
    char* m_start = nullptr;
    int32_t m_capacity = 0;
};

// A text argument, copied (the argument scratch may be reused while the text is drawn).
std::string TextArg(const RValue* args, int i) { return Arg_GetString(args, i); }

// Frees the old content first, because overwriting the pointer field would lose whatever the
// result still held. The integer is merely carried in that field and is not dereferenced here.
void SetPointer(RValue& result, intptr_t value) {
    result.Free();
    result.ptr = reinterpret_cast<void*>(value);
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// Still returns null after raising the error, so callers have to test the pointer before using it.
CFontTW* ExistingFontOrRaise(const RValue* args) {
    CFontTW* f = Font_Data(I(args, 0));
    if (!f) Error_Runtime("trying to get texture from non-existing font");
    return f;
}

// The entry a texture value names: none for -1 and for a texture id (0 .. the page table's count).
const TexturePageEntry* EntryOfValue(int64_t value) {
    // These values are turned away before the handle lookup, so a small integer is never searched
    // for as a handle.
    if (value == -1 || (value >= 0 && value <= TexturePageTable_Count())) return nullptr;
    return TextureHandle_Find(value);
}

// Fills all eight numbers or, without an entry or page, none of them. The first four are the left,
// top, right and bottom edges scaled by the page's texel size: with a texel width of 1/1024,
// sourceX 256 and targetWidth 128 give 0.25 and 0.375. The next two are the target offsets,
// unscaled.
bool EntryUvs(const TexturePageEntry* e, double out[8]) {
    const TexturePage* page = e ? Texture_GetPage(e->texture) : nullptr;
    if (!page) return false;
    const float tw = page->texelWidth, th = page->texelHeight;
    out[0] = static_cast<float>(e->sourceX) * tw;
    out[1] = static_cast<float>(e->sourceY) * th;
    out[2] = static_cast<float>(e->sourceX + e->targetWidth) * tw;
    out[3] = static_cast<float>(e->sourceY + e->targetHeight) * th;
    out[4] = e->targetX;
    out[5] = e->targetY;
    // The share of the bounding size that the source covers, such as 48 of 64 giving 0.75. A zero
    // bounding size gives 0 instead of a division by zero.
    out[6] = e->boundingWidth != 0 ? static_cast<double>(e->sourceWidth) / e->boundingWidth : 0.0;
    out[7] = e->boundingHeight != 0 ? static_cast<double>(e->sourceHeight) / e->boundingHeight : 0.0;
    return true;
}

} // namespace

// ---- Fonts ------------------------------------------------------------------------------------------------

DOREVU_BODY(F_FontExists) { SetReal(result, Font_Exists(I(args, 0)) ? 1 : 0); }
DOREVU_BODY(F_FontGetName) { RValue_SetString(&result, Font_GetName(I(args, 0))); }
// Asks the font itself for its name, whereas F_FontGetName looks up the name held for the id. A
// missing font gives an empty string, not an error.
DOREVU_BODY(F_FontGetFontname) {
    const CFontTW* f = Font_Data(I(args, 0));
    RValue_SetString(&result, f ? f->GetName() : "");
}
DOREVU_BODY(F_FontGetSize) {
    const CFontTW* f = Font_Data(I(args, 0));
    SetReal(result, f ? f->GetSize() : 0.0);
}
DOREVU_BODY(F_FontGetBold) {
    const CFontTW* f = Font_Data(I(args, 0));
    SetReal(result, f && f->IsBold() ? 1 : 0);
}
DOREVU_BODY(F_FontGetItalic) {
    const CFontTW* f = Font_Data(I(args, 0));
    SetReal(result, f && f->IsItalic() ? 1 : 0);
}
DOREVU_BODY(F_FontGetFirst) {
    const CFontTW* f = Font_Data(I(args, 0));
    // -1 marks a missing font, as 0 could be a real code point.
    SetReal(result, f ? f->GetFirst() : -1);
}
DOREVU_BODY(F_FontGetLast) {
    const CFontTW* f = Font_Data(I(args, 0));
    SetReal(result, f ? f->GetLast() : -1);
}
DOREVU_BODY(F_FontAddEnableAA) { Font_SetAddAntialias(B(args, 0)); }
DOREVU_BODY(F_FontAddGetEnableAA) { SetReal(result, Font_GetAddAntialias() ? 1 : 0); }

DOREVU_BODY(F_FontAdd) {
    const std::string file = TextArg(args, 0);
    SetReal(result, Font_Add(file.c_str(), static_cast<float>(Arg_GetReal(args, 1)), B(args, 2), B(args, 3),
                             I(args, 4), I(args, 5)));
}

DOREVU_BODY(F_FontAddSprite) {
    const int32_t sprite = I(args, 0);
    if (!Sprite_Exists(sprite)) {
        Error_Runtime("Trying to create font from non-existing sprite.");
        return;
    }
    SetReal(result, Font_AddSprite(sprite, I(args, 1), B(args, 2), I(args, 3)));
}

DOREVU_BODY(F_FontAddSpriteExt) {
    const int32_t sprite = I(args, 0);
    if (!Sprite_Exists(sprite)) {
        Error_Runtime("Trying to create font from non-existing sprite.");
        return;
    }
    // Copied before the remaining arguments are read, so those reads cannot disturb the map text.
    const std::string map = TextArg(args, 1);
    SetReal(result, Font_AddSpriteExt(sprite, map.c_str(), B(args, 2), I(args, 3)));
}

DOREVU_BODY(F_FontReplaceSprite) {
    const int32_t font = I(args, 0), sprite = I(args, 1);
    // The font is tested before the sprite, so when both are missing only the font is reported.
    // Each return keeps the replacement from running even if the error call comes back.
    if (!Font_Exists(font)) {
        Error_Runtime("Trying to replace non-existing font.");
        return;
    }
    if (!Sprite_Exists(sprite)) {
        Error_Runtime("Trying to replace font from non-existing sprite.");
        return;
    }
    SetReal(result, Font_ReplaceSprite(font, sprite, I(args, 2), B(args, 3), I(args, 4)) ? 1 : 0);
}

DOREVU_BODY(F_FontReplaceSpriteExt) {
    const int32_t font = I(args, 0), sprite = I(args, 1);
    if (!Font_Exists(font)) {
        Error_Runtime("Trying to replace non-existing font.");
        return;
    }
    if (!Sprite_Exists(sprite)) {
        Error_Runtime("Trying to replace font from non-existing sprite.");
        return;
    }
    const std::string map = TextArg(args, 2);
    SetReal(result, Font_ReplaceSpriteExt(font, sprite, map.c_str(), B(args, 3), I(args, 4)) ? 1 : 0);
}

DOREVU_BODY(F_FontDelete) {
    const int32_t font = I(args, 0);
    if (!Font_Exists(font)) {
        Error_Runtime("Trying to delete non-existing font.");
        return;
    }
    Font_Delete(font);
    SetReal(result, 1);
}

// ---- Text ---------------------------------------------------------------------------------------------------

DOREVU_BODY(F_DrawGetFont) { SetReal(result, Text_GetFont()); }
// A missing font raises no error here, unlike in F_FontDelete; F_DrawGetFont then answers -1 and
// the default font is used.
DOREVU_BODY(F_DrawSetFont) { Text_SetFont(I(args, 0)); }
DOREVU_BODY(F_DrawGetHalign) { SetReal(result, Text_GetHalign()); }
DOREVU_BODY(F_DrawSetHalign) { Text_SetHalign(I(args, 0)); }
DOREVU_BODY(F_DrawGetValign) { SetReal(result, Text_GetValign()); }
DOREVU_BODY(F_DrawSetValign) { Text_SetValign(I(args, 0)); }

// The temporary string lives until the whole statement ends, so the pointer stays valid during
// measuring. The two -1 values stand for the font's own line height and no wrapping.
DOREVU_BODY(F_StringWidth) { SetReal(result, Text_StringWidth(TextArg(args, 0).c_str(), -1, -1)); }
DOREVU_BODY(F_StringHeight) { SetReal(result, Text_StringHeight(TextArg(args, 0).c_str(), -1, -1)); }
DOREVU_BODY(F_StringWidthExt) {
    const std::string text = TextArg(args, 0);
    SetReal(result, Text_StringWidth(text.c_str(), I(args, 1), I(args, 2)));
}
DOREVU_BODY(F_StringHeightExt) {
    const std::string text = TextArg(args, 0);
    SetReal(result, Text_StringHeight(text.c_str(), I(args, 1), I(args, 2)));
}

DOREVU_BODY(F_DrawText) {
    const float x = F(args, 0), y = F(args, 1);
    const AnyText text(&args[2]);
    Text_Draw(x, y, text.Text(), -1, -1);
}

DOREVU_BODY(F_DrawTextExt) {
    const float x = F(args, 0), y = F(args, 1);
    const AnyText text(&args[2]);
    Text_Draw(x, y, text.Text(), I(args, 3), I(args, 4));
}

DOREVU_BODY(F_DrawTextTransformed) {
    const float x = F(args, 0), y = F(args, 1);
    const AnyText text(&args[2]);
    Text_DrawTransformed(x, y, text.Text(), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}

DOREVU_BODY(F_DrawTextExtTransformed) {
    const float x = F(args, 0), y = F(args, 1);
    const AnyText text(&args[2]);
    Text_DrawTransformed(x, y, text.Text(), I(args, 3), I(args, 4), F(args, 5), F(args, 6), F(args, 7));
}

DOREVU_BODY(F_DrawTextColour) {
    const float x = F(args, 0), y = F(args, 1);
    const AnyText text(&args[2]);
    // Alpha comes from the last argument; the current draw colour and draw alpha play no part,
    // unlike in F_DrawText.
    Text_DrawColour(x, y, text.Text(), -1, -1, C(args, 3), C(args, 4), C(args, 5), C(args, 6), F(args, 7));
}

DOREVU_BODY(F_DrawTextExtColour) {
    const float x = F(args, 0), y = F(args, 1);
    const AnyText text(&args[2]);
    // Separation and wrap width take indices 3 and 4, which moves the colours from 3..6 to 5..8
    // and alpha from 7 to 9 compared with F_DrawTextColour.
    Text_DrawColour(x, y, text.Text(), I(args, 3), I(args, 4), C(args, 5), C(args, 6), C(args, 7), C(args, 8),
                    F(args, 9));
}

DOREVU_BODY(F_DrawTextTransformedColour) {
    const float x = F(args, 0), y = F(args, 1);
    const AnyText text(&args[2]);
    Text_DrawTransformedColour(x, y, text.Text(), -1, -1, F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                               C(args, 7), C(args, 8), C(args, 9), F(args, 10));
}

DOREVU_BODY(F_DrawTextExtTransformedColour) {
    const float x = F(args, 0), y = F(args, 1);
    const AnyText text(&args[2]);
    Text_DrawTransformedColour(x, y, text.Text(), I(args, 3), I(args, 4), F(args, 5), F(args, 6), F(args, 7),
                               C(args, 8), C(args, 9), C(args, 10), C(args, 11), F(args, 12));
}

// ---- Font and texture values ------------------------------------------------------------------------------

DOREVU_BODY(F_FontGetTexture) {
    if (const CFontTW* f = ExistingFontOrRaise(args)) SetPointer(result, f->GetTexture());
}

DOREVU_BODY(F_FontGetUvs) {
    const CFontTW* f = ExistingFontOrRaise(args);
    if (!f) return;
    // Room for eight because EntryUvs writes that many, although only the four edges are returned.
    double uvs[8];
    if (!EntryUvs(EntryOfValue(f->GetTexture()), uvs)) {
        const double plain[4] = {0, 0, 1, 1};
        Array_SetRealsResult(result, plain, 4);
        return;
    }
    Array_SetRealsResult(result, uvs, 4);
}

DOREVU_BODY(F_TextureGetUvs) {
    double uvs[8];
    if (!EntryUvs(EntryOfValue(Arg_GetPtrOrInt(args, 0)), uvs)) {
        // The fallback describes an untrimmed texture: full edges, no offset and shares of 1.
        const double plain[8] = {0, 0, 1, 1, 0, 0, 1, 1};
        Array_SetRealsResult(result, plain, 8);
        return;
    }
    Array_SetRealsResult(result, uvs, 8);
}

DOREVU_BODY(F_TextureGetWidth) {
    SetReal(result, Texture_GetTexelWidth(static_cast<int>(Arg_GetPtrOrInt(args, 0))));
}
DOREVU_BODY(F_TextureGetHeight) {
    SetReal(result, Texture_GetTexelHeight(static_cast<int>(Arg_GetPtrOrInt(args, 0))));
}
DOREVU_BODY(F_TexturePreload) { Texture_Preload(static_cast<int>(Arg_GetPtrOrInt(args, 0))); }
DOREVU_BODY(F_TextureSetPriority) {}

DOREVU_BODY(F_TextureGlobalScale) {
    const int32_t scale = I(args, 0);
    // A power of 2 has a single bit set, so clearing its lowest one leaves 0: 8 & 7 is 0, but 6 &
    // 5 is 4. The sign test comes first because 0 would pass the bit test.
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        Error_Runtime("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    Texture_SetGlobalScale(scale);
}

// Sets the fourth byte of every 4-byte pixel and leaves the other three alone; a 2 by 1 image has
// bytes 3 and 7 written. The buffer must hold width x height x 4 bytes, with no padding between
// rows.
void Pixels_MakeOpaque(unsigned char* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    // Widened before multiplying, since a product such as 50000 x 50000 does not fit a 32-bit int.
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) pixels[4 * i + 3] = 0xFF;
}
