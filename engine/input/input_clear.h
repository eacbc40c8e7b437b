// Clearing the input state (the dialog built-ins, the error display and the loading of a saved game).
#pragma once

// Empties the typed text and clears every key and mouse device 0, in both the message and the frame
// side. Devices 1 to 9 are not touched.
void IO_Clear();
