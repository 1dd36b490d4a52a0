// The window's own caption on Wayland. There the compositor may draw no
// frame, and the one Qt draws then offers minimise and maximise whatever the
// window's flags say: maximise had the compositor end the program (a
// fixed-size window cannot take the maximised size), and minimise hid the
// window with no way back on compositors without a task bar. So on Wayland
// the window is frameless and draws its caption itself: icon, title and close
// box; dragging the caption moves the window, a right click opens its system
// menu.
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include "platform/linux/window_parts.h"

namespace luting {
namespace {

constexpr int captionHeight = 28;  // with the 572 of the controls, 600 in all
constexpr int iconSize = 16;

class CaptionEvents final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* caption = static_cast<QWidget*>(watched);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      if (QWindow* window = caption->window()->windowHandle()) window->startSystemMove();
      return true;
    }
    if (mouse->button() == Qt::RightButton) {
      auto* menu = new QMenu(caption);
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->setAccessibleName(QStringLiteral("系统菜单"));
      QWidget* window = caption->window();
      menu->addAction(QStringLiteral("关闭"), window, [window] { window->close(); });
      menu->popup(mouse->globalPosition().toPoint());
      return true;
    }
    return false;
  }
};

}  // namespace

bool drawsOwnCaption() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

int addOwnCaption(QWidget* window) {
  auto* caption = new QWidget(window);
  caption->setGeometry(0, 0, window->width(), captionHeight);
  caption->installEventFilter(new CaptionEvents(caption));

  auto* title = new QLabel(window->windowTitle(), caption);
  title->setGeometry(caption->rect());
  title->setAlignment(Qt::AlignCenter);
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);

  auto* icon = new QLabel(caption);
  icon->setGeometry(6, (captionHeight - iconSize) / 2, iconSize, iconSize);
  icon->setPixmap(window->windowIcon().pixmap(iconSize, iconSize));
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* close = new QToolButton(caption);
  close->setGeometry(window->width() - captionHeight, 2, captionHeight - 4, captionHeight - 4);
  close->setIcon(window->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close->setAutoRaise(true);
  close->setFocusPolicy(Qt::NoFocus);  // the Tab ring holds the controls only
  close->setAccessibleName(QStringLiteral("关闭"));
  QObject::connect(close, &QToolButton::clicked, window, &QWidget::close);
  return captionHeight;
}

}  // namespace luting
