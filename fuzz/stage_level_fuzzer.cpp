// libFuzzer entry for stage level files and the server's stage check (see FuzzTargets.h).
#include "engine/log.h"
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::logsink::SetEcho(false);  // the readers log every refusal; millions of lines help no one
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StageLevels(data, size);
  return 0;
}
