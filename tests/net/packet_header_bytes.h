// The 12 bytes of a packet header with any tag, header size and length, as a peer (or a hostile one)
// puts them on the wire.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/packet_framing.h"

namespace nettest {

inline std::vector<uint8_t> HeaderBytes(uint32_t tag, uint32_t size, uint32_t length) {
    std::vector<uint8_t> bytes(12);
    Net_WriteLE32(bytes.data(), tag);
    Net_WriteLE32(bytes.data() + 4, size);
    Net_WriteLE32(bytes.data() + 8, length);
    return bytes;
}

} // namespace nettest
