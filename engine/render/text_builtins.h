// The font, text and texture built-ins: the font part of the resource family (queries, adding sprite
// fonts and fonts from font files, replacing and deleting fonts) and the text, font-texture and texture
// part of the Graphic family (drawing and measuring text, the current font and alignments, texture
// handles, their sizes and texture coordinates).
//
// A font argument is a font index read as an integer. Texture values handed out come from the texture
// handle table (a texture-page entry's handle) or are texture ids. The Graphic and Resource families'
// registrars (engine/app) register them. Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

#define DOREVU_TEXT_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

// ---- Fonts (resource family) -------------------------------------------------------------------------
DOREVU_TEXT_BUILTIN(F_FontExists);          // font_exists(font)
DOREVU_TEXT_BUILTIN(F_FontGetName);         // font_name / font_get_name(font)
DOREVU_TEXT_BUILTIN(F_FontGetFontname);     // font_get_fontname(font): the face name ("" when missing)
DOREVU_TEXT_BUILTIN(F_FontGetSize);         // font_get_size(font): 0 when missing
DOREVU_TEXT_BUILTIN(F_FontGetBold);         // font_get_bold(font): false when missing
DOREVU_TEXT_BUILTIN(F_FontGetItalic);       // font_get_italic(font): false when missing
DOREVU_TEXT_BUILTIN(F_FontGetFirst);        // font_get_first(font): -1 when missing
DOREVU_TEXT_BUILTIN(F_FontGetLast);         // font_get_last(font): -1 when missing
DOREVU_TEXT_BUILTIN(F_FontAddEnableAA);     // font_add_enable_aa(flag)
DOREVU_TEXT_BUILTIN(F_FontAddGetEnableAA);  // font_add_get_enable_aa()
DOREVU_TEXT_BUILTIN(F_FontAdd);             // font_add(file, size, bold, italic, first, last)
DOREVU_TEXT_BUILTIN(F_FontAddSprite);       // font_add_sprite(sprite, first, proportional, separation)
DOREVU_TEXT_BUILTIN(F_FontAddSpriteExt);    // font_add_sprite_ext(sprite, map, proportional, separation)
DOREVU_TEXT_BUILTIN(F_FontReplaceSprite);   // font_replace_sprite(font, sprite, first, proportional, separation)
DOREVU_TEXT_BUILTIN(F_FontReplaceSpriteExt); // font_replace_sprite_ext(font, sprite, map, proportional, separation)
DOREVU_TEXT_BUILTIN(F_FontDelete);          // font_delete(font)

// ---- Text (Graphic family) ----------------------------------------------------------------------------
DOREVU_TEXT_BUILTIN(F_DrawGetFont);
DOREVU_TEXT_BUILTIN(F_DrawSetFont);
DOREVU_TEXT_BUILTIN(F_DrawGetHalign);
DOREVU_TEXT_BUILTIN(F_DrawSetHalign);
DOREVU_TEXT_BUILTIN(F_DrawGetValign);
DOREVU_TEXT_BUILTIN(F_DrawSetValign);
DOREVU_TEXT_BUILTIN(F_StringWidth);          // string_width(text)
DOREVU_TEXT_BUILTIN(F_StringHeight);         // string_height(text)
DOREVU_TEXT_BUILTIN(F_StringWidthExt);       // string_width_ext(text, separation, width)
DOREVU_TEXT_BUILTIN(F_StringHeightExt);      // string_height_ext(text, separation, width)
DOREVU_TEXT_BUILTIN(F_DrawText);             // draw_text(x, y, value)
DOREVU_TEXT_BUILTIN(F_DrawTextExt);          // draw_text_ext(x, y, value, separation, width)
DOREVU_TEXT_BUILTIN(F_DrawTextTransformed);  // draw_text_transformed(x, y, value, xs, ys, angle)
DOREVU_TEXT_BUILTIN(F_DrawTextExtTransformed); // draw_text_ext_transformed(x, y, value, sep, w, xs, ys, angle)
DOREVU_TEXT_BUILTIN(F_DrawTextColour);       // draw_text_colour(x, y, value, c1..c4, alpha)
DOREVU_TEXT_BUILTIN(F_DrawTextExtColour);    // draw_text_ext_colour(x, y, value, sep, w, c1..c4, alpha)
DOREVU_TEXT_BUILTIN(F_DrawTextTransformedColour); // (x, y, value, xs, ys, angle, c1..c4, alpha)
DOREVU_TEXT_BUILTIN(F_DrawTextExtTransformedColour); // (x, y, value, sep, w, xs, ys, angle, c1..c4, alpha)

// ---- Font and texture values (Graphic family) ------------------------------------------------------
DOREVU_TEXT_BUILTIN(F_FontGetTexture);       // font_get_texture(font)
DOREVU_TEXT_BUILTIN(F_FontGetUvs);           // font_get_uvs(font, unused): [left, top, right, bottom]
DOREVU_TEXT_BUILTIN(F_TextureGetUvs);        // texture_get_uvs(texture): 8 reals
DOREVU_TEXT_BUILTIN(F_TextureGetWidth);      // texture_get_width(texture)
DOREVU_TEXT_BUILTIN(F_TextureGetHeight);     // texture_get_height(texture)
DOREVU_TEXT_BUILTIN(F_TexturePreload);       // texture_preload(texture)
DOREVU_TEXT_BUILTIN(F_TextureSetPriority);   // texture_set_priority(texture, priority): no effect here
DOREVU_TEXT_BUILTIN(F_TextureGlobalScale);   // texture_global_scale(scale): a positive power of 2

// ---- Helpers -------------------------------------------------------------------------------------
// Sets the alpha byte of every 32-bit pixel to 255.
void Pixels_MakeOpaque(unsigned char* pixels, int width, int height);
