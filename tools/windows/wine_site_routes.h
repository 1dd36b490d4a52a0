// What luting-wine-site serves and the Windows client test expects: the
// bodies both sides build, and how the test reaches the sites.
#pragma once

#include <cstddef>
#include <string>

namespace luting::wine_site {

// The environment variable through which the test learns the sites' ports:
// "main=P plain=P untrusted=P expired=P wronghost=P gone=P control=P said1=P
// said3=P unsaid1=P unsaid3=P dropped=P".
inline constexpr const char* kPortsVariable = "LUTING_WINE_SITES";

// The line of a recorded request that names its connection (no header has
// this name): "=connection: <number> <request on it> <TLS session resumed: 1/0>".
inline constexpr const char* kConnectionLine = "=connection";

// Every byte value, NULs included, in a pattern that does not repeat soon.
inline std::string binaryBody(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

inline constexpr std::size_t kBinaryBytes = 300000;   // /bin
inline constexpr std::size_t kCutBodyBytes = 200000;  // /cut<N> sends N of them
inline constexpr std::size_t kHugeRepeats = 33;       // /huge: a 1 MiB body this many times
inline constexpr std::size_t kStallBodyBytes = 100000, kStallSentBytes = 30000;  // /stall
inline constexpr std::size_t kPageBytes = 70000;      // /next, on every site but plain
inline constexpr std::size_t kUnsizedBytes = 200000;  // /unsized: no length, ends by closing

}  // namespace luting::wine_site
