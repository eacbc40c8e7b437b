// The platform-service built-ins that do their work: the application surface, virtual keys, raw and
// GUI device positions, the GUI size, tilt and keypad, digests and Base64, opening URLs, operating
// system queries, the release-mode switch, and the built-ins of services this platform lacks
// (achievements, cloud saves, analytics, advertising, rating), which check their arguments, hand them
// to the platform's back end (unavailable_services.h) and answer a fixed value.
//
// Each group registrar adds its built-ins (with their older "Pellarin_" names where they have one);
// Pellarin_RegisterFunctions (platform_registration.h) calls them in the family's order.
//
// Errors are runtime errors: "Illegal argument count", "Illegal argument type", "Illegal virtual key
// handle", "Illegal advertising slot number", "Protocol missing from URL. ...", "file URI protocol not
// support.", "malformed analytics parameter must be string, number pair".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

void PlatformBuiltins_RegisterVirtualKeys();
void PlatformBuiltins_RegisterAchievements();
void PlatformBuiltins_RegisterCloud();
void PlatformBuiltins_RegisterUrls();
void PlatformBuiltins_RegisterAdvertising(); // advertising, rating and clickables
void PlatformBuiltins_RegisterSystem();      // timer, operating-system queries, DPI and GUI size
void PlatformBuiltins_RegisterSocial();      // the older social-service names
void PlatformBuiltins_RegisterDevice();      // raw and GUI device positions
void PlatformBuiltins_RegisterServices();    // tilt, keypad, pause, focus, Base64, digests, network,
                                             // power saving, orientation and analytics
void PlatformBuiltins_RegisterApplication(); // the release-mode switch and the application surface
void PlatformBuiltins_RegisterExtensionStubs();

// The raw window position of mouse or touch device 0 to 10; 0 for any other device.
int32_t IO_GetMouseRawX(int32_t device);
int32_t IO_GetMouseRawY(int32_t device);
// A window point in GUI coordinates (unrounded) through the window-to-GUI matrix.
void Touch_TransformPoint(float x, float y, float& guiX, float& guiY);

// The text's code points as 16-bit units, little-endian, no terminating unit: a code point of 0x10000
// or more gives its low 16 bits, then its high 16 bits. Decoding stops at the first zero code point.
std::string Utf8_ToUnits16(const char* text);

// The rectangle (left, top, right, bottom) that the application surface covers in the window, as the
// window layer gives it. The window layer installs the query; without one the rectangle is the whole
// back buffer.
using AppSurfaceRectQuery = void (*)(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
void PlatformBuiltins_SetAppSurfaceRectQuery(AppSurfaceRectQuery query);
