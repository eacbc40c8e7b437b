// Modal message box with a title and a text, for errors the user must see.
#pragma once

void Platform_ShowMessageBox(const char* title, const char* text);

// The answer of a question or information box shown through SDL.
enum class BoxAnswer { Yes, No, Unavailable };
// A modal box with Yes (Return) and No (Escape; closing the box counts as No): Unavailable, showing
// nothing, without a display, with -headless or message boxes switched off, or when SDL cannot show one.
BoxAnswer Platform_AskQuestionBox(const char* title, const char* text);
// A modal information box with OK: Yes once closed, else Unavailable as above.
BoxAnswer Platform_ShowInformationBox(const char* title, const char* text);
