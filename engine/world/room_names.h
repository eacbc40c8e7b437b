// Rooms as error reports see them: the current room and room names (engine/world/room.cpp).
//

#pragma once

// The index of the current room, or -1 when there is none.
int Room_GetCurrentIndex();

// The name of the room with this index, or "<undefined>" for an index without room.
const char* Room_Name(int index);
