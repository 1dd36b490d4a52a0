// Code page 936 through Windows' own conversion (MultiByteToWideChar and
// WideCharToMultiByte), a block at a time through UTF-16. Windows' handling
// of ill-formed input differs from the program's rules, so the input's
// structure is read here first: every maximal ill-formed sequence becomes one
// "?" before Windows sees it, and every character the other side lacks is one
// "?" too (no best-fit substitutes).
#include "platform/codepage.h"

#include <windows.h>

#include <string>

#include "platform/codepage_common.h"
#include "platform/win32/wide_text.h"

namespace luting {
namespace {

using Byte = unsigned char;

constexpr UINT kGbk = 936;
constexpr std::size_t kBlock = 1 << 16;  // UTF-16 units a call converts at most

// Appends the UTF-16 text w converted to GBK (page 936) or UTF-8 to out.
void appendFromWide(UINT page, const std::wstring& w, std::string& out) {
  if (w.empty()) return;
  const bool gbk = page == kGbk;
  const std::size_t at = out.size();
  out.resize(at + w.size() * 3);  // no BMP character takes more bytes in either
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(
      page, gbk ? WC_NO_BEST_FIT_CHARS : 0, w.data(), static_cast<int>(w.size()), out.data() + at,
      static_cast<int>(w.size() * 3), gbk ? "?" : nullptr, gbk ? &usedDefault : nullptr);
  out.resize(at + n);
}

// Converts a block of well-formed GBK characters to UTF-16; a character
// without a mapping is "?". Windows maps the byte 0xFF alone to U+F8F5;
// Wine's table lacks it, so it is mapped here.
std::wstring wideFromGbk(const std::string& block) {
  std::wstring w(block.size(), L'\0');
  int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, block.data(),
                              static_cast<int>(block.size()), w.data(), static_cast<int>(w.size()));
  if (n == 0) {  // one character at a time, to find the ones without a mapping
    for (std::size_t i = 0; i < block.size();) {
      const int length = isGbkLead(static_cast<Byte>(block[i])) ? 2 : 1;
      if (MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, block.data() + i, length, w.data() + n,
                              1) != 1)
        w[n] = block[i] == '\xFF' ? L'\xF8F5' : L'?';
      ++n;
      i += length;
    }
  }
  w.resize(n);
  return w;
}

// The UTF-16 unit of a well-formed UTF-8 sequence of a BMP character.
wchar_t bmpCharacter(const Byte* p, std::size_t length) {
  switch (length) {
    case 1:
      return p[0];
    case 2:
      return static_cast<wchar_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    default:
      return static_cast<wchar_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
  }
}

}  // namespace

namespace {

// Converts GBK to UTF-16 a block at a time, handing each block to take.
template <typename Take>
void gbkToWideBlocks(std::string_view gbk, Take take) {
  const auto* p = reinterpret_cast<const Byte*>(gbk.data());
  const std::size_t n = gbk.size();
  std::string block;
  block.reserve(kBlock);
  for (std::size_t i = 0; i < n;) {
    block.clear();
    while (i < n && block.size() + 2 <= kBlock) {
      if (!isGbkLead(p[i])) {
        block += static_cast<char>(p[i++]);
      } else if (i + 1 < n && isGbkTrail(p[i + 1])) {
        block.append(gbk.substr(i, 2));
        i += 2;
      } else {  // a lead byte without its trail byte; what follows is read again
        block += '?';
        ++i;
      }
    }
    take(wideFromGbk(block));
  }
}

}  // namespace

std::string convertGbkToUtf8(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size());
  gbkToWideBlocks(gbk, [&out](const std::wstring& w) { appendFromWide(CP_UTF8, w, out); });
  return out;
}

std::wstring convertGbkToWide(std::string_view gbk) {
  std::wstring out;
  gbkToWideBlocks(gbk, [&out](const std::wstring& w) { out += w; });
  return out;
}

std::string convertWideToGbk(std::wstring_view wide) {
  std::string out;
  std::wstring block;
  block.reserve(kBlock);
  for (std::size_t i = 0; i < wide.size();) {
    block.clear();
    while (i < wide.size() && block.size() < kBlock) {
      const wchar_t c = wide[i++];
      if (c >= 0xD800 && c <= 0xDFFF) {
        // Code page 936 has no character beyond the BMP: a pair is one "?",
        // as is a lone surrogate.
        if (c <= 0xDBFF && i < wide.size() && wide[i] >= 0xDC00 && wide[i] <= 0xDFFF) ++i;
        block += L'?';
      } else {
        block += c;
      }
    }
    appendFromWide(kGbk, block, out);
  }
  return out;
}

std::string convertUtf8ToGbk(std::string_view utf8) {
  const auto* p = reinterpret_cast<const Byte*>(utf8.data());
  const std::size_t n = utf8.size();
  std::string out;
  std::wstring wide;
  out.reserve(n);
  wide.reserve(kBlock);
  for (std::size_t i = 0; i < n;) {
    wide.clear();
    while (i < n && wide.size() < kBlock) {
      bool wellFormed;
      const std::size_t length = utf8SequenceLength(p + i, n - i, wellFormed);
      // Code page 936 has no character beyond the BMP.
      wide += wellFormed && length < 4 ? bmpCharacter(p + i, length) : L'?';
      i += length;
    }
    appendFromWide(kGbk, wide, out);
  }
  return out;
}

}  // namespace luting
