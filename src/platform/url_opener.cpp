#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/codepage.h"

namespace luting {
namespace {

bool openWithDesktop(const std::string& utf8Url) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(utf8Url), QUrl::TolerantMode));
}

UrlOpener opener = openWithDesktop;

}  // namespace

bool openUrl(std::string_view gbkUrl) { return opener(convertGbkToUtf8(gbkUrl)); }

UrlOpener setUrlOpener(UrlOpener replacement) {
  const UrlOpener previous = opener;
  opener = replacement != nullptr ? replacement : openWithDesktop;
  return previous;
}

}  // namespace luting
