/*
 * Serves a torrent-search site whose answer to one request is broken in the way a Scenario names.
 * startHostileSite registers ordinary pages for every keyword and page, then a page hook that
 * catches only "k" on the scenario's page, counts the ask, waits at the gate and lets hostileReply
 * build the reply. hostileReply mostly takes an ordinary page and edits it at the title and link
 * markers. scenarios() and expectedLink() state what a search should show, so they must match the
 * bodies built here.
 */
#include "support/hostile_site.h"

#include <optional>

namespace hostile {
namespace {

using luting::site::buildResultPage;
using luting::site::Reply;
using luting::site::TestSite;

// "k" claims 60 results in all and every other keyword claims 25, which sets how many pages an
// ordinary search walks.
std::string ordinaryPage(const std::string& kw, int page) {
  return buildResultPage(kw, page, {.total = kw == keyword ? keywordTotal : otherTotal});
}

const std::string titleMarker = "<h3><a title=\"";
// Text just before a result's magnet link, so replaceValue with this marker rewrites the first
// link's value.
const std::string linkMarker = "磁力链接</a> <a href=\"";

// One result in the fewest bytes the program still reads as a result.
std::string compactResult(const std::string& title, const std::string& link) {
  return "<div class=\"search-item\"><h3><a title=\"" + title + "\" href=\"/hash/x.html\">" +
         title + "</a></h3><div class=\"item-bar\"><a href=\"/hash/x.html\">" + linkMarker + link +
         "\" class=\"download\">下载</a></div></div>\n";
}

std::string totalSentence(const std::string& total) {
  return "<div class=\"search-statu\">鹭汀种子为你找到 " + total +
         " 条关于 \"k\" 的磁力链接</div>\n";
}

std::string manyLink(int i) { return "magnet:?xt=urn:btih:MANY" + std::to_string(i); }
const std::string hugeBodyLink = "magnet:?xt=urn:btih:HUGEBODY";

// Repeats unit until at least hugeSize bytes, so the result can run up to one unit over; with
// "9876543210" that is 104858 units, 1048580 bytes.
std::string hugeText(const std::string& unit) {
  std::string s;
  while (s.size() < hugeSize) s += unit;
  return s;
}
const std::string& hugeTitleText() {
  static const std::string s = hugeText("巨长的标题 ");
  return s;
}
const std::string& hugeLinkText() {
  static const std::string s = "magnet:?xt=urn:btih:" + hugeText("ABCDEF0123456789");
  return s;
}

// Replaces, in the n-th (from 1) text that follows marker, the text up to the
// next quote.
void replaceValue(std::string& page, const std::string& marker, int n, const std::string& value) {
  std::size_t at = 0;
  // Each step jumps just past the next occurrence; with n = 1, at ends right after the first
  // marker, and the value runs up to the following quote.
  for (int i = 0; i < n; ++i) at = page.find(marker, at) + marker.size();
  page.replace(at, page.find('"', at) - at, value);
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains from (as in
  // invalidUtf8, badBytes + marker) is not matched again.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

Reply htmlReply(std::string body) {
  Reply r;
  r.body = std::move(body);
  r.headers.emplace("Content-Type", "text/html; charset=utf-8");
  return r;
}

Reply redirect(const std::string& location) {
  Reply r;
  r.status = 302;
  r.body = "moved";
  r.headers.emplace("Location", location);
  return r;
}

std::string manyResultsPage() {
  // The total sentence still says 60, while the page itself lists manyResultsCount results.
  std::string page = "<html><body>" + totalSentence(std::to_string(keywordTotal));
  for (int i = 1; i <= manyResultsCount; ++i)
    page += compactResult("k 第" + std::to_string(i) + "条", manyLink(i));
  return page + "</body></html>\n";
}

// Exactly 64 KiB, so that the client's 32 MiB cut falls between chunks.
std::string hugeBodyChunk() {
  std::string chunk = totalSentence("60") + compactResult("巨页里的结果", hugeBodyLink);
  const std::string filler = "<p>填充 filler</p>\n";
  while (chunk.size() + filler.size() <= 64 * 1024) chunk += filler;
  chunk.append(64 * 1024 - chunk.size(), ' ');
  return chunk;
}

// Ill-formed UTF-8: lone and stray bytes, an overlong form, a surrogate, a
// code point past U+10FFFF and sequences cut short.
const std::string badBytes = "\xFF\xFE\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE6\xB5\x80\xC3";

Reply hostileReply(Scenario scenario, HostileSite& h, int page) {
  switch (scenario) {
    case Scenario::stallMidBody:
    case Scenario::resetMidBody: {
      Reply r = htmlReply(ordinaryPage(keyword, page));
      // Half the body goes out, then the connection either stalls or is reset.
      r.sentBytes = r.body.size() / 2;
      r.stallAfterSent = scenario == Scenario::stallMidBody;
      r.resetAfterSent = scenario == Scenario::resetMidBody;
      return r;
    }
    case Scenario::hugeBody: {
      Reply r = htmlReply(hugeBodyChunk());
      // 2^30 / 65536 = 16384 copies of the chunk, 1 GiB, each carrying the same one result.
      r.repeat = (std::size_t{1} << 30) / r.body.size();
      return r;
    }
    case Scenario::expiredCert:
    case Scenario::untrustedCert:
    case Scenario::redirectToHttp:
      // The same page path on the other server, reached over https for the certificate cases and
      // over http for redirectToHttp.
      return redirect((scenario == Scenario::redirectToHttp ? "http://" : "https://") +
                      h.other->host() + "/cili/k/time-" + std::to_string(page) + ".html");
    case Scenario::redirectLoop:
      return redirect("/loop");
    case Scenario::manyResults:
      return htmlReply(manyResultsPage());
    case Scenario::hugeTitle:
    case Scenario::hugeLink: {
      std::string body = ordinaryPage(keyword, page);
      if (scenario == Scenario::hugeTitle)
        replaceValue(body, titleMarker, 1, hugeTitleText());
      else
        replaceValue(body, linkMarker, 1, hugeLinkText());
      return htmlReply(std::move(body));
    }
    case Scenario::hugeTotal: {
      std::string body = ordinaryPage(keyword, page);
      // Only the total sentence holds this text, so just the count becomes about 1 MiB of digits.
      replaceAll(body, "找到 60 条", "找到 " + hugeText("9876543210") + " 条");
      return htmlReply(std::move(body));
    }
    case Scenario::invalidUtf8: {
      std::string body =
          buildResultPage("k" + badBytes + "坏" + badBytes, page, {.total = keywordTotal});
      replaceAll(body, titleMarker, badBytes + titleMarker);
      replaceAll(body, linkMarker, badBytes + linkMarker);
      replaceAll(body, "<div", badBytes + "<div");
      return htmlReply(std::move(body));
    }
    case Scenario::nulBytes: {
      std::string body = ordinaryPage(keyword, page);
      std::size_t at = 0;
      // Lands just past the 11th title marker; the NUL goes two bytes into that title's value.
      for (int i = 0; i < 11; ++i) at = body.find(titleMarker, at) + titleMarker.size();
      body.insert(at + 2, 1, '\0');
      return htmlReply(std::move(body));
    }
    case Scenario::percentNul: {
      std::string body = ordinaryPage(keyword, page);
      replaceAll(body, titleMarker, "<h3><a ti%00tle=\"%FF%C0%AF%ED%A0%80%E6%B5%zzx");
      replaceAll(body, "magnet:?xt=urn:btih:", "magnet:%00?xt=urn:btih:%00");
      replaceAll(body, "\" class=\"download", "\"%00 class=\"download");
      return htmlReply(std::move(body));
    }
    case Scenario::resetFirstAsk:
    case Scenario::resetEveryAsk: {
      // hostileReplies was already incremented for this ask, so the first ask sees 1 and is reset,
      // and later asks get the ordinary page.
      if (scenario == Scenario::resetFirstAsk && h.hostileReplies > 1)
        return htmlReply(ordinaryPage(keyword, page));
      Reply r;
      r.resetAtOnce = true;
      return r;
    }
    case Scenario::errorPage: {
      Reply r = htmlReply("<html><body><h1>503 Service Unavailable</h1></body></html>\n");
      r.status = 503;
      return r;
    }
  }
  // Reached only by a value outside the enumerators; an empty HTML page.
  return htmlReply({});
}

}  // namespace

const std::vector<ScenarioInfo>& scenarios() {
  // Rows are 20 from page 1 plus what the bad page yields: 512 for the huge body, because 32 MiB /
  // 64 KiB = 512 whole chunks with one result each, and -1 where a stalled or reset body makes it
  // depend on timing.
  static const std::vector<ScenarioInfo> all = {
      {"stall mid-body", Scenario::stallMidBody, 2, -1},
      {"reset mid-body", Scenario::resetMidBody, 2, -1},
      {"1 GiB body", Scenario::hugeBody, 2, 20 + 512},
      {"expired certificate", Scenario::expiredCert, 2, 20},
      {"untrusted certificate", Scenario::untrustedCert, 2, 20},
      {"redirect loop", Scenario::redirectLoop, 2, 20},
      {"redirect to http", Scenario::redirectToHttp, 2, 20},
      {"10000 results", Scenario::manyResults, 2, 20 + manyResultsCount},
      {"1 MiB title", Scenario::hugeTitle, 2, 60},
      {"1 MiB link", Scenario::hugeLink, 2, 60},
      {"1 MiB total", Scenario::hugeTotal, 1, 60},
      {"invalid UTF-8", Scenario::invalidUtf8, 2, 60},
      {"NUL bytes", Scenario::nulBytes, 2, 50},
      {"percent NUL and bad bytes", Scenario::percentNul, 2, 60},
      {"first ask reset", Scenario::resetFirstAsk, 2, 60, 2, 2},
      {"every ask reset", Scenario::resetEveryAsk, 2, 20, 3, 2},
      {"error page", Scenario::errorPage, 2, 20},
  };
  return all;
}

std::string expectedLink(Scenario scenario, int n) {
  using luting::site::resultLink;
  // Rows 1–20 come from page 1, which is ordinary in every scenario whose bad page is 2.
  if (n <= 20) return resultLink(n);
  switch (scenario) {
    case Scenario::hugeBody:
      return hugeBodyLink;
    case Scenario::manyResults:
      // Row 21 is the first of the page's own results, manyLink(1).
      return manyLink(n - 20);
    case Scenario::hugeLink:
      return n == 21 ? hugeLinkText() : resultLink(n);
    case Scenario::nulBytes:
      // Ten results are lost from row 31 on, so row 31 holds resultLink(41).
      return resultLink(n <= 30 ? n : n + 10);
    default:
      return resultLink(n);
  }
}

std::unique_ptr<HostileSite> startHostileSite(Scenario scenario) {
  auto h = std::make_unique<HostileSite>();
  // Page 2 unless the table names another; the last matching entry wins.
  int hostilePage = 2;
  for (const ScenarioInfo& info : scenarios())
    if (info.scenario == scenario) hostilePage = info.page;
  if (scenario == Scenario::expiredCert) {
    h->other = std::make_unique<TestSite>(0, luting::site::expiredCertFile(),
                                          luting::site::expiredKeyFile());
  } else if (scenario == Scenario::untrustedCert) {
    h->other = std::make_unique<TestSite>(0, luting::site::untrustedCertFile(),
                                          luting::site::untrustedKeyFile());
  } else if (scenario == Scenario::redirectToHttp) {
    h->other = std::make_unique<TestSite>(0, "", "");
  }
  // The redirect target answers every keyword and page with ordinary pages.
  if (h->other) h->other->setPageBody(ordinaryPage);
  if (scenario == Scenario::redirectLoop) h->site.setRoute("/loop", redirect("/loop"));
  h->site.setPageBody(ordinaryPage);
  // The hook holds a raw pointer; site is declared last in HostileSite and so is destroyed first,
  // before the gate and counter the hook touches.
  HostileSite* raw = h.get();
  h->site.setPageReply(
      [raw, scenario, hostilePage](const std::string& kw, int page) -> std::optional<Reply> {
        // Any other keyword or page is declined with nullopt.
        if (kw != keyword || page != hostilePage) return std::nullopt;
        // Counted before the gate, so a test can see the ask arrive while the reply is still held
        // back; pass() blocks up to 30 s while the gate is shut.
        ++raw->hostileReplies;
        raw->gate.pass();
        return hostileReply(scenario, *raw, page);
      });
  return h;
}

}  // namespace hostile
