// Modal message box with a title and a text, for errors the user must see.
#pragma once

void Platform_ShowMessageBox(const char* title, const char* text);
