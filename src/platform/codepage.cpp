#include "platform/codepage.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage_tables.h"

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

// Length of the UTF-8 sequence at p: the whole character when well-formed
// (wellFormed set), else its maximal ill-formed subpart, at least 1.
std::size_t utf8SequenceLength(const Byte* p, std::size_t n, bool& wellFormed) {
  wellFormed = false;
  const Byte b = p[0];
  std::size_t need;
  Byte lo = 0x80, hi = 0xBF;  // range of the second byte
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
    const Byte c = p[i];
    if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return i;
  }
  wellFormed = i == need + 1;
  return i;
}

// The GBK code of the well-formed UTF-8 character of length 2 to 4 at p, or
// 0 when code page 936 has none (it has none beyond the BMP).
std::uint16_t gbkCodeOf(const Byte* p, std::size_t length) {
  if (length == 2) return cp936::codeOfChar[(p[0] & 0x1F) << 6 | (p[1] & 0x3F)];
  if (length == 3)
    return cp936::codeOfChar[(p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)];
  return 0;
}

// The character of the GBK bytes at p, and their length through length;
// 0 where the first byte is a lead byte without a trail byte after it.
std::uint16_t charOfGbk(const Byte* p, std::size_t n, std::size_t& length) {
  length = 1;
  if (const std::uint16_t c = cp936::singleByteChar[p[0] - 0x80]) return c;
  if (n < 2 || p[1] < 0x40 || p[1] == 0xFF) return 0;
  length = 2;
  return cp936::doubleByteChar[(p[0] - 0x81) * 191 + p[1] - 0x40];
}

// Writes the BMP character c in UTF-8 (two or three bytes: c >= 0x80).
char* writeUtf8(std::uint16_t c, char* out) {
  if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
  } else {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  }
  *out++ = static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

}  // namespace

std::string convertGbkToUtf8(std::string_view gbk) {
  std::string out(gbk.size() * 3, '\0');  // a GBK byte gives at most three
  const auto* in = reinterpret_cast<const Byte*>(gbk.data());
  const std::size_t n = gbk.size();
  char* o = out.data();
  for (std::size_t i = 0; i < n;) {
    const std::size_t ascii = copyAscii(in + i, n - i, o);
    i += ascii;
    o += ascii;
    if (i == n) break;
    std::size_t length;
    const std::uint16_t c = charOfGbk(in + i, n - i, length);
    if (c == 0) {
      *o++ = '?';  // the trail byte, if any, is read again on its own
      length = 1;
    } else {
      o = writeUtf8(c, o);
    }
    i += length;
  }
  out.resize(o - out.data());
  return out;
}

std::string_view leadingCharacters(std::string_view gbk, std::size_t maxBytes) {
  if (gbk.size() <= maxBytes) return gbk;
  std::size_t n = 0;
  for (;;) {
    const Byte lead = static_cast<Byte>(gbk[n]);
    const std::size_t next = n + (lead >= 0x81 && lead <= 0xFE ? 2 : 1);
    if (next > maxBytes) return gbk.substr(0, n);
    n = next;
  }
}

std::string convertUtf8ToGbk(std::string_view utf8) {
  std::string out(utf8.size(), '\0');  // no character takes more bytes in GBK
  const auto* in = reinterpret_cast<const Byte*>(utf8.data());
  const std::size_t n = utf8.size();
  char* o = out.data();
  for (std::size_t i = 0; i < n;) {
    const std::size_t ascii = copyAscii(in + i, n - i, o);
    i += ascii;
    o += ascii;
    if (i == n) break;
    bool wellFormed;
    const std::size_t length = utf8SequenceLength(in + i, n - i, wellFormed);
    const std::uint16_t code = wellFormed ? gbkCodeOf(in + i, length) : 0;
    i += length;
    if (code == 0) {
      *o++ = '?';
    } else if (code < 0x100) {
      *o++ = static_cast<char>(code);
    } else {
      *o++ = static_cast<char>(code >> 8);
      *o++ = static_cast<char>(code & 0xFF);
    }
  }
  out.resize(o - out.data());
  return out;
}

}  // namespace luting
