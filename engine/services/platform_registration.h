// The platform family's registrars and the answers of the built-ins of platforms this one is not:
// console platforms, Windows 8 and UWP tiles, Windows Phone tiles and push notifications.
//
//   Pellarin_RegisterFunctions: the family's start-up (achievement queue and platform), then its
//     built-ins in order (virtual keys, achievements, cloud, URLs, advertising, system and GUI size,
//     the older social names, the mouse built-ins, tilt to analytics, Windows Phone tiles, release
//     mode and application surface, extension stubs, the console-platform names), then the operator
//     built-ins.
//   LiveTile_RegisterFunctions: the Windows 8 and UWP names.
//   InitPushFunctions: the six local-notification names.
//
// The shared answers (none reads an argument):
//   Stub_ReturnMinusOne   -1                     console-platform names
//   Win8_NotSupported      0, "Windows8 functionality not supported\n"
//   UWP_NotSupported       0, "Windows UWP functionality not supported\n"
//   Push_NotSupported      0, "Push notification functionality not supported on this platform\n"
//   Push_ReturnMinusOne   -1
//   WinPhone_NotSupported  undefined, "Windows Phone functionality not supported on this platform\n"
// The lines go to the debug console.
//
// Main thread only, during start-up.
#pragma once

#include <cstdint>

void Pellarin_RegisterFunctions();
void LiveTile_RegisterFunctions();
void InitPushFunctions();

// The push-notification step of the frame's asynchronous processing: nothing on this platform.
void Push_NoOp();

// The names bound to the shared console-platform answer, in registration order.
int32_t ConsolePlatform_NameCount();
const char* ConsolePlatform_Name(int32_t index); // null outside
