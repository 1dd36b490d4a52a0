#include "platform/codepage.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage_common.h"
#include "platform/linux/codepage_tables.h"

namespace luting {
namespace {

using Byte = unsigned char;

// Copies the ASCII bytes at the start of in to out, eight at a time while
// it can; returns how many there were.
std::size_t copyAscii(const Byte* in, std::size_t n, char* out) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + i, 8);
    if (word & 0x8080808080808080u) break;
    std::memcpy(out + i, &word, 8);
  }
  for (; i < n && in[i] < 0x80; ++i) out[i] = static_cast<char>(in[i]);
  return i;
}

// Converts the UTF-8 character at p (n bytes left) to out, advancing out:
// its GBK code, or "?" for a character without one and for a maximal
// ill-formed sequence. Returns the bytes read.
std::size_t utf8CharToGbk(const Byte* p, std::size_t n, char*& out) {
  bool wellFormed;
  const std::size_t length = utf8SequenceLength(p, n, wellFormed);
  std::uint16_t code = 0;  // none beyond the BMP
  if (wellFormed && length == 2) {
    code = cp936::codeOfChar[(p[0] & 0x1F) << 6 | (p[1] & 0x3F)];
  } else if (wellFormed && length == 3) {
    code = cp936::codeOfChar[(p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)];
  }
  if (code == 0) {
    *out++ = '?';
  } else if (code < 0x100) {
    *out++ = static_cast<char>(code);
  } else {
    *out++ = static_cast<char>(code >> 8);
    *out++ = static_cast<char>(code & 0xFF);
  }
  return length;
}

// Converts the GBK character at p (n bytes left, the first 0x80 or more) to
// out in UTF-8, advancing out; a lead byte without a trail byte after it is
// "?", and what follows it is read again. Returns the bytes read.
std::size_t gbkCharToUtf8(const Byte* p, std::size_t n, char*& out) {
  std::size_t length = 1;
  std::uint16_t c = cp936::singleByteChar[p[0] - 0x80];
  if (c == 0 && n >= 2 && p[1] >= 0x40 && p[1] != 0xFF) {
    c = cp936::doubleByteChar[(p[0] - 0x81) * 191 + p[1] - 0x40];
    length = 2;
  }
  if (c == 0) {
    *out++ = '?';
    return 1;
  }
  if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
  } else {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  }
  *out++ = static_cast<char>(0x80 | (c & 0x3F));
  return length;
}

// Converts in, copying ASCII runs as they are and every other character
// with step; growth bounds the output bytes per input byte.
template <std::size_t (*step)(const Byte*, std::size_t, char*&)>
std::string convert(std::string_view in, std::size_t growth) {
  std::string out(in.size() * growth, '\0');
  const auto* p = reinterpret_cast<const Byte*>(in.data());
  const std::size_t n = in.size();
  char* o = out.data();
  for (std::size_t i = 0; i < n;) {
    const std::size_t ascii = copyAscii(p + i, n - i, o);
    i += ascii;
    o += ascii;
    if (i < n) i += step(p + i, n - i, o);
  }
  out.resize(o - out.data());
  return out;
}

}  // namespace

// A GBK byte gives at most three UTF-8 bytes; no character takes more bytes
// in GBK than in UTF-8.
std::string convertGbkToUtf8(std::string_view gbk) { return convert<gbkCharToUtf8>(gbk, 3); }

std::string convertUtf8ToGbk(std::string_view utf8) { return convert<utf8CharToGbk>(utf8, 1); }

}  // namespace luting
