// What both code-page layers share: the structure of GBK and UTF-8 text.
#pragma once

#include <cstddef>

namespace luting {

// In GBK, 0x81-0xFE begin a two-byte character whose second byte is
// 0x40-0xFE but 0x7F; every other byte stands alone.
inline bool isGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
inline bool isGbkTrail(unsigned char b) { return b >= 0x40 && b != 0x7F && b != 0xFF; }

// Length of the UTF-8 sequence at p: the whole character when well-formed
// (wellFormed set), else its maximal ill-formed subpart, at least 1.
inline std::size_t utf8SequenceLength(const unsigned char* p, std::size_t n, bool& wellFormed) {
  wellFormed = false;
  const unsigned char b = p[0];
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b < 0x80) {
    wellFormed = true;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t i = 1;
  for (; i <= need && i < n; ++i) {
    const unsigned char c = p[i];
    if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return i;
  }
  wellFormed = i == need + 1;
  return i;
}

}  // namespace luting
