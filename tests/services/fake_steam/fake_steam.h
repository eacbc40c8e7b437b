// The state of the stand-in Steam API library (fake_steam_api.cpp), which tests reach through
// fake_steam_state() after loading the library by the same path as the layer (so both see one copy).
// Tests set what "Steam knows" (the user, statistics, leaderboards, cloud files, workshop items), post
// callbacks, and read back the calls of note the layer made (one text per call in `calls`).
//
// Answers: every API call that Steam answers later gets a new call handle and a queued record;
// SteamAPI_RunCallbacks delivers what was queued before it began (callbacks to every registered
// callback of the id through slot 2, call results to the call result armed for the handle through slot
// 1, after disarming it). `ioFailures` makes the next that many call results arrive with the I/O
// failure flag.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/services/steam_interfaces.h"

struct FakeSteamLeaderboardEntry {
    uint64_t user;
    int32_t rank;
    int32_t score;
    std::vector<int32_t> details;
};

struct FakeSteamLeaderboard {
    SteamLeaderboard_t handle;
    std::string name;
    std::vector<FakeSteamLeaderboardEntry> entries;
};

struct FakeSteamItem {
    uint32_t state = 4; // installed
    std::string folder;
    uint64_t sizeOnDisk = 0;
    uint64_t downloaded = 0, total = 0;
};

struct FakeSteam {
    // The user, the app and the client.
    bool loggedOn = true;
    uint64_t steamId = 0x0110000100001234ull;
    uint32_t appId = 480;
    std::string personaName = "Player One";
    std::map<uint64_t, std::string> knownUsers; // RequestUserInformation answers false for these
    bool overlayEnabled = true;
    std::string currentLanguage = "english", availableLanguages = "english,german";
    std::set<std::string> missingInterfaces; // accessor names that answer null
    SteamWarningHook_t warningHook = nullptr;

    // Statistics.
    std::map<std::string, int32_t> intStats;
    std::map<std::string, float> floatStats;
    std::map<std::string, bool> achievements; // only names here can be set
    bool answerStatsRequest = true;
    int32_t statsResult = 1;
    bool storeAccepts = true;
    bool resetCalled = false;

    // Leaderboards.
    std::vector<FakeSteamLeaderboard> leaderboards;
    std::map<SteamLeaderboardEntries_t, std::vector<FakeSteamLeaderboardEntry>> downloads;

    // Cloud files and screenshots.
    std::map<std::string, std::string> files;
    std::set<std::string> refusedWrites;
    int32_t quotaTotal = 1000000, quotaFree = 750000;
    bool screenshotsHooked = false;
    ScreenshotHandle nextScreenshot = 7;

    // Workshop.
    std::map<PublishedFileId_t, FakeSteamItem> items;
    std::vector<PublishedFileId_t> subscribed;
    std::map<PublishedFileId_t, SteamUGCDetails_t> details;
    std::vector<SteamUGCDetails_t> queryResults;
    std::set<uint32_t> unavailableResults; // GetQueryUGCResult refuses these indices
    PublishedFileId_t nextItem = 5000;
    UGCQueryHandle_t nextQuery = 900;
    int32_t updateStatus = 3;
    uint64_t updateProcessed = 40, updateTotal = 100;

    // Delivery and what happened.
    int ioFailures = 0;
    int runs = 0, shutdowns = 0;
    std::vector<std::string> calls;
    std::vector<std::pair<CCallbackBase*, int>> callbacks;
    std::map<SteamAPICall_t, CCallbackBase*> callResults;
    struct Pending {
        bool isResult;
        int id;
        SteamAPICall_t call;
        std::vector<uint8_t> record;
        bool ioFailure;
    };
    std::vector<Pending> pending;
    SteamAPICall_t nextCall = 100;

    void Note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        calls.push_back(text);
    }
    // Queues a callback record of its type's id.
    template <class R>
    void Post(const R& record) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        pending.push_back({false, R::k_iCallback, 0, std::vector<uint8_t>(bytes, bytes + sizeof record), false});
    }
    // Queues the answer to a new call and returns the call's handle.
    template <class R>
    SteamAPICall_t Answer(const R& record) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        const bool io = ioFailures > 0;
        if (io) --ioFailures;
        pending.push_back({true, R::k_iCallback, nextCall, std::vector<uint8_t>(bytes, bytes + sizeof record), io});
        return nextCall++;
    }
    FakeSteamLeaderboard* Board(const char* name) {
        for (FakeSteamLeaderboard& b : leaderboards)
            if (b.name == name) return &b;
        return nullptr;
    }
    FakeSteamLeaderboard* Board(SteamLeaderboard_t handle) {
        for (FakeSteamLeaderboard& b : leaderboards)
            if (b.handle == handle) return &b;
        return nullptr;
    }
    // Everything back to the start (registrations included).
    void Reset() { *this = FakeSteam(); }
};

extern "C" FakeSteam* fake_steam_state();
