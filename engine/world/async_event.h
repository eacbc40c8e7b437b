// The asynchronous event map: the index of the map (in the map table, engine/library/ds_tables.h) of
// the asynchronous event being performed, which the built-in variable async_load reads.
//
// -1 at start and whenever no asynchronous event is being performed; the shutdown step DS_FreeAll sets
// it back to -1. The asynchronous request dispatch (engine/library/async_request.h), which the frame
// loop's asynchronous phase drives, sets it around each event and destroys the map afterwards.
//
// Main thread only.
#pragma once

#include <cstdint>

extern int32_t AsyncLoadMapIndex;
// The maps that event_data (broadcast events) and iap_data (purchase events) name while such an event
// runs; -1 otherwise.
extern int32_t EventDataMapIndex;
extern int32_t IapDataMapIndex;
