// The network built-ins (network_create_socket ... network_set_config) over the socket table
// (engine/net/socket_table.h), and the network events as asynchronous events of subtype 68: the poster
// this file installs builds each event's map.
//
// Main thread.
#pragma once

// Clears the socket table and registers the 17 built-ins in their fixed order.
void Network_RegisterBuiltins();
