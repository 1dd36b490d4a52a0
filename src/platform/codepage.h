// Code-page conversion between GBK and UTF-8 as Windows' code page 936 has
// it, private-use mappings and the euro byte 0x80 included, without best-fit
// substitutes. Every character the target cannot hold, and every maximal
// ill-formed input sequence, comes out as one "?". Safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace luting {

std::string convertGbkToUtf8(std::string_view gbk);
std::string convertUtf8ToGbk(std::string_view utf8);

// The whole characters at the start of a GBK text, at most maxBytes of them.
std::string_view leadingCharacters(std::string_view gbk, std::size_t maxBytes);

}  // namespace luting
