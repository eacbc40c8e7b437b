// What the Steam layer needs of the Steam API library, declared by us: the names and types of the
// library's flat C exports that the layer calls (the list below), the answer records with their
// callback ids, and the callback base class through which the library delivers answers.
//
// The layer resolves every name of the list by name and refuses a library that lacks any of them; the
// interface objects are opaque (the flat accessors hand them out, the flat methods take them first).
// Self-contained: no engine header is included, so a stand-in library can be built from it alone.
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
    // These are bits, to be tested with & and not by equality, since both may be set at once. The
    // destructor of CCallback tests the registered bit before it unregisters.
    enum { k_ECallbackFlagsRegistered = 1, k_ECallbackFlagsGameServer = 2 };
    // The library calls these functions by their place in the virtual table, so their order and
    // signatures are a binary contract; inserting another virtual function would shift them.
    // CCallResult compares call with the handle it holds and ignores a mismatch, while CCallback
    // drops the two extra values and forwards to the short form.
    virtual void Run(void* record, bool ioFailure, SteamAPICall_t call) = 0;
    // No failure flag comes with this form, so CCallResult passes false on to its handler.
    virtual void Run(void* record) = 0;
    // The derived templates answer sizeof their record type, so the struct layouts below decide
    // what size the library is told.
    virtual int GetCallbackSizeBytes() = 0;

    // The library writes this field directly, so its place right after the virtual table pointer
    // is part of the contract too. With 8-byte pointers it sits at offset 8 and m_iCallback at 12.
    uint8_t m_nCallbackFlags = 0;
    // Stays 0 until a derived constructor stores its record's k_iCallback, which CCallback does
    // before it registers itself.
    int32_t m_iCallback = 0;

protected:
    CCallbackBase() = default;
    // Protected and not virtual: a virtual destructor would add table slots the library does not
    // expect, and being protected it prevents deletion through a base pointer.
    ~CCallbackBase() = default;
};

// ---------------------------------------------------------------------------------------------------
// Answer records (k_iCallback is the id each is registered and delivered with).

struct UserStatsReceived_t {
    // An enum gives a compile-time constant that takes no space in the record. CCallback and
    // CCallResult read it as R::k_iCallback, so a record type used with them needs one under
    // exactly this name.
    enum { k_iCallback = 1101 };
    // Holds a full 64-bit game id, which for an ordinary app equals its app id. A handler can
    // compare it to ignore stats of another game.
    uint64_t m_nGameID;
    // A Steam EResult, where 1 means success. Four bytes of padding follow, which puts the 8-byte
    // user id at offset 16 and makes the record 24 bytes.
    int32_t m_eResult;
    uint64_t m_steamIDUser;
};
// Announces the outcome of StoreStats. Its 12 bytes of fields are rounded up to 16 because the
// game id asks for 8-byte alignment.
struct UserStatsStored_t {
    enum { k_iCallback = 1102 };
    uint64_t m_nGameID;
    int32_t m_eResult;
};
struct UserAchievementStored_t {
    enum { k_iCallback = 1103 };
    uint64_t m_nGameID;
    // One byte at offset 8, so the name runs from 9 to 137. Three bytes of padding then put the
    // progress counters at 140 and 144, and the end at 148 rounds up to 152.
    bool m_bGroupAchievement;
    char m_rgchAchievementName[128];
    // Current and maximum progress are both 0 when the achievement was unlocked outright and not
    // merely advanced.
    uint32_t m_nCurProgress;
    uint32_t m_nMaxProgress;
};
struct LeaderboardFindResult_t {
    enum { k_iCallback = 1104 };
    // Meaningful only when m_bLeaderboardFound is not 0, so test the flag before keeping the
    // handle.
    SteamLeaderboard_t m_hSteamLeaderboard;
    // A byte and not a bool: test it against 0.
    uint8_t m_bLeaderboardFound;
};
struct LeaderboardScoresDownloaded_t {
    enum { k_iCallback = 1105 };
    SteamLeaderboard_t m_hSteamLeaderboard;
    // Names the downloaded set. Pass it to GetDownloadedLeaderboardEntry with an index from 0 to
    // m_cEntryCount - 1 to fetch the entries one at a time.
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    // May be 0 for a download that worked but matched nobody, in which case there is no entry to
    // fetch.
    int32_t m_cEntryCount;
};
struct LeaderboardScoreUploaded_t {
    enum { k_iCallback = 1106 };
    // Says whether the upload was accepted. That differs from m_bScoreChanged, which can be 0
    // after a successful upload when the stored score was already better.
    uint8_t m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32_t m_nScore;
    // Sits at offset 20 and is followed by three bytes of padding, so the two ranks lie at 24 and
    // 28 and the record ends at 32.
    uint8_t m_bScoreChanged;
    int32_t m_nGlobalRankNew;
    // It is 0 when the user had no entry on the board before this upload.
    int32_t m_nGlobalRankPrevious;
};
// Has no k_iCallback because it is not delivered as an answer: GetDownloadedLeaderboardEntry fills
// one that the caller provides.
struct LeaderboardEntry_t {
    uint64_t m_steamIDUser;
    int32_t m_nGlobalRank;
    int32_t m_nScore;
    // The number of extra integers stored with the score. They are not in this struct but go to
    // the separate int32_t array passed in the same call, whose capacity is the last argument.
    int32_t m_cDetails;
    // A file attached to the score, in the form UGCDownloadToLocation takes. A handle with all
    // bits set means that nothing is attached.
    UGCHandle_t m_hUGC;
};
struct ScreenshotRequested_t {
    enum { k_iCallback = 2302 };
    // The event itself is the message. An empty C++ struct takes one byte anyway, so this member
    // just makes that byte visible.
    uint8_t m_unused;
};
struct GameOverlayActivated_t {
    enum { k_iCallback = 331 };
    // 1 when the overlay opens and 0 when it closes, so a handler can store it directly as the
    // current state.
    uint8_t m_bActive;
};
struct RemoteStorageFileShareResult_t {
    enum { k_iCallback = 1307 };
    int32_t m_eResult;
    // Valid only when m_eResult reports success. This is the handle by which a shared file can be
    // attached to a leaderboard score.
    UGCHandle_t m_hFile;
    // Begins at offset 16 and ends at 276, which rounds up to 280 for the 8-byte alignment of
    // m_hFile.
    char m_rgchFilename[260];
};
struct RemoteStoragePublishFileResult_t {
    enum { k_iCallback = 1309 };
    int32_t m_eResult;
    PublishedFileId_t m_nPublishedFileId;
    // The item can exist and still stay hidden from others until the user accepts the agreement,
    // so this is worth checking even on success.
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
// Shares its layout with the unsubscribe record below. They remain separate types because the id
// is taken from the type: with one shared struct, CCallResult would register both answers under
// the same number.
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
    // The size of the downloaded file as a signed 32-bit number. It fills the space up to offset
    // 24, where the name begins without padding.
    int32_t m_nSizeInBytes;
    char m_pchFileName[260];
    // The name before it ends at 24 + 260 = 284, so four bytes of padding place this field at 288
    // and the record ends at 296.
    uint64_t m_ulSteamIDOwner;
};
// A notice and not the answer to a call, so it has no result code. It can concern a subscription
// made outside the game.
struct RemoteStoragePublishedFileSubscribed_t {
    enum { k_iCallback = 1321 };
    PublishedFileId_t m_nPublishedFileId;
    uint32_t m_nAppID;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
    enum { k_iCallback = 1322 };
    PublishedFileId_t m_nPublishedFileId;
    // The app the item belongs to; a handler can compare it with its own app id before acting.
    uint32_t m_nAppID;
};
// Describes one item and is used in two ways: GetQueryUGCResult fills one supplied by the caller,
// and the details answer below embeds one. At 9776 bytes it is large for a stack that is already
// deep.
struct SteamUGCDetails_t {
    PublishedFileId_t m_nPublishedFileId;
    // Set per item, so one entry of a successful query can still have failed. Check it before
    // using the other fields.
    int32_t m_eResult;
    int32_t m_eFileType;
    uint32_t m_nCreatorAppID;
    uint32_t m_nConsumerAppID;
    char m_rgchTitle[129];
    // The title ends at 24 + 129 = 153, so this text runs from 153 to 8153. Seven bytes of padding
    // then bring the owner id to 8160.
    char m_rgchDescription[8000];
    uint64_t m_ulSteamIDOwner;
    // The three times are Unix times in seconds, kept in unsigned 32-bit fields.
    uint32_t m_rtimeCreated;
    uint32_t m_rtimeUpdated;
    uint32_t m_rtimeAddedToUserList;
    int32_t m_eVisibility;
    bool m_bBanned;
    bool m_bAcceptedForUse;
    // Set when the tag list was too long for m_rgchTags, so the last tags in the text may be
    // missing.
    bool m_bTagsTruncated;
    // The tags as one comma-separated text. It starts at 8187 and ends at 9212, and four bytes of
    // padding put m_hFile at 9216.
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
    // Ends at 9772, which is rounded up to 9776 for the 8-byte fields. A wrong length in an
    // earlier text array would move everything after it.
    uint32_t m_unNumChildren;
};
struct SteamUGCQueryCompleted_t {
    enum { k_iCallback = 3401 };
    // The handle the query was sent with. The results are read through it and stay readable until
    // ReleaseQueryUGCRequest is called, so release it after the last read.
    UGCQueryHandle_t m_handle;
    int32_t m_eResult;
    // The number of results in this page, and the upper bound for the index given to
    // GetQueryUGCResult.
    uint32_t m_unNumResultsReturned;
    // Counts matches over all pages. With 120 matches and pages of 50, the first page reports 50
    // returned and 120 in total, so two more pages remain.
    uint32_t m_unTotalMatchingResults;
    bool m_bCachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
    enum { k_iCallback = 3402 };
    // Embedded by value, so the details arrive with the answer and no query handle has to be read
    // or released. The flag after it makes 9777 bytes, rounded up to 9784.
    SteamUGCDetails_t m_details;
    bool m_bCachedData;
};
struct CreateItemResult_t {
    enum { k_iCallback = 3403 };
    int32_t m_eResult;
    // The new item's id, needed by StartItemUpdate to give the item its content. Use it only when
    // m_eResult reports success.
    PublishedFileId_t m_nPublishedFileId;
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct SubmitItemUpdateResult_t {
    enum { k_iCallback = 3404 };
    int32_t m_eResult;
    // The record has no item id, so a handler that needs one must remember it from the time it
    // submitted the update.
    bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
// A notice without a result code. The app id takes 4 bytes and 4 more are padding, so the item id
// sits at offset 8.
struct ItemInstalled_t {
    enum { k_iCallback = 3405 };
    uint32_t m_unAppID;
    PublishedFileId_t m_nPublishedFileId;
};

// The record sizes the callbacks report.
static_assert(sizeof(UserStatsReceived_t) == 24 && sizeof(UserStatsStored_t) == 16);
// These checks catch a changed field type, array length or packing. With 4-byte packing
// UserStatsReceived_t would shrink from 24 to 20 bytes and the build would stop. Two swapped
// fields of equal size would still pass, so field order needs care by hand.
static_assert(sizeof(UserAchievementStored_t) == 152 && sizeof(LeaderboardFindResult_t) == 16);
static_assert(sizeof(LeaderboardScoresDownloaded_t) == 24 && sizeof(LeaderboardScoreUploaded_t) == 32);
static_assert(sizeof(RemoteStorageFileShareResult_t) == 280 && sizeof(RemoteStoragePublishFileResult_t) == 24);
// The second sum depends on SteamUGCDetails_t: 9776 bytes plus one flag, rounded up to a multiple
// of 8, is 9784. A change to that struct shows up here.
static_assert(sizeof(SteamUGCQueryCompleted_t) == 24 && sizeof(SteamUGCRequestUGCDetailsResult_t) == 9784);
static_assert(sizeof(CreateItemResult_t) == 24 && sizeof(SubmitItemUpdateResult_t) == 8);
static_assert(sizeof(RemoteStorageDownloadUGCResult_t) == 296 && sizeof(ItemInstalled_t) == 16);

// A list of texts handed to SetItemTags.
struct SteamParamStringArray_t {
    // Points to an array of m_nNumStrings text pointers. The struct owns neither the array nor the
    // texts, so the caller must keep both alive until SetItemTags has returned.
    const char** m_ppStrings;
    // Counts the pointers and not characters; the array needs no null entry at its end.
    int32_t m_nNumStrings;
};

// ---------------------------------------------------------------------------------------------------
// The flat exports, in the order they are resolved: X(name, result type, parameter types). The start and
// service functions first, then the accessors of the interfaces (each answers its interface object, or
// null), then the methods, each taking its interface object first. The accessors' version suffixes are
// those of the interface versions this layer is written for.

#define STEAM_FLAT_FUNCTIONS(X)                                                                            \
    X(SteamAPI_Init, bool, ())                                                                             \
    X(SteamAPI_InitSafe, bool, ())                                                                         \
    X(SteamAPI_RunCallbacks, void, ())                                                                     \
    X(SteamAPI_Shutdown, void, ())                                                                         \
    X(SteamAPI_RegisterCallback, void, (CCallbackBase*, int))                                              \
    X(SteamAPI_UnregisterCallback, void, (CCallbackBase*))                                                 \
    X(SteamAPI_RegisterCallResult, void, (CCallbackBase*, SteamAPICall_t))                                 \
    X(SteamAPI_UnregisterCallResult, void, (CCallbackBase*, SteamAPICall_t))                               \
    X(SteamAPI_SteamUser_v023, void*, ())                                                                  \
    X(SteamAPI_SteamFriends_v017, void*, ())                                                               \
    X(SteamAPI_SteamUtils_v010, void*, ())                                                                 \
    X(SteamAPI_SteamUserStats_v012, void*, ())                                                             \
    X(SteamAPI_SteamApps_v008, void*, ())                                                                  \
    X(SteamAPI_SteamRemoteStorage_v016, void*, ())                                                         \
    X(SteamAPI_SteamScreenshots_v003, void*, ())                                                           \
    X(SteamAPI_SteamUGC_v017, void*, ())                                                                   \
    X(SteamAPI_ISteamUser_BLoggedOn, bool, (void*))                                                        \
    X(SteamAPI_ISteamUser_GetSteamID, uint64_t, (void*))                                                   \
    X(SteamAPI_ISteamFriends_GetPersonaName, const char*, (void*))                                         \
    X(SteamAPI_ISteamFriends_GetFriendPersonaName, const char*, (void*, uint64_t))                         \
    X(SteamAPI_ISteamFriends_RequestUserInformation, bool, (void*, uint64_t, bool))                        \
    X(SteamAPI_ISteamFriends_ActivateGameOverlay, void, (void*, const char*))                              \
    X(SteamAPI_ISteamFriends_ActivateGameOverlayToUser, void, (void*, const char*, uint64_t))              \
    X(SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage, void, (void*, const char*, int32_t))            \
    X(SteamAPI_ISteamFriends_ActivateGameOverlayToStore, void, (void*, uint32_t, int32_t))                 \
    X(SteamAPI_ISteamUtils_GetAppID, uint32_t, (void*))                                                    \
    X(SteamAPI_ISteamUtils_IsOverlayEnabled, bool, (void*))                                                \
    X(SteamAPI_ISteamUtils_SetWarningMessageHook, void, (void*, SteamWarningHook_t))                       \
    X(SteamAPI_ISteamApps_GetCurrentGameLanguage, const char*, (void*))                                    \
    X(SteamAPI_ISteamApps_GetAvailableGameLanguages, const char*, (void*))                                 \
    X(SteamAPI_ISteamUserStats_RequestCurrentStats, bool, (void*))                                         \
    X(SteamAPI_ISteamUserStats_GetStatInt32, bool, (void*, const char*, int32_t*))                         \
    X(SteamAPI_ISteamUserStats_GetStatFloat, bool, (void*, const char*, float*))                           \
    X(SteamAPI_ISteamUserStats_SetStatInt32, bool, (void*, const char*, int32_t))                          \
    X(SteamAPI_ISteamUserStats_SetStatFloat, bool, (void*, const char*, float))                            \
    X(SteamAPI_ISteamUserStats_UpdateAvgRateStat, bool, (void*, const char*, float, double))               \
    X(SteamAPI_ISteamUserStats_GetAchievement, bool, (void*, const char*, bool*))                          \
    X(SteamAPI_ISteamUserStats_SetAchievement, bool, (void*, const char*))                                 \
    X(SteamAPI_ISteamUserStats_ClearAchievement, bool, (void*, const char*))                               \
    X(SteamAPI_ISteamUserStats_StoreStats, bool, (void*))                                                  \
    X(SteamAPI_ISteamUserStats_ResetAllStats, bool, (void*, bool))                                         \
    X(SteamAPI_ISteamUserStats_FindOrCreateLeaderboard, SteamAPICall_t, (void*, const char*, int32_t, int32_t)) \
    X(SteamAPI_ISteamUserStats_FindLeaderboard, SteamAPICall_t, (void*, const char*))                      \
    X(SteamAPI_ISteamUserStats_GetLeaderboardName, const char*, (void*, SteamLeaderboard_t))               \
    X(SteamAPI_ISteamUserStats_DownloadLeaderboardEntries, SteamAPICall_t,                                 \
      (void*, SteamLeaderboard_t, int32_t, int32_t, int32_t))                                              \
    X(SteamAPI_ISteamUserStats_GetDownloadedLeaderboardEntry, bool,                                        \
      (void*, SteamLeaderboardEntries_t, int32_t, LeaderboardEntry_t*, int32_t*, int32_t))                 \
    X(SteamAPI_ISteamUserStats_UploadLeaderboardScore, SteamAPICall_t,                                     \
      (void*, SteamLeaderboard_t, int32_t, int32_t, const int32_t*, int32_t))                              \
    X(SteamAPI_ISteamRemoteStorage_FileWrite, bool, (void*, const char*, const void*, int32_t))            \
    X(SteamAPI_ISteamRemoteStorage_FileRead, int32_t, (void*, const char*, void*, int32_t))                \
    X(SteamAPI_ISteamRemoteStorage_FileForget, bool, (void*, const char*))                                 \
    X(SteamAPI_ISteamRemoteStorage_FileDelete, bool, (void*, const char*))                                 \
    X(SteamAPI_ISteamRemoteStorage_FileShare, SteamAPICall_t, (void*, const char*))                        \
    X(SteamAPI_ISteamRemoteStorage_SetSyncPlatforms, bool, (void*, const char*, uint32_t))                 \
    X(SteamAPI_ISteamRemoteStorage_FileExists, bool, (void*, const char*))                                 \
    X(SteamAPI_ISteamRemoteStorage_FilePersisted, bool, (void*, const char*))                              \
    X(SteamAPI_ISteamRemoteStorage_GetFileSize, int32_t, (void*, const char*))                             \
    X(SteamAPI_ISteamRemoteStorage_GetQuota, bool, (void*, uint64_t*, uint64_t*))                          \
    X(SteamAPI_ISteamRemoteStorage_IsCloudEnabledForAccount, bool, (void*))                                \
    X(SteamAPI_ISteamRemoteStorage_IsCloudEnabledForApp, bool, (void*))                                    \
    X(SteamAPI_ISteamRemoteStorage_UGCDownloadToLocation, SteamAPICall_t, (void*, UGCHandle_t, const char*, uint32_t)) \
    X(SteamAPI_ISteamScreenshots_HookScreenshots, void, (void*, bool))                                     \
    X(SteamAPI_ISteamScreenshots_AddScreenshotToLibrary, ScreenshotHandle,                                 \
      (void*, const char*, const char*, int32_t, int32_t))                                                 \
    X(SteamAPI_ISteamUGC_CreateQueryUserUGCRequest, UGCQueryHandle_t,                                      \
      (void*, uint32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t))                          \
    X(SteamAPI_ISteamUGC_CreateQueryAllUGCRequestPage, UGCQueryHandle_t,                                   \
      (void*, int32_t, int32_t, uint32_t, uint32_t, uint32_t))                                             \
    X(SteamAPI_ISteamUGC_SendQueryUGCRequest, SteamAPICall_t, (void*, UGCQueryHandle_t))                   \
    X(SteamAPI_ISteamUGC_GetQueryUGCResult, bool, (void*, UGCQueryHandle_t, uint32_t, SteamUGCDetails_t*))  \
    X(SteamAPI_ISteamUGC_ReleaseQueryUGCRequest, bool, (void*, UGCQueryHandle_t))                          \
    X(SteamAPI_ISteamUGC_AddRequiredTag, bool, (void*, UGCQueryHandle_t, const char*))                     \
    X(SteamAPI_ISteamUGC_AddExcludedTag, bool, (void*, UGCQueryHandle_t, const char*))                     \
    X(SteamAPI_ISteamUGC_SetReturnLongDescription, bool, (void*, UGCQueryHandle_t, bool))                  \
    X(SteamAPI_ISteamUGC_SetReturnTotalOnly, bool, (void*, UGCQueryHandle_t, bool))                        \
    X(SteamAPI_ISteamUGC_SetAllowCachedResponse, bool, (void*, UGCQueryHandle_t, uint32_t))                \
    X(SteamAPI_ISteamUGC_SetCloudFileNameFilter, bool, (void*, UGCQueryHandle_t, const char*))             \
    X(SteamAPI_ISteamUGC_SetMatchAnyTag, bool, (void*, UGCQueryHandle_t, bool))                            \
    X(SteamAPI_ISteamUGC_SetSearchText, bool, (void*, UGCQueryHandle_t, const char*))                      \
    X(SteamAPI_ISteamUGC_SetRankedByTrendDays, bool, (void*, UGCQueryHandle_t, uint32_t))                  \
    X(SteamAPI_ISteamUGC_RequestUGCDetails, SteamAPICall_t, (void*, PublishedFileId_t, uint32_t))          \
    X(SteamAPI_ISteamUGC_CreateItem, SteamAPICall_t, (void*, uint32_t, int32_t))                           \
    X(SteamAPI_ISteamUGC_StartItemUpdate, UGCUpdateHandle_t, (void*, uint32_t, PublishedFileId_t))         \
    X(SteamAPI_ISteamUGC_SetItemTitle, bool, (void*, UGCUpdateHandle_t, const char*))                      \
    X(SteamAPI_ISteamUGC_SetItemDescription, bool, (void*, UGCUpdateHandle_t, const char*))                \
    X(SteamAPI_ISteamUGC_SetItemVisibility, bool, (void*, UGCUpdateHandle_t, int32_t))                     \
    X(SteamAPI_ISteamUGC_SetItemTags, bool, (void*, UGCUpdateHandle_t, const SteamParamStringArray_t*))    \
    X(SteamAPI_ISteamUGC_SetItemContent, bool, (void*, UGCUpdateHandle_t, const char*))                    \
    X(SteamAPI_ISteamUGC_SetItemPreview, bool, (void*, UGCUpdateHandle_t, const char*))                    \
    X(SteamAPI_ISteamUGC_SubmitItemUpdate, SteamAPICall_t, (void*, UGCUpdateHandle_t, const char*))        \
    X(SteamAPI_ISteamUGC_GetItemUpdateProgress, int32_t, (void*, UGCUpdateHandle_t, uint64_t*, uint64_t*)) \
    X(SteamAPI_ISteamUGC_SubscribeItem, SteamAPICall_t, (void*, PublishedFileId_t))                        \
    X(SteamAPI_ISteamUGC_UnsubscribeItem, SteamAPICall_t, (void*, PublishedFileId_t))                      \
    X(SteamAPI_ISteamUGC_GetNumSubscribedItems, uint32_t, (void*))                                         \
    X(SteamAPI_ISteamUGC_GetSubscribedItems, uint32_t, (void*, PublishedFileId_t*, uint32_t))              \
    X(SteamAPI_ISteamUGC_GetItemState, uint32_t, (void*, PublishedFileId_t))                               \
    X(SteamAPI_ISteamUGC_GetItemInstallInfo, bool, (void*, PublishedFileId_t, uint64_t*, char*, uint32_t, uint32_t*)) \
    X(SteamAPI_ISteamUGC_GetItemDownloadInfo, bool, (void*, PublishedFileId_t, uint64_t*, uint64_t*))
