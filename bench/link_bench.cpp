// A 20-page search of ~70 KB pages over the networks people have: nginx
// from Debian, configured as public sites are (keep-alive, gzip, TLS 1.2 and
// 1.3, HTTP/2), started here as a process of its own on 127.0.0.1 with the
// test certificates, behind luting-link-emulator on three links. On each,
// the program (luting-link-search, a fresh process a search, 开始搜索 a
// second after its window is up, median of 3) against curl fetching the
// same 20 pages in one invocation on one HTTP/1.0 keep-alive connection, and
// the connections each used; with a Windows build of luting-link-search, the
// same for it under Wine (the caller sets up the prefix; the site is reached
// as localhost there), and under Wine searched as soon as the window is up.
//
// Usage: bench_link [WINDOWS_LINK_SEARCH_EXE]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "report.h"
#include "site-server/site_pages.h"
#include "site-server/test_site.h"
#include "support/desktop_proxy.h"

namespace {

using namespace luting::bench;

constexpr int kPages = 20, kPerPage = 17, kRuns = 3;  // 17 results: ~70 KB a page
constexpr const char* kKeyword = "linux";

struct Link {
  const char* name;
  int roundTripMs;
  int downMbit, upMbit;
};
constexpr Link kLinks[] = {{"near", 30, 50, 10}, {"far", 150, 10, 2}, {"mobile", 300, 2, 1}};

// A child process with its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  explicit Child(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    out = spawnWithOutput(argv.data(), pid);
  }
  ~Child() {
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line it writes (without the newline); empty at its end.
  std::string line() {
    std::string text;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  // Everything it writes until it ends, and its exit status.
  std::string rest(int& status) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    waitpid(pid, &status, 0);
    pid = -1;
    return text;
  }
};

// nginx serving the pages from a folder of its own, until destroyed.
struct Nginx {
  std::string dir;
  int port = 0;
  std::unique_ptr<Child> process;

  bool start() {
    char folder[] = "/tmp/luting-nginx.XXXXXX";
    if (!mkdtemp(folder)) return false;
    dir = folder;
    const std::string pages = dir + "/www/cili/" + kKeyword;
    std::system(("mkdir -p " + pages + " " + dir + "/tmp").c_str());
    for (int page = 1; page <= kPages; ++page)
      std::ofstream(pages + "/time-" + std::to_string(page) + ".html")
          << luting::site::buildResultPage(kKeyword, page,
                                           {.total = kPages * kPerPage, .perPage = kPerPage});
    for (int attempt = 0; attempt < 5; ++attempt) {
      port = proxytest::freePort();
      std::ofstream(dir + "/nginx.conf") << config();
      process = std::make_unique<Child>(std::vector<std::string>{
          "nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log", "-g",
          "daemon off;"});
      for (int waited = 0; waited < 200; ++waited) {
        if (proxytest::acceptsConnections(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      process.reset();
    }
    return false;
  }
  ~Nginx() {
    process.reset();
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }

  // As public sites are set up: kept connections (nginx's defaults), gzip
  // for HTTP/1.1 (nginx's default gzip_http_version), TLS 1.2 and 1.3 with
  // a session cache, HTTP/2 offered.
  std::string config() const {
    const std::string temp = dir + "/tmp";
    return "user root;\nworker_processes 1;\npid " + dir + "/nginx.pid;\n" +
           "events { worker_connections 256; }\nhttp {\n" +
           "  types { text/html html; }\n  default_type application/octet-stream;\n" +
           "  access_log off;\n  client_body_temp_path " + temp + ";\n  proxy_temp_path " +
           temp + ";\n  fastcgi_temp_path " + temp + ";\n  uwsgi_temp_path " + temp +
           ";\n  scgi_temp_path " + temp + ";\n" +
           "  sendfile on;\n  tcp_nopush on;\n  tcp_nodelay on;\n" +
           "  keepalive_timeout 65s;\n  keepalive_requests 1000;\n" +
           "  gzip on;\n" + "  server {\n    listen 127.0.0.1:" +
           std::to_string(port) + " ssl http2;\n    ssl_certificate " +
           luting::site::serverCertFile() + ";\n    ssl_certificate_key " +
           luting::site::serverKeyFile() + ";\n    ssl_protocols TLSv1.2 TLSv1.3;\n" +
           "    ssl_session_cache shared:SSL:1m;\n    root " + dir + "/www;\n  }\n}\n";
  }
};

// The emulator on one link, and the connections it has accepted.
struct Relay {
  std::unique_ptr<Child> process;
  int port = 0;
  int accepted = 0;
  std::string pending;

  bool start(const Link& link, int serverPort) {
    process = std::make_unique<Child>(std::vector<std::string>{
        LINK_EMULATOR, "--to", "127.0.0.1:" + std::to_string(serverPort), "--rtt",
        std::to_string(link.roundTripMs), "--down", std::to_string(link.downMbit), "--up",
        std::to_string(link.upMbit)});
    const std::string first = process->line();
    const std::string prefix = "relaying on 127.0.0.1:";
    if (first.rfind(prefix, 0) != 0) return false;
    port = std::atoi(first.c_str() + prefix.size());
    fcntl(process->out, F_SETFL, O_NONBLOCK);
    return port > 0;
  }
  // Connections accepted so far (each is announced as it is accepted).
  int connections() {
    char buffer[4096];
    for (ssize_t n; (n = read(process->out, buffer, sizeof buffer)) > 0;)
      pending.append(buffer, n);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.rfind("connection ", 0) == 0) accepted = std::atoi(line.c_str() + 11);
    }
    return accepted;
  }
};

struct Runs {
  std::vector<double> seconds;
  int mostConnections = 0;  // in any one run
  bool failed = false;
};

// Runs args kRuns times through relay; parse gives a run's seconds from its
// output (negative: failed).
Runs measure(Relay& relay, const std::vector<std::string>& args,
             double (*parse)(const std::string&)) {
  Runs runs;
  for (int run = 0; run < kRuns; ++run) {
    const int before = relay.connections();
    Child child(args);
    int status = 0;
    const std::string out = child.rest(status);
    const double seconds = parse(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last announcements
    runs.mostConnections = std::max(runs.mostConnections, relay.connections() - before);
    if (seconds < 0 || status != 0) {
      std::fprintf(stderr, "bench_link: %s failed (status %d): %s\n", args[0].c_str(), status,
                   out.c_str());
      runs.failed = true;
      return runs;
    }
    runs.seconds.push_back(seconds);
  }
  return runs;
}

// "<ms> <rows>" from luting-link-search; every page's rows, or it failed.
double searchSeconds(const std::string& out) {
  double ms = 0;
  int rows = 0;
  if (std::sscanf(out.c_str(), "%lf %d", &ms, &rows) != 2 || rows != kPages * kPerPage) return -1;
  return ms / 1000;
}

// curl's "<time_total> <num_connects> <size>" a page: their times added up.
double curlSeconds(const std::string& out) {
  double total = 0, seconds = 0;
  int pages = 0, connects = 0;
  long size = 0;
  for (const char* at = out.c_str(); std::sscanf(at, "%lf %d %ld", &seconds, &connects, &size) == 3;
       ++pages) {
    if (size < 1000) return -1;  // (gzip: the compressed size)
    total += seconds;
    at = std::strchr(at, '\n');
    if (!at) break;
    ++at;
  }
  return pages == kPages ? total : -1;
}

std::vector<std::string> curlArgs(const std::string& host, const std::vector<std::string>& how) {
  std::vector<std::string> args{"curl", "-s", "--cacert", luting::site::testCaFile(), "-w",
                                "%{time_total} %{num_connects} %{size_download}\\n"};
  args.insert(args.end(), how.begin(), how.end());
  for (int page = 1; page <= kPages; ++page) {
    args.push_back("-o");
    args.push_back("/dev/null");
    args.push_back("https://" + host + "/cili/" + kKeyword + "/time-" + std::to_string(page) +
                   ".html");
  }
  return args;
}

std::string connectionsText(int n) { return n == 1 ? "1 connection" : std::to_string(n) + " connections"; }

// A row of the program against curl; a goal of 0 makes it a row for
// information (its one connection still checked).
void printProgramRow(const std::string& measure, const Runs& program, const Runs& curl,
                     double goal) {
  const double value = median(program.seconds), reference = median(curl.seconds);
  const double ratio = value / reference;
  printRow(measure, fixed(value, 2) + " s, " + connectionsText(program.mostConnections),
           fixed(reference, 2) + " s curl, " + connectionsText(curl.mostConnections), ratio,
           goal > 0 ? "<= " + fixed(goal, 2) + " x ref, 1 connection" : "(info)",
           (goal <= 0 || ratio <= goal) && program.mostConnections == 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string windowsSearch = argc > 1 ? argv[1] : "";
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(name);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  signal(SIGPIPE, SIG_IGN);
  Nginx nginx;
  if (!nginx.start()) {
    std::fprintf(stderr, "bench_link: nginx did not start\n");
    return 1;
  }
  for (const Link& link : kLinks) {
    Relay relay;
    if (!relay.start(link, nginx.port)) {
      std::fprintf(stderr, "bench_link: the link emulator did not start\n");
      return 1;
    }
    const std::string host = "127.0.0.1:" + std::to_string(relay.port);
    const std::string name = std::string(link.name) + " link (" +
                             std::to_string(link.roundTripMs) + " ms, " +
                             std::to_string(link.downMbit) + "/" + std::to_string(link.upMbit) +
                             " Mbit/s)";
    std::fprintf(stderr, "bench_link: %s ...\n", name.c_str());
    const Runs curl =
        measure(relay, curlArgs(host, {"-0", "-H", "Connection: keep-alive"}), curlSeconds);
    const Runs program = measure(
        relay, {LINK_SEARCH, host, kKeyword, luting::site::testCaFile()}, searchSeconds);
    const Runs compressed = measure(relay, curlArgs(host, {"--http1.1", "--compressed"}), curlSeconds);
    if (curl.failed || program.failed || compressed.failed) return 1;
    printProgramRow("20-page search, " + name + ", Linux (s)", program, curl, 1.05);
    if (!windowsSearch.empty()) {
      const std::string wineHost = "localhost:" + std::to_string(relay.port);
      const Runs windows = measure(relay, {"wine", windowsSearch, wineHost, kKeyword}, searchSeconds);
      const Runs atOnce =
          measure(relay, {"wine", windowsSearch, "--at-once", wineHost, kKeyword}, searchSeconds);
      if (windows.failed || atOnce.failed) return 1;
      printProgramRow("  the same, Windows build under Wine (s)", windows, curl, 1.15);
      printProgramRow("    searched as soon as its window is up (s)", atOnce, curl, 0);
    }
    const double gzip = median(compressed.seconds), reference = median(curl.seconds);
    printRow("  curl, HTTP/1.1 with gzip, for comparison (s)",
             fixed(gzip, 2) + " s, " + connectionsText(compressed.mostConnections),
             fixed(reference, 2) + " s curl, " + connectionsText(curl.mostConnections),
             gzip / reference, "(info)", true);
  }
  return 0;
}
