// Mapping between window pixels and room positions through the views drawn last frame.
//
// First form: only the start-up step exists; the window layer completes the mapping.
#pragma once

// Start-up step: the application surface on and drawn automatically, every mapping slot unused.
void Window_InitViewMapping();
