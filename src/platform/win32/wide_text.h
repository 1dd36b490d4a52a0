// GBK Texts to and from the wide-character API of the Win32 layer, through
// code page 936 with the program's own rules (codepage.h): one "?" per
// character the other side lacks and per malformed sequence.
#pragma once

#include <string>
#include <string_view>

namespace luting {

std::wstring convertGbkToWide(std::string_view gbk);
std::string convertWideToGbk(std::wstring_view wide);

}  // namespace luting
