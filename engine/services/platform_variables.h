// The platform's built-in variables (operating system and browser), the last global variables. All
// are read-only reals read live at every access:
//   os_type         0 (os_windows: the game takes its Windows branch, with the program exchange)
//   os_device       -1
//   os_version      the kernel's major × 65536 + minor (OS_GetVersion)
//   os_browser      -1 (browser_not_a_browser)
//   browser_width   the back buffer's width
//   browser_height  the back buffer's height
//
// Main thread only.
#pragma once

// Registers os_type, os_device, os_version, os_browser, browser_width and browser_height, in this order.
void Pellarin_RegisterVariables();
