// The proxies a request goes through: those the proxy environment variables
// name when any is set, else those the desktop's settings give for the
// address (GNOME's or KDE's, a PAC script included, through libproxy), else
// none.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace luting {

// How often a wait on something outside the worker polls its abandon
// predicate: bounds how late a stop is seen.
inline constexpr std::chrono::milliseconds abandonPollInterval{50};

struct ProxyRoute {
  // libcurl reads the proxy variables itself (no_proxy included).
  bool fromEnvironment = false;
  // Otherwise what to try, in order, as libcurl's proxy option takes it;
  // "" is a direct connection. The one that last worked for the calling
  // thread comes first (see proxyWorked), the rest as the desktop listed them.
  std::vector<std::string> proxies;
};

// The route of a request to url. The desktop is asked for url's scheme and
// host alone ("https://host/"), as browsers ask PAC scripts: the path, with
// the keyword in it, is no business of a script a network may have served
// (WPAD), which can pass on what it is asked. Its answer is kept for the
// calling thread's next requests to the same host (a search runs on one
// thread: one lookup a search). The answer comes from a thread of its own
// and is waited for only while abandon gives false: a lookup that hangs (a
// PAC address that never answers) is left to finish there, and nullopt
// comes back.
std::optional<ProxyRoute> proxyRouteFor(const std::string& url,
                                        const std::function<bool()>& abandon);

// A request to url through proxy (one of its route's) got past the
// connection: the calling thread's next routes for url's host try it first,
// so that a dead proxy ahead of it in the list costs a search one attempt,
// not one a page.
void proxyWorked(const std::string& url, const std::string& proxy);

// How many routes the desktop has been asked for in this process (libproxy's
// lookups, each of which runs a PAC script when one is set).
std::size_t desktopLookupCount();

// url's scheme and host (with any port), and "/": "https://host:port/".
std::string originOf(std::string_view url);

// One of libproxy's answers in libcurl's form ("" for direct://); nullopt for
// a kind libcurl cannot use. libproxy's socks:// means SOCKS5, which libcurl
// would read as SOCKS4, and the proxy resolves the site's name (socks5h).
std::optional<std::string> curlProxyOf(std::string_view answer);

}  // namespace luting
