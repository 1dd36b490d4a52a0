// One planted fault per sanitizer, for tools/sanitize.sh: its report scan
// must flag what each of these leaves behind, and nothing after "none".
// Usage: planted_fault none|heap-overflow|leak|undefined|race
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int shared = 0;

void bump() {
  for (int i = 0; i < 1000; ++i) shared = shared + 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const char* mode = argv[1];
  // argc keeps the compiler from seeing the faults ahead of time.
  if (std::strcmp(mode, "none") == 0) return 0;
  if (std::strcmp(mode, "heap-overflow") == 0) {
    char* bytes = static_cast<char*>(std::malloc(8));
    bytes[6 + argc] = 1;
    std::free(bytes);
    return 0;
  }
  if (std::strcmp(mode, "leak") == 0) {
    static void* volatile lost;
    lost = std::malloc(64 + argc);
    lost = nullptr;
    return 0;
  }
  if (std::strcmp(mode, "undefined") == 0) {
    volatile int big = INT_MAX - 2 + argc;
    return big + 1 > 0 ? 0 : 1;
  }
  if (std::strcmp(mode, "race") == 0) {
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    return shared > 0 ? 0 : 1;
  }
  return 2;
}
