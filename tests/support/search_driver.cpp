// The real program, pointed at a test site, with a scripted user: it types a
// keyword and presses 开始搜索, then closes the window after CLOSE ms, or
// with CLOSE "ended" once the search has ended, or with CLOSE "stdin" on a
// line of standard input other than these: "stop" presses 停止搜索, "start
// KEYWORD" searches for KEYWORD. It writes "closed" to standard output as it
// closes the window, and "ended ROWS" each time a search has ended.
// Usage: search_driver HOST CA_FILE KEYWORD CLOSE
#include <unistd.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/handlers.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "search/site.h"

namespace {

template <typename T>
T* control(const char* name) {
  return luting::searchWindowWidget()->findChild<T*>(QString::fromUtf8(name));
}

void say(const QByteArray& line) {
  std::fputs((line + '\n').constData(), stdout);
  std::fflush(stdout);
}

void closeWindow() {
  say("closed");
  if (QWidget* window = luting::searchWindowWidget()) window->close();
}

bool searching = false;

void search(const QString& keyword) {
  control<QLineEdit>("编辑框1")->setText(keyword);
  searching = true;
  control<QPushButton>("按钮1")->click();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const QString keyword = QString::fromUtf8(argv[3]);
  const bool onInput = std::strcmp(argv[4], "stdin") == 0;
  const bool whenEnded = std::strcmp(argv[4], "ended") == 0;
  const int closeAfterMs = std::atoi(argv[4]);
  luting::initPlatform(argc, argv);
  luting::setSiteForTesting(argv[1], argv[2]);
  QTimer::singleShot(0, [keyword] { search(keyword); });
  auto* watch = new QTimer;
  QObject::connect(watch, &QTimer::timeout, [whenEnded] {
    if (!searching || !luting::waitForAllThreads(std::chrono::milliseconds(0))) return;
    searching = false;
    say("ended " +
        QByteArray::number(control<QAbstractItemView>("超级列表框1")->model()->rowCount()));
    if (whenEnded) closeWindow();
  });
  watch->start(20);
  if (onInput) {
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(input, &QSocketNotifier::activated, [input] {
      char buffer[256];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) input->setEnabled(false);
      const QByteArray line = QByteArray(buffer, n > 0 ? n : 0).trimmed();
      if (line == "stop") {
        control<QPushButton>("按钮2")->click();
      } else if (line.startsWith("start ")) {
        search(QString::fromUtf8(line.mid(6)));
      } else {
        closeWindow();
      }
    });
  } else if (!whenEnded) {
    QTimer::singleShot(closeAfterMs, closeWindow);
  }
  return luting::runProgram(argc, argv);
}
