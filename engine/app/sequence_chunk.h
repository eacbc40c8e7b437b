// The sequence chunk ("SEQN") and the sequence record that a sprite's frame sequence uses too.
//
// Chunk body: a reserved word, the sequence count N, N file offsets of sequence records (0: a
// sequence with the defaults). A sequence record: name, playback mode, speed, speed type, length,
// origin x and y (integers), volume, the message keyframes, the top-level tracks, the event-function
// entries {id, function name} and the moment keyframes, each part after its count. A track record: a
// header of 32 bytes {model name, name, sub-type, traits, apply-once flag, tag count, owned-resource
// count, sub-track count}, then the tags, the owned resources (curves), the sub-tracks and, from the
// next multiple of 4 in the file, the key section of its type.
//
// Link tags name tracks by the id each gets when it is read: the tracks the chunk pass reads are
// numbered from 0 in reading order (every track before its sub-tracks, the sprites' frame sequences and
// then the sequences in chunk order).
//
// Every count and offset is checked against the file. A record that does not fit, or a track whose
// model name is unknown, fails the load with a message naming the sequence.
#pragma once

#include <cstdint>
#include <string>

class CSequence;
struct GameDataView;

// The start of a chunk pass: the next track read is number 0 for the link tags of the pass.
void Sequence_BeginChunkPass();

bool Sequence_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);

// Reads a sequence record at a file offset into a sequence. False with a message when it does not fit.
bool Sequence_ReadRecord(CSequence* sequence, uint32_t at, const GameDataView& file, std::string* error);

// Binds the names the chunk carries to script functions: the sequences' event functions become
// methods in their "event_..." properties, the moments' function names methods in their keys' "event"
// property. Always true.
bool Sequence_Prepare();
