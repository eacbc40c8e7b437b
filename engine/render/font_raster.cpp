// First form of the font rasteriser: fonts from font files are never valid and no library is
// started. Completed by the rasterised fonts and their glyph cache (FreeType).
#include "engine/render/font.h"

#include <algorithm>

class FontRaster {};

void FontRasterDeleter::operator()(FontRaster* raster) const { delete raster; }

void CFontTW::CreateFromFontFile(const char* file, float fontSize, bool isBold, bool isItalic, int32_t firstChar,
                                 int32_t lastChar) {
    Clear();
    name = file ? file : "";
    size = fontSize;
    bold = isBold;
    italic = isItalic;
    charset = 0;
    first = static_cast<uint32_t>(std::max(firstChar, 0));
    last = std::min(lastChar, 255);
    Rasterise();
}

void CFontTW::Rasterise() { valid = false; }

void CFontTW::TouchRasterGlyph(FontGlyph&) {}

int FontRaster_StartLibrary() { return 0; }
