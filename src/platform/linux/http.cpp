// httpGet over libcurl. A share handle (set up once) holds the process's
// cookies, DNS cache and TLS sessions. A transfer runs an easy handle in a
// multi handle of its own, polled in short steps so that abandoning takes
// effect quickly even while the server sends nothing. The multi handle is
// kept for the next transfer, and with it the connections it caches: the
// pages of a search, and the next search, go out on one connection.
// libcurl closes a connection whose transfer was abandoned or failed, and
// reopens one the server closed meanwhile (a reused connection that gives
// nothing is tried afresh by libcurl itself).
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/linux/proxy.h"

namespace luting {
namespace {

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiFree {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Multi = std::unique_ptr<CURLM, MultiFree>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// Takes the easy handle out of the multi handle before either is freed.
struct Attached {
  CURLM* multi;
  CURL* easy;
  bool ok;
  Attached(CURLM* m, CURL* e) : multi(m), easy(e), ok(curl_multi_add_handle(m, e) == CURLM_OK) {}
  ~Attached() {
    if (ok) curl_multi_remove_handle(multi, easy);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
};

// Multi handles whose connection caches outlive their transfers; idle ones
// wait here for the next transfer.
constexpr std::size_t kIdleMultisKept = 2;  // more only serve transfers at the same time
std::mutex idleMutex;
// Never freed, as the share handle.
std::vector<Multi>& idleMultis() {
  static auto* const multis = new std::vector<Multi>;
  return *multis;
}

// The multi handle of one transfer: the one used last when free, else a new
// one; given back when the transfer ends.
class MultiLease {
 public:
  MultiLease() {
    {
      std::lock_guard lock(idleMutex);
      if (!idleMultis().empty()) {
        multi_ = std::move(idleMultis().back());
        idleMultis().pop_back();
      }
    }
    if (!multi_) multi_.reset(curl_multi_init());
  }
  ~MultiLease() {
    if (!multi_) return;
    std::lock_guard lock(idleMutex);
    if (idleMultis().size() < kIdleMultisKept) idleMultis().push_back(std::move(multi_));
  }
  MultiLease(const MultiLease&) = delete;
  MultiLease& operator=(const MultiLease&) = delete;

  CURLM* get() const { return multi_.get(); }

 private:
  Multi multi_;
};

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kSilentSeconds = 60;  // a transfer receiving nothing this long ends
constexpr long kMaxRedirects = 10;
constexpr std::size_t kGrowInStepsBytes = 4u << 20;
// An HTTP/1.0 server keeps the connection only when asked; spelt as
// Windows' own clients send it, which every server takes.
constexpr const char* kKeepAliveHeader = "Connection: Keep-Alive";

std::once_flag setUpOnce;
// Never freed: requests may still run on other threads while the process ends.
CURLSH* share = nullptr;
std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { shareLocks[data].lock(); }
void unlockShare(CURL*, curl_lock_data data, void*) { shareLocks[data].unlock(); }

void setUp() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURLSH* s = curl_share_init();
  if (!s) return;  // requests then run without shared cookies
  curl_share_setopt(s, CURLSHOPT_LOCKFUNC, lockShare);
  curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, unlockShare);
  curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  share = s;
}

// Keeps what arrives up to maxBodyBytes; taking less than offered makes curl
// stop the transfer.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* body = static_cast<std::string*>(user);
  const std::size_t offered = size * count;
  const std::size_t taken = std::min(offered, maxBodyBytes - std::min(maxBodyBytes, body->size()));
  try {
    // Past a few MiB, room for the largest body at once: growing step by step
    // to 32 MiB leaves the smaller buffers behind in the heap once malloc's
    // mmap threshold has risen. Reserved pages never written take no memory.
    if (body->size() + taken > std::max(body->capacity(), kGrowInStepsBytes))
      body->reserve(maxBodyBytes);
    body->append(data, taken);
  } catch (...) {
    return 0;
  }
  return taken;
}

// Called as the request goes out: the connection, any proxy's tunnel and the
// TLS handshake are done.
int onRequestReady(void* sent, char*, char*, int, int) noexcept {
  *static_cast<bool*>(sent) = true;
  return CURL_PREREQFUNC_OK;
}

// One transfer of url into body, through proxy (nullptr: as the environment
// says); sent tells whether the request went out. CURLE_ABORTED_BY_CALLBACK
// when abandoned.
CURLcode transfer(const std::string& url, const std::string& caFile, const std::string* proxy,
                  const std::function<bool()>& abandon, std::string& body, bool& sent) {
  MultiLease multi;
  Easy easy(curl_easy_init());
  HeaderList headers(curl_slist_append(nullptr, "Accept: */*"));
  if (headers) curl_slist_append(headers.get(), kKeepAliveHeader);
  if (!multi.get() || !easy || !headers || !headers->next) return CURLE_FAILED_INIT;
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }
  // "" connects directly, whatever the environment says; no_proxy still applies.
  if (proxy) curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing loaded
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kSilentSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onRequestReady);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &sent);

  Attached attached(multi.get(), h);
  if (!attached.ok) return CURLE_FAILED_INIT;
  const int pollMs = static_cast<int>(abandonPollInterval.count());
  for (;;) {
    if (abandon && abandon()) return CURLE_ABORTED_BY_CALLBACK;
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (running == 0) break;
    if (curl_multi_poll(multi.get(), nullptr, 0, pollMs, nullptr) != CURLM_OK)
      return CURLE_FAILED_INIT;
  }
  int left = 0;
  const CURLMsg* done = curl_multi_info_read(multi.get(), &left);
  return done && done->msg == CURLMSG_DONE ? done->data.result : CURLE_FAILED_INIT;
}

// Failures that a second try may mend. A certificate that does not verify,
// a redirect loop or a refused protocol would fail the same way again.
bool worthRetrying(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_PROXY:
      return true;
    default:
      return false;
  }
}

}  // namespace

HttpReply httpGet(const std::string& url, const std::string& caFile,
                  const std::function<bool()>& abandon) {
  HttpReply reply;
  try {
    std::call_once(setUpOnce, setUp);
    const std::optional<ProxyRoute> route = proxyRouteFor(url, abandon);
    if (!route) return reply;
    CURLcode code = CURLE_FAILED_INIT;
    bool sent = false;
    if (route->fromEnvironment) {
      code = transfer(url, caFile, nullptr, abandon, reply.body, sent);
    } else {
      // An entry that failed before the request went out, in a way another
      // may mend (refused, timed out, closed or reset, its tunnel or TLS
      // handshake failed), gives way to the next. One that carried the
      // request goes first for the search's next pages, whatever the site
      // then did.
      for (const std::string& proxy : route->proxies) {
        code = transfer(url, caFile, &proxy, abandon, reply.body, sent);
        if (sent) proxyWorked(url, proxy);
        if (sent || !worthRetrying(code)) break;
      }
    }
    reply.worthRetrying = reply.body.empty() && worthRetrying(code);
  } catch (...) {
    // Out of memory or a throwing predicate: keep what was read.
  }
  return reply;
}

// libcurl's and OpenSSL's set-up at the first request takes a few
// milliseconds; nothing to ready ahead.
void prepareHttpClient() {}

}  // namespace luting
