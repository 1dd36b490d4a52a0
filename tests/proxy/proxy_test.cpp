// Searches through the proxies people set: the real program (a child
// process, since libproxy reads the desktop's settings once per process)
// against a site that lets only tinyproxy (HTTP CONNECT) or microsocks
// (SOCKS5) through, routed by the proxy environment variables, GNOME's
// settings (a private session bus and dconf) or a PAC script; and a PAC
// address that never answers, while 停止搜索, 开始搜索 and closing the
// window still act as they do on a stalled site.
#include <QtTest>
#include <thread>

#include "support/desktop_proxy.h"
#include "support/driver_process.h"
#include "support/hostile_site.h"

using namespace std::chrono_literals;
using luting::site::Reply;
using luting::site::TestSite;
using proxytest::GnomeSession;
using proxytest::ProxyServer;

namespace {

constexpr int total = 45;  // three pages

// The pages' client addresses, one per request.
QStringList pagePeers(const TestSite& site) {
  QStringList peers;
  for (const auto& r : site.requests())
    if (r.target.starts_with("/cili/")) peers << QString::fromStdString(r.peer);
  return peers;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  for (int waited = 0; !done() && waited < timeoutMs; waited += 5) std::this_thread::sleep_for(5ms);
  return done();
}

}  // namespace

class ProxyTest : public QObject {
  Q_OBJECT

  ProxyServer http, socks;
  int deadPort = 0;  // nothing listens there
  proxytest::ClosingPort closing;
  hostile::Gate pacGate;  // shut: the PAC address holds its answer back
  std::atomic<int> pacAsks{0};
  std::unique_ptr<TestSite> pacSite;  // plain HTTP, serves /proxy.pac

  QString expand(QString text) const {
    return text.replace("{http}", http.url())
        .replace("{socks}", socks.url())
        .replace("{httpHostPort}", "127.0.0.1:" + QString::number(http.port))
        .replace("{socksHostPort}", "127.0.0.1:" + QString::number(socks.port))
        .replace("{httpPort}", QString::number(http.port))
        .replace("{socksPort}", QString::number(socks.port))
        .replace("{dead}", QString::number(deadPort))
        .replace("{closing}", QString::number(closing.port))
        .replace("{pac}", "http://127.0.0.1:" + QString::number(pacSite->port()) + "/proxy.pac");
  }

  // GNOME's automatic mode with the PAC address: the session's variables.
  QProcessEnvironment automaticSession(GnomeSession& session) {
    if (!session.start() || !session.set("", "mode", "'auto'") ||
        !session.set("", "ignore-hosts", "[]") ||
        !session.set("", "autoconfig-url", "'" + expand("{pac}") + "'"))
      return {};
    return session.env;
  }

 private slots:
  void initTestCase() {
    QVERIFY(QFile::exists(SEARCH_DRIVER));
    QVERIFY2(http.start(ProxyServer::httpConnect), "tinyproxy did not start");
    QVERIFY2(socks.start(ProxyServer::socks5), "microsocks did not start");
    QVERIFY2(closing.port != 0, "no port to close connections on");
    deadPort = proxytest::freePort();
    pacSite = std::make_unique<TestSite>(0, "", "");
  }

  void cleanup() {
    pacGate.set(false);
    pacAsks = 0;
  }

  void cleanupTestCase() {
    pacGate.set(false);
    pacSite.reset();
  }

  // Each way of naming a proxy, with the rows the whole search lists and
  // who fetched its pages. environment: KEY=VALUE; gnome: "SCHEMA KEY
  // VALUE" for org.gnome.system.proxy[SCHEMA] ("-" for none), which also
  // makes the program's session GNOME's; pac: what the PAC script answers;
  // closingTries: the connections the search makes to {closing}, a proxy
  // that closes each at once (once a search, not once a page).
  void routes_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("gnome");
    QTest::addColumn<QString>("pac");
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<int>("closingTries");
    const QStringList manualHttps = {"- mode 'manual'", "- ignore-hosts []",
                                     ".https host '127.0.0.1'", ".https port {httpPort}"};
    QTest::newRow("https_proxy") << QStringList{"https_proxy={http}"} << QStringList{} << QString()
                                 << true << 0;
    QTest::newRow("all_proxy socks5h")
        << QStringList{"ALL_PROXY={socks}"} << QStringList{} << QString() << true << 0;
    QTest::newRow("no_proxy naming the site")
        << QStringList{"https_proxy={http}", "no_proxy=127.0.0.1"} << QStringList{} << QString()
        << false << 0;
    QTest::newRow("GNOME manual, https") << QStringList{} << manualHttps << QString() << true << 0;
    QTest::newRow("GNOME manual, socks only")
        << QStringList{}
        << QStringList{"- mode 'manual'", "- ignore-hosts []", ".socks host '127.0.0.1'",
                       ".socks port {socksPort}"}
        << QString() << true << 0;
    QTest::newRow("GNOME manual, ignore-hosts naming the site")
        << QStringList{} << QStringList(manualHttps).replaceInStrings("[]", "['127.0.0.1']")
        << QString() << false << 0;
    QTest::newRow("GNOME manual, no_proxy naming the site")
        << QStringList{"no_proxy=127.0.0.1"} << manualHttps << QString() << false << 0;
    QTest::newRow("environment before GNOME")
        << QStringList{"https_proxy={http}"}
        << QStringList{"- mode 'manual'", "- ignore-hosts []", ".https host '127.0.0.1'",
                       ".https port {dead}"}
        << QString() << true << 0;
    QTest::newRow("GNOME automatic, PAC: a dead proxy, then SOCKS")
        << QStringList{}
        << QStringList{"- mode 'auto'", "- ignore-hosts []", "- autoconfig-url '{pac}'"}
        << QString("PROXY 127.0.0.1:{dead}; SOCKS {socksHostPort}") << true << 0;
    QTest::newRow("GNOME automatic, PAC: the HTTP proxy")
        << QStringList{}
        << QStringList{"- mode 'auto'", "- ignore-hosts []", "- autoconfig-url '{pac}'"}
        << QString("PROXY {httpHostPort}") << true << 0;
    QTest::newRow("GNOME automatic, PAC: a proxy that closes at once, then SOCKS")
        << QStringList{}
        << QStringList{"- mode 'auto'", "- ignore-hosts []", "- autoconfig-url '{pac}'"}
        << QString("PROXY 127.0.0.1:{closing}; SOCKS {socksHostPort}") << true << 1;
  }
  void routes() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, gnome);
    QFETCH(QString, pac);
    QFETCH(bool, throughProxy);
    QFETCH(int, closingTries);
    TestSite site;
    site.setPageOptions({.total = total});
    if (throughProxy) site.acceptOnlyFrom(proxytest::proxyPeer);
    if (!pac.isEmpty()) pacSite->setRoute("/proxy.pac", proxytest::pacReply(expand(pac)));

    QProcessEnvironment env;
    GnomeSession session;
    if (!gnome.isEmpty()) {
      QVERIFY2(session.start(), "no session bus");
      for (const QString& setting : gnome) {
        const QStringList parts = expand(setting).split(' ');
        QVERIFY2(session.set(parts[0] == "-" ? "" : parts[0], parts[1], parts.mid(2).join(' ')),
                 qPrintable(setting));
      }
      env = session.env;
    }
    for (const QString& variable : environment) {
      const qsizetype at = variable.indexOf('=');
      env.insert(variable.left(at), expand(variable.mid(at + 1)));
    }

    const int closingBefore = closing.accepted;
    driver::Program program;
    program.start(site.host(), hostile::keyword, "ended", env);
    const QString ended = program.waitForLine("ended", 60000);
    QVERIFY2(program.waitForEnd(30000), "still running after the search");
    QCOMPARE(program.end(), QString());
    QCOMPARE(ended, QString("ended %1").arg(total));
    const QStringList peers = pagePeers(site);
    QCOMPARE(peers.size(), 3);
    for (const QString& peer : peers)
      QCOMPARE(peer, QString(throughProxy ? proxytest::proxyPeer : "127.0.0.1"));
    QCOMPARE(closing.accepted - closingBefore, closingTries);
  }

  // A PAC address that accepts and then never answers, met by the search's
  // one lookup, before page 1. The program must still act on 停止搜索 and
  // its close as on a stalled site. (开始搜索 is not offered while a
  // search's first page is under way; a new search abandons the lookup as a
  // close does, which proxy_route_test covers.)
  void pacNeverAnswers_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("停止搜索") << "stop";
    QTest::newRow("close") << "close";
  }
  void pacNeverAnswers() {
    QFETCH(QString, action);
    TestSite site;
    site.setPageOptions({.total = total});
    pacGate.set(true);
    pacSite->setRoute("/proxy.pac", [this] {
      ++pacAsks;
      pacGate.pass();
      return proxytest::pacReply("DIRECT");
    });
    GnomeSession session;
    const QProcessEnvironment env = automaticSession(session);
    QVERIFY2(!env.isEmpty(), "no GNOME session");

    driver::Program program;
    program.start(site.host(), hostile::keyword, "stdin", env);
    QVERIFY(program.process.waitForStarted());
    QVERIFY2(waitFor([this] { return pacAsks >= 1; }, 30000), "the lookup never came");
    QVERIFY(site.requests().empty());
    program.tell(action.toUtf8());
    QElapsedTimer sinceAction;
    sinceAction.start();

    if (action == "close") {
      const bool ended = program.waitForEnd(driver::endsWithinMs + 20000);
      const qint64 lived = program.msSinceClosed();
      qInfo("ended %lld ms after the close", lived);
      QVERIFY2(ended, "still running long after the close");
      QCOMPARE(program.end(), QString());
      QVERIFY2(lived >= 0 && lived < driver::endsWithinMs, qPrintable(QString::number(lived)));
      return;
    }
    pacGate.set(false);
    const QString ended = program.waitForLine("ended", 60000);
    qInfo("%s: the search ended %lld ms after it", qPrintable(action), sinceAction.elapsed());
    // As when page 1 stalls: page 1 is listed, and page 2 after it.
    QCOMPARE(ended, QString("ended 40"));
    QCOMPARE(site.requestedPages(), (std::vector<int>{1, 2}));
    program.tell("close");
    QVERIFY(program.waitForEnd(driver::endsWithinMs + 20000));
    QCOMPARE(program.end(), QString());
  }
};

QTEST_GUILESS_MAIN(ProxyTest)
#include "proxy_test.moc"
