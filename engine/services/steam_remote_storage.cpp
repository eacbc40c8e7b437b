/*
 * Implements the script-facing Steam functions for cloud files, screenshots, the overlay, and user
 * and app data. They fetch their interface from Steam_Context at each call, so a null one leads to
 * a fallback value and not to a crash. Three callback objects live in Parts from their Init to
 * their Shutdown; the screenshot and overlay ones turn Steam's callbacks into flags that scripts
 * poll. A file share instead gets a handler of its own that lives until its answer arrives or the
 * layer stops.
 */
#include "engine/services/steam_remote_storage.h"

#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/library/async_request.h"
#include "engine/services/steam_callbacks.h"
#include "engine/services/steam_layer.h"
#include "engine/storage/save_area.h"

namespace {

ISteamRemoteStorage* Storage() { return Steam_Context().remoteStorage; }
ISteamFriends* Friends() { return Steam_Context().friends; }

class RemoteStorageCallbacks {
public:
    void OnPublishFileResult(RemoteStoragePublishFileResult_t*, bool) {}

private:
    CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> m_publish; // never armed
};

// Latches Steam's screenshot request until SteamScreenshot_IsRequested reads it; several requests
// between two reads count as one. The callback holds this object's address, so the object must
// stay where it was created.
class ScreenshotCallbacks {
public:
    ScreenshotCallbacks() : m_requested(this, &ScreenshotCallbacks::OnScreenshotRequested) {}
    void OnScreenshotRequested(ScreenshotRequested_t*) { requested = true; }

private:
    CCallback<ScreenshotCallbacks, ScreenshotRequested_t> m_requested;

public:
    bool requested = false;
};

// Follows the overlay as Steam reports it opening and closing; SteamOverlay_IsActivated reads the
// flag without clearing it.
class CSteamFriendsCallbacks {
public:
    CSteamFriendsCallbacks() : m_overlay(this, &CSteamFriendsCallbacks::OnGameOverlayActivated) {}
    void OnGameOverlayActivated(GameOverlayActivated_t* record) {
        overlayActive = record->m_bActive != 0;
        DebugConsole->Output(overlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }

private:
    CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> m_overlay;

public:
    bool overlayActive = false;
};

// One per accepted share; freed by its answer (which only reaches the log).
class CFileShareResultHandler final : public SteamPendingHandler {
public:
    void Arm(SteamAPICall_t call) { m_result.Set(call, this, &CFileShareResultHandler::OnResult); }
    // A result of 1 counts as success. The record is looked at only when ioFailure is false.
    void OnResult(RemoteStorageFileShareResult_t* record, bool ioFailure) {
        if (ioFailure) DebugConsole->Output("File share failed : IO Failure\n");
        else if (record->m_eResult != 1)
            DebugConsole->Output("File share failed with error: %d\n", record->m_eResult);
        else DebugConsole->Output("File share success\n");
        // Has to stay the last statement, as no member may be touched afterwards. It also means
        // that a handler must be created with new. The base destructor takes it out of the pending
        // set, so the shutdown does not delete it again.
        delete this;
    }

private:
    CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> m_result;
};

// Each pointer is null outside the span between its Init and Shutdown, so the functions that read
// one test it first.
struct Parts {
    RemoteStorageCallbacks* storage = nullptr;
    ScreenshotCallbacks* screenshots = nullptr;
    CSteamFriendsCallbacks* friends = nullptr;
};

Parts& P() {
    static auto* parts = new Parts();
    return *parts;
}

// Takes the pointer by reference so it can be nulled: later queries then see that the part is
// gone, and a second shutdown deletes null, which does nothing.
template <typename T>
void Destroy(T*& part) {
    delete part;
    part = nullptr;
}

// Indexed by the script's dialog number, 3 being "Settings". SteamOverlay_Activate checks against
// the last index, 5, so the two must change together.
const char* const kOverlayDialogs[] = {"Friends",           "Community",   "Players", "Settings",
                                       "OfficialGameGroup", "Achievements"};

double Flag(bool on) { return on ? 1 : 0; }
// Building a std::string from a null pointer is undefined, so null becomes an empty text here.
std::string Text(const char* text) { return text ? text : ""; }

} // namespace

void Steam_RemoteStorage_Init() { P().storage = new RemoteStorageCallbacks(); }
void Steam_RemoteStorage_Shutdown() { Destroy(P().storage); }
void Steam_Screenshots_Init() {
    P().screenshots = new ScreenshotCallbacks();
    // Hooking tells Steam that the game takes its own screenshots: the hotkey then raises
    // ScreenshotRequested_t, the callback created just above, and Steam takes no picture itself.
    if (ISteamScreenshots* s = Steam_Context().screenshots) s->HookScreenshots(true);
}
void Steam_Screenshots_Shutdown() { Destroy(P().screenshots); }
void Steam_Friends_Init() { P().friends = new CSteamFriendsCallbacks(); }
void Steam_Friends_Shutdown() { Destroy(P().friends); }

// The save area wins over the bundle, so a saved file hides a bundled one of the same name. An
// empty path means that neither has it.
std::string Steam_ResolveLocalFile(const char* name) {
    std::string path;
    if (LoadSave_SaveFileExists(name)) LoadSave_SavePath(path, name);
    else if (LoadSave_BundleFileExists(name)) LoadSave_BundlePath(path, name);
    return path;
}

// ---------------------------------------------------------------------------------------------------
// Cloud files

double SteamCloud_EnabledForAccount() { return Flag(Storage() && Storage()->IsCloudEnabledForAccount()); }
double SteamCloud_EnabledForApp() { return Flag(Storage() && Storage()->IsCloudEnabledForApp()); }

namespace {

double Quota(bool total) {
    // GetQuota fills the total first and the free bytes second; both stay 0 without the interface.
    uint64_t bytes[2] = {0, 0};
    if (Storage()) Storage()->GetQuota(&bytes[0], &bytes[1]);
    return static_cast<double>(bytes[total ? 0 : 1]);
}

} // namespace

double SteamCloud_QuotaTotal() { return Quota(true); }
double SteamCloud_QuotaFree() { return Quota(false); }

double SteamCloud_FileExists(const char* name) { return Flag(Storage() && Storage()->FileExists(name)); }
double SteamCloud_FilePersisted(const char* name) { return Flag(Storage() && Storage()->FilePersisted(name)); }
double SteamCloud_FileSize(const char* name) { return Storage() ? Storage()->GetFileSize(name) : 0; }
double SteamCloud_FileDelete(const char* name) { return Flag(Storage() && Storage()->FileDelete(name)); }

std::string SteamCloud_FileRead(const char* name) {
    ISteamRemoteStorage* storage = Storage();
    if (!storage) return {};
    if (!storage->FileExists(name)) {
        DebugConsole->Output("File read failed: file does not exist\n");
        return {};
    }
    const int32_t size = storage->GetFileSize(name);
    if (size <= 0) return {};
    // One byte more than the file, kept zero, so the text below ends even when the file holds no
    // zero byte.
    std::vector<char> bytes(static_cast<size_t>(size) + 1, '\0');
    // A short read is dropped as a whole, so the caller never gets part of a file.
    if (storage->FileRead(name, bytes.data(), size) < size) return {};
    // A 10-byte file whose fifth byte is zero gives a text of 4 characters.
    return std::string(bytes.data()); // up to the first zero byte
}

namespace {

// Forget, write, and on success sync to every platform.
double WriteCloudFile(const char* name, const void* data, int32_t size) {
    ISteamRemoteStorage* storage = Storage();
    if (!storage) return 0;
    // The result is not looked at, so a name that is not in the cloud yet goes on to the write as
    // well.
    storage->FileForget(name);
    if (!storage->FileWrite(name, data, size)) return 0;
    // Runs only after a successful write, and its own result does not change the answer.
    storage->SetSyncPlatforms(name, 0xFFFFFFFFu);
    return 1;
}

} // namespace

double Steam_FileWrite(const char* name, const char* data, int32_t size) {
    if (!data) data = "";
    // The text's terminating zero may be written too; a larger size writes the text alone. A negative
    // size goes to the library as it is, which refuses it.
    const int64_t length = static_cast<int64_t>(std::strlen(data));
    // For "abc" the length is 3: size 2 writes "ab", size 4 writes the text with its zero, and
    // size 5 is cut to 3. The sum is done in 64 bits so it cannot overflow, and the cast fits
    // because length is below size here.
    if (size > length + 1) size = static_cast<int32_t>(length);
    return WriteCloudFile(name, data, size);
}

double SteamCloud_FileWriteFile(const char* name, const char* localFile) {
    const std::string path = Steam_ResolveLocalFile(localFile);
    if (path.empty()) {
        DebugConsole->Output("Failed to find local file %s\n", localFile);
        return 0;
    }
    int32_t size = 0;
    uint8_t* contents = File_ReadAllUTF8(path.c_str(), &size);
    if (!contents) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return 0;
    }
    const double written = WriteCloudFile(name, contents, size); // the whole file, zero bytes included
    // The buffer from File_ReadAllUTF8 belongs to this function, so it is freed whether or not the
    // write worked.
    MemoryManager_Free(contents);
    return written;
}

// 1 means only that the share was requested. Its outcome comes later to CFileShareResultHandler,
// which logs it, so a script cannot learn it from here.
double SteamCloud_FileShare(const char* name) {
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("File share failed: must be logged on\n");
        return 0;
    }
    ISteamRemoteStorage* storage = Storage();
    if (!storage || !storage->FileExists(name)) {
        DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0;
    }
    DebugConsole->Output("Uploading %s to cloud...\n", name);
    (new CFileShareResultHandler())->Arm(storage->FileShare(name));
    return 1;
}

// ---------------------------------------------------------------------------------------------------
// Screenshots

double SteamScreenshot_IsRequested() {
    ScreenshotCallbacks* s = P().screenshots;
    if (!s || !s->requested) return 0;
    // Reading clears the request, so each one is reported to a single caller.
    s->requested = false;
    return 1;
}

// Answers -1 when the file is in neither local place, 0 without the screenshots interface, and
// otherwise the handle Steam gives. No thumbnail path is passed.
double SteamScreenshot_Send(const char* file, int32_t width, int32_t height) {
    const std::string path = Steam_ResolveLocalFile(file);
    if (path.empty()) {
        DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", file);
        return -1;
    }
    ISteamScreenshots* screenshots = Steam_Context().screenshots;
    return screenshots ? screenshots->AddScreenshotToLibrary(path.c_str(), nullptr, width, height) : 0;
}

// ---------------------------------------------------------------------------------------------------
// Overlay

double SteamOverlay_IsEnabled() {
    ISteamUtils* utils = Steam_Context().utils;
    return Flag(utils && utils->IsOverlayEnabled());
}

double SteamOverlay_IsActivated() { return Flag(P().friends && P().friends->overlayActive); }

double SteamOverlay_Activate(int32_t dialog) {
    if (dialog < 0 || dialog > 5 || !Friends()) return 0;
    Friends()->ActivateGameOverlay(kOverlayDialogs[dialog]);
    return 1;
}

// Answers 1 even without the friends interface, unlike SteamOverlay_Activate, which answers 0
// then. The store and user variants below do the same.
double SteamOverlay_ActivateBrowser(const char* url) {
    if (Friends()) Friends()->ActivateGameOverlayToWebPage(url);
    return 1;
}

double SteamOverlay_ActivateStore(int32_t appId) {
    if (Friends()) Friends()->ActivateGameOverlayToStore(static_cast<uint32_t>(appId), 0);
    return 1;
}

double SteamOverlay_ActivateUser(const char* dialog, int64_t steamId) {
    if (Friends()) Friends()->ActivateGameOverlayToUser(dialog, static_cast<uint64_t>(steamId));
    return 1;
}

// ---------------------------------------------------------------------------------------------------
// User, persona and app

std::string SteamUser_PersonaName() { return Friends() ? Text(Friends()->GetPersonaName()) : "Unknown"; }

double Steam_GetUserPersonaName(int64_t steamId) {
    ISteamFriends* friends = Friends();
    // RequestUserInformation returns false when Steam already has the data, and true when it has
    // to fetch it. The true asks for the name alone, without the avatar.
    if (friends && !friends->RequestUserInformation(static_cast<uint64_t>(steamId), true)) {
        // Known already: the answer is posted now, with the id the event's own record leaves behind.
        const std::string name = Text(friends->GetFriendPersonaName(static_cast<uint64_t>(steamId)));
        // Worked out before posting, so that the map and the return value carry the same id: if
        // AsyncRequest_PeekId gives 7, both hold 8.
        const int32_t id = AsyncRequest_PeekId() + 1;
        Steam_PostEvent({{"id", static_cast<double>(id), nullptr},
                         {"event_type", 0, "user_persona_name"},
                         {"persona_name", 0, name.c_str()}},
                        {{"steamid", steamId}});
        return id;
    }
    // Reached when Steam still has to fetch the name, or without the friends interface; an id is
    // handed out, but no event is posted here.
    return AsyncRequest_TakeId();
}

// Returned as a 64-bit integer, since a double would round the id.
int64_t SteamUser_SteamId() { return static_cast<int64_t>(Steam_UserId()); }
// The account number is the low 32 bits of the Steam id, which the cast keeps: 0x0110000100000005
// gives 5. A double holds any such value exactly.
double SteamUser_AccountId() { return static_cast<uint32_t>(Steam_UserId()); }
double SteamUser_LoggedOn() { return Flag(Steam_LoggedOn()); }
double SteamApp_Id() { return Steam_AppId(); }

std::string SteamApp_CurrentLanguage() {
    ISteamApps* apps = Steam_Context().apps;
    return apps ? Text(apps->GetCurrentGameLanguage()) : "";
}

// Steam gives the languages as one comma-separated text, which is passed on unsplit. The text is
// empty without the apps interface.
std::string SteamApp_AvailableLanguages() {
    ISteamApps* apps = Steam_Context().apps;
    return apps ? Text(apps->GetAvailableGameLanguages()) : "";
}
