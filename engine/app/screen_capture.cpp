/*
 * Turns part of the current frame into an opaque PNG file. Both built-ins work out a rectangle,
 * one from the application surface's window corners and one by clipping script arguments to the
 * client area, and hand it to Screen_SaveRect, which reads back, forces opacity, writes and frees.
 * The default colour source of the text module is also installed here, during static
 * initialisation.
 */
#include "engine/app/screen_capture.h"

#include <algorithm>
#include <cstdint>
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

// The comma expression exists for its call and yields true. What is passed is the function, so the
// options are read whenever it is called.
[[maybe_unused]] const bool s_colourSourceInstalled = (Text_SetDefaultColourSource(DefaultDrawColour), true);

} // namespace

bool Screen_SaveRect(const char* name, int x, int y, int width, int height) {
    if (!name || width <= 0 || height <= 0) return false;
    uint32_t* pixels = Screen_ReadPixels(x, y, width, height);
    if (!pixels) return false;
    auto* bytes = reinterpret_cast<unsigned char*>(pixels);
    Pixels_MakeOpaque(bytes, width, height);
    const bool written = write_png_file(name, bytes, width, height);
    // Freed whether or not the write worked; this function owns the pixels it read back.
    MemoryManager_Free(pixels);
    return written;
}

void F_ScreenSave(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    const SurfaceRect r = Window_GetAppSurfaceRect();
    Screen_SaveRect(name.c_str(), r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
}

// For a client area of 640 by 100, the part (-10, 20, 50, 100) becomes (0, 20, 40, 80).
ScreenRect Screen_ClipPart(int x, int y, int width, int height, int clientWidth, int clientHeight) {
    // In 64 bits: a corner far outside must not wrap the sizes around.
    int64_t x64 = x, y64 = y, w64 = width, h64 = height;
    if (x64 < 0) {
        w64 += x64;
        x64 = 0;
    }
    if (y64 < 0) {
        h64 += y64;
        y64 = 0;
    }
    w64 = std::min<int64_t>(w64, clientWidth - x64);
    h64 = std::min<int64_t>(h64, clientHeight - y64);
    // A corner past the right or bottom edge gives a negative size, raised to 0, which the caller
    // takes as nothing to save.
    return {static_cast<int>(x64), static_cast<int>(y64), static_cast<int>(std::max<int64_t>(w64, 0)),
            static_cast<int>(std::max<int64_t>(h64, 0))};
}

void F_ScreenSavePart(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    const ScreenRect r = Screen_ClipPart(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                         Arg_GetInt32(args, 4), Window_GetClientWidth(), Window_GetClientHeight());
    if (r.width > 0 && r.height > 0) Screen_SaveRect(name.c_str(), r.x, r.y, r.width, r.height);
}
