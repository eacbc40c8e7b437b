// A stand-in for the Steam API library: every flat export of steam_interfaces.h, over the state of
// fake_steam.h (the accessors answer the objects below; each method export calls its object's
// method). Built as is (the client runs) and with FAKE_STEAM_INIT_FAILS (SteamAPI_InitSafe answers
// false, as when no Steam client runs); the variants that lack exports link the same objects with the
// names hidden (tests/CMakeLists.txt).
#include <algorithm>
#include <climits>
#include <fstream>
#include <type_traits>

#include "tests/services/fake_steam/fake_steam.h"

namespace {

// Plays the Steam client for tests out of one global FakeSteam. An accessor export hands out one
// of the interface objects as a void pointer, and each method export casts that pointer back and
// calls the C++ method, which reads or changes the shared state and mostly leaves a note of the
// call. Requests that finish later return a call handle from Answer, and their records reach the
// caller only when SteamAPI_RunCallbacks drains the pending list. A test gets the same state
// through fake_steam_state, so it can seed values beforehand and read the notes afterwards.
FakeSteam g_state;
// The single way to the state, shared by the interface objects and the exports. It gives a
// reference, so a change made by a test shows in the very next call.
FakeSteam& S() { return g_state; }

// Cuts the text to size - 1 characters and ends it with a zero, so size must be the full size of
// the array. The text goes through "%s", so percent signs in it are copied as they are.
void CopyText(char* field, size_t size, const std::string& text) { std::snprintf(field, size, "%s", text.c_str()); }

// Like the other interface classes, this one has no data of its own: an object exists only to have
// an address that can travel through the C interface as self.
class User final {
public:
    bool BLoggedOn() { return S().loggedOn; }
    uint64_t GetSteamID() { return S().steamId; }
};

class Friends final {
public:
    // The pointer leads into the string held by the state, so it is good only until a test changes
    // that name.
    const char* GetPersonaName() { return S().personaName.c_str(); }
    // An unknown id gives an empty string, not null, so the caller can use the result as text
    // without a check.
    const char* GetFriendPersonaName(uint64_t id) {
        auto it = S().knownUsers.find(id);
        return it == S().knownUsers.end() ? "" : it->second.c_str();
    }
    // True means the name is not known yet and the caller has to wait for it; false means
    // GetFriendPersonaName can answer at once. Nothing is posted from here, and nameOnly only
    // shows in the note.
    bool RequestUserInformation(uint64_t id, bool nameOnly) {
        S().Note("RequestUserInformation(%llu, %d)", static_cast<unsigned long long>(id), nameOnly);
        return S().knownUsers.count(id) == 0;
    }
    // The overlay methods open nothing: the note with the arguments is their whole effect, and it
    // is what a test can compare.
    void ActivateGameOverlay(const char* dialog) { S().Note("ActivateGameOverlay(%s)", dialog); }
    void ActivateGameOverlayToUser(const char* dialog, uint64_t id) {
        S().Note("ActivateGameOverlayToUser(%s, %llu)", dialog, static_cast<unsigned long long>(id));
    }
    void ActivateGameOverlayToWebPage(const char* url, int32_t mode) {
        S().Note("ActivateGameOverlayToWebPage(%s, %d)", url, mode);
    }
    void ActivateGameOverlayToStore(uint32_t app, int32_t flag) {
        S().Note("ActivateGameOverlayToStore(%u, %d)", app, flag);
    }
};

class Utils final {
public:
    uint32_t GetAppID() { return S().appId; }
    bool IsOverlayEnabled() { return S().overlayEnabled; }
};

class Apps final {
public:
    const char* GetCurrentGameLanguage() { return S().currentLanguage.c_str(); }
    const char* GetAvailableGameLanguages() { return S().availableLanguages.c_str(); }
};

// Stats and achievements live in maps by name, and a name must be seeded by the test before it can
// be read or set. Setters write straight into the maps, so getters see a new value without
// StoreStats.
class UserStats final {
public:
    bool RequestCurrentStats() {
        S().Note("RequestCurrentStats()");
        // The request is accepted in either case; with answerStatsRequest off the record never
        // comes, which lets a test hold the caller in its waiting state. statsResult chooses the
        // result that the record carries.
        if (S().answerStatsRequest) S().Post(UserStatsReceived_t{S().appId, S().statsResult, S().steamId});
        return true;
    }
    // Integer and float stats are separate maps. Asking for a float stat through this overload
    // fails as for an unknown name, and then *value is left untouched.
    bool GetStat(const char* name, int32_t* value) {
        auto it = S().intStats.find(name);
        if (it == S().intStats.end()) return false;
        *value = it->second;
        return true;
    }
    bool GetStat(const char* name, float* value) {
        auto it = S().floatStats.find(name);
        if (it == S().floatStats.end()) return false;
        *value = it->second;
        return true;
    }
    bool SetStat(const char* name, int32_t value) {
        // The note comes before the check, so refused calls can be seen by a test too.
        S().Note("SetStat(%s, int %d)", name, value);
        // Without this check the assignment below would create the stat, since operator[] inserts
        // missing names.
        if (!S().intStats.count(name)) return false;
        S().intStats[name] = value;
        return true;
    }
    bool SetStat(const char* name, float value) {
        S().Note("SetStat(%s, float %g)", name, value);
        if (!S().floatStats.count(name)) return false;
        S().floatStats[name] = value;
        return true;
    }
    // Stores the rate of this one call and does not average it with earlier ones: a count of 30
    // over a length of 60 stores 0.5, whatever was there before.
    bool UpdateAvgRateStat(const char* name, float count, double length) {
        S().Note("UpdateAvgRateStat(%s, %g, %g)", name, count, length);
        // A length of zero or less is refused, which also keeps the division below from dividing
        // by zero.
        if (!S().floatStats.count(name) || length <= 0) return false;
        S().floatStats[name] = static_cast<float>(count / length);
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) {
        auto it = S().achievements.find(name);
        if (it == S().achievements.end()) return false;
        *achieved = it->second;
        return true;
    }
    bool SetAchievement(const char* name) { return Achieve(name, true); }
    bool ClearAchievement(const char* name) { return Achieve(name, false); }
    // With storeAccepts off the call returns false and posts no record, so a caller must not wait
    // for one after a refusal.
    bool StoreStats() {
        S().Note("StoreStats()");
        if (S().storeAccepts) S().Post(UserStatsStored_t{S().appId, 1});
        return S().storeAccepts;
    }
    // Only the note is made: the stat and achievement maps keep their values, so a test should
    // look for the call and not for cleared stats.
    bool ResetAllStats(bool achievementsToo) {
        S().Note("ResetAllStats(%d)", achievementsToo);
        return true;
    }
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) {
        S().Note("FindOrCreateLeaderboard(%s, %d, %d)", name, sort, display);
        // A new board's handle comes from the number of boards before the push: 700 for the first
        // in an empty list, 702 when two are there already. An existing board is kept as it is,
        // and sort and display show only in the note.
        if (!S().Board(name)) S().leaderboards.push_back({700 + S().leaderboards.size(), name, {}});
        // The board is looked up again after the possible push, so one line serves both the old
        // and the new board, and the pointer cannot be null here.
        return S().Answer(LeaderboardFindResult_t{S().Board(name)->handle, 1});
    }
    SteamAPICall_t FindLeaderboard(const char* name) {
        S().Note("FindLeaderboard(%s)", name);
        const FakeSteamLeaderboard* board = S().Board(name);
        // A board that does not exist is still answered, with handle 0 and the found flag 0;
        // unlike FindOrCreateLeaderboard, nothing is added.
        return S().Answer(LeaderboardFindResult_t{board ? board->handle : 0, board ? uint8_t{1} : uint8_t{0}});
    }
    const char* GetLeaderboardName(SteamLeaderboard_t handle) {
        const FakeSteamLeaderboard* board = S().Board(handle);
        return board ? board->name.c_str() : "";
    }
    // Kind 2 takes all entries and ignores the range. The other kinds keep entries by their stored
    // rank with both ends included: start 2 and end 3 on ranks 1 to 4 give ranks 2 and 3.
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t handle, int32_t kind, int32_t start,
                                              int32_t end) {
        S().Note("DownloadLeaderboardEntries(%llu, %d, %d, %d)", static_cast<unsigned long long>(handle), kind, start, end);
        std::vector<FakeSteamLeaderboardEntry> got;
        // An unknown board leaves the list empty, and the caller still gets an answer, with a
        // count of 0.
        if (const FakeSteamLeaderboard* board = S().Board(handle))
            for (const FakeSteamLeaderboardEntry& e : board->entries)
                if (kind == 2 || (e.rank >= start && e.rank <= end)) got.push_back(e);
        // The entries handle grows with the downloads kept so far: 8000, then 8001. It stays
        // unique because the methods here never remove a download; a test that erases one could
        // cause a handle to be reused.
        const SteamLeaderboardEntries_t entries = 8000 + S().downloads.size();
        // The count must be taken before the move below, after which got no longer holds the
        // entries.
        const auto count = static_cast<int32_t>(got.size());
        // A copy of the entries is kept under the handle, so later score uploads do not change a
        // download that was already made.
        S().downloads[entries] = std::move(got);
        return S().Answer(LeaderboardScoresDownloaded_t{handle, entries, count});
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t maxDetails) {
        auto it = S().downloads.find(entries);
        // The negative index is ruled out before the cast to size_t below, where it would turn
        // into a huge position.
        if (it == S().downloads.end() || index < 0 || index >= static_cast<int32_t>(it->second.size())) return false;
        const FakeSteamLeaderboardEntry& e = it->second[static_cast<size_t>(index)];
        *entry = LeaderboardEntry_t{e.user, e.rank, e.score, static_cast<int32_t>(e.details.size()), 0};
        // Copies no more than the caller has room for, while the entry above reports the full
        // number: with 5 details and maxDetails 3, three are copied and the entry says 5. With
        // maxDetails 0 the details pointer is not touched.
        for (int32_t i = 0; i < maxDetails && i < static_cast<int32_t>(e.details.size()); ++i) details[i] = e.details[i];
        return true;
    }
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t handle, int32_t method, int32_t score,
                                          const int32_t* details, int32_t count) {
        std::string words;
        // Joins the details with single spaces, so 1, 2 and 3 are noted as [1 2 3] and a count of
        // 0 as [].
        for (int32_t i = 0; i < count; ++i) words += (i ? " " : "") + std::to_string(details[i]);
        S().Note("UploadLeaderboardScore(%llu, %d, %d, [%s])", static_cast<unsigned long long>(handle), method, score,
                 words.c_str());
        FakeSteamLeaderboard* board = S().Board(handle);
        bool changed = false;
        if (board) {
            // A user has at most one entry made through here, so the current user's entry is
            // looked for before one is added.
            auto mine = std::find_if(board->entries.begin(), board->entries.end(),
                                     [](const FakeSteamLeaderboardEntry& e) { return e.user == S().steamId; });
            if (mine == board->entries.end()) {
                // A first score goes to the end with the next rank, whatever its value: on a board
                // of three entries it gets rank 4. Ranks are not worked out again from the scores.
                board->entries.push_back({S().steamId, static_cast<int32_t>(board->entries.size()) + 1, score,
                                          std::vector<int32_t>(details, details + count)});
                changed = true;
            } else if (method == 2 ? mine->score != score : score > mine->score) {
                // Method 2 replaces any different score, the other methods only a lower one: with
                // 100 stored and 80 uploaded, method 2 stores 80 and method 1 keeps 100. Only the
                // score is replaced; the rank and details of the entry stay.
                mine->score = score;
                changed = true;
            }
        }
        // The score in the answer is the uploaded one even when the stored score was kept, so the
        // changed flag is what tells them apart. The last two fields are fixed and do not follow
        // the board.
        return S().Answer(LeaderboardScoreUploaded_t{board ? uint8_t{1} : uint8_t{0}, handle, score,
                                                     changed ? uint8_t{1} : uint8_t{0}, 1, 1});
    }

private:
    // Shared by SetAchievement and ClearAchievement, which differ only in the value stored and the
    // name noted. An unknown name is refused and not added.
    static bool Achieve(const char* name, bool on) {
        S().Note("%s(%s)", on ? "SetAchievement" : "ClearAchievement", name);
        if (!S().achievements.count(name)) return false;
        S().achievements[name] = on;
        return true;
    }
};

// The cloud files are strings in a map by name, so nothing reaches the disk except through
// UGCDownloadToLocation.
class RemoteStorage final {
public:
    bool FileWrite(const char* name, const void* data, int32_t size) {
        S().Note("FileWrite(%s, %d)", name, size);
        // A test makes a write fail by putting the name in refusedWrites. A negative size is
        // refused before the cast to size_t below would make it enormous; a refused write leaves
        // the earlier content in place.
        if (S().refusedWrites.count(name) || size < 0) return false;
        // The string is built with an explicit length, so zero bytes in the data are kept. The
        // whole file is replaced, not appended to.
        S().files[name] = std::string(static_cast<const char*>(data), static_cast<size_t>(size));
        return true;
    }
    int32_t FileRead(const char* name, void* data, int32_t size) {
        auto it = S().files.find(name);
        if (it == S().files.end()) return 0;
        // Reads the smaller of the buffer and the file: a 10-byte file read with a size of 4 gives
        // its first 4 bytes and returns 4. A missing file and an empty one both return 0, so
        // FileExists is needed to tell them apart.
        const auto n = std::min(size, static_cast<int32_t>(it->second.size()));
        std::memcpy(data, it->second.data(), static_cast<size_t>(n));
        return n;
    }
    // The file stays in the map, so FileExists and FilePersisted answer as before the call.
    bool FileForget(const char* name) {
        S().Note("FileForget(%s)", name);
        return true;
    }
    bool FileDelete(const char* name) { return S().files.erase(name) > 0; }
    SteamAPICall_t FileShare(const char* name) {
        S().Note("FileShare(%s)", name);
        // Zeroes the record, so the fields not set below read as zero. The name is not looked up
        // in files: sharing an absent file gets the same answer.
        RemoteStorageFileShareResult_t r{};
        r.m_eResult = 1;
        CopyText(r.m_rgchFilename, sizeof r.m_rgchFilename, name);
        return S().Answer(r);
    }
    bool SetSyncPlatforms(const char* name, uint32_t platforms) {
        S().Note("SetSyncPlatforms(%s, %x)", name, platforms);
        return true;
    }
    bool FileExists(const char* name) { return S().files.count(name) > 0; }
    bool FilePersisted(const char* name) { return S().files.count(name) > 0; }
    int32_t GetFileSize(const char* name) {
        auto it = S().files.find(name);
        return it == S().files.end() ? 0 : static_cast<int32_t>(it->second.size());
    }
    bool GetQuota(uint64_t* total, uint64_t* available) {
        *total = S().quotaTotal;
        *available = S().quotaFree;
        return true;
    }
    // The account and the app answer differently, so a caller that mixes up the two questions gets
    // a wrong value that a test can see.
    bool IsCloudEnabledForAccount() { return true; }
    bool IsCloudEnabledForApp() { return false; }
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t file, const char* location, uint32_t priority) {
        S().Note("UGCDownloadToLocation(%llu, %s, %u)", static_cast<unsigned long long>(file), location, priority);
        // Writes a real file at once, before the answer is delivered. The temporary stream closes
        // at the end of this statement, so the file is complete by the time the record is made.
        std::ofstream(location, std::ios::binary) << "downloaded";
        RemoteStorageDownloadUGCResult_t r{};
        r.m_eResult = 1;
        r.m_hFile = file;
        r.m_nAppID = S().appId;
        // The length of the text "downloaded" written above; change both together.
        r.m_nSizeInBytes = 10;
        CopyText(r.m_pchFileName, sizeof r.m_pchFileName, "original.bin");
        return S().Answer(r);
    }
};

class Screenshots final {
public:
    void HookScreenshots(bool hook) { S().screenshotsHooked = hook; }
    ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) {
        // A missing thumbnail is noted as the word null, because passing a null pointer to %s is
        // undefined.
        S().Note("AddScreenshotToLibrary(%s, %s, %d, %d)", file, thumbnail ? thumbnail : "null", width, height);
        // Gives the current number and then moves on, so each picture gets its own handle and a
        // test can choose the first one through nextScreenshot.
        return S().nextScreenshot++;
    }
};

// Queries, item updates and subscriptions for workshop content. The settings of queries and
// updates are only noted and have no influence on the results, which a test seeds in the state.
class Ugc final {
public:
    UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t match, int32_t sort,
                                               uint32_t creator, uint32_t consumer, uint32_t page) {
        S().Note("CreateQueryUserUGCRequest(%u, %d, %d, %d, %u, %u, %u)", account, list, match, sort, creator, consumer, page);
        return S().nextQuery++;
    }
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t type, int32_t match, uint32_t creator, uint32_t consumer,
                                              uint32_t page) {
        S().Note("CreateQueryAllUGCRequest(%d, %d, %u, %u, %u)", type, match, creator, consumer, page);
        return S().nextQuery++;
    }
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) {
        const auto n = static_cast<uint32_t>(S().queryResults.size());
        // The total is put 10 above the number returned, so 3 seeded results are reported as 3 of
        // 13, and a caller can be tested for keeping the two numbers apart.
        return S().Answer(SteamUGCQueryCompleted_t{query, 1, n, n + 10, false});
    }
    bool GetQueryUGCResult(UGCQueryHandle_t, uint32_t index, SteamUGCDetails_t* details) {
        // The query handle plays no part: each query sees the same seeded results. An index in
        // unavailableResults fails although it is in range, so a test can put a gap in the middle
        // of a page.
        if (index >= S().queryResults.size() || S().unavailableResults.count(index)) return false;
        *details = S().queryResults[index];
        return true;
    }
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) {
        S().Note("ReleaseQueryUGCRequest(%llu)", static_cast<unsigned long long>(query));
        return true;
    }
    bool AddRequiredTag(UGCQueryHandle_t q, const char* tag) { return Setting(q, "AddRequiredTag", tag); }
    bool AddExcludedTag(UGCQueryHandle_t q, const char* tag) { return Setting(q, "AddExcludedTag", tag); }
    // A bool has no conversion to const char* here, so this picks the number overload of Setting
    // and is noted as 0 or 1.
    bool SetReturnLongDescription(UGCQueryHandle_t q, bool on) { return Setting(q, "SetReturnLongDescription", on); }
    bool SetReturnTotalOnly(UGCQueryHandle_t q, bool on) { return Setting(q, "SetReturnTotalOnly", on); }
    bool SetAllowCachedResponse(UGCQueryHandle_t q, uint32_t age) { return Setting(q, "SetAllowCachedResponse", age); }
    bool SetCloudFileNameFilter(UGCQueryHandle_t q, const char* name) { return Setting(q, "SetCloudFileNameFilter", name); }
    bool SetMatchAnyTag(UGCQueryHandle_t q, bool on) { return Setting(q, "SetMatchAnyTag", on); }
    bool SetSearchText(UGCQueryHandle_t q, const char* text) { return Setting(q, "SetSearchText", text); }
    bool SetRankedByTrendDays(UGCQueryHandle_t q, uint32_t days) { return Setting(q, "SetRankedByTrendDays", days); }
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t age) {
        S().Note("RequestUGCDetails(%llu, %u)", static_cast<unsigned long long>(item), age);
        SteamUGCRequestUGCDetailsResult_t r{};
        auto it = S().details.find(item);
        // An unknown item is still answered: the call itself completes, and the 9 inside the
        // details carries the failure, so a caller must look there as well.
        if (it != S().details.end()) r.m_details = it->second;
        else r.m_details.m_eResult = 9;
        r.m_bCachedData = true;
        return S().Answer(r);
    }
    SteamAPICall_t CreateItem(uint32_t app, int32_t type) {
        S().Note("CreateItem(%u, %d)", app, type);
        return S().Answer(CreateItemResult_t{1, S().nextItem++, true});
    }
    UGCUpdateHandle_t StartItemUpdate(uint32_t app, PublishedFileId_t item) {
        S().Note("StartItemUpdate(%u, %llu)", app, static_cast<unsigned long long>(item));
        // The handle is the item number with a high constant added: item 5 gives
        // 0x7000000000000005. It cannot be mistaken for a small item number, and a test can work
        // it out from the item. Two updates of one item share a handle.
        return 0x7000000000000000ull + item;
    }
    bool SetItemTitle(UGCUpdateHandle_t u, const char* title) { return Setting(u, "SetItemTitle", title); }
    bool SetItemDescription(UGCUpdateHandle_t u, const char* text) { return Setting(u, "SetItemDescription", text); }
    bool SetItemVisibility(UGCUpdateHandle_t u, int32_t visibility) {
        // The value is noted as unsigned, so a negative visibility would show as a large number,
        // -1 as 4294967295.
        return Setting(u, "SetItemVisibility", static_cast<uint32_t>(visibility));
    }
    bool SetItemTags(UGCUpdateHandle_t u, const SteamParamStringArray_t* tags) {
        std::string list;
        // Joins the tags with a bar between them, so the tags a and b are noted as a|b and no tags
        // as an empty text. The std::string is needed because two plain char pointers cannot be
        // added.
        for (int32_t i = 0; i < tags->m_nNumStrings; ++i) list += (i ? "|" : "") + std::string(tags->m_ppStrings[i]);
        return Setting(u, "SetItemTags", list.c_str());
    }
    bool SetItemContent(UGCUpdateHandle_t u, const char* folder) { return Setting(u, "SetItemContent", folder); }
    bool SetItemPreview(UGCUpdateHandle_t u, const char* file) { return Setting(u, "SetItemPreview", file); }
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t u, const char* note) {
        // The change note is recorded like a setting, then the answer reports the same result
        // whatever was set before.
        Setting(u, "SubmitItemUpdate", note);
        return S().Answer(SubmitItemUpdateResult_t{1, false});
    }
    // The three numbers come straight from the state and do not move by themselves: a test sets
    // each stage of the progress before the caller asks.
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t, uint64_t* processed, uint64_t* total) {
        *processed = S().updateProcessed;
        *total = S().updateTotal;
        return S().updateStatus;
    }
    SteamAPICall_t SubscribeItem(PublishedFileId_t item) {
        // Nothing checks for duplicates, so an item subscribed twice is listed twice. The items
        // map is not touched, so the item's state and install data must be seeded apart.
        S().subscribed.push_back(item);
        return S().Answer(RemoteStorageSubscribePublishedFileResult_t{1, item});
    }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) {
        // Removes each occurrence of the item; an item that was not subscribed leaves the list as
        // it was and is answered the same way.
        S().subscribed.erase(std::remove(S().subscribed.begin(), S().subscribed.end(), item), S().subscribed.end());
        return S().Answer(RemoteStorageUnsubscribePublishedFileResult_t{2, item});
    }
    uint32_t GetNumSubscribedItems() { return static_cast<uint32_t>(S().subscribed.size()); }
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) {
        uint32_t n = 0;
        // Stops at the caller's room or at the end of the list, whichever comes first: with 5
        // subscribed and max 3, three are written and 3 is returned.
        for (; n < max && n < S().subscribed.size(); ++n) items[n] = S().subscribed[n];
        return n;
    }
    uint32_t GetItemState(PublishedFileId_t item) {
        auto it = S().items.find(item);
        return it == S().items.end() ? 0 : it->second.state;
    }
    bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* size, char* folder, uint32_t folderSize,
                            uint32_t* stamp) {
        auto it = S().items.find(item);
        // The item must be known and have the bit of value 4 in its state: 5 passes, 3 does not.
        // On failure none of the outputs is written.
        if (it == S().items.end() || !(it->second.state & 4)) return false;
        *size = it->second.sizeOnDisk;
        *stamp = 1234;
        // A folder longer than the buffer is cut to folderSize - 1 characters, and the call still
        // returns true.
        std::snprintf(folder, folderSize, "%s", it->second.folder.c_str());
        return true;
    }
    bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) {
        auto it = S().items.find(item);
        if (it == S().items.end()) return false;
        *downloaded = it->second.downloaded;
        *total = it->second.total;
        return true;
    }

private:
    // Notes a setting as its name, handle and text, and accepts it. The type of the last argument
    // chooses between this overload and the one for numbers.
    static bool Setting(uint64_t handle, const char* what, const char* text) {
        S().Note("%s(%llu, %s)", what, static_cast<unsigned long long>(handle), text);
        return true;
    }
    static bool Setting(uint64_t handle, const char* what, uint32_t value) {
        S().Note("%s(%llu, %u)", what, static_cast<unsigned long long>(handle), value);
        return true;
    }
};

// One object for each interface, alive as long as the library is loaded, so the pointers given out
// by the accessors stay valid between calls.
User g_user;
Friends g_friends;
Utils g_utils;
UserStats g_stats;
Apps g_apps;
RemoteStorage g_storage;
Screenshots g_screenshots;
Ugc g_ugc;

// An accessor's answer: the object, or null when the test took the interface away.
void* Give(const char* accessor, void* object) {
    // Noted even when the answer is null, so a test can check which accessors were asked for.
    S().Note("get %s", accessor);
    return S().missingInterfaces.count(accessor) ? nullptr : object;
}

// Turns self back into the interface class. There is no check of the type: self must be the
// pointer that the accessor of the same interface gave out.
template <class T>
T* As(void* self) {
    return static_cast<T*>(self);
}

} // namespace

// Plain C names let the exports be found by name at run time, and the default visibility keeps
// them exported even when the build hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// The way in for a test: it must reach the state through the loaded library, since g_state has
// internal linkage.
FAKE_EXPORT FakeSteam* fake_steam_state() { return &S(); }

FAKE_EXPORT bool SteamAPI_Init() { return true; }
#ifdef FAKE_STEAM_INIT_FAILS
FAKE_EXPORT bool SteamAPI_InitSafe() { return false; }
#else
FAKE_EXPORT bool SteamAPI_InitSafe() { return true; }
#endif
FAKE_EXPORT void SteamAPI_RunCallbacks() {
    FakeSteam& s = S();
    ++s.runs;
    std::vector<FakeSteam::Pending> due;
    // Takes the whole list before running anything. A record queued by a handler lands in the now
    // empty pending list and waits for the next call, and the loop never walks a list that is
    // growing.
    due.swap(s.pending);
    for (FakeSteam::Pending& p : due) {
        // A call result goes to the one object registered for its call and is used up; any other
        // record goes to all callbacks registered for its id.
        if (p.isResult) {
            auto it = s.callResults.find(p.call);
            // A result that nobody waits for is dropped and not kept for a later registration, so
            // the caller must register before the next SteamAPI_RunCallbacks.
            if (it == s.callResults.end()) continue;
            CCallbackBase* result = it->second;
            // The registration ends before the handler runs, so the handler can register itself
            // for a new call without that being erased afterwards. The pointer was copied out
            // above because the iterator is invalid from here on.
            s.callResults.erase(it);
            result->Run(p.record.data(), p.ioFailure, p.call);
        } else {
            // A copy: a callback may unregister callbacks while it runs.
            const auto registered = s.callbacks;
            // Runs matching callbacks in the order of registration. One registered by a handler is
            // not in this copy, so it gets only the records after the current one.
            for (const auto& [callback, id] : registered)
                if (id == p.id) callback->Run(p.record.data());
        }
    }
}
FAKE_EXPORT void SteamAPI_Shutdown() { ++S().shutdowns; }
FAKE_EXPORT void SteamAPI_RegisterCallback(CCallbackBase* callback, int id) {
    callback->m_nCallbackFlags |= CCallbackBase::k_ECallbackFlagsRegistered;
    callback->m_iCallback = id;
    // Registering the same object twice makes two entries, and it would then run twice for each
    // record; SteamAPI_UnregisterCallback removes both.
    S().callbacks.emplace_back(callback, id);
}
FAKE_EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* callback) {
    // The cast is needed because ~ works on an int, and the result has to fit back into the byte
    // of flags. Other flags are left alone.
    callback->m_nCallbackFlags &= static_cast<uint8_t>(~CCallbackBase::k_ECallbackFlagsRegistered);
    auto& list = S().callbacks;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.first == callback; }), list.end());
}
FAKE_EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    // A call has one receiver: a second registration for the same call replaces the first.
    S().callResults[call] = callback;
}
FAKE_EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    auto it = S().callResults.find(call);
    // Erases only when the call still belongs to this object, so a late unregister cannot take
    // away another object's registration. After delivery the entry is gone and this does nothing.
    if (it != S().callResults.end() && it->second == callback) S().callResults.erase(it);
}

// The text must equal the function's own name, since it is both what is noted and the key that a
// test puts in missingInterfaces to get null here.
FAKE_EXPORT void* SteamAPI_SteamUser_v023() { return Give("SteamAPI_SteamUser_v023", &g_user); }
FAKE_EXPORT void* SteamAPI_SteamFriends_v017() { return Give("SteamAPI_SteamFriends_v017", &g_friends); }
FAKE_EXPORT void* SteamAPI_SteamUtils_v010() { return Give("SteamAPI_SteamUtils_v010", &g_utils); }
FAKE_EXPORT void* SteamAPI_SteamUserStats_v012() { return Give("SteamAPI_SteamUserStats_v012", &g_stats); }
FAKE_EXPORT void* SteamAPI_SteamApps_v008() { return Give("SteamAPI_SteamApps_v008", &g_apps); }
FAKE_EXPORT void* SteamAPI_SteamRemoteStorage_v016() { return Give("SteamAPI_SteamRemoteStorage_v016", &g_storage); }
FAKE_EXPORT void* SteamAPI_SteamScreenshots_v003() { return Give("SteamAPI_SteamScreenshots_v003", &g_screenshots); }
FAKE_EXPORT void* SteamAPI_SteamUGC_v017() { return Give("SteamAPI_SteamUGC_v017", &g_ugc); }

// The methods: each forwards to its object's method of the same name, with the same arguments.
#define FAKE_METHOD(Interface, Class, Method, Result, Parameters, Arguments) \
    FAKE_EXPORT Result SteamAPI_##Interface##_##Method Parameters { return As<Class>(self)->Method Arguments; }

// This line becomes SteamAPI_ISteamUser_BLoggedOn(void* self), returning
// As<User>(self)->BLoggedOn(). Parameters and arguments are passed with their parentheses, which
// keeps their commas from splitting the macro's arguments. Methods with a void result work too, as
// C++ allows returning a void expression.
FAKE_METHOD(ISteamUser, User, BLoggedOn, bool, (void* self), ())
FAKE_METHOD(ISteamUser, User, GetSteamID, uint64_t, (void* self), ())
FAKE_METHOD(ISteamFriends, Friends, GetPersonaName, const char*, (void* self), ())
FAKE_METHOD(ISteamFriends, Friends, GetFriendPersonaName, const char*, (void* self, uint64_t id), (id))
FAKE_METHOD(ISteamFriends, Friends, RequestUserInformation, bool, (void* self, uint64_t id, bool nameOnly),
            (id, nameOnly))
FAKE_METHOD(ISteamFriends, Friends, ActivateGameOverlay, void, (void* self, const char* dialog), (dialog))
FAKE_METHOD(ISteamFriends, Friends, ActivateGameOverlayToUser, void, (void* self, const char* dialog, uint64_t id),
            (dialog, id))
FAKE_METHOD(ISteamFriends, Friends, ActivateGameOverlayToWebPage, void, (void* self, const char* url, int32_t mode),
            (url, mode))
FAKE_METHOD(ISteamFriends, Friends, ActivateGameOverlayToStore, void, (void* self, uint32_t app, int32_t flag),
            (app, flag))
FAKE_METHOD(ISteamUtils, Utils, GetAppID, uint32_t, (void* self), ())
FAKE_METHOD(ISteamUtils, Utils, IsOverlayEnabled, bool, (void* self), ())
FAKE_EXPORT void SteamAPI_ISteamUtils_SetWarningMessageHook(void*, SteamWarningHook_t hook) { S().warningHook = hook; }
FAKE_METHOD(ISteamApps, Apps, GetCurrentGameLanguage, const char*, (void* self), ())
FAKE_METHOD(ISteamApps, Apps, GetAvailableGameLanguages, const char*, (void* self), ())
FAKE_METHOD(ISteamUserStats, UserStats, RequestCurrentStats, bool, (void* self), ())
FAKE_EXPORT bool SteamAPI_ISteamUserStats_GetStatInt32(void* self, const char* name, int32_t* value) {
    // Written by hand because the export carries the type in its name while the method is
    // overloaded; the type of value picks the integer version.
    return As<UserStats>(self)->GetStat(name, value);
}
FAKE_EXPORT bool SteamAPI_ISteamUserStats_GetStatFloat(void* self, const char* name, float* value) {
    return As<UserStats>(self)->GetStat(name, value);
}
FAKE_EXPORT bool SteamAPI_ISteamUserStats_SetStatInt32(void* self, const char* name, int32_t value) {
    return As<UserStats>(self)->SetStat(name, value);
}
FAKE_EXPORT bool SteamAPI_ISteamUserStats_SetStatFloat(void* self, const char* name, float value) {
    // The float parameter picks the overload that looks in floatStats, so setting an integer stat
    // through this export returns false.
    return As<UserStats>(self)->SetStat(name, value);
}
FAKE_METHOD(ISteamUserStats, UserStats, UpdateAvgRateStat, bool,
            (void* self, const char* name, float count, double length), (name, count, length))
FAKE_METHOD(ISteamUserStats, UserStats, GetAchievement, bool, (void* self, const char* name, bool* achieved),
            (name, achieved))
FAKE_METHOD(ISteamUserStats, UserStats, SetAchievement, bool, (void* self, const char* name), (name))
FAKE_METHOD(ISteamUserStats, UserStats, ClearAchievement, bool, (void* self, const char* name), (name))
FAKE_METHOD(ISteamUserStats, UserStats, StoreStats, bool, (void* self), ())
FAKE_METHOD(ISteamUserStats, UserStats, ResetAllStats, bool, (void* self, bool achievementsToo), (achievementsToo))
FAKE_METHOD(ISteamUserStats, UserStats, FindOrCreateLeaderboard, SteamAPICall_t,
            (void* self, const char* name, int32_t sort, int32_t display), (name, sort, display))
FAKE_METHOD(ISteamUserStats, UserStats, FindLeaderboard, SteamAPICall_t, (void* self, const char* name), (name))
FAKE_METHOD(ISteamUserStats, UserStats, GetLeaderboardName, const char*, (void* self, SteamLeaderboard_t board),
            (board))
FAKE_METHOD(ISteamUserStats, UserStats, DownloadLeaderboardEntries, SteamAPICall_t,
            (void* self, SteamLeaderboard_t board, int32_t kind, int32_t start, int32_t end), (board, kind, start, end))
FAKE_METHOD(ISteamUserStats, UserStats, GetDownloadedLeaderboardEntry, bool,
            (void* self, SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry, int32_t* details,
             int32_t maxDetails),
            (entries, index, entry, details, maxDetails))
FAKE_METHOD(ISteamUserStats, UserStats, UploadLeaderboardScore, SteamAPICall_t,
            (void* self, SteamLeaderboard_t board, int32_t method, int32_t score, const int32_t* details,
             int32_t count),
            (board, method, score, details, count))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, FileWrite, bool,
            (void* self, const char* name, const void* data, int32_t size), (name, data, size))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, FileRead, int32_t,
            (void* self, const char* name, void* data, int32_t size), (name, data, size))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, FileForget, bool, (void* self, const char* name), (name))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, FileDelete, bool, (void* self, const char* name), (name))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, FileShare, SteamAPICall_t, (void* self, const char* name), (name))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, SetSyncPlatforms, bool,
            (void* self, const char* name, uint32_t platforms), (name, platforms))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, FileExists, bool, (void* self, const char* name), (name))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, FilePersisted, bool, (void* self, const char* name), (name))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, GetFileSize, int32_t, (void* self, const char* name), (name))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, GetQuota, bool, (void* self, uint64_t* total, uint64_t* available),
            (total, available))
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, IsCloudEnabledForAccount, bool, (void* self), ())
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, IsCloudEnabledForApp, bool, (void* self), ())
FAKE_METHOD(ISteamRemoteStorage, RemoteStorage, UGCDownloadToLocation, SteamAPICall_t,
            (void* self, UGCHandle_t file, const char* location, uint32_t priority), (file, location, priority))
FAKE_METHOD(ISteamScreenshots, Screenshots, HookScreenshots, void, (void* self, bool hook), (hook))
FAKE_METHOD(ISteamScreenshots, Screenshots, AddScreenshotToLibrary, ScreenshotHandle,
            (void* self, const char* file, const char* thumbnail, int32_t width, int32_t height),
            (file, thumbnail, width, height))
FAKE_METHOD(ISteamUGC, Ugc, CreateQueryUserUGCRequest, UGCQueryHandle_t,
            (void* self, uint32_t account, int32_t list, int32_t match, int32_t sort, uint32_t creator,
             uint32_t consumer, uint32_t page),
            (account, list, match, sort, creator, consumer, page))
FAKE_EXPORT UGCQueryHandle_t SteamAPI_ISteamUGC_CreateQueryAllUGCRequestPage(void* self, int32_t type, int32_t match,
                                                                            uint32_t creator, uint32_t consumer,
                                                                            uint32_t page) {
    // Written out because the export's name ends in Page and the method's does not, which the
    // macro cannot express.
    return As<Ugc>(self)->CreateQueryAllUGCRequest(type, match, creator, consumer, page);
}
FAKE_METHOD(ISteamUGC, Ugc, SendQueryUGCRequest, SteamAPICall_t, (void* self, UGCQueryHandle_t query), (query))
FAKE_METHOD(ISteamUGC, Ugc, GetQueryUGCResult, bool,
            (void* self, UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details), (query, index, details))
FAKE_METHOD(ISteamUGC, Ugc, ReleaseQueryUGCRequest, bool, (void* self, UGCQueryHandle_t query), (query))
FAKE_METHOD(ISteamUGC, Ugc, AddRequiredTag, bool, (void* self, UGCQueryHandle_t q, const char* tag), (q, tag))
FAKE_METHOD(ISteamUGC, Ugc, AddExcludedTag, bool, (void* self, UGCQueryHandle_t q, const char* tag), (q, tag))
FAKE_METHOD(ISteamUGC, Ugc, SetReturnLongDescription, bool, (void* self, UGCQueryHandle_t q, bool on), (q, on))
FAKE_METHOD(ISteamUGC, Ugc, SetReturnTotalOnly, bool, (void* self, UGCQueryHandle_t q, bool on), (q, on))
FAKE_METHOD(ISteamUGC, Ugc, SetAllowCachedResponse, bool, (void* self, UGCQueryHandle_t q, uint32_t age), (q, age))
FAKE_METHOD(ISteamUGC, Ugc, SetCloudFileNameFilter, bool, (void* self, UGCQueryHandle_t q, const char* name),
            (q, name))
FAKE_METHOD(ISteamUGC, Ugc, SetMatchAnyTag, bool, (void* self, UGCQueryHandle_t q, bool on), (q, on))
FAKE_METHOD(ISteamUGC, Ugc, SetSearchText, bool, (void* self, UGCQueryHandle_t q, const char* text), (q, text))
FAKE_METHOD(ISteamUGC, Ugc, SetRankedByTrendDays, bool, (void* self, UGCQueryHandle_t q, uint32_t days), (q, days))
FAKE_METHOD(ISteamUGC, Ugc, RequestUGCDetails, SteamAPICall_t, (void* self, PublishedFileId_t item, uint32_t age),
            (item, age))
FAKE_METHOD(ISteamUGC, Ugc, CreateItem, SteamAPICall_t, (void* self, uint32_t app, int32_t type), (app, type))
FAKE_METHOD(ISteamUGC, Ugc, StartItemUpdate, UGCUpdateHandle_t, (void* self, uint32_t app, PublishedFileId_t item),
            (app, item))
FAKE_METHOD(ISteamUGC, Ugc, SetItemTitle, bool, (void* self, UGCUpdateHandle_t u, const char* title), (u, title))
FAKE_METHOD(ISteamUGC, Ugc, SetItemDescription, bool, (void* self, UGCUpdateHandle_t u, const char* text), (u, text))
FAKE_METHOD(ISteamUGC, Ugc, SetItemVisibility, bool, (void* self, UGCUpdateHandle_t u, int32_t visibility),
            (u, visibility))
FAKE_METHOD(ISteamUGC, Ugc, SetItemTags, bool, (void* self, UGCUpdateHandle_t u, const SteamParamStringArray_t* tags),
            (u, tags))
FAKE_METHOD(ISteamUGC, Ugc, SetItemContent, bool, (void* self, UGCUpdateHandle_t u, const char* folder), (u, folder))
FAKE_METHOD(ISteamUGC, Ugc, SetItemPreview, bool, (void* self, UGCUpdateHandle_t u, const char* file), (u, file))
FAKE_METHOD(ISteamUGC, Ugc, SubmitItemUpdate, SteamAPICall_t, (void* self, UGCUpdateHandle_t u, const char* note),
            (u, note))
FAKE_METHOD(ISteamUGC, Ugc, GetItemUpdateProgress, int32_t,
            (void* self, UGCUpdateHandle_t u, uint64_t* processed, uint64_t* total), (u, processed, total))
FAKE_METHOD(ISteamUGC, Ugc, SubscribeItem, SteamAPICall_t, (void* self, PublishedFileId_t item), (item))
FAKE_METHOD(ISteamUGC, Ugc, UnsubscribeItem, SteamAPICall_t, (void* self, PublishedFileId_t item), (item))
FAKE_METHOD(ISteamUGC, Ugc, GetNumSubscribedItems, uint32_t, (void* self), ())
FAKE_METHOD(ISteamUGC, Ugc, GetSubscribedItems, uint32_t, (void* self, PublishedFileId_t* items, uint32_t max),
            (items, max))
FAKE_METHOD(ISteamUGC, Ugc, GetItemState, uint32_t, (void* self, PublishedFileId_t item), (item))
FAKE_METHOD(ISteamUGC, Ugc, GetItemInstallInfo, bool,
            (void* self, PublishedFileId_t item, uint64_t* size, char* folder, uint32_t folderSize, uint32_t* stamp),
            (item, size, folder, folderSize, stamp))
FAKE_METHOD(ISteamUGC, Ugc, GetItemDownloadInfo, bool,
            (void* self, PublishedFileId_t item, uint64_t* downloaded, uint64_t* total), (item, downloaded, total))

// Every export the layer resolves is here, with the type it is called with.
#define FAKE_STEAM_SAME_TYPE(name, result, params) \
    static_assert(std::is_same_v<decltype(&name), result(*) params>, #name);
STEAM_FLAT_FUNCTIONS(FAKE_STEAM_SAME_TYPE)
