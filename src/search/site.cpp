#include "search/site.h"

#include <chrono>
#include <utility>

#include "app/search_state.h"
#include "platform/http.h"
#include "platform/thread.h"
#include "search/result_page.h"

namespace luting {
namespace {

std::string host = LUTING_SITE_HOST;
std::string caFile = LUTING_SITE_CA_FILE;

constexpr std::chrono::milliseconds retryPause{1000};

}  // namespace

std::string_view siteHost() { return host; }
std::string_view siteCaFile() { return caFile; }

void setSiteForTesting(std::string newHost, std::string newCaFile) {
  host = std::move(newHost);
  caFile = std::move(newCaFile);
}

std::string buildPageUrl(std::string_view host, std::string_view encodedKeyword, int pageNumber) {
  std::string url = "https://";
  url.append(host).append("/cili/").append(encodedKeyword);
  url.append("/time-").append(std::to_string(pageNumber)).append(".html");
  return url;
}

std::string fetchPageText(int pageNumber) {
  const std::string url = buildPageUrl(host, searchState.encodedKeyword, pageNumber);
  const auto abandon = [] { return stopRequested(); };
  HttpReply reply = httpGet(url, caFile, abandon);
  // One more try, after a pause, for a request that failed before any of its
  // body arrived: one dropped connection would otherwise end a long search.
  // None once the search was stopped, replaced or its window closed.
  if (reply.worthRetrying && searchState.running != 0 && pauseUnlessStopped(retryPause) &&
      searchState.running != 0)
    reply = httpGet(url, caFile, abandon);
  return pageTextOfBody(std::move(reply.body));
}

}  // namespace luting
