// The start of every fuzz target: progress lines never go to the terminal, so that the fuzzer's
// own output stays readable.
#include <cstddef>

#include "platform/console.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  console::set_stdout_terminal_for_testing(0);
  return 0;
}
