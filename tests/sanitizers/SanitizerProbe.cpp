// sanitizer-probe FAULT: commits one fault that the sanitizer build must stop
// on, so that a build whose sanitizers only warn, or miss it, fails its tests.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// volatile: the compiler may not see the values and fold the fault away.
volatile int Big = INT_MAX;
volatile int Index = 8;
volatile int Shift = 40;
volatile int Result = 0;
void* volatile Kept = nullptr;

int Run(const std::string& fault) {
  if (fault == "signed-overflow") {
    Result = Big + 1;
    return 0;
  }
  if (fault == "shift") {
    Result = 1 << Shift;
    return 0;
  }
  if (fault == "heap-overflow") {
    char* bytes = new char[8];
    bytes[Index] = 1;
    delete[] bytes;
    return 0;
  }
  if (fault == "use-after-free") {
    char* bytes = new char[8];
    delete[] bytes;
    return bytes[Index - 8];
  }
  if (fault == "leak") {
    Kept = std::malloc(64);
    std::memset(Kept, 1, 64);
    Kept = nullptr;
    return 0;
  }
  std::fprintf(stderr, "sanitizer-probe: no fault %s\n", fault.c_str());
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: sanitizer-probe FAULT\n");
    return 2;
  }
  const int code = Run(argv[1]);
  // Reached only when the sanitizers let the fault pass.
  std::printf("sanitizer-probe: %s went on\n", argv[1]);
  return code;
}
