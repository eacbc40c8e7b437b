// Hooks of the display around modal dialogs.
#pragma once

// Called before an error box or a dialog is shown. Nothing needs doing on this platform.
void Display_BeforeModalDialog();
