// The platform's built-in variables (operating system and browser), the last global variables.
//
// Main thread only.
#pragma once

// Registers os_type, os_device, os_version, os_browser, browser_width and browser_height, read-only.
void Pellarin_RegisterVariables();
