// Workshop items over the stand-in Steam library: subscribed items' folders joining the read list at
// start and on installation, item creation and updates, queries with their results map, item details,
// subscriptions, and downloads that stay inside the save area.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/library/ds_engine.h"
#include "engine/storage/save_area.h"
#include "tests/services/steam_test_support.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using steamtest::Lines;
namespace fs = std::filesystem;

// The kind check is non-fatal, so a builtin that answers with another kind is reported by name and
// the test goes on with whatever the real member then holds. Handles need Call64, because an int64
// result fails this check.
double Call(const char* name, std::initializer_list<Arg> args) {
    const auto r = CallArgs(name, args);
    EXPECT_EQ(r.v.Kind(), VALUE_REAL) << name;
    return r.v.real;
}
int64_t Call64(const char* name, std::initializer_list<Arg> args) {
    const auto r = CallArgs(name, args);
    EXPECT_EQ(r.v.Kind(), VALUE_INT64) << name;
    return r.v.i64;
}
// Item ids and handles go in as 64-bit integers: a real has 53 bits of precision and could round a
// large one.
Arg Wide(int64_t value) { return Arg(valuetext::Int64(value)); }

// The braces zero the whole structure first, so a field not set below reads as 0 or as empty text.
// The queries and the single item's details are both fed from here.
SteamUGCDetails_t Details(PublishedFileId_t id, const char* title) {
    SteamUGCDetails_t d{};
    d.m_nPublishedFileId = id;
    d.m_eResult = 1;
    d.m_nConsumerAppID = 480;
    std::snprintf(d.m_rgchTitle, sizeof d.m_rgchTitle, "%s", title);
    std::snprintf(d.m_rgchTags, sizeof d.m_rgchTags, "maps,hard");
    // The low 32 bits are the account number, 0xFFFFFFFE. Read as a signed 32-bit value that is
    // -2, which the query test expects as "account_id_owner".
    d.m_ulSteamIDOwner = 0x01100001FFFFFFFEull;
    d.m_flScore = 0.5f;
    return d;
}

class SteamUgc : public steamtest::SteamOn {
protected:
    // Makes the item's folder with one file in it that is not empty. The temporary stream closes
    // at the end of its statement, so the text is on disk before the path is returned.
    std::string Folder(const char* name) {
        const fs::path folder = dir / "workshop" / name;
        fs::create_directories(folder);
        std::ofstream(folder / "item.txt") << name;
        return folder.string();
    }
    // The loader's answer is judged by its output string: text left in it counts as readable, an
    // empty string as refused.
    bool Readable(const std::string& path) {
        std::string out;
        LoadSave_BundlePath(out, path.c_str());
        return !out.empty();
    }
};

TEST_F(SteamUgc, SubscribedItemsJoinTheReadListWithASeparator) {
    const std::string first = Folder("12"), second = Folder("34"), legacy = Folder("56");
    // Subscriptions, item states and folders must be in place before Start, because the lines it
    // returns already report the scan of the subscribed items.
    fake->subscribed = {12, 34, 56};
    fake->items[12] = {4, first};
    fake->items[34] = {4, second};
    // 4 is Steam's installed bit and 2 its legacy bit. A legacy item's path names a file instead
    // of a folder, so the engine has to drop "/item.txt": the expected line, and the read below,
    // use the folder that holds it.
    fake->items[56] = {4 | 2, legacy + "/item.txt"};
    fs::create_directories(dir / "workshop" / "123");
    const Lines lines = Start();
    Frame();
    const Lines expected{"Found 3 subscribed items\n", "Adding Workshop Item to whitelist: " + first + "\n",
                         "Adding Workshop Item to whitelist: " + second + "\n",
                         "Adding Workshop Item to whitelist: " + legacy + "\n"};
    // The block is found by its first line, so whatever Start prints before or after it does not
    // matter. The assertion below has to be fatal, since the iterator is dereferenced as a range
    // right after it.
    auto at = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(Lines(at, at + 4), expected);
    EXPECT_TRUE(Readable(first + "/item.txt"));
    EXPECT_TRUE(Readable(legacy + "/item.txt"));
    EXPECT_FALSE(Readable((dir / "workshop" / "123" / "x").string())); // "12" is no prefix of "123"

    // Asking again adds nothing; without a map the folder is still whitelisted.
    CapturingConsole console;
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {Wide(12), -1}), 1);
    EXPECT_TRUE(console.pieces.empty());
    const std::string later = Folder("78");
    // Item 78 is not in the subscribed list, so it can join the read list through the installation
    // callback alone. Its folder and state must be known before the frame that handles the
    // callback.
    fake->items[78] = {4, later};
    fake->Post(ItemInstalled_t{480, 78});
    fake->Post(ItemInstalled_t{999, 79}); // another app's
    // The console line writes the id in hexadecimal (78 is 4e), while the event below carries it
    // in decimal. The callback for app 999 adds neither a line nor an event.
    EXPECT_EQ(Frame(), (Lines{"SteamUGC - an item was installed (4e)\n", "Adding Workshop Item to whitelist: " + later + "\n"}));
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (std::map<std::string, std::string>{{"event_type", "ugc_item_installed"}, {"published_file_id", "78"}}));
}

TEST_F(SteamUgc, InstallAndUpdateInfoFillTheirMaps) {
    // The state is 4 + 8 + 32 = 44: installed, needs an update, download pending. The numbers
    // after the folder are the size on disk, then 10 bytes downloaded of 20.
    fake->items[12] = {4 | 8 | 32, "/items/12", 2048, 10, 20};
    Start();
    const int32_t map = DsMap_CreateIndex();
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {Wide(12), map}), 1);
    events.reset(); // the performer scope is not needed for the map's JSON
    json_object* node = Json_EncodeDsMapNode(map);
    const std::string text = json_object_to_json_string_ext(node, JSON_C_TO_STRING_PLAIN);
    // The text belongs to the node, so it is copied into a std::string before the node is
    // released.
    json_object_put(node);
    EXPECT_NE(text.find("\"size_on_disk\":2048"), std::string::npos) << text;
    // json-c escapes forward slashes by default, so the folder has to be searched for as
    // \/items\/12.
    EXPECT_NE(text.find("\"folder\":\"\\/items\\/12\""), std::string::npos) << text;
    // The map still holds the install info from the call before. That "folder" is missing from the
    // text afterwards shows that the builtin empties the map before filling it.
    EXPECT_EQ(Call("steam_ugc_get_item_update_info", {Wide(12), map}), 1);
    node = Json_EncodeDsMapNode(map);
    const std::string update = json_object_to_json_string_ext(node, JSON_C_TO_STRING_PLAIN);
    json_object_put(node);
    // The flags follow from the state bits: 8, 32 and 4 are set and give 1, while 2 (legacy) and
    // 16 (downloading) are clear and give 0.
    for (const char* key : {"\"needs_update\":1", "\"is_downloading\":0", "\"bytes_downloaded\":10", "\"bytes_total\":20",
                            "\"is_legacy\":0", "\"is_download_pending\":1", "\"is_installed\":1"})
        EXPECT_NE(update.find(key), std::string::npos) << key << " in " << update;
    EXPECT_EQ(update.find("folder"), std::string::npos);
    EXPECT_EQ(Call("steam_ugc_get_item_update_info", {Wide(99), -1}), 0);
    const int32_t list = DsList_CreateIndex();
    // The subscriptions change after Start, so the counts below show that the builtins ask Steam
    // again instead of keeping what the scan at start found.
    fake->subscribed = {12, 34};
    EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {list}), 2);
    // Without a list to fill the answer is 0, although two items are subscribed, as the next call
    // shows.
    EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {-1}), 0);
    EXPECT_EQ(Call("steam_ugc_num_subscribed_items", {}), 2);
    DsMap_DestroyByIndex(map);
}

TEST_F(SteamUgc, CreateUpdateAndSubmitAnItem) {
    Start();
    Frame();
    // The returned number is the request's id. The answer arrives with a later frame, and its
    // event carries the same number as "id".
    const double create = Call("steam_ugc_create_item", {480, 0});
    const int64_t update = Call64("steam_ugc_start_item_update", {480, Wide(5000)});
    // Creating the item and starting the update are dropped from the record, so the comparison
    // below begins with the title.
    fake->calls.clear();
    EXPECT_EQ(Call("steam_ugc_set_item_title", {Wide(update), "My map"}), 1);
    EXPECT_EQ(Call("steam_ugc_set_item_visibility", {Wide(update), 2}), 1);
    auto tags = valuetext::Array();
    valuetext::SetItem(tags, 0, valuetext::Str("maps"));
    // The number among the strings is passed over: Steam gets "maps|hard" and the call still
    // succeeds.
    valuetext::SetItem(tags, 1, valuetext::Real(3));
    valuetext::SetItem(tags, 2, valuetext::Str("hard"));
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {Wide(update), Arg(tags)}), 1);
    auto numbers = valuetext::Array();
    valuetext::SetItem(numbers, 0, valuetext::Real(1));
    valuetext::SetItem(numbers, 1, valuetext::Real(2));
    // With no string in the array there is nothing to send. The answer is 0, and the recorded
    // calls below hold a single SetItemTags.
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {Wide(update), Arg(numbers)}), 0);
    // Content and preview names are looked up in the program's folder, and Steam is handed the
    // full path. A name that is not found is refused before Steam is asked, so the two failing
    // calls leave an error line but no recorded call.
    fs::create_directories(dir / "program" / "content");
    std::ofstream(dir / "program" / "preview.png") << "png";
    CapturingConsole console;
    EXPECT_EQ(Call("steam_ugc_set_item_content", {Wide(update), "content"}), 1);
    EXPECT_EQ(Call("steam_ugc_set_item_content", {Wide(update), "nowhere"}), 0);
    EXPECT_EQ(Call("steam_ugc_set_item_preview", {Wide(update), "preview.png"}), 1);
    EXPECT_EQ(Call("steam_ugc_set_item_preview", {Wide(update), "nothing.png"}), 0);
    const std::string content = (dir / "program" / "content").string();
    const std::string preview = (dir / "program" / "preview.png").string();
    EXPECT_EQ(console.pieces, (Lines{"Found content directory: " + content + "\n", "SetItemContent result=1\n",
                                     "ERROR:failed to find content directory nowhere\n",
                                     "found preview file: " + preview + "\n", "SetItemPreview result=1\n",
                                     "ERROR:failed to find preview file nothing.png\n"}));
    const std::string h = std::to_string(static_cast<uint64_t>(update));
    EXPECT_EQ(fake->calls, (Lines{"SetItemTitle(" + h + ", My map)", "SetItemVisibility(" + h + ", 2)",
                                  "SetItemTags(" + h + ", maps|hard)", "SetItemContent(" + h + ", " + content + ")",
                                  "SetItemPreview(" + h + ", " + preview + ")"}));
    // Submitting comes after the comparison of the calls, so it does not have to be listed there.
    // Its answer waits for the frame below.
    const double submit = Call("steam_ugc_submit_item_update", {Wide(update), "first"});

    const int32_t map = DsMap_CreateIndex();
    // Status 3 has a name in Steam's enumeration and 7 lies beyond its last value, which must give
    // "unknown" instead of failing. The map is used for both rounds, so the second text has to
    // replace the first.
    for (const auto& [status, name] : std::vector<std::pair<int32_t, const char*>>{{3, "UploadingContent"}, {7, "unknown"}}) {
        fake->updateStatus = status;
        EXPECT_EQ(Call("steam_ugc_get_item_update_progress", {Wide(update), map}), 1);
        json_object* node = Json_EncodeDsMapNode(map);
        const std::string text = json_object_to_json_string_ext(node, JSON_C_TO_STRING_PLAIN);
        json_object_put(node);
        EXPECT_NE(text.find(std::string("\"status_string\":\"") + name + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"bytes_processed\":40"), std::string::npos) << text;
    }
    DsMap_DestroyByIndex(map);

    // One frame delivers both answers, in the order the requests were made. The maps are compared
    // whole, so a missing or an extra key fails.
    Frame();
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (std::map<std::string, std::string>{{"id", std::to_string(static_cast<int>(create))},
                                                             {"event_type", "ugc_create_item"},
                                                             {"result", "1"},
                                                             {"legal_agreement_required", "1"},
                                                             {"published_file_id", "5000"}}));
    EXPECT_EQ(events[1], (std::map<std::string, std::string>{{"id", std::to_string(static_cast<int>(submit))},
                                                             {"event_type", "ugc_update_item"},
                                                             {"result", "1"},
                                                             {"legal_agreement_required", "0"}}));
}

TEST_F(SteamUgc, QueriesAnswerWithTheirResultsMap) {
    fake->queryResults = {Details(1, "first"), Details(2, "second"), Details(3, "third")};
    // Result index 1, "second", cannot be fetched. "num_results" still says 3, as Steam counted,
    // while the list holds two entries.
    fake->unavailableResults = {1};
    Start();
    Frame();
    fake->calls.clear();
    const int64_t query = Call64("steam_ugc_create_query_all", {0, 1, 2});
    // The account number is not an argument: the engine puts the user's own, 4660, in front.
    const int64_t user = Call64("steam_ugc_create_query_user", {1, 2, 3, 4});
    // The extended form takes both app ids from the script, here 7 and 8, in place of 0 and 480.
    const int64_t ex = Call64("steam_ugc_create_query_all_ex", {0, 1, 2, 7, 8});
    EXPECT_EQ(Call("steam_ugc_query_add_required_tag", {Wide(query), "maps"}), 1);
    // The 5 reaches Steam as 1, since the setting is a truth value.
    EXPECT_EQ(Call("steam_ugc_query_set_match_any_tag", {Wide(query), 5}), 1);
    EXPECT_EQ(Call("steam_ugc_query_set_allow_cached_response", {Wide(query), 30}), 1);
    EXPECT_EQ(fake->calls, (Lines{"CreateQueryAllUGCRequest(0, 1, 0, 480, 2)",
                                  "CreateQueryUserUGCRequest(4660, 1, 2, 3, 0, 480, 4)",
                                  "CreateQueryAllUGCRequest(0, 1, 7, 8, 2)", "AddRequiredTag(900, maps)",
                                  "SetMatchAnyTag(900, 1)", "SetAllowCachedResponse(900, 30)"}));
    EXPECT_EQ(user, 901);
    EXPECT_EQ(ex, 902);
    const double id = Call("steam_ugc_send_query", {Wide(query)});
    // The first query is answered in this frame, before the results are cleared for the second, so
    // the two answers differ.
    Frame();
    fake->queryResults.clear();
    const double none = Call("steam_ugc_send_query", {Wide(user)});
    Frame();
    // The script releases nothing itself. The engine gives the handle back, and exactly once.
    EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), "ReleaseQueryUGCRequest(900)"), 1);
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    // The brackets on this map add an empty string for a missing key instead of throwing, so an
    // absent key shows up as a failed comparison.
    auto& answer = events[0];
    EXPECT_EQ(answer["id"], std::to_string(static_cast<int>(id)));
    EXPECT_EQ(answer["event_type"], "ugc_query");
    EXPECT_EQ(answer["result"], "1");
    EXPECT_EQ(answer["num_results"], "3");
    EXPECT_EQ(answer["total_matching"], "13");
    EXPECT_EQ(answer["ugc_query_handle"], "900");
    EXPECT_EQ(answer["cached_data"], "0");
    const std::string& results = answer["results_list"];
    json_object* list = json_tokener_parse(results.c_str());
    ASSERT_TRUE(list && json_object_is_type(list, json_type_array)) << results;
    ASSERT_EQ(json_object_array_length(list), 2u); // the index Steam cannot give is skipped
    // Entry 1 of the list is Steam's result 2, because the unavailable one left no gap.
    json_object* item = json_object_array_get_idx(list, 1);
    json_object* field = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(item, "title", &field));
    EXPECT_STREQ(json_object_get_string(field), "third");
    ASSERT_TRUE(json_object_object_get_ex(item, "account_id_owner", &field));
    EXPECT_EQ(json_object_get_int(field), -2);
    ASSERT_TRUE(json_object_object_get_ex(item, "tags", &field));
    EXPECT_STREQ(json_object_get_string(field), "maps,hard");
    EXPECT_EQ(json_object_object_length(item), 27);
    // The entries and fields read above are borrowed from the list, so this one release frees them
    // too.
    json_object_put(list);
    EXPECT_EQ(events[1]["id"], std::to_string(static_cast<int>(none)));
    // An answer without results leaves the key out instead of giving an empty list.
    EXPECT_EQ(events[1].count("results_list"), 0u);
}

TEST_F(SteamUgc, DetailsAndSubscriptions) {
    fake->details[42] = Details(42, "answer");
    Start();
    Frame();
    Call("steam_ugc_request_item_details", {Wide(42), 60});
    Call("steam_ugc_request_item_details", {Wide(43), 60});
    Call("steam_ugc_subscribe_item", {Wide(42)});
    // The failure is set after three requests are already under way and hits the next one made.
    // The unsubscription fails while the others are answered normally, so moving this line changes
    // which event fails.
    fake->ioFailures = 1;
    Call("steam_ugc_unsubscribe_item", {Wide(42)});
    Frame();
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["title"], "answer");
    EXPECT_EQ(events[0]["cached_data"], "1");
    // An item has 27 fields here, as many as an entry of a query's list; the other 3 belong to the
    // event.
    EXPECT_EQ(events[0].size(), 3u + 27u);
    EXPECT_EQ(events[1].size(), 4u); // "result" 9: no details
    EXPECT_EQ(events[1]["result"], "9");
    EXPECT_EQ(events[2]["event_type"], "ugc_subscribe_item");
    EXPECT_EQ(events[2]["published_file_id"], "42");
    EXPECT_EQ(events[3]["result"], "0"); // the I/O failure
    // A failed call brings no usable answer, so the item's id must have been kept from the
    // request.
    EXPECT_EQ(events[3]["published_file_id"], "42");

    fake->Post(RemoteStoragePublishedFileSubscribed_t{9, 480});
    fake->Post(RemoteStoragePublishedFileUnsubscribed_t{9, 480});
    EXPECT_EQ(Frame(), (Lines{"Steam UGC - an item was subscribed (9)\n", "Steam UGC - an item was unsubscribed (9)\n"}));
    events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["event_type"], "ugc_item_unsubscribed");
}

TEST_F(SteamUgc, DownloadsStayInsideTheSaveArea) {
    Start();
    Frame();
    const double id = Call("steam_ugc_download", {Wide(555), "mods/level.bin"});
    // The save area's path ends in a separator, so the name is simply appended.
    const std::string target = SaveArea() + "mods/level.bin";
    EXPECT_EQ(fake->calls.back(), "UGCDownloadToLocation(555, " + target + ", 0)");
    Call("steam_ugc_download", {Wide(556), "/tmp/inside.bin"}); // a name, however it begins, follows the save area
    EXPECT_EQ(fake->calls.back(), "UGCDownloadToLocation(556, " + SaveArea() + "tmp/inside.bin, 0)");
    // In "a/../../escape.bin" the first ".." cancels "a" and the second climbs out, so looking at
    // the beginning of the name is not enough. The empty name and "mods/" name no file and are
    // refused with the same message.
    for (const char* outside : {"../escape.bin", "a/../../escape.bin", "", "mods/"}) {
        CapturingConsole console;
        EXPECT_EQ(Call("steam_ugc_download", {Wide(555), outside}), -1) << outside;
        EXPECT_EQ(console.pieces, Lines{std::string("steam_ugc_download: destination ") + outside + " is outside the save area\n"});
    }
    Frame();
    auto events = TakeEvents();
    // The two events belong to the accepted downloads; the four refused ones leave none.
    // "dest_filename" is the name the script gave, not the full path.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (std::map<std::string, std::string>{{"id", std::to_string(static_cast<int>(id))},
                                                             {"event_type", "ugc_download"},
                                                             {"result", "1"},
                                                             {"original_filename", "original.bin"},
                                                             {"dest_filename", "mods/level.bin"},
                                                             {"ugc_handle", "555"}}));
}

} // namespace
