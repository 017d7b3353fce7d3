#pragma once
// The log's checksums: SHA-256 of the files, CRC-32 (gzip's) of each record. Natively
// from nettle and ISA-L; in the browser, where neither is built, from small portable versions
// that give the same bytes, so that a log is the same file wherever it was made.
#include <array>
#include <cstddef>
#include <cstdint>

namespace session {

std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size);
uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace session
