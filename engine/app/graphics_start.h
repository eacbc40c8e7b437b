// The start-up step that brings up graphics on the main window.
//
// First form until the graphics layer lands: there is nothing to start, and the step succeeds.
#pragma once

// False when graphics could not start (start-up then skips input, splash and game preparation).
bool Graphics_Start();
