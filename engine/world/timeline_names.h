// Names of timelines, as shown in error reports.
//
// First form until timelines are loaded: no index names a timeline.
#pragma once

// The name of the timeline with this index, or "<undefined>" for an index without timeline.
const char* TimeLine_Name(int index);
