// Rooms as error reports see them: the current room and room names.
//
// First form until rooms are loaded: there is never a current room and no index names a room.
#pragma once

// The index of the current room, or -1 when there is none.
int Room_GetCurrentIndex();

// The name of the room with this index, or "<undefined>" for an index without room.
const char* Room_Name(int index);
