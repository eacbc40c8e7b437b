// Operating-system, display and device queries behind the platform family of built-ins and a few
// others: screen DPI, network state, operating-system version, the device and browser-size variables,
// the os_get_info map, screen orientation and the achievement service's platform hooks.
//
// The language and region are in os_language.h, url_open's back end in open_url.h, the machine id in
// engine/platform/machine_id.h, and the answers for services this platform does not have in
// unavailable_services.h.
//
// Main thread only (OS_GetInfo takes DsMutex).
#pragma once

#include <cstdint>
#include <string>

struct ifaddrs;

// The screen's DPI (SDL's display 0); 96 when it cannot be had (no display, -headless, or SDL does
// not know it).
double Display_GetDpiX();
double Display_GetDpiY();

// True when a network interface other than loopback is up and running with an IPv4 or IPv6 address.
bool OS_IsNetworkConnected();
// The same test over a list as getifaddrs gives it.
bool OS_AnyNetworkInterfaceUp(const ifaddrs* list);

// The kernel's version as major × 65536 + minor (uname's release "6.1.0-18-amd64" gives 6 × 65536 + 1);
// -1 when it cannot be read. The getter of os_version.
double OS_GetVersion();
// The version number of a release text; -1 when it does not begin with major.minor.
double OS_VersionFromRelease(const char* release);

// -1: the getter of os_device and the family's device query.
double OS_GetDeviceStub();

// The graphics layer's back-buffer size; the getters of browser_width and browser_height.
double Browser_GetWidth();
double Browser_GetHeight();

// A new ds_map (under DsMutex) with the graphics adapter's description: "video_adapter_description"
// (a string), the reals "video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
// "video_adapter_revision", "video_adapter_dedicatedvideomemory",
// "video_adapter_dedicatedsystemmemory" and "video_adapter_sharedsystemmemory", and the pointers
// "video_d3d11_device", "video_d3d11_context" and "video_d3d11_swapchain" (null without a device).
// Returns the map's index.
int32_t OS_GetInfo();

// The orientations options.ini allows (0 or 1 each), read by os_lock_orientation.
struct OrientationFlags {
    int32_t landscape = 0;
    int32_t landscapeFlipped = 0;
    int32_t portrait = 0;
    int32_t portraitFlipped = 0;
};
extern OrientationFlags g_OrientationFlags;

// Does nothing: windows on this platform are not turned.
void OS_LockOrientation(int32_t landscape, int32_t portrait, int32_t landscapeFlipped, int32_t portraitFlipped);
// 0 (landscape): behind display_get_orientation and os_lock_orientation.
int32_t Display_OrientationStub();

// "player": the user part of the achievement cache file's name.
const char* Achievement_PlayerPrefix();
// Called by the platform family's start-up: makes the achievement service unavailable, so that the
// family's achievement queue never runs here.
void Achievement_PlatformInit();
