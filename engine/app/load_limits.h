// The limits on what the runtime takes from the files it reads at start-up (the game data file and
// options.ini beside it). Past a limit a file is refused with the loader's message, before anything
// is sized by the figure: a damaged or hostile file must not cost the machine gigabytes or minutes,
// or hold start-up for ever, before it is found out.
#pragma once

#include <cstdint>

// The largest game data file loaded: 1 GiB. The whole file stays in memory for the run, and every
// offset and length inside it is a u32, so the format itself ends at 4 GiB; a game of this runtime
// is a few megabytes, so a file near the limit is far more likely a wrong or damaged file than a game.
inline constexpr uint64_t kGameDataMaxBytes = uint64_t{1} << 30;

// The largest options.ini read: 1 MiB. It holds a handful of short settings; a larger file is no
// options file, and is passed over unread.
inline constexpr uint64_t kOptionsIniMaxBytes = uint64_t{1} << 20;

// The largest debug-symbol file read beside the game file: 256 MiB (it is kept whole for the debugger;
// a larger file is passed over unread).
inline constexpr uint64_t kDebugSymbolsMaxBytes = uint64_t{1} << 28;

// The largest default window width or height of the header: 16384 pixels. No larger window can be
// made (SDL refuses one) and the game's drawing surface is made at the window's size; read as a
// signed size, a damaged width such as 0x80000000 is negative. 0 is accepted: the graphics start-up
// then takes its own size.
inline constexpr uint32_t kGameWindowMaxSide = 16384;

// The most objects a game data file may declare: 1,048,576. The object table, the event lists and
// the tables built at load are sized by the count, and an entry of the object chunk takes only four
// bytes (an empty slot), so without a limit a large file of empty slots would make start-up build
// gigabytes of tables for objects that do not exist. A game of a thousand objects is a large one.
inline constexpr uint32_t kGameObjectsMax = uint32_t{1} << 20;

// The most samples an animation-curve channel of the game data may make: 65,536 (512 KiB). A channel
// is evaluated from samples made from its points, 2 x its iteration count per segment for a Bezier
// channel; a game's channels have a few dozen points at 16 iterations (a few thousand samples), while
// a damaged count would have the first evaluation make gigabytes of samples. A channel past the limit
// is refused at load.
inline constexpr int64_t kCurveChannelSamplesMax = int64_t{1} << 16;
