// The Steam API library as the Steam parts call it: its flat exports (steam_interfaces.h), resolved by
// name when the layer loads the library, and one small class per interface that holds the library's
// opaque interface object and calls the flat method of each operation with it. The layer owns the
// interface objects while it is on (Steam_Context); every pointer here is null while no library is
// loaded, so nothing may be called then.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/services/steam_interfaces.h"

// Holds a table of pointers to the Steam library's flat C exports, and thin classes that call
// through it. The macro turns each entry of STEAM_FLAT_FUNCTIONS into a null pointer member of the
// export's own name, so a new export is added to that list and not here. Each class keeps just an
// interface pointer it doesn't free, and fetches the table anew at every call. Arguments and
// results pass unchanged, apart from a fixed mode for the overlay's web page. Calls returning
// SteamAPICall_t only start a request, whose result Steam delivers later.
struct SteamFlatApi {
#define STEAM_FLAT_POINTER(name, result, params) result(*name) params = nullptr;
    STEAM_FLAT_FUNCTIONS(STEAM_FLAT_POINTER)
#undef STEAM_FLAT_POINTER
};

// The exports of the loaded library.
const SteamFlatApi& SteamLib_Flat();

class ISteamUser {
public:
    // The pointer is untyped, so the compiler can't tell one interface's object from another's;
    // the caller must pass the one that belongs to this class.
    explicit ISteamUser(void* self) : m_self(self) {}
    // Tells whether the client has a live connection to the Steam servers, so it is false in
    // offline mode.
    bool BLoggedOn() const { return SteamLib_Flat().SteamAPI_ISteamUser_BLoggedOn(m_self); }
    uint64_t GetSteamID() const { return SteamLib_Flat().SteamAPI_ISteamUser_GetSteamID(m_self); }

private:
    void* m_self;
};

class ISteamFriends {
public:
    explicit ISteamFriends(void* self) : m_self(self) {}
    // The string belongs to Steam: don't free it, and copy it if it must be kept.
    const char* GetPersonaName() const { return SteamLib_Flat().SteamAPI_ISteamFriends_GetPersonaName(m_self); }
    // Gives a real name only for users the client already knows, such as friends; for others call
    // RequestUserInformation first and wait for its callback.
    const char* GetFriendPersonaName(uint64_t steamId) const {
        return SteamLib_Flat().SteamAPI_ISteamFriends_GetFriendPersonaName(m_self, steamId);
    }
    // True means the data is still being fetched and a callback will follow; false means it is
    // already there and can be read at once.
    bool RequestUserInformation(uint64_t steamId, bool nameOnly) const {
        return SteamLib_Flat().SteamAPI_ISteamFriends_RequestUserInformation(m_self, steamId, nameOnly);
    }
    void ActivateGameOverlay(const char* dialog) const {
        SteamLib_Flat().SteamAPI_ISteamFriends_ActivateGameOverlay(m_self, dialog);
    }
    void ActivateGameOverlayToUser(const char* dialog, uint64_t steamId) const {
        SteamLib_Flat().SteamAPI_ISteamFriends_ActivateGameOverlayToUser(m_self, dialog, steamId);
    }
    // In the overlay's default mode.
    void ActivateGameOverlayToWebPage(const char* url) const {
        SteamLib_Flat().SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage(m_self, url, 0);
    }
    // The flag picks what the store page does with the product: 0 only shows it, 1 adds it to the
    // cart, 2 adds it and shows the cart.
    void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) const {
        SteamLib_Flat().SteamAPI_ISteamFriends_ActivateGameOverlayToStore(m_self, appId, flag);
    }

private:
    void* m_self;
};

class ISteamUtils {
public:
    explicit ISteamUtils(void* self) : m_self(self) {}
    uint32_t GetAppID() const { return SteamLib_Flat().SteamAPI_ISteamUtils_GetAppID(m_self); }
    // The overlay loads alongside the game, so this can be false for the first seconds and turn
    // true later; don't keep an early answer.
    bool IsOverlayEnabled() const { return SteamLib_Flat().SteamAPI_ISteamUtils_IsOverlayEnabled(m_self); }
    // Steam keeps the function pointer and calls it later, so the function must stay loaded as
    // long as the library is in use.
    void SetWarningMessageHook(SteamWarningHook_t hook) const {
        SteamLib_Flat().SteamAPI_ISteamUtils_SetWarningMessageHook(m_self, hook);
    }

private:
    void* m_self;
};

class ISteamApps {
public:
    explicit ISteamApps(void* self) : m_self(self) {}
    const char* GetCurrentGameLanguage() const {
        return SteamLib_Flat().SteamAPI_ISteamApps_GetCurrentGameLanguage(m_self);
    }
    // One comma-separated string, not an array; the caller splits it.
    const char* GetAvailableGameLanguages() const {
        return SteamLib_Flat().SteamAPI_ISteamApps_GetAvailableGameLanguages(m_self);
    }

private:
    void* m_self;
};

// Stats and achievements work on a local copy: it has to be received from Steam before reads and
// writes succeed, the setters change only that copy, and StoreStats sends the changes.
class ISteamUserStats {
public:
    explicit ISteamUserStats(void* self) : m_self(self) {}
    bool RequestCurrentStats() const { return F().SteamAPI_ISteamUserStats_RequestCurrentStats(m_self); }
    // The pointer's type selects the integer or the float export, and it must match the type the
    // stat was defined with. Use the value only when the call returns true.
    bool GetStat(const char* name, int32_t* value) const {
        return F().SteamAPI_ISteamUserStats_GetStatInt32(m_self, name, value);
    }
    bool GetStat(const char* name, float* value) const {
        return F().SteamAPI_ISteamUserStats_GetStatFloat(m_self, name, value);
    }
    // Pass an int32_t or a float exactly: a plain 1.0 is a double, which converts equally well to
    // both overloads and doesn't compile.
    bool SetStat(const char* name, int32_t value) const {
        return F().SteamAPI_ISteamUserStats_SetStatInt32(m_self, name, value);
    }
    bool SetStat(const char* name, float value) const {
        return F().SteamAPI_ISteamUserStats_SetStatFloat(m_self, name, value);
    }
    // Steam works out the average from the count and the time it took, for example 30 points over
    // 2.0 hours for a rate of 15 an hour. The time unit must be the one the stat's window was
    // defined in.
    bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) const {
        return F().SteamAPI_ISteamUserStats_UpdateAvgRateStat(m_self, name, countThisSession, sessionLength);
    }
    // The return value says only whether the lookup worked; whether the achievement is unlocked is
    // in achieved.
    bool GetAchievement(const char* name, bool* achieved) const {
        return F().SteamAPI_ISteamUserStats_GetAchievement(m_self, name, achieved);
    }
    bool SetAchievement(const char* name) const { return F().SteamAPI_ISteamUserStats_SetAchievement(m_self, name); }
    bool ClearAchievement(const char* name) const {
        return F().SteamAPI_ISteamUserStats_ClearAchievement(m_self, name);
    }
    // True means the upload was started, not that the servers took the values; that is reported by
    // a callback.
    bool StoreStats() const { return F().SteamAPI_ISteamUserStats_StoreStats(m_self); }
    bool ResetAllStats(bool achievementsToo) const {
        return F().SteamAPI_ISteamUserStats_ResetAllStats(m_self, achievementsToo);
    }
    // Creates the leaderboard when the name is unknown, whereas FindLeaderboard only reports that
    // it wasn't found. Either way the handle the other leaderboard calls need comes with the
    // asynchronous result.
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) const {
        return F().SteamAPI_ISteamUserStats_FindOrCreateLeaderboard(m_self, name, sortMethod, displayType);
    }
    SteamAPICall_t FindLeaderboard(const char* name) const {
        return F().SteamAPI_ISteamUserStats_FindLeaderboard(m_self, name);
    }
    const char* GetLeaderboardName(SteamLeaderboard_t leaderboard) const {
        return F().SteamAPI_ISteamUserStats_GetLeaderboardName(m_self, leaderboard);
    }
    // The meaning of the range depends on kind. For a global request it is ranks counted from 1,
    // so 1 and 10 fetch the top ten; around the user it is offsets from the user's rank, so -2 and
    // 2 fetch up to five entries.
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t leaderboard, int32_t kind, int32_t start,
                                              int32_t end) const {
        return F().SteamAPI_ISteamUserStats_DownloadLeaderboardEntries(m_self, leaderboard, kind, start, end);
    }
    // The entries handle comes from the result of DownloadLeaderboardEntries, and the index runs
    // from 0 to one below the entry count given there. The details array must have room for
    // maxDetails numbers.
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t maxDetails) const {
        return F().SteamAPI_ISteamUserStats_GetDownloadedLeaderboardEntry(m_self, entries, index, entry, details,
                                                                          maxDetails);
    }
    // The method decides whether a worse score leaves the stored one alone or replaces it.
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t leaderboard, int32_t method, int32_t score,
                                          const int32_t* details, int32_t detailCount) const {
        return F().SteamAPI_ISteamUserStats_UploadLeaderboardScore(m_self, leaderboard, method, score, details,
                                                                   detailCount);
    }

private:
    // Looks the table up at each call and keeps no copy, so a library loaded after this object was
    // made is still seen.
    static const SteamFlatApi& F() { return SteamLib_Flat(); }
    void* m_self;
};

class ISteamRemoteStorage {
public:
    explicit ISteamRemoteStorage(void* self) : m_self(self) {}
    // Replaces the whole file; there is no appending through this call.
    bool FileWrite(const char* name, const void* data, int32_t size) const {
        return F().SteamAPI_ISteamRemoteStorage_FileWrite(m_self, name, data, size);
    }
    // Returns the number of bytes read, 0 on failure. GetFileSize gives the size the buffer needs.
    int32_t FileRead(const char* name, void* data, int32_t size) const {
        return F().SteamAPI_ISteamRemoteStorage_FileRead(m_self, name, data, size);
    }
    // Forgetting takes the file out of the cloud but leaves the local copy, while FileDelete
    // removes both.
    bool FileForget(const char* name) const { return F().SteamAPI_ISteamRemoteStorage_FileForget(m_self, name); }
    bool FileDelete(const char* name) const { return F().SteamAPI_ISteamRemoteStorage_FileDelete(m_self, name); }
    SteamAPICall_t FileShare(const char* name) const {
        return F().SteamAPI_ISteamRemoteStorage_FileShare(m_self, name);
    }
    // The platforms are a bit mask, so several can be joined with a bitwise or.
    bool SetSyncPlatforms(const char* name, uint32_t platforms) const {
        return F().SteamAPI_ISteamRemoteStorage_SetSyncPlatforms(m_self, name, platforms);
    }
    bool FileExists(const char* name) const { return F().SteamAPI_ISteamRemoteStorage_FileExists(m_self, name); }
    // Unlike FileExists, this asks whether the file has reached the cloud; a file just written can
    // exist without being persisted.
    bool FilePersisted(const char* name) const {
        return F().SteamAPI_ISteamRemoteStorage_FilePersisted(m_self, name);
    }
    int32_t GetFileSize(const char* name) const { return F().SteamAPI_ISteamRemoteStorage_GetFileSize(m_self, name); }
    bool GetQuota(uint64_t* total, uint64_t* available) const {
        return F().SteamAPI_ISteamRemoteStorage_GetQuota(m_self, total, available);
    }
    // The account's switch and the game's switch are separate, and files are synchronised only
    // when both are on.
    bool IsCloudEnabledForAccount() const { return F().SteamAPI_ISteamRemoteStorage_IsCloudEnabledForAccount(m_self); }
    bool IsCloudEnabledForApp() const { return F().SteamAPI_ISteamRemoteStorage_IsCloudEnabledForApp(m_self); }
    // A lower number is more urgent: 0 starts at once, and larger values wait behind smaller ones.
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t file, const char* location, uint32_t priority) const {
        return F().SteamAPI_ISteamRemoteStorage_UGCDownloadToLocation(m_self, file, location, priority);
    }

private:
    static const SteamFlatApi& F() { return SteamLib_Flat(); }
    void* m_self;
};

class ISteamScreenshots {
public:
    explicit ISteamScreenshots(void* self) : m_self(self) {}
    // With true, Steam stops taking the picture itself and sends a request callback; the game then
    // has to supply the screenshot.
    void HookScreenshots(bool hook) const { SteamLib_Flat().SteamAPI_ISteamScreenshots_HookScreenshots(m_self, hook); }
    // Width and height must be those of the image file. The thumbnail may be null, and a returned
    // handle of 0 means failure.
    ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) const {
        return SteamLib_Flat().SteamAPI_ISteamScreenshots_AddScreenshotToLibrary(m_self, file, thumbnail, width,
                                                                                 height);
    }

private:
    void* m_self;
};

// Two sequences run through this class. A query is created, given its options, sent, read and
// released; an item update is started, filled by the SetItem calls and submitted. Options set
// after the sending or the submission have no effect on it.
class ISteamUGC {
public:
    explicit ISteamUGC(void* self) : m_self(self) {}
    // The account id is the low 32 bits of the 64-bit Steam ID. Pages count from 1 and hold up to
    // 50 items, so page 2 covers items 51 to 100.
    UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matchType,
                                               int32_t sortOrder, uint32_t creatorAppId, uint32_t consumerAppId,
                                               uint32_t page) const {
        return F().SteamAPI_ISteamUGC_CreateQueryUserUGCRequest(m_self, accountId, listType, matchType, sortOrder,
                                                                creatorAppId, consumerAppId, page);
    }
    // The export's name ends in Page because the C++ method has a second overload that takes a
    // cursor, and flat names can't be overloaded.
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchType, uint32_t creatorAppId,
                                              uint32_t consumerAppId, uint32_t page) const {
        return F().SteamAPI_ISteamUGC_CreateQueryAllUGCRequestPage(m_self, queryType, matchType, creatorAppId,
                                                                   consumerAppId, page);
    }
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) const {
        return F().SteamAPI_ISteamUGC_SendQueryUGCRequest(m_self, query);
    }
    // Valid only after the query has completed and before it is released; the index starts at 0
    // and stays below the number of results returned.
    bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) const {
        return F().SteamAPI_ISteamUGC_GetQueryUGCResult(m_self, query, index, details);
    }
    // Every created query needs this call, also one that failed or was never sent, or its memory
    // stays in use.
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) const {
        return F().SteamAPI_ISteamUGC_ReleaseQueryUGCRequest(m_self, query);
    }
    // Adds one tag a call, so several tags take several calls on the same query.
    bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) const {
        return F().SteamAPI_ISteamUGC_AddRequiredTag(m_self, query, tag);
    }
    bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) const {
        return F().SteamAPI_ISteamUGC_AddExcludedTag(m_self, query, tag);
    }
    bool SetReturnLongDescription(UGCQueryHandle_t query, bool on) const {
        return F().SteamAPI_ISteamUGC_SetReturnLongDescription(m_self, query, on);
    }
    bool SetReturnTotalOnly(UGCQueryHandle_t query, bool on) const {
        return F().SteamAPI_ISteamUGC_SetReturnTotalOnly(m_self, query, on);
    }
    // Accepts a locally cached answer up to this many seconds old, which saves a trip to the
    // server.
    bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) const {
        return F().SteamAPI_ISteamUGC_SetAllowCachedResponse(m_self, query, maxAgeSeconds);
    }
    // Applies to queries over a user's items, while the tag matching, search text and trend days
    // below apply to queries over all items.
    bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* name) const {
        return F().SteamAPI_ISteamUGC_SetCloudFileNameFilter(m_self, query, name);
    }
    // Off, an item must carry all the required tags; on, one of them is enough.
    bool SetMatchAnyTag(UGCQueryHandle_t query, bool on) const {
        return F().SteamAPI_ISteamUGC_SetMatchAnyTag(m_self, query, on);
    }
    bool SetSearchText(UGCQueryHandle_t query, const char* text) const {
        return F().SteamAPI_ISteamUGC_SetSearchText(m_self, query, text);
    }
    bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) const {
        return F().SteamAPI_ISteamUGC_SetRankedByTrendDays(m_self, query, days);
    }
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) const {
        return F().SteamAPI_ISteamUGC_RequestUGCDetails(m_self, item, maxAgeSeconds);
    }
    // Makes an empty item and delivers its id with the asynchronous result; title, files and the
    // rest follow through StartItemUpdate.
    SteamAPICall_t CreateItem(uint32_t consumerAppId, int32_t fileType) const {
        return F().SteamAPI_ISteamUGC_CreateItem(m_self, consumerAppId, fileType);
    }
    UGCUpdateHandle_t StartItemUpdate(uint32_t consumerAppId, PublishedFileId_t item) const {
        return F().SteamAPI_ISteamUGC_StartItemUpdate(m_self, consumerAppId, item);
    }
    bool SetItemTitle(UGCUpdateHandle_t update, const char* title) const {
        return F().SteamAPI_ISteamUGC_SetItemTitle(m_self, update, title);
    }
    bool SetItemDescription(UGCUpdateHandle_t update, const char* description) const {
        return F().SteamAPI_ISteamUGC_SetItemDescription(m_self, update, description);
    }
    bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) const {
        return F().SteamAPI_ISteamUGC_SetItemVisibility(m_self, update, visibility);
    }
    // The list replaces the item's earlier tags and isn't added to them.
    bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) const {
        return F().SteamAPI_ISteamUGC_SetItemTags(m_self, update, tags);
    }
    // Takes a folder, not a file: everything inside it becomes the item's content.
    bool SetItemContent(UGCUpdateHandle_t update, const char* folder) const {
        return F().SteamAPI_ISteamUGC_SetItemContent(m_self, update, folder);
    }
    bool SetItemPreview(UGCUpdateHandle_t update, const char* file) const {
        return F().SteamAPI_ISteamUGC_SetItemPreview(m_self, update, file);
    }
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) const {
        return F().SteamAPI_ISteamUGC_SubmitItemUpdate(m_self, update, changeNote);
    }
    // The return value is the stage of the update. The total can be 0 in stages that have no byte
    // count, so test it before working out a percentage.
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) const {
        return F().SteamAPI_ISteamUGC_GetItemUpdateProgress(m_self, update, processed, total);
    }
    SteamAPICall_t SubscribeItem(PublishedFileId_t item) const { return F().SteamAPI_ISteamUGC_SubscribeItem(m_self, item); }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) const {
        return F().SteamAPI_ISteamUGC_UnsubscribeItem(m_self, item);
    }
    uint32_t GetNumSubscribedItems() const { return F().SteamAPI_ISteamUGC_GetNumSubscribedItems(m_self); }
    // Size the array from GetNumSubscribedItems; the return value is the number of ids written, at
    // most maxEntries.
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) const {
        return F().SteamAPI_ISteamUGC_GetSubscribedItems(m_self, items, maxEntries);
    }
    // The result is a set of bits: 1 is subscribed and 4 is installed, so an item that is both
    // gives 5. Test single bits and don't compare the whole number.
    uint32_t GetItemState(PublishedFileId_t item) const { return F().SteamAPI_ISteamUGC_GetItemState(m_self, item); }
    // False when the item isn't installed, and the outputs mean nothing then. The folder buffer
    // belongs to the caller, and folderSize is its capacity in bytes.
    bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                            uint32_t* timeStamp) const {
        return F().SteamAPI_ISteamUGC_GetItemInstallInfo(m_self, item, sizeOnDisk, folder, folderSize, timeStamp);
    }
    // The total can be 0 before the download has started, so guard a division by it.
    bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) const {
        return F().SteamAPI_ISteamUGC_GetItemDownloadInfo(m_self, item, downloaded, total);
    }

private:
    static const SteamFlatApi& F() { return SteamLib_Flat(); }
    void* m_self;
};
