// First form of the embedded font: no glyphs and not valid, so text drawn in version-2 mode without a
// font of the game's own draws nothing. Completed by the embedded font data (generated from a free
// monospace font).
#include "engine/render/font.h"

void CFontTW::CreateFromDescription() {
    Clear();
    valid = false;
}
