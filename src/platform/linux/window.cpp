// The search window: its controls, their settings, and the events the
// program's handlers are bound to.
#include "platform/window.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <climits>

#include "platform/linux/paint_pacing.h"
#include "platform/linux/result_cells.h"
#include "platform/linux/result_list.h"
#include "platform/linux/window_look.h"
#include "platform/linux/window_parts.h"
#include "platform/window_controls.h"

namespace luting {
namespace {

constexpr int windowWidth = 861;
constexpr int windowHeight = 600;

QWidget* searchWindow = nullptr;
QTableView* resultView = nullptr;
bool inMessageLoop = false;
bool ownCaption = false;  // Wayland: see caption.cpp

// What assistive technologies announce for the controls (as in controlInfo).
// A label is announced by its caption, a button by its text.
constexpr const char* accessibleNames[] = {"关键词", nullptr,    nullptr,   nullptr,
                                           nullptr,  "搜索结果", "磁力链接"};
constexpr const char* accessibleDescriptions[] = {
    nullptr, nullptr, nullptr, "网站报告的结果总数", "已加载的结果数", nullptr, nullptr};

// The program's icon, drawn from its SVG at build time in the sizes title
// bars and task switchers ask for (an SVG reader may be missing at run time).
QIcon programIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
  return icon;
}

// Fits the window to the frame the window system draws; its margins are
// known only once the window is shown, and may arrive later still. Where the
// window grows, it is centred again by its outer frame. Platforms without a
// window system (offscreen, minimal) draw none, though offscreen reports
// margins: there the client area is 861x600.
void fitFrame() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  const QRect frame = searchWindow->frameGeometry();
  const QRect client = searchWindow->geometry();
  const ClientSize fitted =
      fittedClientSize({client.left() - frame.left(), frame.right() - client.right(),
                        client.top() - frame.top(), frame.bottom() - client.bottom()});
  const QSize size(fitted.width, fitted.height);
  if (ownCaption) {
    // Never fixed there: a compositor that maximises the window anyway
    // would end a program whose window cannot take the size it was given.
    // It goes back to its size as soon as it is in its normal state again.
    if (searchWindow->size() != size &&
        !(searchWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
      QTimer::singleShot(0, searchWindow, [size] { searchWindow->resize(size); });
    return;
  }
  if (searchWindow->minimumSize() == size && searchWindow->maximumSize() == size) return;
  searchWindow->setFixedSize(size);
  if (const QScreen* screen = searchWindow->screen()) {
    const QRect area = screen->geometry();
    const QSize outer = size + frame.size() - client.size();
    searchWindow->move(area.x() + (area.width() - outer.width()) / 2,
                       area.y() + (area.height() - outer.height()) / 2);
  }
}

// The window is never maximised nor full screen; a window manager or
// compositor that makes it so anyway is asked to take it back.
void keepNormalState() {
  if (searchWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
    QTimer::singleShot(0, searchWindow, [] {
      searchWindow->setWindowState(searchWindow->windowState() &
                                   ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    });
}

// Esc closes the window, clicks in the list report, the frame is kept fitted.
class WindowEvents final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (resultView != nullptr && takeResultListEvent(resultView, watched, event)) return true;
    switch (event->type()) {
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
          searchWindow->close();
          return true;
        }
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // A click on the empty area deselects, as a report list does; the
        // view itself would keep the selection there.
        if (resultView != nullptr && watched == resultView->viewport()) {
          const auto* mouse = static_cast<QMouseEvent*>(event);
          if (!resultView->indexAt(mouse->position().toPoint()).isValid())
            resultView->clearSelection();
          else if (event->type() == QEvent::MouseButtonDblClick &&
                   mouse->button() == Qt::LeftButton)
            fireWindowEvent(WindowEvent::resultDoubleClicked);
        }
        break;
      case QEvent::MouseButtonRelease:
        // The selection followed the press already.
        if (resultView != nullptr && watched == resultView->viewport() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
          fireWindowEvent(WindowEvent::resultClicked);
        break;
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
        if (watched == searchWindow) fitFrame();
        break;
      case QEvent::WindowStateChange:
        if (watched == searchWindow) keepNormalState();
        break;
      case QEvent::ApplicationPaletteChange:
        // The desktop turned light or dark while the window is open.
        if (watched == searchWindow)
          searchWindow->setPalette(searchWindowPalette(QApplication::palette()));
        break;
      case QEvent::Close:
        if (watched == searchWindow && inMessageLoop) QCoreApplication::exit(0);
        break;
      default:
        break;
    }
    return false;
  }
};

// The top of the controls' area: below the window's own caption, if any.
int controlsTop = 0;

template <typename Widget>
Widget* addControl(int index, QObject* events) {
  auto* widget = new Widget(searchWindow);
  widget->setObjectName(
      QString::fromUtf8(controlInfo[index].name.data(), controlInfo[index].name.size()));
  const ControlPlace& at = controlInfo[index].place;
  widget->setGeometry(at.left, controlsTop + at.top, at.width, at.height);
  if (accessibleNames[index] != nullptr)
    widget->setAccessibleName(QString::fromUtf8(accessibleNames[index]));
  if (accessibleDescriptions[index] != nullptr)
    widget->setAccessibleDescription(QString::fromUtf8(accessibleDescriptions[index]));
  widget->installEventFilter(events);
  controlWidgets[index] = widget;
  return widget;
}

QLineEdit* addEdit(int index, QObject* events) {
  auto* edit = addControl<QLineEdit>(index, events);
  edit->setFrame(true);
  edit->setMaxLength(INT_MAX);
  edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return edit;
}

QPushButton* addButton(int index, const QString& text, QObject* events) {
  auto* button = addControl<QPushButton>(index, events);
  button->setText(text);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLabel* addLabel(int index, QObject* events) {
  auto* label = addControl<QLabel>(index, events);
  label->setTextFormat(Qt::PlainText);
  label->setFrameShape(QFrame::NoFrame);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(false);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

QTableView* addList(int index, QObject* events) {
  auto* view = addControl<QTableView>(index, events);
  resultModel = new ResultListModel(view);
  view->setModel(resultModel);
  view->setItemDelegate(new ResultCellDelegate(resultModel, view));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setTabKeyNavigation(false);
  view->setSortingEnabled(false);
  view->setShowGrid(true);
  view->setWordWrap(false);
  view->setCornerButtonEnabled(false);
  view->setAlternatingRowColors(false);
  view->setFrameShape(QFrame::StyledPanel);
  view->setFrameShadow(QFrame::Sunken);
  view->setMouseTracking(false);
  view->viewport()->setAttribute(Qt::WA_Hover, false);
  view->viewport()->installEventFilter(events);
  addResultMenu(view);

  QHeaderView* header = view->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setHighlightSections(false);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int i = 0; i < 3; ++i) view->setColumnWidth(i, resultColumnWidths[i]);

  // One fixed height for every row keeps very long lists quick.
  QHeaderView* rows = view->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(view->fontMetrics().height() + 4);
  return view;
}

}  // namespace

void initPlatform(int& argc, char** argv) {
  // Lives to the end of the process.
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
  // Lets desktops match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.luting_search.LutingSearch"));
  recordWindowThread();
}

void createSearchWindow() {
  if (searchWindow != nullptr) return;
  recordWindowThread();

  // No minimise and no maximise button, wherever the frame comes from.
  // (Qt drops the frameless hint when it comes with the caption's hints.)
  ownCaption = drawsOwnCaption();
  searchWindow =
      new QWidget(nullptr, ownCaption ? Qt::Window | Qt::FramelessWindowHint
                                      : Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  searchWindow->setWindowTitle(QStringLiteral("鹭汀种子搜索/澜屿软件"));
  searchWindow->setWindowIcon(programIcon());
  searchWindow->setPalette(searchWindowPalette(QApplication::palette()));
  if (ownCaption)
    searchWindow->resize(windowWidth, windowHeight);
  else
    searchWindow->setFixedSize(windowWidth, windowHeight);
  auto* events = new WindowEvents(searchWindow);
  searchWindow->installEventFilter(events);
  controlsTop = ownCaption ? addOwnCaption(searchWindow) : 0;
  pacePaints(searchWindow);

  // Created in Tab order, which is also set explicitly below.
  QPushButton* start = addButton(1, QStringLiteral("开始搜索"), events);
  resultView = addList(5, events);
  addEdit(0, events);
  QPushButton* stop = addButton(2, QStringLiteral("停止搜索"), events);
  addEdit(6, events);
  addLabel(3, events);
  addLabel(4, events);
  for (std::size_t i = 1; i < tabRing.size(); ++i)
    QWidget::setTabOrder(controlWidgets[tabRing[i - 1]], controlWidgets[tabRing[i]]);

  QObject::connect(start, &QPushButton::clicked,
                   [] { fireWindowEvent(WindowEvent::startClicked); });
  QObject::connect(stop, &QPushButton::clicked, [] { fireWindowEvent(WindowEvent::stopClicked); });

  // Centred by its outer frame, as far as the frame is known yet. (Wayland
  // leaves the place of a window to the compositor.)
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->geometry();
    searchWindow->move(area.x() + (area.width() - windowWidth) / 2,
                       area.y() + (area.height() - windowHeight) / 2);
  }
  start->setFocus(Qt::OtherFocusReason);
  searchWindow->show();
  searchWindow->activateWindow();
  fireWindowEvent(WindowEvent::created);
}

QWidget* searchWindowWidget() { return searchWindow; }

int runMessageLoop() {
  if (searchWindow == nullptr || !searchWindow->isVisible()) return 0;
  inMessageLoop = true;
  const int code = QApplication::exec();
  inMessageLoop = false;
  return code;
}

void destroySearchWindow() {
  controlWidgets.fill(nullptr);
  resultModel = nullptr;
  resultView = nullptr;
  delete searchWindow;
  searchWindow = nullptr;
}

void processPendingMessages() {
  if (onWindowThread() && QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents();
}

}  // namespace luting
