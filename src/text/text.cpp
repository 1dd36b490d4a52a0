#include "text/text.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/window.h"

namespace luting {

// "#引号" in GBK.
const std::string quoteToken = "#\xD2\xFD\xBA\xC5";

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// Value of a percent digit: its index in hexDigits after upper-casing,
// -2 when it is not a hex digit.
int digitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -2;
}

bool passesUnencoded(unsigned char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// The named references a link may hold: those of XML.
struct NamedReference {
  std::string_view name;
  char character;
};
constexpr NamedReference namedReferences[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};

// The code point of a numeric reference's body ("#38", "#x26"), 0xFFFD for a
// number that is no character, -1 when the body is no numeric reference.
long numericReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return -1;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return -1;
  long value = 0;
  for (const unsigned char c : digits) {
    const int digit = digitValue(c);
    if (digit < 0 || (!hex && digit > 9)) return -1;
    if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + digit;  // stays out of range
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  return value == 0 || surrogate || value > 0x10FFFF ? 0xFFFD : value;
}

void appendUtf8(std::string& out, long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Appends what a reference's body (between "&" and ";") stands for, in GBK;
// false when it stands for nothing known.
bool appendReference(std::string& out, std::string_view body) {
  for (const NamedReference& named : namedReferences) {
    if (body == named.name) {
      out += named.character;
      return true;
    }
  }
  const long cp = numericReference(body);
  if (cp < 0) return false;
  std::string utf8;
  appendUtf8(utf8, cp);
  out += gbkFromUtf8(utf8);
  return true;
}

std::string replaceQuoteToken(std::string_view marker) {
  std::string out(marker);
  for (std::size_t at = out.find(quoteToken); at != std::string::npos;
       at = out.find(quoteToken, at + 1)) {
    out.replace(at, quoteToken.size(), "\"");
  }
  return out;
}

}  // namespace

std::string_view upToNul(std::string_view bytes) {
  return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

std::string utf8FromGbk(std::string_view gbk) { return convertGbkToUtf8(upToNul(gbk)); }

std::string gbkFromUtf8(std::string_view utf8) { return convertUtf8ToGbk(upToNul(utf8)); }

std::string percentEncode(std::string_view keyword) {
  std::string out;
  if (keyword.empty()) return out;
  const std::string utf8 = utf8FromGbk(keyword);
  out.reserve(utf8.size() * 3);
  for (const unsigned char c : utf8) {
    if (passesUnencoded(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hexDigits[c >> 4];
      out += hexDigits[c & 0xF];
    }
  }
  return out;
}

std::string percentDecode(std::string_view page) { return percentDecodeOwned(std::string(page)); }

std::string percentDecodeOwned(std::string page) {
  // Each %XY shrinks to at most one byte, so the decoded bytes are written
  // back over the page behind the reading position.
  char* const out = page.data();
  const std::size_t n = page.size();
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < n) {
    // The run up to the next "%" in one go.
    const void* hit = std::memchr(out + i, '%', n - i);
    const std::size_t pct = hit ? static_cast<const char*>(hit) - out : n;
    if (written != i) std::memmove(out + written, out + i, pct - i);
    written += pct - i;
    if (pct == n) break;
    // A digit past the end counts 0; one that is no hex digit counts -2.
    const int hi = pct + 1 < n ? digitValue(out[pct + 1]) : 0;
    const int lo = pct + 2 < n ? digitValue(out[pct + 2]) : 0;
    const char v = static_cast<char>((hi * 16 + lo) & 0xFF);
    if (v != 0) out[written++] = v;
    i = pct + 3;
  }
  page.resize(written);
  return gbkFromUtf8(page);
}

std::size_t findMarker(std::string_view text, std::string_view marker, std::size_t from) {
  if (marker.empty()) return from <= text.size() ? from : std::string_view::npos;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t boundary = from;  // the start of a character
  while (boundary < text.size()) {
    const void* found =
        memmem(text.data() + boundary, text.size() - boundary, marker.data(), marker.size());
    if (found == nullptr) return std::string_view::npos;
    const std::size_t hit = static_cast<const char*>(found) - text.data();
    // A hit counts only where a character begins, not on the second byte of
    // a double-byte one. A byte below 0x80 always ends a character, so one
    // begins right after it; from there the bytes of 0x80 or more pair up,
    // and the hit begins a character when an even number of them precede it.
    std::size_t run = hit;
    while (run > boundary && p[run - 1] >= 0x80) --run;
    if ((hit - run) % 2 == 0) return hit;
    boundary = hit + 1;  // the hit was a second byte: the next character starts after it
  }
  return std::string_view::npos;
}

std::string textBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker) {
  const std::string start = replaceQuoteToken(startMarker);
  const std::string end = replaceQuoteToken(endMarker);
  const std::size_t at = findMarker(text, start, 0);
  if (at == std::string_view::npos) return {};
  const std::size_t p = at + start.size();
  const std::size_t stop = findMarker(text, end, p);
  if (stop == std::string_view::npos) return {};
  return std::string(text.substr(p, stop - p));
}

std::size_t collectTextsBetween(std::string_view text, std::string_view startMarker,
                                std::string_view endMarker, std::vector<std::string>& list) {
  list.clear();
  // An empty start marker would match at the same place for ever.
  if (startMarker.empty()) return 0;
  std::size_t s = 0;
  for (;;) {
    const std::size_t at = findMarker(text, startMarker, s);
    if (at == std::string_view::npos) break;
    const std::size_t p = at + startMarker.size();
    s = p;  // the next start marker is looked for right after this one
    const std::size_t stop = findMarker(text, endMarker, p);
    if (stop == std::string_view::npos) break;
    list.emplace_back(text.substr(p, stop - p));
    for (int turn = 0; turn < 3; ++turn) processPendingMessages();
  }
  return list.size();
}

std::string resolveCharacterReferences(std::string_view link) {
  // "&" and ";" are below every GBK trail byte, so each one found is a
  // character of its own, and a body of ASCII alone holds no GBK character.
  constexpr std::size_t longestBody = 10;  // "#x10FFFF" and a few leading zeros
  std::string out;
  out.reserve(link.size());
  std::size_t from = 0;
  for (std::size_t amp = link.find('&'); amp != std::string_view::npos;
       amp = link.find('&', from)) {
    out.append(link.substr(from, amp - from));
    from = amp + 1;
    const std::size_t semicolon = link.substr(0, amp + 2 + longestBody).find(';', amp + 1);
    if (semicolon != std::string_view::npos &&
        appendReference(out, link.substr(amp + 1, semicolon - amp - 1))) {
      from = semicolon + 1;
    } else {
      out += '&';
    }
  }
  out.append(link.substr(from));
  return out;
}

bool isMagnetLink(std::string_view link) {
  constexpr std::string_view scheme = "magnet:";
  if (link.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = link[i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != scheme[i]) return false;
  }
  return true;
}

}  // namespace luting
