// The code-page routines that need no conversion table.
#include "platform/codepage_common.h"

#include "platform/codepage.h"

namespace luting {

std::string_view leadingCharacters(std::string_view gbk, std::size_t maxBytes) {
  if (gbk.size() <= maxBytes) return gbk;
  std::size_t n = 0;
  for (;;) {
    const auto lead = static_cast<unsigned char>(gbk[n]);
    const std::size_t next = n + (isGbkLead(lead) ? 2 : 1);
    if (next > maxBytes) return gbk.substr(0, n);
    n = next;
  }
}

}  // namespace luting
