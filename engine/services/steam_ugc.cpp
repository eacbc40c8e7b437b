/*
 * Connects script calls about Steam Workshop items to ISteamUGC and sends Steam's answers back as
 * events. An asynchronous call goes through StartRequest, which pairs a new request id with a
 * heap-allocated handler; when Steam answers, the handler posts a map with that id and deletes
 * itself. Item updates and queries are built in steps on a 64-bit handle that the script keeps
 * between calls. A listener object, alive from Steam_UGC_Init to Steam_UGC_Shutdown, reports
 * subscriptions and installs. Folders of installed items join the read list at start, on install
 * and when their install info is asked for.
 */
#include "engine/services/steam_ugc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/platform/file_system.h"
#include "engine/services/steam_callbacks.h"
#include "engine/services/steam_layer.h"
#include "engine/services/steam_remote_storage.h"
#include "engine/storage/rooted_names.h"
#include "engine/storage/save_area.h"

namespace {

// Limits the name echoed in the download event to 1023 characters; the path handed to Steam is not
// cut by it.
constexpr size_t kDestinationNameSize = 1024; // terminator included

// Fetched from the context at each use and null when Steam offers no such interface, so callers
// test it first.
ISteamUGC* Ugc() { return Steam_Context().ugc; }

// The low 32 bits of an id, as the log lines show them.
long Low32(uint64_t id) { return static_cast<long>(static_cast<uint32_t>(id)); }

// Listens for Workshop changes that no request of ours asked for. The CCallback members register
// in the constructor and unregister when destroyed, so the object's lifetime is the time it
// listens.
class CUGCCallbacks {
public:
    CUGCCallbacks()
        : m_subscribed(this, &CUGCCallbacks::OnItemSubscribed),
          m_unsubscribed(this, &CUGCCallbacks::OnItemUnsubscribed),
          m_installed(this, &CUGCCallbacks::OnItemInstalled) {}
    void OnItemSubscribed(RemoteStoragePublishedFileSubscribed_t* record) {
        // A record can concern another app; it is dropped before anything is logged or posted.
        if (record->m_nAppID != Steam_AppId()) return;
        DebugConsole->Output("Steam UGC - an item was subscribed (%ld)\n", Low32(record->m_nPublishedFileId));
        PostItemEvent("ugc_item_subscribed", record->m_nPublishedFileId);
    }
    void OnItemUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* record) {
        if (record->m_nAppID != Steam_AppId()) return;
        DebugConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n", Low32(record->m_nPublishedFileId));
        PostItemEvent("ugc_item_unsubscribed", record->m_nPublishedFileId);
    }
    void OnItemInstalled(ItemInstalled_t* record) {
        if (record->m_unAppID != Steam_AppId()) return;
        DebugConsole->Output("SteamUGC - an item was installed (%x)\n", static_cast<uint32_t>(record->m_nPublishedFileId));
        // Comes before the event, so the folder is already on the read list when a script reacts
        // to the install.
        Steam_UGC_WhitelistItem(record->m_nPublishedFileId);
        PostItemEvent("ugc_item_installed", record->m_nPublishedFileId);
    }

private:
    // The item id goes in as a 64-bit integer because a double holds whole numbers exactly only up
    // to 2^53. These events carry no "id" key, since no request started them.
    static void PostItemEvent(const char* kind, PublishedFileId_t item) {
        Steam_PostEvent({{"event_type", 0, kind}}, {{"published_file_id", static_cast<int64_t>(item)}});
    }
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> m_subscribed;
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> m_unsubscribed;
    CCallback<CUGCCallbacks, ItemInstalled_t> m_installed;
};

// Holds the one listener object, null before Init and after Shutdown. It returns a reference so
// that both can assign the pointer through it.
CUGCCallbacks*& Callbacks() {
    static CUGCCallbacks* callbacks = nullptr;
    return callbacks;
}

// "result" of an answer: 0 on an I/O failure, else the record's result code.
double ResultOf(int32_t result, bool ioFailure) { return ioFailure ? 0 : result; }

// A template because the create and submit records are unrelated types that share this field.
template <class R>
double Legal(const R& record) { return record.m_bUserNeedsToAcceptWorkshopLegalAgreement ? 1 : 0; }

// A per-request handler: the request id, the call result and (for downloads) the destination name.
// Its answer posts the event that Post builds and deletes the handler.
template <class R, void (*Post)(int32_t id, const R& record, bool ioFailure, const char* name)>
class RequestHandler final : public SteamPendingHandler {
public:
    RequestHandler(int32_t id, const char* name) : m_id(id) {
        // A null name leaves the zeroed buffer as it is, so the event gets an empty string.
        // snprintf cuts a long name and still terminates it.
        if (name) std::snprintf(m_name, sizeof m_name, "%s", name);
    }
    // Steam keeps a pointer to this object until the answer comes, so the handler must live on the
    // heap and not in the caller's frame.
    void Arm(SteamAPICall_t call) { m_result.Set(call, this, &RequestHandler::OnResult); }
    void OnResult(R* record, bool ioFailure) {
        Post(m_id, *record, ioFailure, m_name);
        // Must stay the last statement: m_id, m_name and m_result are gone after it. It also means
        // a handler may only be made with new.
        delete this;
    }

private:
    int32_t m_id;
    CCallResult<RequestHandler, R> m_result;
    char m_name[kDestinationNameSize] = {};
};

// The published id is copied from the record whatever the result, so a script should look at
// "result" before using it.
void PostCreated(int32_t id, const CreateItemResult_t& r, bool io, const char*) {
    Steam_PostEvent({{"id", static_cast<double>(id), nullptr},
                     {"event_type", 0, "ugc_create_item"},
                     {"result", ResultOf(r.m_eResult, io), nullptr},
                     {"legal_agreement_required", Legal(r), nullptr}},
                    {{"published_file_id", static_cast<int64_t>(r.m_nPublishedFileId)}});
}

void PostSubmitted(int32_t id, const SubmitItemUpdateResult_t& r, bool io, const char*) {
    Steam_PostEvent({{"id", static_cast<double>(id), nullptr},
                     {"event_type", 0, "ugc_update_item"},
                     {"result", ResultOf(r.m_eResult, io), nullptr},
                     {"legal_agreement_required", Legal(r), nullptr}});
}

// Shared body for the two subscription answers, whose record types differ but have the same
// fields. The two wrappers below exist because RequestHandler needs a plain function per record
// type; they ignore the handler's name and pass the event kind in its place.
template <class R>
void PostSubscription(int32_t id, const R& r, bool io, const char* kind) {
    Steam_PostEvent({{"id", static_cast<double>(id), nullptr},
                     {"event_type", 0, kind},
                     {"result", ResultOf(r.m_eResult, io), nullptr}},
                    {{"published_file_id", static_cast<int64_t>(r.m_nPublishedFileId)}});
}
void PostSubscribed(int32_t id, const RemoteStorageSubscribePublishedFileResult_t& r, bool io, const char*) {
    PostSubscription(id, r, io, "ugc_subscribe_item");
}
void PostUnsubscribed(int32_t id, const RemoteStorageUnsubscribePublishedFileResult_t& r, bool io, const char*) {
    PostSubscription(id, r, io, "ugc_unsubscribe_item");
}

// Writes one item's details into a map. Both the single-item answer and the query results use it,
// so a key added here shows up in both.
void FillDetailsMap(const SteamUGCDetails_t& d, int32_t map) {
    // Ids and file handles use the full 64 bits and would lose their low digits as doubles, so
    // they are stored as integers.
    auto wide = [&](const char* key, uint64_t v) { DsMapAdd_Int64(map, key, static_cast<int64_t>(v)); };
    auto number = [&](const char* key, double v) { DsMapAdd_Real(map, key, v); };
    // The length is bounded by the field's own size, so a field filled to its last byte without a
    // terminator is not read past its end.
    auto text = [&](const char* key, const char* field, size_t size) {
        DsMapAdd_String(map, key, std::string(field, strnlen(field, size)).c_str());
    };
    wide("published_file_id", d.m_nPublishedFileId);
    number("result", d.m_eResult);
    number("file_type", d.m_eFileType);
    number("creator_app_id", d.m_nCreatorAppID);
    number("consumer_app_id", d.m_nConsumerAppID);
    text("title", d.m_rgchTitle, sizeof d.m_rgchTitle);
    text("description", d.m_rgchDescription, sizeof d.m_rgchDescription);
    wide("steam_id_owner", d.m_ulSteamIDOwner);
    number("time_created", d.m_rtimeCreated);
    number("time_updated", d.m_rtimeUpdated);
    number("time_added_to_user_list", d.m_rtimeAddedToUserList);
    number("visibility", d.m_eVisibility);
    number("banned", d.m_bBanned ? 1 : 0);
    number("accepted_for_use", d.m_bAcceptedForUse ? 1 : 0);
    number("tags_truncated", d.m_bTagsTruncated ? 1 : 0);
    text("tags", d.m_rgchTags, sizeof d.m_rgchTags);
    wide("handle_file", d.m_hFile);
    wide("handle_preview_file", d.m_hPreviewFile);
    text("filename", d.m_pchFileName, sizeof d.m_pchFileName);
    number("file_size", d.m_nFileSize);
    number("preview_file_size", d.m_nPreviewFileSize);
    text("url", d.m_rgchURL, sizeof d.m_rgchURL);
    number("votes_up", d.m_unVotesUp);
    number("votes_down", d.m_unVotesDown);
    number("score", d.m_flScore);
    number("num_children", d.m_unNumChildren);
    // The account id is the low 32 bits of the owner's Steam id: 0x0110000100000005 gives 5.
    number("account_id_owner", static_cast<int32_t>(static_cast<uint32_t>(d.m_ulSteamIDOwner)));
}

// Builds a map from the pairs and wide values, lets `more` add to it, then posts it.
template <class More>
void PostWith(std::initializer_list<DsMapPair> pairs, std::initializer_list<SteamWideValue> wide, More more) {
    const int32_t map = Steam_EventMap(pairs, wide);
    more(map);
    // Posting comes last because everything `more` adds must be in the map before it is handed
    // over as an event.
    AsyncRequest_CreateEvent(map, kAsyncSteam);
}

void PostDetails(int32_t id, const SteamUGCRequestUGCDetailsResult_t& r, bool io, const char*) {
    const double result = ResultOf(r.m_details.m_eResult, io);
    PostWith({{"id", static_cast<double>(id), nullptr},
              {"event_type", 0, "ugc_item_details"},
              {"result", result, nullptr},
              {"cached_data", r.m_bCachedData ? 1.0 : 0.0, nullptr}},
             {}, [&](int32_t map) {
                 // 1 is Steam's OK code. On an I/O failure ResultOf gives 0, so the detail keys
                 // are left out and the event has just the four above.
                 if (result == 1) FillDetailsMap(r.m_details, map);
             });
}

// Turns a finished query into one event holding a list of maps, one per item, then gives the query
// handle back to Steam. The results have to be read here, as they can't be fetched once the handle
// is released.
void PostQuery(int32_t id, const SteamUGCQueryCompleted_t& r, bool io, const char*) {
    const double result = ResultOf(r.m_eResult, io);
    PostWith({{"id", static_cast<double>(id), nullptr},
              {"event_type", 0, "ugc_query"},
              {"result", result, nullptr},
              {"num_results", static_cast<double>(r.m_unNumResultsReturned), nullptr},
              {"total_matching", static_cast<double>(r.m_unTotalMatchingResults), nullptr}},
             {{"ugc_query_handle", static_cast<int64_t>(r.m_handle)}}, [&](int32_t map) {
                 DsMapAdd_Real(map, "cached_data", r.m_bCachedData ? 1 : 0);
                 ISteamUGC* ugc = Ugc();
                 // On a failure or with no results the "results_list" key is missing altogether,
                 // not present with an empty list.
                 if (result == 1 && r.m_unNumResultsReturned > 0 && ugc) {
                     const int32_t list = DsList_CreateIndex();
                     DsMap_AddListByKey(map, "results_list", list);
                     for (uint32_t i = 0; i < r.m_unNumResultsReturned; ++i) {
                         // The record holds its title, description, tags and URL as inline arrays,
                         // which makes it large, so it goes on the heap and not on the stack.
                         auto details = std::make_unique<SteamUGCDetails_t>();
                         // A result Steam can't deliver is skipped, so the list may be shorter
                         // than "num_results": with 3 results of which index 1 fails, it holds two
                         // maps.
                         if (!ugc->GetQueryUGCResult(r.m_handle, i, details.get())) continue;
                         const int32_t item = DsMap_CreateIndex();
                         FillDetailsMap(*details, item);
                         DsList_AddReal(list, item);
                     }
                 }
                 // Runs on failure too, otherwise a failed query would keep its handle. The
                 // "ugc_query_handle" in the event therefore tells which query was answered but
                 // can't be sent or read again.
                 if (ugc) ugc->ReleaseQueryUGCRequest(r.m_handle);
             });
}

void PostDownload(int32_t id, const RemoteStorageDownloadUGCResult_t& r, bool io, const char* name) {
    // Bounded by the field size in case the name fills it without a terminator. The string must
    // outlive the Steam_PostEvent call, which receives its c_str().
    const std::string original(r.m_pchFileName, strnlen(r.m_pchFileName, sizeof r.m_pchFileName));
    Steam_PostEvent({{"id", static_cast<double>(id), nullptr},
                     {"event_type", 0, "ugc_download"},
                     {"result", ResultOf(r.m_eResult, io), nullptr},
                     {"original_filename", 0, original.c_str()},
                     {"dest_filename", 0, name}},
                    {{"ugc_handle", static_cast<int64_t>(r.m_hFile)}});
}

using CCreateItemResultHandler = RequestHandler<CreateItemResult_t, PostCreated>;
using CSubmitItemUpdateResultHandler = RequestHandler<SubmitItemUpdateResult_t, PostSubmitted>;
using CSubscribeItemResultHandler = RequestHandler<RemoteStorageSubscribePublishedFileResult_t, PostSubscribed>;
using CUnsubscribeItemResultHandler = RequestHandler<RemoteStorageUnsubscribePublishedFileResult_t, PostUnsubscribed>;
using CRequestUGCDetailsResultHandler = RequestHandler<SteamUGCRequestUGCDetailsResult_t, PostDetails>;
using CQueryUGCResultHandler = RequestHandler<SteamUGCQueryCompleted_t, PostQuery>;
using CUGCDownloadResultHandler = RequestHandler<RemoteStorageDownloadUGCResult_t, PostDownload>;

// Takes the next request id, makes the handler, calls Steam and arms the handler with its answer.
template <class Handler, class Call>
double StartRequest(Call call, const char* name = nullptr) {
    // The same id is returned to the script and stored in the handler, which is how the script
    // matches the later event to its call.
    const int32_t id = AsyncRequest_TakeId();
    auto* handler = new Handler(id, name);
    // The lambda runs here, before StartRequest returns, so callers may capture their arguments by
    // reference. Steam delivers the answer later, while its callbacks are being run, so the script
    // has the id before the event.
    handler->Arm(call());
    return id;
}

// Adds the folder (a legacy item's: the folder of the file it names) to the read list once.
void WhitelistFolder(const char* installed, bool legacy) {
    std::string folder = legacy ? ExtractFilePath(installed, false) : std::string(installed);
    // An empty folder must stop here: back() needs at least one character, and the slash added
    // below would turn it into the root folder.
    if (folder.empty()) return;
    std::string prefix = folder;
    // The closing slash limits the entry to this folder: without it the prefix ".../12" would also
    // match ".../123".
    if (prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    // The same item can come by several ways, such as the start-up scan and a later install info
    // call, so a folder already covered is not added again.
    if (StringList_ContainsPrefix(AllowList::Read, prefix.c_str())) return;
    DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", folder.c_str());
    StringList_Add(AllowList::Read, prefix.c_str(), true);
}

// Bits of the value GetItemState returns, and they combine: 6 is an installed legacy item (4 + 2),
// 12 an installed one that needs an update (4 + 8).
constexpr uint32_t kStateLegacy = 2, kStateInstalled = 4, kStateNeedsUpdate = 8, kStateDownloading = 16,
                   kStateDownloadPending = 32;

double Flag(bool on) { return on ? 1 : 0; }

} // namespace

void Steam_UGC_Init() {
    // Made before the interface is checked, so the listeners exist even when the function stops
    // early below. Each Init needs its Shutdown, since a second one would overwrite the pointer.
    Callbacks() = new CUGCCallbacks();
    if (Steam_LoggedOn())
        DebugConsole->Output("Logged in steam user id %ld\n", Low32(Steam_UserId()));
    ISteamUGC* ugc = Ugc();
    if (!ugc) {
        DebugConsole->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    const uint32_t count = ugc->GetNumSubscribedItems();
    DebugConsole->Output("Found %d subscribed items\n", static_cast<int>(count));
    if (count == 0) return;
    std::vector<PublishedFileId_t> items(count);
    const uint32_t got = ugc->GetSubscribedItems(items.data(), count);
    // Items installed in earlier runs send no install callback now, so their folders are added
    // here. The loop stops at the smaller of both counts and so stays inside the vector.
    for (uint32_t i = 0; i < got && i < count; ++i) Steam_UGC_WhitelistItem(items[i]);
}

void Steam_UGC_Shutdown() {
    // Destroying the object unregisters its callbacks. Deleting null does nothing, so a Shutdown
    // without an Init, or a second one, is harmless.
    delete Callbacks();
    Callbacks() = nullptr;
}

void Steam_UGC_WhitelistItem(uint64_t item) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return;
    const uint32_t state = ugc->GetItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[1024] = {};
    // Fails for an item that is not installed, such as one subscribed but still downloading;
    // nothing is added then, and OnItemInstalled calls again once it is there.
    if (!ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) return;
    // Guarantees a terminated string even if the path filled the whole buffer.
    folder[sizeof folder - 1] = '\0';
    WhitelistFolder(folder, state & kStateLegacy);
}

// ---------------------------------------------------------------------------------------------------
// Asynchronous operations

double SteamUGC_CreateItem(int32_t consumerAppId, int32_t fileType) {
    // In the asynchronous calls -1 means that no request was started: no id is used up and no
    // event will follow.
    if (!Ugc()) return -1;
    return StartRequest<CCreateItemResultHandler>(
        [&] { return Ugc()->CreateItem(static_cast<uint32_t>(consumerAppId), fileType); });
}

// Sends the changes that the SetItem functions gathered on this handle, which comes from
// SteamUGC_StartItemUpdate.
double SteamUGC_SubmitItemUpdate(int64_t update, const char* changeNote) {
    if (!Ugc()) return -1;
    return StartRequest<CSubmitItemUpdateResultHandler>(
        [&] { return Ugc()->SubmitItemUpdate(static_cast<uint64_t>(update), changeNote); });
}

double SteamUGC_SubscribeItem(int64_t item) {
    if (!Ugc()) return -1;
    return StartRequest<CSubscribeItemResultHandler>(
        [&] { return Ugc()->SubscribeItem(static_cast<uint64_t>(item)); });
}

double SteamUGC_UnsubscribeItem(int64_t item) {
    if (!Ugc()) return -1;
    return StartRequest<CUnsubscribeItemResultHandler>(
        [&] { return Ugc()->UnsubscribeItem(static_cast<uint64_t>(item)); });
}

// The age says how old a locally cached answer may be; "cached_data" in the event tells whether
// one was used.
double SteamUGC_RequestItemDetails(int64_t item, int32_t maxAgeSeconds) {
    if (!Ugc()) return -1;
    return StartRequest<CRequestUGCDetailsResultHandler>(
        [&] { return Ugc()->RequestUGCDetails(static_cast<uint64_t>(item), static_cast<uint32_t>(maxAgeSeconds)); });
}

// Options must be set on the query before this call. PostQuery releases the handle with the
// answer, so asking again takes a new query.
double SteamUGC_SendQuery(int64_t query) {
    if (!Ugc()) return -1;
    return StartRequest<CQueryUGCResultHandler>(
        [&] { return Ugc()->SendQueryUGCRequest(static_cast<uint64_t>(query)); });
}

double SteamUGC_Download(int64_t file, const char* destination) {
    ISteamRemoteStorage* storage = Steam_Context().remoteStorage;
    if (!storage) return -1;
    const std::string saveArea = SaveArea_GetSavePrePend();
    // The checks below work on the full name this returns, not on the text the script gave.
    const std::string path = LoadSave_FullName((saveArea + (destination ? destination : "")).c_str());
    // The full name must begin with the save area, go on past it and not end in a slash. With the
    // save area "/save/", the full name "/save/a/b.zip" meets these tests, while "/save/" itself
    // (an empty destination) is no longer than the prefix and is refused.
    if (path.size() <= saveArea.size() || path.compare(0, saveArea.size(), saveArea) != 0 || path.back() == '/' ||
        !SaveArea_NoLinkBelow(saveArea, path)) {
        DebugConsole->Output("steam_ugc_download: destination %s is outside the save area\n",
                             destination ? destination : "");
        return -1;
    }
    // Steam gets the full path, while the handler keeps the script's own destination text to
    // return as "dest_filename".
    return StartRequest<CUGCDownloadResultHandler>(
        [&] { return storage->UGCDownloadToLocation(static_cast<uint64_t>(file), path.c_str(), 0); }, destination);
}

// ---------------------------------------------------------------------------------------------------
// Item updates

int64_t SteamUGC_StartItemUpdate(int32_t consumerAppId, int64_t item) {
    if (!Ugc()) return 0;
    // The casts keep all 64 bits, and the setters cast back to the same handle. A handle with its
    // top bit set shows up as a negative number in scripts, so the sign says nothing about
    // success.
    return static_cast<int64_t>(Ugc()->StartItemUpdate(static_cast<uint32_t>(consumerAppId), static_cast<uint64_t>(item)));
}

double SteamUGC_SetItemTitle(int64_t update, const char* title) {
    // The && stops at a missing interface, so the script gets 0 both then and when Steam refuses
    // the value. The other setters work the same way.
    return Flag(Ugc() && Ugc()->SetItemTitle(static_cast<uint64_t>(update), title));
}

double SteamUGC_SetItemDescription(int64_t update, const char* description) {
    return Flag(Ugc() && Ugc()->SetItemDescription(static_cast<uint64_t>(update), description));
}

double SteamUGC_SetItemVisibility(int64_t update, int32_t visibility) {
    return Flag(Ugc() && Ugc()->SetItemVisibility(static_cast<uint64_t>(update), visibility));
}

// Collects the array's strings and hands them to Steam in one call. Elements of other kinds are
// skipped: ["map", 5, "coop"] sends two tags.
double SteamUGC_SetItemTags(int64_t update, const RValue& array) {
    if (array.Kind() != VALUE_ARRAY || !array.arr || !Ugc()) return 0;
    std::vector<const char*> tags;
    for (int32_t i = 0; i < array.arr->length; ++i) {
        const RValue& element = array.arr->items[i];
        if (element.Kind() == VALUE_STRING) {
            const char* text = RValue_GetCString(&element);
            // Stores pointers into the script's strings, not copies, so the array must not change
            // before SetItemTags returns.
            tags.push_back(text ? text : "");
        }
    }
    // With no strings Steam is not called, so an empty array does not clear an item's tags.
    if (tags.empty()) return 0;
    const SteamParamStringArray_t list{tags.data(), static_cast<int32_t>(tags.size())};
    return Flag(Ugc()->SetItemTags(static_cast<uint64_t>(update), &list));
}

// Looks for the folder in the save area and then in the program folder, so a folder in the save
// area wins when both have one.
double SteamUGC_SetItemContent(int64_t update, const char* folder) {
    std::string path;
    LoadSave_SavePath(path, folder);
    if (path.empty() || !SaveArea_FolderExists(path)) {
        LoadSave_BundlePath(path, folder);
        if (path.empty() || !SaveArea_FolderExists(path)) {
            DebugConsole->Output("ERROR:failed to find content directory %s\n", folder);
            return 0;
        }
    }
    DebugConsole->Output("Found content directory: %s\n", path.c_str());
    const bool ok = Ugc() && Ugc()->SetItemContent(static_cast<uint64_t>(update), path.c_str());
    DebugConsole->Output("SetItemContent result=%d\n", ok ? 1 : 0);
    return Flag(ok);
}

double SteamUGC_SetItemPreview(int64_t update, const char* file) {
    // Looks in the same order as SetItemContent, but for a file; an empty path means neither place
    // has it.
    const std::string path = Steam_ResolveLocalFile(file);
    if (path.empty()) {
        DebugConsole->Output("ERROR:failed to find preview file %s\n", file);
        return 0;
    }
    DebugConsole->Output("found preview file: %s\n", path.c_str());
    const bool ok = Ugc() && Ugc()->SetItemPreview(static_cast<uint64_t>(update), path.c_str());
    DebugConsole->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    return Flag(ok);
}

// Returns 1 in every case, so the map is what tells the state. Without an interface it shows
// status 0, "Invalid", and zero bytes.
double SteamUGC_GetItemUpdateProgress(int64_t update, int32_t map) {
    static const char* const kStatus[] = {"Invalid", "PreparingConfig", "PreparingContent", "UploadingContent",
                                          "UploadingPreviewFile", "CommittingChanges"};
    uint64_t processed = 0, total = 0;
    const auto handle = static_cast<uint64_t>(update);
    const int32_t status = Ugc() ? Ugc()->GetItemUpdateProgress(handle, &processed, &total) : 0;
    if (map >= 0) {
        // Scripts can poll with the same map, so the values of the previous call are removed
        // first. A negative map index skips the writing.
        DsMapClear_ByIndex(map);
        DsMapAdd_Real(map, "status_code", status);
        // The range check guards the table lookup: 3 gives "UploadingContent", while 6 or -1 gives
        // "unknown".
        DsMapAdd_String(map, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
        DsMapAdd_Real(map, "bytes_processed", static_cast<double>(processed));
        DsMapAdd_Real(map, "bytes_total", static_cast<double>(total));
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------
// Queries

int64_t SteamUGC_CreateQueryUser(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page,
                                 uint32_t accountId, uint32_t creatorAppId, uint32_t consumerAppId) {
    if (!Ugc()) return 0;
    // Steam's order differs from ours: the account id comes first and the page last. The arguments
    // are plain integers, so a swapped pair would still compile.
    return static_cast<int64_t>(Ugc()->CreateQueryUserUGCRequest(accountId, listType, matchType, sortOrder, creatorAppId,
                                                                 consumerAppId, static_cast<uint32_t>(page)));
}

int64_t SteamUGC_CreateQueryAll(int32_t queryType, int32_t matchType, int32_t page, uint32_t creatorAppId,
                                uint32_t consumerAppId) {
    if (!Ugc()) return 0;
    // As above, the page moves to the end, behind both app ids.
    return static_cast<int64_t>(
        Ugc()->CreateQueryAllUGCRequest(queryType, matchType, creatorAppId, consumerAppId, static_cast<uint32_t>(page)));
}

double SteamUGC_QuerySetText(int64_t query, SteamQueryText what, const char* text) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return 0;
    const auto q = static_cast<uint64_t>(query);
    // There is no default case, so a compiler can warn when a new enum value is not handled; a
    // value outside the enum drops to the 0 below.
    switch (what) {
    case SteamQueryText::RequiredTag: return Flag(ugc->AddRequiredTag(q, text));
    case SteamQueryText::ExcludedTag: return Flag(ugc->AddExcludedTag(q, text));
    case SteamQueryText::CloudFileNameFilter: return Flag(ugc->SetCloudFileNameFilter(q, text));
    case SteamQueryText::SearchText: return Flag(ugc->SetSearchText(q, text));
    }
    return 0;
}

double SteamUGC_QuerySetNumber(int64_t query, SteamQueryNumber what, int32_t value) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return 0;
    const auto q = static_cast<uint64_t>(query);
    // The meaning of the value depends on the option: for switches any nonzero number is on, while
    // the trend days and the cache age take the number itself.
    switch (what) {
    case SteamQueryNumber::MatchAnyTag: return Flag(ugc->SetMatchAnyTag(q, value != 0));
    case SteamQueryNumber::RankedByTrendDays: return Flag(ugc->SetRankedByTrendDays(q, static_cast<uint32_t>(value)));
    case SteamQueryNumber::ReturnLongDescription: return Flag(ugc->SetReturnLongDescription(q, value != 0));
    case SteamQueryNumber::ReturnTotalOnly: return Flag(ugc->SetReturnTotalOnly(q, value != 0));
    case SteamQueryNumber::AllowCachedResponse:
        return Flag(ugc->SetAllowCachedResponse(q, static_cast<uint32_t>(value)));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Subscribed items

double SteamUGC_NumSubscribedItems() { return Ugc() ? Ugc()->GetNumSubscribedItems() : 0; }

double SteamUGC_GetSubscribedItems(int32_t list) {
    ISteamUGC* ugc = Ugc();
    // Returns before the list is touched, so it keeps its old content here, unlike in the case of
    // no subscriptions, where it ends up empty.
    if (list < 0 || !ugc) return 0;
    const uint32_t count = ugc->GetNumSubscribedItems();
    DsList_ClearByIndex(list);
    if (count == 0) return 0;
    std::vector<PublishedFileId_t> items(count);
    // The reported number is capped at the space provided: if Steam said 5 after a count of 3,
    // only 3 ids are read.
    const uint32_t got = std::min(ugc->GetSubscribedItems(items.data(), count), count);
    for (uint32_t i = 0; i < got; ++i) DsList_AddInt64(list, static_cast<int64_t>(items[i]));
    return got;
}

// Reports where an installed item lies and also puts its folder on the read list. A negative map
// index is allowed and still does the latter.
double SteamUGC_GetItemInstallInfo(int64_t item, int32_t map) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return 0;
    const auto id = static_cast<uint64_t>(item);
    const uint32_t state = ugc->GetItemState(id);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[512] = {};
    const bool ok = ugc->GetItemInstallInfo(id, &size, folder, sizeof folder, &stamp);
    folder[sizeof folder - 1] = '\0';
    if (map >= 0) {
        // Cleared even on failure, so a script never sees the data of an item it asked about
        // earlier.
        DsMapClear_ByIndex(map);
        if (ok) {
            DsMapAdd_Real(map, "size_on_disk", static_cast<double>(size));
            DsMapAdd_Real(map, "legacy_item", Flag(state & kStateLegacy));
            DsMapAdd_String(map, "folder", folder);
        }
    }
    if (ok) WhitelistFolder(folder, state & kStateLegacy);
    return Flag(ok);
}

// Reports download progress and state bits for an item. When Steam has no download information the
// map is left empty and 0 is returned, even though the state was read.
double SteamUGC_GetItemUpdateInfo(int64_t item, int32_t map) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return 0;
    const auto id = static_cast<uint64_t>(item);
    uint64_t downloaded = 0, total = 0;
    const bool ok = ugc->GetItemDownloadInfo(id, &downloaded, &total);
    const uint32_t state = ugc->GetItemState(id);
    if (map >= 0) {
        DsMapClear_ByIndex(map);
        if (ok) {
            // Each key tests its own bit, so several can be 1 together: state 20 (4 + 16) is an
            // installed item that is downloading.
            DsMapAdd_Real(map, "needs_update", Flag(state & kStateNeedsUpdate));
            DsMapAdd_Real(map, "is_downloading", Flag(state & kStateDownloading));
            DsMapAdd_Real(map, "bytes_downloaded", static_cast<double>(downloaded));
            DsMapAdd_Real(map, "bytes_total", static_cast<double>(total));
            DsMapAdd_Real(map, "is_legacy", Flag(state & kStateLegacy));
            DsMapAdd_Real(map, "is_download_pending", Flag(state & kStateDownloadPending));
            DsMapAdd_Real(map, "is_installed", Flag(state & kStateInstalled));
        }
    }
    return Flag(ok);
}
