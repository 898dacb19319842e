// libFuzzer entry for files of the data and resource folders (see FuzzTargets.h).
#include "engine/log.h"
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::logsink::SetEcho(false);  // the readers log every refusal; millions of lines help no one
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LocalFiles(data, size);
  return 0;
}
