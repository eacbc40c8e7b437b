// Reliable UDP: an optional layer on a socket-API UDP socket. Each payload sent goes out as a numbered
// packet and is sent again every 3 seconds until the peer acknowledges its number; received packets are
// checked with a CRC-32, duplicates are dropped, and the numbers received are acknowledged in batches
// about once a second.
//
// Packet, little-endian: CRC-32 (Crc32_Compute, without the final inversion) of bytes 4 to the end;
// type (0 unreliable, 1 reliable, 2 acknowledgements); three zero bytes; the sequence number (types 1
// and 2; a type-0 payload starts here); then the payload, or the acknowledged numbers (32 bits each).
//
// A peer is the local socket with the sender's address and port. Each peer has its own numbering, which
// starts at a random number (a peer that comes back after a restart is not taken for its old self), and
// an acknowledgement frees a queued packet only when it comes from the peer the packet went to.
// Acknowledgement packets are numbered, recorded and acknowledged like payloads, and queued for
// resending, so a peer that resends its acknowledgements until they are acknowledged is answered; ours
// are resent at most kRelyAckResends times (a lost one is made good when the peer resends the packet
// it acknowledged). Two peers thus go on acknowledging each other's acknowledgements about once a
// second while both run.
//
// A number is a duplicate when it is among the last kRelyRing numbers that came from the peer, by
// arrival, whatever their values: a peer numbers every packet it sends to anyone from one counter, so
// the numbers it sends us skip, and a peer that restarts numbers from the start again. A duplicate is
// not delivered and is acknowledged again (it was delivered when it first came); a packet resent after
// more than kRelyRing newer ones is delivered again. A peer silent for more than kRelyRingSilenceUs
// (twenty resend intervals) has its numbers forgotten, so one that restarts on its port after a pause
// is heard afresh; a resend of its held back longer than that is delivered again. Numbers are
// acknowledged in packets of up to kRelyAckBatch numbers, at once when that many wait. Peer records are
// bounded: past kRelyMaxPeers the least recently used is dropped. Each update sends at most
// kRelyAckPacketsPerUpdate acknowledgement packets.
//
// Every queued packet is resent once it is kRelyResendIntervalUs old, whoever else has packets
// waiting, payloads before acknowledgement packets. Of our acknowledgement packets to a peer only the
// newest is kept for resending (an older one's numbers come back with the peer's resends), and it goes
// when the peer's record does.
//
// Main thread, with the socket table's lock held.
#pragma once

#include <cstdint>

inline constexpr int32_t kRelyHeaderSize = 12;
inline constexpr int32_t kRelyMaxPeers = 1024;
inline constexpr int64_t kRelyAckIntervalUs = 1000000;
inline constexpr int64_t kRelyResendIntervalUs = 3000000;
inline constexpr int64_t kRelyRingSilenceUs = 20 * kRelyResendIntervalUs;
inline constexpr int32_t kRelyRing = 255;
inline constexpr int32_t kRelyAckBatch = 256;
inline constexpr int32_t kRelyAckPacketsPerUpdate = 64;
inline constexpr int32_t kRelyAckResends = 3;

enum RelyPacketType : uint8_t { kRelyUnreliable = 0, kRelyReliable = 1, kRelyAcks = 2 };

// The CRC word of a packet: over bytes 4 to the end.
uint32_t Rely_Crc(const uint8_t* packet, int32_t count);

// Checks a datagram received by a socket with reliable UDP on: the offset of the payload to deliver,
// or -1 when nothing is to be delivered (a wrong CRC, a short datagram, an unknown type, a duplicate,
// an acknowledgement list).
int32_t Rely_ParsePacket(int32_t socket, const uint8_t* bytes, int32_t count, const char* address, int32_t port);
// True when the number has not been seen from this peer; records it for acknowledgement either way.
bool Rely_IsNewPacket(int32_t socket, const char* address, int32_t port, uint32_t number);
// Sends the bytes as a reliable packet and queues it for resending: the payload bytes sent, -4 when the
// datagram went out 12 bytes or shorter, or the send's negative result.
int Rely_SendReliable(int32_t socket, const char* address, int32_t port, const uint8_t* bytes, int32_t size);
// Frees the queued packet with that number sent to that peer; true when there was one.
bool Rely_Acknowledge(int32_t socket, const char* address, int32_t port, uint32_t number);
// The per-frame work: acknowledgements due, then the resends due.
void Rely_Update();
// Forgets the peers and queued packets of a socket's slot (the socket is being destroyed).
void Rely_ForgetSocket(int32_t socket);
// Forgets every peer and queued packet (shutdown, tests).
void Rely_Reset();

int32_t Rely_PeerCount();
int32_t Rely_QueuedCount();
// The number the next reliable or acknowledgement packet to that peer takes (the peer is made when
// there is none yet).
uint32_t Rely_NextSequence(int32_t socket, const char* address, int32_t port);

// How packets leave (a test may install a stub; null restores the socket table's datagram send of the
// slot's socket): the result of network_send_udp_raw.
using RelySender = int (*)(int32_t socket, const char* address, int32_t port, const uint8_t* bytes, int32_t count);
void Rely_SetSender(RelySender sender);
