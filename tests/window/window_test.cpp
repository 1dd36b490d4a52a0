// The search window as built, its keyboard and mouse behaviour, and the
// control operations from the window's thread and from workers.
#include "platform/window.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "platform/clipboard.h"
#include "platform/linux/window_look.h"
#include "platform/thread.h"

using namespace luting;
using namespace std::chrono_literals;

namespace {

// Object name of the results table, passed to every list operation below; "超级列表框2" further down
// names no control, so operations on it return their failure values.
constexpr const char* listName = "超级列表框1";
// "中文" and "磁力" in GBK.
const std::string gbkChinese = "\xD6\xD0\xCE\xC4";
const std::string gbkMagnet = "\xB4\xC5\xC1\xA6";

// Bumped by the handlers bound in init and reset there before each window is created; the test
// reads them after its clicks and key presses.
std::atomic<int> createdCount{0};
std::atomic<int> startCount{0};
std::atomic<int> stopCount{0};
std::atomic<int> resultCount{0};
// Starts at -2, a value firstSelectedRow never returns in these tests, so a leftover -2 means the
// result handler has not run since init.
int selectedAtClick = -2;

// Writes to 标签2 through the same operation a worker would use; windowAsBuilt and controls_data
// expect "ready", which shows the controls exist by the time the created event fires.
void onCreated() {
  ++createdCount;
  setLabelCaption("标签2", "ready");
}
void onStart() { ++startCount; }
void onStop() { ++stopCount; }
// Records the selection as the handler sees it, so clicks can check that the row is already
// selected (or already cleared) when the event fires.
void onResult() {
  ++resultCount;
  selectedAtClick = firstSelectedRow(listName);
}

// Looks the child up by its UTF-8 object name under the current search window; findChild returns
// null when no child has that name or it is not a Widget, so callers must have a live window.
template <typename Widget>
Widget* control(const char* name) {
  return searchWindowWidget()->findChild<Widget*>(QString::fromUtf8(name));
}

// Returns an empty name when nothing has focus, so a comparison with a control name fails instead
// of dereferencing null.
QString focusName() {
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr ? focus->objectName() : QString();
}

// Runs body here, or on a worker while this thread keeps the events flowing.
void (*workerBody)() = nullptr;
// Set only after the body returns; runOn polls it while the window thread keeps handling events.
std::atomic<bool> workerDone{false};

// startDetachedThread takes a plain function with no arguments, so the body travels through
// workerBody; only one runOn call can be in flight at a time.
void runWorkerBody() {
  workerBody();
  workerDone = true;
}

// Returns false if the worker cannot start, does not finish within 10 s, or threads remain after 5
// s more; on the window thread the body runs directly and the result is always true.
bool runOn(bool onWorker, void (*body)()) {
  if (!onWorker) {
    body();
    return true;
  }
  workerBody = body;
  workerDone = false;
  if (!startDetachedThread(runWorkerBody)) return false;
  // qWaitFor processes events while it waits, which a worker's control operations need:
  // stopReleasesBlockedWorker shows a worker stays stuck in one while this thread runs no events.
  return QTest::qWaitFor([] { return workerDone.load(); }, 10000) && waitForAllThreads(5s);
}

// 1,000 times "中" and an "a": longer than a cell shows.
std::string longGbkTitle() {
  // 1,000 two-byte characters plus one byte makes 2,001 bytes; controlOperations expects cellText
  // to return every byte while the cell displays only 512 characters.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "\xD6\xD0";
  return text + "a";
}

// What the operation scripts below saw.
struct Seen {
  // -2 is a value no operation returns, so a field still at -2 shows the script never reached it;
  // -1 is what the operations return for no row or no control.
  int row0 = -2, wrongAppend = -2, selected = -2, unknownSelected = -2;
  int appendAfterDelete = -2, filled = -2;
  std::string cell01, cell12, outside, editBack, wrongEdit, unknownEdit, afterDelete;
  std::string longTitle;
};
// One shared record, reset in init; scripts write it on whichever thread runs them, and the test
// slot reads it only after runOn has returned.
Seen seen;

// The first append adds rows 0 and 1 and returns 0, the index of its first new row, then sets
// 标签2's caption; the second adds row 2 and returns 2, and its empty label name leaves the caption
// as it was.
void fillScript() {
  seen.row0 = appendRows(listName, {{"1", gbkChinese, ""}, {"2", "", "magnet:?xt=urn:btih:ab"}},
                         "标签2", gbkMagnet);
  seen.filled = appendRows(listName, {{"3", longGbkTitle(), gbkMagnet}}, "", "");
  // Reads back the stored text of the long title, not the shortened text the cell displays.
  seen.longTitle = cellText(listName, 2, 1);
  seen.cell01 = cellText(listName, 0, 1);
  seen.cell12 = cellText(listName, 1, 2);
  // The table has rows 0 to 2 and columns 0 to 2, so row 3, column 3 and row -1 each lie outside
  // it; each read returns empty, and so does their concatenation.
  seen.outside = cellText(listName, 3, 0) + cellText(listName, 0, 3) + cellText(listName, -1, 0);
  setLabelCaption("标签1", gbkChinese);
  setButtonEnabled("按钮2", false);
  // The round trip through editText is expected to return the same GBK bytes, and the edit's
  // cursor ends at position 0.
  setEditText("编辑框1", gbkChinese);
  seen.editBack = editText("编辑框1");
  // Nothing has been selected yet, so the expected result is -1.
  seen.selected = firstSelectedRow(listName);
  // Wrong kinds and unknown names do nothing.
  setEditText("标签2", "x");
  setLabelCaption("编辑框2", "x");
  setButtonEnabled("编辑框1", false);
  deleteAllRows("按钮1");
  // The edit is not a list, so appendRows returns -1 and also leaves 标签2's caption alone;
  // controlOperations checks that the caption still reads as set by the first append.
  seen.wrongAppend = appendRows("编辑框1", {{"1", "t", "l"}}, "标签2", "x");
  seen.wrongEdit = editText("按钮1");
  seen.unknownEdit = editText("编辑框9");
  seen.unknownSelected = firstSelectedRow("超级列表框2");
}

// Runs after the test has selected row 1 on the window thread, so it checks that a read from
// either thread sees that selection.
void selectedScript() { seen.selected = firstSelectedRow(listName); }

// After deleteAllRows, row 0 no longer exists and reads as empty, and the next append starts again
// at index 0.
void clearScript() {
  deleteAllRows(listName);
  seen.afterDelete = cellText(listName, 0, 1);
  seen.appendAfterDelete = appendRows(listName, {{"1", "t", "l"}}, "", "");
}

// Every operation runs after destroySearchWindow; each is expected to return its failure value
// (empty text or -1), and on a worker none may block, or runOn would fail.
void afterDestroyScript() {
  setEditText("编辑框1", "x");
  seen.editBack = editText("编辑框1");
  seen.row0 = appendRows(listName, {{"1", "t", "l"}}, "标签2", "x");
  seen.cell01 = cellText(listName, 0, 0);
  seen.selected = firstSelectedRow(listName);
}

// A worker held up in a control operation while the window's thread is busy.
enum class BlockedOp { appendRows, setEditText, cellText };
// Shared between the test and blockedBody; blockedText is a plain string, read by the test only
// after waitForAllThreads has confirmed that the worker ended.
std::atomic<BlockedOp> blockedOp{BlockedOp::appendRows};
std::atomic<bool> blockedEntered{false};
std::atomic<int> blockedNumber{-2};
std::atomic<int> laterNumber{-2};
// Starts as "unset" so that an empty result shows cellText really returned and was given up, not
// that it never ran.
std::string blockedText = "unset";

// blockedEntered is set before the operation so the test knows the worker has reached it; the
// operation cannot complete while the window thread only sleeps.
void blockedBody() {
  blockedEntered = true;
  switch (blockedOp.load()) {
    case BlockedOp::appendRows:
      blockedNumber = appendRows(listName, {{"1", "t", "l"}}, "", "");
      break;
    case BlockedOp::setEditText:
      setEditText("编辑框2", "dropped");
      break;
    case BlockedOp::cellText:
      blockedText = cellText(listName, 0, 0);
      break;
  }
  // Once stopped, a worker's further operations are dropped as well.
  laterNumber = appendRows(listName, {{"2", "t", "l"}}, "", "");
}

// Workers filling the list at the same time.
constexpr int fillerCount = 4;
// 4 workers × 150 rows gives the 600 rows workersFillTogether expects.
constexpr int rowsPerFiller = 150;
std::atomic<int> nextFiller{0};
std::atomic<int> fillerMismatches{0};
std::atomic<int> fillersDone{0};

// nextFiller++ gives each worker its own tag 0 to 3 whatever order they start in; a mismatch is
// counted when an append's index does not rise past the previous one, or when that row's column 0
// holds another worker's tag.
void fillerBody() {
  const std::string tag = std::to_string(nextFiller++);
  int previous = -1;
  for (int i = 0; i < rowsPerFiller; ++i) {
    // The title "tag/i" lets the test check afterwards that each worker's rows appear in the order
    // it issued them.
    const int row = appendRows(listName, {{tag, tag + "/" + std::to_string(i), ""}}, "", "");
    if (row <= previous || cellText(listName, row, 0) != tag) ++fillerMismatches;
    previous = row;
  }
  ++fillersDone;
}

// Set once setEditText has returned on the worker; the textChanged handler in
// stopWhileApplyingWaitsForTheOperation reads it.
std::atomic<bool> editReturned{false};
void setEditFromWorker() {
  setEditText("编辑框1", "kw");
  editReturned = true;
}

std::atomic<bool> pendingRan{false};
// Calls processPendingMessages from a worker; the test expects this not to run events queued for
// the window thread.
void processFromWorker() { processPendingMessages(); }

// IDs count from 1 because rows.size() is read before each push_back, so titles {"c","a","b"} get
// IDs "1","2","3"; the empty label name leaves every caption alone.
void fillList(const QStringList& titles) {
  std::vector<ListRow> rows;
  for (const QString& title : titles)
    rows.push_back({std::to_string(rows.size() + 1), title.toStdString(), ""});
  appendRows(listName, std::move(rows), "", "");
}

// Reads column 1's display text in model order, so any sorting set off by a click shows up as a
// changed list.
QStringList listTitles() {
  const QAbstractItemModel* model = control<QTableView>(listName)->model();
  QStringList titles;
  for (int row = 0; row < model->rowCount(); ++row)
    titles << model->index(row, 1).data().toString();
  return titles;
}

}  // namespace

// Registers BlockedOp so it can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(BlockedOp)

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Handlers are bound before createSearchWindow so the created handler runs during creation;
  // waiting for activation gives keyboard tests a focused window.
  void init() {
    bindEvent(WindowEvent::created, onCreated);
    bindEvent(WindowEvent::startClicked, onStart);
    bindEvent(WindowEvent::stopClicked, onStop);
    bindEvent(WindowEvent::resultClicked, onResult);
    createdCount = startCount = stopCount = resultCount = 0;
    selectedAtClick = -2;
    seen = Seen();
    createSearchWindow();
    QVERIFY(QTest::qWaitForWindowActive(searchWindowWidget()));
  }

  // Workers are stopped and awaited first so none is inside an operation while the window goes;
  // processEvents applies what is still queued. operationsAfterDestroy has already destroyed the
  // window, so a second destroySearchWindow must do nothing harmful, and searchWindowWidget then
  // returns null.
  void cleanup() {
    stopAllThreads();
    QVERIFY(waitForAllThreads(5s));
    QCoreApplication::processEvents();
    destroySearchWindow();
    QVERIFY(searchWindowWidget() == nullptr);
  }

  void windowAsBuilt() {
    QWidget* window = searchWindowWidget();
    QCOMPARE(window->windowTitle(), QStringLiteral("鹭汀种子搜索/澜屿软件"));
    // Minimum and maximum equal to the size means the window cannot be resized.
    QCOMPARE(window->size(), QSize(861, 600));
    QCOMPARE(window->minimumSize(), QSize(861, 600));
    QCOMPARE(window->maximumSize(), QSize(861, 600));
    QCOMPARE(window->windowFlags(), Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Neither minimise nor maximise is offered, as the window system sees it.
    const Qt::WindowFlags shown = window->windowHandle()->flags();
    // Checks the flags on the platform window, which can differ from the widget's own flags.
    QVERIFY(!(shown & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(shown & Qt::WindowCloseButtonHint);
    // The program's own icon, in the sizes title bars and task switchers use.
    const QIcon icon = window->windowIcon();
    // Each size must be present as an exact pixmap, and its centre pixel must not be fully
    // transparent.
    for (const int size : {16, 32, 48}) {
      QVERIFY(icon.availableSizes().contains(QSize(size, size)));
      const QImage image = icon.pixmap(size, size).toImage();
      QCOMPARE(image.size(), QSize(size, size));
      QVERIFY(image.pixelColor(size / 2, size / 2).alpha() > 0);  // drawn, not blank
    }
    // The frame, not just the client area, is centred: on a 1920 × 1080 screen at 0,0 the top-left
    // is ((1920 − 861) / 2, (1080 − 600) / 2) = (529, 240) with integer division.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(window->frameGeometry().topLeft(), QPoint(screen.x() + (screen.width() - 861) / 2,
                                                       screen.y() + (screen.height() - 600) / 2));
    // The window's background takes the palette's button colour, not its window colour.
    QCOMPARE(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
    QCOMPARE(window->font(), QApplication::font());
    // The created handler ran once, with the controls in place.
    QCOMPARE(createdCount.load(), 1);
    QCOMPARE(control<QLabel>("标签2")->text(), QStringLiteral("ready"));
  }

  // Each row's tag is the control's object name, which controls() passes to control<> through
  // currentDataTag.
  void controls_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // As assistive technologies read the control: its role, name and description.
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("编辑框1") << QByteArray("QLineEdit") << QRect(0, 0, 400, 24) << QString()
                             << QAccessible::EditableText << QStringLiteral("关键词") << QString();
    QTest::newRow("按钮1") << QByteArray("QPushButton") << QRect(400, 0, 60, 24)
                           << QStringLiteral("开始搜索") << QAccessible::Button
                           << QStringLiteral("开始搜索") << QString();
    QTest::newRow("按钮2") << QByteArray("QPushButton") << QRect(460, 0, 60, 24)
                           << QStringLiteral("停止搜索") << QAccessible::Button
                           << QStringLiteral("停止搜索") << QString();
    QTest::newRow("标签1") << QByteArray("QLabel") << QRect(520, 0, 165, 24) << QString()
                           << QAccessible::StaticText << QString()  // a label reads as its caption
                           << QStringLiteral("网站报告的结果总数");
    QTest::newRow("标签2") << QByteArray("QLabel") << QRect(685, 0, 165, 24)
                           << QStringLiteral("ready")  // set by the created handler
                           << QAccessible::StaticText << QStringLiteral("ready")
                           << QStringLiteral("已加载的结果数");
    // 24 + 528 + 20 stacks the list and 编辑框2 to a height of 572 under the 24-pixel top row, the
    // 856 × 572 inside that frameFitting relies on.
    QTest::newRow("超级列表框1") << QByteArray("QTableView") << QRect(0, 24, 856, 528) << QString()
                                 << QAccessible::Table << QStringLiteral("搜索结果") << QString();
    QTest::newRow("编辑框2") << QByteArray("QLineEdit") << QRect(0, 552, 856, 20) << QString()
                             << QAccessible::EditableText << QStringLiteral("磁力链接")
                             << QString();
  }

  // className() gives the most-derived class that declares Q_OBJECT, so each control must report
  // exactly the kind named in its row.
  void controls() {
    QFETCH(QByteArray, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QWidget* widget = control<QWidget>(QTest::currentDataTag());
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->metaObject()->className(), kind.constData());
    QCOMPARE(widget->parentWidget(), searchWindowWidget());
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isVisible());
    QCOMPARE(widget->font(), QApplication::font());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), description);

    // Per-kind checks follow; any widget that is none of the four kinds fails the row.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      QCOMPARE(edit->text(), text);
      QVERIFY(edit->hasFrame());
      QVERIFY(!edit->isReadOnly());
      // QLineEdit's default limit is 32767 characters, so this expects the window to lift it to
      // INT_MAX.
      QCOMPARE(edit->maxLength(), INT_MAX);
      QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      QCOMPARE(button->text(), text);
      QVERIFY(!button->isDefault());
      QVERIFY(!button->autoDefault());
      QVERIFY(button->isEnabled());
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      QCOMPARE(label->text(), text);
      QCOMPARE(label->alignment(), Qt::AlignCenter);
      QCOMPARE(label->focusPolicy(), Qt::NoFocus);
      QCOMPARE(label->frameShape(), QFrame::NoFrame);
      QVERIFY(!label->wordWrap());
      QCOMPARE(label->textFormat(), Qt::PlainText);
    } else if (auto* list = qobject_cast<QTableView*>(widget)) {
      // The list starts empty, with its three columns already in place.
      QCOMPARE(list->model()->rowCount(), 0);
      QCOMPARE(list->model()->columnCount(), 3);
      QVERIFY(!list->selectionModel()->hasSelection());
      QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
      QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
      QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
      QVERIFY(!list->tabKeyNavigation());
      QVERIFY(!list->verticalHeader()->isVisible());
      QCOMPARE(list->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
      QVERIFY(list->horizontalHeader()->isVisible());
      QVERIFY(list->horizontalHeader()->sectionsClickable());
      QVERIFY(!list->isSortingEnabled());
      QVERIFY(!list->horizontalHeader()->isSortIndicatorShown());
      QVERIFY(list->showGrid());
      QCOMPARE(list->frameShadow(), QFrame::Sunken);
      // Without WA_Hover the viewport gets no hover events, so rows do not change look as the
      // mouse passes over them.
      QVERIFY(!list->viewport()->testAttribute(Qt::WA_Hover));
    } else {
      QFAIL("unexpected kind of control");
    }
  }

  // The Menu key on the list opens its popup, which becomes the active popup widget; the item
  // names are checked in order, and the menu is closed so the next test starts with no popup.
  void resultMenuReadsAsAMenu() {
    QTest::keyClick(control<QTableView>(listName), Qt::Key_Menu);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    QCOMPARE(accessible->role(), QAccessible::PopupMenu);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("搜索结果菜单"));
    QStringList items;
    for (int i = 0; i < accessible->childCount(); ++i) {
      QCOMPARE(accessible->child(i)->role(), QAccessible::MenuItem);
      items << accessible->child(i)->text(QAccessible::Name);
    }
    QCOMPARE(items, QStringList({"复制链接", "复制标题", "复制全部链接", "打开链接"}));
    menu->close();
  }

  // The frame a window manager draws, and the window under it: 861 x 600
  // outside wherever that leaves the controls their 856 x 572 inside,
  // otherwise just enough more in each direction.
  void frameFitting_data() {
    // Columns: the four frame widths in pixels, the client size fittedClientSize should return,
    // and the outer size that results.
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("outer");
    QTest::newRow("none") << 0 << 0 << 0 << 0 << QSize(861, 600) << QSize(861, 600);
    QTest::newRow("thin (Openbox)") << 1 << 1 << 20 << 1 << QSize(859, 579) << QSize(861, 600);
    // Width: 861 − 10 = 851 is under 856, so the client is 856 and the outside 866; height: 600 −
    // 34 = 566 is under 572, so the client is 572 and the outside 606.
    QTest::newRow("heavy all round (xfwm4)")
        << 5 << 5 << 29 << 5 << QSize(856, 572) << QSize(866, 606);
    // The width stays at 861 since 861 − 0 ≥ 856, while 600 − 41 = 559 is short, so only the
    // height grows: 572 + 41 = 613.
    QTest::newRow("tall caption (KWin)") << 0 << 0 << 41 << 0 << QSize(861, 572) << QSize(861, 613);
    QTest::newRow("controls exactly") << 3 << 2 << 25 << 3 << QSize(856, 572) << QSize(861, 600);
  }

  // The second comparison checks that each data row is consistent, client plus frame equal to
  // outer; the function itself is tested by the first.
  void frameFitting() {
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(QSize, client);
    QFETCH(QSize, outer);
    // The braces pass the frame in the order left, right, top, bottom.
    const ClientSize fitted = fittedClientSize({left, right, top, bottom});
    QCOMPARE(QSize(fitted.width, fitted.height), client);
    QCOMPARE(client + QSize(left + right, top + bottom), outer);
  }

  // Every control's text against its background, on a light and a dark
  // desktop, and on one that turns dark while the window is open.
  void palettes_data() {
    QTest::addColumn<QPalette>("desktop");
    QTest::addColumn<bool>("light");
    QTest::addColumn<bool>("whileOpen");
    // The light case is the style's standard palette; the dark ones start from it and overwrite
    // roles.
    const QPalette light = QApplication::style()->standardPalette();
    // Dark desktops: one with a deep selection, one whose pale selection
    // under light text falls short and gets dark text instead.
    QPalette dark = light;
    QPalette paleSelection = light;
    // Sets only the Active and Inactive groups; the Disabled group keeps the light colours.
    const auto set = [](QPalette& palette, QPalette::ColorRole role, const char* colour) {
      for (auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, QColor(colour));
    };
    // Both dark palettes share every role but Highlight, so the two rows differ only in the
    // selection colour.
    for (QPalette* palette : {&dark, &paleSelection}) {
      set(*palette, QPalette::Window, "#353535");
      set(*palette, QPalette::WindowText, "#eeeeec");
      set(*palette, QPalette::Base, "#2d2d2d");
      set(*palette, QPalette::Text, "#eeeeec");
      set(*palette, QPalette::Button, "#3a3a3a");
      set(*palette, QPalette::ButtonText, "#eeeeec");
      set(*palette, QPalette::HighlightedText, "#ffffff");
    }
    set(dark, QPalette::Highlight, "#15539e");
    set(paleSelection, QPalette::Highlight, "#3daee9");
    // The bool tells palettes() whether to expect the fixed light colours or the desktop's own.
    QTest::newRow("light") << light << true << false;
    QTest::newRow("dark") << dark << false << false;
    QTest::newRow("dark, pale selection") << paleSelection << false << false;
    QTest::newRow("turns dark while open") << dark << false << true;
  }

  // Each control's text and background roles must reach a contrast of at least 4.5 : 1 in both the
  // active and inactive groups.
  void palettes() {
    QFETCH(QPalette, desktop);
    QFETCH(bool, light);
    QFETCH(bool, whileOpen);
    const QPalette before = QApplication::palette();
    // The guard restores the application palette on every way out of this slot, including a failed
    // check, so later tests see the original colours.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    // Except in the "while open" row, the window is rebuilt under the new palette; in that row the
    // open window must take up the change by itself.
    if (!whileOpen) destroySearchWindow();
    QApplication::setPalette(desktop);
    if (!whileOpen) createSearchWindow();
    // An open window hears of the change with its next events.
    QTRY_COMPARE(searchWindowWidget()->palette().color(QPalette::Active, QPalette::Window),
                 desktop.color(QPalette::Active, QPalette::Button));

    struct Pair {
      const char* control;
      QPalette::ColorRole text, background;
    };
    // The list's button roles cover the column headers, which are drawn with them.
    const Pair pairs[] = {
        {"编辑框1", QPalette::Text, QPalette::Base},
        {"编辑框1", QPalette::HighlightedText, QPalette::Highlight},
        {"编辑框2", QPalette::Text, QPalette::Base},
        {"按钮1", QPalette::ButtonText, QPalette::Button},
        {"按钮2", QPalette::ButtonText, QPalette::Button},
        {"标签1", QPalette::WindowText, QPalette::Window},
        {"标签2", QPalette::WindowText, QPalette::Window},
        {listName, QPalette::Text, QPalette::Base},
        {listName, QPalette::HighlightedText, QPalette::Highlight},
        {listName, QPalette::ButtonText, QPalette::Button},  // the column headers
    };
    for (const Pair& pair : pairs) {
      const QPalette palette = control<QWidget>(pair.control)->palette();
      for (auto group : {QPalette::Active, QPalette::Inactive}) {
        // Masking with 0xFFFFFF drops the alpha byte and leaves 0xRRGGBB, the form contrastRatio
        // takes.
        const double ratio = contrastRatio(palette.color(group, pair.text).rgb() & 0xFFFFFF,
                                           palette.color(group, pair.background).rgb() & 0xFFFFFF);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1, roles %2 on %3: %4 : 1")
                                              .arg(QString::fromUtf8(pair.control))
                                              .arg(pair.text)
                                              .arg(pair.background)
                                              .arg(ratio)));
      }
    }

    const QPalette window = searchWindowWidget()->palette();
    const QPalette list = control<QWidget>(listName)->palette();
    const QPalette label = control<QWidget>("标签1")->palette();
    QCOMPARE(window.color(QPalette::Active, QPalette::Window),
             desktop.color(QPalette::Active, QPalette::Button));  // button face
    // On the light desktop the list, 编辑框2 and the label use plain white and black; on a dark one
    // they keep the desktop's colours.
    if (light) {
      QCOMPARE(list.color(QPalette::Active, QPalette::Base), QColor(Qt::white));
      QCOMPARE(list.color(QPalette::Active, QPalette::Text), QColor(Qt::black));
      QCOMPARE(control<QWidget>("编辑框2")->palette().color(QPalette::Active, QPalette::Base),
               QColor(Qt::white));
      QCOMPARE(label.color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
    } else {
      QCOMPARE(list.color(QPalette::Active, QPalette::Base),
               desktop.color(QPalette::Active, QPalette::Base));
      QCOMPARE(list.color(QPalette::Active, QPalette::Text),
               desktop.color(QPalette::Active, QPalette::Text));
      QCOMPARE(label.color(QPalette::Active, QPalette::WindowText),
               desktop.color(QPalette::Active, QPalette::WindowText));
      QCOMPARE(list.color(QPalette::Active, QPalette::Highlight),
               desktop.color(QPalette::Active, QPalette::Highlight));
    }
  }

  // The ratio does not depend on argument order, equal colours give 1, and black on white gives
  // the maximum of 21.
  void contrastRatios() {
    QCOMPARE(contrastRatio(0x000000, 0xFFFFFF), 21.0);
    QCOMPARE(contrastRatio(0xFFFFFF, 0x000000), 21.0);
    QCOMPARE(contrastRatio(0x777777, 0x777777), 1.0);
    // WCAG's own example pairs: just short of, and just over, 4.5 : 1.
    QVERIFY(qAbs(contrastRatio(0x777777, 0xFFFFFF) - 4.48) < 0.01);
    // One step of grey apart, the two ratios fall either side of the 4.5 threshold used in
    // palettes().
    QVERIFY(qAbs(contrastRatio(0x767676, 0xFFFFFF) - 4.54) < 0.01);
  }

  void listColumns_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width");
    QTest::newRow("ID") << 0 << QStringLiteral("ID") << 50;
    QTest::newRow("title") << 1 << QStringLiteral("标题") << 400;
    QTest::newRow("link") << 2 << QStringLiteral("种子下载地址") << 400;
  }

  // visualIndex equal to the logical column means the headers keep their order; header text is
  // left-aligned.
  void listColumns() {
    QFETCH(int, column);
    QFETCH(QString, title);
    QFETCH(int, width);
    auto* list = control<QTableView>(listName);
    QCOMPARE(list->model()->headerData(column, Qt::Horizontal).toString(), title);
    QCOMPARE(list->columnWidth(column), width);
    QCOMPARE(list->horizontalHeader()->visualIndex(column), column);
    QCOMPARE(list->horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);
  }

  // Five stops and back to 按钮1; the labels take no focus, and the order is not the left-to-right
  // order of the controls. Shift+Tab walks the same list reversed.
  void tabRing_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QStringList>("order");
    const QStringList forward = {"按钮1", "超级列表框1", "编辑框1", "按钮2", "编辑框2", "按钮1"};
    QStringList backward(forward.rbegin(), forward.rend());
    QTest::newRow("Tab") << Qt::Key_Tab << forward;
    QTest::newRow("Shift+Tab") << Qt::Key_Backtab << backward;
  }

  // Each key goes to whichever widget has focus at that moment, since focus moves with every
  // press.
  void tabRing() {
    QFETCH(Qt::Key, key);
    QFETCH(QStringList, order);
    QCOMPARE(focusName(), order.first());  // 按钮1 has the focus at first
    for (qsizetype i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), key);
      QCOMPARE(focusName(), order[i]);
    }
  }

  void focusComesBack_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"编辑框1", "按钮2", "超级列表框1", "编辑框2"})
      QTest::newRow(name) << QString::fromUtf8(name);
  }

  // While another top-level window is active, focus must not be in the search window; once the
  // search window is active again, the control focused before has it once more.
  void focusComesBack() {
    QFETCH(QString, name);
    QWidget* window = searchWindowWidget();
    window->findChild<QWidget*>(name)->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(), name);
    // Lives only for this slot, so it is destroyed before cleanup runs.
    QWidget other;
    other.setGeometry(0, 0, 100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(QApplication::focusWidget() == nullptr ||
            QApplication::focusWidget()->window() != window);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(focusName(), name);
  }

  // Plain Esc closes the window from every focusable control; Esc with Ctrl, Shift or Alt does
  // not.
  void escape_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closes");
    for (const char* name : {"按钮1", "超级列表框1", "编辑框1", "按钮2", "编辑框2"})
      QTest::addRow("Esc in %s", name)
          << QString::fromUtf8(name) << Qt::KeyboardModifiers() << true;
    QTest::newRow("Ctrl+Esc") << QStringLiteral("编辑框1")
                              << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Shift+Esc") << QStringLiteral("超级列表框1")
                               << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Alt+Esc") << QStringLiteral("按钮2") << Qt::KeyboardModifiers(Qt::AltModifier)
                             << false;
  }

  // A closed window is hidden, not destroyed; cleanup destroys it afterwards.
  void escape() {
    QFETCH(QString, name);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closes);
    QWidget* window = searchWindowWidget();
    window->findChild<QWidget*>(name)->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(), name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape, modifiers);
    QCOMPARE(window->isVisible(), !closes);
  }

  void messageLoopEndsWithWindow_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("close") << false;
    QTest::newRow("Esc") << true;
  }

  // The zero-delay timer fires once runMessageLoop is running and closes the window, which must
  // end the loop with code 0.
  void messageLoopEndsWithWindow() {
    QFETCH(bool, byEscape);
    QTimer::singleShot(0, [byEscape] {
      if (byEscape)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      else
        searchWindowWidget()->close();
    });
    // Should the loop not end with the window, end it with a failure code.
    QTimer fallback;
    fallback.setSingleShot(true);
    // If the loop does not end with the window, this exits it with 7, so the comparison fails
    // within 10 s instead of hanging the run.
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    fallback.start(10000);
    QCOMPARE(runMessageLoop(), 0);
    QVERIFY(!searchWindowWidget()->isVisible());
  }

  // A mouse click and Space on a focused button each raise their event once; Return and keypad
  // Enter in the keyword edit raise nothing, close nothing and leave its text alone.
  void onlyButtonsStartAndStop() {
    auto* start = control<QPushButton>("按钮1");
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("按钮2"), Qt::LeftButton);
    QCOMPARE(startCount.load(), 1);
    QCOMPARE(stopCount.load(), 1);
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Space);
    QCOMPARE(startCount.load(), 2);

    auto* keyword = control<QLineEdit>("编辑框1");
    keyword->setFocus();
    QTest::keyClicks(keyword, "abc");
    QTest::keyClick(keyword, Qt::Key_Return);
    QTest::keyClick(keyword, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(startCount.load(), 2);
    QCOMPARE(stopCount.load(), 1);
    QCOMPARE(keyword->text(), QStringLiteral("abc"));
    QVERIFY(searchWindowWidget()->isVisible());
  }

  void controlOperations_data() {
    QTest::addColumn<bool>("onWorker");
    QTest::newRow("window thread") << false;
    QTest::newRow("worker") << true;
  }

  // The same checks run with the scripts on the window thread and on a worker, so both paths must
  // give the same results.
  void controlOperations() {
    QFETCH(bool, onWorker);
    auto* list = control<QTableView>(listName);
    const QAbstractItemModel* model = list->model();

    QVERIFY(runOn(onWorker, fillScript));
    QCOMPARE(seen.row0, 0);
    QCOMPARE(seen.filled, 2);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("3"));
    QCOMPARE(model->index(2, 2).data().toString(), QStringLiteral("磁力"));
    // A long text is kept whole but shown only as far as a cell can show it,
    // ending on a whole character.
    QCOMPARE(seen.longTitle, longGbkTitle());
    // The display keeps 512 characters of U+4E2D and stops on a whole character, dropping the rest
    // and the trailing "a".
    QCOMPARE(model->index(2, 1).data().toString(), QString(512, QChar(0x4E2D)));
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("中文"));
    QCOMPARE(seen.cell01, gbkChinese);
    QCOMPARE(seen.cell12, std::string("magnet:?xt=urn:btih:ab"));
    QCOMPARE(seen.outside, std::string());
    QCOMPARE(control<QLabel>("标签1")->text(), QStringLiteral("中文"));
    QVERIFY(!control<QPushButton>("按钮2")->isEnabled());
    QVERIFY(control<QPushButton>("按钮1")->isEnabled());
    QCOMPARE(control<QLineEdit>("编辑框1")->text(), QStringLiteral("中文"));
    // The cursor at 0 shows the beginning of a text longer than the edit.
    QCOMPARE(control<QLineEdit>("编辑框1")->cursorPosition(), 0);  // shows the start
    QCOMPARE(seen.editBack, gbkChinese);
    QCOMPARE(seen.selected, -1);
    // The rows' caption; operations on the wrong kind of control, or on no
    // control, did nothing.
    QCOMPARE(control<QLabel>("标签2")->text(), QStringLiteral("磁力"));
    // Each wrong-kind call below is checked by its effect: 编辑框2 was not given a caption, 编辑框1 was
    // not disabled, and the list was not cleared.
    QCOMPARE(control<QLineEdit>("编辑框2")->text(), QString());
    QVERIFY(control<QLineEdit>("编辑框1")->isEnabled());
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(seen.wrongAppend, -1);
    QCOMPARE(seen.wrongEdit, std::string());
    QCOMPARE(seen.unknownEdit, std::string());
    QCOMPARE(seen.unknownSelected, -1);

    // The selection is made directly on the widget, then read through the operation.
    list->selectRow(1);
    QVERIFY(runOn(onWorker, selectedScript));
    QCOMPARE(seen.selected, 1);

    QVERIFY(runOn(onWorker, clearScript));
    QCOMPARE(seen.afterDelete, std::string());
    QCOMPARE(seen.appendAfterDelete, 0);
    QCOMPARE(model->rowCount(), 1);
    // Deleting every row also clears the selection, and the appended row is not selected.
    QVERIFY(!list->selectionModel()->hasSelection());
  }

  // Same two rows, so destroyed-window behaviour is checked from the window thread and from a
  // worker.
  void operationsAfterDestroy_data() { controlOperations_data(); }

  void operationsAfterDestroy() {
    QFETCH(bool, onWorker);
    destroySearchWindow();
    QVERIFY(runOn(onWorker, afterDestroyScript));
    QCOMPARE(seen.editBack, std::string());
    QCOMPARE(seen.row0, -1);
    QCOMPARE(seen.cell01, std::string());
    QCOMPARE(seen.selected, -1);
  }

  // The wait lets queued appends be applied while the four workers compete; the total must come to
  // 600 with no worker seeing a wrong index.
  void workersFillTogether() {
    nextFiller = 0;
    fillerMismatches = 0;
    fillersDone = 0;
    for (int i = 0; i < fillerCount; ++i) QVERIFY(startDetachedThread(fillerBody));
    QVERIFY(QTest::qWaitFor([] { return fillersDone.load() == fillerCount; }, 30000));
    QVERIFY(waitForAllThreads(5s));
    QCOMPARE(fillerMismatches.load(), 0);
    const QAbstractItemModel* model = control<QTableView>(listName)->model();
    QCOMPARE(model->rowCount(), fillerCount * rowsPerFiller);
    // Each worker's rows came out in the order it issued them.
    int expected[fillerCount] = {};
    for (int row = 0; row < model->rowCount(); ++row) {
      const int tag = model->index(row, 0).data().toInt();
      // Checked before it is used as an index, so expected[tag] stays in bounds.
      QVERIFY(tag >= 0 && tag < fillerCount);
      // expected[tag] counts the rows seen so far for that tag, so tag 2's rows must read 2/0,
      // 2/1, … in that order, however they interleave with the others.
      QCOMPARE(model->index(row, 1).data().toString(),
               QStringLiteral("%1/%2").arg(tag).arg(expected[tag]));
      ++expected[tag];
    }
  }

  void stopReleasesBlockedWorker_data() {
    QTest::addColumn<BlockedOp>("op");
    QTest::newRow("appendRows") << BlockedOp::appendRows;
    QTest::newRow("setEditText") << BlockedOp::setEditText;
    QTest::newRow("cellText") << BlockedOp::cellText;
  }

  void stopReleasesBlockedWorker() {
    QFETCH(BlockedOp, op);
    // With one row present a real cellText(0, 0) would return "kept", so an empty result shows the
    // read was given up.
    const int rowsBefore = op == BlockedOp::cellText ? 1 : 0;
    if (rowsBefore == 1) appendRows(listName, {{"kept", "", ""}}, "", "");
    blockedOp = op;
    blockedEntered = false;
    blockedNumber = laterNumber = -2;
    blockedText = "unset";
    QVERIFY(startDetachedThread(blockedBody));
    // This thread runs no events from here until the worker has ended.
    while (!blockedEntered) std::this_thread::sleep_for(1ms);
    // The 50 ms gives the worker time to get past the flag and into its wait.
    std::this_thread::sleep_for(50ms);
    // A false result within 100 ms shows the worker is still inside its operation.
    QVERIFY(!waitForAllThreads(100ms));  // held up in its operation
    // Stopping lets the worker go: its operation returns its failure value, and its later append
    // returns -1 at once.
    stopAllThreads();
    QVERIFY(waitForAllThreads(5s));
    QCOMPARE(laterNumber.load(), -1);
    switch (op) {
      case BlockedOp::appendRows:
        QCOMPARE(blockedNumber.load(), -1);
        break;
      case BlockedOp::cellText:
        QCOMPARE(blockedText, std::string());
        break;
      // setEditText returns nothing; its effect is checked through 编辑框2 below.
      case BlockedOp::setEditText:
        break;
    }
    // Its operation comes to be applied now, and is dropped.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The given-up operation must not change anything: no row is added, and the one kept row stays
    // in the cellText case.
    QCOMPARE(control<QTableView>(listName)->model()->rowCount(), rowsBefore);
    QCOMPARE(control<QLineEdit>("编辑框2")->text(), QString());
  }

  void stopWhileApplyingWaitsForTheOperation() {
    // A stop that comes while a worker's operation is being applied (here
    // from a handler the operation sets off) lets the worker go only once
    // the operation is done: it uses the worker's own variables.
    QLineEdit* edit = control<QLineEdit>("编辑框1");
    // Starts as true so the check fails if the handler never runs.
    bool returnedMidway = true;
    // textChanged fires on the window thread while the worker's setEditText is being applied, so
    // the stop arrives in the middle of that operation.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [&returnedMidway] {
      stopAllThreads();
      std::this_thread::sleep_for(50ms);  // ample for a worker let go to return
      returnedMidway = editReturned;
    });
    editReturned = false;
    // The worker must still finish once the operation is done, or runOn would return false.
    QVERIFY(runOn(true, setEditFromWorker));
    QVERIFY(!returnedMidway);
    // The stop did not cancel the operation already under way.
    QCOMPARE(edit->text(), QStringLiteral("kw"));
  }

  // Per row: the mouse button, where it lands, the row selected beforehand (-1 for none), how many
  // result events should fire, and the selection afterwards.
  void clicks_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<int>("fired");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("left on a row") << Qt::LeftButton << QStringLiteral("row 1") << -1 << 1 << 1;
    QTest::newRow("left on another row")
        << Qt::LeftButton << QStringLiteral("row 1") << 2 << 1 << 1;
    // A left click on empty space clears the selection and still raises the event, which sees -1.
    QTest::newRow("left below the rows")
        << Qt::LeftButton << QStringLiteral("below") << 0 << 1 << -1;
    // A right click selects the row under it but raises no result event.
    QTest::newRow("right on a row") << Qt::RightButton << QStringLiteral("row 1") << -1 << 0 << 1;
    QTest::newRow("left on the header")
        << Qt::LeftButton << QStringLiteral("header") << 2 << 0 << 2;
  }

  void clicks() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, where);
    QFETCH(int, selectedBefore);
    QFETCH(int, fired);
    QFETCH(int, selectedAfter);
    auto* list = control<QTableView>(listName);
    // The titles are not in order, so a sort set off by any click would change listTitles.
    const QStringList titles = {"c", "a", "b"};
    fillList(titles);
    if (selectedBefore >= 0) list->selectRow(selectedBefore);

    if (where == "header") {
      QHeaderView* header = list->horizontalHeader();
      QTest::mouseClick(header->viewport(), button, {},
                        QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
    } else {
      const int row = where == "below" ? -1 : 1;
      // The point below the rows is three row heights beneath the top of row 2, clear of every row
      // yet inside the 528-pixel-tall list.
      const QPoint point = row >= 0
                               ? list->visualRect(list->model()->index(row, 1)).center()
                               : QPoint(100, list->rowViewportPosition(2) + 3 * list->rowHeight(2));
      // Confirms that the point lands on a cell exactly when it should, so the row's outcome is
      // due to the place clicked.
      QVERIFY(!list->indexAt(point).isValid() == (row < 0));
      QTest::mouseClick(list->viewport(), button, {}, point);
    }
    QCOMPARE(resultCount.load(), fired);
    // The handler's own reading has to match, so the selection changes before the event is raised.
    if (fired > 0) QCOMPARE(selectedAtClick, selectedAfter);
    QCOMPARE(firstSelectedRow(listName), selectedAfter);
    QCOMPARE(listTitles(), titles);  // nothing sorted
    QVERIFY(!list->horizontalHeader()->isSortIndicatorShown());
  }

  void listSelectionShowsOnlyWithFocus_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("shown");
    QTest::newRow("list focused") << QString::fromUtf8(listName) << true;
    QTest::newRow("edit focused") << QStringLiteral("编辑框1") << false;
    QTest::newRow("button focused") << QStringLiteral("按钮1") << false;
  }

  // The selected row is drawn in the highlight colour only while the list has focus; otherwise it
  // looks like an unselected row.
  void listSelectionShowsOnlyWithFocus() {
    QFETCH(QString, focus);
    QFETCH(bool, shown);
    auto* list = control<QTableView>(listName);
    fillList({"title"});
    list->selectRow(0);
    searchWindowWidget()->findChild<QWidget*>(focus)->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(), focus);
    // A blank stretch of the selected row, clear of text and grid lines.
    const QPoint point(list->columnViewportPosition(2) + 300,
                       list->rowViewportPosition(0) + list->rowHeight(0) / 2);
    const QImage image = list->viewport()->grab().toImage();
    // The grab is in device pixels, so the logical point is scaled by the image's pixel ratio.
    const QColor pixel = image.pixelColor(point * image.devicePixelRatio());
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    // Without this the two outcomes of the comparison could not be told apart.
    QVERIFY(highlight != QColor(Qt::white));
    QCOMPARE(pixel, shown ? highlight : QColor(Qt::white));
  }

  // The list keeps its cells laid out between paints; what it paints must
  // still follow every change of the texts and of the columns.
  void listPaintsTheTextsItHolds() {
    auto* list = control<QTableView>(listName);
    const auto shown = [list] { return list->viewport()->grab().toImage(); };
    // Every fill replaces all rows with the same ID and link, so only the titles differ between
    // the images.
    const auto fill = [](std::initializer_list<std::string> titles) {
      deleteAllRows(listName);
      std::vector<ListRow> rows;
      for (const std::string& title : titles) rows.push_back({"1", title, "magnet:"});
      appendRows(listName, std::move(rows), "", "");
    };
    fill({"alpha", "beta"});
    const QImage first = shown();
    QCOMPARE(shown(), first);  // painted again from what it kept
    fill({"gamma", "delta"});
    QVERIFY(shown() != first);
    fill({"alpha", "beta"});
    QCOMPARE(shown(), first);
    // A single character less must still change what is painted.
    fill({"alpha", "bet"});
    QVERIFY(shown() != first);
    fill({"alpha", "beta"});
    QCOMPARE(shown(), first);
    // A text too long for its column, shown as a fresh list shows it after
    // the column changes width.
    const std::string longTitle(200, 'w');
    // Each width first paints at the current width, then compares the resized image with a fresh
    // fill at the new width.
    for (const int width : {100, 400}) {
      fill({longTitle});
      shown();
      list->setColumnWidth(1, width);
      const QImage resized = shown();
      fill({longTitle});
      QCOMPARE(resized, shown());
    }
  }

  // However fast a text changes, the window paints at most once a frame of
  // its screen (60 Hz offscreen), and its last state gets painted.
  void paintsAtMostOnceAFrame() {
    auto* label = control<QLabel>("标签2");
    // Counts the label's paint events and notes the caption each paint drew; returning false lets
    // painting go ahead.
    struct PaintWatch : QObject {
      int paints = 0;
      QString lastPainted;
      bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
          ++paints;
          lastPainted = static_cast<QLabel*>(object)->text();
        }
        return false;
      }
    } watch;
    // Paints already pending when the test starts are not counted.
    QTest::qWait(50);  // the first paints are done
    label->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    constexpr int changes = 300;
    for (int i = 1; i <= changes; ++i) {
      setLabelCaption("标签2", std::to_string(i));
      QCoreApplication::processEvents();
    }
    const qint64 elapsedMs = clock.elapsed();
    // At 60 Hz a frame is about 16 ms, so 160 ms of changes allows at most 160 / 16 + 2 = 12
    // paints.
    QVERIFY2(watch.paints <= elapsedMs / 16 + 2,
             qPrintable(QString("%1 paints in %2 ms").arg(watch.paints).arg(elapsedMs)));
    // QTRY_COMPARE keeps handling events until the caption "300" has been painted, so the last
    // change is never dropped.
    QTRY_COMPARE(watch.lastPainted, QString::number(changes));
  }

  void editSelectionGoesWithFocus_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("编辑框1") << QStringLiteral("编辑框1");
    QTest::newRow("编辑框2") << QStringLiteral("编辑框2");
  }

  // Tabbing out clears each edit's selection; the inactive Highlight equals the inactive Base.
  void editSelectionGoesWithFocus() {
    QFETCH(QString, name);
    auto* edit = searchWindowWidget()->findChild<QLineEdit*>(name);
    edit->setFocus(Qt::TabFocusReason);
    edit->setText(QStringLiteral("magnet:?xt=urn:btih:ab"));
    edit->selectAll();
    QVERIFY(edit->hasSelectedText());
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(!edit->hasFocus());
    QVERIFY(!edit->hasSelectedText());
    // Should a selection be kept while the window is inactive, it is not drawn.
    QCOMPARE(edit->palette().color(QPalette::Inactive, QPalette::Highlight),
             edit->palette().color(QPalette::Inactive, QPalette::Base));
  }

  void pendingMessagesRunOnWindowThreadOnly_data() {
    QTest::addColumn<bool>("onWorker");
    QTest::addColumn<bool>("runs");
    QTest::newRow("window thread") << false << true;
    QTest::newRow("worker") << true << false;
  }

  // The queued lambda belongs to the application object on the window thread;
  // processPendingMessages runs it only when called there.
  void pendingMessagesRunOnWindowThreadOnly() {
    QFETCH(bool, onWorker);
    QFETCH(bool, runs);
    pendingRan = false;
    QMetaObject::invokeMethod(
        qApp, [] { pendingRan = true; }, Qt::QueuedConnection);
    if (onWorker) {
      QVERIFY(startDetachedThread(processFromWorker));
      QVERIFY(waitForAllThreads(5s));
    } else {
      luting::processPendingMessages();
    }
    QCOMPARE(pendingRan.load(), runs);
    // The event still runs on the next processEvents, so one called from a worker delays it
    // without dropping it.
    QCoreApplication::processEvents();
    QVERIFY(pendingRan);
  }

  // putClipboardText takes GBK bytes and leaves the Unicode text 磁力 on the clipboard.
  void clipboard() {
    QVERIFY(putClipboardText(gbkMagnet));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("磁力"));
  }
};

// QTEST_MAIN builds the QApplication and runs each slot between init and cleanup.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
