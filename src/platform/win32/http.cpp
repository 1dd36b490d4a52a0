// httpGet over WinINet in asynchronous mode: one process-wide session (the
// system's proxy settings and cookie store), a request handle per hop. Its
// connections are kept (INTERNET_FLAG_KEEP_CONNECTION, which asks HTTP/1.0
// servers with "Connection: Keep-Alive"): WinINet pools them across
// requests, opens one anew when the server closed it meanwhile, and reuses
// one whose request was abandoned only once it has read that reply whole
// (a reply stalled mid-body, or one too large, closes its connection).
// Redirects are followed here, not by WinINet, so that they stay on https
// and stop after ten. Every pending operation is waited for in short steps
// while abandon is polled; an abandoned request's handle is closed, which
// cancels what is pending.
#include "platform/http.h"

#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace luting {
namespace {

struct InternetClose {
  void operator()(HINTERNET h) const { InternetCloseHandle(h); }
};
using Handle = std::unique_ptr<void, InternetClose>;

constexpr DWORD kConnectTimeoutMs = 30000;
constexpr DWORD kSilentMs = 60000;  // a transfer receiving nothing this long ends
constexpr DWORD kPollMs = 50;       // bounds how late an abandon is seen
constexpr int kMaxRedirects = 10;
constexpr DWORD kReadBytes = 64 * 1024;
constexpr DWORD kCloseWaitMs = 1000;  // a closing handle normally goes at once

// What WinINet fills in or signals while an operation of one request handle
// is pending. WinINet may still write to it after the handle is closed, so
// it has two owners, the request and WinINet, and the last to let go (the
// request after its handle closed, or WinINet as it reports the handle
// closing) frees it.
struct Pending {
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // the handle has closed
  std::atomic<int> owners{2};
  bool ok = false;  // how the last pending operation ended
  DWORD error = 0;  // and its error when it failed
  DWORD read = 0;
  char buffer[kReadBytes];
  ~Pending() {
    if (done) CloseHandle(done);
    if (closed) CloseHandle(closed);
  }
  void release() {
    if (--owners == 0) delete this;
  }
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD) {
  auto* pending = reinterpret_cast<Pending*>(context);
  if (!pending) return;
  if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
    const auto* result = static_cast<INTERNET_ASYNC_RESULT*>(info);
    pending->ok = result->dwResult != 0;
    pending->error = pending->ok ? 0 : result->dwError;
    SetEvent(pending->done);
  } else if (status == INTERNET_STATUS_HANDLE_CLOSING) {
    SetEvent(pending->closed);
    pending->release();
  }
}

std::once_flag setUpOnce;
HINTERNET session = nullptr;  // never closed: requests may run while the process ends

void setUp() {
  HINTERNET s = InternetOpenW(L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
                              INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  if (!s) return;
  if (InternetSetStatusCallbackW(s, onStatus) == INTERNET_INVALID_STATUS_CALLBACK) {
    InternetCloseHandle(s);
    return;
  }
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                       INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    DWORD ms = option == INTERNET_OPTION_CONNECT_TIMEOUT ? kConnectTimeoutMs : kSilentMs;
    InternetSetOptionW(s, option, &ms, sizeof ms);
  }
  session = s;
}

std::wstring wide(const std::string& s) {
  std::wstring w(s.size(), L'\0');
  w.resize(MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                               static_cast<int>(w.size())));
  return w;
}

// One request of a fetch: its handle and what WinINet fills in for it.
class Request {
 public:
  explicit Request(const std::function<bool()>& abandon) : abandon_(abandon) {}
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  // Closes the request handle and, unless abandoned, waits (briefly) until
  // WinINet has let it go: only then is its connection back in WinINet's
  // pool, where the next request looks for one (without the wait, a request
  // sent at once may find the pool empty and open another connection).
  ~Request() {
    if (!request_) {
      delete pending_;
      return;
    }
    request_.reset();
    if (!abandoned_) WaitForSingleObject(pending_->closed, kCloseWaitMs);
    pending_->release();
  }

  // Opens the request for an https url; false for any other.
  bool open(const std::wstring& url) {
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    if (!InternetCrackUrlW(url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS)
      return false;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) target = L"/";
    connection_.reset(InternetConnectW(session, host.c_str(), parts.nPort, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection_ || !pending_->done) return false;
    const wchar_t* accept[] = {L"*/*", nullptr};
    request_.reset(HttpOpenRequestW(
        connection_.get(), L"GET", target.c_str(), L"HTTP/1.0", nullptr, accept,
        INTERNET_FLAG_SECURE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_RELOAD |
            INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_UI,
        reinterpret_cast<DWORD_PTR>(pending_)));
    return request_ != nullptr;
  }

  // WinINet's error for the last call that failed (0: none, or abandoned).
  DWORD error() const { return error_; }

  bool send() {
    return complete([this] { return HttpSendRequestW(request_.get(), nullptr, 0, nullptr, 0); });
  }

  // The reply's status, 0 when it has none.
  DWORD status() {
    DWORD status = 0, size = sizeof status;
    HttpQueryInfoW(request_.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                   nullptr);
    return status;
  }

  // The Location header's value, resolved against url; empty when none.
  std::wstring location(const std::wstring& url) {
    DWORD size = 0;
    HttpQueryInfoW(request_.get(), HTTP_QUERY_LOCATION, nullptr, &size, nullptr);
    if (size == 0) return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (!HttpQueryInfoW(request_.get(), HTTP_QUERY_LOCATION, value.data(), &size, nullptr))
      return {};
    value.resize(size / sizeof(wchar_t));
    std::wstring resolved(INTERNET_MAX_URL_LENGTH, L'\0');
    DWORD length = static_cast<DWORD>(resolved.size());
    if (!InternetCombineUrlW(url.c_str(), value.c_str(), resolved.data(), &length, ICU_NO_ENCODE))
      return {};
    resolved.resize(length);
    return resolved;
  }

  // Appends the body to body, up to maxBodyBytes; stops on a failure. Asks
  // first how much has arrived, since a read waits until its buffer is full.
  void readBody(std::string& body) {
    const auto query = [&] {
      return InternetQueryDataAvailable(request_.get(), &pending_->read, 0, 0);
    };
    while (body.size() < maxBodyBytes) {
      // Once a query has waited, the count comes from asking again.
      pending_->read = 0;
      if (!complete(query) || (pending_->read == 0 && !complete(query)) || pending_->read == 0)
        return;
      const DWORD want = static_cast<DWORD>(
          std::min<std::size_t>({pending_->read, kReadBytes, maxBodyBytes - body.size()}));
      if (!complete([&] {
            return InternetReadFile(request_.get(), pending_->buffer, want, &pending_->read);
          }) ||
          pending_->read == 0)
        return;
      body.append(pending_->buffer, pending_->read);
    }
  }

 private:
  // Runs a WinINet call; true when it succeeded, at once or once pending.
  template <class Call>
  bool complete(Call call) {
    ResetEvent(pending_->done);
    if (call()) return true;
    if (GetLastError() != ERROR_IO_PENDING) {
      error_ = GetLastError();
      return false;
    }
    while (WaitForSingleObject(pending_->done, kPollMs) != WAIT_OBJECT_0) {
      if (abandon_ && abandon_()) {
        abandoned_ = true;
        return false;
      }
    }
    error_ = pending_->error;
    return pending_->ok;
  }

  const std::function<bool()>& abandon_;
  DWORD error_ = 0;
  bool abandoned_ = false;
  Pending* pending_ = new Pending;  // WinINet's from the request's opening on
  Handle connection_;
  Handle request_;  // declared last: closed first, before its connection
};

bool isRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Failures that a second try may mend: no connection, a reset, a time-out, a
// TLS handshake that failed for another reason than the certificate, a host
// or proxy not found, no reply at all.
bool worthRetrying(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return true;
    default:
      return false;
  }
}

// Fetches into body; returns WinINet's error when the request failed (0
// when it did not, or was abandoned or refused by the program's own rules).
DWORD fetch(const std::string& address, const std::function<bool()>& abandon, std::string& body) {
  std::wstring url = wide(address);
  for (int redirects = 0;; ++redirects) {
    if (abandon && abandon()) return 0;
    Request request(abandon);
    if (!request.open(url) || !request.send()) return request.error();
    if (isRedirect(request.status())) {
      std::wstring next = request.location(url);
      if (!next.empty()) {
        if (redirects == kMaxRedirects) return 0;
        url = std::move(next);
        continue;
      }
    }
    request.readBody(body);
    return request.error();
  }
}

// WinINet checks a server's certificate by building its chain with the
// system's default chain engine. Under Wine the process's first chain costs
// 0.2-0.4 s: the root store is filled from the host's certificates the first
// time a process opens it, and the engine then reads it in. Built here once
// for any certificate of the root store, so that the first search's chain
// finds both ready (its first page: 300 -> 40 ms on a link of no delay).
// Windows has them at hand.
void buildFirstChain() {
  HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
  if (root == nullptr) return;
  if (PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(root, nullptr)) {
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (CertGetCertificateChain(nullptr, certificate, nullptr, nullptr, &parameters, 0, nullptr,
                                &chain))
      CertFreeCertificateChain(chain);
    CertFreeCertificateContext(certificate);
  }
  CertCloseStore(root, 0);
}

}  // namespace

HttpReply httpGet(const std::string& url, const std::string& /*caFile*/,
                  const std::function<bool()>& abandon) {
  HttpReply reply;
  try {
    std::call_once(setUpOnce, setUp);
    if (session) {
      const DWORD error = fetch(url, abandon, reply.body);
      reply.worthRetrying = reply.body.empty() && worthRetrying(error);
    }
  } catch (...) {
    // Out of memory or a throwing predicate: keep what was read.
  }
  return reply;
}

void prepareHttpClient() {
  try {
    std::thread([] {
      std::call_once(setUpOnce, setUp);
      buildFirstChain();
    }).detach();
  } catch (const std::system_error&) {
    // The first request then readies what it needs itself.
  }
}

}  // namespace luting
