#include "game/console/screen.h"

#include "game/console/palette.h"

namespace console {

namespace Screen {

void Draw() {}
void End() {}

void UpdatePalette(const ScriptValue& index, const ScriptValue& colour) {
    UpdateScreenPalette(index.Int(), colour.Real());
}

double PaletteElement(int32_t i) {
    if (i < 0 || i >= kScreenPaletteElements) return 0;
    const int64_t c = static_cast<int64_t>(ScreenPaletteEntry(i / 3));
    const int shift = 16 - 8 * (i % 3);
    return static_cast<double>((c >> shift) & 255) * 0.00390625;
}

} // namespace Screen

} // namespace console
