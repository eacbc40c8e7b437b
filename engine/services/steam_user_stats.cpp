/*
 * Keeps two flags for the statistics (arrived, and changed since the last accepted store) and
 * turns leaderboard names into Steam handles before it sends scores or asks for them. A name whose
 * handle is known goes straight to an upload or download handler; otherwise the request waits in a
 * queue while a find handler asks Steam, and the find result sends or drops what waits. Uploads
 * are answered with a posted event. Downloads fill the payload of an async request record, which
 * the formatter later turns into an event map. The list, the queue, the flags and the post id
 * counter share one state object, and Init has to run before Steam's statistics notices can reach
 * it.
 */
#include "engine/services/steam_user_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "engine/base/base64.h"
#include "engine/base/debug_console.h"
#include "engine/library/async_request.h"
#include "engine/services/steam_callbacks.h"
#include "engine/services/steam_layer.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

constexpr int kNameSize = 128; // name fields, terminator included
constexpr int kMaxEntries = 100;
constexpr int kMaxDetails = 64;
// 64 words of 4 bytes make 256 bytes. The truncation message in Steam_UploadScore spells out 256
// as text, so the two have to change together.
constexpr int kMaxDetailBytes = kMaxDetails * 4;

// A fixed-size copy of a name, so that list entries, queued requests and handlers don't depend on
// the caller's string. A null pointer gives the empty name.
struct Name {
    char text[kNameSize] = {};
    Name() = default;
    explicit Name(const char* from) {
        // snprintf writes at most 127 characters and a terminator, so text is a valid C string
        // even for a name that was cut.
        if (from) std::snprintf(text, sizeof text, "%s", from);
    }
    bool operator==(const Name& other) const { return std::strncmp(text, other.text, kNameSize) == 0; }
};

ISteamUserStats* Stats() { return Steam_Context().userStats; }

// The payload of a download's request record.
struct LeaderboardDownload {
    // The formatter casts the record's raw bytes to this type and no constructor runs, so the
    // fields have to stay plain data: a std::string or a vector here would never be set up.
    SteamLeaderboard_t handle;
    char name[kNameSize];
    int32_t entryCount;
    LeaderboardEntry_t entries[kMaxEntries];
    // Word 0 of each row holds how many detail words follow it, from 0 to 64. With 2 details, the
    // row holds 2 and then the two words at indexes 1 and 2.
    int32_t details[kMaxEntries][kMaxDetails + 1]; // count kept, then the words
};

// One leaderboard name known to this layer. While found is false a lookup is pending and handle
// has no meaning yet; createRequested keeps a second find-or-create from being started for the
// same name.
struct LeaderboardListEntry {
    SteamLeaderboard_t handle = 0;
    Name name;
    bool found = false;
    bool createRequested = false;
};

// An upload or a download that waits for its leaderboard's handle. isPost decides which fields
// count: score, postId and details for an upload; kind, the range and requestId for a download.
struct LeaderboardRequest {
    Name name;
    bool isPost = false;
    int32_t kind = 0;
    int32_t score = 0;
    int32_t rangeStart = 0, rangeEnd = 0;
    int32_t requestId = 0; // a get's request record, found by id when needed
    int32_t postId = 0;
    std::vector<int32_t> details;
};

// Receives Steam's statistics notices. The CCallback members register in their constructors and
// unregister in their destructors, so the notices arrive exactly as long as this object lives.
class UserStatCallbacks {
public:
    UserStatCallbacks()
        : m_stored(this, &UserStatCallbacks::OnUserStatsStored),
          m_achievementStored(this, &UserStatCallbacks::OnAchievementStored),
          m_received(this, &UserStatCallbacks::OnUserStatsReceived) {}
    void OnUserStatsStored(UserStatsStored_t* record);
    void OnAchievementStored(UserAchievementStored_t* record);
    void OnUserStatsReceived(UserStatsReceived_t* record);

private:
    CCallback<UserStatCallbacks, UserStatsStored_t> m_stored;
    CCallback<UserStatCallbacks, UserAchievementStored_t> m_achievementStored;
    CCallback<UserStatCallbacks, UserStatsReceived_t> m_received;
};

// Looks up, or creates, one leaderboard and applies the answer to the list and the queue. It lives
// on the heap because m_result must outlast the call that started it, and it deletes itself in
// OnResult unless it retries.
class CLeaderboardFindHandler final : public SteamPendingHandler {
public:
    CLeaderboardFindHandler(const Name& name, bool create, int32_t sortMethod, int32_t displayType)
        : m_name(name), m_create(create), m_sortMethod(sortMethod), m_displayType(displayType) {}
    void Start();
    void OnResult(LeaderboardFindResult_t* record, bool ioFailure);

private:
    Name m_name;
    CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_result;
    bool m_create;
    int32_t m_sortMethod, m_displayType;
};

// Waits for the answer to one score upload and posts the event that carries the post id handed to
// the script. It deletes itself once the answer is handled.
class CLeaderboardUploadHandler final : public SteamPendingHandler {
public:
    explicit CLeaderboardUploadHandler(int32_t postId) : m_postId(postId) {}
    void Arm(SteamAPICall_t call) { m_result.Set(call, this, &CLeaderboardUploadHandler::OnResult); }
    void OnResult(LeaderboardScoreUploaded_t* record, bool ioFailure);

private:
    int32_t m_postId;
    CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> m_result;
};

// Waits for the answer to one download. It keeps the request's id and not a pointer, so a record
// that has gone in the meantime is noticed by the search instead of being written to.
class CLeaderboardDownloadHandler final : public SteamPendingHandler {
public:
    explicit CLeaderboardDownloadHandler(int32_t requestId) : m_requestId(requestId) {}
    void Arm(SteamAPICall_t call) { m_result.Set(call, this, &CLeaderboardDownloadHandler::OnResult); }
    void OnResult(LeaderboardScoresDownloaded_t* record, bool ioFailure);

private:
    int32_t m_requestId;
    CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> m_result;
};

struct State {
    bool received = false;
    // Set by accepted changes and by a reset, and cleared when Steam accepts a store.
    bool dirty = false;
    UserStatCallbacks* callbacks = nullptr;
    std::vector<LeaderboardListEntry> leaderboards;
    std::list<LeaderboardRequest> queue; // head first
    int32_t nextPostId = 1;
};

State& S() {
    // The object is allocated once and never destroyed, so no static destructor can take it away
    // from code that still runs at exit.
    static auto* state = new State();
    return *state;
}

// A record's game id names this app: its low half is the app id, its high half 0.
bool ForThisGame(uint64_t gameId) { return gameId == Steam_AppId(); }

void UserStatCallbacks::OnUserStatsReceived(UserStatsReceived_t* record) {
    if (!ForThisGame(record->m_nGameID)) return;
    // A failed answer leaves received as it was, so after Init the operations go on answering 0
    // until a successful answer comes.
    if (record->m_eResult == 1) {
        DebugConsole->Output("Received stats and achievements from Steam\n");
        S().received = true;
    } else {
        DebugConsole->Output("RequestStats - failed: %d\n", record->m_eResult);
    }
}

void UserStatCallbacks::OnUserStatsStored(UserStatsStored_t* record) {
    if (!ForThisGame(record->m_nGameID)) return;
    if (record->m_eResult == 1) DebugConsole->Output("StoreStats - success\n");
    else if (record->m_eResult == 8) DebugConsole->Output("StoreStats - some failed to validate\n");
    else DebugConsole->Output("Error storing stats\n");
}

void UserStatCallbacks::OnAchievementStored(UserAchievementStored_t* record) {
    if (!ForThisGame(record->m_nGameID)) return;
    DebugConsole->Output("achievement store SUCCESS\n");
}

// ---------------------------------------------------------------------------------------------------
// Leaderboard list and queue

LeaderboardListEntry* FindEntry(const Name& name) {
    // The pointer returned points into a vector: it must not be used after an entry is added to or
    // removed from the list.
    for (LeaderboardListEntry& e : S().leaderboards)
        if (e.name == name) return &e;
    return nullptr;
}

// Answers true only for a name whose handle has arrived. A pending name and an unknown name both
// give false and leave the output untouched; callers tell them apart with FindEntry.
bool Lookup(const Name& name, SteamLeaderboard_t* handle) {
    const LeaderboardListEntry* e = FindEntry(name);
    if (!e || !e->found) return false;
    *handle = e->handle;
    return true;
}

void StartFind(const Name& name, bool create, int32_t sortMethod, int32_t displayType) {
    (new CLeaderboardFindHandler(name, create, sortMethod, displayType))->Start();
}

void CLeaderboardFindHandler::Start() {
    ISteamUserStats* stats = Stats();
    const SteamAPICall_t call = !stats ? 0
                                : m_create ? stats->FindOrCreateLeaderboard(m_name.text, m_sortMethod, m_displayType)
                                           : stats->FindLeaderboard(m_name.text);
    // The answer comes later, when Steam's callbacks are run, so OnResult is not entered from
    // within this call. The same handler can be armed again here after an IO error.
    m_result.Set(call, this, &CLeaderboardFindHandler::OnResult);
}

// True means the handle is ready to use now. False means that a lookup is under way, started here
// if the name was new, and the caller has to queue its request to have it sent later.
bool LeaderboardFind(const Name& name, SteamLeaderboard_t* handle) {
    if (Lookup(name, handle)) return true;
    if (FindEntry(name)) return false; // a lookup is on its way
    LeaderboardListEntry added;
    added.name = name;
    S().leaderboards.push_back(added);
    StartFind(name, false, 0, 0);
    return false;
}

// Like LeaderboardFind, but a pending plain lookup does not hold it back, because that lookup
// would not create the board. Only an earlier create request for the same name does.
bool LeaderboardFindOrCreate(const Name& name, int32_t sortMethod, int32_t displayType, SteamLeaderboard_t* handle) {
    if (Lookup(name, handle)) return true;
    LeaderboardListEntry* e = FindEntry(name);
    if (e && e->createRequested) return false;
    if (e) {
        e->createRequested = true;
    } else {
        LeaderboardListEntry added;
        added.name = name;
        added.createRequested = true;
        S().leaderboards.push_back(added);
    }
    StartFind(name, true, sortMethod, displayType);
    return false;
}

const char* LeaderboardName(SteamLeaderboard_t handle) {
    const char* name = Stats() ? Stats()->GetLeaderboardName(handle) : nullptr;
    // Callers print the result with %s and put it into events, so a missing name becomes an empty
    // string and never a null pointer.
    return name ? name : "";
}

void SendUpload(SteamLeaderboard_t handle, int32_t method, int32_t score, const std::vector<int32_t>& details,
                int32_t postId) {
    auto* handler = new CLeaderboardUploadHandler(postId);
    // With no details Steam gets a null pointer and a count of 0. The count is in 32-bit words and
    // not in bytes: 12 bytes of data are passed as 3.
    handler->Arm(Stats()->UploadLeaderboardScore(handle, method, score, details.empty() ? nullptr : details.data(),
                                                 static_cast<int32_t>(details.size())));
}

void SendDownload(SteamLeaderboard_t handle, int32_t kind, int32_t start, int32_t end, int32_t requestId) {
    auto* handler = new CLeaderboardDownloadHandler(requestId);
    handler->Arm(Stats()->DownloadLeaderboardEntries(handle, kind, start, end));
}

void SendRequest(const LeaderboardRequest& r, SteamLeaderboard_t handle) {
    const char* name = LeaderboardName(handle);
    if (r.isPost) {
        DebugConsole->Output("Sending queued LB post: %s, %d \n", name, r.score);
        SendUpload(handle, 1, r.score, r.details, r.postId);
    } else {
        DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, r.requestId, r.kind, r.rangeStart,
                             r.rangeEnd);
        SendDownload(handle, r.kind, r.rangeStart, r.rangeEnd, r.requestId);
    }
}

// Walks the whole queue and sends each request whose leaderboard is now found, so several requests
// waiting for one name go out together. Requests for names still pending stay where they are.
void SendQueued() {
    std::list<LeaderboardRequest>& queue = S().queue;
    for (auto it = queue.begin(); it != queue.end();) {
        SteamLeaderboard_t handle = 0;
        if (Lookup(it->name, &handle)) {
            SendRequest(*it, handle);
            // erase returns the element after the removed one, so the loop advances only in the
            // other branch; advancing here too would skip a request.
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
}

// Marks the request record of that id finished (under the list's lock) and returns it, or null.
AsyncRequest* FinishRequest(int32_t id, int32_t status) {
    struct Search {
        int32_t id;
        int32_t status;
        AsyncRequest* found;
    } search{id, status, nullptr};
    AsyncRequest_ForEach(
        [](AsyncRequest* request, void* user) {
            auto* s = static_cast<Search*>(user);
            // The walk over the records can't be stopped from here, so after a match the remaining
            // visits return at once.
            if (s->found || request->id != s->id) return;
            s->found = request;
            request->status = s->status;
            request->state = kRequestFinished;
        },
        &search);
    return search.found;
}

void FailQueued(const Name& name) {
    std::list<LeaderboardRequest>& queue = S().queue;
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->name == name) {
            // Only a download has a request record that must be finished; status -1 makes the
            // formatter report the failure to the script. A queued upload is dropped without an
            // event.
            if (!it->isPost) FinishRequest(it->requestId, -1);
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
}

void CLeaderboardFindHandler::OnResult(LeaderboardFindResult_t* record, bool ioFailure) {
    std::vector<LeaderboardListEntry>& list = S().leaderboards;
    LeaderboardListEntry* e = FindEntry(m_name);
    if (!e) {
        DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name.text);
    } else if (ioFailure) {
        DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name.text);
        // The handler arms itself again and must not reach the delete at the end. The list entry
        // and the queued requests stay, so they are still there for the next answer.
        Start();
        return;
    } else if (record->m_bLeaderboardFound) {
        DebugConsole->Output("found leaderboard: %s\n", m_name.text);
        e->handle = record->m_hSteamLeaderboard;
        // The handle and the flag must be set before SendQueued, which looks the name up again and
        // would otherwise leave its requests waiting.
        e->found = true;
        SendQueued();
    } else {
        DebugConsole->Output("Failed to find leaderboard \"%s\"\n", m_name.text);
        // The entry is removed as well as the requests, so a later request for this name starts a
        // new lookup instead of waiting for one that has ended. Order in the list has no meaning,
        // so the last entry fills the gap.
        FailQueued(m_name);
        *e = list.back();
        list.pop_back();
    }
    delete this;
}

void CLeaderboardUploadHandler::OnResult(LeaderboardScoreUploaded_t* record, bool ioFailure) {
    const char* name = LeaderboardName(record->m_hSteamLeaderboard);
    int success = 0, updated = 0;
    if (ioFailure) {
        DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", record->m_nScore, name);
    } else if (record->m_bSuccess) {
        updated = record->m_bScoreChanged ? 1 : 0;
        DebugConsole->Output(updated ? "uploaded score %d to lb %s - score was updated\n"
                                     : "uploaded score %d to lb %s - score was not updated\n",
                             record->m_nScore, name);
        success = 1;
    } else {
        DebugConsole->Output("Failed to upload score %d to \"%s\"\n", record->m_nScore, name);
    }
    Steam_PostEvent({{"event_type", 0, "leaderboard_upload"},
                     {"lb_name", 0, name},
                     {"success", static_cast<double>(success), nullptr},
                     {"updated", static_cast<double>(updated), nullptr},
                     {"post_id", static_cast<double>(m_postId), nullptr},
                     {"score", static_cast<double>(record->m_nScore), nullptr}});
    delete this;
}

void CLeaderboardDownloadHandler::OnResult(LeaderboardScoresDownloaded_t* record, bool ioFailure) {
    // A success is stored as status 1 and a failure as -1; the formatter tests only for a negative
    // status and then leaves the payload unread.
    AsyncRequest* request = FinishRequest(m_requestId, ioFailure ? -1 : 1);
    if (!request) {
        DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
    } else if (ioFailure) {
        DebugConsole->Output("Download leaderboard scores: IO Failure\n");
    } else {
        auto* payload = reinterpret_cast<LeaderboardDownload*>(request->data);
        // The arrays hold 100 entries, while a script's range can ask for more. If Steam reports
        // 250, the first 100 are kept.
        payload->entryCount = std::clamp(record->m_cEntryCount, 0, kMaxEntries);
        payload->handle = record->m_hSteamLeaderboard;
        std::snprintf(payload->name, sizeof payload->name, "%s", LeaderboardName(record->m_hSteamLeaderboard));
        DebugConsole->Output("got scores for lb:%s %d entries\n", payload->name, payload->entryCount);
        for (int32_t i = 0; i < payload->entryCount; ++i) {
            LeaderboardEntry_t& entry = payload->entries[i];
            entry = {};
            int32_t* block = payload->details[i];
            // The words are written from index 1 on, since index 0 is kept for the count. An entry
            // that can't be read keeps its place in the list but counts as having no details.
            if (!Stats()->GetDownloadedLeaderboardEntry(record->m_hSteamLeaderboardEntries, i, &entry, block + 1,
                                                        kMaxDetails))
                entry.m_cDetails = 0;
            // Steam's count is limited to the room given, so the formatter can trust word 0 as the
            // length of what it reads from this row.
            block[0] = std::clamp(entry.m_cDetails, 0, kMaxDetails);
        }
    }
    delete this;
}

// The persona name as it goes into the "entries" text.
void AppendEscaped(std::string& out, const char* name) {
    for (const char* p = name ? name : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Appends formatted text of any length by measuring first and writing second. Strings have to be
// passed as C pointers, because the arguments go straight to snprintf.
template <typename... A>
void AppendFormat(std::string& out, const char* format, A... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    const size_t at = out.size();
    // The extra character makes room for the terminator snprintf writes. With 10 characters
    // present and 5 to add, the string grows to 16 and is then cut back to 15.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, format, args...);
    out.resize(at + static_cast<size_t>(n));
}

// Builds the event map for a finished download; Steam_DownloadScores hands it to the request
// record. On success the script sees status 0, not the 1 kept in the record.
int32_t FormatDownloadedScores(AsyncRequest* request, void*, int32_t* mapOut) {
    const auto* payload = reinterpret_cast<const LeaderboardDownload*>(request->data);
    if (request->status < 0) {
        const DsMapPair pairs[] = {{"event_type", 0, "leaderboard_download"},
                                   {"id", static_cast<double>(request->id), nullptr},
                                   {"status", -1, nullptr},
                                   {"lb_name", 0, nullptr},
                                   {"num_entries", 0, nullptr},
                                   {"entries", 0, nullptr}};
        *mapOut = DsMap_CreateFromPairs(6, pairs);
        return kAsyncSteam;
    }
    ISteamFriends* friends = Steam_Context().friends;
    std::string text = "{\n\"entries\": [\n";
    for (int32_t i = 0; i < payload->entryCount; ++i) {
        const LeaderboardEntry_t& entry = payload->entries[i];
        std::string name;
        AppendEscaped(name, friends ? friends->GetFriendPersonaName(entry.m_steamIDUser) : "");
        const int32_t count = payload->details[i][0];
        // Without details the entry has no "data" key at all, so scripts have to test for it.
        if (count < 1) {
            AppendFormat(text, "{ \"name\":\"%s\" , \"score\":%d , \"rank\":%d }", name.c_str(), entry.m_nScore,
                         entry.m_nGlobalRank);
        } else {
            // The raw bytes of the words are encoded, so 3 words give 12 bytes even when the
            // upload came from a 10-byte buffer. The string is first sized for the encoder and
            // then set to the length it returns.
            std::string data(Base64EncodedSize(static_cast<size_t>(count) * 4), '\0');
            data.resize(Base64Encode(payload->details[i] + 1, static_cast<size_t>(count) * 4, data.data()));
            AppendFormat(text, "{ \"name\":\"%s\" , \"score\":%d , \"rank\":%d, \"data\":\"%s\" }", name.c_str(),
                         entry.m_nScore, entry.m_nGlobalRank, data.c_str());
        }
        // The comma goes between entries and not after the last one, which would make the text
        // invalid JSON. With no entries the array is simply empty.
        text += i + 1 < payload->entryCount ? ",\n" : "\n";
    }
    text += "]}";
    const DsMapPair pairs[] = {{"event_type", 0, "leaderboard_download"},
                               {"id", static_cast<double>(request->id), nullptr},
                               {"status", 0, nullptr},
                               {"lb_name", 0, payload->name},
                               {"num_entries", static_cast<double>(payload->entryCount), nullptr},
                               {"entries", 0, text.c_str()}};
    *mapOut = DsMap_CreateFromPairs(6, pairs);
    return kAsyncSteam;
}

// Statistics: 0 until received; a set that Steam accepts marks them dirty.
double Changed(bool accepted) {
    if (!accepted) return 0;
    S().dirty = true;
    return 1;
}

// Callers use the interface pointer right after this test, so it checks the pointer as well as the
// flag.
bool Ready() { return S().received && Stats(); }

} // namespace

void Steam_UserStats_Init() {
    State& s = S();
    // The object must exist by the time the answer to RequestCurrentStats is dispatched, as its
    // members are what Steam calls with it.
    s.callbacks = new UserStatCallbacks();
    s.leaderboards.clear();
    s.received = false;
    s.dirty = false;
    if (Stats()) Stats()->RequestCurrentStats();
}

void Steam_UserStats_Shutdown() {
    State& s = S();
    delete s.callbacks;
    s.callbacks = nullptr;
    s.leaderboards.clear();
    s.queue.clear();
}

void Steam_UserStats_StoreIfDirty() {
    State& s = S();
    if (!s.received || !s.dirty || !Stats()) return;
    DebugConsole->Output("StoreStats called\n");
    // The flag follows whether Steam took the store request. The later UserStatsStored_t notice
    // only writes log lines and doesn't set it again.
    s.dirty = !Stats()->StoreStats();
}

void Steam_UserStats_ResetForTests() {
    Steam_UserStats_Shutdown();
    S().nextPostId = 1;
}

double SteamStats_Ready() { return S().received ? 1 : 0; }
double SteamStats_SetAchievement(const char* name) { return Ready() ? Changed(Stats()->SetAchievement(name)) : 0; }
double SteamStats_ClearAchievement(const char* name) {
    return Ready() ? Changed(Stats()->ClearAchievement(name)) : 0;
}
double SteamStats_SetStatInt(const char* name, int32_t value) {
    return Ready() ? Changed(Stats()->SetStat(name, value)) : 0;
}
double SteamStats_SetStatFloat(const char* name, double value) {
    // The cast picks Steam's float overload of SetStat; a plain double would be ambiguous between
    // the integer and the float version.
    return Ready() ? Changed(Stats()->SetStat(name, static_cast<float>(value))) : 0;
}
double SteamStats_SetStatAvgRate(const char* name, double count, double sessionLength) {
    return Ready() ? Changed(Stats()->UpdateAvgRateStat(name, static_cast<float>(count), sessionLength)) : 0;
}
double SteamStats_GetAchievement(const char* name) {
    bool achieved = false;
    // An achievement that could not be read and one that is locked both give 0.
    return Ready() && Stats()->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}
double SteamStats_GetStatInt(const char* name) {
    int32_t value = 0;
    // The pointer's type selects the integer overload of GetStat. An unknown name gives 0, which
    // can't be told from a stored 0.
    return Ready() && Stats()->GetStat(name, &value) ? value : 0;
}
double SteamStats_GetStatFloat(const char* name) {
    float value = 0;
    return Ready() && Stats()->GetStat(name, &value) ? value : 0;
}
void SteamStats_ResetAll(bool achievementsToo) {
    if (!Ready()) return;
    Stats()->ResetAllStats(achievementsToo);
    S().dirty = true;
}

double Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    SteamLeaderboard_t handle = 0;
    // The handle is not needed here: the call is made for its side effect of adding the name to
    // the list and starting the create.
    if (Stats()) LeaderboardFindOrCreate(Name(name), sortMethod, displayType, &handle);
    return 1;
}

double Steam_UploadScore(const char* name, int32_t score, int32_t bufferIndex, bool forceUpdate) {
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    std::vector<int32_t> details;
    if (bufferIndex >= 0) {
        IBuffer* buffer = Buffer_Get(bufferIndex);
        if (!buffer) {
            // A missing buffer doesn't stop the upload; the score goes out without details.
            DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        } else if (int32_t bytes = buffer->position; bytes > 0 && buffer->data) {
            if (bytes > kMaxDetailBytes) {
                DebugConsole->Output("steam_upload_score_buffer: requested upload of %d bytes was truncated to max of "
                                     "256 bytes\n",
                                     bytes);
                bytes = kMaxDetailBytes;
            }
            bytes = std::min(bytes, buffer->size);
            // The zeroed block pads the last word. 10 bytes round up to (10 + 3) / 4 = 3 words,
            // whose last 2 bytes are zero, and the second copy never reads past the buffer's own
            // data.
            uint8_t block[kMaxDetailBytes] = {};
            std::memcpy(block, buffer->data, static_cast<size_t>(bytes));
            details.resize(static_cast<size_t>(bytes + 3) / 4);
            std::memcpy(details.data(), block, details.size() * 4);
        }
    }
    State& s = S();
    // The id is taken before it is known whether the upload can go out at once, so sent and queued
    // uploads share one sequence.
    const int32_t postId = s.nextPostId++;
    const Name board(name);
    SteamLeaderboard_t handle = 0;
    if (!Stats()) {
        // No statistics interface: the post has nowhere to go.
    } else if (LeaderboardFind(board, &handle)) {
        SendUpload(handle, forceUpdate ? 2 : 1, score, details, postId);
    } else {
        LeaderboardRequest r;
        r.name = board;
        r.isPost = true;
        r.score = score;
        r.postId = postId;
        r.details = std::move(details);
        // The lookup has only been started at this point. Its answer is delivered when callbacks
        // run, so the request is in the queue before SendQueued or FailQueued can look for it.
        s.queue.push_front(std::move(r));
    }
    return postId;
}

double Steam_DownloadScores(const char* name, int32_t kind, int32_t rangeStart, int32_t rangeEnd) {
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    auto* request = new AsyncRequest("leaderboard_download", static_cast<int32_t>(sizeof(LeaderboardDownload)),
                                     FormatDownloadedScores, nullptr, nullptr, false);
    // From here on only the id is passed around; the handler and the queue find the record again
    // through FinishRequest.
    const int32_t id = request->id;
    const Name board(name);
    SteamLeaderboard_t handle = 0;
    if (!Stats()) {
        // The request is finished as failed rather than left open, so the script still gets an
        // answer for the id returned below.
        FinishRequest(id, -1);
    } else if (LeaderboardFind(board, &handle)) {
        SendDownload(handle, kind, rangeStart, rangeEnd, id);
    } else {
        LeaderboardRequest r;
        r.name = board;
        r.kind = kind;
        r.rangeStart = rangeStart;
        r.rangeEnd = rangeEnd;
        r.requestId = id;
        S().queue.push_front(std::move(r));
    }
    return id;
}
