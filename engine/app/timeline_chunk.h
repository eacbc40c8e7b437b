// The timeline chunk ("TMLN"): the slot count N, then N file offsets of timeline records (0: an empty
// slot). A timeline record: the name's text offset, the moment count M, then M moments {step, file
// offset of the moment's event record (0: none)}, in ascending step order. An event record has the
// layout of an object's event entry from its action count on: the count, then the offset of the first
// action record, whose word at +32 is the code id.
//
// Every count and offset is checked against the file; a record that does not fit fails the load with
// a message.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

bool TimeLine_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
// Game preparation's step for timelines; nothing in their moments needs preparing here: true.
bool TimeLine_Prepare();
