// CRC-32 used by the reliable-UDP layer, the buffer digests and the map key hashing.
//
// The reflected CRC of polynomial 0x04C11DB7 (table constant 0xEDB88320), as in zlib and PNG, except
// that the register is returned without the final inversion: every result is the bitwise complement
// of the usual CRC-32 of the same bytes ("123456789" gives 0x340BC6D9).
#pragma once

#include <cstdint>

// Start-up hook kept for callers that prepare the CRC before use: the lookup tables are constant data
// computed at compile time, so there is nothing to build and this does nothing. Safe from any thread.
void Crc32_InitTable();

// The CRC register (started at 0xFFFFFFFF) after the `length` bytes at `bytes`. A length of 0 or less,
// or null bytes, returns 0xFFFFFFFF, the register with nothing fed in.
uint32_t Crc32_Compute(const void* bytes, int length);

// The same over the bytes of a NUL-terminated text (the terminator excluded); 0xFFFFFFFF for null.
uint32_t Crc32_ComputeText(const char* text);
