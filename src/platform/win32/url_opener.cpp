// Opening a link with the handler the system has for its scheme
// (ShellExecute; for magnet: links usually the torrent client).
#include "platform/url_opener.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/codepage.h"
#include "platform/win32/wide_text.h"

namespace luting {
namespace {

bool openWithShell(const std::string& utf8Url) {
  const std::wstring url = convertGbkToWide(convertUtf8ToGbk(utf8Url));
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

UrlOpener opener = openWithShell;

}  // namespace

bool openUrl(std::string_view gbkUrl) { return opener(convertGbkToUtf8(gbkUrl)); }

UrlOpener setUrlOpener(UrlOpener replacement) {
  const UrlOpener previous = opener;
  opener = replacement != nullptr ? replacement : openWithShell;
  return previous;
}

}  // namespace luting
