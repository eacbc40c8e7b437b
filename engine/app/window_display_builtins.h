// The display and window built-ins: the desktop display (size, colour depth, refresh rate, modes, the
// system cursor), the game window (size, position, caption, colour, cursor, full screen, the mouse in
// window and room coordinates) and the frame pacer's timing switches. The Graphic family's registrar
// adds them to the built-in table (engine/app/graphic_registration.h).
//
// Each reads its arguments, calls one service and sets its result; the built-ins said to give nothing
// leave the result as the caller gave it. Integer arguments are read as int32, flags as booleans,
// window_get_visible_rects's corners as reals and captions as text; a wrong argument raises the
// reader's error.
//
// The desktop itself is never changed: a display mode that is set is the one the window would use full
// screen (engine/platform/display_mode.h), and the display-mode setters report whether the display
// has that mode. Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

#define DOREVU_WINDOW_DISPLAY_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

// ---- Display -------------------------------------------------------------------------------------------
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetWidth);       // display_get_width(): the display's right edge
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetHeight);      // display_get_height(): its bottom edge
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetColordepth);  // display_get_colordepth(): bits, -1 unreadable
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetFrequency);   // display_get_frequency(): Hz, -1 unreadable
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetOrientation); // display_get_orientation(): always 0
// display_set_size(w, h), display_set_colordepth(bits), display_set_frequency(hz),
// display_set_all(w, h, hz, bits): sets the mode (fields at 0 or below keep theirs), then resets the
// display at once whatever the outcome; 1 when the mode was set, else 0.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetSize);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetColordepth);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetFrequency);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetAll);
// display_test_all(w, h, hz, bits): 1 when the mode would be accepted, else 0; nothing changes.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayTestAll);
// display_reset(aa level, vsync): stores the anti-aliasing level (its low byte; 0 when the device
// cannot multisample that many) and the vsync switch, then arms the display reset for the start of the
// next frame; this frame is not presented. Gives nothing.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayReset);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayMouseGetX);       // display_mouse_get_x(): system cursor, screen
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayMouseGetY);       // display_mouse_get_y()
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayMouseSet);        // display_mouse_set(x, y): only with the focus
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetUiVisibility); // display_set_ui_visibility(flags): no effect, 0
// display_set_timing_method(method): 0 chooses sleep pacing, 1 clears that choice, others change
// nothing. display_get_timing_method(): 0 while sleep pacing is chosen, else 1.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetTimingMethod);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetTimingMethod);
// display_set_sleep_margin(ms) stores the margin busy waits spin for; display_get_sleep_margin() gives it.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplaySetSleepMargin);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_DisplayGetSleepMargin);

// ---- Window --------------------------------------------------------------------------------------------
// Switches this platform does not have: the setters do nothing, window_get_visible gives 1 and the
// other getters 0.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetVisible);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetVisible);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetShowborder);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetShowborder);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetShowicons);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetShowicons);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetStayontop);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetStayontop);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetSizeable);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetSizeable);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowDefault);        // window_default(): no effect
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewMouseSet);   // window_view_mouse_set(view, x, y): no effect
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewsMouseSet);  // window_views_mouse_set(x, y): no effect
// window_set_fullscreen(flag): asks for full screen or windowed (applied by the display reset it arms).
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetFullscreen);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetFullscreen);  // window_get_fullscreen(): 1 or 0
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetCaption);     // window_set_caption(text)
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetCaption);     // window_get_caption(): a new string
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetCursor);      // window_set_cursor(cursor constant)
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetCursor);      // window_get_cursor()
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetColour);      // window_set_colour(colour), window_set_color
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetColour);      // window_get_colour(): 24-bit colour, unsigned
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetMinWidth);    // window_set_min_width(value) and the three others
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetMaxWidth);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetMinHeight);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetMaxHeight);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetPosition);    // window_set_position(x, y): the client area's corner
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetSize);        // window_set_size(w, h): arms the display reset
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowSetRectangle);   // window_set_rectangle(x, y, w, h)
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowCenter);         // window_center()
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetX);           // window_get_x(): client area, screen pixels
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetY);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetWidth);       // window_get_width(): the client area's width
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetHeight);
// window_get_visible_rects(x1, y1, x2, y2): an array of 8 reals per display: the part of the rectangle
// on it (left, top, right, bottom; zeros when they do not overlap), then the display's rectangle.
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowGetVisibleRects);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowMouseGetX);      // window_mouse_get_x(): client pixels
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowMouseGetY);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowMouseSet);       // window_mouse_set(x, y): client pixels
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewMouseGetX);  // window_view_mouse_get_x(view): room, that view
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewMouseGetY);
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewsMouseGetX); // window_views_mouse_get_x(): room, view under it
DOREVU_WINDOW_DISPLAY_BUILTIN(F_WindowViewsMouseGetY);

#undef DOREVU_WINDOW_DISPLAY_BUILTIN
