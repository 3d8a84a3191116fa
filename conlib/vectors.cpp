// Vector table access and the block copy.
#include "vectors.h"

#include <cstring>

void SetVector(std::uint8_t intNo, InterruptHandler handler) {
  platform::SetVector(intNo, handler);
}

InterruptHandler GetVector(std::uint8_t intNo) {
  return platform::GetVector(intNo);
}

void MoveBytes(const void* src, void* dst, std::uint16_t count) {
  auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  std::size_t i = 0;
  if (count & 1) {
    d[0] = s[0];
    i = 1;
  }
  // The rest as 16-bit words, in ascending order.
  for (; i < count; i += 2) std::memcpy(d + i, s + i, 2);
}
