// Windows' code page 936 as lookup tables, written at build time by
// codepage_gen from ICU's windows-936-2000 converter. Bytes below 0x80 are
// ASCII both ways; 0x81-0xFE are the lead bytes of two-byte characters,
// whose trail bytes are 0x40-0xFE but 0x7F. 0 stands for "no mapping".
#pragma once

#include <cstdint>

namespace luting::cp936 {

// The BMP character of each byte 0x80-0xFF standing alone; 0 for a lead byte.
extern const std::uint16_t singleByteChar[0x80];
// The BMP character of lead 0x81-0xFE with trail 0x40-0xFE, at
// (lead - 0x81) * 191 + trail - 0x40; 0 for a trail of 0x7F.
extern const std::uint16_t doubleByteChar[126 * 191];
// The code of each BMP character: a byte (below 0x100) or lead << 8 | trail.
// No character beyond the BMP has one.
extern const std::uint16_t codeOfChar[0x10000];

}  // namespace luting::cp936
