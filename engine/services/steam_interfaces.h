// What the Steam layer needs of the Steam API library, declared by us: the flat exports' types, the
// interfaces the client object hands out (reached through their virtual tables; each declares only the
// methods this program calls, in an order of our own), the answer records with their callback ids, and
// the callback base class through which the library delivers answers.
//
// A library built against these declarations (tests/services/fake_steam) works with the layer as it
// stands. Self-contained: no engine header is included, so such a library can be built from it alone.
#pragma once

#include <cstdint>

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t; // 0: none
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using ScreenshotHandle = uint32_t;
using SteamWarningHook_t = void (*)(int severity, const char* text);

// ---------------------------------------------------------------------------------------------------
// Callbacks. Slots in this order: (1) run with the record, the I/O-failure flag and the call handle;
// (2) run with the record alone; (3) the record's size in bytes. The library sets and clears the
// registered flag.

class CCallbackBase {
public:
    enum { k_ECallbackFlagsRegistered = 1, k_ECallbackFlagsGameServer = 2 };
    virtual void Run(void* record, bool ioFailure, SteamAPICall_t call) = 0;
    virtual void Run(void* record) = 0;
    virtual int GetCallbackSizeBytes() = 0;

    uint8_t m_nCallbackFlags = 0;
    int32_t m_iCallback = 0;

protected:
    CCallbackBase() = default;
    ~CCallbackBase() = default;
};

// ---------------------------------------------------------------------------------------------------
// Answer records (k_iCallback is the id each is registered and delivered with).

struct UserStatsReceived_t {
    enum { k_iCallback = 1101 };
    uint64_t m_nGameID;
    int32_t m_eResult;
    uint64_t m_steamIDUser;
};
struct UserStatsStored_t {
    enum { k_iCallback = 1102 };
    uint64_t m_nGameID;
    int32_t m_eResult;
};
struct UserAchievementStored_t {
    enum { k_iCallback = 1103 };
    uint64_t m_nGameID;
    bool m_bGroupAchievement;
    char m_rgchAchievementName[128];
    uint32_t m_nCurProgress;
    uint32_t m_nMaxProgress;
};
struct LeaderboardFindResult_t {
    enum { k_iCallback = 1104 };
    SteamLeaderboard_t m_hSteamLeaderboard;
    uint8_t m_bLeaderboardFound;
};
struct LeaderboardScoresDownloaded_t {
    enum { k_iCallback = 1105 };
    SteamLeaderboard_t m_hSteamLeaderboard;
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int32_t m_cEntryCount;
};
struct LeaderboardScoreUploaded_t {
    enum { k_iCallback = 1106 };
    uint8_t m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32_t m_nScore;
    uint8_t m_bScoreChanged;
    int32_t m_nGlobalRankNew;
    int32_t m_nGlobalRankPrevious;
};
struct LeaderboardEntry_t {
    uint64_t m_steamIDUser;
    int32_t m_nGlobalRank;
    int32_t m_nScore;
    int32_t m_cDetails;
    UGCHandle_t m_hUGC;
};
struct ScreenshotRequested_t {
    enum { k_iCallback = 2302 };
    uint8_t m_unused;
};
struct GameOverlayActivated_t {
    enum { k_iCallback = 331 };
    uint8_t m_bActive;
};
struct RemoteStorageFileShareResult_t {
    enum { k_iCallback = 1307 };
    int32_t m_eResult;
    UGCHandle_t m_hFile;
    char m_rgchFilename[260];
};
struct RemoteStoragePublishFileResult_t {
    enum { k_iCallback = 1309 };
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct RemoteStorageSubscribePublishedFileResult_t {
    enum { k_iCallback = 1313 };
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
    enum { k_iCallback = 1315 };
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
};
struct RemoteStorageDownloadUGCResult_t {
    enum { k_iCallback = 1317 };
    int32_t m_eResult;
    UGCHandle_t m_hFile;
    uint32_t m_nAppID;
    int32_t m_nSizeInBytes;
    char m_pchFileName[260];
    uint64_t m_ulSteamIDOwner;
};
struct RemoteStoragePublishedFileSubscribed_t {
    enum { k_iCallback = 1321 };
    PublishedFileId_t m_nPublishedFileId;
    uint32_t m_nAppID;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
    enum { k_iCallback = 1322 };
    PublishedFileId_t m_nPublishedFileId;
    uint32_t m_nAppID;
};
struct SteamUGCDetails_t {
    PublishedFileId_t m_nPublishedFileId;
    int32_t m_eResult;
    int32_t m_eFileType;
    uint32_t m_nCreatorAppID;
    uint32_t m_nConsumerAppID;
    char m_rgchTitle[129];
    char m_rgchDescription[8000];
    uint64_t m_ulSteamIDOwner;
    uint32_t m_rtimeCreated;
    uint32_t m_rtimeUpdated;
    uint32_t m_rtimeAddedToUserList;
    int32_t m_eVisibility;
    bool m_bBanned;
    bool m_bAcceptedForUse;
    bool m_bTagsTruncated;
    char m_rgchTags[1025];
    UGCHandle_t m_hFile;
    UGCHandle_t m_hPreviewFile;
    char m_pchFileName[260];
    int32_t m_nFileSize;
    int32_t m_nPreviewFileSize;
    char m_rgchURL[256];
    uint32_t m_unVotesUp;
    uint32_t m_unVotesDown;
    float m_flScore;
    uint32_t m_unNumChildren;
};
struct SteamUGCQueryCompleted_t {
    enum { k_iCallback = 3401 };
    UGCQueryHandle_t m_handle;
    int32_t m_eResult;
    uint32_t m_unNumResultsReturned;
    uint32_t m_unTotalMatchingResults;
    bool m_bCachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
    enum { k_iCallback = 3402 };
    SteamUGCDetails_t m_details;
    bool m_bCachedData;
};
struct CreateItemResult_t {
    enum { k_iCallback = 3403 };
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct SubmitItemUpdateResult_t {
    enum { k_iCallback = 3404 };
    int32_t m_eResult;
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct ItemInstalled_t {
    enum { k_iCallback = 3405 };
    uint32_t m_unAppID;
    PublishedFileId_t m_nPublishedFileId;
};

// The record sizes the callbacks report.
static_assert(sizeof(UserStatsReceived_t) == 24 && sizeof(UserStatsStored_t) == 16);
static_assert(sizeof(UserAchievementStored_t) == 152 && sizeof(LeaderboardFindResult_t) == 16);
static_assert(sizeof(LeaderboardScoresDownloaded_t) == 24 && sizeof(LeaderboardScoreUploaded_t) == 32);
static_assert(sizeof(RemoteStorageFileShareResult_t) == 280 && sizeof(RemoteStoragePublishFileResult_t) == 24);
static_assert(sizeof(SteamUGCQueryCompleted_t) == 24 && sizeof(SteamUGCRequestUGCDetailsResult_t) == 9784);
static_assert(sizeof(CreateItemResult_t) == 24 && sizeof(SubmitItemUpdateResult_t) == 8);
static_assert(sizeof(RemoteStorageDownloadUGCResult_t) == 296 && sizeof(ItemInstalled_t) == 16);

// A list of texts handed to SetItemTags.
struct SteamParamStringArray_t {
    const char** m_ppStrings;
    int32_t m_nNumStrings;
};

// ---------------------------------------------------------------------------------------------------
// Interfaces

class ISteamUser {
public:
    virtual bool BLoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;
};

class ISteamFriends {
public:
    virtual const char* GetPersonaName() = 0;
    virtual const char* GetFriendPersonaName(uint64_t steamId) = 0;
    virtual bool RequestUserInformation(uint64_t steamId, bool nameOnly) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t steamId) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) = 0;
};

class ISteamUtils {
public:
    virtual uint32_t GetAppID() = 0;
    virtual bool IsOverlayEnabled() = 0;
};

class ISteamApps {
public:
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;
};

class ISteamUserStats {
public:
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    virtual bool GetStat(const char* name, float* value) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
    virtual const char* GetLeaderboardName(SteamLeaderboard_t leaderboard) = 0;
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t leaderboard, int32_t kind, int32_t start,
                                                      int32_t end) = 0;
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                               LeaderboardEntry_t* entry, int32_t* details, int32_t maxDetails) = 0;
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t leaderboard, int32_t method, int32_t score,
                                                  const int32_t* details, int32_t detailCount) = 0;
};

class ISteamRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual SteamAPICall_t FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t file, const char* location, uint32_t priority) = 0;
};

class ISteamScreenshots {
public:
    virtual void HookScreenshots(bool hook) = 0;
    virtual ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                                    int32_t height) = 0;
};

class ISteamUGC {
public:
    virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matchType,
                                                       int32_t sortOrder, uint32_t creatorAppId,
                                                       uint32_t consumerAppId, uint32_t page) = 0;
    virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchType, uint32_t creatorAppId,
                                                      uint32_t consumerAppId, uint32_t page) = 0;
    virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
    virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool on) = 0;
    virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool on) = 0;
    virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
    virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* name) = 0;
    virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool on) = 0;
    virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
    virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;
    virtual SteamAPICall_t CreateItem(uint32_t consumerAppId, int32_t fileType) = 0;
    virtual UGCUpdateHandle_t StartItemUpdate(uint32_t consumerAppId, PublishedFileId_t item) = 0;
    virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
    virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
    virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;
    virtual bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) = 0;
    virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;
    virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;
    virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) = 0;
    virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) = 0;
    virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
    virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) = 0;
    virtual uint32_t GetItemState(PublishedFileId_t item) = 0;
    virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) = 0;
};

// The client object (SteamClient()): one getter per interface, in the context's field order, and the
// warning hook. Interfaces the program only fetches are opaque.
class ISteamClient {
public:
    virtual ISteamUser* GetISteamUser(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamFriends* GetISteamFriends(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamUtils* GetISteamUtils(HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamMatchmaking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamUserStats* GetISteamUserStats(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamApps* GetISteamApps(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamMatchmakingServers(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamNetworking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamScreenshots* GetISteamScreenshots(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamHTTP(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamUnifiedMessages(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamController(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamUGC* GetISteamUGC(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamAppList(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamMusic(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamMusicRemote(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamHTMLSurface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamInventory(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void* GetISteamVideo(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual void SetWarningMessageHook(SteamWarningHook_t hook) = 0;
};
