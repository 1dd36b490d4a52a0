// The desktop's handler for a link's scheme, through Qt.
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/url_opener.h"

namespace luting {

bool openWithSystem(const std::string& utf8Url) {
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(utf8Url), QUrl::TolerantMode));
}

}  // namespace luting
