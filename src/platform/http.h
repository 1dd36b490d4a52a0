// HTTPS GET over libcurl. One process-wide client (set up at the first
// request) serves every thread; cookies live in one in-memory store.
#pragma once

#include <functional>
#include <string>

namespace luting {

// Largest body kept; what arrives beyond it is not read.
inline constexpr std::size_t maxBodyBytes = 32u << 20;

struct HttpReply {
  std::string body;
  // The request failed before any of the body arrived, in a way that another
  // try may mend: refused, reset, timed out, a TLS handshake that failed for
  // another reason than the certificate, a proxy that could not be reached.
  bool worthRetrying = false;
};

// Fetches url with the program's fixed request settings, through the proxies
// proxyRouteFor gives (trying the next of a list when one fails before the
// request goes out), and returns the body: empty when the request fails before any of
// it arrives, the part read so far when it fails later. The HTTP status is
// not looked at. caFile names a PEM file of CAs to trust instead of the
// system store (empty: system store). abandon is polled several times a
// second; once it gives true the request stops and what was read is returned.
HttpReply httpGet(const std::string& url, const std::string& caFile,
                  const std::function<bool()>& abandon = {});

// Starts readying the client on a thread of its own at start-up, while the
// window comes up and the user types, for what the system does once a
// process before its first request can finish. A request made meanwhile
// waits only for the part it needs.
void prepareHttpClient();

}  // namespace luting
