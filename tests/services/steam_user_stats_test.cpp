// Statistics, achievements and leaderboards over the stand-in Steam library: the statistics' arrival
// and the frame's store, post ids and queued uploads, downloads with their "entries" text (escaped
// names, Base64 details, at most 100 entries), lookups that fail, and score details from buffers.
#include <gtest/gtest.h>

#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "tests/services/steam_test_support.h"

namespace {

using builtincall::CallArgs;
using steamtest::Lines;

// The odd number stands for a result of another kind. No test expects it, so a wrong kind fails
// the comparison at the caller.
double RealOf(const builtincall::Owned& o) { return o.v.Kind() == VALUE_REAL ? o.v.real : -12345; }
double Call(const char* name, std::initializer_list<builtincall::Arg> args) { return RealOf(CallArgs(name, args)); }

class SteamUserStats : public steamtest::SteamOn {};

TEST_F(SteamUserStats, StatisticsWaitForSteamAndAreStoredByTheFrame) {
    // Turned off before Start, so the statistics do not arrive by themselves and the test posts
    // their arrival by hand.
    fake->answerStatsRequest = false;
    fake->intStats["kills"] = 0;
    fake->achievements["WIN"] = false;
    Start();
    EXPECT_EQ(Call("steam_stats_ready", {}), 0);
    EXPECT_EQ(Call("steam_set_achievement", {"WIN"}), 0);
    EXPECT_EQ(Call("steam_get_stat_int", {"kills"}), 0);
    EXPECT_EQ(Frame(), Lines{}); // nothing to store

    fake->Post(UserStatsReceived_t{481, 1, 0}); // another game's: ignored
    Frame();
    EXPECT_EQ(Call("steam_stats_ready", {}), 0);
    fake->Post(UserStatsReceived_t{480, 1, 0});
    EXPECT_EQ(Frame(), Lines{"Received stats and achievements from Steam\n"});
    EXPECT_EQ(Call("steam_stats_ready", {}), 1);

    EXPECT_EQ(Call("steam_set_achievement", {"WIN"}), 1);
    EXPECT_EQ(Call("steam_get_achievement", {"WIN"}), 1);
    // Once the statistics are there, a name that Steam does not know is still refused.
    EXPECT_EQ(Call("steam_set_achievement", {"UNKNOWN"}), 0);
    EXPECT_EQ(Call("steam_set_stat_int", {"kills", 7}), 1);
    EXPECT_EQ(Call("steam_get_stat_int", {"kills"}), 7);
    // Five frames follow one change: two refused stores, one accepted, then the callback with the
    // success line, then silence. The mark for unsaved changes must be cleared by an accepted
    // store and not by the attempt, or the second frame would print nothing.
    fake->storeAccepts = false; // a refused store stays dirty and is tried again
    EXPECT_EQ(Frame(), Lines{"StoreStats called\n"});
    EXPECT_EQ(Frame(), Lines{"StoreStats called\n"});
    fake->storeAccepts = true;
    EXPECT_EQ(Frame(), Lines{"StoreStats called\n"});
    EXPECT_EQ(Frame(), Lines{"StoreStats - success\n"}); // the store's own answer; clean now
    EXPECT_EQ(Frame(), Lines{});
}

TEST_F(SteamUserStats, StatisticRowsCallTheirMethods) {
    fake->intStats["kills"] = 3;
    fake->floatStats["speed"] = 1.5f;
    fake->achievements["WIN"] = true;
    Start();
    Frame();
    fake->calls.clear();
    struct Row {
        const char* name;
        std::initializer_list<builtincall::Arg> args;
        double result;
        const char* call; // "" for none
    };
    // The arrays behind the argument lists live as long as this array does. A Row copied out of
    // this function would be left with a dangling list.
    const Row rows[] = {
        {"steam_get_stat_int", {"kills"}, 3, ""},
        {"steam_get_stat_float", {"speed"}, 1.5, ""},
        {"steam_get_stat_avg_rate", {"speed"}, 1.5, ""},
        {"steam_get_stat_float", {"missing"}, 0, ""},
        {"steam_get_achievement", {"WIN"}, 1, ""},
        {"steam_set_stat_float", {"speed", 2.25}, 1, "SetStat(speed, float 2.25)"},
        {"steam_set_stat_avg_rate", {"speed", 6, 2}, 1, "UpdateAvgRateStat(speed, 6, 2)"},
        {"steam_clear_achievement", {"WIN"}, 1, "ClearAchievement(WIN)"},
        {"steam_get_achievement", {"WIN"}, 0, ""},
    };
    for (const Row& row : rows) {
        fake->calls.clear();
        EXPECT_EQ(Call(row.name, row.args), row.result) << row.name;
        // Reading a value leaves no recorded call, so rows with an empty text expect an empty
        // record.
        EXPECT_EQ(fake->calls, *row.call ? Lines{row.call} : Lines{}) << row.name;
    }
    // This builtin returns undefined, so its kind is checked directly; the helper would turn it
    // into -12345.
    EXPECT_EQ(CallArgs("steam_reset_all_stats_achievements", {}).v.Kind(), VALUE_UNDEFINED);
    // The 1 asks Steam to reset the achievements along with the statistics.
    EXPECT_EQ(fake->calls.back(), "ResetAllStats(1)");
    EXPECT_EQ(Frame().front(), "StoreStats called\n");
}

TEST_F(SteamUserStats, UploadsTakePostIdsAndAnswerOnceTheLeaderboardIsFound) {
    // A board is its id, its name and its entries; this one starts without entries.
    fake->leaderboards.push_back({701, "best", {}});
    Start();
    Frame();
    EXPECT_EQ(Call("steam_upload_score", {"best", 120}), 1); // unknown yet: queued behind a lookup
    fake->loggedOn = false;
    // An upload while logged off is refused with -1 and uses up no post id: the next accepted one
    // gets 2.
    EXPECT_EQ(Call("steam_upload_score", {"best", 5}), -1);
    fake->loggedOn = true;
    // The post id is handed out before the lookup is answered, so a name that turns out not to
    // exist has taken one as well.
    EXPECT_EQ(Call("steam_upload_score", {"nowhere", 5}), 2);
    // This frame answers both lookups. The found one sends its queued score at once, but the
    // answer to that upload takes another frame.
    const Lines lines = Frame();
    EXPECT_EQ(lines, (Lines{"found leaderboard: best\n", "Sending queued LB post: best, 120 \n",
                            "Failed to find leaderboard \"nowhere\"\n"}));
    EXPECT_EQ(Frame(), Lines{"uploaded score 120 to lb best - score was updated\n"});
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 1u); // nothing for the leaderboard Steam does not have
    // "post_id" is the number the upload call returned, which lets a script match the event to its
    // call.
    EXPECT_EQ(events[0], (std::map<std::string, std::string>{{"event_type", "leaderboard_upload"},
                                                             {"lb_name", "best"},
                                                             {"success", "1"},
                                                             {"updated", "1"},
                                                             {"post_id", "1"},
                                                             {"score", "120"}}));
    (void)events;
}

TEST_F(SteamUserStats, AForcedUploadToAKnownLeaderboardGoesOutAtOnce) {
    // The user already stands on the board with 100, so there is an earlier score for the forced
    // upload to replace.
    fake->leaderboards.push_back({701, "best", {{fake->steamId, 1, 100, {}}}});
    Start();
    // Creating the board and running a frame makes its handle known. The upload below can then go
    // straight to Steam, with no lookup and no queue.
    Call("steam_create_leaderboard", {"best", 2, 1});
    Frame();
    fake->calls.clear();
    EXPECT_EQ(Call("steam_upload_score_ext", {"best", 90, 1}), 1);
    // The force argument 1 becomes Steam's method 2, forced update, so 90 replaces the 100. The
    // empty brackets mean that no score details were sent.
    EXPECT_EQ(fake->calls, Lines{"UploadLeaderboardScore(701, 2, 90, [])"});
    // Set between the two uploads: the first is already under way and succeeds, the second takes
    // the failure.
    fake->ioFailures = 1;
    EXPECT_EQ(Call("steam_upload_score", {"best", 95}), 2);
    EXPECT_EQ(Frame(), (Lines{"uploaded score 90 to lb best - score was updated\n", "IO Error uploading score 95 to \"best\"\n"}));
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["updated"], "1");
    EXPECT_EQ(events[1]["success"], "0");
    // A failed upload still gets its event, with the post id its call returned.
    EXPECT_EQ(events[1]["post_id"], "2");
}

TEST_F(SteamUserStats, ScoreDetailsComeFromTheBufferUpToItsPosition) {
    fake->leaderboards.push_back({701, "best", {}});
    Start();
    Call("steam_create_leaderboard", {"best", 2, 1});
    Frame();
    struct Row {
        int32_t position;
        const char* words;
        bool truncated;
    };
    // Bytes 1 2 3 4 form the little-endian word 0x04030201 = 67305985, and the fifth byte, filled
    // up with zeros, gives 5. At position 0 nothing is sent. At 300 the data is cut to 256 bytes,
    // which is 64 words, the most details Steam takes with a score.
    const Row rows[] = {{5, "67305985 5", false}, {0, "", false}, {300, nullptr, true}};
    for (const Row& row : rows) {
        const int32_t buffer = Buffer_Create(400, 1, 1);
        IBuffer* b = Buffer_Get(buffer);
        for (int32_t i = 0; i < 400; ++i) b->data[i] = static_cast<uint8_t>(i + 1);
        // The position, not the size of 400, says how many bytes count as data.
        b->position = row.position;
        fake->calls.clear();
        CapturingConsole console;
        Call("steam_upload_score_buffer", {"best", 10, buffer});
        ASSERT_EQ(fake->calls.size(), 1u);
        const std::string& call = fake->calls[0];
        const std::string words = call.substr(call.find('[') + 1, call.find(']') - call.find('[') - 1);
        if (row.words) EXPECT_EQ(words, row.words) << row.position;
        else EXPECT_EQ(std::count(words.begin(), words.end(), ' ') + 1, 64) << row.position;
        EXPECT_EQ(console.pieces.size(), row.truncated ? 1u : 0u);
        if (row.truncated) {
            EXPECT_EQ(console.pieces[0],
                      "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n");
        }
        Buffer_Free(buffer);
    }
    CapturingConsole console;
    // No buffer has index 77. The check covers the message.
    Call("steam_upload_score_buffer", {"best", 10, 77});
    EXPECT_EQ(console.pieces, Lines{"buffer index 77 does not exist - no data will be uploaded\n"});
}

// The events taken, by their "id".
std::map<std::string, std::map<std::string, std::string>> ById(const std::vector<std::map<std::string, std::string>>& events) {
    std::map<std::string, std::map<std::string, std::string>> byId;
    // An event without an "id" makes at throw and so fails the test; of two events with the same
    // id the later one stays.
    for (const auto& e : events) byId[e.at("id")] = e;
    return byId;
}

TEST_F(SteamUserStats, DownloadsListTheirEntriesAsText) {
    fake->knownUsers = {{11, "ann"}, {12, "bo\"b"}, {13, "c\\d\ne"}};
    // An entry is user, rank, score and details. The second has one detail word, 1, stored as the
    // bytes 01 00 00 00, which is "AQAAAA==" in Base64. The others have none, and their text
    // leaves "data" out.
    fake->leaderboards.push_back({701, "best", {{11, 1, 120, {}}, {12, 2, 90, {1}}, {13, 3, 80, {}}}});
    Start();
    Frame();
    // Peeking takes no id, so the three downloads below get this number and the two after it.
    const int32_t first = AsyncRequest_PeekId();
    const auto id = [&](int32_t n) { return std::to_string(first + n); };
    EXPECT_EQ(Call("steam_download_scores", {"best", 1, 2}), first);
    // The board has three entries, so ranks 5 to 9 match nothing. The answer is an empty list, not
    // an error.
    EXPECT_EQ(Call("steam_download_scores", {"best", 5, 9}), first + 1);
    // In the lines of the next frame the number after the id is Steam's kind of request: 0 for the
    // whole board, 1 for around the user. The two numbers after it are the range as the script
    // gave it.
    EXPECT_EQ(Call("steam_download_scores_around_user", {"best", 3, 3}), first + 2);
    // Queued behind the lookup, newest first.
    EXPECT_EQ(Frame(), (Lines{"found leaderboard: best\n", "Sending queued LB get: best, " + id(2) + ", 1, 3, 3 \n",
                             "Sending queued LB get: best, " + id(1) + ", 0, 5, 9 \n",
                             "Sending queued LB get: best, " + id(0) + ", 0, 1, 2 \n"}));
    // The answers come in the order of sending, so the counts run backwards against the calls: 1
    // entry around the user, 0 for ranks 5 to 9, 2 for ranks 1 to 2.
    EXPECT_EQ(Frame(), (Lines{"got scores for lb:best 1 entries\n", "got scores for lb:best 0 entries\n",
                             "got scores for lb:best 2 entries\n"}));
    Frame();
    auto events = ById(TakeEvents());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[id(0)], (std::map<std::string, std::string>{
                                 {"event_type", "leaderboard_download"},
                                 {"id", id(0)},
                                 {"status", "0"},
                                 {"lb_name", "best"},
                                 {"num_entries", "2"},
                                 {"entries", "{\n\"entries\": [\n"
                                             "{ \"name\":\"ann\" , \"score\":120 , \"rank\":1 },\n"
                                             "{ \"name\":\"bo\\\"b\" , \"score\":90 , \"rank\":2, \"data\":\"AQAAAA==\" }\n"
                                             "]}"}}));
    EXPECT_EQ(events[id(1)]["entries"], "{\n\"entries\": [\n]}");
    EXPECT_EQ(events[id(1)]["num_entries"], "0");
    // A quote, a backslash and a line break in a name are escaped; the entry stays on one line.
    EXPECT_EQ(events[id(2)]["entries"], "{\n\"entries\": [\n{ \"name\":\"c\\\\d\\u000ae\" , \"score\":80 , \"rank\":3 }\n]}");
}

TEST_F(SteamUserStats, ADownloadKeepsAtMostAHundredEntries) {
    FakeSteamLeaderboard board{701, "big", {}};
    // One detail word per entry gives each a "data" field, which puts a comma after its rank. The
    // searches below rely on that comma.
    for (int32_t i = 1; i <= 150; ++i) board.entries.push_back({static_cast<uint64_t>(i), i, 1000 - i, {i}});
    fake->leaderboards.push_back(board);
    Start();
    Frame();
    Call("steam_download_scores", {"big", 1, 150});
    Frame();
    EXPECT_EQ(Frame(), Lines{"got scores for lb:big 100 entries\n"});
    Frame();
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["num_entries"], "100");
    const std::string& text = events[0]["entries"];
    // The opening brace and the opening bracket each end a line, and so does each of the 100
    // entries: 2 + 100 = 102.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 102);
    EXPECT_NE(text.find("\"rank\":100,"), std::string::npos);
    EXPECT_EQ(text.find("\"rank\":101,"), std::string::npos);
}

TEST_F(SteamUserStats, QueuedDownloadsFollowTheLookup) {
    fake->leaderboards.push_back({701, "friends", {{11, 1, 5, {}}}});
    Start();
    Frame();
    const int32_t first = AsyncRequest_PeekId();
    // A friends download has no range. It is sent as kind 2 with 0 and 0.
    EXPECT_EQ(Call("steam_download_friends_scores", {"friends"}), first);
    EXPECT_EQ(Call("steam_download_scores", {"missing", 1, 10}), first + 1);
    fake->loggedOn = false;
    EXPECT_EQ(Call("steam_download_scores", {"friends", 1, 10}), -1);
    // Two ids were taken, by the two accepted downloads, so the next is first + 2.
    EXPECT_EQ(AsyncRequest_PeekId(), first + 2); // the refused download took no id
    fake->loggedOn = true;
    EXPECT_EQ(Frame(), (Lines{"found leaderboard: friends\n",
                             "Sending queued LB get: friends, " + std::to_string(first) + ", 2, 0, 0 \n",
                             "Failed to find leaderboard \"missing\"\n"}));
    auto events = TakeEvents(); // the failed lookup's download is finished at once
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (std::map<std::string, std::string>{{"event_type", "leaderboard_download"},
                                                             {"id", std::to_string(first + 1)},
                                                             {"status", "-1"},
                                                             {"lb_name", "0"},
                                                             {"num_entries", "0"},
                                                             {"entries", "0"}}));
    // The download for the board that was found went out in the frame before and is answered in
    // this one.
    Frame();
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["num_entries"], "1");
}

TEST_F(SteamUserStats, LookupsRetryAfterIOFailuresAndNamesAreBounded) {
    const std::string longName(200, 'x');
    // The board carries the first 127 characters, the longest name that fits Steam's 128 bytes
    // with the closing zero. If the engine cut the name anywhere else, the lookup would not find
    // it.
    fake->leaderboards.push_back({701, longName.substr(0, 127), {}});
    Start();
    Frame();
    // The upload call makes the lookup itself, so the failure must be set before it.
    fake->ioFailures = 1;
    EXPECT_EQ(Call("steam_upload_score", {longName.c_str(), 3}), 1);
    EXPECT_EQ(fake->calls.back(), "FindLeaderboard(" + longName.substr(0, 127) + ")");
    // The failed lookup is repeated without the script asking again, and the score stays queued.
    EXPECT_EQ(Frame(), Lines{"IO Error finding leaderboard \"" + longName.substr(0, 127) + "\" - retrying\n"});
    const Lines lines = Frame();
    // The second line is the queued score going out, which shows that the upload outlived the
    // failed lookup.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "found leaderboard: " + longName.substr(0, 127) + "\n");
}

} // namespace
