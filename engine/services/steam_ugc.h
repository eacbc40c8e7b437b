// The workshop part of the Steam layer: items of user-generated content through the UGC interface
// (and single-file downloads through remote storage). Scripts create and update items, subscribe and
// unsubscribe, query item lists and item details, read the install and download state of subscribed
// items and download single files; answers that come later are Steam events carrying the "id" the
// built-in returned. Steam's notices of subscriptions and installations become events too.
//
// The install folder of every subscribed, installed item joins the file-access read list as a prefix
// that ends with a separator (so "/items/12" never lets "/items/123" through). A download's
// destination is the save area followed directly by the name given; a name that would lead out of the
// save area (through "..") or names no file in it is refused with a log line and -1, and no request
// starts.
//
// Identifiers (published file ids, update, query and file handles) travel as 64-bit integers.
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;

void Steam_UGC_Init();
void Steam_UGC_Shutdown();

// Adds the item's install folder to the read list.
void Steam_UGC_WhitelistItem(uint64_t item);

// Asynchronous operations: the request id (-1 for a refused download or without the interface).
double SteamUGC_CreateItem(int32_t consumerAppId, int32_t fileType);
double SteamUGC_SubmitItemUpdate(int64_t update, const char* changeNote);
double SteamUGC_SubscribeItem(int64_t item);
double SteamUGC_UnsubscribeItem(int64_t item);
double SteamUGC_RequestItemDetails(int64_t item, int32_t maxAgeSeconds);
double SteamUGC_SendQuery(int64_t query);
double SteamUGC_Download(int64_t file, const char* destination);

// Item updates (1 or 0 unless said).
int64_t SteamUGC_StartItemUpdate(int32_t consumerAppId, int64_t item);
double SteamUGC_SetItemTitle(int64_t update, const char* title);
double SteamUGC_SetItemDescription(int64_t update, const char* description);
double SteamUGC_SetItemVisibility(int64_t update, int32_t visibility);
// The string elements of the array, in order; 0 without a call when it holds none (or is no array).
double SteamUGC_SetItemTags(int64_t update, const RValue& array);
double SteamUGC_SetItemContent(int64_t update, const char* folder);
double SteamUGC_SetItemPreview(int64_t update, const char* file);
double SteamUGC_GetItemUpdateProgress(int64_t update, int32_t map);

// Queries: the query handle, then its settings (1 or 0).
int64_t SteamUGC_CreateQueryUser(int32_t listType, int32_t matchType, int32_t sortOrder, int32_t page,
                                 uint32_t accountId, uint32_t creatorAppId, uint32_t consumerAppId);
int64_t SteamUGC_CreateQueryAll(int32_t queryType, int32_t matchType, int32_t page, uint32_t creatorAppId,
                                uint32_t consumerAppId);
enum class SteamQueryText { RequiredTag, ExcludedTag, CloudFileNameFilter, SearchText };
enum class SteamQueryNumber {
    MatchAnyTag,
    RankedByTrendDays,
    ReturnLongDescription,
    ReturnTotalOnly,
    AllowCachedResponse,
};
double SteamUGC_QuerySetText(int64_t query, SteamQueryText what, const char* text);
double SteamUGC_QuerySetNumber(int64_t query, SteamQueryNumber what, int32_t value);

// Subscribed items and their state.
double SteamUGC_NumSubscribedItems();
double SteamUGC_GetSubscribedItems(int32_t list);
double SteamUGC_GetItemInstallInfo(int64_t item, int32_t map);
double SteamUGC_GetItemUpdateInfo(int64_t item, int32_t map);
