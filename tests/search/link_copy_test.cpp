// The results list hands a row's link on: a click, Ctrl+C or Ctrl+Insert
// copy the selected row's link to the clipboard and into 编辑框2; its menu
// copies a link, a title or every link, and opens a magnet link with the
// desktop's handler, as a double click does.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "platform/url_opener.h"
#include "platform/window.h"
#include "support/window_probe.h"
#include "text/text.h"

using namespace probe;

namespace {

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

// link is a GBK Text, as the page decoding produces it.
void addRow(const char* title, const std::string& link) {
  const int number = resultList()->model()->rowCount() + 1;
  luting::appendRows("超级列表框1", {{std::to_string(number), luting::gbkFromUtf8(title), link}},
                     "", "");
}

// The rows' links as the list shows them, and where the tests click.
const QString firstLink = QString::fromUtf8("magnet:?xt=urn:btih:AAAA&dn=种子");
const QString thirdLink = QStringLiteral("magnet:?xt=urn:btih:CCCC");
// As a page writes an attribute: "&" as "&amp;", "种" as a numeric reference.
const QString fourthLink = QStringLiteral("MAGNET:?xt=urn:btih:DDDD&amp;dn=&#31181;&amp;tr=x");
const QString fileLink = QStringLiteral("file:///etc/passwd");
const QString httpLink = QStringLiteral("http://example.org/a.torrent");
constexpr int belowTheRows = -1;

QPoint cellCentre(int row, int column) {
  QAbstractItemView* list = resultList();
  if (row == belowTheRows) {
    const QRect last = list->visualRect(list->model()->index(rowCount() - 1, 1));
    return last.center() + QPoint(0, 5 * last.height());
  }
  return list->visualRect(list->model()->index(row, column)).center();
}

void clickCell(int row, int column) {
  QTest::mouseClick(resultList()->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
}

// What the desktop was asked to open, by the opener the tests put in place.
std::vector<std::string> opened;
bool recordOpened(const std::string& utf8Url) {
  opened.push_back(utf8Url);
  return true;
}
QStringList openedLinks() {
  QStringList links;
  for (const std::string& link : opened) links << QString::fromStdString(link);
  return links;
}

// Selects a row as the keyboard would, or none (belowTheRows).
void selectRow(int row) {
  QAbstractItemView* list = resultList();
  list->setFocus();
  if (row == belowTheRows)
    list->clearSelection();
  else
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

enum class Opening { rightClick, menuKey, shiftF10 };

// Opens the list's menu on a row (the pointer's or the selected one).
QMenu* openMenu(Opening how, int row) {
  QAbstractItemView* list = resultList();
  if (how == Opening::rightClick) {
    // Through the window, as the platform delivers it: the press selects,
    // then asks for the menu.
    QWidget* window = list->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                      list->viewport()->mapTo(window, cellCentre(row, 1)));
  } else {
    selectRow(row);
    if (how == Opening::menuKey)
      QTest::keyClick(list, Qt::Key_Menu);
    else
      QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
  }
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QAction* menuItem(QMenu* menu, const QString& caption) {
  for (QAction* action : menu->actions())
    if (action->text() == caption) return action;
  return nullptr;
}

}  // namespace

Q_DECLARE_METATYPE(Opening)

class LinkCopyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    luting::setUpSearchWindow();
    luting::setUrlOpener(recordOpened);
    addRow("第一", luting::percentDecode("magnet:?xt=urn:btih:AAAA&dn=%E7%A7%8D%E5%AD%90"));
    addRow("第二", "");
    addRow("第三", thirdLink.toStdString());
    addRow("第四", fourthLink.toStdString());
    addRow("第五", fileLink.toStdString());
    addRow("第六", httpLink.toStdString());
  }

  void init() {
    QGuiApplication::clipboard()->setText("before");
    luting::setEditText("编辑框2", "before");
    resultList()->clearSelection();
    opened.clear();
  }

  void cleanup() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  void clickCopiesThatRowsLink_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("link");
    QTest::newRow("number cell") << 0 << 0 << firstLink;
    QTest::newRow("title cell") << 0 << 1 << firstLink;
    QTest::newRow("link cell") << 0 << 2 << firstLink;
    QTest::newRow("other row") << 2 << 1 << thirdLink;
    QTest::newRow("row with empty link") << 1 << 1 << QString();
    QTest::newRow("references kept as listed") << 3 << 1 << fourthLink;
  }
  void clickCopiesThatRowsLink() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, link);
    clickCell(row, column);
    QCOMPARE(clipboardText(), link);
    QCOMPARE(linkBox(), link);
    QVERIFY(opened.empty());
  }

  void clickBelowTheRowsCopiesNothing() {
    clickCell(0, 1);
    clickCell(belowTheRows, 1);
    QCOMPARE(luting::firstSelectedRow("超级列表框1"), -1);
    QCOMPARE(clipboardText(), QString());
    QCOMPARE(linkBox(), QString());
  }

  void rightClickCopiesNothing() {
    QTest::mouseClick(resultList()->viewport(), Qt::RightButton, {}, cellCentre(0, 1));
    QCOMPARE(clipboardText(), QString("before"));
    QCOMPARE(linkBox(), QString("before"));
  }

  // The keys copy as a click on the selected row does; with no row selected
  // they leave everything as it was (the list does not copy a cell instead).
  void copyKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("link");
    for (const auto& [name, key] :
         {std::pair{"Ctrl+C", Qt::Key_C}, {"Ctrl+Insert", Qt::Key_Insert}}) {
      const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
      QTest::addRow("%s on a row", name) << int(key) << ctrl << 2 << thirdLink;
      QTest::addRow("%s on a row with empty link", name) << int(key) << ctrl << 1 << QString();
      QTest::addRow("%s with no row", name)
          << int(key) << ctrl << belowTheRows << QString("before");
    }
    QTest::newRow("keypad Ctrl+Insert")
        << int(Qt::Key_Insert) << (Qt::ControlModifier | Qt::KeypadModifier) << 0 << firstLink;
  }
  void copyKeys() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, row);
    QFETCH(QString, link);
    QAbstractItemView* list = resultList();
    list->setCurrentIndex(list->model()->index(0, 1));  // what the list itself would copy
    selectRow(row);
    QTest::keyClick(list, Qt::Key(key), modifiers);
    QCOMPARE(clipboardText(), link);
    QCOMPARE(linkBox(), link);
  }

  // Each item of the menu, however the menu was opened.
  void menuItems_data() {
    QTest::addColumn<Opening>("opening");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("opens");
    const QString allLinks =
        QStringList{firstLink, "", thirdLink, fourthLink, fileLink, httpLink}.join('\n');
    QTest::newRow("复制链接, right click")
        << Opening::rightClick << 2 << "复制链接" << thirdLink << thirdLink << QStringList();
    QTest::newRow("复制链接, Menu key")
        << Opening::menuKey << 0 << "复制链接" << firstLink << firstLink << QStringList();
    QTest::newRow("复制标题, Shift+F10") << Opening::shiftF10 << 0 << "复制标题"
                                         << QString::fromUtf8("第一") << "before" << QStringList();
    QTest::newRow("复制全部链接, right click")
        << Opening::rightClick << 5 << "复制全部链接" << allLinks << "before" << QStringList();
    QTest::newRow("复制全部链接, below the rows")
        << Opening::rightClick << belowTheRows << "复制全部链接" << allLinks << "before"
        << QStringList();
    // What is opened has its references resolved; the list keeps them.
    QTest::newRow("打开链接, right click")
        << Opening::rightClick << 3 << "打开链接"
        << "before"
        << "before" << QStringList{QString::fromUtf8("MAGNET:?xt=urn:btih:DDDD&dn=种&tr=x")};
    QTest::newRow("打开链接, Menu key") << Opening::menuKey << 0 << "打开链接"
                                        << "before"
                                        << "before" << QStringList{firstLink};
  }
  void menuItems() {
    QFETCH(Opening, opening);
    QFETCH(int, row);
    QFETCH(QString, item);
    QFETCH(QString, clipboard);
    QFETCH(QString, box);
    QFETCH(QStringList, opens);
    QMenu* menu = openMenu(opening, row);
    QVERIFY(menu != nullptr);
    QAction* action = menuItem(menu, item);
    QVERIFY(action != nullptr && action->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QVERIFY(!menu->isVisible());
    QCOMPARE(clipboardText(), clipboard);
    QCOMPARE(linkBox(), box);
    QCOMPARE(openedLinks(), opens);
    QCOMPARE(resultList()->model()->data(resultList()->model()->index(3, 2)).toString(),
             fourthLink);
  }

  // Which items the menu offers for a row. Only a magnet link is ever opened:
  // a page can put any scheme into a link.
  void menuOffers_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("rowItems");
    QTest::addColumn<bool>("open");
    QTest::newRow("magnet link") << 0 << true << true;
    QTest::newRow("magnet link with references") << 3 << true << true;
    QTest::newRow("empty link") << 1 << true << false;
    QTest::newRow("file link") << 4 << true << false;
    QTest::newRow("http link") << 5 << true << false;
    QTest::newRow("below the rows") << belowTheRows << false << false;
  }
  void menuOffers() {
    QFETCH(int, row);
    QFETCH(bool, rowItems);
    QFETCH(bool, open);
    QMenu* menu = openMenu(Opening::rightClick, row);
    QVERIFY(menu != nullptr);
    QCOMPARE(menuItem(menu, "复制链接")->isEnabled(), rowItems);
    QCOMPARE(menuItem(menu, "复制标题")->isEnabled(), rowItems);
    QVERIFY(menuItem(menu, "复制全部链接")->isEnabled());
    QAction* openItem = menuItem(menu, "打开链接");
    QCOMPARE(openItem->isEnabled(), open);
    // A disabled item does nothing when clicked.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(openItem).center());
    QCOMPARE(opened.size(), std::size_t(open ? 1 : 0));
    QCOMPARE(clipboardText(), QString("before"));
  }

  void doubleClickOpens_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("opens");
    QTest::newRow("magnet link") << 2 << QStringList{thirdLink};
    QTest::newRow("empty link") << 1 << QStringList();
    QTest::newRow("file link") << 4 << QStringList();
    QTest::newRow("http link") << 5 << QStringList();
    QTest::newRow("below the rows") << belowTheRows << QStringList();
  }
  void doubleClickOpens() {
    QFETCH(int, row);
    QFETCH(QStringList, opens);
    const QPoint at = cellCentre(row, 1);
    QTest::mouseClick(resultList()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(resultList()->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(openedLinks(), opens);
  }

  void noMenuWithoutAWindow() {
    // Nothing is opened, and nothing breaks, once the window is gone.
    luting::destroySearchWindow();
    luting::onResultMenuOpening();
    luting::onOpenLinkChosen();
    luting::onCopyAllLinksChosen();
    QVERIFY(opened.empty());
  }
};

QTEST_MAIN(LinkCopyTest)
#include "link_copy_test.moc"
