/*
 * Carries out the script built-ins of the platform family: a typical one reads its arguments, does
 * its work through the engine's window, input, storage or digest layers and writes its answer to
 * result. Calls for achievements, cloud saves, advertising and analytics check or read their
 * arguments and then go by name to BackEnd, which looks up a body and drops what it answers. State
 * that outlives a call lies mostly in engine globals such as g_WindowSources and g_GuiSettings.
 * The Register functions at the end bind script names to these bodies, group by group, often with
 * an older name beside the newer one.
 */
#include "engine/services/platform_builtins.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/base64.h"
#include "engine/base/debug_console.h"
#include "engine/base/md5.h"
#include "engine/base/memory_manager.h"
#include "engine/base/sha1.h"
#include "engine/base/utf8.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/gpu/adapter_info.h"
#include "engine/gpu/gui_settings.h"
#include "engine/input/virtual_keys.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_tables.h"
#include "engine/library/release_mode.h"
#include "engine/platform/machine_id.h"
#include "engine/platform/main_window.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_sources.h"
#include "engine/services/open_url.h"
#include "engine/services/os_language.h"
#include "engine/services/os_services.h"
#include "engine/services/platform_service_state.h"
#include "engine/services/unavailable_services.h"
#include "engine/storage/load_save_file.h"
#include "engine/storage/rooted_names.h"
#include "engine/storage/save_area.h"

namespace {

// The signature shared by the functions handed to Code_Function_Add below. The macro adds no check
// of argc, so a body that takes an optional argument has to test argc before it touches args, as
// F_AchievementShow does.
#define PLATFORM_BUILTIN(name)                                                                               \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args)

// An exclusive limit like the next one: a raw index has to be below both this and
// kWindowInputDevices, and a GUI index below 10.
constexpr int32_t kRawDevices = 11; // mouse or touch devices with a raw position
constexpr int32_t kGuiDevices = 10; // devices with a GUI position
// Slots run from 0 to 4; AdvertisingSlot raises for the rest.
constexpr int32_t kAdvertisingSlots = 5;
// Counts the terminator, so paths and file URLs are cut to 1023 bytes.
constexpr size_t kUrlPathSize = 1024;
// Bytes FeedFile reads from disk at a time; the buffer sits on the stack.
constexpr size_t kDigestPiece = 2048;
// Longest machine id, in bytes, that os_get_info stores under "udid".
constexpr int kUdidLength = 2047;

// Null until PlatformBuiltins_SetAppSurfaceRectQuery is called; application_get_position then
// answers with the whole back buffer.
AppSurfaceRectQuery g_AppSurfaceRect = nullptr;

// Hands the arguments to the platform's back end of a built-in, which does nothing on this platform;
// its answer (if any) is dropped.
void BackEnd(const char* name, int argc, RValue* args) {
    // A name without a body is passed over silently, so a misspelt name in a caller shows no error
    // here.
    const UnavailableServiceBody body = UnavailableService_Body(name);
    if (body == nullptr) return;
    RValue ignored = RValue_MakeUndefined();
    body(ignored, nullptr, nullptr, argc, args);
    // The body may have left a value that owns memory, and nobody else sees it, so it is released
    // here.
    ignored.Free();
}

// Tests the kind as it stands and converts nothing: a number that could be turned into text does
// not pass.
bool IsString(const RValue& value) {
    return value.Kind() == VALUE_STRING;
}

// Only the real kind passes, so a value of another kind is refused even where Arg_GetReal could
// convert it.
bool IsReal(const RValue& value) {
    return value.Kind() == VALUE_REAL;
}

// ---- Application surface -------------------------------------------------------------------------

PLATFORM_BUILTIN(F_ApplicationSurfaceEnable) {
    (void)argc;
    (void)result;
    const double enable = Arg_GetReal(args, 0);
    // The size is saved whenever the surface is on before the call, even if the call only turns it
    // on again. A call made while it is off leaves the saved size alone, so disabling twice does
    // not overwrite the last size in use.
    if (g_WindowSources.appSurfaceEnabled) {
        g_AppSurfaceSize.savedWidth = g_AppSurfaceSize.width;
        g_AppSurfaceSize.savedHeight = g_AppSurfaceSize.height;
    }
    // Script truth as used here: 1 turns it on, while 0, 0.5 and negative numbers turn it off.
    // This comes after the test above, which needs the old state.
    g_WindowSources.appSurfaceEnabled = enable > 0.5;
}

PLATFORM_BUILTIN(F_ApplicationSurfaceIsEnabled) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, g_WindowSources.appSurfaceEnabled ? 1 : 0);
}

PLATFORM_BUILTIN(F_ApplicationSurfaceDrawEnable) {
    (void)argc;
    (void)result;
    // Changes the automatic drawing alone; whether the surface exists for the game is
    // appSurfaceEnabled, which stays as it was.
    g_WindowSources.appSurfaceAutoDraw = Arg_GetReal(args, 0) > 0.5;
}

PLATFORM_BUILTIN(F_ApplicationGetPosition) {
    (void)argc;
    (void)args;
    // The default answer is the whole back buffer, for example 0, 0, 1280, 720. A query, when set,
    // is handed the four elements to fill in.
    int32_t rect[4] = {0, 0, Gpu_BackBufferWidth(), Gpu_BackBufferHeight()};
    if (g_AppSurfaceRect) g_AppSurfaceRect(rect[0], rect[1], rect[2], rect[3]);
    // The fields of result are written directly below, so whatever it held has to be released
    // first or it would leak.
    RValue_FreeToUndefined(&result);
    RefDynamicArrayOfRValue* array = Array_Create();
    result.arr = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // The array went into result by hand, not through a setter, so the collector is told of the
    // new reference here.
    GC_WriteBarrier(GC_TopRoot(), array);
    // The writes below index the items directly, so the four places have to exist first.
    array->Grow(4);
    for (int i = 0; i < 4; ++i)
        array->items[i] = RValue_MakeReal(rect[i]);
}

// ---- Virtual keys --------------------------------------------------------------------------------

PLATFORM_BUILTIN(F_VirtualKeyAdd) {
    (void)argc;
    // Set before anything can fail: when no key can be added the script gets -1, which
    // VirtualKeySlot also refuses as a handle.
    RValue_SetReal(&result, -1);
    VirtualKey* key = IO_AddVirtualKey();
    if (key == nullptr) return;
    const int32_t x = Arg_GetInt32(args, 0);
    const int32_t y = Arg_GetInt32(args, 1);
    const int32_t width = Arg_GetInt32(args, 2);
    const int32_t height = Arg_GetInt32(args, 3);
    VirtualKey_SetRect(*key, x, y, width, height);
    key->key = Arg_GetInt32(args, 4);
    // Assigned, not or-ed in, so the shown bit is clear whatever the slot held before: a new key
    // stays hidden until virtual_key_show sets it.
    key->flags = kVirtualKeyInUse;
    key->u = key->v = key->button = 0;
    // Script handles are the slot index plus one, so slot 0 is handle 1 and handle 0 is never
    // valid. VirtualKeySlot undoes the step; the two have to change together.
    RValue_SetReal(&result, key->index + 1);
}

// The slot of a handle argument, or -1 after raising the handle error.
int32_t VirtualKeySlot(RValue* args) {
    // With 4 slots, handles 1 to 4 give slots 0 to 3; handle 0 gives -1 and handle 5 gives 4, and
    // both raise.
    const int32_t slot = Arg_GetInt32(args, 0) - 1;
    if (slot < 0 || slot >= IO_VirtualKeyCount()) {
        Error_Runtime("Illegal virtual key handle");
        return -1;
    }
    return slot;
}

PLATFORM_BUILTIN(F_VirtualKeyDelete) {
    (void)argc;
    (void)result;
    const int32_t slot = VirtualKeySlot(args);
    // The error has already been raised for a bad handle; the test keeps -1 from reaching the
    // delete.
    if (slot >= 0) IO_DeleteVirtualKey(slot);
}

PLATFORM_BUILTIN(F_VirtualKeyShow) {
    (void)argc;
    (void)result;
    // The slot goes on unchecked, so after a bad handle this relies on IO_GetVirtualKey answering
    // null for -1. F_VirtualKeyHide does the same.
    if (VirtualKey* key = IO_GetVirtualKey(VirtualKeySlot(args))) key->flags |= kVirtualKeyShown;
}

PLATFORM_BUILTIN(F_VirtualKeyHide) {
    (void)argc;
    (void)result;
    if (VirtualKey* key = IO_GetVirtualKey(VirtualKeySlot(args)))
        key->flags = static_cast<uint16_t>(key->flags & ~kVirtualKeyShown);
}

// ---- Devices and GUI coordinates -----------------------------------------------------------------

PLATFORM_BUILTIN(F_DeviceMouseRawX) {
    (void)argc;
    // A device out of range is no error: IO_GetMouseRawX answers 0 for it.
    RValue_SetReal(&result, IO_GetMouseRawX(Arg_GetInt32(args, 0)));
}

PLATFORM_BUILTIN(F_DeviceMouseRawY) {
    (void)argc;
    RValue_SetReal(&result, IO_GetMouseRawY(Arg_GetInt32(args, 0)));
}

// GUI x (column 0) or y (column 1) of a device, floored; false for a device without one.
bool DeviceGuiPosition(int32_t device, int column, float& out) {
    // Checked here because the raw getters answer 0 for a bad device, which could not be told from
    // a real position at 0.
    if (device < 0 || device >= kGuiDevices) return false;
    const float x = static_cast<float>(IO_GetMouseRawX(device));
    const float y = static_cast<float>(IO_GetMouseRawY(device));
    const float* m = g_WindowToGuiMatrix;
    // The matrix is held as 16 floats with the point as a row vector: GUI x takes elements 0, 4
    // and 12, GUI y takes 1, 5 and 13. Elements 12 and 13 are the offset.
    const float product = x * m[column] + y * m[4 + column];
    // Floored, not truncated, so positions left of or above the GUI keep their order: -0.5 becomes
    // -1, not 0. Touch_TransformPoint does the same sum without the floor.
    out = std::floor(product + m[12 + column]);
    return true;
}

PLATFORM_BUILTIN(F_DeviceMouseXToGui) {
    (void)argc;
    float x = 0;
    // For a device outside 0 to 9 nothing is written, and result stays as the caller made it.
    if (DeviceGuiPosition(Arg_GetInt32(args, 0), 0, x)) RValue_SetReal(&result, x);
}

PLATFORM_BUILTIN(F_DeviceMouseYToGui) {
    (void)argc;
    float y = 0;
    if (DeviceGuiPosition(Arg_GetInt32(args, 0), 1, y)) RValue_SetReal(&result, y);
}

// Nothing stores a tilt or opens a keypad on this platform.
PLATFORM_BUILTIN(F_DeviceGetTilt) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_DeviceIsKeypadOpen) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, 0);
}

// ---- GUI size and screen -------------------------------------------------------------------------

PLATFORM_BUILTIN(F_DisplayGetGuiWidth) {
    (void)argc;
    (void)args;
    // A negative size means that the script has set none, and the application surface's size is
    // used instead. Zero counts as a set size and is returned as it is.
    const int32_t width = g_GuiSettings.guiWidth;
    RValue_SetReal(&result, width >= 0 ? width : AppSurface_GetWidth());
}

PLATFORM_BUILTIN(F_DisplayGetGuiHeight) {
    (void)argc;
    (void)args;
    const int32_t height = g_GuiSettings.guiHeight;
    RValue_SetReal(&result, height >= 0 ? height : AppSurface_GetHeight());
}

PLATFORM_BUILTIN(F_DisplaySetGuiSize) {
    (void)argc;
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    GuiSettings& gui = g_GuiSettings;
    // Stored without a range check. A negative width or height therefore brings back the
    // application surface's size in the two getters above.
    gui.guiWidth = width;
    gui.guiHeight = height;
    // A fixed size and maximising exclude each other, so scale and offset left by an earlier
    // display_set_gui_maximise are dropped too.
    gui.maximise = false;
    gui.guiOffsetX = gui.guiOffsetY = kGuiNoOffset;
    gui.guiScaleX = gui.guiScaleY = 1.0f;
    // Comes after all the fields are set, since the view is made from them; in the other order a
    // change made while drawing would use the old size.
    Gui_SetupViewIfDrawing();
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_DisplaySetGuiMaximise) {
    (void)result;
    GuiSettings& gui = g_GuiSettings;
    // The fields are first put back to their defaults, so arguments left out do not keep values
    // from an earlier call.
    gui.maximise = true;
    gui.guiOffsetX = gui.guiOffsetY = kGuiNoOffset;
    gui.guiScaleX = gui.guiScaleY = 1.0f;
    // Gives up any size set by display_set_gui_size, so the GUI size getters follow the
    // application surface again.
    gui.guiWidth = gui.guiHeight = -1;
    // Arguments in script order: x scale, y scale, x offset, y offset. A call with (2, 2) sets
    // both scales and leaves both offsets at kGuiNoOffset; a fifth argument would be ignored.
    float* const fields[] = {&gui.guiScaleX, &gui.guiScaleY, &gui.guiOffsetX, &gui.guiOffsetY};
    for (int i = 0; i < argc && i < 4; ++i)
        *fields[i] = Arg_GetFloat(args, i);
    Gui_SetupViewIfDrawing();
}

PLATFORM_BUILTIN(F_DisplayGetDpiX) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, Display_GetDpiX());
}

PLATFORM_BUILTIN(F_DisplayGetDpiY) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, Display_GetDpiY());
}

// ---- Digests and Base64 --------------------------------------------------------------------------

void SetMd5(RValue& result, const void* bytes, size_t length) {
    // The context has to go through Init, Update and Final in this order before the text can be
    // taken from it.
    MD5Context context;
    MD5_Init(&context);
    MD5_Update(&context, bytes, length);
    MD5_Final(&context);
    // An MD5 digest is 16 bytes, so 32 hexadecimal digits and the terminator.
    char text[33];
    MD5_DigestText(&context, text);
    RValue_SetString(&result, text);
}

void SetSha1(RValue& result, const void* bytes, size_t length) {
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, bytes, length);
    SHA1_Final(&context);
    // A SHA-1 digest is 20 bytes, so 40 hexadecimal digits and the terminator.
    char text[41];
    SHA1_DigestText(&context, text);
    RValue_SetString(&result, text);
}

PLATFORM_BUILTIN(F_Md5StringUtf8) {
    (void)argc;
    // Hashes the string's own bytes without the terminator, so the result matches the digest of a
    // file with just this text in it.
    const char* text = Arg_GetString(args, 0);
    SetMd5(result, text, std::strlen(text));
}

PLATFORM_BUILTIN(F_Md5StringUnicode) {
    (void)argc;
    // The units are bytes in a std::string, and plain letters have a zero as their second byte, so
    // the length comes from size(); strlen would stop after the first letter.
    const std::string units = Utf8_ToUnits16(Arg_GetString(args, 0));
    SetMd5(result, units.data(), units.size());
}

PLATFORM_BUILTIN(F_Sha1StringUtf8) {
    (void)argc;
    const char* text = Arg_GetString(args, 0);
    SetSha1(result, text, std::strlen(text));
}

PLATFORM_BUILTIN(F_Sha1StringUnicode) {
    (void)argc;
    // The same 16-bit form as md5_string_unicode, so for one text both digests cover the same
    // bytes.
    const std::string units = Utf8_ToUnits16(Arg_GetString(args, 0));
    SetSha1(result, units.data(), units.size());
}

// Feeds a file's bytes to `feed`: a save-area file from disk in pieces, a program-folder file through
// the engine's file layer in one piece. False when the file is in neither place.
template <typename Feed> bool FeedFile(const char* name, Feed feed) {
    // The save area is looked at first, so a saved file hides a program-folder file of the same
    // name.
    if (LoadSave_SaveFileExists(name)) {
        std::string path;
        LoadSave_SavePath(path, name);
        FILE* file = path.empty() ? nullptr : SaveArea_OpenFile(path, "rb");
        // The file exists but cannot be opened: the answer is still true with nothing fed, and the
        // caller writes the digest of zero bytes, not an empty text.
        if (file == nullptr) return true;
        std::fseek(file, 0, SEEK_END);
        // A failed ftell gives -1, and the loop below then does not run at all.
        long remaining = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        unsigned char piece[kDigestPiece];
        // A file of 5000 bytes is fed as 2048, 2048 and 904. The length is taken once, so bytes
        // appended while reading are not included.
        while (remaining > 0) {
            const size_t want =
                remaining < static_cast<long>(kDigestPiece) ? static_cast<size_t>(remaining) : kDigestPiece;
            const size_t got = std::fread(piece, 1, want, file);
            // A read error or a file that has become shorter ends the loop here; without this,
            // remaining would never reach zero.
            if (got == 0) break;
            feed(piece, got);
            remaining -= static_cast<long>(got);
        }
        std::fclose(file);
        return true;
    }
    if (!LoadSave_BundleFileExists(name)) return false;
    LoadSaveFile* file = LoadSaveFile_Open(name, "rb");
    // The bundled file is already in memory, so it is fed whole. One that exists but does not open
    // feeds nothing and still counts as found.
    if (file != nullptr) feed(file->bytes.data(), file->bytes.size());
    LoadSaveFile_Free(file);
    return true;
}

PLATFORM_BUILTIN(F_Md5File) {
    (void)argc;
    MD5Context context;
    MD5_Init(&context);
    // The lambda holds the context by reference, so each piece goes on from the state the last one
    // left, and the digest does not depend on how the file was split.
    if (!FeedFile(Arg_GetString(args, 0),
                  [&](const void* bytes, size_t n) { MD5_Update(&context, bytes, n); })) {
        // The empty text is kept for a file found in neither place; an empty file gives the digest
        // of zero bytes.
        RValue_SetString(&result, "");
        return;
    }
    MD5_Final(&context);
    char text[33];
    MD5_DigestText(&context, text);
    RValue_SetString(&result, text);
}

PLATFORM_BUILTIN(F_Sha1File) {
    (void)argc;
    SHA1Context context;
    SHA1_Init(&context);
    if (!FeedFile(Arg_GetString(args, 0),
                  [&](const void* bytes, size_t n) { SHA1_Update(&context, bytes, n); })) {
        // As in md5_file, the empty text means that the file was not found.
        RValue_SetString(&result, "");
        return;
    }
    SHA1_Final(&context);
    char text[41];
    SHA1_DigestText(&context, text);
    RValue_SetString(&result, text);
}

PLATFORM_BUILTIN(F_Base64Encode) {
    (void)argc;
    const char* text = Arg_GetString(args, 0);
    const size_t length = std::strlen(text);
    // The buffer has its full size before the call, because Base64Encode is given no capacity and
    // writes straight into it.
    std::string encoded(Base64EncodedSize(length), '\0');
    Base64Encode(text, length, encoded.data());
    RValue_SetString(&result, encoded.c_str());
}

PLATFORM_BUILTIN(F_Base64Decode) {
    (void)argc;
    const char* text = Arg_GetString(args, 0);
    // Four characters decode to at most three bytes, and 4 is added to spare: a text of 8
    // characters gets 8 * 3 / 4 + 4 = 10 bytes for its 6. The sum is never zero, even for an empty
    // text.
    const size_t capacity = std::strlen(text) * 3 / 4 + 4;
    std::string decoded(capacity, '\0');
    Base64Decode(text, decoded.data(), capacity, true);
    // Handed on without a length, so the script gets the decoded bytes up to the first zero byte.
    // The buffer was filled with zeros, which ends the text after the last byte written.
    RValue_SetString(&result, decoded.c_str());
}

// ---- URLs ----------------------------------------------------------------------------------------

void OpenUrlArgument(RValue& result, int argc, RValue* args) {
    // Zero is the answer for each of the error paths below.
    RValue_SetReal(&result, 0);
    if (argc != 1) {
        Error_Runtime("Illegal argument count");
        return;
    }
    if (!IsString(args[0])) {
        Error_Runtime("Illegal argument type");
        return;
    }
    const char* url = Arg_GetString(args, 0);
    const char* colon = std::strchr(url, ':');
    if (colon == nullptr || colon - url == 1) {
        std::string path;
        // The save area goes before the program folder, as in FeedFile.
        if (LoadSave_SaveFileExists(url))
            LoadSave_SavePath(path, url);
        else if (LoadSave_BundleFileExists(url))
            LoadSave_BundlePath(path, url);
        else {
            Error_Runtime(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                "saved or included file.");
            return;
        }
        // With an empty path the text falls through and is passed to OpenURL as it was given.
        if (!path.empty()) {
            std::string fileUrl = "file:/" + path;
            // One byte of the 1024 is left for a terminator, so a longer URL is cut to 1023 bytes.
            if (fileUrl.size() >= kUrlPathSize) fileUrl.resize(kUrlPathSize - 1);
            RValue_SetReal(&result, OpenURL(fileUrl.c_str()));
            return;
        }
    }
    // A file URL written by the script is refused in any letter case. The one built above does not
    // come this way, because that branch has already returned.
    if (strncasecmp(url, "file:/", 6) == 0) {
        Error_Runtime("file URI protocol not support.");
        return;
    }
    RValue_SetReal(&result, OpenURL(url));
}

PLATFORM_BUILTIN(F_UrlOpen) {
    OpenUrlArgument(result, argc, args);
}

// url_open_ext and url_open_full: the first argument alone.
PLATFORM_BUILTIN(F_UrlOpenExt) {
    (void)argc;
    // The count is given as 1 because OpenUrlArgument raises for any other; the real argc of 2 or
    // 3 would fail there.
    OpenUrlArgument(result, 1, args);
}

PLATFORM_BUILTIN(F_UrlGetDomain) {
    (void)argc;
    (void)args;
    RValue_SetString(&result, "localhost");
}

// ---- Operating system and application ------------------------------------------------------------

PLATFORM_BUILTIN(F_OsGetInfo) {
    (void)argc;
    (void)args;
    // The map is finished and its lock given up before the two keys below are added, so this
    // function takes DsMutex a second time.
    const int32_t index = OS_GetInfo();
    // The game gets its own form of the machine id, never the id itself.
    const char* gameName = GameHeader_GetGameName();
    // Worked out before the lock is taken, so DsMutex is not held while the machine is queried. A
    // missing game name becomes an empty string, since std::string cannot be made from null.
    const std::string machineId = OS_GetMachineIdFor(gameName ? gameName : "");
    {
        DsMutexLock lock;
        // The map is looked up by index under this lock, and a null answer just leaves out the
        // extra keys.
        if (CDS_Map* map = DsMap_Get(index)) {
            // This text stands for an id that could not be had. The key is then left out, so a
            // script should test for "udid" before using it.
            if (machineId != "NOT YET SUPPORTED")
                map->AddKeyValue("udid", 0.0, machineId.substr(0, kUdidLength).c_str());
            map->AddKeyValue("is64bit", 0.0, nullptr);
        }
    }
    // The map now belongs to the script, which has to destroy it; nothing here keeps the index,
    // and each call makes a new one.
    RValue_SetReal(&result, index);
}

PLATFORM_BUILTIN(F_OsGetLanguage) {
    (void)argc;
    (void)args;
    RValue_SetString(&result, OS_GetLanguage());
}

PLATFORM_BUILTIN(F_OsGetRegion) {
    (void)argc;
    (void)args;
    RValue_SetString(&result, OS_GetRegion().c_str());
}

PLATFORM_BUILTIN(F_OsGetConfig) {
    (void)argc;
    (void)args;
    RValue_SetString(&result, GameHeader_GetConfigName());
}

PLATFORM_BUILTIN(F_OsIsNetworkConnected) {
    if (argc > 0) (void)Arg_GetBool(args, 0); // the attempt flag is not used here
    RValue_SetReal(&result, OS_IsNetworkConnected() ? 1 : 0);
}

PLATFORM_BUILTIN(F_OsIsPaused) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, PauseEvent_IsActive() ? 1 : 0);
}

PLATFORM_BUILTIN(F_WindowHasFocus) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, Window_HasFocus() ? 1 : 0);
}

PLATFORM_BUILTIN(F_GetTimer) {
    (void)argc;
    (void)args;
    // A double holds whole numbers exactly up to 2 to the 53rd power, so the conversion loses
    // nothing below that.
    RValue_SetReal(&result, static_cast<double>(Timing_Time()));
}

PLATFORM_BUILTIN(F_OsLockOrientation) {
    (void)argc;
    RValue_SetReal(&result, 0);
    // A positive argument locks to the present orientation; zero or a negative one goes back to
    // the set that options.ini allows.
    if (Arg_GetInt32(args, 0) > 0) {
        const int32_t current = Display_OrientationStub();
        // Turns the orientation number into four flags, one of them set: 0 landscape, 1 portrait,
        // 2 landscape flipped, 3 portrait flipped. Display_OrientationStub answers 0, so the call
        // made is (1, 0, 0, 0).
        OS_LockOrientation(current == 0, current == 1, current == 2, current == 3);
        return;
    }
    const OrientationFlags& allowed = g_OrientationFlags;
    // The parameters go landscape, portrait, then the flipped pair, while OrientationFlags
    // declares landscapeFlipped second. Passing the fields in declaration order would swap two of
    // them without a compiler warning.
    OS_LockOrientation(allowed.landscape, allowed.portrait, allowed.landscapeFlipped,
                       allowed.portraitFlipped);
}

PLATFORM_BUILTIN(F_OsPowersaveEnable) {
    (void)result;
    (void)Arg_GetBool(args, 0);
    // The back end gets the raw arguments, not the value read above. This holds for the service
    // calls further down too.
    BackEnd("os_powersave_enable", argc, args);
}

PLATFORM_BUILTIN(F_ReturnZero) {
    (void)argc;
    (void)args;
    // Shared by many script names, such as os_check_permission and the ads_engagement_ queries, so
    // a change here reaches all of them.
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_ReturnOne) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, 1);
}

PLATFORM_BUILTIN(F_GetDevice) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, OS_GetDeviceStub());
}

PLATFORM_BUILTIN(F_GetCpuDetails) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, OS_GetCpuDetails());
}

PLATFORM_BUILTIN(F_TwcReleaseMode) {
    (void)argc;
    (void)result;
    // The sense is turned round: argument 0 passes true and argument 1 passes false.
    Runner_SetReleaseMode(Arg_GetReal(args, 0) < 0.5);
}

PLATFORM_BUILTIN(F_ExtensionStubString) {
    (void)argc;
    (void)args;
    RValue_SetString(&result, nullptr);
}

// Leaves result as the caller made it, unlike F_ReturnZero, which writes a real 0. The clickable_
// names are bound to this one.
PLATFORM_BUILTIN(F_DoesNothing) {
    (void)result;
    (void)argc;
    (void)args;
}

// ---- Cloud saves ---------------------------------------------------------------------------------

// The argument checks of the two saves; false after raising.
bool CloudSaveArguments(int argc, RValue* args) {
    if (argc != 2) {
        Error_Runtime("Illegal argument count");
        return false;
    }
    if (!IsString(args[0]) && !IsString(args[1])) {
        Error_Runtime("Illegal argument type");
        return false;
    }
    return true;
}

PLATFORM_BUILTIN(F_CloudStringSave) {
    // The answer when the argument checks fail; a real id replaces it at the end.
    RValue_SetReal(&result, 0);
    if (!CloudSaveArguments(argc, args)) return;
    (void)Arg_GetString(args, 1);
    (void)Arg_GetString(args, 0);
    // Read before the back end runs, so the answer is the id that a request begun there would
    // take; read afterwards it could already be the next one.
    const int32_t id = AsyncRequest_PeekId();
    BackEnd("cloud_string_save", argc, args);
    RValue_SetReal(&result, id);
}

PLATFORM_BUILTIN(F_CloudFileSave) {
    // Every early return below leaves this 0 as the answer.
    RValue_SetReal(&result, 0);
    if (!CloudSaveArguments(argc, args)) return;
    const char* name = Arg_GetString(args, 0);
    std::string path;
    // The same order as url_open: save area first, then program folder. A name found in neither is
    // only logged and raises no runtime error.
    if (LoadSave_SaveFileExists(name))
        LoadSave_SavePath(path, name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_BundlePath(path, name);
    else {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    if (path.size() >= kUrlPathSize) path.resize(kUrlPathSize - 1);
    int32_t size = 0;
    // Reading the file shows that it can be opened before the back end is called. The bytes are
    // not passed on: BackEnd gets the script's arguments, with the file's name and not its
    // contents.
    uint8_t* data = File_ReadAllUTF8(path.c_str(), &size);
    if (data == nullptr) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    (void)Arg_GetString(args, 1);
    const int32_t id = AsyncRequest_PeekId();
    BackEnd("cloud_file_save", argc, args);
    // The buffer is owned here, and this is the one path on which it is not null, so the returns
    // above have nothing to free.
    MemoryManager_Free(data);
    RValue_SetReal(&result, id);
}

PLATFORM_BUILTIN(F_CloudSynchronise) {
    // Peeked before the back end runs, for the same reason as in cloud_string_save.
    const int32_t id = AsyncRequest_PeekId();
    BackEnd("cloud_synchronise", argc, args);
    RValue_SetReal(&result, id);
}

// ---- Analytics -----------------------------------------------------------------------------------

PLATFORM_BUILTIN(F_AnalyticsEvent) {
    (void)result;
    (void)Arg_GetString(args, 0);
    BackEnd("analytics_event", argc, args);
}

PLATFORM_BUILTIN(F_AnalyticsEventExt) {
    (void)result;
    (void)Arg_GetString(args, 0);
    // Only noted during the loop, so several bad pairs still raise one error.
    bool malformed = false;
    std::vector<std::pair<std::string, double>> pairs;
    // Argument 0 is the event's name and pairs follow it. Five arguments give (5 - 1) / 2 = 2
    // pairs, at 1 and 2 and at 3 and 4; with four there is one pair, and the last argument is not
    // looked at.
    for (int k = 0; k < (argc - 1) / 2; ++k) {
        const RValue& key = args[2 * k + 1];
        const RValue& value = args[2 * k + 2];
        if (!IsString(key) || !IsReal(value)) {
            malformed = true;
            // The kinds are tested before the readers below run, so a bad pair is skipped and
            // never converted.
            continue;
        }
        pairs.emplace_back(Arg_GetString(args, 2 * k + 1), Arg_GetReal(args, 2 * k + 2));
    }
    // One bad pair stops the whole event; the good pairs are not sent without it.
    if (malformed) {
        Error_Runtime("malformed analytics parameter must be string, number pair");
        return;
    }
    // The collected pairs only decide the name: with none, the call is the same as
    // analytics_event. The arguments themselves go on unchanged.
    BackEnd(pairs.empty() ? "analytics_event" : "analytics_event_ext", argc, args);
}

// ---- Achievements and the older social names -----------------------------------------------------

// achievement_post, achievement_post_score and achievement_increment: (name, value), value a real.
void PostAchievement(RValue& result, int argc, RValue* args, const char* backEnd, bool integerValue) {
    // Stays 0 whatever happens below, as the back end's answer is dropped.
    RValue_SetReal(&result, 0);
    if (argc != 2) {
        Error_Runtime("Illegal argument count");
        return;
    }
    if (!IsString(args[0]) || !IsReal(args[1])) {
        Error_Runtime("Illegal argument type");
        return;
    }
    // Comes after the checks, so a wrong call raises even where the service is unavailable, while
    // a correct one ends quietly here.
    if (!Achievements_Available()) return;
    // Scores are read as whole numbers, the other two as floats. The value is not used afterwards.
    if (integerValue)
        (void)Arg_GetInt32(args, 1);
    else
        (void)Arg_GetFloat(args, 1);
    (void)Arg_GetString(args, 0);
    BackEnd(backEnd, argc, args);
}

PLATFORM_BUILTIN(F_AchievementPost) {
    PostAchievement(result, argc, args, "achievement_post", false);
}

PLATFORM_BUILTIN(F_AchievementPostScore) {
    PostAchievement(result, argc, args, "achievement_post_score", true);
}

PLATFORM_BUILTIN(F_AchievementIncrement) {
    PostAchievement(result, argc, args, "achievement_increment", false);
}

PLATFORM_BUILTIN(F_AchievementAvailable) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, Achievements_Available() ? 1 : 0);
}

PLATFORM_BUILTIN(F_AchievementLoginStatus) {
    BackEnd("achievement_login_status", argc, args);
    // The back end's answer does not reach the script, so the status reads 0 whatever the back end
    // does.
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_AchievementLogin) {
    (void)result;
    BackEnd("achievement_login", argc, args);
}

PLATFORM_BUILTIN(F_AchievementLogout) {
    (void)result;
    BackEnd("achievement_logout", argc, args);
}

PLATFORM_BUILTIN(F_AchievementEvent) {
    // Set before the back end runs; as BackEnd works on a value of its own, it cannot replace this
    // 0.
    RValue_SetReal(&result, 0);
    ErrorConsole->Output("Calling F_Pellarin_AchievementEvent\n");
    (void)Arg_GetString(args, 0);
    BackEnd("achievement_event", argc, args);
}

// The built-ins without arguments whose back end does the whole work (nothing here).
#define BACK_END_ONLY(function, name)                                                                        \
    PLATFORM_BUILTIN(function) {                                                                             \
        (void)result;                                                                                        \
        BackEnd(name, argc, args);                                                                           \
    }
// These leave result as the caller made it; an answer from the back end is not seen by the script.
BACK_END_ONLY(F_AchievementGetChallenges, "achievement_get_challenges")
BACK_END_ONLY(F_AchievementReset, "achievement_reset")
BACK_END_ONLY(F_AchievementLoadFriends, "achievement_load_friends")
BACK_END_ONLY(F_AchievementShowAchievements, "achievement_show_achievements")
BACK_END_ONLY(F_AchievementShowLeaderboards, "achievement_show_leaderboards")
BACK_END_ONLY(F_OpenfeintStart, "openfeint_start")
#undef BACK_END_ONLY

PLATFORM_BUILTIN(F_AchievementLoadProgress) {
    BackEnd("achievement_load_progress", argc, args);
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_AchievementLoadLeaderboard) {
    // Arguments are read from the last to the first, here and in several functions below. The
    // order settles which of two unsuitable arguments is met first, so keep it when changing them.
    for (int i = 3; i >= 1; --i)
        (void)Arg_GetInt32(args, i);
    (void)Arg_GetString(args, 0);
    BackEnd("achievement_load_leaderboard", argc, args);
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_AchievementSendChallenge) {
    (void)Arg_GetString(args, 4);
    (void)Arg_GetInt32(args, 3);
    (void)Arg_GetInt32(args, 2);
    (void)Arg_GetString(args, 1);
    (void)Arg_GetString(args, 0);
    BackEnd("achievement_send_challenge", argc, args);
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_AchievementShowChallengeNotifications) {
    (void)result;
    for (int i = 2; i >= 0; --i)
        (void)Arg_GetInt32(args, i);
    BackEnd("achievement_show_challenge_notifications", argc, args);
}

PLATFORM_BUILTIN(F_AchievementGetInfo) {
    (void)Arg_GetString(args, 0);
    BackEnd("achievement_get_info", argc, args);
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_AchievementGetPic) {
    (void)result;
    (void)Arg_GetString(args, 0);
    BackEnd("achievement_get_pic", argc, args);
}

// Registered with two arguments but takes a third; it is read only when given.
PLATFORM_BUILTIN(F_AchievementShow) {
    (void)result;
    if (argc > 2) (void)Arg_GetInt32(args, 2);
    (void)Arg_GetString(args, 1);
    (void)Arg_GetInt32(args, 0);
    BackEnd("achievement_show", argc, args);
}

PLATFORM_BUILTIN(F_AchievementMapAchievement) {
    (void)result;
    (void)Arg_GetString(args, 1);
    (void)Arg_GetString(args, 0);
    BackEnd("achievement_map_achievement", argc, args);
}

PLATFORM_BUILTIN(F_AchievementMapLeaderboard) {
    (void)result;
    // Tests for exactly three arguments, so the optional one is read neither in a call with two
    // nor in one with more.
    if (argc == 3) (void)Arg_GetInt32(args, 2);
    (void)Arg_GetString(args, 1);
    (void)Arg_GetString(args, 0);
    BackEnd("achievement_map_leaderboard", argc, args);
}

PLATFORM_BUILTIN(F_OpenfeintAcceptChallenge) {
    // The one service call here that does not go through BackEnd: the body writes straight into
    // the script's result, so its answer is kept. Without a body, result is left alone.
    const UnavailableServiceBody body = UnavailableService_Body("openfeint_accept_challenge");
    if (body) body(result, nullptr, nullptr, argc, args);
}

// openfeint_send_challenge and openfeint_send_social: three texts.
PLATFORM_BUILTIN(F_OpenfeintSendChallenge) {
    (void)result;
    for (int i = 2; i >= 0; --i)
        (void)Arg_GetString(args, i);
    BackEnd("openfeint_send_challenge", argc, args);
}

PLATFORM_BUILTIN(F_OpenfeintSendSocial) {
    (void)result;
    for (int i = 2; i >= 0; --i)
        (void)Arg_GetString(args, i);
    BackEnd("openfeint_send_social", argc, args);
}

PLATFORM_BUILTIN(F_OpenfeintSendResult) {
    (void)result;
    (void)Arg_GetString(args, 1);
    (void)Arg_GetInt32(args, 0);
    BackEnd("openfeint_send_result", argc, args);
}

PLATFORM_BUILTIN(F_OpenfeintSendInvite) {
    (void)result;
    (void)Arg_GetString(args, 0);
    BackEnd("openfeint_send_invite", argc, args);
}

PLATFORM_BUILTIN(F_OpenfeintSetUrl) {
    (void)result;
    (void)Arg_GetString(args, 0);
    BackEnd("openfeint_set_url", argc, args);
}

// ---- Advertising and rating ----------------------------------------------------------------------

// The slot argument at `index`, checked; false after raising.
bool AdvertisingSlot(RValue* args, int index) {
    const int32_t slot = Arg_GetInt32(args, index);
    // Slots 0 to 4 pass; -1 and 5 raise. Callers return at once on false, so the back end is not
    // called with a bad slot.
    if (slot < 0 || slot >= kAdvertisingSlots) {
        Error_Runtime("Illegal advertising slot number");
        return false;
    }
    return true;
}

PLATFORM_BUILTIN(F_AdsSetup) {
    (void)result;
    (void)Arg_GetString(args, 0);
    BackEnd("ads_setup", argc, args);
}

PLATFORM_BUILTIN(F_AdsEvent) {
    (void)result;
    (void)Arg_GetString(args, 0);
    BackEnd("ads_event", argc, args);
}

PLATFORM_BUILTIN(F_AdsEventPreload) {
    (void)result;
    (void)Arg_GetString(args, 0);
    BackEnd("ads_event_preload", argc, args);
}

PLATFORM_BUILTIN(F_AdsEnable) {
    (void)result;
    for (int i = 2; i >= 0; --i)
        (void)Arg_GetInt32(args, i);
    // The third argument is read as a number but not checked with AdvertisingSlot.
    BackEnd("ads_enable", argc, args);
}

// The older name: x and y in arguments 0 and 1, for slot 0.
PLATFORM_BUILTIN(F_PellarinEnableAds) {
    (void)result;
    (void)Arg_GetInt32(args, 1);
    (void)Arg_GetInt32(args, 0);
    // Goes to the same back end as ads_enable, with the script's own arguments and count. Nothing
    // here adds a slot to them.
    BackEnd("ads_enable", argc, args);
}

PLATFORM_BUILTIN(F_AdsDisable) {
    (void)result;
    // A bad slot has raised already, and the back end is not called.
    if (!AdvertisingSlot(args, 0)) return;
    BackEnd("ads_disable", argc, args);
}

// Registered without arguments but takes the slot; it is read only when given.
PLATFORM_BUILTIN(F_PellarinDisableAds) {
    (void)result;
    // The order of the test matters: args may hold nothing when argc is 0, so the slot is read
    // only behind the count.
    if (argc > 0 && !AdvertisingSlot(args, 0)) return;
    BackEnd("ads_disable", argc, args);
}

PLATFORM_BUILTIN(F_AdsMove) {
    (void)result;
    // The slot is the third argument here, after x and y, not the first as in ads_disable.
    if (!AdvertisingSlot(args, 2)) return;
    (void)Arg_GetInt32(args, 1);
    (void)Arg_GetInt32(args, 0);
    BackEnd("ads_move", argc, args);
}

PLATFORM_BUILTIN(F_AdsGetDisplayWidth) {
    // On a bad slot nothing is written to result; the 0 below is only for a good one.
    if (!AdvertisingSlot(args, 0)) return;
    BackEnd("ads_get_display_width", argc, args);
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_AdsGetDisplayHeight) {
    if (!AdvertisingSlot(args, 0)) return;
    BackEnd("ads_get_display_height", argc, args);
    RValue_SetReal(&result, 0);
}

PLATFORM_BUILTIN(F_ShopLeaveRating) {
    (void)result;
    for (int i = 3; i >= 0; --i)
        (void)Arg_GetString(args, i);
    BackEnd("shop_leave_rating", argc, args);
}

#undef PLATFORM_BUILTIN

} // namespace

// ---- Helpers -------------------------------------------------------------------------------------

int32_t IO_GetMouseRawX(int32_t device) {
    // Devices 0 to 9 come from the window's sources; the input state keeps positions for those ten only,
    // so device 10 (and any other) reads 0.
    const uint32_t d = static_cast<uint32_t>(device);
    // The cast made above turns negative numbers into large ones, -1 into 4294967295, so these two
    // tests catch both ends of the range before the array is indexed.
    if (d >= static_cast<uint32_t>(kRawDevices) || d >= static_cast<uint32_t>(kWindowInputDevices)) return 0;
    return g_WindowSources.mouseX[d];
}

int32_t IO_GetMouseRawY(int32_t device) {
    const uint32_t d = static_cast<uint32_t>(device);
    // The same two limits as for x, so a device has either both positions or neither.
    if (d >= static_cast<uint32_t>(kRawDevices) || d >= static_cast<uint32_t>(kWindowInputDevices)) return 0;
    return g_WindowSources.mouseY[d];
}

void Touch_TransformPoint(float x, float y, float& guiX, float& guiY) {
    // The same matrix layout as DeviceGuiPosition. With scale 2 in elements 0 and 5, zeros in 1
    // and 4, and an offset of 10 in elements 12 and 13, the point (3, 4) gives (16, 18). The
    // result keeps its fraction, and no device is involved.
    const float* m = g_WindowToGuiMatrix;
    guiX = x * m[0] + y * m[4] + m[12];
    guiY = x * m[1] + y * m[5] + m[13];
}

std::string Utf8_ToUnits16(const char* text) {
    std::string units;
    // Null gives an empty string, the same as an empty text.
    if (text == nullptr) return units;
    // Low byte first whatever the processor's byte order, so the digests made from it are the same
    // on each machine: "A" gives the bytes 41 00, the euro sign (20AC) gives AC 20.
    const auto put = [&units](uint32_t unit) {
        units.push_back(static_cast<char>(unit & 0xff));
        units.push_back(static_cast<char>((unit >> 8) & 0xff));
    };
    const char* cursor = text;
    // Utf8_Decode moves the cursor on, and a code of 0 ends the text. No closing zero unit is
    // written, so the digests do not cover one.
    for (uint32_t code = Utf8_Decode(&cursor); code != 0; code = Utf8_Decode(&cursor)) {
        put(code & 0xffff);
        // A code above FFFF takes two units, its low 16 bits and then the rest: 1F600 gives F600
        // and 0001. These are not surrogate pairs, and the _unicode digests depend on this form.
        if (code >= 0x10000) put(code >> 16);
    }
    return units;
}

void PlatformBuiltins_SetAppSurfaceRectQuery(AppSurfaceRectQuery query) {
    // Replaces any earlier query. Null is allowed and brings back the whole back buffer as the
    // answer of application_get_position.
    g_AppSurfaceRect = query;
}

// ---- Registration --------------------------------------------------------------------------------

void PlatformBuiltins_RegisterVirtualKeys() {
    // The number after each function is its argument count. Both sets of names share the same
    // functions and slots, so a handle from one works with the other.
    Code_Function_Add("Pellarin_AddVirtualKey", F_VirtualKeyAdd, 5);
    Code_Function_Add("Pellarin_DeleteVirtualKey", F_VirtualKeyDelete, 1);
    Code_Function_Add("Pellarin_ShowVirtualKey", F_VirtualKeyShow, 1);
    Code_Function_Add("Pellarin_HideVirtualKey", F_VirtualKeyHide, 1);
    Code_Function_Add("virtual_key_add", F_VirtualKeyAdd, 5);
    Code_Function_Add("virtual_key_delete", F_VirtualKeyDelete, 1);
    Code_Function_Add("virtual_key_show", F_VirtualKeyShow, 1);
    Code_Function_Add("virtual_key_hide", F_VirtualKeyHide, 1);
}

void PlatformBuiltins_RegisterAchievements() {
    // The older names are bound to the same functions as the newer ones, so both behave alike.
    Code_Function_Add("achievement_available", F_AchievementAvailable, 0);
    Code_Function_Add("Pellarin_AchievementsAvailable", F_AchievementAvailable, 0);
    Code_Function_Add("achievement_post", F_AchievementPost, 2);
    Code_Function_Add("Pellarin_PostAchievement", F_AchievementPost, 2);
    Code_Function_Add("achievement_post_score", F_AchievementPostScore, 2);
    Code_Function_Add("Pellarin_PostScore", F_AchievementPostScore, 2);
    Code_Function_Add("achievement_increment", F_AchievementIncrement, 2);
    Code_Function_Add("achievement_login", F_AchievementLogin, 0);
    Code_Function_Add("Pellarin_LoginAchievements", F_AchievementLogin, 0);
    Code_Function_Add("achievement_logout", F_AchievementLogout, 0);
    Code_Function_Add("Pellarin_LogoutAchievements", F_AchievementLogout, 0);
    Code_Function_Add("achievement_event", F_AchievementEvent, 1);
    Code_Function_Add("achievement_get_challenges", F_AchievementGetChallenges, 0);
    Code_Function_Add("achievement_reset", F_AchievementReset, 0);
    Code_Function_Add("achievement_load_friends", F_AchievementLoadFriends, 0);
    Code_Function_Add("achievement_show_achievements", F_AchievementShowAchievements, 0);
    Code_Function_Add("achievement_show_leaderboards", F_AchievementShowLeaderboards, 0);
    Code_Function_Add("achievement_load_progress", F_AchievementLoadProgress, 0);
    Code_Function_Add("achievement_load_leaderboard", F_AchievementLoadLeaderboard, 4);
    Code_Function_Add("achievement_send_challenge", F_AchievementSendChallenge, 5);
    Code_Function_Add("achievement_show_challenge_notifications", F_AchievementShowChallengeNotifications, 3);
    Code_Function_Add("achievement_get_info", F_AchievementGetInfo, 1);
    Code_Function_Add("achievement_get_pic", F_AchievementGetPic, 1);
    // The count of 2 is not an upper limit for the body, which reads a third argument when argc
    // says there is one.
    Code_Function_Add("achievement_show", F_AchievementShow, 2);
}

void PlatformBuiltins_RegisterCloud() {
    // The count of 2 is checked again in CloudSaveArguments, which raises for any other number.
    Code_Function_Add("cloud_file_save", F_CloudFileSave, 2);
    Code_Function_Add("cloud_string_save", F_CloudStringSave, 2);
    Code_Function_Add("cloud_synchronise", F_CloudSynchronise, 0);
}

void PlatformBuiltins_RegisterUrls() {
    Code_Function_Add("url_open", F_UrlOpen, 1);
    Code_Function_Add("Pellarin_OpenURL", F_UrlOpen, 1);
    // The _ext and _full forms differ only in their count; the arguments after the URL are not
    // looked at.
    Code_Function_Add("url_open_ext", F_UrlOpenExt, 2);
    Code_Function_Add("Pellarin_OpenURL_ext", F_UrlOpenExt, 2);
    Code_Function_Add("url_open_full", F_UrlOpenExt, 3);
    Code_Function_Add("Pellarin_OpenURL_full", F_UrlOpenExt, 3);
    Code_Function_Add("url_get_domain", F_UrlGetDomain, 1);
}

void PlatformBuiltins_RegisterAdvertising() {
    Code_Function_Add("ads_setup", F_AdsSetup, 2);
    Code_Function_Add("ads_event", F_AdsEvent, 1);
    Code_Function_Add("ads_event_preload", F_AdsEventPreload, 1);
    // No advertising is offered here, so the queries answer 0, and the launch and the callback
    // setter do nothing.
    Code_Function_Add("ads_engagement_active", F_ReturnZero, 1);
    Code_Function_Add("ads_engagement_available", F_ReturnZero, 1);
    Code_Function_Add("ads_engagement_launch", F_DoesNothing, 1);
    Code_Function_Add("ads_set_reward_callback", F_DoesNothing, 1);
    Code_Function_Add("ads_interstitial_available", F_ReturnZero, 0);
    Code_Function_Add("ads_interstitial_display", F_ReturnZero, 0);
    Code_Function_Add("ads_enable", F_AdsEnable, 3);
    // This name and Pellarin_DisableAds have bodies of their own, because their arguments differ
    // from those of ads_enable and ads_disable.
    Code_Function_Add("Pellarin_EnableAds", F_PellarinEnableAds, 5);
    Code_Function_Add("ads_disable", F_AdsDisable, 1);
    Code_Function_Add("Pellarin_DisableAds", F_PellarinDisableAds, 0);
    Code_Function_Add("ads_move", F_AdsMove, 3);
    Code_Function_Add("ads_get_display_width", F_AdsGetDisplayWidth, 1);
    Code_Function_Add("ads_get_display_height", F_AdsGetDisplayHeight, 1);
    Code_Function_Add("shop_leave_rating", F_ShopLeaveRating, 4);
    Code_Function_Add("Pellarin_LeaveRating", F_ShopLeaveRating, 4);
    // Scripts may call the whole clickable_ group, but no clickable is made and result is left as
    // it was, clickable_exists included.
    Code_Function_Add("clickable_add", F_DoesNothing, 6);
    Code_Function_Add("clickable_add_ext", F_DoesNothing, 8);
    Code_Function_Add("clickable_change", F_DoesNothing, 4);
    Code_Function_Add("clickable_change_ext", F_DoesNothing, 5);
    Code_Function_Add("clickable_delete", F_DoesNothing, 1);
    Code_Function_Add("clickable_exists", F_DoesNothing, 1);
    Code_Function_Add("clickable_set_style", F_DoesNothing, 2);
}

void PlatformBuiltins_RegisterSystem() {
    Code_Function_Add("get_timer", F_GetTimer, 0);
    Code_Function_Add("Pellarin_GetTimer", F_GetTimer, 0);
    Code_Function_Add("os_get_info", F_OsGetInfo, 0);
    Code_Function_Add("os_get_language", F_OsGetLanguage, 0);
    Code_Function_Add("os_get_region", F_OsGetRegion, 0);
    Code_Function_Add("os_get_config", F_OsGetConfig, 0);
    Code_Function_Add("Pellarin_GetConfig", F_OsGetConfig, 0);
    // Both permission calls answer 0, and the permission's name is not read.
    Code_Function_Add("os_check_permission", F_ReturnZero, 1);
    Code_Function_Add("os_request_permission", F_ReturnZero, 1);
    Code_Function_Add("Pellarin_GetDevice", F_GetDevice, 0);
    // These answer a fixed 0; no platform number or session key is looked up.
    Code_Function_Add("Pellarin_GetPlatform", F_ReturnZero, 0);
    Code_Function_Add("Pellarin_GetSessionKey", F_ReturnZero, 0);
    Code_Function_Add("Pellarin_GetCPUDetails", F_GetCpuDetails, 0);
    Code_Function_Add("code_is_compiled", F_ReturnOne, 0);
    Code_Function_Add("display_get_dpi_x", F_DisplayGetDpiX, 0);
    Code_Function_Add("display_get_dpi_y", F_DisplayGetDpiY, 0);
    Code_Function_Add("display_get_gui_width", F_DisplayGetGuiWidth, 0);
    Code_Function_Add("display_get_gui_height", F_DisplayGetGuiHeight, 0);
    Code_Function_Add("display_set_gui_size", F_DisplaySetGuiSize, 2);
    // The count is 2 although the body takes up to four values; a call with fewer leaves the
    // remaining ones at their defaults.
    Code_Function_Add("display_set_gui_maximise", F_DisplaySetGuiMaximise, 2);
    Code_Function_Add("display_set_gui_maximize", F_DisplaySetGuiMaximise, 2);
}

void PlatformBuiltins_RegisterSocial() {
    // Further achievement names and the openfeint_ ones, each bound with its older form to one
    // shared function.
    Code_Function_Add("achievement_map_achievement", F_AchievementMapAchievement, 2);
    Code_Function_Add("Pellarin_OF_AddAchievement", F_AchievementMapAchievement, 2);
    Code_Function_Add("achievement_map_leaderboard", F_AchievementMapLeaderboard, 3);
    Code_Function_Add("Pellarin_OF_AddLeaderboard", F_AchievementMapLeaderboard, 3);
    Code_Function_Add("openfeint_start", F_OpenfeintStart, 0);
    Code_Function_Add("Pellarin_OF_StartDashboard", F_OpenfeintStart, 0);
    Code_Function_Add("openfeint_send_challenge", F_OpenfeintSendChallenge, 3);
    Code_Function_Add("Pellarin_OF_SendChallenge", F_OpenfeintSendChallenge, 3);
    Code_Function_Add("openfeint_send_invite", F_OpenfeintSendInvite, 1);
    Code_Function_Add("Pellarin_OF_SendInvite", F_OpenfeintSendInvite, 1);
    Code_Function_Add("openfeint_send_social", F_OpenfeintSendSocial, 3);
    Code_Function_Add("Pellarin_OF_SendSocial", F_OpenfeintSendSocial, 3);
    Code_Function_Add("openfeint_set_url", F_OpenfeintSetUrl, 1);
    Code_Function_Add("Pellarin_OF_SetURL", F_OpenfeintSetUrl, 1);
    Code_Function_Add("openfeint_accept_challenge", F_OpenfeintAcceptChallenge, 0);
    Code_Function_Add("Pellarin_OF_AcceptChallenge", F_OpenfeintAcceptChallenge, 0);
    Code_Function_Add("openfeint_send_result", F_OpenfeintSendResult, 2);
    Code_Function_Add("Pellarin_OF_SendChallengeResult", F_OpenfeintSendResult, 2);
    Code_Function_Add("achievement_login_status", F_AchievementLoginStatus, 0);
    Code_Function_Add("Pellarin_OF_IsOnline", F_AchievementLoginStatus, 0);
}

void PlatformBuiltins_RegisterDevice() {
    // The raw getters have older names as well; the two GUI forms have only the newer ones.
    Code_Function_Add("device_mouse_raw_x", F_DeviceMouseRawX, 1);
    Code_Function_Add("Pellarin_MouseXRaw", F_DeviceMouseRawX, 1);
    Code_Function_Add("device_mouse_raw_y", F_DeviceMouseRawY, 1);
    Code_Function_Add("Pellarin_MouseYRaw", F_DeviceMouseRawY, 1);
    Code_Function_Add("device_mouse_x_to_gui", F_DeviceMouseXToGui, 1);
    Code_Function_Add("device_mouse_y_to_gui", F_DeviceMouseYToGui, 1);
}

void PlatformBuiltins_RegisterServices() {
    // The three axes share one function, since each of them reads 0.
    Code_Function_Add("device_get_tilt_x", F_DeviceGetTilt, 0);
    Code_Function_Add("device_get_tilt_y", F_DeviceGetTilt, 0);
    Code_Function_Add("device_get_tilt_z", F_DeviceGetTilt, 0);
    Code_Function_Add("Pellarin_GetTiltX", F_DeviceGetTilt, 0);
    Code_Function_Add("Pellarin_GetTiltY", F_DeviceGetTilt, 0);
    Code_Function_Add("Pellarin_GetTiltZ", F_DeviceGetTilt, 0);
    Code_Function_Add("device_is_keypad_open", F_DeviceIsKeypadOpen, 0);
    Code_Function_Add("Pellarin_IsKeypadOpen", F_DeviceIsKeypadOpen, 0);
    Code_Function_Add("os_is_paused", F_OsIsPaused, 0);
    Code_Function_Add("window_has_focus", F_WindowHasFocus, 0);
    Code_Function_Add("base64_encode", F_Base64Encode, 1);
    Code_Function_Add("base64_decode", F_Base64Decode, 1);
    Code_Function_Add("md5_string_utf8", F_Md5StringUtf8, 1);
    Code_Function_Add("md5_string_unicode", F_Md5StringUnicode, 1);
    Code_Function_Add("md5_file", F_Md5File, 1);
    Code_Function_Add("sha1_string_utf8", F_Sha1StringUtf8, 1);
    Code_Function_Add("sha1_string_unicode", F_Sha1StringUnicode, 1);
    Code_Function_Add("sha1_file", F_Sha1File, 1);
    // The count is 0, but the body accepts an optional flag and tests argc before reading it.
    Code_Function_Add("os_is_network_connected", F_OsIsNetworkConnected, 0);
    Code_Function_Add("os_powersave_enable", F_OsPowersaveEnable, 1);
    Code_Function_Add("os_lock_orientation", F_OsLockOrientation, 1);
    Code_Function_Add("analytics_event", F_AnalyticsEvent, 1);
    // Registered with -1 because the number of pairs varies; F_AnalyticsEventExt works out the
    // count from argc itself.
    Code_Function_Add("analytics_event_ext", F_AnalyticsEventExt, -1);
}

void PlatformBuiltins_RegisterApplication() {
    Code_Function_Add("twc_release_mode", F_TwcReleaseMode, 1);
    // Enabling and automatic drawing are separate switches, kept in two fields of g_WindowSources.
    Code_Function_Add("application_surface_enable", F_ApplicationSurfaceEnable, 1);
    Code_Function_Add("application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0);
    Code_Function_Add("application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1);
    Code_Function_Add("application_get_position", F_ApplicationGetPosition, 0);
}

void PlatformBuiltins_RegisterExtensionStubs() {
    Code_Function_Add("extension_stubfunc_real", F_ReturnZero, 0);
    Code_Function_Add("extension_stubfunc_string", F_ExtensionStubString, 0);
}
