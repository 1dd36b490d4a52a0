// The opener openUrl hands links to, for both layers.
#include "platform/url_opener.h"

#include "platform/codepage.h"

namespace luting {
namespace {

UrlOpener opener = openWithSystem;

}  // namespace

bool openUrl(std::string_view gbkUrl) { return opener(convertGbkToUtf8(gbkUrl)); }

UrlOpener setUrlOpener(UrlOpener replacement) {
  const UrlOpener previous = opener;
  opener = replacement != nullptr ? replacement : openWithSystem;
  return previous;
}

}  // namespace luting
