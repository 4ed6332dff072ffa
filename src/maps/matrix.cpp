/*
 * Computes zlib's CRC-32 of a byte range; with no bytes the data pointer is never read.
 */
#include "maps/matrix.h"

#include <zlib.h>

std::uint32_t crc32_of_bytes(const void* bytes, std::size_t size) {
  uLong c = ::crc32_z(0L, Z_NULL, 0);
  if (size != 0) c = ::crc32_z(c, static_cast<const Bytef*>(bytes), size);
  return static_cast<std::uint32_t>(c);
}
