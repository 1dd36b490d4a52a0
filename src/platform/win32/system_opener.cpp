// The system's handler for a link's scheme, through the shell (for magnet:
// links usually the torrent client).
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/codepage.h"
#include "platform/url_opener.h"
#include "platform/win32/wide_text.h"

namespace luting {

bool openWithSystem(const std::string& utf8Url) {
  const std::wstring url = convertGbkToWide(convertUtf8ToGbk(utf8Url));
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace luting
