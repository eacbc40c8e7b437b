#include "engine/app/screen_capture.h"

#include <algorithm>
#include <string>

#include "engine/app/game_options.h"
#include "engine/app/view_mapping.h"
#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/gpu/image_png_write.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/platform/window_geometry.h"
#include "engine/render/text.h"
#include "engine/render/text_builtins.h"

namespace {

// The game's default draw colour for the text draw state's reset.
uint32_t DefaultDrawColour() {
    const GameOptions& o = Options_Get();
    return o.hasDrawColour ? o.drawColour : 0u;
}

[[maybe_unused]] const bool s_colourSourceInstalled = (Text_SetDefaultColourSource(DefaultDrawColour), true);

} // namespace

bool Screen_SaveRect(const char* name, int x, int y, int width, int height) {
    if (!name || width <= 0 || height <= 0) return false;
    uint32_t* pixels = Screen_ReadPixels(x, y, width, height);
    if (!pixels) return false;
    auto* bytes = reinterpret_cast<unsigned char*>(pixels);
    Pixels_MakeOpaque(bytes, width, height);
    const bool written = write_png_file(name, bytes, width, height);
    MemoryManager_Free(pixels);
    return written;
}

void F_ScreenSave(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    const SurfaceRect r = Window_GetAppSurfaceRect();
    Screen_SaveRect(name.c_str(), r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
}

void F_ScreenSavePart(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    int x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    int width = Arg_GetInt32(args, 3), height = Arg_GetInt32(args, 4);
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    width = std::min(width, Window_GetClientWidth() - x);
    height = std::min(height, Window_GetClientHeight() - y);
    if (width > 0 && height > 0) Screen_SaveRect(name.c_str(), x, y, width, height);
}
