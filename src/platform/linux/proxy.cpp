// proxyRouteFor over libproxy. Lookups run one after another on a single
// thread that lives as long as the process, with the one factory it makes:
// freeing a factory, or making one per lookup, crashes at thread exit once a
// PAC script has run, and a PAC's script engine is best kept on one thread.
// A worker queues its lookup and waits for the answer; when it is told to
// stop it takes the lookup back if it has not started, or leaves it. Only
// the origin of a page is looked up, once a thread (a search), and the
// route kept there puts the entry that last worked first. The
// process does not exit while the factory is being made: it loads libproxy's
// modules, and libraries loaded while exit runs the destructors run their
// constructors again (GLib then aborts).
#include "platform/linux/proxy.h"

#include <proxy.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace luting {
namespace {

struct Lookup {
  std::string url;
  std::vector<std::string> answer;  // libproxy's, as it gave it
  bool done = false;
};

struct Lookups {
  std::mutex mutex;
  std::condition_variable changed;  // a lookup queued or done
  std::deque<std::shared_ptr<Lookup>> queued;
  bool served = false;       // the lookup thread runs
  bool factoryMade = false;  // its modules are loaded
};

// Never destroyed: the lookup thread waits on it until the process ends.
Lookups& lookups() {
  static Lookups* const instance = new Lookups;
  return *instance;
}

std::once_flag startOnce;
std::atomic<std::size_t> lookupsAsked{0};

// Bounds how long an exit waits for the factory, whose making reads the
// desktop's settings through a helper process.
constexpr std::chrono::seconds factoryWaitAtExit{5};

void serveLookups() {
  pxProxyFactory* const factory = px_proxy_factory_new();  // never freed
  Lookups& l = lookups();
  {
    std::lock_guard lock(l.mutex);
    l.factoryMade = true;
  }
  l.changed.notify_all();
  for (;;) {
    std::shared_ptr<Lookup> next;
    {
      std::unique_lock lock(l.mutex);
      l.changed.wait(lock, [&l] { return !l.queued.empty(); });
      next = std::move(l.queued.front());
      l.queued.pop_front();
    }
    std::vector<std::string> answer;
    ++lookupsAsked;
    if (char** proxies =
            factory ? px_proxy_factory_get_proxies(factory, next->url.c_str()) : nullptr) {
      for (char** p = proxies; *p; ++p) answer.emplace_back(*p);
      px_proxy_factory_free_proxies(proxies);
    }
    {
      std::lock_guard lock(l.mutex);
      next->answer = std::move(answer);
      next->done = true;
    }
    l.changed.notify_all();
  }
}

void waitForTheFactory() {
  Lookups& l = lookups();
  std::unique_lock lock(l.mutex);
  if (l.served) l.changed.wait_for(lock, factoryWaitAtExit, [&l] { return l.factoryMade; });
}

void startLookupThread() {
  Lookups& l = lookups();
  {
    std::lock_guard lock(l.mutex);
    l.served = true;
  }
  std::atexit(waitForTheFactory);
  try {
    std::thread(serveLookups).detach();
  } catch (const std::system_error&) {
    // No thread to be had: requests go direct.
    std::lock_guard lock(l.mutex);
    l.served = false;
  }
}

// libproxy's answers for url; empty when there is no lookup thread, nullopt
// once abandon gives true.
std::optional<std::vector<std::string>> askDesktop(const std::string& url,
                                                   const std::function<bool()>& abandon) {
  std::call_once(startOnce, startLookupThread);
  Lookups& l = lookups();
  auto lookup = std::make_shared<Lookup>();
  lookup->url = url;
  std::unique_lock lock(l.mutex);
  if (!l.served) return std::vector<std::string>{};
  l.queued.push_back(lookup);
  l.changed.notify_all();
  while (!lookup->done) {
    lock.unlock();
    const bool abandoned = abandon && abandon();
    lock.lock();
    if (abandoned) {
      std::erase(l.queued, lookup);
      return std::nullopt;
    }
    l.changed.wait_for(lock, abandonPollInterval, [&lookup] { return lookup->done; });
  }
  return std::move(lookup->answer);
}

// The variables libcurl reads for a proxy (HTTP_PROXY it ignores).
bool environmentNamesAProxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The last route this thread was given by the desktop, and for which origin.
struct KeptRoute {
  std::string origin;
  ProxyRoute route;        // as the desktop listed it
  std::size_t worked = 0;  // the entry to try first
};
thread_local std::optional<KeptRoute> keptRoute;

// The kept route with its entry that worked moved ahead of the others.
ProxyRoute keptRouteInOrder() {
  ProxyRoute route = keptRoute->route;
  auto first = route.proxies.begin() + static_cast<std::ptrdiff_t>(keptRoute->worked);
  std::rotate(route.proxies.begin(), first, first + 1);
  return route;
}

}  // namespace

std::size_t desktopLookupCount() { return lookupsAsked; }

std::string originOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostAt = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::string_view authority = url.substr(hostAt, url.find_first_of("/?#", hostAt) - hostAt);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);  // no user name or password
  return std::string(url.substr(0, hostAt)).append(authority).append("/");
}

std::optional<std::string> curlProxyOf(std::string_view answer) {
  if (answer == "direct://") return std::string();
  static constexpr struct {
    std::string_view libproxy, curl;
  } schemes[] = {
      {"http://", "http://"},      {"https://", "https://"},   {"socks://", "socks5h://"},
      {"socks5://", "socks5h://"}, {"socks4://", "socks4://"}, {"socks4a://", "socks4a://"},
  };
  for (const auto& s : schemes) {
    if (answer.starts_with(s.libproxy) && answer.size() > s.libproxy.size())
      return std::string(s.curl).append(answer.substr(s.libproxy.size()));
  }
  return std::nullopt;
}

std::optional<ProxyRoute> proxyRouteFor(const std::string& url,
                                        const std::function<bool()>& abandon) {
  ProxyRoute route;
  if (environmentNamesAProxy()) {
    route.fromEnvironment = true;
    return route;
  }
  std::string origin = originOf(url);
  if (keptRoute && keptRoute->origin == origin) return keptRouteInOrder();
  std::optional<std::vector<std::string>> answers = askDesktop(origin, abandon);
  if (!answers) return std::nullopt;
  for (const std::string& answer : *answers) {
    if (std::optional<std::string> proxy = curlProxyOf(answer)) route.proxies.push_back(*proxy);
  }
  if (route.proxies.empty()) route.proxies.emplace_back();  // direct
  keptRoute = KeptRoute{std::move(origin), route};
  return route;
}

void proxyWorked(const std::string& url, const std::string& proxy) {
  if (!keptRoute || keptRoute->origin != originOf(url)) return;
  const std::vector<std::string>& proxies = keptRoute->route.proxies;
  const auto at = std::find(proxies.begin(), proxies.end(), proxy);
  if (at != proxies.end()) keptRoute->worked = static_cast<std::size_t>(at - proxies.begin());
}

}  // namespace luting
