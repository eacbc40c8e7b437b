// The screen capture built-ins of the Graphic family: screen_save(file) writes the part of the window
// the application surface covers, screen_save_part(file, x, y, width, height) a rectangle of the
// client area (clipped to it), each as an opaque PNG file of the save area. A failed read-back or write
// leaves no file and raises nothing.
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

void F_ScreenSave(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_ScreenSavePart(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The rectangle screen_save_part reads: a negative x or y is added to the size and becomes 0; the size
// is limited to what the client area holds right and below of the corner.
struct ScreenRect {
    int x, y, width, height;
};
ScreenRect Screen_ClipPart(int x, int y, int width, int height, int clientWidth, int clientHeight);

// Reads the rectangle of the frame back and writes it, made opaque, as a PNG file; false when nothing
// was written.
bool Screen_SaveRect(const char* name, int x, int y, int width, int height);
