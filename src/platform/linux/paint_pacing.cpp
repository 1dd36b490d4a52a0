#include "platform/linux/paint_pacing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace luting {
namespace {

// Holds back a window's update requests that come within a frame of its last
// paint, and sends one at the start of the next frame instead.
class PaintPacer final : public QObject {
 public:
  explicit PaintPacer(QWidget* window) : QObject(window), window_(window) {
    due_.setSingleShot(true);
    connect(&due_, &QTimer::timeout, this, [this] {
      QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    });
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest) return false;
    if (due_.isActive()) return true;  // a paint is due already
    const QScreen* screen = window_->screen();
    const qreal hz = screen != nullptr ? screen->refreshRate() : 0;
    const qint64 frameMs = hz >= 1 ? qint64(1000 / hz) : 16;
    const qint64 sincePainted = painted_.isValid() ? painted_.elapsed() : frameMs;
    if (sincePainted >= frameMs) {
      painted_.start();
      return false;  // paints now
    }
    due_.start(int(frameMs - sincePainted));
    return true;
  }

 private:
  QWidget* window_;
  QTimer due_;
  QElapsedTimer painted_;
};

}  // namespace

void pacePaints(QWidget* window) { new PaintPacer(window); }

}  // namespace luting
