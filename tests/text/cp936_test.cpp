// The conversions against Windows' code page 936: its private-use mappings,
// the bytes 0x80 and 0xFF, and "?" for whatever the other side lacks.
#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

using namespace luting;

namespace {

std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::string bytes(unsigned a, unsigned b) { return {static_cast<char>(a), static_cast<char>(b)}; }

// Codes as Windows maps them, both ways. glibc's CP936 has none of the
// private-use ones.
TEST(Cp936, WindowsMappingsBothWays) {
  const struct {
    const char* name;
    std::string gbk;
    char32_t c;
  } cases[] = {
      {"user_area_1_first", "\xAA\xA1", 0xE000},
      {"user_area_1_last", "\xAF\xFE", 0xE233},
      {"user_area_2_first", "\xF8\xA1", 0xE234},
      {"user_area_2_last", "\xFE\xFE", 0xE4C5},
      {"user_area_3_first", "\xA1\x40", 0xE4C6},
      {"user_area_3_last", "\xA7\xA0", 0xE765},
      {"private_a2ab", "\xA2\xAB", 0xE766},
      {"private_a8bc", "\xA8\xBC", 0xE7C7},
      {"private_d7fa", "\xD7\xFA", 0xE810},
      {"private_fe50", "\xFE\x50", 0xE815},
      {"byte_ff", "\xFF", 0xF8F5},
      {"euro_byte_80", "\x80", 0x20AC},
      {"em_dash", "\xA1\xAA", 0x2014},
      {"first_extension_code", "\x81\x40", 0x4E02},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8FromGbk(c.gbk), utf8Of(c.c)) << c.name;
    EXPECT_EQ(gbkFromUtf8(utf8Of(c.c)), c.gbk) << c.name;
  }
}

TEST(Cp936, WhatTheOtherSideLacksIsOneQuestionMark) {
  const struct {
    const char* name;
    std::string in, out;
  } toGbk[] =
      {
          // ICU's and iconv's stock handling drops these without a trace.
          {"soft_hyphen", "a" + utf8Of(0xAD) + "b", "a?b"},
          {"zero_width_space", utf8Of(0x200B), "?"},
          {"byte_order_mark", utf8Of(0xFEFF), "?"},
          {"tag_character", utf8Of(0xE0001) + utf8Of(0xE0041), "??"},
          {"supplementary", utf8Of(0x1F600), "?"},
          {"supplementary_cjk", utf8Of(0x20000), "?"},
          {"c1_control_not_euro", utf8Of(0x80), "?"},
          {"private_use_unmapped", utf8Of(0xF8F6), "?"},
          {"no_best_fit", utf8Of(0x30FB) + utf8Of(0xFFFD), "??"},
      },
    toUtf8[] = {
        {"lead_before_ff", "\x81\xFF", "?" + utf8Of(0xF8F5)},
        {"last_lead_before_ff", "\xFE\xFF", "?" + utf8Of(0xF8F5)},
        {"lead_before_7f",
         "\x81\x7F"
         "a",
         "?\x7F"
         "a"},
    };
  for (const auto& c : toGbk) EXPECT_EQ(gbkFromUtf8(c.in), c.out) << c.name;
  for (const auto& c : toUtf8) EXPECT_EQ(utf8FromGbk(c.in), c.out) << c.name;
}

// Every two-byte code is one character that comes back to the same code;
// a lead byte before a byte that is no trail is one "?".
TEST(Cp936, EveryTwoByteCodeComesBack) {
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x01; trail <= 0xFF; ++trail) {
      const std::string code = bytes(lead, trail);
      const std::string utf8 = utf8FromGbk(code);
      if (trail >= 0x40 && trail != 0x7F && trail != 0xFF) {
        ASSERT_EQ(gbkFromUtf8(utf8), code) << std::hex << lead << trail;
      } else {
        ASSERT_EQ(utf8, "?" + utf8FromGbk(code.substr(1))) << std::hex << lead << trail;
      }
    }
  }
}

// Every BMP character is "?" or the one character of its code.
TEST(Cp936, EveryBmpCharacterComesBackOrIsQuestionMark) {
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string gbk = gbkFromUtf8(utf8Of(c));
    if (gbk == "?") continue;
    ASSERT_EQ(utf8FromGbk(gbk), utf8Of(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Cp936, EverySupplementaryCharacterIsOneQuestionMark) {
  std::string all;
  for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) all += utf8Of(c);
  EXPECT_EQ(gbkFromUtf8(all), std::string(0x100000, '?'));
}

}  // namespace
