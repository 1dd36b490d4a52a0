#include "search/worker.h"

#include "app/search_state.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "search/result_page.h"
#include "search/site.h"
#include "text/text.h"

namespace luting {
namespace {

constexpr std::string_view resultList = "超级列表框1";

// One row per title, paired with the link of the same order; a title without
// a link gets an empty cell. The page's rows go in as one operation, with
// 标签2 showing the count after its last row; a stopped run lists nothing.
std::size_t addResultRows(std::vector<std::string>& titles, std::vector<std::string>& links) {
  if (titles.empty()) return 0;
  const int first = searchState.rowNumber;
  std::vector<ListRow> rows(titles.size());
  for (std::size_t k = 0; k < titles.size(); ++k) {
    rows[k][0] = std::to_string(first + static_cast<int>(k));
    rows[k][1] = std::move(titles[k]);
    if (k < links.size()) rows[k][2] = std::move(links[k]);
  }
  const int count = static_cast<int>(rows.size());
  const std::string caption = loadedCaption(first + count - 1);
  if (appendRows(resultList, std::move(rows), "标签2", caption) < 0) return 0;
  searchState.rowNumber += count;
  return static_cast<std::size_t>(count);
}

}  // namespace

std::size_t processResultPage(const std::string& page) {
  std::vector<std::string> titles, links;
  extractResults(page, titles, links);
  return addResultRows(titles, links);
}

void pagingLoop(const std::string& total) {
  for (;;) {
    if (searchState.rowNumber >= numberOfTotal(total)) return;
    ++searchState.pageNumber;
    const std::string page = fetchPageText(searchState.pageNumber);
    // A replaced search, or one whose window closes, lists nothing more.
    if (stopRequested()) return;
    // A page without results ends the paging: the site has run out before
    // its total, and asking on would repeat requests for ever.
    if (processResultPage(page) == 0) return;
    if (searchState.running == 0) return;
  }
}

void runSearch() {
  // A search that replaces one still paging waits until that one has ended,
  // so the two never share the search state.
  waitForEarlierThreads();
  if (stopRequested()) return;

  const std::string keyword = editText("编辑框1");
  searchState.encodedKeyword = percentEncode(keyword);
  // Every search begins at page 1: carrying the last search's page number
  // over would skip the first pages of the new keyword.
  searchState.pageNumber = 1;
  const std::string page = fetchPageText(searchState.pageNumber);
  if (stopRequested()) return;
  const std::string total = totalOfPage(page);
  setLabelCaption("标签1", totalCaption(total));
  std::vector<std::string> titles, links;
  extractResults(page, titles, links);
  searchState.rowNumber = 1;
  addResultRows(titles, links);
  setButtonEnabled("按钮1", true);
  pagingLoop(total);
}

}  // namespace luting
