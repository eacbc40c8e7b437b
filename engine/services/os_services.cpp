/*
 * Answers queries about the machine: display density, network state, kernel version, back buffer
 * size and a map of graphics adapter details. The density, network and version queries ask the
 * system at each call and fall back to a fixed answer when it fails. The interface test and the
 * version parser are kept apart from the system calls that feed them, so they work on whatever
 * list or text they are given.
 */
#include "engine/services/os_services.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cstdlib>

#include "engine/base/settings.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/adapter_info.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/services/platform_service_state.h"
#include "engine/platform/sdl_video.h"

OrientationFlags g_OrientationFlags;

namespace {

constexpr double kDefaultDpi = 96.0;

// Headless runs and runs without a named display leave before video is touched. Only display 0 is
// asked, and a failed query or a density that is not positive also ends in the default.
double DisplayDpi(bool horizontal) {
    if (g_Settings.headless || !Platform_DisplayNamed()) return kDefaultDpi;
    SdlVideoScope video;
    if (!video.Ok()) return kDefaultDpi;
    float dpiX = 0.0f;
    float dpiY = 0.0f;
    if (SDL_GetDisplayDPI(0, nullptr, &dpiX, &dpiY) != 0) return kDefaultDpi;
    const double dpi = horizontal ? dpiX : dpiY;
    return dpi > 0.0 ? dpi : kDefaultDpi;
}

void AddString(CDS_Map* map, const char* key, const char* text) {
    map->AddKeyValue(key, 0.0, text);
}

void AddReal(CDS_Map* map, const char* key, double real) {
    map->AddKeyValue(key, real, nullptr);
}

// The value is filled in by hand so that it carries the raw address tagged as a pointer, not a
// number. Only the key is freed afterwards, once Add has used it.
void AddPointer(CDS_Map* map, const char* key, void* pointer) {
    RValue keyValue = RValue_MakeUndefined();
    RValue_SetString(&keyValue, key);
    RValue value;
    value.ptr = pointer;
    value.flags = 0;
    value.kind = VALUE_PTR;
    map->Add(&keyValue, &value);
    keyValue.Free();
}

} // namespace

double Display_GetDpiX() {
    return DisplayDpi(true);
}

double Display_GetDpiY() {
    return DisplayDpi(false);
}

bool OS_AnyNetworkInterfaceUp(const ifaddrs* list) {
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs can list an interface without an address, so this test must come before the
        // family is read.
        if (entry->ifa_addr == nullptr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = entry->ifa_flags;
        // Loopback is normally up even on a machine with no network, so counting it would make the
        // answer true almost everywhere.
        if ((flags & IFF_LOOPBACK) != 0) continue;
        if ((flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0) return true;
    }
    return false;
}

bool OS_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    // The answer is taken before the list is freed, since the walk reads the list's own nodes.
    const bool up = OS_AnyNetworkInterfaceUp(list);
    ::freeifaddrs(list);
    return up;
}

// Packs major and minor into one number: "5.15.0-generic" gives 5 * 65536 + 15 = 327695. Text
// after the minor number is ignored, but a release without a dot and a minor number gives -1.
double OS_VersionFromRelease(const char* release) {
    if (release == nullptr) return -1;
    char* end = nullptr;
    const long major = std::strtol(release, &end, 10);
    // Keeping both parts within 16 bits stops the minor from spilling into the major; a number too
    // long for strtol comes back as its limit and is refused here as well.
    if (end == release || *end != '.' || major < 0 || major > 65535) return -1;
    const char* minorText = end + 1;
    const long minor = std::strtol(minorText, &end, 10);
    if (end == minorText || minor < 0 || minor > 65535) return -1;
    return static_cast<double>(major) * 65536.0 + static_cast<double>(minor);
}

double OS_GetVersion() {
    utsname names {};
    if (::uname(&names) != 0) return -1;
    return OS_VersionFromRelease(names.release);
}

double OS_GetDeviceStub() {
    return -1;
}

double Browser_GetWidth() {
    return Gpu_BackBufferWidth();
}

double Browser_GetHeight() {
    return Gpu_BackBufferHeight();
}

int32_t OS_GetInfo() {
    // Held until return, so the map is created, looked up and filled under one lock.
    DsMutexLock lock;
    const int32_t index = DsMap_CreateFromPairs(0, nullptr);
    CDS_Map* map = DsMap_Get(index);
    if (map == nullptr) return index;
    const GpuAdapterInfo& adapter = Gpu_GetAdapterInfo();
    AddString(map, "video_adapter_description", adapter.description.c_str());
    AddReal(map, "video_adapter_vendorid", adapter.vendorId);
    AddReal(map, "video_adapter_deviceid", adapter.deviceId);
    AddReal(map, "video_adapter_subsysid", adapter.subsystemId);
    AddReal(map, "video_adapter_revision", adapter.revision);
    AddReal(map, "video_adapter_dedicatedvideomemory", adapter.dedicatedVideoMemory);
    AddReal(map, "video_adapter_dedicatedsystemmemory", adapter.dedicatedSystemMemory);
    AddReal(map, "video_adapter_sharedsystemmemory", adapter.sharedSystemMemory);
    AddPointer(map, "video_d3d11_device", adapter.device);
    AddPointer(map, "video_d3d11_context", adapter.context);
    AddPointer(map, "video_d3d11_swapchain", adapter.swapChain);
    return index;
}

// All four values are ignored, and g_OrientationFlags is left as it was.
void OS_LockOrientation(int32_t /*landscape*/, int32_t /*portrait*/, int32_t /*landscapeFlipped*/,
                        int32_t /*portraitFlipped*/) {}

int32_t Display_OrientationStub() {
    return 0;
}

const char* Achievement_PlayerPrefix() {
    return "player";
}

void Achievement_PlatformInit() {
    Achievements_SetAvailable(false);
}
