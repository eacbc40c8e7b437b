// The user-statistics part of the Steam layer: statistics and achievements (requested from Steam at
// start; until they arrive every statistic and achievement operation answers 0 and the resets do
// nothing; accepted changes are stored by the frame's service), and leaderboards addressed by name.
//
// Leaderboards looked up are kept in a list with their handles once found. An upload or download for
// a leaderboard not found yet is queued and a lookup started; the queue is sent when the lookup
// succeeds and dropped when it fails (a waiting download then reports "status" -1). Uploads answer
// with a "leaderboard_upload" event, downloads with a "leaderboard_download" event whose "entries"
// text lists at most 100 entries:
//   {\n"entries": [\n{ "name":"ann" , "score":120 , "rank":1 },\n{ ..., "data":"<Base64>" }\n]}
// Persona names in it have '"' and '\' escaped with a backslash and control characters written as
// \u00XX, so the text stays one line per entry whatever the names hold.
//
// Leaderboard names are kept and compared over their first 127 bytes (longer names are cut there).
// Post ids count from 1, one per upload that gets past the logged-on test; download ids are request
// ids. Main thread only.
#pragma once

#include <cstdint>

void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
// The frame's store: when the statistics have arrived and are dirty, "StoreStats called\n" and a store;
// a refused store stays dirty and is tried again next frame.
void Steam_UserStats_StoreIfDirty();
void Steam_UserStats_ResetForTests();

// The built-ins' operations while Steam is on (results as reals unless said).
double SteamStats_Ready();
double SteamStats_SetAchievement(const char* name);
double SteamStats_ClearAchievement(const char* name);
double SteamStats_GetAchievement(const char* name);
double SteamStats_SetStatInt(const char* name, int32_t value);
double SteamStats_SetStatFloat(const char* name, double value);
double SteamStats_SetStatAvgRate(const char* name, double count, double sessionLength);
double SteamStats_GetStatInt(const char* name);
double SteamStats_GetStatFloat(const char* name);
void SteamStats_ResetAll(bool achievementsToo);

// 1 when the find-or-create was started or known, 0 when not logged on.
double Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
// The post id, or -1 when not logged on. bufferIndex < 0: no details.
double Steam_UploadScore(const char* name, int32_t score, int32_t bufferIndex, bool forceUpdate);
// kind 0 global range, 1 around the user, 2 friends. The request id, or -1 when not logged on.
double Steam_DownloadScores(const char* name, int32_t kind, int32_t rangeStart, int32_t rangeEnd);
