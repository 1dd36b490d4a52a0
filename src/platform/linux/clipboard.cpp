/*
 * Puts GBK text on the system clipboard through Qt, converting it to UTF-8 first; returns false
 * when there is no clipboard to put it on.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "platform/codepage.h"

namespace luting {

bool putClipboardText(std::string_view gbkText) {
  // QGuiApplication::clipboard needs a GUI application, so a plain QCoreApplication, or none at
  // all, gives false.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  clipboard->setText(QString::fromUtf8(convertGbkToUtf8(gbkText)), QClipboard::Clipboard);
  return true;
}

}  // namespace luting
