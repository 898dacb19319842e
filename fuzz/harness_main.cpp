// libFuzzer entry for one reader of FuzzTargets.h, chosen at build time: VOLTARA_FUZZ_ENTRY names
// its function (fuzz/CMakeLists.txt builds one executable per reader).
#include "engine/log.h"
#include "fuzz/FuzzTargets.h"

#ifndef VOLTARA_FUZZ_ENTRY
#error "VOLTARA_FUZZ_ENTRY must name the reader's entry"
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::logsink::SetEcho(false);  // the readers log every refusal; millions of lines help no one
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VOLTARA_FUZZ_ENTRY(data, size);
  return 0;
}
