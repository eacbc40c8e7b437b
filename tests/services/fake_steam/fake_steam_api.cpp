// A stand-in for the Steam API library: the flat exports the Steam layer resolves and the interfaces
// of steam_interfaces.h over the state of fake_steam.h. Built three ways: as is (the client runs), with
// FAKE_STEAM_INIT_FAILS (SteamAPI_InitSafe answers false, as when no Steam client runs) and with
// FAKE_STEAM_MISSING (two exports left out).
#include <algorithm>
#include <climits>
#include <fstream>

#include "tests/services/fake_steam/fake_steam.h"

namespace {

FakeSteam g_state;
FakeSteam& S() { return g_state; }

void CopyText(char* field, size_t size, const std::string& text) { std::snprintf(field, size, "%s", text.c_str()); }

class User final : public ISteamUser {
public:
    bool BLoggedOn() override { return S().loggedOn; }
    uint64_t GetSteamID() override { return S().steamId; }
};

class Friends final : public ISteamFriends {
public:
    const char* GetPersonaName() override { return S().personaName.c_str(); }
    const char* GetFriendPersonaName(uint64_t id) override {
        auto it = S().knownUsers.find(id);
        return it == S().knownUsers.end() ? "" : it->second.c_str();
    }
    bool RequestUserInformation(uint64_t id, bool nameOnly) override {
        S().Note("RequestUserInformation(%llu, %d)", static_cast<unsigned long long>(id), nameOnly);
        return S().knownUsers.count(id) == 0;
    }
    void ActivateGameOverlay(const char* dialog) override { S().Note("ActivateGameOverlay(%s)", dialog); }
    void ActivateGameOverlayToUser(const char* dialog, uint64_t id) override {
        S().Note("ActivateGameOverlayToUser(%s, %llu)", dialog, static_cast<unsigned long long>(id));
    }
    void ActivateGameOverlayToWebPage(const char* url) override { S().Note("ActivateGameOverlayToWebPage(%s)", url); }
    void ActivateGameOverlayToStore(uint32_t app, int32_t flag) override {
        S().Note("ActivateGameOverlayToStore(%u, %d)", app, flag);
    }
};

class Utils final : public ISteamUtils {
public:
    uint32_t GetAppID() override { return S().appId; }
    bool IsOverlayEnabled() override { return S().overlayEnabled; }
};

class Apps final : public ISteamApps {
public:
    const char* GetCurrentGameLanguage() override { return S().currentLanguage.c_str(); }
    const char* GetAvailableGameLanguages() override { return S().availableLanguages.c_str(); }
};

class UserStats final : public ISteamUserStats {
public:
    bool RequestCurrentStats() override {
        S().Note("RequestCurrentStats()");
        if (S().answerStatsRequest) S().Post(UserStatsReceived_t{S().appId, S().statsResult, S().steamId});
        return true;
    }
    bool GetStat(const char* name, int32_t* value) override {
        auto it = S().intStats.find(name);
        if (it == S().intStats.end()) return false;
        *value = it->second;
        return true;
    }
    bool GetStat(const char* name, float* value) override {
        auto it = S().floatStats.find(name);
        if (it == S().floatStats.end()) return false;
        *value = it->second;
        return true;
    }
    bool SetStat(const char* name, int32_t value) override {
        S().Note("SetStat(%s, int %d)", name, value);
        if (!S().intStats.count(name)) return false;
        S().intStats[name] = value;
        return true;
    }
    bool SetStat(const char* name, float value) override {
        S().Note("SetStat(%s, float %g)", name, value);
        if (!S().floatStats.count(name)) return false;
        S().floatStats[name] = value;
        return true;
    }
    bool UpdateAvgRateStat(const char* name, float count, double length) override {
        S().Note("UpdateAvgRateStat(%s, %g, %g)", name, count, length);
        if (!S().floatStats.count(name) || length <= 0) return false;
        S().floatStats[name] = static_cast<float>(count / length);
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override {
        auto it = S().achievements.find(name);
        if (it == S().achievements.end()) return false;
        *achieved = it->second;
        return true;
    }
    bool SetAchievement(const char* name) override { return Achieve(name, true); }
    bool ClearAchievement(const char* name) override { return Achieve(name, false); }
    bool StoreStats() override {
        S().Note("StoreStats()");
        if (S().storeAccepts) S().Post(UserStatsStored_t{S().appId, 1});
        return S().storeAccepts;
    }
    bool ResetAllStats(bool achievementsToo) override {
        S().Note("ResetAllStats(%d)", achievementsToo);
        return true;
    }
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override {
        S().Note("FindOrCreateLeaderboard(%s, %d, %d)", name, sort, display);
        if (!S().Board(name)) S().leaderboards.push_back({700 + S().leaderboards.size(), name, {}});
        return S().Answer(LeaderboardFindResult_t{S().Board(name)->handle, 1});
    }
    SteamAPICall_t FindLeaderboard(const char* name) override {
        S().Note("FindLeaderboard(%s)", name);
        const FakeSteamLeaderboard* board = S().Board(name);
        return S().Answer(LeaderboardFindResult_t{board ? board->handle : 0, board ? uint8_t{1} : uint8_t{0}});
    }
    const char* GetLeaderboardName(SteamLeaderboard_t handle) override {
        const FakeSteamLeaderboard* board = S().Board(handle);
        return board ? board->name.c_str() : "";
    }
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t handle, int32_t kind, int32_t start,
                                              int32_t end) override {
        S().Note("DownloadLeaderboardEntries(%llu, %d, %d, %d)", static_cast<unsigned long long>(handle), kind, start, end);
        std::vector<FakeSteamLeaderboardEntry> got;
        if (const FakeSteamLeaderboard* board = S().Board(handle))
            for (const FakeSteamLeaderboardEntry& e : board->entries)
                if (kind == 2 || (e.rank >= start && e.rank <= end)) got.push_back(e);
        const SteamLeaderboardEntries_t entries = 8000 + S().downloads.size();
        const auto count = static_cast<int32_t>(got.size());
        S().downloads[entries] = std::move(got);
        return S().Answer(LeaderboardScoresDownloaded_t{handle, entries, count});
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t maxDetails) override {
        auto it = S().downloads.find(entries);
        if (it == S().downloads.end() || index < 0 || index >= static_cast<int32_t>(it->second.size())) return false;
        const FakeSteamLeaderboardEntry& e = it->second[static_cast<size_t>(index)];
        *entry = LeaderboardEntry_t{e.user, e.rank, e.score, static_cast<int32_t>(e.details.size()), 0};
        for (int32_t i = 0; i < maxDetails && i < static_cast<int32_t>(e.details.size()); ++i) details[i] = e.details[i];
        return true;
    }
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t handle, int32_t method, int32_t score,
                                          const int32_t* details, int32_t count) override {
        std::string words;
        for (int32_t i = 0; i < count; ++i) words += (i ? " " : "") + std::to_string(details[i]);
        S().Note("UploadLeaderboardScore(%llu, %d, %d, [%s])", static_cast<unsigned long long>(handle), method, score,
                 words.c_str());
        FakeSteamLeaderboard* board = S().Board(handle);
        bool changed = false;
        if (board) {
            auto mine = std::find_if(board->entries.begin(), board->entries.end(),
                                     [](const FakeSteamLeaderboardEntry& e) { return e.user == S().steamId; });
            if (mine == board->entries.end()) {
                board->entries.push_back({S().steamId, static_cast<int32_t>(board->entries.size()) + 1, score,
                                          std::vector<int32_t>(details, details + count)});
                changed = true;
            } else if (method == 2 ? mine->score != score : score > mine->score) {
                mine->score = score;
                changed = true;
            }
        }
        return S().Answer(LeaderboardScoreUploaded_t{board ? uint8_t{1} : uint8_t{0}, handle, score,
                                                     changed ? uint8_t{1} : uint8_t{0}, 1, 1});
    }

private:
    static bool Achieve(const char* name, bool on) {
        S().Note("%s(%s)", on ? "SetAchievement" : "ClearAchievement", name);
        if (!S().achievements.count(name)) return false;
        S().achievements[name] = on;
        return true;
    }
};

class RemoteStorage final : public ISteamRemoteStorage {
public:
    bool FileWrite(const char* name, const void* data, int32_t size) override {
        S().Note("FileWrite(%s, %d)", name, size);
        if (S().refusedWrites.count(name) || size < 0) return false;
        S().files[name] = std::string(static_cast<const char*>(data), static_cast<size_t>(size));
        return true;
    }
    int32_t FileRead(const char* name, void* data, int32_t size) override {
        auto it = S().files.find(name);
        if (it == S().files.end()) return 0;
        const auto n = std::min(size, static_cast<int32_t>(it->second.size()));
        std::memcpy(data, it->second.data(), static_cast<size_t>(n));
        return n;
    }
    bool FileForget(const char* name) override {
        S().Note("FileForget(%s)", name);
        return true;
    }
    bool FileDelete(const char* name) override { return S().files.erase(name) > 0; }
    SteamAPICall_t FileShare(const char* name) override {
        S().Note("FileShare(%s)", name);
        RemoteStorageFileShareResult_t r{};
        r.m_eResult = 1;
        CopyText(r.m_rgchFilename, sizeof r.m_rgchFilename, name);
        return S().Answer(r);
    }
    bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
        S().Note("SetSyncPlatforms(%s, %x)", name, platforms);
        return true;
    }
    bool FileExists(const char* name) override { return S().files.count(name) > 0; }
    bool FilePersisted(const char* name) override { return S().files.count(name) > 0; }
    int32_t GetFileSize(const char* name) override {
        auto it = S().files.find(name);
        return it == S().files.end() ? 0 : static_cast<int32_t>(it->second.size());
    }
    bool GetQuota(int32_t* total, int32_t* available) override {
        *total = S().quotaTotal;
        *available = S().quotaFree;
        return true;
    }
    bool IsCloudEnabledForAccount() override { return true; }
    bool IsCloudEnabledForApp() override { return false; }
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t file, const char* location, uint32_t priority) override {
        S().Note("UGCDownloadToLocation(%llu, %s, %u)", static_cast<unsigned long long>(file), location, priority);
        std::ofstream(location, std::ios::binary) << "downloaded";
        RemoteStorageDownloadUGCResult_t r{};
        r.m_eResult = 1;
        r.m_hFile = file;
        r.m_nAppID = S().appId;
        r.m_nSizeInBytes = 10;
        CopyText(r.m_pchFileName, sizeof r.m_pchFileName, "original.bin");
        return S().Answer(r);
    }
};

class Screenshots final : public ISteamScreenshots {
public:
    void HookScreenshots(bool hook) override { S().screenshotsHooked = hook; }
    ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) override {
        S().Note("AddScreenshotToLibrary(%s, %s, %d, %d)", file, thumbnail ? thumbnail : "null", width, height);
        return S().nextScreenshot++;
    }
};

class Ugc final : public ISteamUGC {
public:
    UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t match, int32_t sort,
                                               uint32_t creator, uint32_t consumer, uint32_t page) override {
        S().Note("CreateQueryUserUGCRequest(%u, %d, %d, %d, %u, %u, %u)", account, list, match, sort, creator, consumer, page);
        return S().nextQuery++;
    }
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t type, int32_t match, uint32_t creator, uint32_t consumer,
                                              uint32_t page) override {
        S().Note("CreateQueryAllUGCRequest(%d, %d, %u, %u, %u)", type, match, creator, consumer, page);
        return S().nextQuery++;
    }
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override {
        const auto n = static_cast<uint32_t>(S().queryResults.size());
        return S().Answer(SteamUGCQueryCompleted_t{query, 1, n, n + 10, false});
    }
    bool GetQueryUGCResult(UGCQueryHandle_t, uint32_t index, SteamUGCDetails_t* details) override {
        if (index >= S().queryResults.size() || S().unavailableResults.count(index)) return false;
        *details = S().queryResults[index];
        return true;
    }
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override {
        S().Note("ReleaseQueryUGCRequest(%llu)", static_cast<unsigned long long>(query));
        return true;
    }
    bool AddRequiredTag(UGCQueryHandle_t q, const char* tag) override { return Setting(q, "AddRequiredTag", tag); }
    bool AddExcludedTag(UGCQueryHandle_t q, const char* tag) override { return Setting(q, "AddExcludedTag", tag); }
    bool SetReturnLongDescription(UGCQueryHandle_t q, bool on) override { return Setting(q, "SetReturnLongDescription", on); }
    bool SetReturnTotalOnly(UGCQueryHandle_t q, bool on) override { return Setting(q, "SetReturnTotalOnly", on); }
    bool SetAllowCachedResponse(UGCQueryHandle_t q, uint32_t age) override { return Setting(q, "SetAllowCachedResponse", age); }
    bool SetCloudFileNameFilter(UGCQueryHandle_t q, const char* name) override { return Setting(q, "SetCloudFileNameFilter", name); }
    bool SetMatchAnyTag(UGCQueryHandle_t q, bool on) override { return Setting(q, "SetMatchAnyTag", on); }
    bool SetSearchText(UGCQueryHandle_t q, const char* text) override { return Setting(q, "SetSearchText", text); }
    bool SetRankedByTrendDays(UGCQueryHandle_t q, uint32_t days) override { return Setting(q, "SetRankedByTrendDays", days); }
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t age) override {
        S().Note("RequestUGCDetails(%llu, %u)", static_cast<unsigned long long>(item), age);
        SteamUGCRequestUGCDetailsResult_t r{};
        auto it = S().details.find(item);
        if (it != S().details.end()) r.m_details = it->second;
        else r.m_details.m_eResult = 9;
        r.m_bCachedData = true;
        return S().Answer(r);
    }
    SteamAPICall_t CreateItem(uint32_t app, int32_t type) override {
        S().Note("CreateItem(%u, %d)", app, type);
        return S().Answer(CreateItemResult_t{1, S().nextItem++, true});
    }
    UGCUpdateHandle_t StartItemUpdate(uint32_t app, PublishedFileId_t item) override {
        S().Note("StartItemUpdate(%u, %llu)", app, static_cast<unsigned long long>(item));
        return 0x7000000000000000ull + item;
    }
    bool SetItemTitle(UGCUpdateHandle_t u, const char* title) override { return Setting(u, "SetItemTitle", title); }
    bool SetItemDescription(UGCUpdateHandle_t u, const char* text) override { return Setting(u, "SetItemDescription", text); }
    bool SetItemVisibility(UGCUpdateHandle_t u, int32_t visibility) override {
        return Setting(u, "SetItemVisibility", static_cast<uint32_t>(visibility));
    }
    bool SetItemTags(UGCUpdateHandle_t u, const SteamParamStringArray_t* tags) override {
        std::string list;
        for (int32_t i = 0; i < tags->m_nNumStrings; ++i) list += (i ? "|" : "") + std::string(tags->m_ppStrings[i]);
        return Setting(u, "SetItemTags", list.c_str());
    }
    bool SetItemContent(UGCUpdateHandle_t u, const char* folder) override { return Setting(u, "SetItemContent", folder); }
    bool SetItemPreview(UGCUpdateHandle_t u, const char* file) override { return Setting(u, "SetItemPreview", file); }
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t u, const char* note) override {
        Setting(u, "SubmitItemUpdate", note);
        return S().Answer(SubmitItemUpdateResult_t{1, false});
    }
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t, uint64_t* processed, uint64_t* total) override {
        *processed = S().updateProcessed;
        *total = S().updateTotal;
        return S().updateStatus;
    }
    SteamAPICall_t SubscribeItem(PublishedFileId_t item) override {
        S().subscribed.push_back(item);
        return S().Answer(RemoteStorageSubscribePublishedFileResult_t{1, item});
    }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override {
        S().subscribed.erase(std::remove(S().subscribed.begin(), S().subscribed.end(), item), S().subscribed.end());
        return S().Answer(RemoteStorageUnsubscribePublishedFileResult_t{2, item});
    }
    uint32_t GetNumSubscribedItems() override { return static_cast<uint32_t>(S().subscribed.size()); }
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) override {
        uint32_t n = 0;
        for (; n < max && n < S().subscribed.size(); ++n) items[n] = S().subscribed[n];
        return n;
    }
    uint32_t GetItemState(PublishedFileId_t item) override {
        auto it = S().items.find(item);
        return it == S().items.end() ? 0 : it->second.state;
    }
    bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* size, char* folder, uint32_t folderSize,
                            uint32_t* stamp) override {
        auto it = S().items.find(item);
        if (it == S().items.end() || !(it->second.state & 4)) return false;
        *size = it->second.sizeOnDisk;
        *stamp = 1234;
        std::snprintf(folder, folderSize, "%s", it->second.folder.c_str());
        return true;
    }
    bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) override {
        auto it = S().items.find(item);
        if (it == S().items.end()) return false;
        *downloaded = it->second.downloaded;
        *total = it->second.total;
        return true;
    }

private:
    static bool Setting(uint64_t handle, const char* what, const char* text) {
        S().Note("%s(%llu, %s)", what, static_cast<unsigned long long>(handle), text);
        return true;
    }
    static bool Setting(uint64_t handle, const char* what, uint32_t value) {
        S().Note("%s(%llu, %u)", what, static_cast<unsigned long long>(handle), value);
        return true;
    }
};

class Client final : public ISteamClient {
public:
    ISteamUser* GetISteamUser(HSteamUser, HSteamPipe, const char* v) override { return Give(v, &m_user); }
    ISteamFriends* GetISteamFriends(HSteamUser, HSteamPipe, const char* v) override { return Give(v, &m_friends); }
    ISteamUtils* GetISteamUtils(HSteamPipe, const char* v) override { return Give(v, &m_utils); }
    void* GetISteamMatchmaking(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    ISteamUserStats* GetISteamUserStats(HSteamUser, HSteamPipe, const char* v) override { return Give(v, &m_stats); }
    ISteamApps* GetISteamApps(HSteamUser, HSteamPipe, const char* v) override { return Give(v, &m_apps); }
    void* GetISteamMatchmakingServers(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    void* GetISteamNetworking(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser, HSteamPipe, const char* v) override { return Give(v, &m_storage); }
    ISteamScreenshots* GetISteamScreenshots(HSteamUser, HSteamPipe, const char* v) override { return Give(v, &m_screenshots); }
    void* GetISteamHTTP(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    void* GetISteamUnifiedMessages(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    void* GetISteamController(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    ISteamUGC* GetISteamUGC(HSteamUser, HSteamPipe, const char* v) override { return Give(v, &m_ugc); }
    void* GetISteamAppList(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    void* GetISteamMusic(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    void* GetISteamMusicRemote(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    void* GetISteamHTMLSurface(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    void* GetISteamInventory(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    void* GetISteamVideo(HSteamUser, HSteamPipe, const char* v) override { return Opaque(v); }
    void SetWarningMessageHook(SteamWarningHook_t hook) override { S().warningHook = hook; }

private:
    template <class T>
    T* Give(const char* version, T* object) {
        S().Note("get %s", version);
        return S().missingInterfaces.count(version) ? nullptr : object;
    }
    void* Opaque(const char* version) { return Give(version, &m_opaque); }
    User m_user;
    Friends m_friends;
    Utils m_utils;
    UserStats m_stats;
    Apps m_apps;
    RemoteStorage m_storage;
    Screenshots m_screenshots;
    Ugc m_ugc;
    int m_opaque = 0;
};

Client g_client;

} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT FakeSteam* fake_steam_state() { return &S(); }

FAKE_EXPORT bool SteamAPI_Init() { return true; }
#ifdef FAKE_STEAM_INIT_FAILS
FAKE_EXPORT bool SteamAPI_InitSafe() { return false; }
#else
FAKE_EXPORT bool SteamAPI_InitSafe() { return true; }
#endif
FAKE_EXPORT ISteamClient* SteamClient() { return &g_client; }
#ifndef FAKE_STEAM_MISSING
FAKE_EXPORT void SteamAPI_RunCallbacks() {
    FakeSteam& s = S();
    ++s.runs;
    std::vector<FakeSteam::Pending> due;
    due.swap(s.pending);
    for (FakeSteam::Pending& p : due) {
        if (p.isResult) {
            auto it = s.callResults.find(p.call);
            if (it == s.callResults.end()) continue;
            CCallbackBase* result = it->second;
            s.callResults.erase(it);
            result->Run(p.record.data(), p.ioFailure, p.call);
        } else {
            // A copy: a callback may unregister callbacks while it runs.
            const auto registered = s.callbacks;
            for (const auto& [callback, id] : registered)
                if (id == p.id) callback->Run(p.record.data());
        }
    }
}
#endif
FAKE_EXPORT void SteamAPI_Shutdown() { ++S().shutdowns; }
FAKE_EXPORT HSteamUser SteamAPI_GetHSteamUser() { return 1; }
FAKE_EXPORT HSteamPipe SteamAPI_GetHSteamPipe() { return 2; }
FAKE_EXPORT void SteamAPI_RegisterCallback(CCallbackBase* callback, int id) {
    callback->m_nCallbackFlags |= CCallbackBase::k_ECallbackFlagsRegistered;
    callback->m_iCallback = id;
    S().callbacks.emplace_back(callback, id);
}
FAKE_EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* callback) {
    callback->m_nCallbackFlags &= static_cast<uint8_t>(~CCallbackBase::k_ECallbackFlagsRegistered);
    auto& list = S().callbacks;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.first == callback; }), list.end());
}
FAKE_EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    S().callResults[call] = callback;
}
#ifndef FAKE_STEAM_MISSING
FAKE_EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    auto it = S().callResults.find(call);
    if (it != S().callResults.end() && it->second == callback) S().callResults.erase(it);
}
#endif
