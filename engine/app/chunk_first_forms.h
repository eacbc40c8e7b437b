// First forms of the chunk readers that belong to other subsystems (timelines,
// sequences, ...), in one place. Each accepts its chunk and reads nothing; the subsystem
// that builds the real reader removes its first form here and the chunk dispatch of the game data file
// (engine/app/game_data_file.cpp) calls the real one.
//
// Every reader takes the chunk body, its length and the file image, and returns false with a message
// in `error` for a chunk it cannot read.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

#define DOREVU_CHUNK_READER(name) \
    bool name(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error)


#undef DOREVU_CHUNK_READER

#include "engine/app/anim_curve_chunk.h" // ACRV: animation curves
#include "engine/app/extension_chunk.h"  // EXTN: extension packages
#include "engine/app/sequence_chunk.h"   // SEQN: sequences
#include "engine/app/timeline_chunk.h"   // TMLN: timelines
