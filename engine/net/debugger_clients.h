// What the debug server tells the debugger link about its client (engine/net/debugger_link.cpp): the
// handshake is done, a packet arrived, the client went away.
#pragma once

#include <cstdint>

class plSocket;

void DebugLink_OnConnected(plSocket* socket);
void DebugLink_OnPacket(plSocket* socket, const uint8_t* bytes, int32_t count);
void DebugLink_OnDisconnected(plSocket* socket);
