// Real proxies and a private GNOME session, for the tests and benchmarks of
// the proxy settings. tinyproxy (HTTP CONNECT) and microsocks (SOCKS5) listen
// on 127.0.0.1 and connect onwards from 127.0.0.2, so that a site can let
// only them through. The session is a bus of its own (dbus-daemon) with
// dconf's settings in a folder of its own: nothing of the machine's is read
// or changed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <string>
#include <thread>

#include "site-server/test_site.h"

namespace proxytest {

// The address the proxies connect to the site from.
inline constexpr const char* proxyPeer = "127.0.0.2";

// Takes out of env whatever names a proxy or a desktop whose proxy settings
// libproxy would read.
inline void removeProxySettings(QProcessEnvironment& env) {
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
        "NO_PROXY", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"})
    env.remove(name);
}

// A port of 127.0.0.1 that was free a moment ago; 0 on failure.
inline int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

inline bool acceptsConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool accepted =
      fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return accepted;
}

// A proxy that is dead in the way that can be counted: it accepts each
// connection and closes it at once, before any word.
struct ClosingPort {
  int fd = -1;
  int port = 0;
  std::atomic<int> accepted{0};
  std::atomic<bool> stopping{false};
  std::thread acceptor;

  ClosingPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] {
      while (!stopping) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0) continue;
        ++accepted;
        ::close(client);
      }
    });
  }
  ~ClosingPort() {
    stopping = true;
    if (acceptor.joinable()) acceptor.join();
    if (fd >= 0) ::close(fd);
  }
};

// tinyproxy or microsocks on a port of its own, until destroyed.
struct ProxyServer {
  enum Kind { httpConnect, socks5 };
  QTemporaryDir dir;
  QProcess process;
  Kind kind = httpConnect;
  int port = 0;

  // Neither proxy takes port 0, so a free port is picked and tried; another
  // program taking it meanwhile only costs another try.
  bool start(Kind k) {
    kind = k;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    for (int attempt = 0; attempt < 5; ++attempt) {
      port = freePort();
      if (kind == httpConnect) {
        QFile config(dir.filePath("tinyproxy.conf"));
        if (!config.open(QIODevice::WriteOnly)) return false;
        config.write(QString("Port %1\nListen 127.0.0.1\nBind %2\nTimeout 60\nMaxClients 64\n"
                             "LogLevel Error\nLogFile \"%3\"\n")
                         .arg(port)
                         .arg(proxyPeer)
                         .arg(dir.filePath("tinyproxy.log"))
                         .toUtf8());
        config.close();
        process.start("tinyproxy", {"-d", "-c", config.fileName()});
      } else {
        process.start("microsocks",
                      {"-i", "127.0.0.1", "-p", QString::number(port), "-b", proxyPeer});
      }
      if (!process.waitForStarted()) return false;
      for (int waited = 0; waited < 500 && process.state() == QProcess::Running; ++waited) {
        if (acceptsConnections(port)) return true;
        QThread::msleep(10);
      }
      process.kill();
      process.waitForFinished();
    }
    return false;
  }
  // The proxy as the environment variables and libcurl name it.
  QString url() const {
    return QString(kind == httpConnect ? "http" : "socks5h") +
           "://127.0.0.1:" + QString::number(port);
  }
  ~ProxyServer() {
    process.kill();
    process.waitForFinished();
  }
};

// A GNOME session's settings: its own session bus, dconf's database under a
// home of its own, and the variables by which libproxy knows GNOME.
struct GnomeSession {
  QTemporaryDir dir;
  QProcess bus;
  QProcessEnvironment env;  // a program of this session has these

  bool start() {
    const QString home = dir.filePath("home"), runtime = dir.filePath("runtime");
    if (!QDir().mkpath(home) || !QDir().mkpath(runtime)) return false;
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("GSETTINGS_BACKEND", "dconf");
    env.insert("DESKTOP_SESSION", "gnome");
    QProcessEnvironment busEnv = QProcessEnvironment::systemEnvironment();
    busEnv.remove("DBUS_SESSION_BUS_ADDRESS");
    busEnv.insert(env);  // dconf's service, started by the bus, writes under our home
    bus.setProcessEnvironment(busEnv);
    bus.setStandardErrorFile(QProcess::nullDevice());
    bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                              "--address=unix:path=" + dir.filePath("bus")});
    if (!bus.waitForStarted()) return false;
    QByteArray address;
    while (!address.contains('\n') && bus.waitForReadyRead(10000)) address += bus.readAll();
    if (!address.contains('\n')) return false;
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address.trimmed()));
    return true;
  }
  // Sets a key of org.gnome.system.proxy (schema suffix ".https" and the
  // like, or ""), the value in GVariant text ("'manual'", "3128", "[]").
  bool set(const QString& schema, const QString& key, const QString& value) {
    QProcess gsettings;
    QProcessEnvironment withSession = QProcessEnvironment::systemEnvironment();
    withSession.insert(env);
    gsettings.setProcessEnvironment(withSession);
    gsettings.start("gsettings", {"set", "org.gnome.system.proxy" + schema, key, value});
    return gsettings.waitForFinished(20000) && gsettings.exitStatus() == QProcess::NormalExit &&
           gsettings.exitCode() == 0;
  }
  ~GnomeSession() {
    bus.kill();
    bus.waitForFinished();
  }
};

// A PAC script as a web server sends it.
inline luting::site::Reply pacReply(const QString& findProxyForUrlResult) {
  luting::site::Reply reply;
  reply.body = "function FindProxyForURL(url, host) { return \"" +
               findProxyForUrlResult.toStdString() + "\"; }\n";
  reply.headers.emplace("Content-Type", "application/x-ns-proxy-autoconfig");
  return reply;
}

}  // namespace proxytest
