// luting-search.exe pointed at a test site for the window check under Wine:
// the site's host:port comes from LUTING_CHECK_SITE (the site starts on a
// port of its own choosing); the rest is the program itself.
#include <cstdlib>

#include "app/handlers.h"
#include "search/site.h"

int main(int argc, char** argv) {
  if (const char* host = std::getenv("LUTING_CHECK_SITE")) luting::setSiteForTesting(host, "");
  return luting::runProgram(argc, argv);
}
