// Names of timelines, as shown in error reports (the timeline table, timelines.h, answers).
#pragma once

// The name of the timeline with this index (null for one read without a name), or "<undefined>" for
// an index without timeline.
const char* TimeLine_Name(int index);
