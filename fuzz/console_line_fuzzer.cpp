// libFuzzer entry for console lines: one headless game for the whole run (see FuzzTargets.h).
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ConsoleLines* lines = new fuzz::ConsoleLines();  // kept to the end of the process
  lines->Run(data, size);
  return 0;
}
