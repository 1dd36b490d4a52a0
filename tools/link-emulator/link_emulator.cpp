// luting-link-emulator: a TCP relay on 127.0.0.1 that plays a network link
// between a client and a server on this machine, since the kernel here has
// no netem. Every connection gets
//   - the round-trip time: each byte arrives half of it after it left, and
//     the client's first bytes leave one round trip after it connected (the
//     SYN and SYN-ACK a real connect waits for);
//   - the downlink and uplink rates: a byte leaves only once those before
//     it have gone through the line;
//   - TCP's slow start: at most a congestion window of unacknowledged bytes
//     is under way, 10 segments at first, growing by what each
//     acknowledgement (one round trip after sending) covers, and back to 10
//     segments after an idle spell longer than the retransmission time-out
//     (RFC 6298's, from the round trips the segments took, queueing
//     included).
// The line never drops a segment; its buffer holds one round trip of the
// rate, so the window stops growing at twice that (where a real line's
// losses would hold it).
//
// Usage: luting-link-emulator --to HOST:PORT --rtt MS --down MBIT --up MBIT [--port P]
// Prints "relaying on 127.0.0.1:<port>" once it listens, then "connection <n>"
// as it accepts the n-th connection; runs until killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::duration<double>;  // seconds

constexpr std::size_t kSegmentBytes = 1448;  // a segment's payload (1500-byte MTU, timestamps)
constexpr double kInitialWindow = 10 * kSegmentBytes;
constexpr Duration kMinimumTimeout{0.2};  // Linux's smallest retransmission time-out

// One direction of the line, as the sending TCP and the line see it.
class Path {
 public:
  Path(double bitsPerSecond, Duration roundTrip, Clock::time_point opensAt)
      : bytesPerSecond_(bitsPerSecond / 8),
        roundTrip_(roundTrip),
        opensAt_(opensAt),
        largestWindow_(std::max(kInitialWindow, 2 * bytesPerSecond_ * roundTrip.count())),
        smoothedRoundTrip_(roundTrip),
        roundTripVariation_(roundTrip / 2) {}

  // When a segment of size bytes that the sender was handed at readAt
  // reaches the other end.
  Clock::time_point arrival(Clock::time_point readAt, std::size_t size) {
    Clock::time_point sent = std::max(readAt, opensAt_);
    acknowledge(sent);
    // Idle for longer than the retransmission time-out: the window starts
    // over (RFC 5681's restart after idle, as Linux does by default).
    const Duration timeout =
        smoothedRoundTrip_ + std::max(kMinimumTimeout, 4 * roundTripVariation_);
    if (unacknowledged_.empty() && everSent_ && Duration(sent - lastSent_) > timeout)
      window_ = std::min(window_, kInitialWindow);
    while (inFlight_ + size > window_ && !unacknowledged_.empty()) {
      sent = std::max(sent, unacknowledged_.front().first);
      acknowledge(sent);
    }
    everSent_ = true;
    lastSent_ = sent;
    const Clock::time_point onLine = std::max(sent, lineFree_);
    lineFree_ = onLine + std::chrono::duration_cast<Clock::duration>(
                             Duration(static_cast<double>(size) / bytesPerSecond_));
    const auto oneWay = std::chrono::duration_cast<Clock::duration>(roundTrip_ / 2);
    const Clock::time_point arrives = lineFree_ + oneWay;
    unacknowledged_.emplace_back(arrives + oneWay, size);
    inFlight_ += size;
    // RFC 6298's estimate, from the round trip this segment takes.
    const Duration sample = arrives + oneWay - sent;
    roundTripVariation_ = 0.75 * roundTripVariation_ +
                          0.25 * Duration(std::abs((smoothedRoundTrip_ - sample).count()));
    smoothedRoundTrip_ = 0.875 * smoothedRoundTrip_ + 0.125 * sample;
    return arrives;
  }

 private:
  // Takes in the acknowledgements that have come back by now.
  void acknowledge(Clock::time_point now) {
    while (!unacknowledged_.empty() && unacknowledged_.front().first <= now) {
      inFlight_ -= unacknowledged_.front().second;
      window_ = std::min(largestWindow_,
                         window_ + static_cast<double>(unacknowledged_.front().second));
      unacknowledged_.pop_front();
    }
  }

  double bytesPerSecond_;
  Duration roundTrip_;
  Clock::time_point opensAt_;
  double largestWindow_;
  Duration smoothedRoundTrip_, roundTripVariation_;
  Clock::time_point lineFree_{};
  double window_ = kInitialWindow;
  std::size_t inFlight_ = 0;
  std::deque<std::pair<Clock::time_point, std::size_t>> unacknowledged_;  // (acked at, bytes)
  bool everSent_ = false;
  Clock::time_point lastSent_{};
};

struct Settings {
  std::string host;
  int port = 0, listenPort = 0;
  Duration roundTrip{0};
  double downBits = 0, upBits = 0;
};

// Both sockets of a relayed connection, closed when both directions end.
struct Connection {
  int client = -1, server = -1;
  ~Connection() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  // Ends both directions at once (a reset, or a side that went away).
  void abort() const {
    shutdown(client, SHUT_RDWR);
    shutdown(server, SHUT_RDWR);
  }
};

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Carries what from sends over path to to, each byte at its arrival time;
// the end of from's data arrives after its last byte.
void pump(std::shared_ptr<Connection> connection, int from, int to, Path path) {
  struct Delivery {
    Clock::time_point at;
    std::string bytes;  // empty: the sender's end (FIN)
  };
  std::deque<Delivery> due;
  bool ended = false;
  char buffer[64 * 1024];
  for (;;) {
    const Clock::time_point now = Clock::now();
    while (!due.empty() && due.front().at <= now) {
      if (due.front().bytes.empty()) {
        shutdown(to, SHUT_WR);
        return;
      }
      std::string batch;  // everything due now, in one write
      while (!due.empty() && due.front().at <= now && !due.front().bytes.empty()) {
        batch += due.front().bytes;
        due.pop_front();
      }
      if (!writeAll(to, batch.data(), batch.size())) return connection->abort();
    }
    timespec wait{};
    timespec* timeout = nullptr;  // nothing due: wait for data
    if (!due.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due.front().at - now);
      wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
      wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
      timeout = &wait;
    }
    pollfd watch{from, POLLIN, 0};
    if (ppoll(&watch, ended ? 0 : 1, timeout, nullptr) <= 0 || ended) continue;
    const ssize_t n = recv(from, buffer, sizeof buffer, 0);
    const Clock::time_point readAt = Clock::now();
    if (n < 0) return connection->abort();
    if (n == 0) {
      ended = true;
      const Clock::time_point last = due.empty() ? readAt : due.back().at;
      due.push_back({std::max(last, path.arrival(readAt, 0)), {}});
      continue;
    }
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(kSegmentBytes)) {
      const std::size_t size = std::min<std::size_t>(kSegmentBytes, static_cast<std::size_t>(n - at));
      due.push_back({path.arrival(readAt, size), std::string(buffer + at, size)});
    }
  }
}

void noDelay(int fd) {
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

int connectTo(const Settings& s) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(s.port));
  if (fd < 0 || inet_pton(AF_INET, s.host.c_str(), &address.sin_addr) != 1 ||
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  noDelay(fd);
  return fd;
}

bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--to") {
      const auto colon = value.rfind(':');
      if (colon == std::string::npos) return false;
      s.host = value.substr(0, colon);
      s.port = std::atoi(value.c_str() + colon + 1);
    } else if (name == "--rtt") {
      s.roundTrip = Duration(std::atof(value.c_str()) / 1000);
    } else if (name == "--down") {
      s.downBits = std::atof(value.c_str()) * 1e6;
    } else if (name == "--up") {
      s.upBits = std::atof(value.c_str()) * 1e6;
    } else if (name == "--port") {
      s.listenPort = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  return !s.host.empty() && s.port > 0 && s.downBits > 0 && s.upBits > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse(argc, argv, settings)) {
    std::fprintf(stderr,
                 "usage: %s --to HOST:PORT --rtt MS --down MBIT --up MBIT [--port P]\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(settings.listenPort));
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("luting-link-emulator: listen");
    return 1;
  }
  std::printf("relaying on 127.0.0.1:%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  for (int accepted = 1;; ++accepted) {
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    const Clock::time_point at = Clock::now();
    auto connection = std::make_shared<Connection>();
    connection->client = client;
    connection->server = connectTo(settings);
    std::printf("connection %d\n", accepted);
    std::fflush(stdout);
    if (connection->server < 0) continue;  // the client sees its connection closed
    noDelay(client);
    // The client's first bytes leave once its handshake would have completed.
    Path up(settings.upBits, settings.roundTrip,
            at + std::chrono::duration_cast<Clock::duration>(settings.roundTrip));
    Path down(settings.downBits, settings.roundTrip, at);
    std::thread(pump, connection, client, connection->server, up).detach();
    std::thread(pump, connection, connection->server, client, down).detach();
  }
}
