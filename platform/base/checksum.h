// The checksums of stored records: CRC-32 (the polynomial of zip and PNG,
// 0xEDB88320 reflected, starting from and ending with all bits inverted) and
// Adler-32 (RFC 1950). Each continues from the value of the bytes before
// (0 and 1 start them), so a long run of bytes can be taken in pieces.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <cstdint>

namespace cvx::base {

uint32_t Crc32(const void* data, size_t n, uint32_t crc = 0);
uint32_t Adler32(const void* data, size_t n, uint32_t adler = 1);

}  // namespace cvx::base
